#include "lua/host/LuaValues.h"

#include <lua.hpp>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectUserdata.h"

void PushLuaPoint(lua_State* L, const TPoint& point) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, point.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, point.y);
  lua_setfield(L, -2, "y");
}

void PushPellucineObject(const TPelObjRef& object) {
  lua_State* L = GetLuaState();
  if (!L) return;
  const TPellucine* database = GetPellucine();
  PushObjectUserdata(L, object.Get(), database ? database->GetEmptyObjectPointer() : nullptr);
}
