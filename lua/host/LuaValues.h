// Engine values as Lua values, as scripts see them: a point is the table
// {x = , y = }; an object is its object value (lua/objects/ObjectUserdata.h).
// Main thread; each push adds exactly one value.
#pragma once

#include "foundation/Geometry.h"

struct lua_State;
class TPelObjRef;

void PushLuaPoint(lua_State* L, const TPoint& point);
// The object value of the handle's object on the global Lua state (the
// database's empty object for a null handle).
void PushPellucineObject(const TPelObjRef& object);
