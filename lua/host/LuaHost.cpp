/*
 * Gives the engine one service object through which it reaches Lua without handling the state
 * itself. Most calls go on to the free runner functions, with the stack height restored around
 * those that could leave values behind. RegisterScriptCommands creates the state and opens the
 * libraries, and ShutdownScriptCommands releases the commands and closes it; in between the engine
 * runs code, calls hooks and passes objects. AddLuaHostServices puts the object and several
 * callbacks into the service table. Function references live in the Lua registry, and the engine
 * holds only their integer keys.
 */
#include <lua.hpp>

#include <array>
#include <map>
#include <span>
#include <string>

#include "actions/runtime/ActionPartInterpreter.h"
#include "database/FieldValue.h"
#include "database/PellucineGame.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaRunners.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/LuaSavegame.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/objects/SpriteUserdata.h"
#include "lua/system/ParticleLibrary.h"
#include "scene/services/LuaHostService.h"

namespace {

// The value (argument 2) into the variable named by argument 1: a global,
// or a member reached through nested tables ("a.b.c"), as an assignment in
// a script would write it (metamethods run), with no code made from the
// name. Raises when a step before the last is no table.
int AssignPath(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  // A view into the Lua string, valid because the string stays at stack index 1 during the whole
  // call.
  const std::string_view name(text, length);
  lua_pushglobaltable(L);
  size_t start = 0;
  // For "a.b.c" the loop reads a from the globals, then b from a, and leaves start at 4, so that c
  // is written below. A name without a dot skips the loop and is set in the globals table.
  for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', start)) {
    const std::string step(name.substr(start, dot - start));
    if (lua_getfield(L, -1, step.c_str()) != LUA_TTABLE) {
      return luaL_error(L, "'%s' is not a table", std::string(name.substr(0, dot)).c_str());
    }
    // Drops the table just left, so the current one is on top again for the next step.
    lua_remove(L, -2);
    start = dot + 1;
  }
  // lua_setfield takes its value from the top, so the argument is copied above the table.
  lua_pushvalue(L, 2);
  lua_setfield(L, -2, std::string(name.substr(start)).c_str());
  return 0;
}

// The custom action parts the plugin whose code runs may give code to
// (name -> command id), set by the plugin loader before each plugin.
struct TRegisteredActionParts {
  // The transparent comparison (std::less<>) lets a string_view be looked up without building a
  // string.
  std::map<std::string, int32_t, std::less<>> parts;
};

// registerActionPart(name, function): the function becomes the code of
// the plugin's action part of that name; an earlier one is let go.
int RegisterActionPart(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const std::string_view name(text, length);
  const auto& parts = TProcessWide<TRegisteredActionParts>::Instance().parts;
  const auto found = parts.find(name);
  // An unknown name or a second argument that is no function changes nothing and raises nothing:
  // the plugin runs on, with a log line at most.
  if (found == parts.end() || !lua_isfunction(L, 2)) {
    if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
      LogMessage(0, u"%s id not found or wrong arg typ", FromUtf8(name).c_str());
    }
    return 0;
  }
  TActionPartHooks& hooks = ActionPartHooks();
  int32_t earlier = 0;
  // The earlier function must leave the registry, or it would never be collected. LUA_NOREF means
  // that the part had no function yet.
  if (hooks.FindPluginPart(found->second, earlier) && earlier != LUA_NOREF) {
    luaL_unref(L, LUA_REGISTRYINDEX, earlier);
  }
  lua_pushvalue(L, 2);
  // luaL_ref pops the copy and returns its registry key, which keeps the function alive until it
  // is unreferenced.
  hooks.RegisterPluginPart(found->second, luaL_ref(L, LUA_REGISTRYINDEX));
  return 0;
}

