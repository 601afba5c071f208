#include "lua/host/LuaState.h"

#include <lua.hpp>

#include <string>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaConstants.h"
#include "lua/host/LuaErrors.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaValues.h"
#include "lua/host/internal/PreloadedModules.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

struct TLuaStateRecord {
  lua_State* state = nullptr;
  TPellucine* database = nullptr;
  bool closing = false;
};

TLuaStateRecord& StateRecord() { return TProcessWide<TLuaStateRecord>::Instance(); }

// The standard libraries in the order they are opened. Debian has no
// lua-utf8, whose opener the engine once used under the same name: Lua's
// own utf8 library takes its place.
const luaL_Reg kStandardLibraries[] = {
    {"_G", luaopen_base},
    {LUA_LOADLIBNAME, luaopen_package},
    {LUA_COLIBNAME, luaopen_coroutine},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_IOLIBNAME, luaopen_io},
    {LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
    {LUA_UTF8LIBNAME, luaopen_utf8},
    {LUA_DBLIBNAME, luaopen_debug},
};

// The message handler hands the error to debugerror and answers it with its
// traceback, so that the runner's failure line names the chunk and line
// (a value that is no text goes back as it is). The traceback function is
// kept as it was at the start, should a script replace `debug`.
constexpr const char* kDebugFuncText =
    "local traceback = debug.traceback "
    "function debugfunc(err) debugerror(err) return traceback(err, 2) end";
constexpr TPoint kDividingPoint{-10000, -10000};
// The registry holds the `debugfunc` the start defined under the address of
// this key, so that the message handler knows it from a script's own.
constexpr char kStartDebugfuncKey = 0;

void CallHook(TLuaRegistration hook, lua_State* L) {
  if (hook) hook(L);
}

// The text of an error value: strings and numbers as they are, anything else
// by its type, so that reporting never runs a script's `__tostring`.
std::string ErrorText(lua_State* L, int index) {
  size_t length = 0;
  if (const char* text = lua_tolstring(L, index, &length)) return std::string(text, length);
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

}  // namespace

lua_State* GetLuaState() { return StateRecord().state; }

bool IsLuaStateClosing() { return StateRecord().closing; }

TPellucine* GetPellucine() { return StateRecord().database; }

void InitLuaState(TPellucine* database, const std::u16string& localAppDir, const std::u16string& localResourcesDir) {
  CloseLuaState();
  TLuaStateRecord& record = StateRecord();
  record.database = database;
  lua_State* L = luaL_newstate();
  if (!L) {
    PEL_LOG_ERROR(u"InitLuaState: the Lua state could not be created (out of memory); no script will run.");
    return;
  }
  record.state = L;

  for (const luaL_Reg& library : kStandardLibraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  lua_register(L, "print", LuaPrint);
  PreloadSocketModules(L);

  const TLuaStartHooks& hooks = LuaStartHooks();
  CallHook(hooks.objectTypes, L);
  CallHook(hooks.spriteType, L);
  CallHook(hooks.objectCommands, L);

  PushFieldConstants(L);
  if (database) PushTableConstants(L, *database);
  PushLuaConstants(L);
  SetEmptyObjectGlobal();
  SetGameGlobal();
  SetDividingPointGlobal();
  SetLuaDirectoryGlobals(localAppDir, localResourcesDir);

  lua_register(L, "debugerror", LuaDebugError);
  // Without the handler the runners find no `debugfunc` and report the
  // error message themselves.
  if (luaL_loadstring(L, kDebugFuncText) == LUA_OK) {
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
  }
  lua_getglobal(L, "debugfunc");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kStartDebugfuncKey);

  CallHook(hooks.particleType, L);
  lua_settop(L, 0);
  RecordBuiltinGlobals();
}

void CloseLuaState() {
  TLuaStateRecord& record = StateRecord();
  if (!record.state) return;
  record.closing = true;
  lua_close(record.state);
  ForgetLuaTypeMetatables();
  record.state = nullptr;
  record.closing = false;
}

int LuaPrint(lua_State* L) {
  const int count = lua_gettop(L);
  lua_getglobal(L, "tostring");
  std::string line;
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* text = lua_tostring(L, -1);
    if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line += text;
    lua_pop(L, 1);
  }
  if (gLogLevel.load(std::memory_order_relaxed) >= 2) LogMessage(2, u"%s", FromUtf8(line).c_str());
  return 0;
}

int LuaMessageHandler(lua_State* L) {
  lua_settop(L, 1);
  lua_getglobal(L, "debugfunc");
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kStartDebugfuncKey);
  const bool started = lua_type(L, 2) == LUA_TFUNCTION && lua_rawequal(L, 2, 3);
  lua_pop(L, 1);
  if (!started) {
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  // The start's debugfunc, step by step: debugerror with the error, then
  // the error as debug.traceback answers it from where it was raised (a text
  // or number with the traceback below it, nil as the traceback alone, any
  // other value as it is).
  lua_pop(L, 1);
  lua_getglobal(L, "debugerror");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  const char* message = lua_tostring(L, 1);
  if (!message && !lua_isnil(L, 1)) return 1;
  luaL_traceback(L, L, message, 1);
  return 1;
}

int LuaDebugError(lua_State* L) {
  const std::string message = ErrorText(L, 1);
  RecordLuaError(message);
  if (gLogLevel.load(std::memory_order_relaxed) >= 2) {
    LogMessage(2, u"%s", FromUtf8(message).c_str());
    // Level 2: the traceback starts at the function that raised the error,
    // below debugerror and debugfunc.
    luaL_traceback(L, L, nullptr, 2);
    LogMessage(2, u"%s", FromUtf8(lua_tostring(L, -1)).c_str());
    lua_pop(L, 1);
  }
  return 0;
}

void SetLuaDirectoryGlobals(const std::u16string& localAppDir, const std::u16string& localResourcesDir) {
  lua_State* L = GetLuaState();
  if (!L) return;
  if (!localAppDir.empty()) {
    lua_pushstring(L, ToUtf8(localAppDir).c_str());
    lua_setglobal(L, "localAppDir");
  }
  if (!localResourcesDir.empty()) {
    lua_pushstring(L, ToUtf8(localResourcesDir).c_str());
    lua_setglobal(L, "localResourcesDir");
  }
}

void SetDividingPointGlobal() {
  lua_State* L = GetLuaState();
  if (!L) return;
  PushLuaPoint(L, kDividingPoint);
  lua_setglobal(L, "DIVIDING_POINT");
}

void SetEmptyObjectGlobal() {
  lua_State* L = GetLuaState();
  const TPellucine* database = GetPellucine();
  if (!L || !database) return;
  PushPellucineObject(database->GetEmptyObject());
  lua_setglobal(L, "emptyObject");
}

void SetGameGlobal() {
  lua_State* L = GetLuaState();
  const TPellucine* database = GetPellucine();
  if (!L || !database) return;
  PushPellucineObject(database->GetGame());
  lua_setglobal(L, "game");
}
