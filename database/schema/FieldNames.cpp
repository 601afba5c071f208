// The field-name dictionary: the names of the root element, the tables, the
// fields and the end marker, by id. Ids are persisted and never renumbered.
#include "database/FieldIds.h"
#include "database/internal/SchemaData.h"

namespace {

const TFieldNameEntry kFieldNames[kFieldNameCount] = {
#define PEL_FIELD_NAME_ENTRY(id, name) {id, #name},
    PEL_FIELD_NAMES(PEL_FIELD_NAME_ENTRY)
#undef PEL_FIELD_NAME_ENTRY
};

}  // namespace

std::span<const TFieldNameEntry> GetFieldNameEntries() { return kFieldNames; }

const char* GetFieldNameById(int id) {
  if (id < kFirstFieldNameId || id > kLastFieldNameId) return "";
  return kFieldNames[id - kFirstFieldNameId].name;
}
