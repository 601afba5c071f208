#include "lua/objects/ObjectUserdata.h"

#include <lua.hpp>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "database/LinkText.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/CurveEvaluator.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/internal/ObjectInternals.h"

namespace {

// Field ids from here on lie outside the game's field dictionary.
constexpr int32_t kFieldIdEnd = fid::PellucineAdventureMax;

// Resolved names of fields, by the Lua string's address (short strings are
// interned: equal texts share one address while they live), checked against
// a copy of the text, so a string that reuses a collected one's address is
// never mistaken for it. Direct-mapped; names longer than the copy are
// resolved every time.
struct TFieldNameSlot {
  const char* key = nullptr;
  const TTypeGroup* group = nullptr;
  int32_t tableIndex = -1;
  int32_t fieldId = -1;
  int32_t kind = -1;
  uint8_t length = 0;
  char text[31] = {};
};
struct TFieldNameCache {
  std::array<TFieldNameSlot, 512> slots;
};
TFieldNameCache& FieldNameCache() { return TProcessWide<TFieldNameCache>::Instance(); }

// The field id and kind a key names on the object; -1 when it is no field of
// the object.
int32_t FindObjectField(const TPellucineObject& object, const char* key, size_t length, int32_t& kind) {
  const TTypeGroup* group = object.GetTypeGroup();
  const int32_t tableIndex = object.GetTableIndex();
  TFieldNameSlot* slot = nullptr;
  if (length <= sizeof(TFieldNameSlot::text)) {
    auto& slots = FieldNameCache().slots;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(key) ^ reinterpret_cast<uintptr_t>(group);
    slot = &slots[(bits >> 4) % slots.size()];
    if (slot->key == key && slot->group == group && slot->tableIndex == tableIndex && slot->length == length &&
        std::memcmp(slot->text, key, length) == 0) {
      kind = slot->kind;
      return slot->fieldId;
    }
  }
  int32_t fieldId = ResolveLuaFieldName(object, std::string_view(key, length));
  const TFieldDescriptor* descriptor = fieldId >= 0 && group ? group->FindField(fieldId) : nullptr;
  if (!descriptor) fieldId = -1;
  kind = descriptor ? descriptor->GetKind() : -1;
  if (slot) {
    slot->key = key;
    slot->group = group;
    slot->tableIndex = tableIndex;
    slot->fieldId = fieldId;
    slot->kind = kind;
    slot->length = static_cast<uint8_t>(length);
    std::memcpy(slot->text, key, length);
  }
  return fieldId;
}

TPellucineObject* EmptyDatabaseObject() {
  const TPellucine* database = GetPellucine();
  return database ? database->GetEmptyObjectPointer() : nullptr;
}

// Makes the object metatable when no registration made it; leaves the stack
// as it was.
void EnsureObjectMetatable(lua_State* L) {
  if (luaL_newmetatable(L, kObjectMetatableName)) {
    lua_pushcfunction(L, ObjectUserdataGc);
    lua_setfield(L, -2, "__gc");
    ObjectTypeRecord().objectMetatable = lua_topointer(L, -1);
  }
  lua_pop(L, 1);
}

TPelObjRef* TestObjectValue(lua_State* L, int index) {
  void* memory = lua_touserdata(L, index);
  if (!memory || !lua_getmetatable(L, index)) return nullptr;
  const bool ours = lua_topointer(L, -1) == ObjectTypeRecord().objectMetatable;
  lua_pop(L, 1);
  return ours ? static_cast<TPelObjRef*>(memory) : nullptr;
}

// A name that is no field of the object: the log line, then the error report
// of the value on top of the stack; the script goes on.
void ReportUnknownField(lua_State* L, const TPellucineObject& object, const char* key) {
  if (gLogLevel.load(std::memory_order_relaxed) >= 0)
    LogMessage(0, u"Unknown data-field \"%s\" for object %s %s.", FromUtf8(key).c_str(),
               LinkToText(object.GetIdLink()).c_str(), FromUtf8(object.GetName().CStr()).c_str());
  lua_pushcfunction(L, LuaDebugError);
  lua_pushvalue(L, -2);
  lua_call(L, 1, 0);
}

bool IsEmptyValue(const TPellucineObject* object) { return !object || object->IsEmpty(); }

int ObjectNew(lua_State* L) {
  lua_settop(L, 0);
  void* memory = lua_newuserdata(L, sizeof(TPelObjRef));
  new (memory) TPelObjRef();
  luaL_setmetatable(L, kObjectMetatableName);
  return 1;
}

int ObjectToString(lua_State* L) {
  const TPellucineObject* object = CheckObjectArg(L, 1, false).Get();
  if (IsEmptyValue(object)) {
    lua_pushliteral(L, "---Empty---");
  } else {
    lua_pushfstring(L, "%s (%d,%d)", object->GetName().CStr(), static_cast<int>(object->GetTableIndex()),
                    static_cast<int>(object->GetObjectId()));
  }
  return 1;
}

int ObjectEq(lua_State* L) {
  const TPelObjRef* a = TestObjectValue(L, 1);
  const TPelObjRef* b = TestObjectValue(L, 2);
  lua_pushboolean(L, a && b && a->Get() && b->Get() && a->Get()->GetIdLink() == b->Get()->GetIdLink());
  return 1;
}

size_t MethodKeySlot(const char* text, size_t size) { return (reinterpret_cast<uintptr_t>(text) >> 4) % size; }

// Records the interned name on top of the stack as the key of a method.
void AddMethodKey(lua_State* L, lua_CFunction function) {
  auto& keys = ObjectTypeRecord().methodKeys;
  const char* text = lua_tostring(L, -1);
  size_t slot = MethodKeySlot(text, keys.size());
  while (keys[slot].text && keys[slot].text != text) slot = (slot + 1) % keys.size();
  keys[slot] = TObjectTypeRecord::TMethodKey{text, function};
}

// The method whose name is the Lua string `text` (by its address), null for
// any other string and before the state has its methods.
lua_CFunction FindMethodKey(const char* text) {
  const TObjectTypeRecord* record = TProcessWide<TObjectTypeRecord>::Get();
  if (!record) return nullptr;
  const auto& keys = record->methodKeys;
  size_t slot = MethodKeySlot(text, keys.size());
  while (keys[slot].text != text) {
    if (!keys[slot].text) return nullptr;
    slot = (slot + 1) % keys.size();
  }
  return keys[slot].function;
}

// The index operation. Its upvalue, the table of the methods by name (what
// the method table holds), keeps their interned names alive, so that a
// method is found by one probe of the addresses of those names. Every
// method call of a script comes through here; fields go on below.
[[gnu::noinline]] int ObjectFieldIndex(lua_State* L);
int ObjectIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    if (const lua_CFunction method = FindMethodKey(lua_tostring(L, 2))) {
      lua_pushcfunction(L, method);
      return 1;
    }
  }
  return ObjectFieldIndex(L);
}

