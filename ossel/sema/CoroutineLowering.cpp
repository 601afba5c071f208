// Coroutine lowering: a function that suspends (yield return, yield break,
// a call of a suspending global such as NextFrame) becomes a state machine,
// a class "StateMachine…" whose fields hold the function's parameters and
// locals ("__" + name) and the state `__state`, and whose `Resume` runs the
// code of one state block after the other. The function's body is replaced
// by the creation of the machine, returned (Coroutine, CoroutineVoid) or
// started at once. Everything is rewritten on the tree; the function and the
// class are then resolved again like written code.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ossel/ast/CompileSupport.h"
#include "ossel/sema/ResolveNodes.h"

namespace {

enum class ECoroutineKind { None, Coroutine, CoroutineVoid };

ECoroutineKind CoroutineKindOf(const bpType& type) {
  if (type.kind != ETypeKind::Object && type.kind != ETypeKind::Struct) return ECoroutineKind::None;
  if (type.name == "Coroutine" && type.arguments.size() == 1) return ECoroutineKind::Coroutine;
  if (type.name == "CoroutineVoid") return ECoroutineKind::CoroutineVoid;
  return ECoroutineKind::None;
}

// What the lowering of one function keeps while it runs.
struct StateMachineContext {
  ClassDef* machine = nullptr;
  bool returnsBool = false;                        // Coroutine and CoroutineVoid: Resume tells whether it suspended
  bool dispatchLoop = false;                       // a loop, if or switch holds a state point
  std::vector<std::string> hoisted;                // parameters and locals that are fields now
  std::vector<std::unique_ptr<BlockNode>> states;  // block n is the code of state n
  BlockNode* current = nullptr;                    // the block receiving moved statements
  CompileScope* scope = nullptr;
};

// Where a plain break or continue of the code being lowered goes: the
// lowered statement it belongs to and the state it jumps to (-1: none).
struct Jumps {
  const INode* breakTarget = nullptr;
  int32_t breakState = -1;
  const INode* continueTarget = nullptr;
  int32_t continueState = -1;
  int32_t afterState = -1;  // -1 at the top level of the body
};

std::unique_ptr<INode> Name(std::string name, TokenSpan span = kNoSpan) {
  return std::make_unique<VarNode>(std::move(name), span, 0);
}

std::unique_ptr<INode> SetState(int32_t state) {
  return std::make_unique<AssignNode>(Name("__state"), std::make_unique<IntNode>(state, kNoSpan), kNoSpan);
}

void AppendJump(BlockNode& block, int32_t state) {
  block.statements.push_back(SetState(state));
  block.statements.push_back(std::make_unique<ContinueNode>(kNoSpan));
}

int32_t NewState(StateMachineContext& context) {
  context.states.push_back(std::make_unique<BlockNode>());
  return static_cast<int32_t>(context.states.size() - 1);
}

void StartState(StateMachineContext& context, int32_t state) {
  context.current = context.states[static_cast<size_t>(state)].get();
}

std::unique_ptr<INode> ReturnValue(const StateMachineContext& context, bool value) {
  std::unique_ptr<INode> result;
  if (context.returnsBool) result = std::make_unique<BoolNode>(value ? 1 : 0, kNoSpan);
  return std::make_unique<ReturnNode>(std::move(result), 0, kNoSpan);
}

bool IsSuspendingCall(const INode& node) {
  if (node.kind != ENodeKind::FunctionCallNode) return false;
  const INode* callee = static_cast<const FunctionCallNode&>(node).callee.get();
  return callee && callee->kind == ENodeKind::VarNode && static_cast<const VarNode*>(callee)->Target().isSuspending;
}

// What the walk of one statement found.
struct Scan {
  bool statePoint = false;
  bool hasContinue = false;
};

// Walks a statement before it is moved: references to fields get their
// "__" names, the rewrites of names made by the first resolution are undone
// (they are redone inside Resume, where "this" is the machine), a plain
// return of a bool Resume returns false, and state points and continue
// statements are noted. Nested lambdas keep their own returns.
Scan ScanStatement(StateMachineContext& context, INode& statement) {
  Coroutine::BodyScanContext found;
  found.memberNames = context.hoisted;
  std::unordered_map<const INode*, INode*> parents;
  std::vector<ReturnNode*> plainReturns;
  WalkCallback callback = [&](INode* parent, INode& node) {
    parents[&node] = parent;
    if (node.kind == ENodeKind::VarNode && static_cast<VarNode&>(node).target) static_cast<VarNode&>(node).target->rewrite.reset();
    if (node.kind == ENodeKind::FunctionCallNode) {
      auto& call = static_cast<FunctionCallNode&>(node);
      if (call.Resolution().writtenCallee) call.callee = std::move(call.EditResolution().writtenCallee);
    }
    if (node.kind == ENodeKind::ReturnNode) {
      auto& result = static_cast<ReturnNode&>(node);
      if (!result.isYield && !result.value) plainReturns.push_back(&result);
    }
    Coroutine::ScanBody(found, node);
  };
  statement.Walk(nullptr, callback);
  if (context.returnsBool) {
    for (ReturnNode* result : plainReturns) {
      bool inLambda = false;
      for (const INode* at = parents[result]; at && !inLambda; at = parents[at]) {
        inLambda = at->kind == ENodeKind::FunctionNode;
      }
      if (!inLambda) result->value = std::make_unique<BoolNode>(0, kNoSpan);
    }
  }
  return {found.foundSuspension != 0, found.foundContinue != 0};
}

// Inside a lowered loop or switch: the plain break and continue statements
// of `statement` that leave that loop or switch become jumps to their
// states. Jumps of nested statements that are not lowered (a switch of its
// own, an inner loop) keep their meaning.
void RewriteJumps(INode& statement, const Jumps& jumps) {
  std::vector<BlockNode*> blocks;
  WalkCallback collect = [&](INode*, INode& node) {
    if (node.kind == ENodeKind::BlockNode) blocks.push_back(static_cast<BlockNode*>(&node));
  };
  statement.Walk(nullptr, collect);
  for (BlockNode* block : blocks) {
    NodeList<> rewritten;
    for (auto& item : block->statements) {
      int32_t state = -2;
      if (item && item->kind == ENodeKind::BreakNode && !static_cast<BreakNode&>(*item).isYield && jumps.breakTarget &&
          static_cast<BreakNode&>(*item).loop == jumps.breakTarget) {
        state = jumps.breakState;
      } else if (item && item->kind == ENodeKind::ContinueNode && jumps.continueTarget &&
                 static_cast<ContinueNode&>(*item).loop == jumps.continueTarget) {
        state = jumps.continueState;
      }
      if (state == -2) {
        rewritten.push_back(std::move(item));
        continue;
      }
      rewritten.push_back(SetState(state));
      rewritten.push_back(std::make_unique<ContinueNode>(kNoSpan));
    }
    block->statements = std::move(rewritten);
  }
}

void AddField(StateMachineContext& context, const std::string& name, const bpType& type) {
  bpType stored = type;
  stored.isRef = 0;
  auto field = std::make_unique<VariableDef>("__" + name, std::make_unique<bpType>(stored), 0);
  context.machine->variables.push_back(std::move(field));
}

// A local definition becomes a field; its initial value an assignment.
void Hoist(StateMachineContext& context, VarDefNode& local) {
  AddField(context, local.name, local.type ? *local.type : local.GetType());
  context.hoisted.push_back(local.name);
  if (local.initialValue) {
    context.current->statements.push_back(
        std::make_unique<AssignNode>(Name("__" + local.name, local.span), std::move(local.initialValue), local.span));
  }
}

void LowerStatements(NodeList<>& statements, size_t start, StateMachineContext& context, const Jumps& jumps);

void LowerStatement(std::unique_ptr<INode> statement, StateMachineContext& context, const Jumps& jumps);

// Lowers a branch's, case's or loop's body into `block`, which stands in
// for the current state's block.
void LowerInto(BlockNode* body, BlockNode& block, StateMachineContext& context, const Jumps& jumps) {
  context.current = &block;
  if (body) LowerStatements(body->statements, 0, context, jumps);
}

void LowerInto(std::unique_ptr<INode>& body, BlockNode& block, StateMachineContext& context, const Jumps& jumps) {
  if (body && body->kind == ENodeKind::BlockNode) {
    LowerInto(static_cast<BlockNode*>(body.get()), block, context, jumps);
    return;
  }
  context.current = &block;
  if (body) LowerStatement(std::move(body), context, jumps);
}

void LowerBranch(std::unique_ptr<INode> statement, StateMachineContext& context, const Jumps& jumps) {
  auto& branch = static_cast<BranchNode&>(*statement);
  context.dispatchLoop = true;
  BlockNode* holder = context.current;
  const int32_t after = NewState(context);
  auto thenBlock = std::make_unique<BlockNode>();
  std::unique_ptr<BlockNode> elseBlock = branch.elseBlock ? std::make_unique<BlockNode>() : nullptr;
  BlockNode& thenTarget = *thenBlock;
  BlockNode* elseTarget = elseBlock.get();
  holder->statements.push_back(std::make_unique<BranchNode>(std::move(branch.condition), std::move(thenBlock),
                                                            std::move(elseBlock), branch.span));
  Jumps inner = jumps;
  inner.afterState = after;
  LowerInto(branch.thenBlock.get(), thenTarget, context, inner);
  AppendJump(*context.current, after);
  if (elseTarget) {
    // Both branches go on at the following state, whichever of them suspends.
    LowerInto(branch.elseBlock.get(), *elseTarget, context, inner);
    AppendJump(*context.current, after);
  } else {
    AppendJump(*holder, after);
  }
  StartState(context, after);
}

void LowerSwitch(std::unique_ptr<INode> statement, StateMachineContext& context, const Jumps& jumps) {
  auto& written = static_cast<SwitchNode&>(*statement);
  context.dispatchLoop = true;
  BlockNode* holder = context.current;
  const int32_t after = NewState(context);
  auto lowered = std::make_unique<SwitchNode>();
  lowered->span = written.span;
  lowered->subject = std::move(written.subject);
  SwitchNode& target = *lowered;
  holder->statements.push_back(std::move(lowered));
  Jumps inner = jumps;
  inner.breakTarget = &written;
  inner.breakState = after;
  inner.afterState = after;
  for (size_t i = 0; i < written.caseBodies.size(); ++i) {
    target.caseLabels.push_back(i < written.caseLabels.size() ? std::move(written.caseLabels[i]) : NodeList<>());
    auto block = std::make_unique<BlockNode>();
    BlockNode& caseBlock = *block;
    target.caseBodies.push_back(std::move(block));
    LowerInto(written.caseBodies[i], caseBlock, context, inner);
    AppendJump(*context.current, after);
  }
  if (written.defaultBlock) {
    target.defaultBlock = std::make_unique<BlockNode>();
    LowerInto(written.defaultBlock.get(), *target.defaultBlock, context, inner);
    AppendJump(*context.current, after);
  }
  AppendJump(*holder, after);
  StartState(context, after);
}

// while and for: a head state that tests the condition, the body, an
// optional continue state (which runs a for loop's step) and the after state.
void LowerLoop(std::unique_ptr<INode> statement, StateMachineContext& context, const Jumps& jumps, bool hasContinue) {
  context.dispatchLoop = true;
  INode* condition = nullptr;
  std::unique_ptr<INode> body;
  std::unique_ptr<INode> step;
  if (statement->kind == ENodeKind::ForNode) {
    auto& loop = static_cast<ForNode&>(*statement);
    for (auto& init : loop.init) {
      if (!init) continue;
      ScanStatement(context, *init);
      if (init->kind == ENodeKind::VarDefNode) {
        Hoist(context, static_cast<VarDefNode&>(*init));
      } else {
        context.current->statements.push_back(std::move(init));
      }
    }
    // The loop's own variables are fields now: its condition and step name them so.
    if (loop.condition) ScanStatement(context, *loop.condition);
    if (loop.step) ScanStatement(context, *loop.step);
    condition = loop.condition.get();
    body = std::move(loop.body);
    step = std::move(loop.step);
  } else {
    auto& loop = static_cast<WhileNode&>(*statement);
    condition = loop.condition.get();
    body = std::move(loop.body);
  }
  const int32_t head = NewState(context);
  AppendJump(*context.current, head);
  const int32_t after = NewState(context);
  BlockNode& headBlock = *context.states[static_cast<size_t>(head)];
  if (condition) {
    auto negated = std::make_unique<FunctionCallNode>(
        std::make_unique<IndexNode>(statement->kind == ENodeKind::ForNode
                                        ? std::move(static_cast<ForNode&>(*statement).condition)
                                        : std::move(static_cast<WhileNode&>(*statement).condition),
                                    std::make_unique<StringNode>("Not", kNoSpan), kNoSpan, 1),
        NodeList<>(), kNoSpan);
    auto leave = std::make_unique<BlockNode>();
    AppendJump(*leave, after);
    headBlock.statements.push_back(
        std::make_unique<BranchNode>(std::move(negated), std::move(leave), nullptr, kNoSpan));
  }
  const int32_t next = hasContinue || step ? NewState(context) : -1;
  Jumps inner = jumps;
  inner.breakTarget = statement.get();
  inner.breakState = after;
  inner.continueTarget = statement.get();
  inner.continueState = next >= 0 ? next : head;
  inner.afterState = head;
  LowerInto(body, headBlock, context, inner);
  if (next >= 0) {
    AppendJump(*context.current, next);
    BlockNode& nextBlock = *context.states[static_cast<size_t>(next)];
    if (step) nextBlock.statements.push_back(std::move(step));
    AppendJump(nextBlock, head);
  } else {
    AppendJump(*context.current, head);
  }
  StartState(context, after);
  // The loop's own nodes (the statement, its body) are dropped here; what
  // was moved out lives on in the state blocks.
}

void LowerStatement(std::unique_ptr<INode> statement, StateMachineContext& context, const Jumps& jumps) {
  const Scan scan = ScanStatement(context, *statement);
  const bool inside = jumps.breakTarget || jumps.continueTarget;
  const ENodeKind kind = statement->kind;
  if (!scan.statePoint) {
    if (inside && (kind == ENodeKind::BranchNode || kind == ENodeKind::SwitchNode)) {
      RewriteJumps(*statement, jumps);
    }
    if (kind == ENodeKind::VarDefNode) {
      Hoist(context, static_cast<VarDefNode&>(*statement));
      return;
    }
    if (kind == ENodeKind::BreakNode && jumps.breakTarget &&
        static_cast<BreakNode&>(*statement).loop == jumps.breakTarget) {
      AppendJump(*context.current, jumps.breakState);
      return;
    }
    if (kind == ENodeKind::ContinueNode && jumps.continueTarget &&
        static_cast<ContinueNode&>(*statement).loop == jumps.continueTarget) {
      AppendJump(*context.current, jumps.continueState);
      return;
    }
    context.current->statements.push_back(std::move(statement));
    return;
  }
  const bool topLevel = jumps.afterState == -1;
  if (IsSuspendingCall(*statement)) {
    const int32_t next = static_cast<int32_t>(context.states.size());
    context.current->statements.push_back(SetState(next));
    auto& call = static_cast<FunctionCallNode&>(*statement);
    if (call.args.empty()) call.args.push_back(nullptr);
    call.args.front() = Name("this");
    context.current->statements.push_back(std::move(statement));
    if (!topLevel) context.current->statements.push_back(ReturnValue(context, false));
    StartState(context, NewState(context));
    return;
  }
  switch (kind) {
    case ENodeKind::VarDefNode:
      // A state point inside an initial value: the value is kept as written.
      Hoist(context, static_cast<VarDefNode&>(*statement));
      return;
    case ENodeKind::ReturnNode: {
      auto& result = static_cast<ReturnNode&>(*statement);
      if (!result.isYield) break;
      const int32_t next = static_cast<int32_t>(context.states.size());
      context.current->statements.push_back(SetState(next));
      if (result.value) {
        context.current->statements.push_back(
            std::make_unique<AssignNode>(Name("Current", result.span), std::move(result.value), result.span));
      }
      auto resume = std::make_unique<ReturnNode>(std::make_unique<BoolNode>(1, kNoSpan), 0, result.span);
      context.current->statements.push_back(std::move(resume));
      StartState(context, NewState(context));
      return;
    }
    case ENodeKind::BreakNode: {
      if (!static_cast<BreakNode&>(*statement).isYield) break;
      const int32_t next = static_cast<int32_t>(context.states.size());
      context.current->statements.push_back(SetState(next));
      if (!topLevel) context.current->statements.push_back(ReturnValue(context, false));
      StartState(context, NewState(context));
      return;
    }
    case ENodeKind::BranchNode:
      LowerBranch(std::move(statement), context, jumps);
      return;
    case ENodeKind::SwitchNode:
      LowerSwitch(std::move(statement), context, jumps);
      return;
    case ENodeKind::WhileNode:
    case ENodeKind::ForNode:
      LowerLoop(std::move(statement), context, jumps, scan.hasContinue);
      return;
    case ENodeKind::ForeachNode:
      // Reported and left out: the module fails, and inside Resume its
      // yields would only be reported again, against Resume's bool.
      context.scope->AddError(statement.get(), "foreach cannot be used with states inside");
      return;
    default:
      break;
  }
  context.current->statements.push_back(std::move(statement));
}

void LowerStatements(NodeList<>& statements, size_t start, StateMachineContext& context, const Jumps& jumps) {
  for (size_t i = start; i < statements.size(); ++i) {
    if (statements[i]) LowerStatement(std::move(statements[i]), context, jumps);
  }
}

std::unique_ptr<FunctionDef> Special(ClassDef& cls, int32_t kind) {
  auto function = std::make_unique<FunctionDef>(&cls, kind);
  function->body = std::make_unique<BlockNode>();
  return function;
}

}  // namespace

