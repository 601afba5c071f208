/*
 * Expands the table list into one copying and one empty-handle function per table, and releases
 * ActionParts handles through Reset.
 */
#include "database/TableRefs.h"

#include "database/ObjRef.h"

#define PEL_DEFINE_TABLE_REF_OPERATIONS(Table)                                       \
  TPelObjRef CopyAs##Table##Ref(const TPelObjRef& other) { return TPelObjRef(other); } \
  TPelObjRef InitEmpty##Table##Ref() { return TPelObjRef(); }

PEL_FOR_EACH_REF_TABLE(PEL_DEFINE_TABLE_REF_OPERATIONS)

void ReleaseActionPartsRef(TPelObjRef& handle) { handle.Reset(); }
