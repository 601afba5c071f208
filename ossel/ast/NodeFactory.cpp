/*
 * Maps a node's kind number to the code that makes such a node. One compile-time table pairs, for
 * each kind, a maker of an empty node with a reader that makes one and fills it from stored code.
 * MakeNodeOfKind checks the kind and calls the maker. kNodeReaders holds the readers alone and has
 * no check of its own, so a caller must know the kind is in range before indexing it.
 */
#include "ossel/ast/NodeFactory.h"

#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"

namespace {

template <typename T>
std::unique_ptr<INode> Make() {
  return std::make_unique<T>();
}

// The node's class is known here, so the read of its payload is a direct
// call, not one through the node's table.
template <typename T>
INode* MakeAndRead(CodeBuffer& buffer, size_t& position) {
  const size_t start = position - 1;  // the kind byte
  // A refused entry returns before a node exists and without LeaveNode, which pairs only with an
  // entry that succeeded.
  if (!buffer.EnterNode(start)) [[unlikely]]
    return nullptr;
  T* node = new T();
  const bool read = static_cast<INode&>(*node).Deserialize(buffer, position);
  // Left before the result is looked at, so that a failed read gives back its level of nesting
  // too.
  buffer.LeaveNode();
  // Either sign of failure discards the node, with whatever children it had read by then; its kind
  // is reported first, while the node still exists.
  if (!read || buffer.Failed()) [[unlikely]] {
    buffer.FailUnreadNode(start, node->kind);
    delete node;
    return nullptr;
  }
  return node;
}

struct TKindEntry {
  std::unique_ptr<INode> (*make)();
  NodeReader makeAndRead;
};

template <typename T>
constexpr TKindEntry Entry() {
  return {&Make<T>, &MakeAndRead<T>};
}

// One entry per kind, in kind order.
constexpr TKindEntry kKinds[kNodeKindCount] = {
    Entry<IndexNode>(),         // 0
    Entry<bpCapture>(),         // 1
    Entry<bpParam>(),           // 2
    Entry<OverloadNode>(),      // 3
    Entry<FunctionDef>(),       // 4
    Entry<VariableDef>(),       // 5
    Entry<FieldDef>(),          // 6
    Entry<IFunctionDef>(),      // 7
    Entry<ClassDef>(),          // 8
    Entry<StringNode>(),        // 9
    Entry<BoolNode>(),          // 10
    Entry<IntNode>(),           // 11
    Entry<CharNode>(),          // 12
    Entry<FloatNode>(),         // 13
    Entry<VarDefNode>(),        // 14
    Entry<VarNode>(),           // 15
    Entry<FunctionCallNode>(),  // 16
    Entry<FunctionNode>(),      // 17
    Entry<SwitchNode>(),        // 18
    Entry<MapConstructor>(),    // 19
    Entry<ArrayConstructor>(),  // 20
    Entry<ReturnNode>(),        // 21
    Entry<BlockNode>(),         // 22
    Entry<BreakNode>(),         // 23
    Entry<ContinueNode>(),      // 24
    Entry<WhileNode>(),         // 25
    Entry<BranchNode>(),        // 26
    Entry<RangeNode>(),         // 27
    Entry<NullNode>(),          // 28
    Entry<ForeachNode>(),       // 29
    Entry<ForNode>(),           // 30
    Entry<AssignNode>(),        // 31
    Entry<LocalNode>(),         // 32
    Entry<NewNode>(),           // 33
    Entry<IsNode>(),            // 34
    Entry<AsNode>(),            // 35
    Entry<TernaryNode>(),       // 36
    Entry<NewClassNode>(),      // 37
    Entry<OptNode>(),           // 38
    Entry<DoubleNode>(),        // 39
    Entry<ExtensionDef>(),      // 40
    Entry<Int64Node>(),         // 41
    Entry<EnumDef>(),           // 42
    Entry<DefaultNode>(),       // 43
};

}  // namespace

// The header's extern declaration gives this constant external linkage; without it a constexpr
// array would be private to this file.
constexpr std::array<NodeReader, kNodeKindCount> kNodeReaders = [] {
  std::array<NodeReader, kNodeKindCount> readers{};
  for (uint32_t kind = 0; kind < kNodeKindCount; ++kind) readers[kind] = kKinds[kind].makeAndRead;
  return readers;
}();

// The kind is unsigned, so one upper bound is enough: 43 gives an empty DefaultNode, 44 gives
// null.
std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind) { return kind < kNodeKindCount ? kKinds[kind].make() : nullptr; }
