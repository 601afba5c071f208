// Resolution of Ossel function bodies and classes: every node of a body is
// typed and checked against the compile scope, names are bound to their
// definitions and the tree is rewritten in place where the code generator
// needs a plainer form (implicit member accesses, constructions for calls of
// struct types, "ToString" calls for interpolated parts, literal nodes for
// default values). Classes get their layout, static storage, virtual-method
// list and interface method lists; functions their "this", their implicit
// base-constructor call and the must-return check.
//
// The operations are free functions over the tree layer's nodes (the tree
// layer cannot see the scope). A node that is missing where one is required
// (a stored tree from a game package may lack a condition, a receiver or a
// body) gives a diagnostic or a false result, never a dereference.
//
// Errors go to the scope's diagnostic list; a false result stops the
// enclosing statement only. Compiling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ossel/ast/Node.h"

class bpType;
class ClassDef;
class CompileScope;
class FunctionDef;
class IndexNode;
class IsNode;
class OverloadNode;
struct NewInitializer;

// Resolves one node of any kind; null gives false.
bool ResolveNode(INode* node, CompileScope& scope);
// Whether the resolved node can be written; reports unless quiet.
bool MakeAssignable(INode* node, CompileScope& scope, bool quiet);
// Whether control cannot leave the statement except by a return.
bool AlwaysReturns(const INode* node);

// Fills the member tables of the built-in classes (the kind classes and the
// array class) that no declaration pass reaches; once per class.
void DeclareCoreClasses(CompileScope& scope);

// Layout, static storage, functions, overrides, interfaces, vtable; once.
void ResolveClass(ClassDef& cls, CompileScope& scope);
void BuildVTable(ClassDef& cls, std::vector<FunctionDef*>& list);
void ResolveFunction(FunctionDef& function, CompileScope& scope);
// Rewrites a resolved function that suspends into a state-machine class
// and the creation of it, and resolves both; once per function, never for
// a function of a state-machine class.
void LowerToStateMachine(FunctionDef& function, CompileScope& scope);

// Constructor choice and initialiser checks of a creation at `node`.
void ResolveConstruction(ClassDef& cls, CompileScope& scope, const std::vector<INode*>& arguments, INode* node,
                         NodeVector<NewInitializer>* initializers);

// Overload choice (first match in set order wins; null without one).
FunctionDef* ChooseByArguments(OverloadNode& set, const std::vector<INode*>& arguments);
FunctionDef* ChooseByType(OverloadNode& set, const bpType& wanted);
FunctionDef* ChooseByCall(OverloadNode& set, const std::vector<INode*>& arguments);
FunctionDef* ChooseBySignature(OverloadNode& set, const bpType& wanted);
FunctionDef* ChooseConstructor(OverloadNode& set, const std::vector<INode*>& arguments);
bool EqualsIgnoringReceiver(const bpType& a, const bpType& b);

// The compile-time outcome of a type test.
enum class EStaticTest { Undecided, True, False };
EStaticTest StaticResult(IsNode& test);

bool IsFourByteType(const bpType& type);
bool IsBoxableKind(int32_t kind);
bool IsRefCountedType(const bpType& type);
bool IsAggregateType(const bpType& type);

// The call target a member access names, looked at before the call's
// arguments are resolved; `chosen` is set when one candidate fits.
bool PreselectForCall(IndexNode& access, CompileScope& scope, const std::vector<INode*>& arguments,
                      FunctionDef*& chosen);

// The variable references of a program by the position of their first
// token (a later node at the same position replaces the earlier one); the
// language service reads and clears it.
class VariableReferenceIndex {
 public:
  void Insert(int32_t position, INode* node);
  INode* Find(int32_t position) const;
  void Clear();
  uint32_t Count() const { return mCount; }
  uint32_t BucketCount() const { return static_cast<uint32_t>(mBuckets.size()); }

 private:
  struct Entry {
    int32_t position;
    INode* node;
  };
  void Rebuild();
  std::vector<std::vector<Entry>> mBuckets = std::vector<std::vector<Entry>>(31);
  uint32_t mCount = 0;
};
VariableReferenceIndex& VariableReferences();