// The index operation for a key that names no method. The value stays at 1
// (the key at 2): nothing of the stack needs to move.
int ObjectFieldIndex(lua_State* L) {
  const TPelObjRef& handle = ObjectArgInPlace(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  TPellucineObject* object = handle.Get();
  const std::string_view name(key, length);
  if (name == "id") {
    lua_pushinteger(L, object ? object->GetObjectId() : -1);
    return 1;
  }
  if (name == "tableId") {
    lua_pushinteger(L, object ? object->GetTableIndex() : -1);
    return 1;
  }
  if (name == "empty") {
    lua_pushboolean(L, IsEmptyValue(object));
    return 1;
  }
  if (IsEmptyValue(object)) {
    lua_pushliteral(L, "error: object is empty");
    return lua_error(L);
  }
  if (name == "name") {
    lua_pushstring(L, object->GetName().CStr());
    return 1;
  }
  if (name == "order") {
    lua_pushinteger(L, object->GetOrder());
    return 1;
  }
  if (name == "parent") {
    PushObjectUserdata(L, object->GetParent());
    return 1;
  }
  if (name == "parentField") {
    lua_pushinteger(L, object->GetParentField());
    return 1;
  }
  int32_t kind = -1;
  const int32_t fieldId = FindObjectField(*object, key, length, kind);
  if (fieldId < 0) {
    lua_settop(L, 2);
    ReportUnknownField(L, *object, key);
    return 0;
  }
  return PushFieldByKind(L, handle, fieldId, kind);
}

// The value stays at 1, the key at 2 and the assigned value at 3: nothing of
// the stack moves. The handle is a copy, as setters may run scripts.
int ObjectNewIndex(lua_State* L) {
  TPelObjRef handle = ObjectArgInPlace(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  TPellucineObject* object = handle.Get();
  if (!object) return 0;
  int32_t kind = -1;
  const int32_t fieldId = FindObjectField(*object, key, length, kind);
  if (fieldId < 0) {
    // The report names the assigned value, with the key beneath it.
    lua_settop(L, 3);
    ReportUnknownField(L, *object, key);
    return 0;
  }
  if (WriteFieldValue(L, handle, fieldId, 3) == EFieldWrite::Failed) RaiseSetValueError(L, object, false);
  return 0;
}

int TableNew(lua_State* L) {
  lua_settop(L, 0);
  lua_newtable(L);
  luaL_setmetatable(L, kTableMetatableName);
  return 1;
}

// The index operation of table values and of list tables of objects.
int TableIndex(lua_State* L) {
  const int keyType = lua_type(L, 2);
  if (keyType != LUA_TNUMBER && keyType != LUA_TSTRING) return 0;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushliteral(L, "tableId");
  const bool isTableValue = lua_rawget(L, 1) != LUA_TNIL;
  const int32_t tableIndex = isTableValue ? LuaNumberToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  if (!isTableValue) {
    if (keyType == LUA_TNUMBER) return 0;
    return ListTableNameLookup(L);
  }
  const TPellucine* database = GetPellucine();
  TTable* table = database ? database->GetTableByIndex(tableIndex) : nullptr;
  if (!table) return 0;
  if (keyType == LUA_TNUMBER) {
    const int32_t position = LuaNumberToInt32(lua_tonumber(L, 2));
    TPellucineObject* object = nullptr;
    if (position >= 1 && position <= table->GetObjectCount() && table->GetObjectAt(object, position - 1) && object) {
      PushObjectUserdata(L, object);
      return 1;
    }
    PEL_LOG_ERROR(u"Index out of bounds %d", position);
    return 0;
  }
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  if (std::string_view(key, length) == "__len") {
    lua_pushinteger(L, table->GetObjectCount());
    return 1;
  }
  PushObjectUserdata(L, table->FindByName(TCompactString(key, key + length)));
  return 1;
}

// A class table: "new" and its own metatable's "__call" construct.
void PushClassTable(lua_State* L, lua_CFunction constructor) {
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, constructor);
  lua_setfield(L, -2, "new");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, constructor);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
}

}  // namespace

