// INode::Walk of every kind with children: pre-order, the node's own
// callback first, then its children in a fixed order with the node as their
// parent. Fields and list entries are read only when their turn comes, so a
// callback may replace nodes in its parent's lists while the walk runs; a
// list's length is taken when its walk begins, and the walk stops early when
// a callback has shortened the list below it.
#include "ossel/ast/Nodes.h"

namespace {

void Visit(INode* child, INode* parent, WalkCallback& callback) {
  if (child) child->Walk(parent, callback);
}

template <typename T>
void Visit(const std::unique_ptr<T>& child, INode* parent, WalkCallback& callback) {
  Visit(child.get(), parent, callback);
}

// A node list, or a rare vector of nodes.
template <typename List>
void VisitList(List& list, INode* parent, WalkCallback& callback) {
  const size_t count = list.size();
  for (size_t i = 0; i < count && i < list.size(); ++i) Visit(list[i].get(), parent, callback);
}

// A list of lists (a switch's labels, a constructor's initialisers), where
// the callback may change the outer list too: every entry is found again
// through its two positions.
template <typename Outer, typename ListOf>
void VisitListOfLists(Outer& outer, ListOf listOf, INode* parent, WalkCallback& callback) {
  const size_t count = outer.size();
  for (size_t i = 0; i < count && i < outer.size(); ++i) {
    const size_t innerCount = listOf(outer[i]).size();
    for (size_t j = 0; j < innerCount && i < outer.size() && j < listOf(outer[i]).size(); ++j) {
      Visit(listOf(outer[i])[j].get(), parent, callback);
    }
  }
}

// A lowered lambda: the statement of its closure class's "Call" (its last
// function) that stands for the written body, or the inner lambda's body
// when that statement returns a call of a lowered lambda.
INode* LoweredBody(const FunctionNode& lambda) {
  const NodeList<FunctionDef>& functions = lambda.closureClass->functions;
  if (functions.empty() || !functions.back() || !functions.back()->body) return nullptr;
  INode* statement = functions.back()->body.get();
  if (statement->kind == ENodeKind::BlockNode) {
    const NodeList<>& statements = static_cast<BlockNode*>(statement)->statements;
    statement = statements.empty() ? nullptr : statements.front().get();
  }
  if (!statement || statement->kind != ENodeKind::ReturnNode) return statement;
  INode* value = static_cast<ReturnNode*>(statement)->value.get();
  if (!value || value->kind != ENodeKind::FunctionCallNode) return statement;
  INode* callee = static_cast<FunctionCallNode*>(value)->callee.get();
  if (!callee || callee->kind != ENodeKind::FunctionNode || !static_cast<FunctionNode*>(callee)->isLowered) {
    return statement;
  }
  return static_cast<FunctionNode*>(callee)->body.get();
}

}  // namespace

void ArrayConstructor::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(elements, this, callback);
}

void AssignNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(value, this, callback);
  Visit(target, this, callback);
}

void BlockNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(statements, this, callback);
}

void BranchNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(condition, this, callback);
  Visit(thenBlock, this, callback);
  Visit(elseBlock, this, callback);
}

// The static destructor is never handed out.
void ClassDef::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(interfaceMethods, this, callback);
  VisitList(properties, this, callback);
  VisitList(variables, this, callback);
  VisitList(functions, this, callback);
  Visit(constructors, this, callback);
  Visit(destructor, this, callback);
  Visit(staticConstructor, this, callback);
}

void FieldDef::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(getter, this, callback);
  Visit(setter, this, callback);
  Visit(initialValue, this, callback);
}

void ForNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(init, this, callback);
  Visit(condition, this, callback);
  Visit(step, this, callback);
  Visit(body, this, callback);
}

void ForeachNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(collection, this, callback);
  Visit(body, this, callback);
}

// A call without callee is not visited at all, nor are its arguments.
void FunctionCallNode::Walk(INode* parentNode, WalkCallback& callback) {
  if (!callee) return;
  callback(parentNode, *this);
  Visit(callee, this, callback);
  VisitList(args, this, callback);
}

void FunctionDef::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(params, this, callback);
  VisitListOfLists(
      initializers, [](FunctionInitializer& entry) -> NodeList<>& { return entry.args; }, this, callback);
  Visit(body, this, callback);
}

void FunctionNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(body, this, callback);
  if (closureClass) Visit(LoweredBody(*this), this, callback);
  VisitList(params, this, callback);
  VisitList(captures, this, callback);
}

void IFunctionDef::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(params, this, callback);
}

// An operand at the access's own position (a name the access was made
// from) is not visited.
void IndexNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(receiver, this, callback);
  if (operand && operand->span != span) Visit(operand, this, callback);
}

void MapConstructor::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(keys, this, callback);
  VisitList(values, this, callback);
}

void NewClassNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(classDef, this, callback);
}

void NewNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(args, this, callback);
  const size_t count = initializers.size();
  for (size_t i = 0; i < count && i < initializers.size(); ++i) Visit(initializers[i].value, this, callback);
}

void OptNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(value, this, callback);
  Visit(fallback, this, callback);
}

void OverloadNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(functions, this, callback);
}

void RangeNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(end, this, callback);
  Visit(start, this, callback);
}

void ReturnNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(value, this, callback);
}

void StringNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  if (interpolation) VisitList(interpolation->parts, this, callback);
}

// Bodies first, then the labels case by case, then the default block and
// the subject last.
void SwitchNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  VisitList(caseBodies, this, callback);
  VisitListOfLists(
      caseLabels, [](NodeList<>& labels) -> NodeList<>& { return labels; }, this, callback);
  Visit(defaultBlock, this, callback);
  Visit(subject, this, callback);
}

void TernaryNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(thenValue, this, callback);
  Visit(elseValue, this, callback);
  Visit(condition, this, callback);
}

// Also IsNode and AsNode: their operand.
void VarDefNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(initialValue, this, callback);
}

void VariableDef::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(initialValue, this, callback);
}

void WhileNode::Walk(INode* parentNode, WalkCallback& callback) {
  callback(parentNode, *this);
  Visit(condition, this, callback);
  Visit(body, this, callback);
}
