// The global Lua state: the one Lua 5.3 state of the process, in which every
// game script runs. InitLuaState creates and fills it at the script start
// (the standard libraries, the engine's print, the preloaded LuaSocket
// modules, the constants, the engine globals, the message handler
// `debugfunc`) and records the built-in global names; CloseLuaState closes it
// at shutdown, collecting every Lua value (each `__gc` runs).
//
// Lua is built as C++: a Lua error raised inside a native (lua_error,
// luaL_error, an argument error) is a C++ exception that unwinds the native's
// frames, destructors included, up to the protected call that catches it.
// Natives may therefore hold strings and object handles across calls that
// can raise. Outside a protected call an error reaches the panic function,
// which ends the process: only the start-up steps run unprotected.
//
// The state, the database root and the closing flag live in one
// process-wide record. Main thread only, from the script start to shutdown.
#pragma once

#include <string>

struct lua_State;
class TPellucine;

// Null before InitLuaState and after CloseLuaState.
lua_State* GetLuaState();

// Creates the global Lua state over `database` (may be null: no table
// constants, no game globals) and fills it. The two directories become the
// globals `localAppDir` and `localResourcesDir` when not empty. A state that
// is still open is closed first. When no state can be made the pointer stays
// null (with an error line) and nothing runs.
void InitLuaState(TPellucine* database, const std::u16string& localAppDir, const std::u16string& localResourcesDir);
// Closes the global Lua state; nothing when none is open.
void CloseLuaState();
// True while CloseLuaState collects the state's values: finalizers then let
// go of engine objects without calling back into the closing state.
bool IsLuaStateClosing();

// The database root handed to the last InitLuaState.
TPellucine* GetPellucine();

// The engine's `print`: the tostring form of every argument, joined by tabs,
// each cut at its first NUL byte, logged as one info line.
int LuaPrint(lua_State* L);
// The message handler of the runners' protected calls: the global
// `debugfunc`, read when an error is handled (a script's replacement is
// called with the error and its answer returned). The one the start defined
// is done here in its place, with the same effects and answer, so that the
// handler adds no level of its own to either traceback and pushing it costs
// no look-up.
int LuaMessageHandler(lua_State* L);
// The global `debugerror`, which the message handler `debugfunc` calls with
// the error value: records the error, logs it and the traceback at the info
// level; returns no values.
int LuaDebugError(lua_State* L);

// The start-up steps that set engine globals, each on its own.
void SetLuaDirectoryGlobals(const std::u16string& localAppDir, const std::u16string& localResourcesDir);
void SetDividingPointGlobal();
void SetEmptyObjectGlobal();
void SetGameGlobal();
