// Tree walks: pre-order with each kind's child order, parents handed out,
// and callbacks that change the lists being walked.
#include <gtest/gtest.h>

#include <map>

#include "ossel/ast/Nodes.h"
#include "tests/ossel/ast/StoredCodeTestSupport.h"

namespace {

// Records each callback of `Walk` as a parent and node pair in call order, then compares the
// addresses with the expected sequence. `Visits` does the recording and `Order` drops the parents
// where just the sequence matters. The pairs borrow pointers from the tree, so the tree has to
// outlive them. The last tests pass callbacks of their own instead, which write parent links or
// edit the list under the walk.
struct TVisit {
  INode* parent;
  INode* node;
};

// Walks the root and records every visit.
std::vector<TVisit> Visits(INode& root, INode* parent = nullptr) {
  std::vector<TVisit> visits;
  // The node arrives by reference, so the stored address is that of the node in the tree and can
  // be compared with pointers taken while building it.
  WalkCallback record = [&visits](INode* p, INode& n) { visits.push_back({p, &n}); };
  root.Walk(parent, record);
  return visits;
}

std::vector<INode*> Order(INode& root) {
  std::vector<INode*> nodes;
  for (const TVisit& v : Visits(root)) nodes.push_back(v.node);
  return nodes;
}

}  // namespace

// The parent handed to `Walk` is passed through to the callback as it is: `parent` does not hold
// the leaf as a child and gets no visit of its own.
TEST(OsselWalk, LeafVisitsOnceWithTheGivenParent) {
  BlockNode parent;
  IntNode leaf(1, kNoSpan);
  const std::vector<TVisit> visits = Visits(leaf, &parent);
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].parent, &parent);
  EXPECT_EQ(visits[0].node, &leaf);
}

TEST(OsselWalk, ChildOrderOfEachKind) {
  // assign(call(x)) to t: assign, call, callee, argument, target.
  auto call = std::make_unique<FunctionCallNode>(Var("f"), Nodes(Var("x")), kNoSpan);
  // Taken before `call` is moved into the assignment: the move empties the local pointer but
  // leaves the nodes at their addresses.
  INode* callee = call->callee.get();
  INode* argument = call->args[0].get();
  INode* callNode = call.get();
  AssignNode assign(Var("t"), std::move(call), kNoSpan);
  EXPECT_EQ(Order(assign), (std::vector<INode*>{&assign, callNode, callee, argument, assign.target.get()}));

  // A call without callee is not visited, nor its arguments.
  FunctionCallNode bare(nullptr, Nodes(Var("x")), kNoSpan);
  // Not even the call node itself is reported, so the result is empty rather than holding `&bare`.
  EXPECT_TRUE(Order(bare).empty());

  // A switch: bodies, labels, default, subject.
  SwitchNode sw;
  sw.subject = Var("k");
  sw.caseLabels.push_back(Nodes(Int(1)));
  sw.caseBodies = Nodes(Block({}));
  sw.defaultBlock = Block({});
  EXPECT_EQ(Order(sw), (std::vector<INode*>{&sw, sw.caseBodies[0].get(), sw.caseLabels[0][0].get(),
                                            sw.defaultBlock.get(), sw.subject.get()}));

  // Range end before start; ternary condition last.
  RangeNode range;
  range.start = Int(0);
  range.end = Int(9);
  EXPECT_EQ(Order(range), (std::vector<INode*>{&range, range.end.get(), range.start.get()}));
  TernaryNode ternary;
  ternary.condition = Var("c");
  ternary.thenValue = Int(1);
  ternary.elseValue = Int(2);
  EXPECT_EQ(Order(ternary),
            (std::vector<INode*>{&ternary, ternary.thenValue.get(), ternary.elseValue.get(), ternary.condition.get()}));

  // An operand at the access's own position is left out.
  IndexNode same(Var("a"), std::make_unique<StringNode>("b", TokenSpan{4, 6}), TokenSpan{4, 6}, 1);
  // The operand was built with the access's span {4, 6}, so two visits are expected; `apart` below
  // expects three.
  EXPECT_EQ(Order(same), (std::vector<INode*>{&same, same.receiver.get()}));
  IndexNode apart(Var("a"), Int(0), TokenSpan{4, 6}, 0);
  EXPECT_EQ(Order(apart), (std::vector<INode*>{&apart, apart.receiver.get(), apart.operand.get()}));
}

TEST(OsselWalk, ClassMembersWithoutStaticDestructor) {
  ClassDef cls(TokenSpan{0, 1});
  cls.variables.push_back(std::make_unique<VariableDef>("v", nullptr, 0));
  auto f = std::make_unique<FunctionDef>(kNoSpan);
  f->params.push_back(std::make_unique<bpParam>("p", bpType::FromKind(ETypeKind::Int), kNoSpan));
  f->initializers.push_back({"base", Nodes(Int(1))});
  f->body = Block({});
  INode* param = f->params[0].get();
  INode* initArg = f->initializers[0].args[0].get();
  INode* body = f->body.get();
  INode* function = f.get();
  cls.functions.push_back(std::move(f));
  cls.destructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kDestructor);
  cls.staticDestructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kStaticDestructor);
  // The initializer argument comes between the parameter and the body. Both destructors are set,
  // yet just `destructor` is in the list.
  EXPECT_EQ(Order(cls),
            (std::vector<INode*>{&cls, cls.variables[0].get(), function, param, initArg, body, cls.destructor.get()}));
}

