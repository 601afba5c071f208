// The per-kind resolution operations behind ResolveNode, shared by the
// files of the resolution (statements, expressions, calls, member access,
// classes). Not for other users: they go through Resolution.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/Type.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/Declarations.h"
#include "ossel/sema/Resolution.h"
#include "ossel/sema/TypeAnalysis.h"

// The format with its first "%s" replaced by each text in turn.
std::string FormatMessage(std::string_view format, std::string_view first, std::string_view second = {});

// The object (or struct) type of a class, bound to it.
bpType ClassType(const ClassDef& cls);

// The class of a type: its own, or for a value without one (a literal's
// type) the class of its kind.
ClassDef* ClassOfType(const bpType& type);

// The raw pointers of a node list, in order.
std::vector<INode*> NodePointers(const NodeList<>& nodes);

// Marks the nearest function definition being resolved as a coroutine body.
void MarkCoroutine(CompileScope& scope);

// The paired walk of a parameter type against an argument type: the first
// pair whose parameter side is an object type named `name` gives its
// argument side. Pairs of equal-position template arguments join the walk
// behind a failed pair; they are taken last first (a type, then its later
// arguments before its earlier ones) or, level by level, first first.
const bpType* PairedWalk(const bpType& parameter, const bpType& argument, const std::string& name, bool levelByLevel);
bool IsValueKind(ETypeKind kind);
bool IsObjectLikeKind(ETypeKind kind);  // object, array, closure

// Expressions (ExpressionResolution.cpp).
bool ResolveVar(VarNode& node, CompileScope& scope);
bool ResolveAssign(AssignNode& node, CompileScope& scope);
bool ResolveIs(IsNode& node, CompileScope& scope);
bool ResolveAs(AsNode& node, CompileScope& scope);
bool ResolveTernary(TernaryNode& node, CompileScope& scope);
bool ResolveOpt(OptNode& node, CompileScope& scope);
bool ResolveRange(RangeNode& node, CompileScope& scope);
bool ResolveString(StringNode& node, CompileScope& scope);
bool ResolveArray(ArrayConstructor& node, CompileScope& scope);
bool ResolveMap(MapConstructor& node, CompileScope& scope);
bool ResolveDefault(DefaultNode& node, CompileScope& scope);
bool MakeVarAssignable(VarNode& node, CompileScope& scope, bool quiet);

// Lambdas and closures (Closures.cpp): a lambda as a plain function or as a
// closure class; a method of a variable taken where a closure is expected
// becomes a lambda that calls it (the access's `methodRef`, resolved).
bool ResolveLambda(FunctionNode& node, CompileScope& scope);
bool TakeMethodAsClosure(IndexNode& access, FunctionDef& method, bool overloaded, CompileScope& scope);

// Member access and indexing (MemberResolution.cpp).
bool ResolveIndex(IndexNode& node, CompileScope& scope);
bool MakeIndexAssignable(IndexNode& node, CompileScope& scope, bool quiet);
// Marks a receiver as a place whose address is taken for writing and
// resolves it again; false for a receiver that cannot be one.
bool MakeReceiverAddressable(INode* receiver, CompileScope& scope);

// Calls and construction (CallResolution.cpp).
bool ResolveCall(FunctionCallNode& node, CompileScope& scope);
bool ResolveOverload(OverloadNode& node, CompileScope& scope);
bool ResolveNew(NewNode& node, CompileScope& scope);
bool ResolveNewClass(NewClassNode& node, CompileScope& scope);

// Statements and member definitions (StatementResolution.cpp).
bool ResolveBlock(BlockNode& node, CompileScope& scope);
bool ResolveStatement(INode& node, CompileScope& scope);

// A scope level for the life of the object.
class ScopeLevel {
 public:
  ScopeLevel(CompileScope& scope, bool boundary) : mScope(scope) { scope.PushScope(boundary); }
  ~ScopeLevel() { mScope.PopScope(); }
  ScopeLevel(const ScopeLevel&) = delete;
  ScopeLevel& operator=(const ScopeLevel&) = delete;

 private:
  CompileScope& mScope;
};

// An entry of the expected-type stack for the life of the object.
class ExpectedType {
 public:
  ExpectedType(CompileScope& scope, const bpType* type) : mScope(scope) { scope.PushExpectedType(type); }
  ~ExpectedType() { mScope.PopExpectedType(); }
  ExpectedType(const ExpectedType&) = delete;
  ExpectedType& operator=(const ExpectedType&) = delete;

 private:
  CompileScope& mScope;
};

// An entry of the enclosing-node stack for the life of the object.
class Enclosing {
 public:
  Enclosing(CompileScope& scope, INode* node) : mScope(scope) { scope.enclosingNodes.push_back(node); }
  ~Enclosing() { mScope.enclosingNodes.pop_back(); }
  Enclosing(const Enclosing&) = delete;
  Enclosing& operator=(const Enclosing&) = delete;

 private:
  CompileScope& mScope;
};
