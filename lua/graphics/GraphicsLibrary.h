// The opener of the engine's Lua libraries at the script start: in
// network-file mode first the redirection of game files
// (lua/objects/GameFileAccess.h), then the `system`, `steam` and `galaxy`
// tables (lua/system/SystemLibrary.h).
//
// Main thread, on the global Lua state, once per state.
#pragma once

struct lua_State;

void OpenGraphicsLibrary(lua_State* L);