// Has no fields: methods that work on the stack fetch the state anew and give up when there is
// none. The leading :: in many bodies matters, since a member has the same name as the runner it
// calls and would otherwise call itself.
class TLuaHost final : public TLuaHostService {
 public:
  void ClearStack() override {
    if (lua_State* L = GetLuaState()) lua_settop(L, 0);
  }
  // The seam's runners leave the stack as they found it: the engine's
  // callers never read what a chunk left there.
  bool RunLuaReference(int32_t reference, const double* argument) override {
    lua_State* L = GetLuaState();
    if (!L) return false;
    // Measured before the argument is pushed, so the argument goes too if the runner returns early
    // without using it.
    const int base = lua_gettop(L);
    if (argument) lua_pushnumber(L, *argument);
    const bool value = ::RunLuaReference(reference, argument ? 1 : 0);
    lua_settop(L, base);
    return value;
  }
  bool GetGraphicsMatrix(float (&matrix)[9]) override { return ::GetGraphicsMatrix(matrix); }
  TShader* GetScriptShader(int32_t index) override { return ::GetScriptShader(index); }
  void PrepareScriptShader(int32_t index, const TPelObjRef& object) override { RunShaderCallback(index, object); }
  void ReleaseReference(int32_t reference) override {
    lua_State* L = GetLuaState();
    // luaL_ref never hands out 0, so here it means no reference. LUA_NOREF and LUA_REFNIL need no
    // test, as luaL_unref ignores negative values.
    if (L && !IsLuaStateClosing() && reference != 0) luaL_unref(L, LUA_REGISTRYINDEX, reference);
  }
  void AssignVariable(std::string_view name, double value) override {
    lua_State* L = GetLuaState();
    if (!L || name.empty()) return;
    const int base = lua_gettop(L);
    // The assignment runs in a protected call, because a step that is no table or a metamethod may
    // raise, and an error must not pass into the engine.
    lua_pushcfunction(L, AssignPath);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushnumber(L, value);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK && gLogLevel.load(std::memory_order_relaxed) >= 0) {
      const char* message = lua_tostring(L, -1);
      LogMessage(0, u"Failed to set the variable %s: %s", FromUtf8(name).c_str(),
                 FromUtf8(message ? message : "(error object is not a string)").c_str());
    }
    lua_settop(L, base);
  }
  void RunLuaString(std::string_view code) override {
    lua_State* L = GetLuaState();
    if (!L) return;
    // The runner keeps all results of the chunk (LUA_MULTRET); without the reset they would pile
    // up with each call.
    const int base = lua_gettop(L);
    static_cast<void>(::RunLuaString(code));
    lua_settop(L, base);
  }
  bool RunLuaStringNamed(std::string_view code, std::string_view chunkName) override {
    lua_State* L = GetLuaState();
    if (!L) return false;
    const int base = lua_gettop(L);
    const bool ran = ::RunLuaStringNamed(code, chunkName);
    lua_settop(L, base);
    return ran;
  }
  // Pass the same vector each frame, not a copy: the runner finds its compiled chunks by the
  // address of the list.
  void RunDrawFunctions(const std::vector<std::string>& list) override { ::RunLuaStringsCached(list); }
  // On success exactly one value stays on the stack, nil if the chunk returned nothing.
  // PopBooleanResult then has to take it; after a failure nothing was left, and a pop would take
  // some other value.
  bool RunLuaStringKeepResult(std::string_view code, std::string_view chunkName) override {
    return ::RunLuaStringWithResult(code, chunkName);
  }
  // The return value tells whether the top was a boolean, not what it was. A value of another type
  // is popped as well, and `value` keeps its old content.
  bool PopBooleanResult(bool& value) override {
    lua_State* L = GetLuaState();
    if (!L || lua_gettop(L) == 0) return false;
    const bool isBoolean = lua_isboolean(L, -1);
    if (isBoolean) value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return isBoolean;
  }
  TResult<void> RunLuaFile(const std::u16string& path) override { return RunLuaFileChecked(path); }
  void CallLuaFunction(std::string_view name) override {
    static_cast<void>(::CallLuaFunction(name, std::span<const TArgVariant>(), std::span<TArgVariant>()));
  }
  // The caller presets the type of each result, and the runner converts by that type.
  bool CallLuaFunction(std::string_view name, std::span<const TArgVariant> arguments,
                       std::span<TArgVariant> results) override {
    return ::CallLuaFunction(name, arguments, results);
  }
  bool CallLuaFunctionRef(int32_t reference, std::span<const TArgVariant> arguments,
                          std::span<TArgVariant> results) override {
    return ::CallLuaFunctionRef(reference, arguments, results);
  }
  bool CallTextRenderHook(std::string_view name, const TPelObjRef& activeText, const std::vector<std::u16string>& lines,
                          const std::vector<int32_t>& widths, TPoint position, int32_t alignment, float alpha,
                          bool& handled) override {
    TStringList texts;
    texts.reserve(lines.size());
    for (const std::u16string& line : lines) texts.emplace_back(line);
    std::array<TArgVariant, 6> arguments;
    arguments[0].SetObjectPtr(activeText);
    arguments[1].SetStringList(texts);
    arguments[2].SetIntList(widths);
    arguments[3].SetPoint(position);
    arguments[4].SetInt(alignment);
    arguments[5].SetFloat(alpha);
    std::array<TArgVariant, 1> result;
    // With the type preset to boolean, a hook that answers anything else makes the call fail, and
    // `handled` stays untouched.
    result[0].Reset(TArgVariant::kBool);
    if (!::CallLuaFunction(name, arguments, result)) return false;
    handled = result[0].GetBool();
    return true;
  }
  void RegisterActionPartFunction() override {
    if (lua_State* L = GetLuaState()) lua_register(L, "registerActionPart", RegisterActionPart);
  }
  void SetRegisteredActionParts(const std::map<std::string, int32_t>& parts) override {
    auto& registered = TProcessWide<TRegisteredActionParts>::Instance().parts;
    // The new set replaces the old one, so a plugin cannot register under the names of the one
    // before. The maps differ in their comparator, so they cannot simply be assigned.
    registered.clear();
    registered.insert(parts.begin(), parts.end());
  }
  bool CallLuaFunctionWithObject(std::string_view name, const TPelObjRef& object) override {
    return ::CallLuaFunctionWithObject(name, object);
  }
  bool IsGlobalFunction(std::string_view name) override {
    lua_State* L = GetLuaState();
    if (!L) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.data(), name.size());
    // Read raw, so that an __index on the globals cannot raise outside a protected call. A table
    // with __call does not count as a function.
    const bool function = lua_rawget(L, -2) == LUA_TFUNCTION;
    lua_pop(L, 2);
    return function;
  }
  // May push nothing: without a state, for a typed but empty value, or for a type that has no Lua
  // form. A caller cannot count on one new value.
  void PushArgVariant(const TArgVariant& value) override {
    if (lua_State* L = GetLuaState()) ::PushArgVariant(L, value);
  }

  // The log directory is not used by the scripts.
  void RegisterScriptCommands(TPellucineGame& game, const std::u16string& configDir, const std::u16string& dataDir,
                              const std::u16string& /*logDir*/) override {
    InitScriptFunctionKey(configDir);
    InitLuaState(&game, configDir, dataDir);
    lua_State* L = GetLuaState();
    if (!L) return;
    if (TLuaRegistration open = LuaStartHooks().openLibraries) open(L);
    // Whatever the library openers left on the stack goes.
    lua_settop(L, 0);
    // Comes after the openers, so that the globals they define exist by then.
    RecordBuiltinGlobals();
  }

  void SaveScriptVariables(TPellucineGame& game) override { SaveLuaState(game); }
  void RestoreScriptVariables(TPellucineGame& game) override { RestoreLuaState(game); }

  void PushPellucineObject(const TPelObjRef& object) override { ::PushPellucineObject(object); }
  void SetGlobalObject(std::string_view name, const TPelObjRef& object) override {
    lua_State* L = GetLuaState();
    if (!L) return;
    ::PushPellucineObject(object);
    // Pops the object pushed just before, so the stack ends at its old height.
    lua_setglobal(L, std::string(name).c_str());
  }

  // The particle systems of scene and object particle containers.
  TParticles* TakeParticlesFromStack() override {
    lua_State* L = GetLuaState();
    if (!L || lua_gettop(L) == 0) return nullptr;
    TParticles* system = TakeParticlesUserdata(L, -1);
    // The value goes whether or not it was a particle system; the pointer was read before.
    lua_pop(L, 1);
    return system;
  }
  TParticles* NewParticleSystem(const TLuaTextValue& settings) override {
    return NewParticleSystemFromSettings(settings);
  }
  void ClearParticlesUserdata(int32_t reference) override {
    lua_State* L = GetLuaState();
    // While the state closes the registry must be left alone, and the two special keys refer to no
    // userdata.
    if (!L || IsLuaStateClosing() || reference == LUA_NOREF || reference == LUA_REFNIL) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    ClearBorrowedParticles(L, -1);
    lua_pop(L, 1);
  }

  void ShutdownScriptCommands() override {
    // Runs before the state closes, so that the hook can still use Lua.
    if (void (*release)() = LuaStartHooks().releaseCommands) release();
    CloseLuaState();
  }
};

}  // namespace

TLuaStartHooks& LuaStartHooks() { return TProcessWide<TLuaStartHooks>::Instance(); }

// Sets only the type registrations; openLibraries and releaseCommands keep what they hold.
void FillLuaTypeRegistrations(TLuaStartHooks& hooks) {
  hooks.objectTypes = RegisterObjectMetatable;
  hooks.spriteType = RegisterSpriteMetatable;
  hooks.particleType = OpenParticleLibrary;
}

void AddLuaHostServices(TServices& services) {
  // The service table gets a pointer to the process-wide host and does not own it.
  services.luaHost = &TProcessWide<TLuaHost>::Instance();
  services.scriptHooks.releaseObjectLuaRef = ReleaseObjectLuaHandle;
  services.scriptHooks.releaseObjectLuaRefs = ReleaseObjectListRefs;
  services.rendererHooks.shaderDrawCallback = RunShaderDrawCallback;
  FillLuaTypeRegistrations(LuaStartHooks());
}
