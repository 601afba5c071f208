// The script shaders of the graphics table: uniforms and sampler options of
// the renderer's script programs (1-based numbers; a number outside the
// list does nothing), the program in use, vertex layouts, indexed draws,
// blending and clearing; and the engine's side: the renderer's quad draw
// callback (one vertex table reused for every quad) and the shader
// callback the render pass runs before an entity drawn with a program.
#include <lua.hpp>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Geometry.h"
#include "database/ObjRef.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/RenderPasses.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaRunners.h"
#include "lua/host/LuaState.h"
#include "scene/services/ArgVariant.h"

namespace {

// These prefixes on a uniform's name choose how its value is set. They are cut off before the name
// reaches the shader, so `_i_count` sets `count` as an integer.
constexpr std::string_view kIntPrefix = "_i_";
constexpr std::string_view kTexturePrefix = "_t_";
// The back end keeps attribute entries 0 to 6.
constexpr int32_t kVertexAttributeEntries = 7;
constexpr int32_t kDrawCallbackProfilerCategory = 2;

// The draw callbacks' state: the texture of the quad whose callback runs,
// and the programs whose use without a program was reported. The vertex
// table reused for every quad lives in the registry of its state under the
// address of kVertexTableKey, so a new state makes its own.
constexpr char kVertexTableKey = 0;
// One instance serves the whole process and is not tied to a Lua state.
struct TScriptShaderState {
  TTexture* currentTexture = nullptr;
  std::set<int32_t> reportedUnloaded;
  std::vector<float> values;  // reused by shaderUniform's tables
};
TScriptShaderState& ShaderState() { return TProcessWide<TScriptShaderState>::Instance(); }

// With three programs, 1 gives entry 0, 3 gives entry 2, and 0 or 4 gives null. A program that
// failed to load is still returned, so callers that need a working one must ask IsLoaded or use
// GetScriptShader. The list keeps ownership.
TShader* Program(int32_t number) {
  std::vector<std::unique_ptr<TShader>>& programs = RenderPassConfig().scriptPrograms;
  if (number < 1 || number > static_cast<int32_t>(programs.size())) return nullptr;
  return programs[static_cast<size_t>(number - 1)].get();
}

// Raises for a number without an integer value: 2.0 is taken as 2, but 2.5 is an error.
int32_t CheckInt(lua_State* L, int index) { return static_cast<int32_t>(luaL_checkinteger(L, index)); }
float OptFloat(lua_State* L, int index) { return static_cast<float>(luaL_optnumber(L, index, 0.0)); }

// Blend codes 1 to 11; any other means zero.
int32_t BlendCode(int32_t code) { return code >= 1 && code <= 11 ? code : 1; }

// The name must be longer than the prefix, so cutting it never leaves an empty sampler name: `_t_`
// alone fails, `_t_a` passes.
bool HasTexturePrefix(std::string_view name) {
  return name.size() > kTexturePrefix.size() && name.starts_with(kTexturePrefix);
}

}  // namespace

// The count alone decides the uniform's type: nine values are a 3x3 matrix, sixteen a 4x4 one. Any
// other count, such as one or five, sets nothing.
void SetShaderUniformList(TShader& shader, const char* name, const std::vector<float>& values) {
  switch (values.size()) {
    case 2:
      shader.SetVec2(name, values.data());
      return;
    case 3:
      shader.SetVec3(name, values.data());
      return;
    case 4:
      shader.SetVec4(name, values.data());
      return;
    case 9:
      shader.SetMat3(name, values.data());
      return;
    case 16:
      shader.SetMat4(name, values.data());
      return;
    default:
      return;
  }
}

void SetShaderTexture(TShader& shader, std::string_view name, std::string_view path) {
  if (!HasTexturePrefix(name)) return;
  constexpr std::string_view kScheme = "pelpath:";
  if (path.starts_with(kScheme)) path.remove_prefix(kScheme.size());
  // `_t_mask` with `pelpath:a.png` binds `a.png` to the sampler `mask`. The views are copied into
  // strings because a view need not end in a zero; both copies live only until the call returns.
  shader.SetPictureSampler(std::string(name.substr(kTexturePrefix.size())).c_str(), std::string(path).c_str());
}

