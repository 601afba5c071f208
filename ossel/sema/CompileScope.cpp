/*
 * Holds the working state of name and type analysis: the diagnostics, the open scope levels, the
 * expected types and the chain of enclosing nodes. A scope level is a table of definitions, a
 * table of typed bindings and a boundary flag, kept in three lists that must grow and shrink
 * together. Declarations go into the innermost level, while captures are searched from there
 * outwards. Jumps and returns find their target by walking the enclosing nodes from the inside
 * out. Failures are added to the diagnostics, unless the caller asked for silence, and answered
 * with false or null.
 */
#include "ossel/sema/CompileScope.h"

#include <string>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/Type.h"
#include "ossel/sema/TypeAnalysis.h"

namespace {

bool IsLoop(ENodeKind kind) {
  return kind == ENodeKind::WhileNode || kind == ENodeKind::ForeachNode || kind == ENodeKind::ForNode;
}

bool IsCoroutineClassName(const bpType& type, std::string_view name) {
  return (type.kind == ETypeKind::Object || type.kind == ETypeKind::Struct) && type.name == name;
}

}  // namespace

CompileScope::CompileScope() = default;
CompileScope::~CompileScope() = default;

void CompileScope::AddError(const INode* node, std::string_view message) {
  // A full list grows by half, not twice: a module's diagnostics (thousands
  // in a large one) stay to the end of its analysis, where its memory peaks.
  if (diagnostics.size() == diagnostics.capacity())
    diagnostics.reserve(diagnostics.size() + diagnostics.size() / 2 + 4);
  // Without a node the diagnostic points at token 0.
  diagnostics.emplace_back(SharedText(message), Diagnostic::kError, node ? node->span.firstToken : 0,
                           node ? node->span.lastToken : 0);
}

// Repeated messages share one string. Only the last few texts are compared, so the search stays
// short. Once the list is full its slots are overwritten in turn, and a replaced text lives on in
// the diagnostics that hold it.
std::shared_ptr<const std::string> CompileScope::SharedText(std::string_view message) {
  for (const std::shared_ptr<const std::string>& text : mRecentTexts)
    if (*text == message) return text;
  std::shared_ptr<const std::string> text = std::make_shared<const std::string>(message);
  if (mRecentTexts.size() < kRecentTexts) {
    mRecentTexts.push_back(text);
  } else {
    mRecentTexts[mNextRecentText] = text;
    mNextRecentText = (mNextRecentText + 1) % kRecentTexts;
  }
  return text;
}

void CompileScope::AddWarning(const INode* node, std::string_view message) {
  // AddError appends on each call, so `back()` is the entry just made.
  AddError(node, message);
  diagnostics.back().kind = Diagnostic::kWarning;
}

void CompileScope::PushScope(bool boundary) {
  // Levels open and close for every block: closed levels' tables are kept,
  // emptied, and taken again.
  if (mSpareVariableTables.empty()) {
    variableTables.push_back(std::make_unique<ScopeVariableMap>());
  } else {
    variableTables.push_back(std::move(mSpareVariableTables.back()));
    mSpareVariableTables.pop_back();
  }
  if (mSpareBindingTables.empty()) {
    bindingTables.push_back(std::make_unique<BindingMap>());
  } else {
    bindingTables.push_back(std::move(mSpareBindingTables.back()));
    mSpareBindingTables.pop_back();
  }
  // PopScope tests only the variable tables for emptiness and then pops all three lists, so each
  // push must add to all of them.
  boundaries.push_back(boundary);
}

void CompileScope::PopScope() {
  if (variableTables.empty()) return;
  // Tables are emptied before they go to the spares, because PushScope takes a spare as it is.
  if (variableTables.back()->Count() > 0) variableTables.back()->ClearKeepingRoom();
  if (bindingTables.back()->Count() > 0) bindingTables.back()->ClearKeepingRoom();
  mSpareVariableTables.push_back(std::move(variableTables.back()));
  mSpareBindingTables.push_back(std::move(bindingTables.back()));
  variableTables.pop_back();
  bindingTables.pop_back();
  boundaries.pop_back();
}

