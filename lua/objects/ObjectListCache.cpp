/*
 * Lets scripts get the same Lua table again when they read an unchanged link list, and finds
 * entries of such a table by object name. ObjectGetLinks probes for a kept registry reference by
 * object link and field id; on a miss PushNewListTable builds the table, anchors it in the
 * registry, records it and indexes its names. ListTableNameLookup asks that index first and walks
 * the table when it has no answer. Indexes are keyed by table address, so ReleaseKept drops the
 * index along with the reference: a later table at the same address must not find old names.
 */
#include "lua/objects/ObjectListCache.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "database/Link.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/ProcessWide.h"
#include "foundation/WideString.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/CurveEvaluator.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/objects/internal/ObjectInternals.h"

namespace {

struct TKeptList {
  int32_t fieldId;
  int32_t reference;
};
struct TCacheEntry {
  TLink object;
  std::vector<TKeptList> lists;
};

// Name -> first position, chained; names are hashed up to a NUL (Lua's
// strings all end in one).
class TNameTable {
 public:
  // The last Put for a name wins, which is why IndexListTableNames feeds the positions from the
  // end.
  void Put(std::string name, int32_t position) {
    auto& chain = mBuckets[HashNarrowString(name) % mBuckets.size()];
    for (auto& entry : chain) {
      if (entry.first == name) {
        entry.second = position;
        return;
      }
    }
    chain.emplace_back(std::move(name), position);
  }
  // Positions start at 1, so 0 can mean not found. The comparison covers the full length: a key
  // with a NUL inside lands in the bucket of its prefix but equals no stored name.
  int32_t Find(const char* name, size_t length) const {
    for (const auto& entry : mBuckets[HashNarrowCString(name) % mBuckets.size()])
      if (entry.first == std::string_view(name, length)) return entry.second;
    return 0;
  }

 private:
  std::array<std::vector<std::pair<std::string, int32_t>>, 128> mBuckets;
};

struct TNameIndexEntry {
  const void* table;
  std::unique_ptr<TNameTable> names;
};

struct TListCaches {
  std::array<std::vector<TCacheEntry>, 4096> objects;
  std::array<std::vector<TNameIndexEntry>, 4096> names;
  // Number of TKeptList records in all buckets. StoreObjectListRef and ReleaseKept keep it in
  // step, and the early return in ReleaseObjectListRefs relies on it.
  size_t kept = 0;
};
// The installed caches, made on first use (getLinks reads them without).
TListCaches& Caches() {
  TListCaches* caches = TProcessWide<TListCaches>::Get();
  return caches ? *caches : TProcessWide<TListCaches>::Instance();
}

std::vector<TCacheEntry>& ObjectBucket(const TLink& link) {
  // Unsigned addition may wrap without harm. Table 3, object 4095 gives 4098 % 4096 = 2, the same
  // bucket as table 2, object 0, so a search compares the whole link. KeptListReference computes
  // the same key and must change together with this.
  const uint32_t key = static_cast<uint32_t>(link.tableIndex) + static_cast<uint32_t>(link.objectId);
  return Caches().objects[key % 4096];
}
std::vector<TNameIndexEntry>& NameBucket(const void* table) {
  // Aligned addresses hardly differ in their low four bits, so these are dropped: 0x1230 becomes
  // 0x123, bucket 291.
  return Caches().names[(reinterpret_cast<uintptr_t>(table) >> 4) % 4096];
}

TCacheEntry* FindEntry(const TLink& link) {
  for (TCacheEntry& entry : ObjectBucket(link))
    if (entry.object == link) return &entry;
  return nullptr;
}

const TNameTable* FindNames(const void* table) {
  for (const TNameIndexEntry& entry : NameBucket(table))
    if (entry.table == table) return entry.names.get();
  return nullptr;
}

void DropNames(const void* table) {
  auto& chain = NameBucket(table);
  chain.erase(
      std::remove_if(chain.begin(), chain.end(), [table](const TNameIndexEntry& e) { return e.table == table; }),
      chain.end());
}

// The count goes down even when no usable Lua state is left. The address is read while the
// registry still holds the table; after luaL_unref the table may be collected, and the address
// then serves only as a key.
void ReleaseKept(lua_State* L, const TKeptList& kept) {
  --Caches().kept;
  if (!L || IsLuaStateClosing() || kept.reference == 0) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, kept.reference);
  const void* table = lua_topointer(L, -1);
  lua_pop(L, 1);
  luaL_unref(L, LUA_REGISTRYINDEX, kept.reference);
  if (table) DropNames(table);
}

}  // namespace

// Appends without looking for a record of the same field, so it is to be called only after a
// lookup has failed, as PushNewListTable does.
void StoreObjectListRef(const TLink& object, int32_t fieldId, int32_t reference) {
  TCacheEntry* entry = FindEntry(object);
  if (!entry) {
    ObjectBucket(object).push_back(TCacheEntry{object, {}});
    entry = &ObjectBucket(object).back();
  }
  entry->lists.push_back(TKeptList{fieldId, reference});
  ++Caches().kept;
}

