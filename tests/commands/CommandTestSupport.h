// Test helpers of the script commands: a scope that starts the script host
// as the player does (the Lua host's type registrations and the command
// layer's start hooks, fresh process-wide records for the host's state, the
// built-in names and the start hooks) over a database, and runners that
// answer the Lua message instead of logging it.
//   commands_test::TScriptScope scripts(&world.Game());
//   EXPECT_EQ(scripts.Run("getTime()"), "");
//   EXPECT_EQ(scripts.Out("out = getTime()"), "0");
#pragma once

#include <lua.hpp>

#include <string>

#include "commands/CommandServices.h"
#include "commands/framework/ScriptHost.h"
#include "commands/framework/ScriptStart.h"
#include "foundation/ProcessWide.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "tests/lua/LuaTestSupport.h"

class TPellucine;

namespace commands_test {

class TScriptScope {
 public:
  explicit TScriptScope(TPellucine* database) {
    FillLuaTypeRegistrations(*mHooks);
    FillCommandStartHooks(*mHooks);
    RegisterScriptCommands(database, u"/home/player/.config/Pellucine", u"");
  }
  ~TScriptScope() { ShutdownScriptCommands(); }
  TScriptScope(const TScriptScope&) = delete;
  TScriptScope& operator=(const TScriptScope&) = delete;

  lua_State* L() const { return GetLuaState(); }

  std::string Run(const std::string& code) { return lua_test::RunTestChunk(code); }
  std::string Out(const std::string& code) { return lua_test::TestChunkOut(code); }

 private:
  TProcessWideScope<TScriptHostState> mState;
  TProcessWideScope<TBuiltinGlobalNames> mNames;
  TProcessWideScope<TLuaStartHooks> mHooks;
};

}  // namespace commands_test
