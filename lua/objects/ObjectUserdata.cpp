#include "lua/objects/ObjectUserdata.h"

#include <lua.hpp>

#include <new>

#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "lua/host/LuaState.h"

namespace {

// Makes the object metatable when no registration made it; leaves the stack
// as it was.
void EnsureObjectMetatable(lua_State* L) {
  if (luaL_newmetatable(L, kObjectMetatableName)) {
    lua_pushcfunction(L, ObjectUserdataGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
}

}  // namespace

void PushObjectUserdata(lua_State* L, TPellucineObject* object, TPellucineObject* emptyDatabaseObject) {
  if (!object) object = emptyDatabaseObject;
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if (object->GetScriptReference() != 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, object->GetScriptReference());
    return;
  }
  EnsureObjectMetatable(L);
  void* memory = lua_newuserdata(L, sizeof(TPelObjRef));
  new (memory) TPelObjRef(TPelObjRef::FromPointer(object));
  luaL_setmetatable(L, kObjectMetatableName);
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  object->SetScriptReference(reference);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
}

TPellucineObject* ToObjectUserdata(lua_State* L, int index) {
  auto* handle = static_cast<TPelObjRef*>(luaL_testudata(L, index, kObjectMetatableName));
  return handle ? handle->Get() : nullptr;
}

int ObjectUserdataGc(lua_State* L) {
  auto* handle = static_cast<TPelObjRef*>(luaL_testudata(L, 1, kObjectMetatableName));
  if (!handle) return 0;
  if (IsLuaStateClosing()) {
    if (TPellucineObject* object = handle->Get()) object->SetScriptReference(0);
  }
  // The handle stays in the userdata, empty: nothing is left to release.
  handle->Reset();
  return 0;
}

void ReleaseObjectLuaHandle(const TLink& /*object*/, int32_t reference) {
  lua_State* L = GetLuaState();
  if (!L || IsLuaStateClosing() || reference == 0) return;
  luaL_unref(L, LUA_REGISTRYINDEX, reference);
}
