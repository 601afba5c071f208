// The object value: the Lua userdata "Pellucine.TPellucineObject" through
// which scripts hold a game-data object. One value per object: the first
// push makes a userdata holding one handle (TPelObjRef, one reference) to
// the object, stores it in the Lua registry and keeps the registry reference
// as the object's script reference; later pushes push that registry entry.
// The registry keeps the value, and with it the object, alive until the
// object is deleted (its script reference is released) or the state closes.
//
// `__gc` drops the handle. While the state closes it first clears the
// object's script reference, which named an entry of the closing state:
// no object keeps a stale reference into the next state.
//
// Here is the value's life only; its fields and methods come with the object
// type's registration. Main thread, on the global Lua state.
#pragma once

#include <cstdint>

struct lua_State;
class TPelObjRef;
class TPellucineObject;
struct TLink;

inline constexpr const char* kObjectMetatableName = "Pellucine.TPellucineObject";

// Pushes the object value of the object (the database's empty object for
// null: `emptyDatabaseObject`); always exactly one value. The metatable is
// made with its `__gc` when the object type was not registered.
void PushObjectUserdata(lua_State* L, TPellucineObject* object, TPellucineObject* emptyDatabaseObject);
// The object of an object value at `index`, null for any other value.
TPellucineObject* ToObjectUserdata(lua_State* L, int index);
// `__gc` of the object value.
int ObjectUserdataGc(lua_State* L);

// The data objects' release of their script reference (the services
// record's script hooks): frees the registry entry when the global state is
// open and not closing.
void ReleaseObjectLuaHandle(const TLink& object, int32_t reference);
