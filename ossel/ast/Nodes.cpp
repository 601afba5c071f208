/*
 * Builds and frees the syntax-tree nodes, and holds the steps that change a node after it is
 * built. Nodes own their children through unique_ptr, and rarer data sits in side records that may
 * be absent. Resolving an interpolated string replaces its parts by ToString calls where needed. A
 * call rewritten into a construction shares its argument nodes with that construction, so
 * MakeConstruction and the call's destructor must both see to it that only the call frees them.
 */
#include "ossel/ast/Nodes.h"

#include <cstring>
#include <new>
#include <utility>

#include "ossel/ast/ValueTypes.h"

// The destructors of nodes with several children free them in the order
// they are stored and read, which is the order their memory was made in: a
// tree is then freed walking its node memory forward, as it was read,
// instead of back and forth from the last child to the first.

namespace {

// The release of a side record most nodes lack, kept out of their
// destructors: a node freed without one then saves and restores no
// registers for the record's own destruction.
template <typename T>
[[gnu::noinline]] void ReleaseSideRecord(std::unique_ptr<T>& record) {
  record.reset();
}

}  // namespace

// The node stays an IntNode when asFloat is set; only the type it reports changes.
const bpType& IntNode::GetType() { return SharedType(asFloat ? ETypeKind::Float : ETypeKind::Int); }

// The constructors without arguments are the ones the node factory uses, so a class in its kind
// table must keep one.
NullNode::NullNode() : INode(ENodeKind::NullNode, kNoSpan) {}
NullNode::NullNode(TokenSpan nodeSpan) : INode(ENodeKind::NullNode, nodeSpan) {}
const bpType& NullNode::GetType() { return NullType(); }

// Gives the address of a shared pooled string for short text, or of a string of its own for longer
// text. The low bit of the result tells the two apart, so a result with that bit set must not be
// dereferenced as it stands.
const std::string* LiteralText::Make(std::string_view text) {
  // A text of exactly kLongestPooled bytes is still pooled.
  if (text.size() <= kLongestPooled) return &PooledName(text).str();
  static_assert(alignof(std::string) > 1, "the low bit of a string's address is free");
  void* memory = node_memory_detail::New(sizeof(std::string));
  const std::string* own = nullptr;
  // Copying the text may throw, and nothing owns the raw memory yet, so it is given back here
  // before the exception goes on.
  try {
    own = new (memory) std::string(text);
  } catch (...) {
    node_memory_detail::Free(memory, sizeof(std::string));
    throw;
  }
  // Marks the string as owned: one at address 0x1000 is returned as 0x1001.
  return reinterpret_cast<const std::string*>(reinterpret_cast<uintptr_t>(own) | 1);
}

// Frees the text only if this literal owns it, and then points at a pooled string, so that a
// second call finds nothing to free.
void LiteralText::Release() noexcept {
  if (!Owned()) return;
  auto* own = const_cast<std::string*>(Text());
  // The string was built by placement new in node memory, so it is destroyed by hand. Free must
  // get the same size as New did, as the size decides where the memory goes back to.
  own->~basic_string();
  node_memory_detail::Free(own, sizeof(std::string));
  mText = &PooledName().str();
}

StringNode::StringNode() : INode(ENodeKind::StringNode, kNoSpan) {}
StringNode::StringNode(std::string literalText, TokenSpan nodeSpan)
    : INode(ENodeKind::StringNode, nodeSpan), text(literalText) {}
StringNode::~StringNode() {
  // The release is not inlined, so the compiler cannot see that it leaves the pointer null; the
  // line after it states that.
  if (interpolation) [[unlikely]]
    ReleaseSideRecord(interpolation);
  if (interpolation) __builtin_unreachable();  // released: the member's destructor has nothing to do
}

const StringInterpolation& StringNode::Interpolation() const { return SideRecord(interpolation); }
StringInterpolation& StringNode::EditInterpolation() { return EditSideRecord(interpolation); }

const bpType& StringNode::GetType() { return isWide ? WideStringType() : SharedType(ETypeKind::String); }

