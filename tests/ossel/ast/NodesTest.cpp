#include "ossel/ast/Nodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ProcessWide.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/NodeFactory.h"
#include "ossel/ast/ValueTypes.h"

namespace {

// A compile scope that keeps the reported messages.
class TRecordingScope : public ICompileScope {
 public:
  void ReportError(const INode* node, std::string_view message) override {
    errors.push_back({node, std::string(message)});
  }
  struct TError {
    const INode* node;
    std::string message;
  };
  std::vector<TError> errors;
};

// Counts live instances of a node class, to see each is deleted once.
int gLiveProbes = 0;
class TProbeNode : public NullNode {
 public:
  TProbeNode() { ++gLiveProbes; }
  ~TProbeNode() override { --gLiveProbes; }
};

int gLiveFunctions = 0;
class TProbeFunction : public FunctionDef {
 public:
  explicit TProbeFunction(std::string functionName) : FunctionDef(TokenSpan{1, 2}) {
    name = std::move(functionName);
    ++gLiveFunctions;
  }
  ~TProbeFunction() override { --gLiveFunctions; }
};

TEST(OsselNodes, EveryKindHasItsNumberAndStatementMark) {
  const std::vector<uint32_t> statements = {14, 16, 18, 21, 22, 23, 24, 25, 26, 29, 30, 31, 34, 35};
  for (uint32_t k = 0; k < kNodeKindCount; ++k) {
    const std::unique_ptr<INode> node = MakeNodeOfKind(k);
    ASSERT_NE(node, nullptr) << "kind " << k;
    EXPECT_EQ(static_cast<uint32_t>(node->kind), k);
    const bool statement = std::find(statements.begin(), statements.end(), k) != statements.end();
    EXPECT_EQ(node->isStatement, statement ? 1 : 0) << NodeKindName(node->kind);
    EXPECT_EQ(node->span, kNoSpan);
    EXPECT_EQ(node->parent, nullptr);
  }
  EXPECT_EQ(MakeNodeOfKind(44), nullptr);
  EXPECT_EQ(MakeNodeOfKind(100), nullptr);
  EXPECT_STREQ(NodeKindName(ENodeKind::DefaultNode), "DefaultNode");
  // The producers' constructors set the same marks.
  EXPECT_EQ(ReturnNode(nullptr, 0, {3, 4}).isStatement, 1);
  EXPECT_EQ(IsNode(nullptr, "x", nullptr, {1, 1}).isStatement, 1);
  EXPECT_EQ(IsNode().kind, ENodeKind::IsNode);
  EXPECT_EQ(AsNode().kind, ENodeKind::AsNode);
  EXPECT_EQ(IndexNode(nullptr, nullptr, {5, 6}, 1).isStatement, 0);
}

TEST(OsselNodes, InitialValuesOfTheWorkingFields) {
  FunctionDef function;
  EXPECT_EQ(function.specialKind, -1);
  EXPECT_EQ(function.vtableIndex, -1);
  EXPECT_EQ(function.registrationNumber, -1);
  bpCapture capture("x", 1, bpCapture::kWeak, {2, 2});
  EXPECT_EQ(capture.declarationSlot, -1);
  EXPECT_EQ(capture.slot, -1);
  EXPECT_EQ(capture.refMode, 2);
  FieldDef property;
  EXPECT_EQ(property.isInstance, 1);
  EXPECT_EQ(property.vtableIndex, -1);
  IFunctionDef method;
  EXPECT_EQ(method.slotIndex, -1);
  SwitchNode switchNode;
  EXPECT_EQ(switchNode.labelNumber, -1);
  ClassDef cls;
  EXPECT_EQ(cls.memberTable.BucketCount(), 128u);
  EXPECT_TRUE(cls.Extras().elementType.IsEmpty());
  EXPECT_EQ(cls.generationState, -2);
  OverloadNode empty;
  EXPECT_TRUE(empty.functions.empty());
  EXPECT_EQ(empty.span, kNoSpan);
}

TEST(OsselNodes, AddFunctionPutsNewFunctionsFirstAndOnce) {
  OverloadNode set;
  auto f = std::make_unique<FunctionDef>(TokenSpan{1, 1});
  auto g = std::make_unique<FunctionDef>(TokenSpan{2, 2});
  FunctionDef* const fp = f.get();
  FunctionDef* const gp = g.get();
  EXPECT_TRUE(set.AddFunction(f));
  EXPECT_TRUE(set.AddFunction(g));
  // f again: the same function, already held; nothing changes.
  std::unique_ptr<FunctionDef> again(fp);
  EXPECT_FALSE(set.AddFunction(again));
  EXPECT_EQ(again.release(), fp);
  ASSERT_EQ(set.functions.size(), 2u);
  EXPECT_EQ(set.functions[0].get(), gp);
  EXPECT_EQ(set.functions[1].get(), fp);

  OverloadNode withFirst(std::make_unique<FunctionDef>());
  EXPECT_EQ(withFirst.functions.size(), 1u);
  EXPECT_EQ(withFirst.span, kNoSpan);
}

TEST(OsselNodes, SignaturesOfNativeAndGeneratedFunctions) {
  int entry = 0;
  const FunctionDef none("Count", &entry, bpType::FromKind(ETypeKind::Int));
  EXPECT_EQ(none.signature.kind, ETypeKind::FuncPtr);
  ASSERT_EQ(none.signature.arguments.size(), 1u);
  EXPECT_EQ(none.signature.arguments[0].kind, ETypeKind::Int);
  EXPECT_EQ(none.Code().nativeEntry, &entry);
  EXPECT_EQ(none.specialKind, -1);
  EXPECT_EQ(none.isVirtual, 0);

  const bpType i = bpType::FromKind(ETypeKind::Int);
  const FunctionDef seven("Seven", &entry, bpType::FromKind(ETypeKind::Void), i, i, i, i, i, i,
                          bpType::FromKind(ETypeKind::String));
  ASSERT_EQ(seven.signature.arguments.size(), 8u);
  EXPECT_EQ(seven.signature.arguments[6].kind, ETypeKind::String);
  EXPECT_EQ(seven.signature.arguments.back().kind, ETypeKind::Void);  // the result is last
  EXPECT_EQ(seven.signature.GetName(false), "FuncPtr<int,int,int,int,int,int,string,void>");

  const FunctionDef generated("Clone", bpType::ObjectType("Foo", 0));
  EXPECT_EQ(generated.isVirtual, 1);
  EXPECT_EQ(generated.Code().nativeEntry, nullptr);
  EXPECT_EQ(generated.signature.GetName(false), "MemFuncPtr<Foo>");

  const IFunctionDef method("Fill", bpType::FromKind(ETypeKind::Void), i, bpType::FromKind(ETypeKind::Float));
  EXPECT_EQ(method.signature.GetName(false), "MemFuncPtr<int,float>");  // resolution appends the result
  EXPECT_EQ(method.returnType.kind, ETypeKind::Void);

  ClassDef owner;
  const FunctionDef destructor(&owner, FunctionDef::kDestructor);
  EXPECT_EQ(destructor.owner, &owner);
  EXPECT_EQ(destructor.specialKind, 1);
  EXPECT_TRUE(destructor.name.empty());

  const FieldDef readOnly("Name", bpType::FromKind(ETypeKind::String), &entry, nullptr, 1);
  EXPECT_EQ(readOnly.isReadOnly, 1);
  EXPECT_EQ(readOnly.registrationNumber, -1);
  const FieldDef writable("Name", bpType::FromKind(ETypeKind::String), &entry, &entry, 0);
  EXPECT_EQ(writable.isReadOnly, 0);
  EXPECT_EQ(writable.isInstance, 0);
}

TEST(OsselNodes, ClassesWithoutSourceAreBuiltIn) {
  EXPECT_EQ(ClassDef().isBuiltin, 1);
  EXPECT_EQ(ClassDef(TokenSpan{-1, -1}).isBuiltin, 1);
  EXPECT_EQ(ClassDef(TokenSpan{-1, 7}).isBuiltin, 1);
  EXPECT_EQ(ClassDef(TokenSpan{0, 9}).isBuiltin, 0);
  EXPECT_EQ(ClassDef(TokenSpan{12, 40}).isBuiltin, 0);
}

TEST(OsselNodes, ArrayClassesFallBackToTheBuiltInArray) {
  TProcessWideScope<OsselGlobalTables> scope;
  OsselGlobalTables& globals = TProcessWide<OsselGlobalTables>::Instance();
  ASSERT_EQ(*globals.classes.Lookup("Array"), &globals.ArrayClass());
  EXPECT_EQ(globals.ArrayClass().isBuiltin, 1);
  FunctionDef len(TokenSpan{1, 1});
  globals.ArrayClass().memberTable.At("Len") = &len;
  ClassDef intArray;
  intArray.name = "int[]";
  ClassDef plain;
  plain.name = "Foo";
  EXPECT_EQ(intArray.FindMember("Len"), &len);
  EXPECT_EQ(plain.FindMember("Len"), nullptr);
  EXPECT_EQ(intArray.FindMember("Missing"), nullptr);
}

TEST(OsselNodes, ClassDeletesOverloadedFunctionsOnce) {
  gLiveFunctions = 0;
  {
    auto cls = std::make_unique<ClassDef>(TokenSpan{0, 30});
    auto first = std::make_unique<TProbeFunction>("Run");
    auto second = std::make_unique<TProbeFunction>("Run");
    // The functions belong to the class's list; the member table's overload
    // set names them too.
    auto set = std::make_unique<OverloadNode>();
    std::unique_ptr<FunctionDef> a(first.get()), b(second.get());
    ASSERT_TRUE(set->AddFunction(a));
    ASSERT_TRUE(set->AddFunction(b));
    cls->functions.push_back(std::move(first));
    cls->functions.push_back(std::move(second));
    cls->memberTable.At("Run") = set.get();
    cls->memberNodes.push_back(std::move(set));
    // A constructor set owns its functions.
    cls->constructors = std::make_unique<OverloadNode>(std::make_unique<TProbeFunction>(""));
    EXPECT_EQ(gLiveFunctions, 3);
  }
  EXPECT_EQ(gLiveFunctions, 0);  // LeakSanitizer and ASan see the rest
}

TEST(OsselNodes, ConstructionSharesTheCallsArguments) {
  gLiveProbes = 0;
  {
    NodeList<> args;
    args.push_back(std::make_unique<TProbeNode>());
    args.push_back(std::make_unique<TProbeNode>());
    FunctionCallNode call(std::make_unique<VarNode>("Foo", TokenSpan{0, 0}, 0), std::move(args), TokenSpan{0, 4});
    call.MakeConstruction(bpType::ObjectType("Foo", 0));
    ASSERT_NE(call.Construction(), nullptr);
    ASSERT_EQ(call.Construction()->args.size(), 2u);
    EXPECT_EQ(call.Construction()->args[0].get(), call.args[0].get());
    EXPECT_EQ(call.Construction()->type.name, "Foo");
    EXPECT_EQ(call.Construction()->span, call.span);
    call.MakeConstruction(bpType::ObjectType("Bar", 0));  // made again: still shared
    EXPECT_EQ(gLiveProbes, 2);
  }
  EXPECT_EQ(gLiveProbes, 0);
}

TEST(OsselNodes, NewClassNodeOwnsItsClassUntilResolved) {
  gLiveFunctions = 0;
  {
    NewClassNode unresolved;
    unresolved.classDef = new ClassDef(TokenSpan{3, 9});
    unresolved.classDef->functions.push_back(std::make_unique<TProbeFunction>("Call"));
  }
  EXPECT_EQ(gLiveFunctions, 0);
  auto table = std::make_unique<ClassDef>(TokenSpan{3, 9});
  {
    NewClassNode resolved;
    resolved.classDef = table.get();
    resolved.type = bpType::ObjectType("Anon1", 0);  // the class table now holds it
  }
  EXPECT_EQ(table->kind, ENodeKind::ClassDef);  // still alive (ASan would report otherwise)
}

TEST(OsselNodes, AbsentChildrenAreNull) {
  BranchNode branch(std::make_unique<BoolNode>(1, TokenSpan{1, 1}), std::make_unique<BlockNode>(), nullptr,
                    TokenSpan{0, 5});
  EXPECT_EQ(branch.elseBlock, nullptr);
  ReturnNode bare(nullptr, 0, TokenSpan{2, 2});
  EXPECT_EQ(bare.value, nullptr);
  EXPECT_TRUE(bare.GetType().IsEmpty());
  ReturnNode withValue(std::make_unique<IntNode>(3, TokenSpan{3, 3}), 0, TokenSpan{2, 3});
  EXPECT_EQ(withValue.GetType().kind, ETypeKind::Int);
  VariableDef untyped("v", nullptr, 0);
  EXPECT_TRUE(untyped.GetType().IsEmpty());
}

TEST(OsselNodes, PlainInterpolationPartsStayAndSetNoBit) {
  TRecordingScope scope;
  StringNode text("", TokenSpan{0, 6});
  text.EditInterpolation().parts.push_back(std::make_unique<StringNode>("a", kNoSpan));
  text.EditInterpolation().parts.push_back(std::make_unique<StringNode>("b", kNoSpan));
  text.EditInterpolation().formats = {"", ""};
  INode* const first = text.Interpolation().parts[0].get();
  EXPECT_TRUE(text.Resolve(scope));
  EXPECT_EQ(text.Interpolation().parts[0].get(), first);
  ASSERT_EQ(text.Interpolation().wrapped.size(), 2u);
  EXPECT_FALSE(text.Interpolation().wrapped[0]);
  EXPECT_FALSE(text.Interpolation().wrapped[1]);
  EXPECT_TRUE(scope.errors.empty());
}

TEST(OsselNodes, OtherInterpolationPartsBecomeToStringCalls) {
  TRecordingScope scope;
  StringNode text("", TokenSpan{0, 9});
  text.EditInterpolation().parts.push_back(std::make_unique<IntNode>(5, TokenSpan{2, 2}));
  text.EditInterpolation().parts.push_back(std::make_unique<StringNode>("x", TokenSpan{4, 4}));
  text.EditInterpolation().parts.push_back(std::make_unique<FloatNode>(1.5f, TokenSpan{6, 7}));
  text.EditInterpolation().formats = {"", "08", "0.00"};
  EXPECT_TRUE(text.Resolve(scope));
  ASSERT_EQ(text.Interpolation().wrapped, (std::vector<bool>{true, true, true}));
  auto& call = static_cast<FunctionCallNode&>(*text.Interpolation().parts[2]);
  ASSERT_EQ(call.kind, ENodeKind::FunctionCallNode);
  EXPECT_EQ(call.span, (TokenSpan{6, 7}));
  auto& access = static_cast<IndexNode&>(*call.callee);
  EXPECT_EQ(access.isMember, 1);
  EXPECT_EQ(access.span, (TokenSpan{6, 7}));
  EXPECT_EQ(access.receiver->kind, ENodeKind::FloatNode);
  EXPECT_EQ(static_cast<StringNode&>(*access.operand).text, "ToString");
  EXPECT_EQ(access.operand->span, kNoSpan);
  ASSERT_EQ(call.args.size(), 1u);
  EXPECT_EQ(static_cast<StringNode&>(*call.args[0]).text, "%0.00");
  EXPECT_EQ(static_cast<FunctionCallNode&>(*text.Interpolation().parts[0]).args.size(), 0u);

  // A wide literal keeps a wide-string part.
  StringNode wide("", TokenSpan{0, 3});
  wide.isWide = 1;
  auto inner = std::make_unique<StringNode>("w", kNoSpan);
  inner->isWide = 1;
  wide.EditInterpolation().parts.push_back(std::move(inner));
  wide.EditInterpolation().formats = {""};
  EXPECT_TRUE(wide.Resolve(scope));
  EXPECT_FALSE(wide.Interpolation().wrapped[0]);
  EXPECT_EQ(wide.GetType().name, "wstring");
}

// A literal's text: short texts are the pool's one copy, longer ones each
// literal's own, and neither a copy, a clone, an assignment from the text
// itself nor the freeing of the first literal leaves a text dangling.
TEST(OsselNodes, LiteralTextsShortSharedLongOwned) {
  const struct {
    std::string text;
    bool shared;
  } cases[] = {
      {"", true},
      {"Add", true},
      {std::string(LiteralText::kLongestPooled, 's'), true},
      {std::string(LiteralText::kLongestPooled + 1, 'l'), false},
      {std::string("long\0text ", 10) + std::string(200, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    auto first = std::make_unique<StringNode>(c.text, kNoSpan);
    StringNode second(c.text, kNoSpan);
    EXPECT_EQ(first->text.str(), c.text);
    EXPECT_EQ(first->text.data() == second.text.data(), c.shared);
    LiteralText copy = first->text;
    std::unique_ptr<INode> clone = first->Clone({}, {});
    first.reset();
    EXPECT_EQ(copy.str(), c.text);
    ASSERT_TRUE(clone);
    EXPECT_EQ(static_cast<StringNode&>(*clone).text.str(), c.text);
    second.text = second.text.str();
    EXPECT_EQ(second.text.str(), c.text);
    if (!c.text.empty()) {
      second.text = std::string_view(second.text).substr(1);
      EXPECT_EQ(second.text.str(), c.text.substr(1));
    }
    copy = second.text;
    EXPECT_EQ(copy.str(), second.text.str());
  }
}

// A rarely filled vector reads as its vector through every change: one
// emptied by any of them reads as empty again, and a copy is a vector of
// its own (a change to the copy leaves the first as it was).
TEST(OsselNodes, RareVectorsReadAsTheirVectors) {
  using Names = NodeVector<std::string>;
  const struct {
    const char* what;
    void (*change)(RareVector<std::string>&);
    Names expected;
  } cases[] = {
      {"untouched", [](RareVector<std::string>&) {}, {}},
      {"push_back", [](RareVector<std::string>& v) { v.push_back("T"); }, {"T"}},
      {"list",
       [](RareVector<std::string>& v) {
         v = {"K", "V"};
       },
       {"K", "V"}},
      {"vector", [](RareVector<std::string>& v) { v = Names{"A"}; }, {"A"}},
      {"emptied by assignment",
       [](RareVector<std::string>& v) {
         v = {"K"};
         v = Names{};
       },
       {}},
      {"resized",
       [](RareVector<std::string>& v) {
         v.resize(2);
         v[1] = "U";
       },
       {"", "U"}},
      {"resized to 0",
       [](RareVector<std::string>& v) {
         v = {"K"};
         v.resize(0);
       },
       {}},
      {"cleared",
       [](RareVector<std::string>& v) {
         v.push_back("T");
         v.clear();
       },
       {}},
      {"reserved",
       [](RareVector<std::string>& v) {
         v.reserve(0);
         v.reserve(4);
       },
       {}},
      {"edited", [](RareVector<std::string>& v) { v.Edit().push_back("E"); }, {"E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RareVector<std::string> names;
    c.change(names);
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(names.size(), c.expected.size());
    EXPECT_EQ(names.empty(), c.expected.empty());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              std::vector<std::string>(c.expected.begin(), c.expected.end()));
    RareVector<std::string> copy = names;
    copy.push_back("more");
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(copy.size(), c.expected.size() + 1);
    EXPECT_EQ(copy.back(), "more");
    names = copy;
    EXPECT_EQ(names, copy);
  }
}

TEST(OsselNodes, DefaultMakeAssignableReportsUnlessQuiet) {
  TRecordingScope scope;
  IntNode literal(1, TokenSpan{4, 4});
  EXPECT_FALSE(literal.MakeAssignable(scope, true));
  EXPECT_TRUE(scope.errors.empty());
  EXPECT_FALSE(literal.MakeAssignable(scope, false));
  ASSERT_EQ(scope.errors.size(), 1u);
  EXPECT_EQ(scope.errors[0].message, "node is not a reference");
  EXPECT_EQ(scope.errors[0].node, &literal);
}

TEST(OsselNodes, TheBaseOperations) {
  TRecordingScope scope;
  LocalNode block;  // a kind that keeps every base operation
  EXPECT_TRUE(block.Resolve(scope));
  EXPECT_FALSE(block.AlwaysReturns());
  EXPECT_TRUE(block.GetType().IsEmpty());
  EXPECT_EQ(block.GetReceiver(), nullptr);
  EXPECT_EQ(block.Clone({}, {}), nullptr);
  EXPECT_EQ(block.PrintSource(0), "");
  int visits = 0;
  WalkCallback count = [&](INode* parent, INode& node) {
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(&node, &block);
    ++visits;
  };
  block.Walk(nullptr, count);
  EXPECT_EQ(visits, 1);
  auto receiver = std::make_unique<VarNode>("a", TokenSpan{0, 0}, 0);
  INode* const r = receiver.get();
  IndexNode access(std::move(receiver), std::make_unique<StringNode>("b", TokenSpan{2, 2}), TokenSpan{0, 2}, 1);
  EXPECT_EQ(access.GetReceiver(), r);
}

TEST(OsselNodes, EnumEntriesCarryTheirValueNodes) {
  EnumDef colors;
  colors.AddEntry("Red", 0);
  colors.AddEntry("Blue", 4);
  ASSERT_EQ(colors.entries.size(), 2u);
  EXPECT_EQ(colors.entries[1].valueNode->value, 4);
  EXPECT_EQ(colors.entries[1].valueNode->span, kNoSpan);
}

TEST(OsselNodes, BoxesReleaseTheirValueThroughTheRecord) {
  static int released = 0;
  static void* seen = nullptr;
  released = 0;
  ValueTypeRecord inlineRecord;
  void (*release)(void*) = [](void* value) {
    ++released;
    seen = value;
  };
  inlineRecord.release = reinterpret_cast<void*>(release);
  {
    auto box = std::make_unique<BoxClass>(&inlineRecord);
    void* const expected = box->value.data();
    box.reset();
    EXPECT_EQ(seen, expected);
  }
  ValueTypeRecord pointerRecord = inlineRecord;
  pointerRecord.byPointer = 1;
  int target = 0;
  {
    BoxClass box(&pointerRecord);
    int* p = &target;
    std::memcpy(box.value.data(), &p, sizeof p);
  }
  EXPECT_EQ(seen, &target);
  { BoxClass none(nullptr); }
  EXPECT_EQ(released, 2);
}

// Node memory: nodes outlive the thread that made them, may be freed on
// another one, and blocks emptied by one module serve the next.
TEST(OsselNodes, NodesMayBeFreedOnAnotherThreadAndOutliveTheirMaker) {
  std::vector<std::unique_ptr<IntNode>> kept;
  for (int i = 0; i < 5000; ++i) kept.push_back(std::make_unique<IntNode>(i, kNoSpan));
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<INode>> module;
    for (int i = 0; i < 40000; ++i) module.push_back(std::make_unique<IntNode>(-i, kNoSpan));
    module.push_back(std::make_unique<ClassDef>());
    std::thread([&module] { module.clear(); }).join();
  }
  std::unique_ptr<INode> survivor;
  std::thread([&survivor] { survivor = std::make_unique<VarNode>(std::string(40, 'v'), kNoSpan, 0); }).join();
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(kept[static_cast<size_t>(i)]->value, i);
  EXPECT_EQ(static_cast<VarNode*>(survivor.get())->name, std::string(40, 'v'));
}

// The frees a thread counts on its own (in the block it carves from, and
// runs of frees in one other block) never let a block go while a node or a
// list array in it lives: in each order of freeing, all but about one node
// a block are freed, many modules are then made and freed over the emptied
// blocks, and the kept values are still there.
TEST(OsselNodes, BlocksStayWhileAnyNodeOrListInThemLives) {
  enum EOrder { kInOrder, kFromBothEnds, kOnAnotherThread };
  for (const EOrder order : {kInOrder, kFromBothEnds, kOnAnotherThread}) {
    SCOPED_TRACE(order);
    constexpr size_t kNodes = 200000;
    constexpr size_t kKeepEvery = 4099;  // one or two an IntNode block
    std::vector<std::unique_ptr<IntNode>> nodes;
    NodeList<IntNode> grown;  // its arrays come and go among the nodes
    for (size_t i = 0; i < kNodes; ++i) {
      auto madeAndFreed = std::make_unique<IntNode>(-1, kNoSpan);
      nodes.push_back(std::make_unique<IntNode>(static_cast<int32_t>(i), kNoSpan));
      if (i % 1000 == 0) grown.push_back(std::make_unique<IntNode>(static_cast<int32_t>(i), kNoSpan));
    }
    auto freeAllButKept = [&nodes, order] {
      for (size_t k = 0; k < kNodes; ++k) {
        const size_t i = order == kFromBothEnds ? (k % 2 == 0 ? k / 2 : kNodes - 1 - k / 2) : k;
        if (i % kKeepEvery != 0) nodes[i].reset();
      }
    };
    if (order == kOnAnotherThread) {
      std::thread(freeAllButKept).join();
    } else {
      freeAllButKept();
    }
    for (int round = 0; round < 4; ++round) {
      NodeList<> module;
      for (int i = 0; i < 50000; ++i) module.push_back(std::make_unique<IntNode>(-100 - i, kNoSpan));
    }
    for (size_t i = 0; i < kNodes; i += kKeepEvery) ASSERT_EQ(nodes[i]->value, static_cast<int32_t>(i)) << i;
    for (size_t i = 0; i < grown.size(); ++i) ASSERT_EQ(grown[i]->value, static_cast<int32_t>(i * 1000)) << i;
  }
}

// Nodes and list arrays (some past 4 KiB, which the heap serves) that a
// thread's own thread-local objects free at its exit, before and after the
// node memory has given up the thread's block; the nodes the thread made
// and left to the main thread keep their values while later modules reuse
// the emptied blocks.
struct THeldAtExit {
  NodeList<IntNode> list;
  std::vector<std::unique_ptr<INode>> nodes;
};
THeldAtExit& HeldBeforeNodeMemory() {
  thread_local THeldAtExit held;  // made first: its destructor runs last
  return held;
}
THeldAtExit& HeldAfterNodeMemory() {
  thread_local THeldAtExit held;  // made after the thread's first node: destroyed first
  return held;
}

TEST(OsselNodes, NodesFreedAtTheirThreadsExitLeaveOtherNodesIntact) {
  constexpr int kNodes = 60000;  // some blocks of IntNodes
  std::vector<std::unique_ptr<IntNode>> kept;
  std::thread([&kept] {
    HeldBeforeNodeMemory();
    for (int i = 0; i < kNodes; ++i) {
      auto node = std::make_unique<IntNode>(i, kNoSpan);
      if (i % 3 == 0) {
        kept.push_back(std::move(node));
      } else {
        THeldAtExit& held = i % 3 == 1 ? HeldBeforeNodeMemory() : HeldAfterNodeMemory();
        if (i % 5 == 0) {
          held.list.push_back(std::move(node));  // arrays past 4 KiB as the list grows
        } else {
          held.nodes.push_back(std::move(node));
        }
      }
    }
  }).join();
  for (int round = 0; round < 4; ++round) {
    NodeList<> module;
    for (int i = 0; i < 50000; ++i) module.push_back(std::make_unique<IntNode>(-1 - i, kNoSpan));
    std::thread([&module] { module.clear(); }).join();
  }
  ASSERT_EQ(kept.size(), static_cast<size_t>(kNodes / 3));
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i]->value, static_cast<int32_t>(i * 3)) << i;
}

#if PEL_NODE_ARENA
// Nodes freed while a reuse scope is alive give their memory to the next
// nodes of their size, and only then; the blocks they lie in still go back
// whole once the scope has ended.
TEST(OsselNodeReuse, FreedNodesGoToTheNextOfTheirSizeWhileAScopeIsAlive) {
  constexpr int kNodes = 30000;  // several blocks
  std::vector<std::unique_ptr<IntNode>> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<IntNode>(i, kNoSpan));
  std::vector<std::unique_ptr<IntNode>> made;
  {
    TNodeReuseScope outer;
    std::set<const void*> freed;
    {
      TNodeReuseScope inner;  // its end leaves the outer one's kept nodes kept
      for (int i = 0; i < kNodes; i += 2) {
        freed.insert(nodes[i].get());
        nodes[i].reset();
      }
    }
    for (int i = 0; i < kNodes / 2; ++i) {
      made.push_back(std::make_unique<IntNode>(-1 - i, kNoSpan));
      ASSERT_EQ(freed.count(made.back().get()), 1u) << i;
    }
    // None left of the size: the next is carved.
    made.push_back(std::make_unique<IntNode>(-1, kNoSpan));
    EXPECT_EQ(freed.count(made.back().get()), 0u);
  }
  const void* freedAfter = nodes[1].get();
  nodes[1].reset();
  EXPECT_NE(std::make_unique<IntNode>(7, kNoSpan).get(), freedAfter);
  for (int i = 3; i < kNodes; i += 2) ASSERT_EQ(nodes[i]->value, i) << i;
  for (size_t i = 0; i + 1 < made.size(); ++i) ASSERT_EQ(made[i]->value, -1 - static_cast<int32_t>(i)) << i;
}

