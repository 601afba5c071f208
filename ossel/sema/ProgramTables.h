// The process-wide name tables the analysis reads and extends: the global
// class table (engine, built-in library, generic instances, closure
// classes), the game class table (one entry per top-level class of the
// loaded game), the global enumeration table, the built-in type keywords,
// the kind-to-class table and the global value table. All but the game's live in the tree layer's
// OsselGlobalTables; the game's table is the loader's, kept here. Every
// table names definitions it does not own. Compiling thread only.
#pragma once

#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/NameTable.h"

ClassMap& GlobalClassTable();
ClassMap& GameClassTable();
EnumMap& GlobalEnumTable();
TypeKeywordMap& TypeKeywordTable();
TypeKindClassMap& KindClassTable();
GlobalValueMap& GlobalValueTable();
