#include "ossel/ast/GlobalTables.h"

#include "ossel/ast/Definitions.h"

OsselGlobalTables::OsselGlobalTables() : mArrayClass(std::make_unique<ClassDef>()) {
  mArrayClass->name = kArrayClassName;
  // The generic array class is its own element type: that is how the
  // derivation test knows it as the base of every array class.
  bpType& element = mArrayClass->EditExtras().elementType;
  element = bpType::ObjectType(kArrayClassName, 0);
  element.classDef = mArrayClass.get();
  classes.At(kArrayClassName) = mArrayClass.get();
}

// Freeing a table never touches the definitions it names.
OsselGlobalTables::~OsselGlobalTables() = default;