// The arguments are checked even when the number names no program, so a wrong value type raises
// either way. Only the setting itself is skipped.
int ShaderUniformFunction(lua_State* L) {
  std::string name = luaL_checkstring(L, 2);
  TShader* shader = Program(CheckInt(L, 1));
  bool integer = false;
  if (name.size() > kIntPrefix.size() && name.starts_with(kIntPrefix)) {
    name.erase(0, kIntPrefix.size());
    integer = true;
  }
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
      if (!shader) return 0;
      if (integer) {
        shader->SetInt(name.c_str(), pel_geometry::SaturateToInt32(lua_tonumber(L, 3)));
      } else {
        shader->SetFloat(name.c_str(), static_cast<float>(lua_tonumber(L, 3)));
      }
      return 0;
    case LUA_TTABLE: {
      // The shared vector is cleared but keeps its capacity, which spares an allocation per call.
      // The raw reads below run no metamethods, so no script can come in and refill it halfway.
      std::vector<float>& values = ShaderState().values;
      values.clear();
      for (lua_Integer i = 1;; ++i) {
        lua_rawgeti(L, 3, i);
        // Tests the type itself, so the first entry that is not a number ends the list, even a
        // numeric string: `{1, 2, "3", 4}` gives two values and sets a vec2.
        const bool number = lua_type(L, -1) == LUA_TNUMBER;
        if (number) values.push_back(static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
        if (!number) break;
      }
      if (shader) SetShaderUniformList(*shader, name.c_str(), values);
      return 0;
    }
    case LUA_TSTRING:
      if (shader) SetShaderTexture(*shader, name, lua_tostring(L, 3));
      return 0;
    case LUA_TUSERDATA: {
      TFramebuffer* framebuffer = CheckFramebufferArg(L, 3);
      if (shader && framebuffer && HasTexturePrefix(name))
        shader->SetFramebufferSampler(name.c_str() + kTexturePrefix.size(), framebuffer);
      return 0;
    }
    default:
      return luaL_error(L, "invalid argument to fastShaderUniform");
  }
}

int ShaderAddressHandlingFunction(lua_State* L) {
  TShader* shader = Program(CheckInt(L, 1));
  const std::string name = luaL_checkstring(L, 2);
  const int32_t mode = CheckInt(L, 3);
  // Arguments 4 to 7 are read only when the program and the prefix fit, so a wrong type there
  // raises only then. Each one left out counts as 0.
  if (shader && HasTexturePrefix(name)) {
    shader->SetSamplerOptions(name.c_str() + kTexturePrefix.size(), mode, OptFloat(L, 4), OptFloat(L, 5),
                              OptFloat(L, 6), OptFloat(L, 7));
  }
  return 0;
}

// A program that did not load (a failed compile keeps its number) is not
// used: drawing goes on without it, reported once per number.
int ShaderUseFunction(lua_State* L) {
  const int32_t number = CheckInt(L, 1);
  TShader* shader = Program(number);
  if (!shader) return 0;
  if (!shader->IsLoaded()) {
    // `second` is true only on the first insertion of this number. The insertion comes before the
    // log level test, so a number first met while logging is off stays unreported later as well.
    if (ShaderState().reportedUnloaded.insert(number).second && gLogLevel > 0) {
      LogMessage(1, u"shaderUse: shader %d did not load; drawing goes on without it", number);
    }
    return 0;
  }
  shader->UseWithSamplers();
  return 0;
}

int ShaderAttribFunction(lua_State* L) {
  TShader* shader = Program(CheckInt(L, 1));
  const char* name = luaL_checkstring(L, 2);
  // An unknown program returns no value at all, which a script's assignment reads as nil.
  if (!shader) return 0;
  lua_pushinteger(L, shader->GetAttributeLocation(name));
  return 1;
}

// Stores a name, not a function. RunShaderDrawCallback looks the global up on each run, so a
// script may define or replace the function after this call.
int ShaderDrawCallbackFunction(lua_State* L) {
  TShader* shader = Program(CheckInt(L, 1));
  const char* name = luaL_checkstring(L, 2);
  if (shader) shader->drawCallbackName = name;
  return 0;
}

// An empty name switches the callback off, since RunShaderCallback returns early on it.
int ShaderCallbackFunction(lua_State* L) {
  TShader* shader = Program(CheckInt(L, 1));
  const char* name = luaL_checkstring(L, 2);
  if (shader) shader->shaderCallbackName = name;
  return 0;
}

int BindCurrentTextureFunction(lua_State* L) {
  const int32_t unit = CheckInt(L, 1);
  // Set only while RunShaderDrawCallback is calling the script with a textured quad; at other
  // times this does nothing.
  if (TTexture* texture = ShaderState().currentTexture) texture->Bind(unit);
  return 0;
}

// Ids beyond the back end's attribute entries are refused as negative ones.
int SetupOffsetsFunction(lua_State* L) {
  const int32_t id = CheckInt(L, 1);
  const int32_t size = CheckInt(L, 2);
  const int32_t stride = CheckInt(L, 3);
  const int32_t offset = CheckInt(L, 4);
  // Four bytes per component unless the script says otherwise.
  const auto componentBytes = static_cast<int32_t>(luaL_optinteger(L, 5, 4));
  if (id < 0 || id >= kVertexAttributeEntries) return luaL_error(L, "setupOffsets: invalid id");
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem())
    backend->SetVertexAttribute(id, size, stride, offset, componentBytes);
  return 0;
}