TObjectTypeRecord& MakeObjectTypeRecord() { return TProcessWide<TObjectTypeRecord>::Instance(); }

void ForgetLuaTypeMetatables() { ObjectTypeRecord() = TObjectTypeRecord(); }

void ClearFieldNameCache() { FieldNameCache() = TFieldNameCache(); }

void RegisterObjectMetatable(lua_State* L) {
  FillObjectMethodTable();
  ClearFieldNameCache();
  ForgetObjectListCaches();
  ClearCurveEvaluators();
  PushClassTable(L, ObjectNew);
  luaL_newmetatable(L, kObjectMetatableName);
  ObjectTypeRecord().objectMetatable = lua_topointer(L, -1);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__metatable");
  const luaL_Reg entries[] = {{"__tostring", ObjectToString}, {"__newindex", ObjectNewIndex},
                              {"__gc", ObjectUserdataGc},     {"__eq", ObjectEq},
                              {nullptr, nullptr}};
  luaL_setfuncs(L, entries, 0);
  lua_createtable(L, 0, static_cast<int>(ObjectMethodCount()));
  ObjectTypeRecord().methodKeys = {};
  for (size_t i = 0; i < ObjectMethodCount(); ++i) {
    const char* name = ObjectMethodName(i);
    const lua_CFunction method = FindObjectMethod(name, std::strlen(name));
    lua_pushstring(L, name);
    AddMethodKey(L, method);
    lua_pushcfunction(L, method);
    lua_rawset(L, -3);
  }
  lua_pushcclosure(L, ObjectIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 2);
  RegisterTableMetatable(L);
}

