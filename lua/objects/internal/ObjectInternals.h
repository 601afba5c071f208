// What the object value's files share: the method table, the field pushers
// and writer, the list cache's lookups and the type record.
#pragma once

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/ProcessWide.h"

class TPelObjRef;
class TPellucineObject;

// The metatables of the object and sprite values, by identity: a value is
// checked by comparing its metatable's address (no registry lookup). The
// method names of the state by the address of their interned Lua strings,
// which the index operation's table of methods keeps alive: a Lua string is
// a method name exactly when its address is one of these (every method name
// is a short, interned string). Emptied when the state closes.
struct TObjectTypeRecord {
  struct TMethodKey {
    const char* text = nullptr;
    lua_CFunction function = nullptr;
  };
  const void* objectMetatable = nullptr;
  const void* spriteMetatable = nullptr;
  std::array<TMethodKey, 128> methodKeys{};
};
// Read on every method call and value check: the installed record, made on
// first use.
TObjectTypeRecord& MakeObjectTypeRecord();
inline TObjectTypeRecord& ObjectTypeRecord() {
  TObjectTypeRecord* record = TProcessWide<TObjectTypeRecord>::Get();
  return record ? *record : MakeObjectTypeRecord();
}

// The handle inside the object value at `index`, which the caller leaves on
// the stack (so the handle stays valid while it runs); any other value
// raises the argument error "'PellucineObject' expected". Inline: every
// method call begins with it.
[[noreturn]] void RaiseObjectExpected(lua_State* L, int index);
inline const TPelObjRef& ObjectArgInPlace(lua_State* L, int index) {
  void* memory = lua_touserdata(L, index);
  if (!memory || !lua_getmetatable(L, index)) RaiseObjectExpected(L, index);
  const bool ours = lua_topointer(L, -1) == ObjectTypeRecord().objectMetatable;
  lua_pop(L, 1);
  if (!ours) RaiseObjectExpected(L, index);
  return *static_cast<const TPelObjRef*>(memory);
}

// The object methods by name (filled once per process); null for a name
// that is no method. The name ends in a NUL, as Lua's strings do.
lua_CFunction FindObjectMethod(const char* name, size_t length);
void FillObjectMethodTable();
// The names in registration order (tests and the description).
size_t ObjectMethodCount();
const char* ObjectMethodName(size_t index);

// Pushes what the getter of the field's kind gives; the count pushed (0 for
// a kind without a getter).
int PushFieldByKind(lua_State* L, const TPelObjRef& object, int32_t fieldId, int32_t kind);

enum class EFieldWrite { Written, Skipped, Failed };
// Writes the Lua value at `valueIndex` into the field as setValue does.
EFieldWrite WriteFieldValue(lua_State* L, TPelObjRef& object, int32_t fieldId, int valueIndex);
// Raises the setValue error naming the object.
[[noreturn]] void RaiseSetValueError(lua_State* L, const TPellucineObject* object, bool idNotNumber);

// The `getLinks` method and the name lookup of list tables (arguments: the
// table, the key).
int ObjectGetLinks(lua_State* L);
int ListTableNameLookup(lua_State* L);
// Empties both list caches without touching the registry (a new state).
void ForgetObjectListCaches();
