// The analysis operations of Ossel types: the implicit-conversion check that
// reports type errors, the class derivation test, and ClassDef's
// GetInstanceSize and HasInterface. The value routines of types, their
// release routine and their value-type (boxing) records are the tree
// layer's (ossel/ast/ValueTypes.h), included here for the analysis' users.
// Compiling thread only.
#pragma once

#include <cstdint>

#include "ossel/ast/ValueTypes.h"

class bpType;
class ClassDef;
class CompileScope;
class INode;

// Whether a value of the source type may stand where the target type is
// expected. A refusal adds one error at the node unless quiet (for object
// types with arguments, each failing argument adds its own first). Null
// types refuse without a message.
bool CheckConvertible(CompileScope& scope, const bpType* target, const bpType* source, INode* node, bool quiet);

// The same class, a class of its interface list, or a class up its base
// chain (and their interfaces); an array class also derives from the
// built-in array class (the class whose element type names itself).
bool ClassDerivesFrom(const ClassDef* derived, const ClassDef* base);
// ClassDef's own form, target first: whether cls derives from target.
bool DerivesFrom(const ClassDef* target, const ClassDef* cls);