// Looks for a duplicate in the innermost level only, so an inner level may reuse an outer name. On
// a duplicate the first binding stays and null is returned. The binding points to the type instead
// of copying it: the type must outlive the level, and later changes to it show through.
Binding* CompileScope::DeclareLocal(INode* node, const bpType* type, int32_t slot, std::string_view name) {
  if (bindingTables.empty()) PushScope(false);
  BindingMap& table = *bindingTables.back();
  if (table.Find(name).node) {
    AddError(node, std::string(name) + " already defined");
    return nullptr;
  }
  Binding& binding = table.At(name);
  binding = Binding{type, nullptr, slot};
  return &binding;
}

// Unlike DeclareLocal, a name already in the innermost level is no error: its binding is returned
// as it is, and the given type and owner are ignored.
Binding& CompileScope::DeclareOrFindLocal(const bpType* type, INode* owner, std::string_view name) {
  if (bindingTables.empty()) PushScope(false);
  BindingMap& table = *bindingTables.back();
  if (Binding* existing = table.Lookup(name)) return *existing;
  Binding& binding = table.At(name);
  binding = Binding{type, owner, 0};
  return binding;
}

// Touches the innermost level only, so a binding of the same name further out can be found again.
void CompileScope::RemoveLocal(std::string_view name) {
  if (!bindingTables.empty()) bindingTables.back()->Erase(name);
}

// Definitions and typed bindings are separate tables, so a name declared here does not clash with
// a local from DeclareLocal.
bool CompileScope::DeclareName(INode* node, std::string_view name) {
  if (variableTables.empty()) PushScope(false);
  ScopeVariableMap& table = *variableTables.back();
  if (table.Find(name).node) {
    AddError(node, "already defined");
    return false;
  }
  table.At(name) = node;
  return true;
}

// `expectedType` mirrors the top of the stack and must change with it. A null is a real entry: it
// hides the outer expectation until it is popped.
void CompileScope::PushExpectedType(const bpType* type) {
  expectedTypes.push_back(type);
  expectedType = type;
}

void CompileScope::PopExpectedType() {
  if (!expectedTypes.empty()) expectedTypes.pop_back();
  expectedType = expectedTypes.empty() ? nullptr : expectedTypes.back();
}

INode* CompileScope::FindJumpTarget(INode* node, bool withSwitch, std::string_view failure) {
  for (auto it = enclosingNodes.rbegin(); it != enclosingNodes.rend(); ++it) {
    INode* entry = *it;
    if (!entry) continue;
    // A jump can't leave a lambda: a `break` in a lambda inside a loop is an error unless the
    // lambda has its own loop or switch around it.
    if (entry->kind == ENodeKind::FunctionNode) break;
    if (IsLoop(entry->kind) || (withSwitch && entry->kind == ENodeKind::SwitchNode)) return entry;
  }
  AddError(node, failure);
  return nullptr;
}

INode* CompileScope::FindBreakTarget(INode* node) { return FindJumpTarget(node, true, "Can't break anything"); }

// For a switch inside a while loop, `continue` finds the loop where `break` finds the switch.
INode* CompileScope::FindContinueTarget(INode* node) { return FindJumpTarget(node, false, "Can't continue anything"); }

// The nearest function decides, so a `return` in a lambda never affects the method around it. Once
// the first return has fixed an inferred type, later ones must convert to it.
bool CompileScope::CheckReturn(INode* node, const bpType& returnedType) {
  for (auto it = enclosingNodes.rbegin(); it != enclosingNodes.rend(); ++it) {
    INode* entry = *it;
    if (!entry) continue;
    if (entry->kind == ENodeKind::FunctionNode) {
      auto& closure = static_cast<FunctionNode&>(*entry);
      if (closure.returnType.kind == ETypeKind::Infer) {
        closure.returnType = returnedType;  // the first return fixes it
        return true;
      }
      return CheckConvertible(*this, &closure.returnType, &returnedType, node, false);
    }
    if (entry->kind == ENodeKind::FunctionDef) {
      return CheckReturnInFunction(*this, static_cast<FunctionDef&>(*entry), node, returnedType);
    }
  }
  AddError(node, "Can't return anything");
  return false;
}