// Which kept memory a new node takes: that of a node of its size (in
// granules) alone.
TEST(OsselNodeReuse, ANewNodeTakesKeptMemoryOfItsSizeAlone) {
  struct TCase {
    size_t kept;
    size_t made;
    bool taken;
  };
  const TCase cases[] = {
      {56, 56, true},  {56, 50, true}, {64, 56, false},  {56, 64, false},
      {48, 56, false}, {8, 8, true},   {512, 512, true}, {520, 520, false},
  };
  for (const TCase& c : cases) {
    TNodeReuseScope reuse;
    void* kept = node_memory_detail::New(c.kept);
    node_memory_detail::Free(kept, c.kept);
    void* made = node_memory_detail::New(c.made);
    EXPECT_EQ(made == kept, c.taken) << c.kept << " kept, " << c.made << " made";
    node_memory_detail::Free(made, c.made);
  }
}

TEST(OsselNodeReuse, BlocksOfNodesKeptInAScopeGoBackWholeAfterIt) {
  // One thread fills blocks and frees every node, half of them in a scope;
  // once the scope has ended and the thread left, every block is back in
  // the cache (most recent first), so another thread making as many nodes
  // carves from those blocks and no others.
  constexpr int kNodes = 40000;
  auto blocksOf = [](const std::vector<std::unique_ptr<IntNode>>& nodes) {
    std::set<uintptr_t> blocks;
    for (const auto& node : nodes)
      blocks.insert(reinterpret_cast<uintptr_t>(node.get()) & ~(uintptr_t{node_memory_detail::kBlockBytes} - 1));
    return blocks;
  };
  std::set<uintptr_t> freed;
  std::thread([&] {
    std::vector<std::unique_ptr<IntNode>> nodes;
    for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<IntNode>(i, kNoSpan));
    freed = blocksOf(nodes);
    for (int i = 0; i < kNodes; i += 2) nodes[i].reset();
    TNodeReuseScope reuse;
    nodes.clear();
  }).join();
  std::set<uintptr_t> taken;
  std::thread([&] {
    std::vector<std::unique_ptr<IntNode>> nodes;
    for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<IntNode>(i, kNoSpan));
    taken = blocksOf(nodes);
  }).join();
  EXPECT_GT(freed.size(), 2u);
  EXPECT_EQ(taken, freed);
}
#endif

}  // namespace