int DrawIndexedFunction(lua_State* L) {
  const int32_t first = CheckInt(L, 1);
  const int32_t count = CheckInt(L, 2);
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem()) backend->DrawIndexedTriangles(first, count);
  return 0;
}

int TransferModeFunction(lua_State* L) {
  const int32_t source = BlendCode(CheckInt(L, 1));
  const int32_t destination = BlendCode(CheckInt(L, 2));
  const int32_t sourceAlpha = CheckInt(L, 3);
  const int32_t destinationAlpha = CheckInt(L, 4);
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem()) {
    // A source alpha of 0 sends 0 for both alpha codes, whatever the destination alpha is.
    // BlendCode never yields 0, so the back end can tell this case apart: (5, 20, 0, 3) becomes 5,
    // 1, 0, 0, while (5, 6, 12, 0) becomes 5, 6, 1, 1.
    backend->SetBlendFunc(source, destination, sourceAlpha == 0 ? 0 : BlendCode(sourceAlpha),
                          sourceAlpha == 0 ? 0 : BlendCode(destinationAlpha));
  }
  return 0;
}

int ClearFunction(lua_State* L) {
  const auto r = static_cast<float>(luaL_checknumber(L, 1));
  const auto g = static_cast<float>(luaL_checknumber(L, 2));
  const auto b = static_cast<float>(luaL_checknumber(L, 3));
  const auto a = static_cast<float>(luaL_checknumber(L, 4));
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem()) {
    // The colour must be set first, as the clear call does not carry it.
    backend->SetClearColor(r, g, b, a);
    backend->Clear(false);
  }
  return 0;
}

// Calls the global `name` with the vertex table, a width and a height. `quad` must point to at
// least 16 floats. Script errors are logged and not passed on, and the Lua stack is left as it was
// found.
void RunShaderDrawCallback(const char* name, const float* quad, float width, float height, TTexture* texture) {
  lua_State* L = GetLuaState();
  if (!L || !name || !lua_checkstack(L, 8)) return;
  TDeveloperToolsService& tools = DeveloperTools();
  // Read once and kept, so that the end call matches the begin call even if recording is switched
  // during the callback.
  const bool sampled = tools.IsProfilerRecording();
  if (sampled) tools.ProfilerBeginSample(kDrawCallbackProfilerCategory, "ShaderDrawCallback");
  TScriptShaderState& state = ShaderState();
  const int base = lua_gettop(L);
  lua_getglobal(L, "debugfunc");
  // The message handler has to sit below the function and its arguments, because lua_pcall takes
  // those off the stack and needs the handler's index to stay valid.
  const int handler = lua_gettop(L);
  lua_getglobal(L, name);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kVertexTableKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 16, 0);
    // lua_rawsetp pops the value it stores, so a second reference is pushed to keep the table as
    // the first argument.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kVertexTableKey);
  }
  // The same table is overwritten for the next quad, so a script that wants to keep the numbers
  // must copy them. `quad[0]` lands at index 1, `quad[15]` at 16.
  for (int i = 0; i < 16; ++i) {
    lua_pushnumber(L, quad[i]);
    lua_rawseti(L, -2, i + 1);
  }
  // Without a texture the script gets a size of 1 by 1; otherwise fractions are cut.
  lua_pushinteger(L, texture ? static_cast<lua_Integer>(width) : 1);
  lua_pushinteger(L, texture ? static_cast<lua_Integer>(height) : 1);
  state.currentTexture = texture;
  // A global that does not exist also ends up here, as the error of calling nil.
  if (lua_pcall(L, 3, 0, handler) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    if (gLogLevel >= 0) {
      LogMessage(0, u"Failed to execute hook function '%s': %s", FromUtf8(name).c_str(),
                 FromUtf8(message ? message : "(error object is not a string)").c_str());
    }
  }
  // Drops the handler and, after a failure, the error message too.
  lua_settop(L, base);
  state.currentTexture = nullptr;
  if (sampled) tools.ProfilerEndSample(kDrawCallbackProfilerCategory);
}

TShader* GetScriptShader(int32_t number) {
  TShader* shader = Program(number);
  return shader && shader->IsLoaded() ? shader : nullptr;
}

// Does nothing for a program that did not load or has no callback name. The hook name is set
// before the call, and the object is the script function's only argument.
void RunShaderCallback(int32_t number, const TPelObjRef& object) {
  TShader* shader = GetScriptShader(number);
  if (!shader || shader->shaderCallbackName.empty()) return;
  DeveloperTools().SetActiveHookName("ShaderCallback");
  std::array<TArgVariant, 1> arguments;
  arguments[0].SetObjectPtr(object);
  static_cast<void>(CallLuaFunction(shader->shaderCallbackName, arguments, {}));  // results ignored
}
