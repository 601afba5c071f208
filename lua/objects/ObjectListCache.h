// The list tables that `getLinks` hands scripts, kept per (object, link-list
// field) in the Lua registry until the list changes, each with an index from
// object name to its first position (the string keys of a list table).
//
//   object's link -> [(field id, registry reference)]   4096 buckets
//   list table's address -> name -> 1-based position     4096 / 128 buckets
//
// The database drops a kept table when it writes the field, when the object
// goes and, for everything at once, before another game replaces the loaded
// one (through the services record's script hooks). Main thread, with the
// global Lua state.
#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;
struct TLink;

// Records a kept list table of the object's field.
void StoreObjectListRef(const TLink& object, int32_t fieldId, int32_t reference);
// Drops kept list tables (their registry references and name indexes): of
// one field, of every field (-1), or of every object (the empty link).
void ReleaseObjectListRefs(const TLink& object, int32_t fieldId);
// Builds the name index of the list table at `index` (entries 1..n), in
// place of one it had.
void IndexListTableNames(lua_State* L, int index);
// The number of kept list tables (tests).
size_t KeptObjectListCount();
