#include "database/internal/FieldDictionary.h"

#include <cstdlib>
#include <exception>

#include "database/internal/SchemaData.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"

// The XML name table takes ids up to the dictionary's end marker.
static_assert(kLastXMLNameId == fid::PellucineAdventureMax);

namespace {
// Whether the field names are in the process's XML name table.
struct TFieldNameDictionary {
  bool built = false;
};
TFieldNameDictionary& Dictionary() { return TProcessWide<TFieldNameDictionary>::Instance(); }
}  // namespace

bool IsFieldNameDictionaryBuilt() { return Dictionary().built; }

void BuildFieldNameDictionary() {
  if (Dictionary().built) return;
  try {
    RegisterXMLNames();
    // A refused name is logged by AddXMLName; the rest still goes in, so one
    // bad entry does not shift every later id.
    for (const TFieldNameEntry& entry : GetFieldNameEntries()) AddXMLName(entry.name, entry.id);
  } catch (const std::exception& e) {
    PEL_LOG_ERROR(u"TPellucineGame: Problem with Creating the XML Names ");
    PEL_LOG_ERROR(u"%s", FromUtf8(e.what()).c_str());
    std::_Exit(-1);
  }
  Dictionary().built = true;
}
