// The declaration pass of Ossel: turns the classes of a program into
// declared classes before any function body is looked at. It settles bases
// and interfaces, makes the implicit constructors, destructors and struct
// Assign/Clone, builds property accessors, resolves signatures and types,
// fills the member tables (overloads, overrides, clashes), numbers virtual
// slots, attaches extension blocks and resolves class variables.
//
// Type resolution binds a written type to its class, making generic
// instances (clones of the generic class), array classes and closure
// classes on the way; classes that refer to classes of the scope are
// registered in and owned by the scope, the others by the process.
//
// Every failure is a diagnostic of the scope; the pass goes on. Compiling
// thread only.
#pragma once

#include <cstdint>

#include "ossel/ast/NameTable.h"

class bpType;
class ClassDef;
class CompileScope;
class ExtensionDef;
class FieldDef;
class FunctionDef;
class INode;

// Deepest nesting of generic instances inside instances ("template nesting
// too deep" beyond).
inline constexpr int32_t kMaxInstanceDepth = 16;
// Longest base chain ("class hierarchy too deep" beyond).
inline constexpr int32_t kMaxBaseDepth = 1000;

// Once per class; declares its base first.
void ResolveDeclarations(ClassDef& cls, CompileScope& scope);
// A native class with a method table of the bindings takes its slots and
// entry points from it; then its member table is filled.
void AdoptNativeVTable(ClassDef& cls, CompileScope& scope);
// Fills the table with the members of the class's base chain and its own.
void DeclareMembers(ClassDef& cls, CompileScope& scope, NodeMap& table);
void DeclareExtension(ExtensionDef& extension, CompileScope& scope);
void DeclareAccessors(FieldDef& field, CompileScope& scope);
void ResolveSignature(FunctionDef& function, CompileScope& scope);
// Once per class: variable types and initial values, inferring missing types.
void ResolveVariables(ClassDef& cls, CompileScope& scope);
// Binds the type to its class in place; false (with a report at the node)
// when it is not usable.
bool ResolveType(bpType& type, CompileScope& scope, INode* node);
// The class made or found for arrays of the element type (already resolved).
ClassDef* InstantiateArrayClass(const bpType& element, CompileScope& scope);
