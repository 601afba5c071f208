// The table element of project and savegame documents: the table's counters,
// then every object that is not temporary.
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/ProjectFileWriter.h"
#include "foundation/XmlNames.h"

bool TTable::WriteXML(TProjectFileWriter& writer) const {
  // A table the writer's kind of data or data version does not hold is
  // left out altogether.
  if (!mTypeGroup || !mTypeGroup->IsStoredBy(writer)) return true;
  writer.BeginElement(mNameId);
  writer.WriteIntAttribute(eXMLName_newId, GetIdCounter());
  writer.WriteIntAttribute(eXMLName_versionedId, mVersionedId);
  writer.WriteIntAttribute(eXMLName_tableId, mTableIndex);
  writer.EndStartTag(true);
  // Objects made at run time by scripts are not part of the data.
  for (const TPellucineObject* object : List())
    if (!object->IsTemporary()) object->WriteObject(writer);
  writer.EndElement(mNameId);
  return true;
}
