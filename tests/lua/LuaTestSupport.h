// Test helpers of the Lua host: a scope that starts the global Lua state
// over a database with a fresh set of built-in names and empty start hooks
// (the hooks can be set before Start), and runners that report the Lua
// message instead of logging it.
//   lua_test::TLuaScope lua(&game);
//   EXPECT_EQ(lua.Run("x = 1"), "");
//   EXPECT_EQ(lua.Out("out = eFadeIn"), "1.0");
#pragma once

#include <lua.hpp>

#include <string>

#include "foundation/ProcessWide.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"

class TPellucine;

namespace lua_test {

// Runs the code (chunk name "test") on the global state in a protected call
// without a handler: the error message, empty on success.
inline std::string RunTestChunk(const std::string& code) {
  lua_State* L = GetLuaState();
  if (!L) return "(no Lua state)";
  std::string error;
  if (luaL_loadbufferx(L, code.data(), code.size(), "=test", "t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    error = message ? message : "(error object is no text)";
    lua_pop(L, 1);
  }
  return error;
}
// Runs the code and answers the tostring form of the global "out" it set,
// or "error: " and the message.
inline std::string TestChunkOut(const std::string& code) {
  const std::string error = RunTestChunk(code);
  if (!error.empty()) return "error: " + error;
  lua_State* L = GetLuaState();
  lua_getglobal(L, "out");
  std::string text = luaL_tolstring(L, -1, nullptr);
  lua_pop(L, 2);
  return text;
}

class TLuaScope {
 public:
  // Starts the state at once unless `start` is false (set hooks, then Start).
  explicit TLuaScope(TPellucine* database, const std::u16string& appDir = u"/home/player/.config/Pellucine",
                     const std::u16string& resourcesDir = u"", bool start = true)
      : mDatabase(database), mAppDir(appDir), mResourcesDir(resourcesDir) {
    if (start) Start();
  }
  ~TLuaScope() { CloseLuaState(); }
  TLuaScope(const TLuaScope&) = delete;
  TLuaScope& operator=(const TLuaScope&) = delete;

  void Start() { InitLuaState(mDatabase, mAppDir, mResourcesDir); }
  // Starts the state with the engine's userdata types and opens the
  // graphics library (with the system libraries).
  void StartWithGraphics() {
    FillLuaTypeRegistrations(*mHooks);
    Start();
    OpenGraphicsLibrary(L());
  }
  TLuaStartHooks& Hooks() { return *mHooks; }
  lua_State* L() const { return GetLuaState(); }

  std::string Run(const std::string& code) { return RunTestChunk(code); }
  std::string Out(const std::string& code) { return TestChunkOut(code); }

 private:
  TProcessWideScope<TBuiltinGlobalNames> mNames;
  TProcessWideScope<TLuaStartHooks> mHooks;
  TPellucine* mDatabase;
  std::u16string mAppDir;
  std::u16string mResourcesDir;
};

}  // namespace lua_test
