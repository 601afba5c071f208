// The scripts' `system` table and, opened with it, the store-client tables
// `steam` and `galaxy` (StoreLibraries.cpp).
//
// `system` is an empty table with the metatable "Pellucine.TSystem": every
// read runs `__index`, which serves the library's functions (looked up in
// SystemFunctionMap, a chained map of 1024 buckets filled from the
// registration list) and then the read-only properties in their order
// ("isVideoPlaying" ... "version", "build"); every write runs `__newindex`,
// which sets the four pause flags through the script-shell seam
// (game/services/ScriptShellService.h, write-only: they read nil), the
// selected savegame of the current scene and the cursor. Unknown keys read
// nil; writes of unknown keys or of other value types are dropped.
//
// `registerActionPartHook` names a global Lua function for an action-part
// command in the actions' hook table (TActionPartHooks, the Lua side), which
// the interpreter asks before each part. The machine's facts come from
// TSystemDevices (SystemDevices.h).
//
// Main thread, on the global Lua state.
#pragma once

#include <cstdint>
#include <string_view>

struct lua_State;

inline constexpr const char* kSystemMetatableName = "Pellucine.TSystem";
inline constexpr const char* kSteamMetatableName = "Pellucine.TSteam";
inline constexpr const char* kGalaxyMetatableName = "Pellucine.TGalaxy";

// Makes `system`, then `steam` and `galaxy`; 0 (nothing pushed).
int OpenSystemLibraries(lua_State* L);

// The store tables alone (OpenSystemLibraries calls it).
void OpenStoreClientLibraries(lua_State* L);

// A controller, action-set or action handle from its decimal text at
// `index` (a number is read through its text form): "" gives 0, any
// character other than a digit makes the whole value 0; digits wrap in
// unsigned 64-bit arithmetic.
uint64_t ParseHandleText(lua_State* L, int index);
uint64_t ParseHandleText(std::string_view text);
