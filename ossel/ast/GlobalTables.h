// The program's global name tables of Ossel: classes, generic class
// templates, enumerations, built-in type keywords and the table from a type
// kind to its built-in class, with the one built-in class "Array" that holds
// the members shared by every array type.
//
// One per process, in TProcessWide<OsselGlobalTables> (made on first use by
// Instance(), destroyed at exit or by Uninstall). The tables release their
// entries, never the definitions they name; the "Array" class is owned here.
// Compiling thread only.
#pragma once

#include <memory>

#include "ossel/ast/NameTable.h"

class ClassDef;

class OsselGlobalTables {
 public:
  static constexpr const char* kArrayClassName = "Array";

  ClassMap classes;
  ClassMap templates;
  EnumMap enumerations;
  TypeKeywordMap typeKeywords;
  TypeKindClassMap kindClasses;

  OsselGlobalTables();
  OsselGlobalTables(const OsselGlobalTables&) = delete;
  OsselGlobalTables& operator=(const OsselGlobalTables&) = delete;
  ~OsselGlobalTables();

  ClassDef& ArrayClass() { return *mArrayClass; }

 private:
  std::unique_ptr<ClassDef> mArrayClass;
};
