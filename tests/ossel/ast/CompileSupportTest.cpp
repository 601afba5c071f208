// The generation work list, the walk callbacks of coroutine lowering, the
// string-building routines and the value-type records.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/ProcessWide.h"
#include "ossel/ast/CompileSupport.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/ValueTypes.h"

namespace {

// Constructors, destructors and static constructors enter the list through their owning class,
// while ordinary methods and free functions are listed themselves. Adding the same item twice has
// no further effect.
TEST(OsselCompileSupport, SpecialFunctionsAddTheirClassOnce) {
  ClassDef owner;
  FunctionDef constructor(&owner, FunctionDef::kConstructor);
  FunctionDef destructor(&owner, FunctionDef::kDestructor);
  FunctionDef staticConstructor(&owner, FunctionDef::kStaticConstructor);
  FunctionDef method("Run", bpType::FromKind(ETypeKind::Void));
  method.owner = &owner;
  FunctionDef free("Free", bpType::FromKind(ETypeKind::Void));

  GenerationList list;
  // The first three functions share one owner, so they yield one class entry, and the second
  // &method must add nothing.
  for (FunctionDef* f : {&constructor, &destructor, &staticConstructor, &method, &free, &method}) {
    list.AddFunction(f);
  }
  list.AddClass(&owner);
  list.AddClass(nullptr);
  // Null classes and functions are accepted and ignored, so callers need not test for them first.
  list.AddFunction(nullptr);
  EXPECT_EQ(list.classes, std::vector<ClassDef*>{&owner});
  EXPECT_EQ(list.functions, (std::vector<FunctionDef*>{&method, &free}));
}

// Wraps statements in a block, taking ownership of them.
std::unique_ptr<BlockNode> BlockOf(NodeList<> statements) {
  auto block = std::make_unique<BlockNode>();
  block->statements = std::move(statements);
  return block;
}

// A break or continue inside a coroutine's loop becomes two statements: an assignment of the next
// state, then a continue that leads back to the dispatch. The rewrite happens in place in the
// parent block while the tree is being walked.
TEST(OsselCompileSupport, LoopJumpsBecomeAStateAndAContinue) {
  NodeList<> statements;
  statements.push_back(std::make_unique<BreakNode>(TokenSpan{1, 1}));
  statements.push_back(std::make_unique<VarNode>("x", TokenSpan{2, 2}, 0));
  statements.push_back(std::make_unique<BreakNode>(TokenSpan{3, 3}));
  statements.push_back(std::make_unique<ContinueNode>(TokenSpan{4, 4}));
  auto block = BlockOf(std::move(statements));
  WhileNode loop;
  loop.body = std::move(block);

  Coroutine::LoopJumpContext context;
  context.breakState = 7;
  context.continueState = 3;
  // The context is captured by reference, so what one walk records is still there in the next one
  // and in the direct call at the end.
  WalkCallback callback = [&context](INode* parent, INode& node) { Coroutine::RewriteLoopJump(context, parent, node); };
  loop.Walk(nullptr, callback);

  EXPECT_EQ(loop.body->PrintSource(0),
            "__state = 7;\ncontinue;\nx;\n__state = 7;\ncontinue;\n__state = 3;\ncontinue;\n");
  const NodeList<>& result = static_cast<BlockNode*>(loop.body.get())->statements;
  // Three jumps of two statements each, plus the untouched x, make seven.
  ASSERT_EQ(result.size(), 7u);
  // Inserted statements carry no source position, down to the assignment's target, since nothing
  // in the script corresponds to them.
  EXPECT_EQ(result[0]->span, kNoSpan);
  EXPECT_EQ(static_cast<AssignNode*>(result[0].get())->target->span, kNoSpan);
  EXPECT_EQ(result[1]->kind, ENodeKind::ContinueNode);
  EXPECT_EQ(context.removedJumps.size(), 3u);

  // A second walk leaves the rewritten block alone; a jump outside a block
  // is not touched.
  loop.Walk(nullptr, callback);
  EXPECT_EQ(static_cast<BlockNode*>(loop.body.get())->statements.size(), 7u);
  BreakNode lone(kNoSpan);
  // Without a parent block there is no statement list in which one node could be replaced by two.
  Coroutine::RewriteLoopJump(context, nullptr, lone);
  EXPECT_EQ(context.removedJumps.size(), 3u);
}

// One pass over the body does two jobs: it prefixes variables that have become coroutine members
// with "__", and it notes whether the body contains a suspension or a continue.
TEST(OsselCompileSupport, TheBodyScanRenamesMembersAndFindsSuspensions) {
  NodeList<> arguments;
  arguments.push_back(std::make_unique<VarNode>("count", kNoSpan, 0));
  auto callee = std::make_unique<VarNode>("wait", kNoSpan, 0);
  // The suspension is recognised by this mark on the call's target, not by the function's name. A
  // call to the unmarked f further down sets no flag.
  callee->EditTarget().isSuspending = 1;
  NodeList<> statements;
  statements.push_back(std::make_unique<FunctionCallNode>(std::move(callee), std::move(arguments), kNoSpan));
  statements.push_back(std::make_unique<AssignNode>(std::make_unique<VarNode>("total", kNoSpan, 0),
                                                    std::make_unique<VarNode>("other", kNoSpan, 0), kNoSpan));
  auto block = BlockOf(std::move(statements));

  Coroutine::BodyScanContext context;
  context.memberNames = {"count", "total"};
  WalkCallback callback = [&context](INode*, INode& node) { Coroutine::ScanBody(context, node); };
  block->Walk(nullptr, callback);
  // The names count and total are members and get the prefix, on either side of a call or
  // assignment, while wait and other stay as written.
  EXPECT_EQ(block->PrintSource(0), "wait(__count);\n__total = other;\n");
  EXPECT_EQ(context.foundSuspension, 1);
  EXPECT_EQ(context.foundContinue, 0);

  struct Case {
    std::unique_ptr<INode> node;
    uint8_t suspension;
    uint8_t continues;
  };
  // The 1 makes this a yield return. A plain return or break does not suspend, but the yield form
  // of either does.
  auto yieldReturn = std::make_unique<ReturnNode>(nullptr, 1, kNoSpan);
  auto yieldBreak = std::make_unique<BreakNode>(kNoSpan);
  yieldBreak->isYield = 1;
  Case cases[] = {
      {std::make_unique<ReturnNode>(nullptr, 0, kNoSpan), 0, 0},
      {std::move(yieldReturn), 1, 0},
      {std::make_unique<BreakNode>(kNoSpan), 0, 0},
      {std::move(yieldBreak), 1, 0},
      {std::make_unique<ContinueNode>(kNoSpan), 0, 1},
      {std::make_unique<FunctionCallNode>(std::make_unique<VarNode>("f", kNoSpan, 0), NodeList<>{}, kNoSpan), 0, 0},
  };
  for (Case& c : cases) {
    // A new context for each case, so that a flag set by an earlier node cannot make a later one
    // pass.
    Coroutine::BodyScanContext found;
    Coroutine::ScanBody(found, *c.node);
    EXPECT_EQ(found.foundSuspension, c.suspension) << NodeKindName(c.node->kind);
    EXPECT_EQ(found.foundContinue, c.continues) << NodeKindName(c.node->kind);
  }
}

// Looks a routine up by name and calls it through a cast address. The signature is built from the
// argument types deduced here and nothing checks it against the routine, so arguments must have
// exactly the pointer types the routine takes. A failed assertion leaves this helper, not the
// calling test.
template <typename Target, typename Source>
void Call(std::string_view name, Target* target, Source source) {
  void* address = FindStringBuildingRoutine(name);
  ASSERT_NE(address, nullptr) << name;
  reinterpret_cast<void (*)(Target*, Source)>(address)(target, source);
}

TEST(OsselCompileSupport, InterpolatedStringsAreBuiltByNamedRoutines) {
  ScriptString text = "a";
  // The explicit length keeps the zero byte inside the string; without it the text would end after
  // "b".
  const ScriptString tail("b\0c", 3);
  Call("string::AddAssign", &text, &tail);
  Call("string::AddAssignChar", &text, "d\xC3\xA9");
  // Seven bytes: a, b, zero, c, d and the two bytes of the accented letter. Appending thus goes by
  // length for strings, not up to the first zero.
  EXPECT_EQ(text, std::string("ab\0cd\xC3\xA9", 7));
  // A null character pointer appends nothing.
  Call("string::AddAssignChar", &text, static_cast<const char*>(nullptr));
  EXPECT_EQ(text.size(), 7u);

  ScriptWideString wide = u"x";
  const ScriptString utf8 = "\xC3\xA9t\xC3\xA9";
  // The wide routines take UTF-8 and convert while appending: two bytes become one unit for the
  // accented letter, and three become one for the euro sign.
  Call("wstring::AddAssign", &wide, &utf8);
  Call("wstring::AddAssignChar", &wide, "\xE2\x82\xAC");
  EXPECT_EQ(wide, u"x\u00e9t\u00e9\u20ac");
  Call("wstring::AddAssignChar", &wide, static_cast<const char*>(nullptr));
  Call("wstring::AddAssignChar", &wide, "");
  EXPECT_EQ(wide, u"x\u00e9t\u00e9\u20ac");
  EXPECT_EQ(FindStringBuildingRoutine("string::Add"), nullptr);
}

// A value type record tells how values of a type are held: their size, whether they are reached by
// pointer, and which routines copy, assign and release them. Strings are held in place, closures
// as an 8-byte pointer with a reference count, and an int needs no release.
TEST(OsselCompileSupport, ValueTypeRecordsFollowTheKind) {
  const TypeRoutines& routines = TProcessWide<TypeRoutines>::Instance();
  const ValueTypeRecord* text = ValueTypeRecordFor(bpType::FromKind(ETypeKind::String));
  EXPECT_EQ(text->size, 32);
  EXPECT_EQ(text->byPointer, 0);
  EXPECT_EQ(text->release, routines.stringCleanUp);
  EXPECT_EQ(text->assign, routines.stringAssign);
  EXPECT_EQ(text->copyConstruct, routines.stringCopyConstruct);
  const ValueTypeRecord* closure = ValueTypeRecordFor(bpType::FromKind(ETypeKind::Closure));
  EXPECT_EQ(closure->size, 8);
  EXPECT_EQ(closure->byPointer, 1);
  EXPECT_EQ(closure->release, routines.closureDecRef);
  const ValueTypeRecord* number = ValueTypeRecordFor(bpType::FromKind(ETypeKind::Int));
  EXPECT_EQ(number->size, 4);
  EXPECT_EQ(number->release, nullptr);
  EXPECT_EQ(ValueTypeRecordFor(bpType::FromKind(ETypeKind::Long))->size, 8);

  ClassDef point;
  point.valueSize = 12;
  // For a struct, size and copy routine come from its class. The address of point serves here
  // merely as a recognisable value, and the test never calls it.
  point.EditExtras().valueCopy = &point;
  bpType structType = bpType::FromKind(ETypeKind::Struct);
  structType.name = "Point";
  structType.classDef = &point;
  const ValueTypeRecord* value = ValueTypeRecordFor(structType);
  EXPECT_EQ(value->size, 12);
  EXPECT_EQ(value->copyConstruct, &point);

  // One record per equal type, also where names do not count or "null"
  // stands for "object".
  bpType namedInt = bpType::FromKind(ETypeKind::Int);
  namedInt.name = "int";
  // Records are compared by address, so equal types must lead to the same object. For an int the
  // name plays no part in the lookup.
  EXPECT_EQ(ValueTypeRecordFor(namedInt), number);
  // Taken before the next lookups, so that the growth can be measured: two lookups with different
  // names and reference marks add a single record.
  const uint32_t count = ValueTypeRecordCount();
  EXPECT_EQ(ValueTypeRecordFor(bpType::ObjectType("null", 0)), ValueTypeRecordFor(bpType::ObjectType("object", 1)));
  EXPECT_EQ(ValueTypeRecordCount(), count + 1);
  EXPECT_EQ(bpType::FromKind(ETypeKind::Closure).GetBoxInfo(), closure);

  // The routines are named placeholders until the run time installs its own.
  EXPECT_EQ(RoutineName(routines.stringCleanUp), "stringCleanUp");
  EXPECT_EQ(RoutineName(routines.closureDecRef), "closureDecRef");
  // The two releases need distinct addresses, or a record could not show which of them it holds.
  EXPECT_NE(routines.objectDecRef, routines.objectWeakDecRef);
  // An address that is no known routine gives an empty name.
  EXPECT_EQ(RoutineName(&point), "");
}

}  // namespace