void RegisterTableMetatable(lua_State* L) {
  PushClassTable(L, TableNew);
  luaL_newmetatable(L, kTableMetatableName);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__metatable");
  lua_pushcfunction(L, TableIndex);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 2);
  const TPellucine* database = GetPellucine();
  if (!database) return;
  for (int32_t index = 0; index < database->GetTableCount(); ++index) {
    const std::string& name = database->GetTablePluralName(index, false);
    if (name.empty()) continue;
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, index);
    lua_setfield(L, -2, "tableId");
    luaL_setmetatable(L, kTableMetatableName);
    lua_setglobal(L, name.c_str());
  }
}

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

void PushObjectUserdata(lua_State* L, TPellucineObject* object) {
  PushObjectUserdata(L, object, object ? nullptr : EmptyDatabaseObject());
}

void PushObjectUserdata(lua_State* L, const TPelObjRef& object) { PushObjectUserdata(L, object.Get()); }

TPellucineObject* ToObjectUserdata(lua_State* L, int index) {
  const TPelObjRef* handle = TestObjectValue(L, index);
  return handle ? handle->Get() : nullptr;
}

TPelObjRef CheckObjectArg(lua_State* L, int index, bool remove) {
  const TPelObjRef* handle = TestObjectValue(L, index);
  if (!handle) luaL_argerror(L, index, "'PellucineObject' expected");
  TPelObjRef copy = *handle;
  if (remove) lua_remove(L, index);
  return copy;
}

void RaiseObjectExpected(lua_State* L, int index) {
  luaL_argerror(L, index, "'PellucineObject' expected");
  // luaL_argerror does not come back.
  std::abort();
}

bool LuaToObjectRef(TPelObjRef& target, int index) {
  lua_State* L = GetLuaState();
  if (!L) return false;
  const TPelObjRef* handle = TestObjectValue(L, index);
  if (!handle) return false;
  target = *handle;
  return true;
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

int32_t ResolveLuaFieldName(const TPellucineObject& object, std::string_view name) {
  if (name.size() >= 2 && name[0] == 'P' && name[1] >= 'A' && name[1] <= 'Z') name.remove_prefix(1);
  const TTypeGroup* group = object.GetTypeGroup();
  const TPellucine* database = object.GetDatabase();
  if (!group || !database || name.empty()) return -1;
  const auto known = [group](int32_t id) {
    return id >= 0 && id < kFieldIdEnd && group->GetFieldKind(id, false) != -1;
  };
  const int32_t tableIndex = object.GetTableIndex();
  std::string candidate = database->GetTableSingularName(tableIndex, false);
  candidate.append(name);
  int32_t id = GetXMLNameId(candidate);
  if (known(id)) return id;
  id = GetXMLNameId(name);
  if (known(id)) return id;
  // Active objects also answer to the names of their data objects' fields.
  int32_t dataTable = -1;
  if (tableIndex == 24) dataTable = 14;
  if (tableIndex == 25) dataTable = 7;
  if (tableIndex == 26) dataTable = 9;
  if (dataTable < 0) return -1;
  candidate = database->GetTableSingularName(dataTable, false);
  candidate.append(name);
  id = GetXMLNameId(candidate);
  return id >= 0 && id < kFieldIdEnd ? id : -1;
}

void ReleaseObjectLuaHandle(const TLink& object, int32_t reference) {
  lua_State* L = GetLuaState();
  if (!L || IsLuaStateClosing()) return;
  if (reference != 0) luaL_unref(L, LUA_REGISTRYINDEX, reference);
  ReleaseObjectListRefs(object, -1);
}
