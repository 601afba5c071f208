/*
 * Hands out the shared name tables as plain functions. Each call returns a reference into
 * process-wide storage, so an entry added by one caller is seen by all later ones.
 */
#include "ossel/sema/ProgramTables.h"

#include "foundation/ProcessWide.h"
#include "ossel/ast/GlobalTables.h"

namespace {

struct GameTables {
  ClassMap classes;
};

OsselGlobalTables& Globals() { return TProcessWide<OsselGlobalTables>::Instance(); }

}  // namespace

ClassMap& GlobalClassTable() { return Globals().classes; }
ClassMap& GameClassTable() { return TProcessWide<GameTables>::Instance().classes; }
EnumMap& GlobalEnumTable() { return Globals().enumerations; }
TypeKeywordMap& TypeKeywordTable() { return Globals().typeKeywords; }
TypeKindClassMap& KindClassTable() { return Globals().kindClasses; }
GlobalValueMap& GlobalValueTable() { return Globals().values; }
