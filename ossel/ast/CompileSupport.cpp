/*
 * Supports code generation in three ways. GenerationList gathers the classes and functions to
 * generate, with one set of addresses behind both lists. The Coroutine callbacks each handle a
 * single node and keep what they learn in a context, so they depend on a walk to bring them every
 * node. The string routines append to a target in place and are found by name through a table of
 * plain addresses.
 */
#include "ossel/ast/CompileSupport.h"

#include <memory>
#include <utility>

#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"

void GenerationList::AddClass(ClassDef* classDef) {
  if (!classDef || !listed_.insert(classDef).second) return;
  classes.push_back(classDef);
}

void GenerationList::AddFunction(FunctionDef* function) {
  if (!function) return;
  // Kinds 0 to 3 go to the class. Ordinary (-1) and native special (-2) functions, and special
  // ones without an owner, are listed themselves.
  if (function->owner && function->specialKind >= FunctionDef::kConstructor) {
    AddClass(function->owner);
    return;
  }
  if (!listed_.insert(function).second) return;
  functions.push_back(function);
}

namespace {

bool IsLoopJump(const INode& node) { return node.kind == ENodeKind::BreakNode || node.kind == ENodeKind::ContinueNode; }

// `__state = state;`, without span.
std::unique_ptr<INode> StateAssignment(int32_t state) {
  return std::make_unique<AssignNode>(std::make_unique<VarNode>("__state", kNoSpan, 0),
                                      std::make_unique<IntNode>(state, kNoSpan), kNoSpan);
}

}  // namespace

void Coroutine::RewriteLoopJump(LoopJumpContext& context, INode* parent, INode& node) {
  if (!IsLoopJump(node) || context.madeJumps.contains(&node) || !parent || parent->kind != ENodeKind::BlockNode) {
    return;
  }
  NodeList<>& statements = static_cast<BlockNode*>(parent)->statements;
  bool inBlock = false;
  // A jump taken out by an earlier call is no longer in the block, so a later visit to it stops
  // here.
  for (const auto& statement : statements) inBlock = inBlock || statement.get() == &node;
  if (!inBlock) return;

  NodeList<> rewritten;
  rewritten.reserve(statements.size() + 2);
  for (auto& statement : statements) {
    if (!statement || !IsLoopJump(*statement) || context.madeJumps.contains(statement.get())) {
      rewritten.push_back(std::move(statement));
      continue;
    }
    const bool isBreak = statement->kind == ENodeKind::BreakNode;
    // The state carries the difference between the two jumps: with breakState 7 and continueState
    // 4, `break;` becomes `__state = 7; continue;` and `continue;` becomes `__state = 4;
    // continue;`.
    rewritten.push_back(StateAssignment(isBreak ? context.breakState : context.continueState));
    auto jump = std::make_unique<ContinueNode>(kNoSpan);
    // Without this record, a later visit would take the new continue for a written one and expand
    // it again.
    context.madeJumps.insert(jump.get());
    rewritten.push_back(std::move(jump));
    // The walk may be inside this very node: it is freed with the context.
    context.removedJumps.push_back(std::move(statement));
  }
  statements = std::move(rewritten);
}

// Flags are set here but not cleared, so one context sums up a whole walk.
void Coroutine::ScanBody(BodyScanContext& context, INode& node) {
  switch (node.kind) {
    case ENodeKind::VarNode: {
      auto& variable = static_cast<VarNode&>(node);
      for (const std::string& name : context.memberNames) {
        if (variable.name == name) {
          // The search must end after a rename, or the new name could match a later member name
          // and gain a second prefix.
          variable.name = "__" + name;
          break;
        }
      }
      break;
    }
    case ENodeKind::ReturnNode:
      if (static_cast<ReturnNode&>(node).isYield) context.foundSuspension = 1;
      break;
    case ENodeKind::BreakNode:
      if (static_cast<BreakNode&>(node).isYield) context.foundSuspension = 1;
      break;
    case ENodeKind::FunctionCallNode: {
      const INode* callee = static_cast<FunctionCallNode&>(node).callee.get();
      if (callee && callee->kind == ENodeKind::VarNode && static_cast<const VarNode*>(callee)->Target().isSuspending) {
        context.foundSuspension = 1;
      }
      break;
    }
    case ENodeKind::ContinueNode:
      context.foundContinue = 1;
      break;
    default:
      break;
  }
}

void StringAddAssign(ScriptString* target, const ScriptString* source) {
  if (target && source) target->append(*source);
}

void StringAddAssignChar(ScriptString* target, const char* text) {
  if (target && text) target->append(text);
}

void WideStringAddAssign(ScriptWideString* target, const ScriptString* source) {
  // Passing c_str() drops the length: a source of "ab", a zero byte and "cd" appends "ab".
  if (target && source) AppendUtf8(*target, source->c_str());
}

void WideStringAddAssignChar(ScriptWideString* target, const char* text) {
  if (target) AppendUtf8(*target, text);
}

namespace {

template <typename F>
void* Address(F* routine) {
  // Function pointers do not convert to void* implicitly. The cast loses the signature, so callers
  // must know it.
  return reinterpret_cast<void*>(routine);
}

}  // namespace

const NamedRoutine kStringBuildingRoutines[4] = {
    {"string::AddAssign", Address(&StringAddAssign)},
    {"string::AddAssignChar", Address(&StringAddAssignChar)},
    {"wstring::AddAssign", Address(&WideStringAddAssign)},
    {"wstring::AddAssignChar", Address(&WideStringAddAssignChar)},
};

void* FindStringBuildingRoutine(std::string_view name) {
  for (const NamedRoutine& routine : kStringBuildingRoutines) {
    if (name == routine.name) return routine.address;
  }
  return nullptr;
}
