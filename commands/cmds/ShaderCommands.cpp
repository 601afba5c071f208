/*
 * Gives scripts run-time shaders and render passes by changing the renderer's shared render-pass
 * configuration. A script first compiles a program and gets its number, then uses that number to
 * set uniforms or to name the program in a pass table. shaderUniform and shaderSetOptions do their
 * work in Run and have an Execute that changes nothing, so a redo of them has no effect.
 * shaderCompile loads in Run as well, and its Execute only reports the number.
 */
#include "commands/cmds/ShaderCommands.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Geometry.h"
#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ScriptHost.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/RenderPasses.h"
#include "graphicslib/ShaderArchive.h"
#include "lua/graphics/GraphicsLibrary.h"

namespace {

constexpr std::string_view kBlobMarker = "PNCBIN";  // anywhere in the text
constexpr std::string_view kIntPrefix = "_i_";

// The script program of a 1-based shader number; null outside the list.
TShader* ScriptProgram(int32_t number) {
  // Shader numbers start at 1: with three programs, 1 to 3 map to entries 0 to 2, and 0 or 4 give
  // null. An entry may itself be null when no shader could be made for it, so callers must test
  // the result even for a number in range.
  std::vector<std::unique_ptr<TShader>>& programs = RenderPassConfig().scriptPrograms;
  if (number < 1 || number > static_cast<int32_t>(programs.size())) return nullptr;
  return programs[static_cast<size_t>(number - 1)].get();
}


// A pass with the scripts' defaults: source times one plus destination
// times zero, cleared first.
TRenderPass DefaultScriptPass() {
  TRenderPass pass;
  // The 1 and 0 are the scripts' own blend numbers, so a pass table without blend keys equals one
  // with comp_src = 1 and comp_dst = 0.
  pass.compSrc = static_cast<int16_t>(MapBlendFactor(1));
  pass.compDst = static_cast<int16_t>(MapBlendFactor(0));
  return pass;
}

// One pass table (at the top of the stack): string keys with number values.
TRenderPass ReadPass(lua_State* L) {
  TRenderPass pass = DefaultScriptPass();
  // An absolute index, because the key and value pushed below move the top and -1 would no longer
  // mean the table.
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // The key's type is tested before lua_tostring, which would turn a number key into a string in
    // place and confuse lua_next. Pairs of other types are passed over without a log line.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
      const std::string_view key = lua_tostring(L, -2);
      const double value = lua_tonumber(L, -1);
      const int32_t whole = pel_geometry::SaturateToInt32(value);
      if (key == "shader") {
        pass.shader = whole;
      } else if (key == "downsize") {
        pass.downsize = static_cast<float>(value);
      } else if (key == "source") {
        pass.source = whole;
      } else if (key == "target") {
        pass.target = whole;
      } else if (key == "comp_src") {
        pass.compSrc = static_cast<int16_t>(MapBlendFactor(whole));
      } else if (key == "comp_dst") {
        pass.compDst = static_cast<int16_t>(MapBlendFactor(whole));
      } else if (key == "clear") {
        pass.clear = static_cast<int16_t>(whole);  // kept in 16 bits
      } else if (gLogLevel >= 0) {
        LogMessageUtf8(0, u"ShaderSetOptions: %s option not recognized", lua_tostring(L, -2));
      }
    }
    // Drops the value and leaves the key, which the next lua_next needs. After the loop the pass
    // table is on top again, as the caller expects.
    lua_pop(L, 1);
  }
  return pass;
}

}  // namespace

// ---- shaderCompile ----

bool CmdShaderCompile::Run(lua_State* L) {
  if (const TArgVariant* vertex = Argument(0)) mVertex = ToUtf8(vertex->GetString());
  if (const TArgVariant* fragment = Argument(1)) mFragment = ToUtf8(fragment->GetString());
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (!backend) return false;
  std::vector<std::unique_ptr<TShader>>& programs = RenderPassConfig().scriptPrograms;
  programs.push_back(backend->NewShader());
  TShader* shader = programs.back().get();
  if (!shader) return false;
  // The arguments choose the loader: a fragment text means both are source; a lone first argument
  // is a blob if it holds the marker, otherwise a shader name.
  if (!mFragment.empty()) {
    static_cast<void>(shader->Compile(mFragment.c_str(), mVertex.c_str(), nullptr, nullptr));  // keeps its number
  } else if (mVertex.find(kBlobMarker) != std::string::npos) {
    // The reader logs "decompressing shader failed".
    const std::string archive = DecodeShaderBlob(mVertex);
    if (archive.empty()) return false;
    static_cast<void>(shader->LoadFromArchive(archive, "memory-file"));
  } else {
    static_cast<void>(shader->LoadByName(mVertex.c_str()));
  }
  return Execute(L);
}

bool CmdShaderCompile::Execute(lua_State* L) {
  // Run has just appended the program at the end, so the list's size is its 1-based number: the
  // third program is entry 2 and answers 3.
  CommandResult().SetInt(static_cast<int32_t>(RenderPassConfig().scriptPrograms.size()));
  PushResult(L);
  return true;
}

// ---- shaderUniform ----

