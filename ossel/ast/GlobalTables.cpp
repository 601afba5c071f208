#include "ossel/ast/GlobalTables.h"

#include "ossel/ast/Definitions.h"

OsselGlobalTables::OsselGlobalTables() : mArrayClass(std::make_unique<ClassDef>()) {
  mArrayClass->name = kArrayClassName;
  classes.At(kArrayClassName) = mArrayClass.get();
}

// Freeing a table never touches the definitions it names.
OsselGlobalTables::~OsselGlobalTables() = default;