TEST(OsselWalk, LoweredLambdaWalksTheInnerBody) {
  ClassDef closure(TokenSpan{0, 1});
  auto inner = std::make_unique<FunctionNode>(kNoSpan);
  inner->isLowered = 1;
  inner->body = Block(Nodes(Var("written")));
  INode* innerBody = inner->body.get();
  auto call = std::make_unique<FunctionDef>(kNoSpan);
  call->name = "Call";
  call->body = Block(Nodes(std::make_unique<ReturnNode>(
      std::make_unique<FunctionCallNode>(std::move(inner), NodeList<>{}, kNoSpan), 0, kNoSpan)));
  closure.functions.push_back(std::move(call));
  FunctionNode lambda(kNoSpan);
  lambda.closureClass = &closure;
  lambda.params.push_back(std::make_unique<bpParam>("x", bpType::FromKind(ETypeKind::Int), kNoSpan));
  const std::vector<TVisit> visits = Visits(lambda);
  ASSERT_EQ(visits.size(), 4u);
  // The lambda is followed directly by the inner body, whose parent is the lambda and not `inner`.
  // The `Call` function, its return and the call in it get no visit, and the lambda's own
  // parameter comes last.
  EXPECT_EQ(visits[1].node, innerBody);
  EXPECT_EQ(visits[1].parent, &lambda);
  EXPECT_EQ(visits[3].node, lambda.params[0].get());
}

TEST(OsselWalk, ParentsAreStoredForEveryNode) {
  TEveryKindModule module = MakeEveryKindModule();
  ClassDef& cls = *module.classes.front();
  BlockNode caller;
  WalkCallback link = [](INode* parent, INode& node) { node.parent = parent; };
  cls.Walk(&caller, link);
  EXPECT_EQ(cls.parent, &caller);
  std::map<INode*, INode*> parents;
  // A node visited twice would keep its last parent here, just as `link` overwrites the field, so
  // the two stay comparable. The map also makes the count below one of distinct nodes.
  for (const TVisit& v : Visits(cls, &caller)) parents[v.node] = v.parent;
  EXPECT_GT(parents.size(), 60u);
  for (const auto& [node, parent] : parents) EXPECT_EQ(node->parent, parent) << NodeKindName(node->kind);
}

TEST(OsselWalk, CallbacksChangingTheListBeingWalked) {
  // The second of three statements replaced by two: the second new one is
  // visited next, and the walk stops after three positions.
  BlockNode block;
  block.statements = Nodes(Var("a"), std::make_unique<BreakNode>(kNoSpan), Var("c"));
  INode* third = block.statements[2].get();
  std::vector<std::string> seen;
  WalkCallback replace = [&](INode* parent, INode& node) {
    if (node.kind == ENodeKind::VarNode) seen.push_back(static_cast<VarNode&>(node).name);
    if (node.kind != ENodeKind::BreakNode) return;
    auto& statements = static_cast<BlockNode*>(parent)->statements;
    // This destroys the break node that `node` refers to, so the callback must not read `node`
    // afterwards. The list goes from a, break, c to a, new1, new2, c; the walk goes on at index 2
    // and never reaches c at index 3.
    statements[1] = Var("new1");
    statements.insert(statements.begin() + 2, Var("new2"));
  };
  block.Walk(nullptr, replace);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "new2"}));
  EXPECT_EQ(block.statements.size(), 4u);
  EXPECT_EQ(block.statements[3].get(), third);

  // A callback that removes statements: the walk ends at the new end.
  BlockNode shrinking;
  shrinking.statements = Nodes(Var("a"), Var("b"), Var("c"), Var("d"));
  int visits = 0;
  WalkCallback remove = [&](INode* parent, INode& node) {
    ++visits;
    // The parent test has to come first: the first visit is the block itself, with a null parent,
    // and must not be cast to `VarNode`.
    if (parent == &shrinking && static_cast<VarNode&>(node).name == "a") {
      // Erasing from index 1 keeps "a", the node being visited, alive.
      shrinking.statements.erase(shrinking.statements.begin() + 1, shrinking.statements.end());
    }
  };
  shrinking.Walk(nullptr, remove);
  EXPECT_EQ(visits, 2);  // the block and "a"

  // An empty callback fails at the first visit.
  WalkCallback empty;
  IntNode leaf(1, kNoSpan);
  EXPECT_THROW(leaf.Walk(nullptr, empty), std::bad_function_call);
}
