// The object value: the Lua userdata "Pellucine.TPellucineObject" through
// which scripts hold a game-data object, and the table value: a plain Lua
// table {tableId = index} with the metatable "Pellucine.TPellucineTable",
// one global per database table ("Scenes", "Characters" ...).
//
// One value per object: the first push makes a userdata holding one handle
// (TPelObjRef, one reference) to the object, stores it in the Lua registry
// and keeps the registry reference as the object's script reference; later
// pushes push that registry entry. The registry keeps the value, and with it
// the object, alive until the object is deleted (its script reference is
// released) or the state closes. `__gc` drops the handle. While the state
// closes it first clears the object's script reference, which named an
// entry of the closing state: no object keeps a stale reference into the
// next state.
//
// Reading a key of an object value serves, in this order: the methods
// (ObjectMethods.cpp), "id", "tableId" and "empty", then (not on the empty
// object, which raises "error: object is empty") "name", "order", "parent",
// "parentField", then the fields by name (ResolveLuaFieldName). Writing a
// key writes the field of that name as setValue does.
//
// Main thread, on the global Lua state.
#pragma once

#include <cstdint>
#include <string_view>

struct lua_State;
class TPelObjRef;
class TPellucineObject;
struct TLink;

inline constexpr const char* kObjectMetatableName = "Pellucine.TPellucineObject";

// The object type's registration at the script start: the class table, the
// metatable, the method table, then the table type (RegisterTableMetatable).
void RegisterObjectMetatable(lua_State* L);
// The table type's class table and metatable and one global table value per
// database table, named by the table's plural name.
void RegisterTableMetatable(lua_State* L);

// Pushes the object value of the object (the database's empty object for
// null: `emptyDatabaseObject`); always exactly one value. The metatable is
// made with its `__gc` when the object type was not registered.
void PushObjectUserdata(lua_State* L, TPellucineObject* object, TPellucineObject* emptyDatabaseObject);
// The same with the empty object of the script host's database.
void PushObjectUserdata(lua_State* L, TPellucineObject* object);
void PushObjectUserdata(lua_State* L, const TPelObjRef& object);
// The object of an object value at `index`, null for any other value (and
// for a value made by the class constructor).
TPellucineObject* ToObjectUserdata(lua_State* L, int index);
// A handle of the object of the object value at `index` (null for a value
// made by the class constructor); raises the argument error
// "'PellucineObject' expected" for any other value. With `remove` the value
// leaves the stack: the handle is a copy, so the object stays while the
// caller holds it even when nothing else keeps the value.
TPelObjRef CheckObjectArg(lua_State* L, int index, bool remove);
// Assigns the object of the object value at `index` to `target`; false (and
// `target` unchanged) for any other value.
bool LuaToObjectRef(TPelObjRef& target, int index);
// `__gc` of the object value.
int ObjectUserdataGc(lua_State* L);

// The field id a name from a script names on this object, -1 when none: a
// leading "P" before an upper-case letter is dropped; the table's singular
// name + the name is tried, then the name, then (active texts, actions and
// animations) the data table's singular name + the name.
int32_t ResolveLuaFieldName(const TPellucineObject& object, std::string_view name);

// The data objects' release of their script reference (the services
// record's script hooks): frees the registry entry when the global state is
// open and not closing, then drops every list table kept for the object.
void ReleaseObjectLuaHandle(const TLink& object, int32_t reference);

// Forgets the metatables of the closing state (the next state makes its own).
void ForgetLuaTypeMetatables();

// Forgets the field names resolved so far (their ids belong to the loaded
// game's type groups).
void ClearFieldNameCache();
