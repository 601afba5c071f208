// The seam of the Lua scripting host, as the scene runtime, the actions and
// the shell call it: script hooks by name, registry references, Lua text.
// The host (a higher layer) fills the `luaHost` slot of the services record
// (foundation/Services.h); LuaHost() answers the installed host or, while
// there is none, the neutral one: no script exists, every call fails, so
// entries that wait on a script result are dropped rather than kept forever.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TPellucineGame;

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
  // directories the scripts see); and its release at shutdown, after the
  // game control is gone. Without a host nothing is started.
  virtual void RegisterScriptCommands(TPellucineGame& /*game*/, const std::u16string& /*configDir*/,
                                      const std::u16string& /*dataDir*/, const std::u16string& /*logDir*/) {}
  virtual void ShutdownScriptCommands() {}
};

TLuaHostService& NeutralLuaHost();
// The installed host, else the neutral one.
TLuaHostService& LuaHost();