bool CompileScope::CheckCallArguments(const bpType& functionType, const NodeList<>& arguments, INode* node,
                                      bool silent) {
  std::vector<INode*> list;
  list.reserve(arguments.size());
  // Null arguments are kept, so that positions still match the parameters.
  for (const auto& argument : arguments) list.push_back(argument.get());
  return CheckCallArguments(functionType, list, node, silent);
}

bool CompileScope::CheckCallArguments(const bpType& functionType, const std::vector<INode*>& arguments, INode* node,
                                      bool silent) {
  if (functionType.kind != ETypeKind::FuncPtr && functionType.kind != ETypeKind::MemFuncPtr &&
      functionType.kind != ETypeKind::Closure) {
    if (!silent) AddError(node, "tried call on non-function type");
    return false;
  }
  // The arguments of a function type are its parameters, then its result.
  const size_t parameterCount = functionType.arguments.empty() ? 0 : functionType.arguments.size() - 1;
  // For `(int, string) -> bool` the type has three arguments and the call must have two.
  if (arguments.size() != parameterCount) {
    if (!silent) {
      AddError(node, "parameter count mismatch, expected " + std::to_string(parameterCount) + ", got " +
                         std::to_string(arguments.size()));
    }
    return false;
  }
  for (size_t i = 0; i < parameterCount; ++i) {
    INode* argument = arguments[i];
    // A missing argument is checked with a null type, and an error about it is placed at the call
    // itself.
    const bpType* argumentType = argument ? &argument->GetType() : nullptr;
    if (!CheckConvertible(*this, &functionType.arguments[i], argumentType, argument ? argument : node, silent)) {
      return false;
    }
  }
  return true;
}

// Searches the bindings of all levels before any definition, so an outer binding wins over an
// inner definition of the same name. `slot` is the capture's place in the lambda,
// `declarationSlot` that of the captured local.
bool bpCapture::ResolveCapture(CompileScope& scope, INode* node, int32_t captureSlot) {
  slot = captureSlot;
  for (auto it = scope.bindingTables.rbegin(); it != scope.bindingTables.rend(); ++it) {
    if (const Binding* binding = (*it)->Lookup(name)) {
      type = binding->type ? *binding->type : EmptyType();
      declaration = binding->owner;
      declarationSlot = binding->slot;
      return true;
    }
  }
  for (auto it = scope.variableTables.rbegin(); it != scope.variableTables.rend(); ++it) {
    INode* const* definition = (*it)->Lookup(name);
    if (!definition || !*definition) continue;
    declaration = *definition;
    const bpType& definitionType = declaration->GetType();
    // A definition that has no type yet does not end the search, which goes on in the levels
    // further out.
    if (!definitionType.IsEmpty()) {
      type = definitionType;
      return true;
    }
  }
  scope.AddError(node, "Could not resolve " + name + " for capturing");
  return false;
}

bool CheckReturnInFunction(CompileScope& scope, FunctionDef& function, INode* node, const bpType& returnedType) {
  if (function.returnType.kind == ETypeKind::Infer) {
    function.returnType = returnedType;
    return true;
  }
  const bpType* target = &function.returnType;
  if (!function.Code().coroutine) {
    // Before the state-machine rewrite a coroutine returns its elements.
    if (IsCoroutineClassName(function.returnType, "Coroutine") && function.returnType.arguments.size() == 1) {
      // In a function returning `Coroutine<int>`, a returned value is checked against int. For
      // "CoroutineVoid" the target is the empty type.
      target = &function.returnType.arguments[0];
    } else if (IsCoroutineClassName(function.returnType, "CoroutineVoid")) {
      target = &EmptyType();
    }
  }
  return CheckConvertible(scope, target, &returnedType, node, false);
}
