// CompileScope: the one context of a semantic analysis of Ossel code. It
// holds the open scope levels of the code being resolved (locals and named
// definitions), the stacks of classes, expected types, call arguments and
// enclosing functions, closures, loops and switches, the classes and
// enumerations the analysis makes, the phase of the pipeline and the list of
// diagnostics.
//
// Errors are collected, never thrown: an operation that fails reports
// through AddError and answers false or null, and the analysis goes on.
//
// Ownership: the scope owns its tables and the diagnostic texts, none of the
// classes, nodes or types they point to. Classes entered in its class table
// belong to the program and outlive the scope. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ossel/ast/Diagnostic.h"
#include "ossel/ast/NameTable.h"
#include "ossel/ast/Node.h"
#include "ossel/ast/ResolvedType.h"

class bpType;
class ClassDef;
class FunctionDef;

// A local of an open scope level: its type (a link), the loop that declared
// it (or null) and its slot.
struct Binding {
  const bpType* type = nullptr;
  INode* owner = nullptr;
  int32_t slot = 0;
};
using BindingMap = NameTable<Binding>;

class CompileScope : public ICompileScope {
 public:
  static constexpr int32_t kDeclarationPhase = 0;
  static constexpr int32_t kBodyPhase = 1;

  // Fields in their order of the design.
  int32_t phase = kDeclarationPhase;
  std::vector<std::vector<INode*>> callArguments;  // innermost last; links
  std::vector<ClassDef*> classStack;
  std::vector<Diagnostic> diagnostics;
  ClassMap classes;
  EnumMap enumerations;  // searched before the global enumeration table
  std::vector<std::unique_ptr<ScopeVariableMap>> variableTables;
  std::vector<std::unique_ptr<BindingMap>> bindingTables;
  std::vector<bool> boundaries;  // true at the outermost level of a function body
  const bpType* expectedType = nullptr;
  std::vector<const bpType*> expectedTypes;
  std::vector<INode*> enclosingNodes;  // functions, closures, loops, switches
  // Classes the analysis made that refer to classes of this scope (generic
  // instances, array and closure classes): named in `classes`, owned here.
  NodeList<ClassDef> madeClasses;
  int32_t declarationNesting = 0;  // classes being declared inside each other (bases)
  int32_t resolveDepth = 0;        // nodes being resolved inside each other
  // Whether resolved variable references go into VariableReferences():
  // the language service reads them; a module compile turns this off.
  bool recordsVariableReferences = true;
  // The closure class made for a method taken as a closure, by method: the
  // next binding of the same method shares it. Kept here, not on the method:
  // a method of a global class outlives the classes this scope makes.
  std::unordered_map<const FunctionDef*, ClassDef*> bindingClosures;
  // One copy of each distinct type resolution gives an expression: the side
  // records share it (it lives on with the trees that refer to it).
  ResolvedTypePool resolvedTypes;

  CompileScope();
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;
  ~CompileScope();

  // Appends {message, 1 or 0, the node's first and last token} (0 and 0
  // without a node).
  void AddError(const INode* node, std::string_view message);
  void AddWarning(const INode* node, std::string_view message);
  void ReportError(const INode* node, std::string_view message) override { AddError(node, message); }
  bool HasErrors() const { return !diagnostics.empty(); }

  void PushScope(bool boundary);
  void PopScope();
  // Null, with "<name> already defined", when the innermost level holds it.
  Binding* DeclareLocal(INode* node, const bpType* type, int32_t slot, std::string_view name);
  // The innermost level's entry of the name, made {type, owner, 0} when
  // missing; reports nothing.
  Binding& DeclareOrFindLocal(const bpType* type, INode* owner, std::string_view name);
  void RemoveLocal(std::string_view name);
  // Binds the name to its definition in the innermost level; false, with
  // "already defined", when the level holds it.
  bool DeclareName(INode* node, std::string_view name);

  void PushExpectedType(const bpType* type);
  void PopExpectedType();

  // The innermost switch or loop (break) or loop (continue) on the enclosing
  // stack; a closure ends the search. Null, with "Can't break anything" or
  // "Can't continue anything", when there is none.
  INode* FindBreakTarget(INode* node);
  INode* FindContinueTarget(INode* node);
  // Checks a returned type against the innermost closure's or function's
  // result type, inferring it when it is still open.
  bool CheckReturn(INode* node, const bpType& returnedType);
  // Checks call arguments against a function type (parameters, then the
  // result); the reports are left out when silent.
  bool CheckCallArguments(const bpType& functionType, const NodeList<>& arguments, INode* node, bool silent);
  bool CheckCallArguments(const bpType& functionType, const std::vector<INode*>& arguments, INode* node, bool silent);

 private:
  INode* FindJumpTarget(INode* node, bool withSwitch, std::string_view failure);
  // Tables of closed levels, emptied, for the next levels to reuse.
  std::vector<std::unique_ptr<ScopeVariableMap>> mSpareVariableTables;
  std::vector<std::unique_ptr<BindingMap>> mSpareBindingTables;
  // The texts of the latest distinct diagnostic wordings (at most
  // kRecentTexts, replaced in turn): a repeated wording takes the text again.
  static constexpr size_t kRecentTexts = 16;
  std::vector<std::shared_ptr<const std::string>> mRecentTexts;
  size_t mNextRecentText = 0;
  std::shared_ptr<const std::string> SharedText(std::string_view message);
};

// The return check of one function: a result still to be inferred takes the
// returned type; otherwise the value must convert to the result type, which
// before the state-machine rewrite is T for a "Coroutine<T>" function and
// void for a "CoroutineVoid" one.
bool CheckReturnInFunction(CompileScope& scope, FunctionDef& function, INode* node, const bpType& returnedType);
