/*
 * Builds the type group of a table from its spec and gives it its fields and callbacks.
 * CreateTableTypeGroup makes the group, and DefineTableSchema then fills it for a pair of data
 * versions and can do so again for others. Description callbacks registered through
 * SetTableDescriptionCallback wait in a static array and are read at each definition, so they must
 * be stored before the definition that is to use them.
 */
#include "database/SchemaBuild.h"

#include <array>

#include "database/FieldDescriptor.h"
#include "database/internal/SchemaData.h"

namespace {

// Index -1 (the Game) is slot 0.
std::array<TTypeGroup::TDescriptionCallback, kGameTableCount + 1>& ExtraDescriptions() {
  // The braces set every slot to null, so a table nobody registered for has no extra description.
  static std::array<TTypeGroup::TDescriptionCallback, kGameTableCount + 1> callbacks{};
  return callbacks;
}

}  // namespace

std::unique_ptr<TTypeGroup> CreateTableTypeGroup(TPellucine* database, int32_t tableIndex) {
  const TTableSpec* spec = GetTableSpec(tableIndex);
  if (!spec) return nullptr;
  // The group id of every table is its index (-1 for the Game).
  return std::make_unique<TTypeGroup>(database, spec->singularNameId, spec->index, spec->storageClass,
                                      spec->firstVersion, spec->endVersion, spec->firstSaveVersion,
                                      spec->endSaveVersion);
}

void DefineTableSchema(TTypeGroup& group, int32_t tableIndex, int32_t buildVersion,
                       int32_t currentVersion) {
  // The reset comes before the fields are added, so a group defined again for another version does
  // not keep its old descriptors.
  group.ResetForVersion(buildVersion, currentVersion);
  for (const TFieldSpec& field : GetTableFieldSpecs(tableIndex)) {
    TFieldDescriptor d;
    d.InitFull(field.fieldId, field.kind, field.storageClass, field.firstVersion, field.endVersion,
               field.firstSaveVersion, field.endSaveVersion, field.linkTable);
    group.AddField(d);
  }
  // An unknown index gets an empty set here, which the setters below still install, clearing
  // callbacks from an earlier definition.
  TTableCallbacks callbacks = GetTableSpec(tableIndex) ? GetTableCallbacks(tableIndex) : TTableCallbacks{};
  // The table's own description wins; the registered one only fills a gap. The bounds keep the
  // shifted index within the array, where table -1 uses slot 0 and table 0 slot 1.
  if (!callbacks.description && tableIndex >= -1 && tableIndex < kGameTableCount)
    callbacks.description = ExtraDescriptions()[static_cast<size_t>(tableIndex + 1)];
  group.SetNewObjectCallback(callbacks.newObject);
  group.SetStateCallback(callbacks.state, callbacks.stateValues);
  group.SetDescriptionCallback(callbacks.description);
}

void SetTableDescriptionCallback(int32_t tableIndex, TTypeGroup::TDescriptionCallback callback) {
  if (tableIndex < -1 || tableIndex >= kGameTableCount) return;
  ExtraDescriptions()[static_cast<size_t>(tableIndex + 1)] = callback;
}
