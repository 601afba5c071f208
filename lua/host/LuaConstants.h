// The constant globals of the script start, through which game scripts name
// field ids, table indices and the engine's enumerations instead of bare
// numbers: "P" + the XML name of every field id 101 to 909 (a float), the
// enumeration name of every table index -1 to 43 (an integer) and the
// enumeration constants (floats, among them the easing ids 0 to 32). They
// are plain globals: a script that assigns to one changes only that global.
// InitLuaState defines them once; every name counts as built in.
//
// Main thread, on the Lua state given; each definition leaves the stack as
// it was.
#pragma once

#include <cstdint>

struct lua_State;
class TPellucine;

void PushFieldConstant(lua_State* L, int32_t fieldId);
void PushFieldConstants(lua_State* L);
void PushTableConstants(lua_State* L, const TPellucine& database);
void PushLuaConstants(lua_State* L);

// The easing id of a family (0 Back ... 10 Sine) and variant (0 In, 1 Out,
// 2 InOut), shared by the tweens of Lua and Ossel.
constexpr int32_t EasingId(int32_t family, int32_t variant) { return 3 * family + variant; }