void LowerToStateMachine(FunctionDef& function, CompileScope& scope) {
  if (!function.isCoroutine || function.Code().coroutine || !function.body || function.body->kind != ENodeKind::BlockNode) {
    return;
  }
  if (function.owner && std::string_view(function.owner->name).starts_with("StateMachine")) return;
  const ECoroutineKind coroutineKind = CoroutineKindOf(function.returnType);

  auto made = std::make_unique<ClassDef>(function.span);
  made->isBuiltin = 0;
  char name[48];
  std::snprintf(name, sizeof name, "StateMachine%" PRIxPTR, reinterpret_cast<uintptr_t>(made.get()));
  made->name = name;
  ClassDef& machine = *made;
  if (coroutineKind != ECoroutineKind::None) machine.baseNames.push_back(function.returnType.GetName(false));
  machine.constructors = std::make_unique<OverloadNode>(Special(machine, FunctionDef::kConstructor));
  machine.destructor = Special(machine, FunctionDef::kDestructor);
  auto resume = std::make_unique<FunctionDef>(function.span);
  resume->name = "Resume";
  resume->isOverride = coroutineKind != ECoroutineKind::None;
  resume->isVirtual = !resume->isOverride;
  resume->returnType = coroutineKind != ECoroutineKind::None ? SharedType(ETypeKind::Bool) : bpType();
  resume->params.push_back(std::make_unique<bpParam>("this", ClassType(machine), kNoSpan));
  FunctionDef& resumeMethod = *resume;
  machine.functions.push_back(std::move(resume));
  machine.variables.push_back(
      std::make_unique<VariableDef>("__state", std::make_unique<bpType>(SharedType(ETypeKind::Int)), 0));
  scope.classes.At(machine.name) = &machine;
  scope.madeClasses.push_back(std::move(made));

  // The stored form of the function keeps the body as written.
  function.writtenBody = function.body->Clone({}, {});
  function.EditCode().coroutine = &machine;
  resumeMethod.EditCode().coroutine = &machine;

  StateMachineContext context;
  context.machine = &machine;
  context.returnsBool = coroutineKind != ECoroutineKind::None;
  context.scope = &scope;
  auto& body = static_cast<BlockNode&>(*function.body);
  // The creation: `new StateMachine… { __p = p, ... }`, returned or started.
  auto creation = std::make_unique<NewNode>(function.span);
  creation->type = ClassType(machine);
  for (const auto& param : function.params) {
    if (!param) continue;
    AddField(context, param->name, param->type);
    context.hoisted.push_back(param->name);
    creation->initializers.push_back(NewInitializer{"__" + param->name, Name(param->name), nullptr});
  }
  std::unique_ptr<INode> first;
  if (context.returnsBool) {
    first = std::make_unique<ReturnNode>(std::move(creation), 0, function.span);
  } else {
    first = std::make_unique<FunctionCallNode>(
        std::make_unique<IndexNode>(std::move(creation), std::make_unique<StringNode>("Resume", kNoSpan), kNoSpan, 1),
        NodeList<>(), function.span);
  }
  NodeList<> written = std::move(body.statements);
  body.statements.clear();
  body.statements.push_back(std::move(first));
  StartState(context, NewState(context));
  LowerStatements(written, 0, context, Jumps{});

  auto dispatch = std::make_unique<SwitchNode>();
  dispatch->subject = Name("__state");
  for (size_t n = 0; n < context.states.size(); ++n) {
    NodeList<> label;
    label.push_back(std::make_unique<IntNode>(static_cast<int32_t>(n), kNoSpan));
    dispatch->caseLabels.push_back(std::move(label));
    dispatch->caseBodies.push_back(std::move(context.states[n]));
  }
  auto resumeBody = std::make_unique<BlockNode>();
  if (context.dispatchLoop) {
    auto loopBody = std::make_unique<BlockNode>();
    loopBody->statements.push_back(std::move(dispatch));
    loopBody->statements.push_back(std::make_unique<BreakNode>(kNoSpan));
    resumeBody->statements.push_back(
        std::make_unique<ForNode>(NodeList<>(), nullptr, nullptr, std::move(loopBody), kNoSpan));
  } else {
    resumeBody->statements.push_back(std::move(dispatch));
  }
  if (context.returnsBool) resumeBody->statements.push_back(ReturnValue(context, false));
  resumeMethod.body = std::move(resumeBody);

  {
    const int32_t phase = scope.phase;
    scope.phase = CompileScope::kDeclarationPhase;
    ResolveDeclarations(machine, scope);
    ResolveVariables(machine, scope);
    scope.phase = phase;
  }
  ResolveClass(machine, scope);
  function.resolving = 0;
  ResolveFunction(function, scope);
}
