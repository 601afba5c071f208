// The seam of the Lua scripting host, as the scene runtime, the actions and
// the shell call it: script hooks by name with typed arguments and results,
// registry references, Lua text, engine objects pushed for scripts, script
// components, script shaders, the graphics library's "matrix1" and the
// particle-system userdata.
// The host (a higher layer) fills the `luaHost` slot of the services record
// (foundation/Services.h); LuaHost() answers the installed host or, while
// there is none, the neutral one: no script exists, every call fails, so
// entries that wait on a script result are dropped rather than kept forever.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "scene/services/ArgVariant.h"

class TPellucineGame;
class TParticles;
class TShader;
struct TLuaTextValue;
struct TScriptObject;

class TLuaHostService {
 public:
  virtual ~TLuaHostService() = default;
  // Empties the Lua stack (lua_settop 0).
  virtual void ClearStack() = 0;
  // Calls the registry function, with one number argument when `argument`
  // is given. False when the call failed or returned a false value.
  virtual bool RunLuaReference(int32_t reference, const double* argument) = 0;
  // Releases a registry reference (luaL_unref).
  virtual void ReleaseReference(int32_t reference) = 0;
  // Assigns a number to a global or to a field reached through nested
  // tables ("a.b.c"), by walking the tables: the name is never turned into
  // code text.
  virtual void AssignVariable(std::string_view name, double value) = 0;
  // Runs Lua source; errors are logged by the host.
  virtual void RunLuaString(std::string_view code) = 0;
  // Calls a global function without arguments; results are discarded.
  virtual void CallLuaFunction(std::string_view name) = 0;

  // The script start of the player: the script host, its Lua state and the
  // command set (with the per-user configuration, program and log
  // directories the scripts see); and its release at shutdown, before the
  // game control and its database go (collecting the scripts' object values
  // lets go of database objects). Without a host nothing is started.
  virtual void RegisterScriptCommands(TPellucineGame& /*game*/, const std::u16string& /*configDir*/,
                                      const std::u16string& /*dataDir*/, const std::u16string& /*logDir*/) {}
  virtual void ShutdownScriptCommands() {}

  // Game load: loads and runs a Lua file (a plugin's "player.lua"). An
  // error, with the line "Failed to load and run file '%s' in Lua: %s"
  // logged by the host, when it cannot: NotFound (no such file), BadFormat
  // (it does not compile), Internal (running it raised an error); the detail
  // is Lua's message. Without a host: Unsupported.
  virtual TResult<void> RunLuaFile(const std::u16string& /*path*/) {
    return TError(EErrorCode::Unsupported, u"There is no Lua host to run the file.");
  }
  // Registers the global function "registerActionPart" (name, function),
  // with which a plugin's code attaches a function to a custom action part.
  // It accepts only the names of `parts` (name -> command id), which the
  // loader sets before each plugin's code runs: those of that plugin.
  virtual void RegisterActionPartFunction() {}
  virtual void SetRegisteredActionParts(const std::map<std::string, int32_t>& /*parts*/) {}

