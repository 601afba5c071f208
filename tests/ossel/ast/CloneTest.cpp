// Cloning: a plain copy stores and prints like its source; template substitution of
// types, variable names and a method's own template parameters; the fields
// resolution sets start at their defaults.
#include <gtest/gtest.h>

#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"
#include "tests/ossel/ast/StoredCodeTestSupport.h"

namespace {

// Gives a node's stored form as bytes, so that two trees can be compared without a comparison
// operator for each node kind.
std::vector<uint8_t> Stored(INode& node) {
  CodeBuffer buffer;
  node.Serialize(buffer);
  return buffer.Bytes();
}

// Clones a node and casts the copy to the type the caller names. The kind is compared first
// because the static_cast itself checks nothing. A null clone is reported as a failure and handed
// back as null.
template <typename T>
std::unique_ptr<T> CloneAs(INode& node, const std::vector<std::string>& names = {},
                           const std::vector<bpType>& types = {}) {
  std::unique_ptr<INode> copy = node.Clone(names, types);
  EXPECT_NE(copy, nullptr);
  EXPECT_EQ(copy ? copy->kind : ENodeKind::NullNode, node.kind);
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

// Names and types run in parallel: the name at a position is replaced by the type at the same
// position, here T by int.
const std::vector<std::string> kT = {"T"};
const std::vector<bpType> kInt = {bpType::FromKind(ETypeKind::Int)};

}  // namespace

TEST(OsselClone, PlainCopyStoresLikeItsSource) {
  TEveryKindModule module = MakeEveryKindModule();
  ClassDef& cls = *module.classes.front();
  FunctionDef& function = *cls.functions.front();
  // A compiler temporary has no clone: take the statement holding one out.
  auto& statements = static_cast<BlockNode&>(*function.body).statements;
  std::erase_if(statements, [](const std::unique_ptr<INode>& s) {
    return s->kind == ENodeKind::AssignNode && static_cast<AssignNode&>(*s).value->kind == ENodeKind::LocalNode;
  });
  // The members are cloned one by one because the class that holds them has no clone of its own.
  std::vector<INode*> members = {&function,
                                 cls.interfaceMethods.front().get(),
                                 cls.properties.front().get(),
                                 cls.variables.front().get(),
                                 cls.constructors.get(),
                                 cls.destructor.get()};
  for (INode* member : members) {
    std::unique_ptr<INode> copy = CloneAs<INode>(*member);
    ASSERT_NE(copy, nullptr);
    // Stored bytes and printed source are compared separately, since a field may show up in one
    // form and not in the other. The span is checked on its own as well.
    EXPECT_EQ(Stored(*copy), Stored(*member)) << NodeKindName(member->kind);
    EXPECT_EQ(copy->PrintSource(2), member->PrintSource(2)) << NodeKindName(member->kind);
    EXPECT_EQ(copy->span, member->span);
  }
}

// A node kind without a clone answers with null, so a caller that clones arbitrary nodes has to
// test the result.
TEST(OsselClone, KindsWithoutCloneGiveNull) {
  ClassDef cls(TokenSpan{0, 1});
  EnumDef enumeration;
  ExtensionDef extension;
  LocalNode local;
  for (INode* node : std::vector<INode*>{&cls, &enumeration, &extension, &local}) {
    EXPECT_EQ(node->Clone({}, {}), nullptr) << NodeKindName(node->kind);
  }
}

TEST(OsselClone, TemplateParametersAreSubstituted) {
  // VarNode T -> int, at the same position.
  VarNode t("T", TokenSpan{3, 3}, 0);
  // Just the stored mark is set here, yet the copy has isRef set too: cloning derives the working
  // flag from the stored one.
  t.storedIsRef = 1;
  auto tCopy = CloneAs<VarNode>(t, kT, kInt);
  EXPECT_EQ(tCopy->name, "int");
  EXPECT_EQ(tCopy->span, (TokenSpan{3, 3}));
  EXPECT_TRUE(tCopy->storedIsRef && tCopy->isRef);
  // Substitution compares the whole name, so "Tx" is left alone although it begins with T.
  VarNode other("Tx", kNoSpan, 0);
  EXPECT_EQ(CloneAs<VarNode>(other, kT, kInt)->name, "Tx");
  // A reference-marked argument type names itself with "ref ".
  bpType refFoo = bpType::ObjectType("Foo", 1);
  EXPECT_EQ(CloneAs<VarNode>(t, kT, {refFoo})->name, "ref Foo");

  // A parameter of type T gets int; List<T> becomes List<int> with its class cleared.
  bpParam param("p", bpType::ObjectType("T", 0), kNoSpan);
  EXPECT_EQ(CloneAs<bpParam>(param, kT, kInt)->type.kind, ETypeKind::Int);
  ClassDef listClass(TokenSpan{0, 1});
  // Builds List<T> in steps: an object type with T as its argument, then its name and class. The
  // substitution has to reach the nested argument, not just the outer type.
  VarDefNode list(std::make_unique<bpType>(bpType::WithArgument(ETypeKind::Object, bpType::ObjectType("T", 0))), "l",
                  nullptr, kNoSpan, 0);
  list.type->name = "List";
  list.type->classDef = &listClass;
  auto listCopy = CloneAs<VarDefNode>(list, kT, kInt);
  EXPECT_EQ(listCopy->type->GetName(false), "List<int>");
  EXPECT_EQ(listCopy->type->classDef, nullptr);
  // ref T by a plain class type stays a reference.
  bpParam refParam("r", bpType::ObjectType("T", 1), kNoSpan);
  // Door is given without a reference mark, so the mark on the copy can come from the parameter's
  // own "ref T" alone.
  auto refCopy = CloneAs<bpParam>(refParam, kT, {bpType::ObjectType("Door", 0)});
  EXPECT_EQ(refCopy->type.name, "Door");
  EXPECT_TRUE(refCopy->type.isRef);
  // An absent written type stays absent.
  VarDefNode inferred(nullptr, "v", Int(1), kNoSpan, 0);
  EXPECT_EQ(CloneAs<VarDefNode>(inferred, kT, kInt)->type, nullptr);
}

TEST(OsselClone, GenericMethodKeepsOnlyItsOwnParameters) {
  FunctionDef method(kNoSpan);
  method.name = "F";
  method.templateParams = {"U"};
  method.body = Block({});
  const std::vector<bpType> two = {bpType::FromKind(ETypeKind::Int), bpType::FromKind(ETypeKind::Float)};
  // A substituted name leaves the parameter list. Replacing T takes nothing from {U}, while
  // replacing both T and U empties it, so the copy is no longer generic.
  EXPECT_EQ(CloneAs<FunctionDef>(method, kT, kInt)->templateParams, NodeVector<std::string>{"U"});
  EXPECT_TRUE(CloneAs<FunctionDef>(method, {"T", "U"}, two)->templateParams.empty());
}

TEST(OsselClone, WrittenMarksSurviveAndResolvedFieldsStartEmpty) {
  WhileNode loop;
  loop.condition = std::make_unique<BoolNode>(1, kNoSpan);
  loop.isDoWhile = 1;
  loop.breakLabel = 4;
  auto loopCopy = CloneAs<WhileNode>(loop);
  EXPECT_EQ(loopCopy->isDoWhile, 1);
  // The break label is assigned after parsing, so the copy goes back to -1 instead of sharing
  // label 4 with its source. The do-while mark is part of the written code and stays.
  EXPECT_EQ(loopCopy->breakLabel, -1);
  EXPECT_EQ(loopCopy->body, nullptr);

  StringNode wide("w", kNoSpan);
  wide.isWide = 1;
  EXPECT_EQ(CloneAs<StringNode>(wide)->isWide, 1);

  VariableDef weak("v", nullptr, 12);
  weak.refMode = 2;
  weak.isOutlet = 1;
  weak.isGenerated = 1;
  auto weakCopy = CloneAs<VariableDef>(weak);
  // How the variable was written, its reference mode and outlet mark, carries over, while index
  // and isGenerated go back to zero.
  EXPECT_EQ(weakCopy->refMode, 2);
  EXPECT_EQ(weakCopy->isOutlet, 1);
  EXPECT_EQ(weakCopy->index, 0);
  EXPECT_EQ(weakCopy->isGenerated, 0);

  IndexNode member(Var("o"), std::make_unique<StringNode>("Make", kNoSpan), kNoSpan, 1);
  // Type arguments are substituted one at a time: T becomes int, and bool, which names no
  // parameter, passes through unchanged.
  member.EditTypeArguments() = {bpType::ObjectType("T", 0), bpType::FromKind(ETypeKind::Bool)};
  auto memberCopy = CloneAs<IndexNode>(member, kT, kInt);
  ASSERT_EQ(memberCopy->TypeArguments().size(), 2u);
  EXPECT_EQ(memberCopy->TypeArguments()[0].kind, ETypeKind::Int);
  EXPECT_EQ(memberCopy->TypeArguments()[1].kind, ETypeKind::Bool);

  // The stored bytes and the written marks are copied, the resolution's
  // marks are not (the access's flags share bytes).
  const auto flags = [](const IndexNode& access) {
    return std::vector<int>{access.isMember, access.storedIsRef,   access.isRef,
                            access.optionalChain, access.forWrite, access.receiverResolved};
  };
  IndexNode marked(Var("a"), Var("i"), kNoSpan, 0);
  marked.storedIsRef = 2;
  marked.isRef = marked.optionalChain = marked.forWrite = marked.receiverResolved = 1;
  // The stored mark keeps its exact value of 2 rather than being reduced to 1. Of the four flags
  // set to 1, isRef and optionalChain survive, while forWrite and receiverResolved are reset.
  EXPECT_EQ(flags(*CloneAs<IndexNode>(marked)), (std::vector<int>{0, 2, 1, 1, 0, 0}));
  // Clearing one flag must leave the others in the shared bytes as they were, including the 2 in
  // storedIsRef.
  marked.optionalChain = 0;
  EXPECT_EQ(flags(marked), (std::vector<int>{0, 2, 1, 0, 1, 1}));

  IntNode asFloat(3, TokenSpan{1, 1});
  asFloat.asFloat = 1;
  auto intCopy = CloneAs<IntNode>(asFloat);
  EXPECT_EQ(intCopy->value, 3);
  EXPECT_EQ(intCopy->asFloat, 0);

  BreakNode brk(kNoSpan);
  brk.loop = &loop;
  brk.isYield = 1;
  auto brkCopy = CloneAs<BreakNode>(brk);
  // The loop pointer refers to a node in the source tree. The copy starts with null, so it cannot
  // keep pointing at a loop that belongs to another tree.
  EXPECT_EQ(brkCopy->loop, nullptr);
  EXPECT_EQ(brkCopy->isYield, 1);
}

TEST(OsselClone, NullEntriesAndMissingBodies) {
  StringNode text("a", kNoSpan);
  // A null part is dropped together with the format at its position, which keeps the two lists
  // parallel: of "", "0.0" and "x" the middle one goes, and y keeps its format "x".
  text.EditInterpolation().parts = Nodes(Var("x"), std::unique_ptr<INode>(), Var("y"));
  text.EditInterpolation().formats = {"", "0.0", "x"};
  auto textCopy = CloneAs<StringNode>(text);
  ASSERT_EQ(textCopy->Interpolation().parts.size(), 2u);
  EXPECT_EQ(textCopy->Interpolation().formats, (NodeVector<std::string>{"", "x"}));

  SwitchNode sw;
  sw.subject = Var("k");
  // The first section loses its null label and keeps two. The second has no body, so it goes as a
  // whole, labels included, and the label lists still match the bodies one to one.
  sw.caseLabels.push_back(Nodes(Int(1), std::unique_ptr<INode>(), Int(2)));
  sw.caseLabels.push_back(Nodes(Int(3)));
  sw.caseBodies = Nodes(Block({}), std::unique_ptr<INode>());
  sw.labelNumber = 8;
  auto swCopy = CloneAs<SwitchNode>(sw);
  ASSERT_EQ(swCopy->caseBodies.size(), 1u);
  ASSERT_EQ(swCopy->caseLabels.size(), 1u);
  EXPECT_EQ(swCopy->caseLabels[0].size(), 2u);
  EXPECT_EQ(swCopy->labelNumber, -1);

  // A loop without a body gets an empty block in its copy, so code working on a clone finds a
  // block there. The block has no source position and does not borrow the loop's span.
  ForNode loop(Nodes(Int(0)), nullptr, nullptr, nullptr, TokenSpan{2, 9});
  auto loopCopy = CloneAs<ForNode>(loop);
  ASSERT_NE(loopCopy->body, nullptr);
  EXPECT_EQ(loopCopy->body->span, kNoSpan);
  EXPECT_TRUE(loopCopy->body->statements.empty());
  ForeachNode each;
  each.name = "i";
  auto eachCopy = CloneAs<ForeachNode>(each);
  ASSERT_NE(eachCopy->body, nullptr);
  EXPECT_EQ(eachCopy->body->span, kNoSpan);
}

TEST(OsselClone, ResolvedRewritesCloneTheirWrittenForm) {
  // An interpolation part wrapped into x.ToString() clones as x.
  StringNode text("a", kNoSpan);
  text.EditInterpolation().parts = Nodes(std::make_unique<FunctionCallNode>(
      std::make_unique<IndexNode>(Var("x"), std::make_unique<StringNode>("ToString", kNoSpan), kNoSpan, 1),
      NodeList<>{}, kNoSpan));
  text.isResolved = 1;
  // The wrapped flags run parallel to the parts and tell the clone which calls to undo. A ToString
  // call without the flag has no such mark to set it apart from one the script wrote itself.
  text.EditInterpolation().wrapped = {true};
  auto textCopy = CloneAs<StringNode>(text);
  ASSERT_EQ(textCopy->Interpolation().parts.size(), 1u);
  EXPECT_EQ(textCopy->Interpolation().parts[0]->kind, ENodeKind::VarNode);
  EXPECT_EQ(textCopy->isResolved, 0);

  // A lowered coroutine clones the body it was written with.
  FunctionDef coroutine(kNoSpan);
  coroutine.body = Block(Nodes(Var("lowered")));
  coroutine.writtenBody = Block(Nodes(Var("written")));
  auto coroutineCopy = CloneAs<FunctionDef>(coroutine);
  // The copy has a single body and no writtenBody, so the bytes can agree only if storing the
  // source also uses the written body and not the lowered one.
  EXPECT_EQ(Stored(*coroutineCopy), Stored(coroutine));
  EXPECT_EQ(coroutineCopy->writtenBody, nullptr);

  // An anonymous class creation keeps a class of its own and its arguments.
  NewClassNode anon;
  anon.classDef = new ClassDef(TokenSpan{0, 1});
  anon.classDef->name = "Anon";
  anon.classDef->baseNames = {"object"};
  auto field = std::make_unique<VariableDef>("v", std::make_unique<bpType>(bpType::ObjectType("T", 0)), 0);
  anon.classDef->variables.push_back(std::move(field));
  anon.args = Nodes(Int(5));
  auto anonCopy = CloneAs<NewClassNode>(anon, kT, kInt);
  ASSERT_NE(anonCopy->classDef, nullptr);
  // The copy must have a separate class object, because the substitution changes the types of its
  // fields: T becomes int in the copy's field v. Sharing one class would change the source too.
  EXPECT_NE(anonCopy->classDef, anon.classDef);
  EXPECT_EQ(anonCopy->classDef->name, "Anon");
  EXPECT_EQ(anonCopy->classDef->variables.at(0)->type->kind, ETypeKind::Int);
  EXPECT_EQ(anonCopy->args.size(), 1u);
}