bool CmdShaderUniform::Run(lua_State*) {
  const TArgVariant* numberArgument = Argument(0);
  const int32_t number = numberArgument ? numberArgument->GetInt() : 0;
  std::string name = Argument(1) ? ToUtf8(Argument(1)->GetString()) : std::string();
  bool integer = false;
  // The prefix counts only with a name behind it: "_i_count" becomes "count" set as an integer,
  // while a bare "_i_" stays an ordinary name.
  if (name.size() > kIntPrefix.size() && name.starts_with(kIntPrefix)) {
    name.erase(0, kIntPrefix.size());
    integer = true;
  }
  const TArgVariant* value = Argument(2);
  if (!value) return false;
  TShader* shader = ScriptProgram(number);
  switch (value->GetType()) {
    case TArgVariant::kFloat:
    case TArgVariant::kInt: {
      const float scalar = value->GetType() == TArgVariant::kFloat ? value->GetFloat() : float(value->GetInt());
      // An unknown shader number is not an error: the value is dropped and the command succeeds.
      // Only a missing value or an unsupported value type returns false.
      if (!shader) return true;
      if (integer) {
        shader->SetInt(name.c_str(), pel_geometry::SaturateToInt32(scalar));
      } else {
        shader->SetFloat(name.c_str(), scalar);
      }
      return true;
    }
    case TArgVariant::kFloatList:
    case TArgVariant::kIntList: {
      std::vector<float> values;
      if (value->GetType() == TArgVariant::kFloatList) {
        values = value->GetFloatList();
      } else {
        for (int32_t item : value->GetIntList()) values.push_back(static_cast<float>(item));
      }
      if (shader) SetShaderUniformList(*shader, name.c_str(), values);
      return true;
    }
    case TArgVariant::kString:
      if (shader) SetShaderTexture(*shader, name, ToUtf8(value->GetString()));
      return true;
    default:
      return false;
  }
}

// ---- shaderSetOptions ----

bool CmdShaderSetOptions::Run(lua_State* L) {
  int32_t id = 0;
  if (const TArgVariant* given = Argument(1)) id = std::max(0, given->GetInt());
  TRenderPassConfig& config = RenderPassConfig();
  const auto count = static_cast<int32_t>(config.lists.size());
  // An id may replace a list or add one just behind the last, so no gap arises. With two lists, 0
  // and 1 replace, 2 makes a third and 3 is refused; negative ids count as 0.
  if (id > count) {
    if (gLogLevel >= 0) LogMessage(0, u"%s %d", u"invalid pass number", id);
    return false;
  }
  if (id == count) ReserveRenderPassLists(id + 1);
  if (!lua_istable(L, 1)) return false;
  std::vector<TRenderPass> passes;
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    // A numeric key with a table is a pass; a string key with a number is an option. A string such
    // as "2" counts as a numeric key too, since lua_isnumber accepts it.
    const bool numberKey = lua_type(L, -2) == LUA_TNUMBER ||
                           (lua_type(L, -2) == LUA_TSTRING && lua_isnumber(L, -2));
    if (numberKey && lua_istable(L, -1)) {
      passes.push_back(ReadPass(L));
    } else if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
      const std::string_view key = lua_tostring(L, -2);
      const int32_t value = pel_geometry::SaturateToInt32(lua_tonumber(L, -1));
      // Both options belong to the shared configuration and not to the list of this id, so a later
      // call with another id overwrites them.
      if (key == "renderbuffers") config.passFramebuffers = value;
      if (key == "transition") config.transitionProgram = value;
    }
    lua_pop(L, 1);
  }
  static_cast<void>(SetRenderPassList(id, std::move(passes)));
  return true;
}

// ---- descriptors ----

void DescribeShaderCompile(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Compile shader");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"vsh", u"vertex shader");
  syntax.AddArgument(TArgVariant::kString, false);
  syntax.AddArgumentDoc(u"fsh", u"fragment shader");
  syntax.AddExample(u"compile a shader",
                    u"local s = shaderCompile([[void main() { gl_Position = vec4(0.0); }]], "
                    u"[[void main() { gl_FragColor = vec4(1.0); }]])");
}

void DescribeShaderUniform(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Set uniforms for shader");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"shader_number", u"");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"name", u"option name, use _i_ prefix to set integer values as lua has only numbers");
  // Declared as a variant because Run picks the uniform setter by the type the script passed.
  syntax.AddArgument(TArgVariant::kVariant, true);
  syntax.AddArgumentDoc(u"value", u"value, supports integer, float, vec2, vec3, vec4, mat4");
  syntax.AddExample(u"set a float", u"shaderUniform(s, \"strength\", 0.5)");
  syntax.AddExample(u"set a vec4", u"shaderUniform(s, \"tint\", {1, 0.5, 0.5, 1})");
}

void DescribeShaderSetOptions(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0.2");
  syntax.SetDescription(u"Set renderpasses for shader");
  syntax.AddArgument(TArgVariant::kTable, true);
  syntax.AddArgumentDoc(u"value", u"value - table of renderpasses");
  syntax.AddArgument(TArgVariant::kInt, false);
  syntax.AddArgumentDoc(u"id", u"configuration id");
  syntax.AddExample(u"one pass drawn transparent", u"shaderSetOptions({{shader = s, comp_src = 4, comp_dst = 5}})");
  syntax.AddExample(u"two render buffers, three passes",
                    u"shaderSetOptions({renderbuffers = 2, {target = 1}, {source = 1, target = 2, shader = s}, "
                    u"{source = 2}})");
}