  // Script hooks: calls the global function `name` (UTF-8; looked up by
  // name among the globals, never run as code) with the arguments; the results are converted into `results`, whose preset types
  // say what is expected. False when the function is missing, fails or
  // returns the wrong types.
  virtual bool CallLuaFunction(std::string_view /*name*/, std::span<const TArgVariant> /*arguments*/,
                               std::span<TArgVariant> /*results*/) {
    return false;
  }
  // True when the global `name` is a function (the stack is left as it was).
  virtual bool IsGlobalFunction(std::string_view /*name*/) { return false; }
  // The same for a function held under a registry reference (plugin action
  // parts).
  virtual bool CallLuaFunctionRef(int32_t /*reference*/, std::span<const TArgVariant> /*arguments*/,
                                  std::span<TArgVariant> /*results*/) {
    return false;
  }
  // The text render hook `name` with (the ActiveText, a table of the lines
  // as UTF-8 strings, a table of their widths, the position, the alignment,
  // the alpha); true when the call succeeded and returned a boolean, which
  // goes to `handled`.
  virtual bool CallTextRenderHook(std::string_view /*name*/, const TPelObjRef& /*activeText*/,
                                  const std::vector<std::u16string>& /*lines*/,
                                  const std::vector<int32_t>& /*widths*/, TPoint /*position*/,
                                  int32_t /*alignment*/, float /*alpha*/, bool& /*handled*/) {
    return false;
  }
  // One object argument, no result.
  virtual bool CallLuaFunctionWithObject(std::string_view /*name*/, const TPelObjRef& /*object*/) { return false; }
  // Runs a chunk whose one result stays on the Lua stack; failures are
  // logged ("Failed to run string in Lua: %s", "String content: %s").
  virtual bool RunLuaStringKeepResult(std::string_view /*code*/, std::string_view /*chunkName*/) { return false; }
  // Runs a named chunk; errors are logged by the host.
  virtual bool RunLuaStringNamed(std::string_view /*code*/, std::string_view /*chunkName*/) { return false; }
  // The draw functions of a frame's layer: each text run under itself as
  // its chunk name (compiled once per text), the list's length read again
  // after every entry (an entry may change the list).
  virtual void RunDrawFunctions(const std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string code = list[i];
      RunLuaStringNamed(code, code);
    }
  }
  // Pushes a variant's value (TArgVariant::PushToLua).
  virtual void PushArgVariant(const TArgVariant& /*value*/) {}
  // Pushes an engine object (the null object for a null handle).
  virtual void PushPellucineObject(const TPelObjRef& /*object*/) {}
  // Stores an engine object (the null object for a null handle) in the
  // global `name` (the actions' "currentAction").
  virtual void SetGlobalObject(std::string_view /*name*/, const TPelObjRef& /*object*/) {}
  // Pops the value a chunk left on the top of the stack
  // (RunLuaStringKeepResult); true when it was a boolean, stored in `value`.
  virtual bool PopBooleanResult(bool& /*value*/) { return false; }
  // Savegames: the Lua state's global values into objects of the table
  // ScriptVariables (before a savegame is written), and the globals again
  // from them (after one was read). Restoring sets values only: no text of
  // a savegame is ever run as Lua code.
  virtual void SaveScriptVariables(TPellucineGame& /*game*/) {}
  virtual void RestoreScriptVariables(TPellucineGame& /*game*/) {}

  // A script behaviour instance (one reference held) of a component of
  // ComponentType 8 whose ComponentData names a compiled script class; the
  // owner object goes to the instance's constructor. Null when none.
  virtual TScriptObject* CreateComponentScriptInstance(const TPelObjRef& /*owner*/, const TPelObjRef& /*component*/,
                                                       uint32_t /*entity*/) {
    return nullptr;
  }
  // The shaders compiled by scripts, by the 1-based index of the shader-set
  // fields: null when there is none or it is not loaded. Before an entity is
  // drawn with one, its script callback (when it has one) gets the entity's
  // data object.
  virtual TShader* GetScriptShader(int32_t /*index*/) { return nullptr; }
  virtual void PrepareScriptShader(int32_t /*index*/, const TPelObjRef& /*object*/) {}
  // The graphics library's "matrix1" when scripts have set nine numbers
  // (column by column); false otherwise.
  virtual bool GetGraphicsMatrix(float (& /*matrix*/)[9]) { return false; }
  // The particle system of the "Pellucine.TParticles" userdata on the top
  // of the stack, taken over by the caller: the userdata's pointer is
  // cleared so that scripts see a dead handle, and the value is popped. Null
  // (the top popped all the same) when the top is not one, or is one that
  // borrows the system of a scene object.
  virtual TParticles* TakeParticlesFromStack() { return nullptr; }
  // A new particle system (the caller owns it) from a particle container's
  // settings, given as the values of their table constructor: the settings
  // are data, never run as code. Null when none can be made.
  virtual TParticles* NewParticleSystem(const TLuaTextValue& /*settings*/) { return nullptr; }
  // Pushes the userdata under the reference, clears its particle pointer
  // when it is a "Pellucine.TParticles" that borrows a scene object's
  // system, and pops it (the caller releases the reference).
  virtual void ClearParticlesUserdata(int32_t /*reference*/) {}
};

TLuaHostService& NeutralLuaHost();
// The installed host, else the neutral one.
TLuaHostService& LuaHost();
