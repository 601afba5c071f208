#include "database/PellucineGame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "database/internal/FieldDictionary.h"
#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/SchemaBuild.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "database/internal/SchemaData.h"
#include "foundation/TextConvert.h"

TPellucineGame::TPellucineGame() : TPellucine(CreateTableTypeGroup(nullptr, eGame), kCurrentDataVersion) {
  BuildFieldNameDictionary();
  // Action parts describe themselves with their command text; the schema
  // build below picks the callback up.
  InstallActionPartDescription();
  ReserveTables(kGameTableCount);
  for (int8_t index : GetTableConstructionOrder()) {
    const TTableSpec* spec = GetTableSpec(index);
    AddTable(spec->pluralNameId, spec->index, FromUtf8(spec->enumName), FromUtf8(spec->singularName),
             FromUtf8(spec->pluralName), CreateTableTypeGroup(this, spec->index), spec->activeLinkField,
             static_cast<uint8_t>(spec->flag));
  }
  TPellucineGame::BuildSchema(kCurrentDataVersion);
  InitEmptyGame();
}

TPellucineGame::~TPellucineGame() = default;

void TPellucineGame::BuildSchema(int32_t dataVersion) {
  if (dataVersion == GetSchemaVersion()) return;
  // External blocks are laid out by the groups: their values are destroyed
  // while the descriptors that placed them still stand, and every object
  // gets a block of the new layout afterwards, so an object that exists
  // across the rebuild (the Game object at least) can hold the fields of the
  // older version and nothing inside an old block is leaked or misread.
  FreeAllExternalFields();
  // Sized on first use, only cleared afterwards: a stale entry of the last
  // build must not count.
  GetFieldMap().Reset(TFieldMap::kGameFieldCount);
  const int32_t current = GetDataVersion();
  DefineTableSchema(*GetGameTypeGroup(), eGame, dataVersion, current);
  for (int8_t index : GetTableConstructionOrder())
    if (TTable* table = GetTableByIndex(index))
      if (TTypeGroup* group = table->GetTypeGroup()) DefineTableSchema(*group, index, dataVersion, current);
  SetSchemaVersion(dataVersion);
  if (TPellucineObject* game = GetGameObject()) game->AllocExternalFields();
  for (TTable* table : GetRegisteredTables())
    for (TPellucineObject* object : table->GetObjects()) object->AllocExternalFields();
}

namespace {

// Renumbers the animations of one list 0, 1, ... by ascending direction and,
// for equal directions, by their former order numbers.
void RenumberByDirection(const TPellucineObject* outfit, int32_t listField) {
  TPellucineObjectList list;
  pel_game::LinkedObjects(outfit, listField, false, list);
  std::vector<TPellucineObject*> animations(list.begin(), list.end());
  std::stable_sort(animations.begin(), animations.end(), [](TPellucineObject* a, TPellucineObject* b) {
    const int32_t da = a->GetInt(fid::AnimationDirection);
    const int32_t db = b->GetInt(fid::AnimationDirection);
    return da != db ? da < db : a->GetOrder() < b->GetOrder();
  });
  int32_t order = 0;
  for (TPellucineObject* animation : animations) animation->SetOrder(order++);
}

}  // namespace

bool TPellucineGame::FixUpAfterLoad() {
  TPellucineObjectList outfits;
  GetAllObjects(eOutfits, outfits, false);
  for (const TPellucineObject* outfit : outfits)
    for (int32_t field : {fid::OutfitWalkAnimations, fid::OutfitTalkAnimations, fid::OutfitStandingAnimations})
      RenumberByDirection(outfit, field);

  TPellucineObjectList items;
  pel_game::LinkedObjects(GetGameObject(), fid::GameItems, false, items);
  for (const TPellucineObject* item : items)
    // SetName marks the database modified only when the name changes.
    if (TPellucineObject* animation = pel_game::LinkedObject(item, fid::ObjectAnimation))
      animation->SetName(item->GetName());
  return true;
}

bool TPellucineGame::InitEmptyGame() {
  ResetToEmptyGame();
  if (TPellucineObject* game = GetGameObject()) GetGameTypeGroup()->RunNewObjectCallback(game);
  // The defaults and the Game's own children are part of the empty game,
  // not a change to it.
  SetModified(false);
  return true;
}
