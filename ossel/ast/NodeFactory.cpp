#include "ossel/ast/NodeFactory.h"

#include "ossel/ast/Nodes.h"

namespace {

template <typename T>
std::unique_ptr<INode> Make() {
  return std::make_unique<T>();
}

using TMaker = std::unique_ptr<INode> (*)();

// One maker per kind, in kind order.
constexpr TMaker kMakers[kNodeKindCount] = {
    &Make<IndexNode>,         // 0
    &Make<bpCapture>,         // 1
    &Make<bpParam>,           // 2
    &Make<OverloadNode>,      // 3
    &Make<FunctionDef>,       // 4
    &Make<VariableDef>,       // 5
    &Make<FieldDef>,          // 6
    &Make<IFunctionDef>,      // 7
    &Make<ClassDef>,          // 8
    &Make<StringNode>,        // 9
    &Make<BoolNode>,          // 10
    &Make<IntNode>,           // 11
    &Make<CharNode>,          // 12
    &Make<FloatNode>,         // 13
    &Make<VarDefNode>,        // 14
    &Make<VarNode>,           // 15
    &Make<FunctionCallNode>,  // 16
    &Make<FunctionNode>,      // 17
    &Make<SwitchNode>,        // 18
    &Make<MapConstructor>,    // 19
    &Make<ArrayConstructor>,  // 20
    &Make<ReturnNode>,        // 21
    &Make<BlockNode>,         // 22
    &Make<BreakNode>,         // 23
    &Make<ContinueNode>,      // 24
    &Make<WhileNode>,         // 25
    &Make<BranchNode>,        // 26
    &Make<RangeNode>,         // 27
    &Make<NullNode>,          // 28
    &Make<ForeachNode>,       // 29
    &Make<ForNode>,           // 30
    &Make<AssignNode>,        // 31
    &Make<LocalNode>,         // 32
    &Make<NewNode>,           // 33
    &Make<IsNode>,            // 34
    &Make<AsNode>,            // 35
    &Make<TernaryNode>,       // 36
    &Make<NewClassNode>,      // 37
    &Make<OptNode>,           // 38
    &Make<DoubleNode>,        // 39
    &Make<ExtensionDef>,      // 40
    &Make<Int64Node>,         // 41
    &Make<EnumDef>,           // 42
    &Make<DefaultNode>,       // 43
};

}  // namespace

std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind) { return kind < kNodeKindCount ? kMakers[kind]() : nullptr; }
