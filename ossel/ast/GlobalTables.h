// The program's global name tables of Ossel: classes, generic class
// templates, enumerations, built-in type keywords, the table from a type
// kind to its built-in class and the global values (the global native
// functions), with the one built-in class "Array" that holds the members
// shared by every array type.
//
// One per process, in TProcessWide<OsselGlobalTables> (made on first use by
// Instance(), destroyed at exit or by Uninstall). The tables release their
// entries, never the definitions they name; the "Array" class is owned here.
// Compiling thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "ossel/ast/NameTable.h"

class bpType;
class ClassDef;

// A global script value: its type (a link; a function pointer for a global
// native function), the value or the native entry (0 for none yet) and the
// flag that marks a suspending function (its calls make the calling function
// a coroutine and pass the coroutine object first).
struct GlobalValue {
  const bpType* type = nullptr;
  uint64_t value = 0;
  uint8_t flag = 0;
};
using GlobalValueMap = NameTable<GlobalValue>;

class OsselGlobalTables {
 public:
  static constexpr const char* kArrayClassName = "Array";

  ClassMap classes;
  ClassMap templates;
  EnumMap enumerations;
  TypeKeywordMap typeKeywords;
  TypeKindClassMap kindClasses;
  GlobalValueMap values;

  OsselGlobalTables();
  OsselGlobalTables(const OsselGlobalTables&) = delete;
  OsselGlobalTables& operator=(const OsselGlobalTables&) = delete;
  ~OsselGlobalTables();

  ClassDef& ArrayClass() { return *mArrayClass; }

 private:
  std::unique_ptr<ClassDef> mArrayClass;
};