// Resolves each part of an interpolated string and wraps those that are not yet text of the right
// sort in a ToString call. The answer is true even when a part fails.
bool StringNode::Resolve(ICompileScope& scope) {
  if (isResolved) return true;
  // Set before the work, so that a second call returns at once and does not wrap the parts again.
  isResolved = 1;
  if (!interpolation) return true;
  NodeList<>& parts = interpolation->parts;
  const NodeVector<std::string>& formats = interpolation->formats;
  std::vector<bool>& wrapped = interpolation->wrapped;
  // One flag for each part, at the same index; a null part or one left as it is keeps false.
  wrapped.assign(parts.size(), false);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::unique_ptr<INode>& part = parts[i];
    if (!part) continue;
    // Must come before GetType below, which reports what resolution has written into the part.
    part->Resolve(scope);  // a part that fails has reported itself; the string goes on
    const std::string noFormat;
    // The list of formats may be shorter than the list of parts: with three parts and one format,
    // parts 1 and 2 get the empty one.
    const std::string& format = i < formats.size() ? formats[i] : noFormat;
    const bpType& partType = part->GetType();
    // A wide string takes a wstring part as it is.
    if (isWide && partType.kind == ETypeKind::Struct && partType.name == "wstring") continue;
    // A String part needs no call unless it has a format; with one it is wrapped like the others.
    if (partType.kind == ETypeKind::String && format.empty()) continue;
    // part -> part.ToString() or part.ToString("%" + format); the call, the
    // access and the format text take the part's span, the name none.
    const TokenSpan partSpan = part->span;
    // Moving the part into the access empties its slot in the list, which is why its span was
    // copied first. The slot is filled again by the call made below.
    auto access =
        std::make_unique<IndexNode>(std::move(part), std::make_unique<StringNode>("ToString", kNoSpan), partSpan, 1);
    NodeList<> args;
    // A format of 05d becomes the argument %05d; without a format ToString is called with no
    // arguments.
    if (!format.empty()) args.push_back(std::make_unique<StringNode>("%" + format, partSpan));
    part = std::make_unique<FunctionCallNode>(std::move(access), std::move(args), partSpan);
    // The new call, its access and its format text have not been resolved yet. The part inside was
    // resolved above.
    part->Resolve(scope);
    wrapped[i] = true;
  }
  return true;
}

VarDefNode::VarDefNode() : INode(ENodeKind::VarDefNode, kNoSpan) {}
// Lets IsNode and AsNode reuse the fields of a variable definition under their own kind.
VarDefNode::VarDefNode(ENodeKind nodeKind) : INode(nodeKind, kNoSpan) {}
VarDefNode::VarDefNode(std::unique_ptr<bpType> variableType, std::string_view variableName, std::unique_ptr<INode> value,
                       TokenSpan nodeSpan, int32_t mode, ENodeKind nodeKind)
    : INode(nodeKind, nodeSpan), type(std::move(variableType)), name(variableName),
      initialValue(std::move(value)), refMode(mode) {}
VarDefNode::~VarDefNode() {
  type.reset();
  initialValue.reset();
}
const bpType& VarDefNode::GetType() { return type ? *type : EmptyType(); }

IsNode::IsNode() : VarDefNode(ENodeKind::IsNode) {}
// The operand is held as the definition's initialValue and the tested type as its type.
IsNode::IsNode(std::unique_ptr<bpType> testedType, std::string_view bindingName, std::unique_ptr<INode> operand,
               TokenSpan nodeSpan)
    : VarDefNode(std::move(testedType), bindingName, std::move(operand), nodeSpan, 0, ENodeKind::IsNode) {}
// The test itself yields a Bool; the tested type stays in the type field.
const bpType& IsNode::GetType() { return SharedType(ETypeKind::Bool); }

AsNode::AsNode() : VarDefNode(ENodeKind::AsNode) {}
AsNode::AsNode(std::unique_ptr<bpType> targetType, std::string_view bindingName, std::unique_ptr<INode> operand,
               TokenSpan nodeSpan)
    : VarDefNode(std::move(targetType), bindingName, std::move(operand), nodeSpan, 0, ENodeKind::AsNode) {}

VarNode::VarNode() : INode(ENodeKind::VarNode, kNoSpan) {}
VarNode::VarNode(std::string_view variableName, TokenSpan nodeSpan, int32_t implicit)
    : INode(ENodeKind::VarNode, nodeSpan), name(variableName) {
  // The side record is made only for an implicit name, so that a plain one starts without it.
  if (implicit != 0) EditTarget().isImplicit = 1;
}
VarNode::~VarNode() {
  if (target) [[unlikely]]
    ReleaseSideRecord(target);
  if (target) __builtin_unreachable();  // released: the member's destructor has nothing to do
}

const VarNodeTarget& VarNode::Target() const { return SideRecord(target); }
VarNodeTarget& VarNode::EditTarget() { return EditSideRecord(target); }

LocalNode::LocalNode() : INode(ENodeKind::LocalNode, kNoSpan) {}
LocalNode::~LocalNode() = default;

IndexNode::IndexNode() : INode(ENodeKind::IndexNode, kNoSpan) {}
IndexNode::IndexNode(std::unique_ptr<INode> receiverNode, std::unique_ptr<INode> operandNode, TokenSpan nodeSpan,
                     uint8_t memberAccess)
    : INode(ENodeKind::IndexNode, nodeSpan), isMember(memberAccess), receiver(std::move(receiverNode)),
      operand(std::move(operandNode)) {}
