/*
 * Pins down the tree classes generated for OsselParser as calling code uses them: which visit
 * operation accept reaches, rule indices, labels and child accessors. Two macro lists of names
 * expand into a visitor class and static assertions, so a list that no longer matches the grammar
 * stops the build instead of failing a test. The tests then parse short sources, cast the nodes to
 * their generated context classes and compare the fields. Contexts live no longer than the
 * TOsselParse that made them, so it stays in scope while they are read. The last two tests repeat
 * one parse many times, in sequence and in two threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>

#include "OsselParser.h"
#include "OsselParserBaseVisitor.h"
#include "OsselParserVisitor.h"
#include "ParserTestSupport.h"

// The 109 visit operations, in the visitor's order.
#define OSSEL_VISITED(X)                                                                                    \
  X(CompileUnit) X(TypeList) X(TypeEof) X(EnumDef) X(Enumlist) X(EnumValue) X(StructDef) X(ClassDef)       \
  X(InterfaceDef) X(ExtensionDef) X(Ifunction) X(Variable) X(Variableinner_var) X(Variableinner_type)      \
  X(Classfield) X(Setvariable) X(Function) X(Tplfunction) X(Constructor) X(Subconstructor) X(Paramlist)    \
  X(Namelist) X(Typelist) X(Param) X(Arrs) X(Type) X(Block) X(Return) X(Vardef) X(Outerfunctioncall)       \
  X(Break) X(Continue) X(Dowhile) X(While) X(If) X(Foreach) X(For) X(Switch) X(Assign) X(PostOp) X(Elseif) \
  X(T_case) X(Default_case) X(T_case_values) X(T_case_value) X(Assigntoken) X(Explist) X(EOptional)        \
  X(ETernary) X(EBitOr) X(EBitShift) X(EUnaryPost) X(ETable) X(EFuncDef) X(ERange) X(ENew) X(EFuncCall)    \
  X(EAddSub) X(EArray) X(EAnd) X(EFalse) X(EBitXor) X(ETrue) X(EInt) X(EDouble) X(EOr) X(EIs) X(EMulDiv)   \
  X(EUnary) X(EAs) X(ENull) X(ERefFuncCall) X(EComp) X(EBitAnd) X(Fdefault) X(EOneChar) X(Fvar)            \
  X(EInterpolatedVString) X(Fexp) X(EOptChain) X(IndexNameOrVar) X(ERegex) X(EInterpolatedString) X(Fcall) \
  X(IndexExp) X(Functiondef) X(Capturelist) X(Capture) X(Tableconstructor) X(Arrayconstructor) X(Entrylist) \
  X(Entry) X(Fieldlist) X(Field) X(OperatorComparison) X(OperatorAddSub) X(OperatorMulDivMod)              \
  X(OperatorShift) X(OperatorUnary) X(OperatorUnaryPostStat) X(OperatorUnaryPost) X(OperatorRange)         \
  X(Interpolated_regular_string) X(Interpolated_verbatim_string) X(Interpolated_regular_string_part)       \
  X(Interpolated_verbatim_string_part) X(Interpolated_string_expression) X(T_int)

// The 49 labelled alternatives and the context of their rule.
#define OSSEL_ALTERNATIVES(X)                                                                               \
  X(Return, Stat) X(Vardef, Stat) X(Outerfunctioncall, Stat) X(Break, Stat) X(Continue, Stat)              \
  X(Dowhile, Stat) X(While, Stat) X(If, Stat) X(Foreach, Stat) X(For, Stat) X(Switch, Stat) X(ENull, Exp)  \
  X(EFalse, Exp) X(ETrue, Exp) X(EInt, Exp) X(EDouble, Exp) X(EFuncDef, Exp) X(ENew, Exp)                  \
  X(EFuncCall, Exp) X(ERefFuncCall, Exp) X(ETable, Exp) X(EArray, Exp) X(EUnary, Exp) X(EUnaryPost, Exp)   \
  X(EIs, Exp) X(EAs, Exp) X(EMulDiv, Exp) X(EAddSub, Exp) X(EBitShift, Exp) X(EComp, Exp) X(EBitAnd, Exp)  \
  X(EBitXor, Exp) X(EBitOr, Exp) X(EAnd, Exp) X(EOr, Exp) X(EOptional, Exp) X(ETernary, Exp)               \
  X(ERange, Exp) X(EOptChain, FunctioncallOrIndex) X(Fcall, FunctioncallOrIndex)                           \
  X(IndexNameOrVar, FunctioncallOrIndex) X(IndexExp, FunctioncallOrIndex) X(Fvar, FunctioncallOrIndex)     \
  X(Fdefault, FunctioncallOrIndex) X(Fexp, FunctioncallOrIndex) X(ERegex, FunctioncallOrIndex)              \
  X(EInterpolatedString, FunctioncallOrIndex) X(EInterpolatedVString, FunctioncallOrIndex)                 \
  X(EOneChar, FunctioncallOrIndex)

namespace {

// Returns its own name, so a test can read from the result which operation accept chose. The
// override keyword makes a listed name without a visit operation a compile error.
#define OSSEL_OVERRIDE(name) \
  antlrcpp::Any visit##name(OsselParser::name##Context*) override { return std::string(#name); }

// Every visit operation but visitT_double: still abstract.
class TMissingOne : public OsselParserVisitor {
 public:
  // Whatever the list leaves out stays pure virtual here. T_double is left out so that the
  // assertions below can see that a single missing operation keeps the class abstract.
  OSSEL_VISITED(OSSEL_OVERRIDE)
};

// All 109: complete.
class TNamingVisitor : public TMissingOne {
 public:
  OSSEL_OVERRIDE(T_double)
};

// X(EIs, Exp), for example, checks that EIsContext derives from ExpContext. is_base_of is also
// true for a class and itself, so the second assertion is needed to show that the alternative has
// a class of its own.
#define OSSEL_DERIVES(alternative, rule)                                                           \
  static_assert(std::is_base_of_v<OsselParser::rule##Context, OsselParser::alternative##Context>); \
  static_assert(!std::is_same_v<OsselParser::rule##Context, OsselParser::alternative##Context>);
OSSEL_ALTERNATIVES(OSSEL_DERIVES)

static_assert(std::is_abstract_v<OsselParserVisitor>);
static_assert(std::is_abstract_v<TMissingOne>);
// Together with the assertion before it this shows that the list plus T_double is complete. A rule
// or label added to the grammar leaves its operation pure virtual in TNamingVisitor and fails here
// until the list names it.
static_assert(!std::is_abstract_v<TNamingVisitor>);
static_assert(!std::is_abstract_v<OsselParserBaseVisitor>);
static_assert(std::is_base_of_v<antlr4::tree::AbstractParseTreeVisitor, OsselParserVisitor>);

// Counts the visits of every context below the start rule.
class TCountingVisitor : public OsselParserBaseVisitor {
 public:
  antlrcpp::Any visitChildren(antlr4::tree::ParseTree* node) override {
    // The visit operations of the base visitor end in visitChildren, so counting here sees the
    // rule contexts. Tokens go to visitTerminal or visitErrorNode and are not counted.
    ++visits;
    return OsselParserBaseVisitor::visitChildren(node);
  }
  size_t visits = 0;
};

}  // namespace

TEST(OsselTreeApi, AcceptDispatchesToTheVisitOperationOfTheClass) {
  TOsselParse parse;
  ASSERT_TRUE(parse.Parse("x = a + 1;", EOsselStartRule::Block));
  auto* block = dynamic_cast<OsselParser::BlockContext*>(parse.Tree());
  ASSERT_NE(block, nullptr);
  TNamingVisitor visitor;
  EXPECT_EQ(block->accept(&visitor).as<std::string>(), "Block");
  auto* statement = dynamic_cast<OsselParser::OuterfunctioncallContext*>(block->stat(0));
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->accept(&visitor).as<std::string>(), "Outerfunctioncall");
  // value is declared as the general expression context. accept is virtual, so the class the
  // parser put there for "a + 1" decides.
  EXPECT_EQ(statement->value->accept(&visitor).as<std::string>(), "EAddSub");

  // A visitor that is not an OsselParserVisitor gets visitChildren: with the
  // runtime's defaults, the result of the last child.
  class TPlain : public antlr4::tree::AbstractParseTreeVisitor {};
  TPlain plain;
  // The runtime's defaults start from a null result and TPlain replaces none of them, so the
  // result is null whatever the children are.
  EXPECT_TRUE(statement->accept(&plain).isNull());
}

// Contexts are built by hand, without a parent. A labelled alternative is made from the context of
// its rule and reports that rule's index: 27 for If through Stat, 37 for EAddSub through Exp.
TEST(OsselTreeApi, RuleIndicesOfContexts) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex(""));
  OsselParser::CompileUnitContext unit(nullptr, 0);
  OsselParser::TypeListContext typeList(nullptr, 0);
  OsselParser::TypelistContext typelist(nullptr, 0);
  OsselParser::StatContext stat(nullptr, 0);
  OsselParser::IfContext ifContext(&stat);
  OsselParser::ExpContext exp(nullptr, 0);
  OsselParser::EAddSubContext addSub(&exp);
  OsselParser::FunctioncallOrIndexContext chain(nullptr, 0);
  OsselParser::FcallContext call(&chain);
  EXPECT_EQ(unit.getRuleIndex(), 0u);
  // TypeList and Typelist are two rules whose names differ only in case, here 1 and 22. The
  // indices are positions in the grammar, so a rule inserted ahead of them shifts these numbers.
  EXPECT_EQ(typeList.getRuleIndex(), 1u);
  EXPECT_EQ(typelist.getRuleIndex(), 22u);
  EXPECT_EQ(ifContext.getRuleIndex(), 27u);
  EXPECT_EQ(addSub.getRuleIndex(), 37u);
  EXPECT_EQ(call.getRuleIndex(), 38u);
  // Labels start as null and are set only while parsing, so code that walks a tree with errors
  // must expect null.
  EXPECT_EQ(addSub.left, nullptr);
  EXPECT_EQ(addSub.op, nullptr);
}

TEST(OsselTreeApi, LabelsAndAccessors) {
  TOsselParse parse;
  ASSERT_TRUE(parse.Parse(
      "sealed class A<T> : B, D {\n"
      "  weak var w = 1;\n"
      "  weak B b;\n"
      "  int p { get => 1; set { x = 2; } } = 3;\n"
      "  void f() {\n"
      "    if a { } else if b { }\n"
      "    if c { }\n"
      "    return;\n"
      "    x = a is B;\n"
      "    x = a is B y;\n"
      "    x = a ? b : c;\n"
      "    x = a > > b;\n"
      "    x = a << b;\n"
      "    for (;;) { }\n"
      "    switch v { case E.A: f(); }\n"
      "  }\n"
      "}\n",
      EOsselStartRule::CompileUnit));
  auto* unit = dynamic_cast<OsselParser::CompileUnitContext*>(parse.Tree());
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->EOF(), nullptr);
  OsselParser::ClassDefContext* cls = unit->classDef(0);
  ASSERT_NE(cls, nullptr);
  // An index past the last match gives null, not an exception.
  EXPECT_EQ(unit->classDef(1), nullptr);
  EXPECT_EQ(cls->name->getText(), "A");
  ASSERT_NE(cls->sealedKw, nullptr);
  ASSERT_NE(cls->templates, nullptr);
  ASSERT_NE(cls->bases, nullptr);
  EXPECT_EQ(cls->bases->NAME().size(), 2u);
  // One namelist is the <T> of the class, the other its bases "B, D"; the labels templates and
  // bases tell them apart.
  EXPECT_EQ(cls->namelist().size(), 2u);

  // The two weak declarations fill different labels: "weak var w" sets varWeakKw, "weak B b" sets
  // weakKw, and the other one stays null.
  OsselParser::VariableContext* weakVar = cls->variable(0);
  EXPECT_NE(weakVar->varWeakKw, nullptr);
  EXPECT_EQ(weakVar->weakKw, nullptr);
  OsselParser::VariableContext* weakTyped = cls->variable(1);
  EXPECT_NE(weakTyped->weakKw, nullptr);
  EXPECT_EQ(weakTyped->varWeakKw, nullptr);

  OsselParser::ClassfieldContext* property = cls->classfield(0);
  ASSERT_EQ(property->exp().size(), 2u);  // the getter's expression, then the initial value
  // exp(i) counts in source order, so the getter's 1 comes before the initial value 3. The labels
  // name the same objects and do not depend on that order.
  EXPECT_EQ(property->exp(0), property->getValue);
  EXPECT_EQ(property->exp(1), property->init);
  EXPECT_EQ(property->block(0), property->setBody);

  OsselParser::BlockContext* body = cls->function(0)->block();
  // stat(i) counts the statements of f from 0: two ifs, return, five assignments to x at 3 to 7,
  // for at 8, switch at 9. A statement inserted in the source shifts the indices after it.
  auto* ifElse = dynamic_cast<OsselParser::IfContext*>(body->stat(0));
  ASSERT_NE(ifElse, nullptr);
  EXPECT_EQ(ifElse->elseif().size(), 1u);
  // "else if b" is held in elseif(), so elseBlock stays null unless a plain else follows.
  EXPECT_EQ(ifElse->elseBlock, nullptr);
  auto* plainIf = dynamic_cast<OsselParser::IfContext*>(body->stat(1));
  ASSERT_NE(plainIf, nullptr);
  EXPECT_EQ(plainIf->block().size(), 1u);
  EXPECT_EQ(plainIf->block(1), nullptr);
  EXPECT_EQ(plainIf->BLOCK_OPEN().size(), 1u);
  EXPECT_EQ(plainIf->T48(), nullptr);
  auto* ret = dynamic_cast<OsselParser::ReturnContext*>(body->stat(2));
  ASSERT_NE(ret, nullptr);
  // An optional part that the source leaves out is null, so the accessor must be checked before
  // use.
  EXPECT_EQ(ret->exp(), nullptr);
  EXPECT_EQ(ret->TYIELD(), nullptr);

  // Gives the right-hand side of assignment i, or null if that statement is of another kind. The
  // casts below pass the null on to their ASSERT_NE.
  auto value = [&](size_t i) {
    auto* statement = dynamic_cast<OsselParser::OuterfunctioncallContext*>(body->stat(i));
    return statement ? statement->value : nullptr;
  };
  auto* isPlain = dynamic_cast<OsselParser::EIsContext*>(value(3));
  ASSERT_NE(isPlain, nullptr);
  // The name is optional after the type: "a is B" leaves it null, "a is B y" sets it to y.
  EXPECT_EQ(isPlain->name, nullptr);
  EXPECT_EQ(OsselTreeShape(isPlain->left), "a");
  auto* isNamed = dynamic_cast<OsselParser::EIsContext*>(value(4));
  ASSERT_NE(isNamed, nullptr);
  ASSERT_NE(isNamed->name, nullptr);
  EXPECT_EQ(isNamed->name->getText(), "y");
  auto* ternary = dynamic_cast<OsselParser::ETernaryContext*>(value(5));
  ASSERT_NE(ternary, nullptr);
  // exp(i) counts only the expressions, while children also holds the tokens between them. The two
  // agree at index 0 but not after it.
  EXPECT_EQ(ternary->exp(0), ternary->condition);
  EXPECT_EQ(ternary->exp(1), ternary->thenValue);
  EXPECT_EQ(ternary->exp(2), ternary->elseValue);
  EXPECT_EQ(ternary->children[0], ternary->condition);
  auto* shiftRight = dynamic_cast<OsselParser::EBitShiftContext*>(value(6));
  ASSERT_NE(shiftRight, nullptr);
  // A right shift is two '>' tokens, which may stand apart as in "a > > b", so T21() returns a
  // list of two. A left shift is the single token T7.
  EXPECT_EQ(shiftRight->op->T21().size(), 2u);
  EXPECT_EQ(shiftRight->op->T7(), nullptr);
  auto* shiftLeft = dynamic_cast<OsselParser::EBitShiftContext*>(value(7));
  ASSERT_NE(shiftLeft, nullptr);
  EXPECT_NE(shiftLeft->op->T7(), nullptr);
  EXPECT_TRUE(shiftLeft->op->T21().empty());
  EXPECT_EQ(shiftLeft->exp(2), nullptr);
  EXPECT_EQ(shiftLeft->getToken(OsselParser::NAME, 99), nullptr);

  auto* loop = dynamic_cast<OsselParser::ForContext*>(body->stat(8));
  ASSERT_NE(loop, nullptr);
  // In "for (;;)" only the two semicolons are there, so the accessors of the optional clauses
  // return null.
  EXPECT_EQ(loop->T3().size(), 2u);
  EXPECT_EQ(loop->variable(), nullptr);
  EXPECT_EQ(loop->exp(), nullptr);
  EXPECT_EQ(loop->assign(), nullptr);
  EXPECT_EQ(loop->postOp(), nullptr);
  EXPECT_EQ(loop->functioncallOrIndex(), nullptr);
  auto* sw = dynamic_cast<OsselParser::SwitchContext*>(body->stat(9));
  ASSERT_NE(sw, nullptr);
  OsselParser::T_case_valueContext* caseValue = sw->t_case(0)->t_case_values()->t_case_value(0);
  // For "E.A" the indexed names and the labels ownerName and memberName reach the same two tokens.
  EXPECT_EQ(caseValue->NAME(0)->getText(), "E");
  EXPECT_EQ(caseValue->NAME(1)->getText(), "A");
  EXPECT_EQ(caseValue->ownerName->getText(), "E");
  EXPECT_EQ(caseValue->memberName->getText(), "A");
  EXPECT_NE(caseValue->T37(), nullptr);

  // Labelled alternatives share the parent and invoking state of the rule
  // context they replace, and stand in the parent's children.
  EXPECT_EQ(ret->parent, body);
  // The position in children equals the index in stat(), so nothing but the two ifs stands before
  // the return; the braces around the body are not children of this block.
  EXPECT_EQ(body->children[2], ret);
}

TEST(OsselTreeApi, AFailedChoiceLeavesTheBaseContextWhoseAcceptVisitsChildren) {
  TOsselParse parse;
  EXPECT_FALSE(parse.Parse("yield ; f();", EOsselStartRule::Block));
  // A failed parse still leaves a tree, with the broken statement in it.
  auto* block = dynamic_cast<OsselParser::BlockContext*>(parse.Tree());
  ASSERT_NE(block, nullptr);
  OsselParser::StatContext* failed = block->stat(0);
  ASSERT_NE(failed, nullptr);
  // typeid asks for the exact class; a dynamic_cast would also accept a labelled alternative,
  // since those derive from StatContext. The parser puts an alternative in its place only after
  // choosing one, and "yield ;" fits none.
  EXPECT_EQ(typeid(*failed), typeid(OsselParser::StatContext));
  EXPECT_NE(failed->exception, nullptr);
  TCountingVisitor visitor;
  (void)failed->accept(&visitor);
  // The one visit is the failed context itself, so no rule context lies below it.
  EXPECT_EQ(visitor.visits, 1u);
}

TEST(OsselTreeApi, ManyParsesOfOneSource) {
  // Under the leak checker this also shows that a parse frees all it made.
  const std::string source = "class A { int f(int x) { return x * 2 + g(\"${x}\"); } }";
  std::string first;
  for (int i = 0; i < 1000; ++i) {
    TOsselParse parse;
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::CompileUnit));
    // The shape is a string and outlives the parse, which is destroyed at the end of each turn.
    if (i == 0) first = OsselTreeShape(parse.Tree());
  }
  EXPECT_FALSE(first.empty());
}

// Parsers of one grammar share the ATN and the prediction DFAs in the runtime, so two threads meet
// there even though each parse has its own objects.
TEST(OsselParseThreads, TwoThreadsParseTheSameSourceAlike) {
  const std::string source =
      "class A {\n"
      "  List<Map<K, V>>[] items;\n"
      "  int f(int x) { for (var i = 0; i < x; i++) { total += items[i] ?? g(\"${i|N2}\"); } return x; }\n"
      "}\n";
  std::string expected;
  {
    TOsselParse parse;
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::CompileUnit));
    expected = OsselTreeShape(parse.Tree());
  }
  // Threads only write a string of their own and leave the assertions to the test. Both read
  // expected, which must not change while they run. On a difference the result is the wrong shape
  // or "error", so the failure message shows it.
  auto run = [&](std::string& result) {
    for (int i = 0; i < 200; ++i) {
      TOsselParse parse;
      if (!parse.Parse(source, EOsselStartRule::CompileUnit)) {
        result = "error";
        return;
      }
      const std::string shape = OsselTreeShape(parse.Tree());
      if (shape != expected) {
        result = shape;
        return;
      }
    }
    result = expected;
  };
  std::string a;
  std::string b;
  // std::thread copies its arguments, so a plain string would not bind to the reference parameter;
  // std::ref lets the thread write into a itself.
  std::thread first(run, std::ref(a));
  std::thread second(run, std::ref(b));
  // Both joins must come before a and b are read, and before the strings the threads refer to go
  // out of scope.
  first.join();
  second.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}