void ReleaseObjectListRefs(const TLink& object, int32_t fieldId) {
  TListCaches& caches = Caches();
  // No object keeps a list (an entry goes with its last list): nothing to
  // look for, as on every change of a list no script has read.
  if (caches.kept == 0 && !object.IsEmpty()) return;
  lua_State* L = GetLuaState();
  // The empty link goes on even with nothing kept, because the field name and curve caches have to
  // be cleared as well.
  if (object.IsEmpty()) {
    for (auto& chain : caches.objects) {
      for (const TCacheEntry& entry : chain)
        for (const TKeptList& kept : entry.lists) ReleaseKept(L, kept);
      chain.clear();
    }
    // ReleaseKept leaves the indexes alone when there is no usable Lua state, so whatever remains
    // is cleared here.
    for (auto& chain : caches.names) chain.clear();
    ClearFieldNameCache();
    ClearCurveEvaluators();
    return;
  }
  auto& chain = ObjectBucket(object);
  const auto at =
      std::find_if(chain.begin(), chain.end(), [&object](const TCacheEntry& e) { return e.object == object; });
  if (at == chain.end()) return;
  if (fieldId == -1) {
    for (const TKeptList& kept : at->lists) ReleaseKept(L, kept);
    chain.erase(at);
    return;
  }
  auto& lists = at->lists;
  const auto kept =
      std::find_if(lists.begin(), lists.end(), [fieldId](const TKeptList& k) { return k.fieldId == fieldId; });
  if (kept == lists.end()) return;
  // Released before the erase, which invalidates the iterator.
  ReleaseKept(L, *kept);
  lists.erase(kept);
  if (lists.empty()) chain.erase(at);
}

void IndexListTableNames(lua_State* L, int index) {
  // The pushes below would shift a relative index such as -1.
  const int table = lua_absindex(L, index);
  const void* identity = lua_topointer(L, table);
  DropNames(identity);
  auto names = std::make_unique<TNameTable>();
  // Counting down lets the first of several equal names win: a name at 2 and 5 is put as 5, then
  // overwritten with 2.
  for (lua_Integer position = static_cast<lua_Integer>(lua_rawlen(L, table)); position >= 1; --position) {
    lua_rawgeti(L, table, position);
    if (const TPellucineObject* object = ToObjectUserdata(L, -1))
      names->Put(std::string(object->GetName().CStr()), static_cast<int32_t>(position));
    lua_pop(L, 1);
  }
  NameBucket(identity).push_back(TNameIndexEntry{identity, std::move(names)});
}

size_t KeptObjectListCount() { return Caches().kept; }

void ForgetObjectListCaches() { Caches() = TListCaches(); }

namespace {

// The registry reference of the table kept for the object's field, 0 when
// it has none.
int32_t KeptListReference(const TLink& link, int32_t fieldId) {
  // No caches yet: nothing kept.
  const TListCaches* caches = TProcessWide<TListCaches>::Get();
  if (!caches) return 0;
  const uint32_t key = static_cast<uint32_t>(link.tableIndex) + static_cast<uint32_t>(link.objectId);
  for (const TCacheEntry& entry : caches->objects[key % 4096]) {
    if (entry.object != link) continue;
    for (const TKeptList& kept : entry.lists)
      if (kept.fieldId == fieldId) return kept.reference;
    return 0;
  }
  return 0;
}

// Builds, keeps and pushes the list table of the field (no table is kept
// for it).
[[gnu::noinline]] int PushNewListTable(lua_State* L, const TPelObjRef& handle, int32_t fieldId) {
  TPellucineObject* object = handle.Get();
  TPellucineObjectList list;
  if (object) object->GetLinks(fieldId, false, list);
  PushLuaObjectList(L, list);
  // A missing or empty object still yields a table, but a fresh one on each call and without a
  // record.
  if (!object || object->IsEmpty()) return 1;
  // luaL_ref pops the table, so it is pushed again from the registry as the result.
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  StoreObjectListRef(object->GetIdLink(), fieldId, reference);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  IndexListTableNames(L, -1);
  return 1;
}

}  // namespace

// Scripts read the same lists every frame: a kept table costs the argument
// checks, one probe and the registry read.
int ObjectGetLinks(lua_State* L) {
  // The object value stays at 1, the field id is argument 2.
  const TPelObjRef& handle = ObjectArgInPlace(L, 1);
  if (lua_type(L, 2) != LUA_TNUMBER) return 0;
  const lua_Number number = lua_tonumber(L, 2);
  // LuaNumberToInt32, without the call for the ids in range.
  const int32_t fieldId =
      number > -2147483648.0 && number < 2147483647.0 ? static_cast<int32_t>(number) : LuaNumberToInt32(number);
  const TPellucineObject* object = handle.Get();
  if (object && !object->IsEmpty()) {
    if (const int32_t reference = KeptListReference(object->GetIdLink(), fieldId)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
      return 1;
    }
  }
  return PushNewListTable(L, handle, fieldId);
}

int ListTableNameLookup(lua_State* L) {
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  const std::string_view name(key, length);
  if (const TNameTable* names = FindNames(lua_topointer(L, 1))) {
    if (const int32_t position = names->Find(key, length)) {
      lua_rawgeti(L, 1, position);
      return 1;
    }
  }
  // Reached without an index or with a name the index lacks, such as an entry added after
  // indexing. lua_next leaves the value on top, so a match is returned as it stands.
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    const TPellucineObject* object = CheckObjectArg(L, -1, false).Get();
    if (object && std::string_view(object->GetName().CStr()) == name) return 1;
    lua_pop(L, 1);
  }
  return 0;
}
