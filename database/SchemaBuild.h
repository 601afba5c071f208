// Turning the schema tables into type groups: one group per table with the
// registry's parameters, and the definition that rebuilds a group for a data
// version from its table's field list and installs the table's callbacks.
// The game database and the clipboard database both build their groups here.
#pragma once

#include <cstdint>
#include <span>

#include "database/DataVersion.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"

class TPellucine;


// A new group for the table (-1 the Game table) with its registry's name id,
// group id, storage class and version bounds; null for an unknown index.
std::unique_ptr<TTypeGroup> CreateTableTypeGroup(TPellucine* database, int32_t tableIndex);

// Resets the group for the two versions, adds the table's descriptors in
// their fixed order (each one only when a version admits it) and installs the
// table's new-object, state and description callbacks. An unknown index
// leaves the group reset and without callbacks.
void DefineTableSchema(TTypeGroup& group, int32_t tableIndex, int32_t buildVersion,
                       int32_t currentVersion);

// The callbacks a table's definition installs. Empty entries are no callback.
struct TTableCallbacks {
  TTypeGroup::TObjectCallback newObject = nullptr;
  TTypeGroup::TObjectCallback state = nullptr;
  TTypeGroup::TDescriptionCallback description = nullptr;
  // The values `state` sets, in its order; it does nothing else.
  std::span<const TStateValue> stateValues = {};
};
TTableCallbacks GetTableCallbacks(int32_t tableIndex);

// Description callbacks that live with other parts of the database (the
// action-part display text) are installed here before the schema is built;
// later schema builds install them too. Null removes one.
void SetTableDescriptionCallback(int32_t tableIndex, TTypeGroup::TDescriptionCallback callback);
