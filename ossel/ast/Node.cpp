/*
 * Gives the base node its neutral behaviour and maps a kind number to its name. A kind that
 * overrides nothing resolves successfully, emits and stores nothing, is refused as an assignment
 * target, and cannot be cloned or loaded. None of these bodies writes a field of the node.
 */
#include "ossel/ast/Node.h"

#include <array>

namespace {

// A name's position is its kind number, so entry 39 must stay "DoubleNode"; dropping a name still
// compiles, but shifts the later ones and leaves a null pointer last.
constexpr std::array<const char*, kNodeKindCount> kNodeKindNames = {
    "IndexNode",    "bpCapture",      "bpParam",          "OverloadNode", "FunctionDef",      "VariableDef",
    "FieldDef",     "IFunctionDef",   "ClassDef",         "StringNode",   "BoolNode",         "IntNode",
    "CharNode",     "FloatNode",      "VarDefNode",       "VarNode",      "FunctionCallNode", "FunctionNode",
    "SwitchNode",   "MapConstructor", "ArrayConstructor", "ReturnNode",   "BlockNode",        "BreakNode",
    "ContinueNode", "WhileNode",      "BranchNode",       "RangeNode",    "NullNode",         "ForeachNode",
    "ForNode",      "AssignNode",     "LocalNode",        "NewNode",      "IsNode",           "AsNode",
    "TernaryNode",  "NewClassNode",   "OptNode",          "DoubleNode",   "ExtensionDef",     "Int64Node",
    "EnumDef",      "DefaultNode"};

}  // namespace

const char* NodeKindName(ENodeKind kind) {
  const auto k = static_cast<uint32_t>(kind);
  return k < kNodeKindCount ? kNodeKindNames[k] : "";
}

bool INode::Resolve(ICompileScope&) { return true; }

bool INode::MakeAssignable(ICompileScope& scope, bool quiet) {
  if (!quiet) scope.ReportError(this, "node is not a reference");
  return false;
}

void INode::EmitAddress(Generator&) {}

bool INode::AlwaysReturns() { return false; }

const bpType& INode::GetType() { return EmptyType(); }

INode* INode::GetReceiver() { return nullptr; }

void INode::Emit(Generator&) {}

std::unique_ptr<INode> INode::Clone(const std::vector<std::string>&, const std::vector<bpType>&) { return nullptr; }

std::string INode::PrintSource(int32_t) { return {}; }

// Visits this node alone: a kind that owns children must override this to reach them.
void INode::Walk(INode* parentNode, WalkCallback& callback) { callback(parentNode, *this); }

void INode::Serialize(CodeBuffer&) {}

// Fails without moving the position.
bool INode::Deserialize(CodeBuffer&, size_t&) { return false; }

bool INode::GenerateMir(GenerationContext&, const MirLabels*) { return false; }

void INode::GenerateMirAddress(GenerationContext&, MirAddress*) {}
