// The static type of each node class (INode::GetType): what resolution has
// written into the node, or, before that, the empty type.
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"

// A name: the member access that replaced it; else, for a name that is not a
// class and has no type of its own yet, its variable definition's type; else
// its resolved type.
const bpType& VarNode::GetType() {
  if (IndexNode* access = Rewrite()) return access->GetType();
  const VarNodeTarget& target = Target();
  if (!target.classTarget && target.type.Get().IsEmpty()) return declaration ? declaration->GetType() : EmptyType();
  return target.type.Get();
}

const bpType& LocalNode::GetType() { return type ? *type : EmptyType(); }

// The closure made for a method reference stands for the access.
const bpType& IndexNode::GetType() {
  return resolution && resolution->methodRef ? resolution->methodRef->GetType() : AccessTypeOf();
}

const bpType& TernaryNode::GetType() { return thenValue ? thenValue->GetType() : EmptyType(); }

const bpType& OptNode::GetType() { return value ? value->GetType() : EmptyType(); }

const bpType& RangeNode::GetType() { return SharedType(ETypeKind::Range); }

const bpType& DefaultNode::GetType() { return type; }

// A call rewritten into a construction has the constructed type; else the
// result (the last argument) of the callee's function type.
const bpType& FunctionCallNode::GetType() {
  if (NewNode* construction = Construction()) return construction->GetType();
  const bpType& callee = CalleeTypeOf();
  return callee.arguments.empty() ? EmptyType() : callee.arguments.back();
}

const bpType& NewNode::GetType() { return type; }

const bpType& NewClassNode::GetType() { return type; }

const bpType& ArrayConstructor::GetType() { return type; }

const bpType& MapConstructor::GetType() { return type; }

const bpType& FunctionNode::GetType() { return type; }

const bpType& OverloadNode::GetType() { return chosenType; }

const bpType& FunctionDef::GetType() { return signature; }

const bpType& IFunctionDef::GetType() { return signature; }

const bpType& FieldDef::GetType() { return type; }