IndexNode::~IndexNode() {
  receiver.reset();
  operand.reset();
}
ResolvedAccess::ResolvedAccess() = default;
ResolvedAccess::~ResolvedAccess() = default;
const ResolvedAccess& IndexNode::Resolution() const { return SideRecord(resolution); }
INode* IndexNode::GetReceiver() { return receiver.get(); }

AssignNode::AssignNode() : INode(ENodeKind::AssignNode, kNoSpan) {}
AssignNode::AssignNode(std::unique_ptr<INode> targetNode, std::unique_ptr<INode> valueNode, TokenSpan nodeSpan)
    : INode(ENodeKind::AssignNode, nodeSpan), value(std::move(valueNode)), target(std::move(targetNode)) {}
// The value goes first although the constructor takes the target first: the order here is that of
// storage.
AssignNode::~AssignNode() {
  value.reset();
  target.reset();
}

TernaryNode::TernaryNode() : INode(ENodeKind::TernaryNode, kNoSpan) {}
TernaryNode::~TernaryNode() {
  condition.reset();
  thenValue.reset();
  elseValue.reset();
}

OptNode::OptNode() : INode(ENodeKind::OptNode, kNoSpan) {}
OptNode::~OptNode() {
  value.reset();
  fallback.reset();
}

RangeNode::RangeNode() : INode(ENodeKind::RangeNode, kNoSpan) {}
// The end is freed before the start, again following the stored order.
RangeNode::~RangeNode() {
  end.reset();
  start.reset();
}

DefaultNode::DefaultNode() : INode(ENodeKind::DefaultNode, kNoSpan) {}
DefaultNode::~DefaultNode() = default;

FunctionCallNode::FunctionCallNode() : INode(ENodeKind::FunctionCallNode, kNoSpan) {}
FunctionCallNode::FunctionCallNode(std::unique_ptr<INode> calleeNode, NodeList<> arguments, TokenSpan nodeSpan)
    : INode(ENodeKind::FunctionCallNode, nodeSpan), callee(std::move(calleeNode)), args(std::move(arguments)) {}

FunctionCallNode::~FunctionCallNode() {
  // The construction borrows the call's arguments: hand them back unreleased.
  if (NewNode* construction = Construction()) {
    // These pointers are also in the call's own args. release() lets go of each without deleting
    // it, so clear() then drops only nulls; otherwise args.clear() below would free the same nodes
    // a second time.
    for (std::unique_ptr<INode>& arg : construction->args) arg.release();
    construction->args.clear();
  }
  callee.reset();
  args.clear();
}

ResolvedCall::ResolvedCall() = default;
ResolvedCall::~ResolvedCall() = default;
const ResolvedCall& FunctionCallNode::Resolution() const { return SideRecord(resolution); }
// Null both for a call with no resolution record and for one resolved to something other than a
// construction.
NewNode* FunctionCallNode::Construction() const { return resolution ? resolution->construction.get() : nullptr; }

// Makes the NewNode that stands for this call, with the call's span and the given type. It may be
// called again: the new construction then replaces the old one.
void FunctionCallNode::MakeConstruction(bpType createdType) {
  // The assignment below destroys the old construction, whose destructor would delete arguments
  // the call still owns, so they are let go first.
  if (NewNode* old = Construction()) {
    for (std::unique_ptr<INode>& arg : old->args) arg.release();
  }
  std::unique_ptr<NewNode>& construction = EditResolution().construction;
  construction = std::make_unique<NewNode>(span);
  construction->type = std::move(createdType);
  construction->args.reserve(args.size());
  // Each argument now sits in two unique_ptrs, of which the call's is the real owner. The pointers
  // are copied one by one, so a later change to either list does not show in the other.
  for (const std::unique_ptr<INode>& arg : args) construction->args.emplace_back(arg.get());
}

NewNode::NewNode() : INode(ENodeKind::NewNode, kNoSpan) {}
NewNode::NewNode(TokenSpan nodeSpan) : INode(ENodeKind::NewNode, nodeSpan) {}
// For a construction made by a call, args is already empty here, as the call has taken its
// arguments back.
NewNode::~NewNode() {
  args.clear();
  initializers.clear();
}

NewClassNode::NewClassNode() : INode(ENodeKind::NewClassNode, kNoSpan) {}
NewClassNode::~NewClassNode() {
  // Until resolution has given it a type, the class belongs to this node;
  // afterwards the class table holds it.
  if (type.IsEmpty()) delete classDef;
}

ArrayConstructor::ArrayConstructor() : INode(ENodeKind::ArrayConstructor, kNoSpan) {}
ArrayConstructor::~ArrayConstructor() = default;

MapConstructor::MapConstructor() : INode(ENodeKind::MapConstructor, kNoSpan) {}
// All the keys go before the first value, not pair by pair.
MapConstructor::~MapConstructor() {
  keys.clear();
  values.clear();
}

FunctionNode::FunctionNode() : INode(ENodeKind::FunctionNode, kNoSpan) {}
FunctionNode::FunctionNode(TokenSpan nodeSpan) : INode(ENodeKind::FunctionNode, nodeSpan) {}
// The body is freed before the parameters and captures.
FunctionNode::~FunctionNode() {
  body.reset();
  params.clear();
  captures.clear();
}

BlockNode::BlockNode() : INode(ENodeKind::BlockNode, kNoSpan) {}
BlockNode::~BlockNode() = default;

BranchNode::BranchNode() : INode(ENodeKind::BranchNode, kNoSpan) {}
BranchNode::BranchNode(std::unique_ptr<INode> conditionNode, std::unique_ptr<BlockNode> thenNode,
                       std::unique_ptr<BlockNode> elseNode, TokenSpan nodeSpan)
    : INode(ENodeKind::BranchNode, nodeSpan), condition(std::move(conditionNode)), thenBlock(std::move(thenNode)),
      elseBlock(std::move(elseNode)) {}
BranchNode::~BranchNode() {
  condition.reset();
  thenBlock.reset();
  elseBlock.reset();
}

WhileNode::WhileNode() : INode(ENodeKind::WhileNode, kNoSpan) {}
WhileNode::~WhileNode() {
  condition.reset();
  body.reset();
}

ForNode::ForNode() : INode(ENodeKind::ForNode, kNoSpan) {}
ForNode::ForNode(NodeList<> initNodes, std::unique_ptr<INode> conditionNode, std::unique_ptr<INode> stepNode,
                 std::unique_ptr<BlockNode> bodyNode, TokenSpan nodeSpan)
    : INode(ENodeKind::ForNode, nodeSpan), init(std::move(initNodes)), condition(std::move(conditionNode)),
      step(std::move(stepNode)), body(std::move(bodyNode)) {}
ForNode::~ForNode() {
  init.clear();
  condition.reset();
  step.reset();
  body.reset();
}

ForeachNode::ForeachNode() : INode(ENodeKind::ForeachNode, kNoSpan) {}
ForeachNode::~ForeachNode() {
  collection.reset();
  body.reset();
}

SwitchNode::SwitchNode() : INode(ENodeKind::SwitchNode, kNoSpan) {}
// Labels and bodies are separate lists: every label is freed before the first case body, and the
// default block last.
SwitchNode::~SwitchNode() {
  subject.reset();
  caseLabels.clear();
  caseBodies.clear();
  defaultBlock.reset();
}

ReturnNode::ReturnNode() : INode(ENodeKind::ReturnNode, kNoSpan) {}
ReturnNode::ReturnNode(std::unique_ptr<INode> returnValue, uint8_t yield, TokenSpan nodeSpan)
    : INode(ENodeKind::ReturnNode, nodeSpan), isYield(yield), value(std::move(returnValue)) {}
ReturnNode::~ReturnNode() = default;
// A return without a value has the empty type.
const bpType& ReturnNode::GetType() { return value ? value->GetType() : EmptyType(); }

BreakNode::BreakNode() : INode(ENodeKind::BreakNode, kNoSpan) {}
BreakNode::BreakNode(TokenSpan nodeSpan) : INode(ENodeKind::BreakNode, nodeSpan) {}

ContinueNode::ContinueNode() : INode(ENodeKind::ContinueNode, kNoSpan) {}
ContinueNode::ContinueNode(TokenSpan nodeSpan) : INode(ENodeKind::ContinueNode, nodeSpan) {}

// Finds the boxed value: inside the box's own bytes, or, when the record says byPointer, at the
// address stored in those bytes. Without a record the value counts as held inside.
void* BoxClass::ValueAddress() {
  if (record && record->byPointer) {
    void* pointer = nullptr;
    // The bytes are copied out, not read through a cast pointer, so their alignment does not
    // matter. The buffer must hold at least a whole pointer.
    std::memcpy(&pointer, value.data(), sizeof pointer);
    return pointer;
  }
  return value.data();
}

// Runs the record's release function, if it has one, on the value itself and not on the stored
// pointer's bytes. This happens before the members are destroyed, so the value's bytes are still
// there. The function must really take one void* and return nothing, as the cast assumes.
BoxClass::~BoxClass() {
  if (record && record->release) reinterpret_cast<void (*)(void*)>(record->release)(ValueAddress());
}
