/*
 * Checks the parser from its tables up to the trees it builds. ParseText and ExpressionShape
 * reduce a parse to a few comparable values, such as success, the first error and a one-line shape
 * of the tree, so the large tables need only a source and an expected text; tests that look at
 * nodes or at the parser's position use TOsselParse directly. Many sources are parsed under more
 * than one prediction mode, and the results must be equal. The fixture tests read their sources
 * from disk, and the error files carry their expected message in their own first line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OsselLexer.h"
#include "OsselParser.h"
#include "ParserTestSupport.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/TokenStream.h"

namespace {

// PEL_TEST_SOURCE_DIR has to be defined by the build; the fixtures are read from under that
// directory.
std::string FixtureDir() { return std::string(PEL_TEST_SOURCE_DIR) + "/tests/ossel/parser/fixtures"; }

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string and no exception, so callers have to check the text before they rely on it.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(OsselParserTables, NamesAndFigures) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex(""));
  // The stream is built on pointers to the lexer and its token list, so `lexing` is declared first
  // and goes out of scope last.
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  OsselParser parser(&stream);
  const auto& rules = parser.getRuleNames();
  ASSERT_EQ(rules.size(), 63u);
  EXPECT_EQ(rules[0], "compileUnit");
  EXPECT_EQ(rules[26], "block");
  EXPECT_EQ(rules[37], "exp");
  EXPECT_EQ(rules[62], "t_double");
  EXPECT_EQ(parser.getGrammarFileName(), "OsselParser.g4");
  const antlr4::atn::ATN& atn = parser.getATN();
  // These sums stand for the whole table: a change to the grammar that adds a state, a decision or
  // a token shifts at least one of them.
  EXPECT_EQ(atn.states.size(), 961u);
  EXPECT_EQ(atn.getNumberOfDecisions(), 103u);
  EXPECT_EQ(atn.maxTokenType, 117u);
  EXPECT_EQ(OsselParser::serializedAtnWordCount(), 8716u);
  EXPECT_EQ(atn.ruleToStartState[37]->stateNumber, 74u);
  EXPECT_EQ(atn.ruleToStartState[38]->stateNumber, 76u);
  // Each rule owns two neighbouring states, its start and its stop, so rule i starts at 2 * i:
  // rule 37 at 74, rule 38 at 76. These two are also the only left-recursive rules, the ones that
  // need precedence tests.
  for (size_t i = 0; i < atn.ruleToStartState.size(); ++i) {
    EXPECT_EQ(atn.ruleToStartState[i]->isLeftRecursiveRule, i == 37 || i == 38) << i;
    EXPECT_EQ(atn.ruleToStartState[i]->stateNumber, 2 * i) << i;
  }
  // What is thrown is a plain character pointer, not a std::exception, so only a handler of this
  // type catches it. FAIL covers the case that nothing is thrown.
  try {
    (void)parser.getSerializedATN();
    FAIL() << "getSerializedATN did not throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "there is no serialized ATN");
  }
  // The parser's name tables are the lexer's.
  const antlr4::dfa::Vocabulary& ours = parser.getVocabulary();
  const antlr4::dfa::Vocabulary& lexers = lexing.Lexer()->getVocabulary();
  // Runs one past the last type, 117, so that the answers for types without a name, 0 and 118, are
  // compared as well.
  for (size_t t = 0; t <= 118; ++t) {
    EXPECT_EQ(ours.getLiteralName(t), lexers.getLiteralName(t)) << t;
    EXPECT_EQ(ours.getSymbolicName(t), lexers.getSymbolicName(t)) << t;
  }
  EXPECT_EQ(parser.getTokenNames(), lexing.Lexer()->getTokenNames());
  static_assert(OsselParser::NAME == 93 && OsselParser::TCLASS == 64);
  // Predicates other than the precedence tests are true.
  EXPECT_TRUE(parser.sempred(nullptr, 5, 0));
  EXPECT_TRUE(parser.sempred(nullptr, 38, 14));
}

TEST(OsselParserFixtures, ValidFilesParseAlikeInSllAndLl) {
  const char* const files[] = {"declarations.ossel", "statements.ossel", "expressions.ossel", "strings.ossel"};
  for (const char* name : files) {
    const std::string text = ReadFile(FixtureDir() + "/" + name);
    // ReadFile gives an empty text for a missing file, and an empty compile unit is valid, so
    // without this check a lost fixture would pass.
    ASSERT_FALSE(text.empty()) << name;
    const TParsed sll = ParseText(text, EOsselStartRule::CompileUnit, EOsselPrediction::Sll);
    const TParsed ll = ParseText(text, EOsselStartRule::CompileUnit, EOsselPrediction::Ll);
    EXPECT_TRUE(sll.ok) << name << ": " << sll.firstError;
    // The success of the first parse is checked above; equal error counts and equal shapes carry
    // that result over to full-context prediction.
    EXPECT_EQ(sll.errorCount, ll.errorCount) << name;
    EXPECT_EQ(sll.shape, ll.shape) << name;
  }
}

TEST(OsselParserFixtures, ErrorFilesReportTheErrorOfTheirFirstLine) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir())) {
    const std::string name = entry.path().filename().string();
    // The directory also holds the valid files, so only names that begin with "error_" are taken.
    if (name.rfind("error_", 0) != 0) continue;
    ++count;
    const std::string text = ReadFile(entry.path().string());
    const std::string header = "// error ";
    ASSERT_EQ(text.rfind(header, 0), 0u) << name;
    // The header is 9 characters long, and what follows up to the line feed is the expected text.
    // A carriage return before the line feed would become part of it, so these files need plain
    // line feeds.
    const std::string expected = text.substr(header.size(), text.find('\n') - header.size());
    for (EOsselPrediction prediction : {EOsselPrediction::SllOnly, EOsselPrediction::Ll}) {
      const TParsed parsed = ParseText(text, EOsselStartRule::CompileUnit, prediction);
      EXPECT_FALSE(parsed.ok) << name;
      // Compared as a prefix, so a fixture may give just the position or the start of the message.
      EXPECT_EQ(parsed.firstError.rfind(expected, 0), 0u) << name << ": " << parsed.firstError;
    }
    // SllOnly is used here because Sll may run a second, full-context pass after a failure; the
    // comparison would then set that mode against itself.
    const TParsed sll = ParseText(text, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly);
    const TParsed ll = ParseText(text, EOsselStartRule::CompileUnit, EOsselPrediction::Ll);
    EXPECT_EQ(sll.errorCount, ll.errorCount) << name;
    EXPECT_EQ(sll.shape, ll.shape) << name;
  }
  // Without a lower bound, renamed fixtures would leave the loop with nothing to check and the
  // test would still pass.
  EXPECT_GE(count, 5u);
}

// One source parsed from a given start rule. A failed parse can still name a top context, because
// recovery goes on building the tree: "class A { } ;" is an error and yet has ClassDef on top.
struct TRuleCase {
  EOsselStartRule rule;
  const char* source;
  bool ok;
  const char* top;  // class of the first context under the start rule ("" for none)
};

// Some rows hang on how the lexer cuts the text. "List<List<int>>" closes two lists because '>>'
// comes as two tokens, "int[ ] x" fails because the array mark is the single token "[]", and "int
// get;" fails because `get` is a keyword and no name.
TEST(OsselParser, EdgeCases) {
  using R = EOsselStartRule;
  // CompileUnit, TypeEof and TypeList reject text left over at the end, but Block does not: it
  // stops in front of the first token that begins no statement and reports success. So "1;" and
  // "try f();" are ok with no top context. To see such a statement refused, it has to stand inside
  // a rule that must go on to a '}', as in the class whose method body holds "try f();".
  const TRuleCase cases[] = {
      // Declarations.
      {R::CompileUnit, "", true, ""},
      {R::CompileUnit, "// nothing but a comment\n", true, ""},
      {R::CompileUnit, "class A { } ;", false, "ClassDef"},
      {R::CompileUnit, "enum E { }", false, "EnumDef"},
      {R::CompileUnit, "enum E { A, B = 1, C = 0x2 }", true, "EnumDef"},
      {R::CompileUnit, "enum E { A, }", false, "EnumDef"},
      {R::CompileUnit, "enum E { A = -1 }", false, "EnumDef"},
      {R::CompileUnit, "sealed class A<T> : B, D { }", true, "ClassDef"},
      {R::CompileUnit, "sealed struct S { }", false, "ClassDef"},
      {R::CompileUnit, "class A : B<T> { }", false, "ClassDef"},
      {R::CompileUnit, "class A<T,> { }", false, "ClassDef"},
      {R::CompileUnit, "interface I : J { }", false, "InterfaceDef"},
      {R::CompileUnit, "interface I { static void f(); }", false, "InterfaceDef"},
      {R::CompileUnit, "interface I { void f(ref int a, List<T> b); }", true, "InterfaceDef"},
      {R::CompileUnit, "struct S { void f() { } }", false, "StructDef"},
      {R::CompileUnit, "extension E { int x; }", false, "ExtensionDef"},
      {R::CompileUnit, "class A { int x = 1, y(2), z; }", true, "ClassDef"},
      {R::CompileUnit, "class A { int x(); }", false, "ClassDef"},
      {R::CompileUnit, "class A { var x; }", false, "ClassDef"},
      {R::CompileUnit, "class A { outlet static int x; }", false, "ClassDef"},
      {R::CompileUnit, "class A { unowned weak B x; }", false, "ClassDef"},
      {R::CompileUnit, "class A { f() { } }", true, "ClassDef"},
      {R::CompileUnit, "extension E { f() { } }", false, "ExtensionDef"},
      {R::CompileUnit, "class A { int p { set; get; } }", false, "ClassDef"},
      {R::CompileUnit, "class A { int p { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { virtual static int f() { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { int f() { }; }", false, "ClassDef"},
      {R::CompileUnit, "class A { int f(int a = 1) { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { virtual T f<T>() { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { T f<>() { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { A() : B() { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { ~A() { } }", false, "ClassDef"},
      {R::CompileUnit, "class A { List<List<int>>[][] x; }", true, "ClassDef"},
      {R::CompileUnit, "class A { int[ ] x; }", false, "ClassDef"},
      {R::CompileUnit, "class A { int get; }", false, "ClassDef"},
      // Statements (a block as the start rule).
      {R::Block, "return;", true, "Return"},
      {R::Block, "yield return;", true, "Return"},
      {R::Block, "yield break;", true, "Break"},
      {R::Block, "yield ;", false, "Stat"},
      {R::Block, ";", true, ""},  // the block stops at once; the ';' is left unread
      {R::Block, "a++;", true, "Outerfunctioncall"},
      {R::Block, "++a;", true, ""},
      {R::Block, "1;", true, ""},
      {R::Block, "\"s\";", true, "Outerfunctioncall"},
      {R::Block, "/re/;", true, "Outerfunctioncall"},
      {R::Block, "a b;", true, "Vardef"},
      {R::Block, "a<b> c;", true, "Vardef"},
      {R::Block, "a.b = 1;", true, "Outerfunctioncall"},
      {R::Block, "if a { } else if b { } else { }", true, "If"},
      {R::Block, "if a f();", false, "If"},
      {R::Block, "while a { } ;", true, "While"},
      {R::Block, "do { } while a;", true, "Dowhile"},
      {R::Block, "do { } while a", false, "Dowhile"},
      {R::Block, "for (;;) { }", true, "For"},
      {R::Block, "for (var i = 0; i < n; i++) { }", true, "For"},
      {R::Block, "for (i = 0; ; ) { }", false, "For"},
      {R::Block, "for (;; a++, b++) { }", false, "For"},
      {R::Block, "for x in xs { }", true, "Foreach"},
      {R::Block, "for (x in xs) { }", false, "For"},
      {R::Block, "for var x in xs { }", false, "Stat"},
      {R::Block, "switch a { }", true, "Switch"},
      {R::Block, "switch a { case 1, 2: f(); case E.A: g(); default: h(); }", true, "Switch"},
      {R::Block, "switch a { case 1: case 2: f(); }", false, "Switch"},
      {R::Block, "switch a { case -1: f(); }", false, "Switch"},
      {R::Block, "switch a { case b: f(); }", false, "Switch"},
      {R::Block, "switch a { default: f(); case 1: g(); }", false, "Switch"},
      {R::Block, "switch a { case 1: default; f(); default: g(); }", true, "Switch"},
      {R::Block, "try f();", true, ""},  // the block ends before 'try'
      {R::CompileUnit, "class A { void f() { try f(); } }", false, "ClassDef"},
      // Types and signatures.
      {R::TypeEof, "List<Map<K,V>>[]", true, "Type"},
      {R::TypeEof, "List<int> x", false, "Type"},
      {R::TypeList, "f()", true, ""},
      {R::TypeList, ".f<T, List<U>>(int, T[], Map<K, V>)", true, "Typelist"},
      {R::TypeList, "f(int a)", false, "Type"},
      {R::TypeList, "f", false, ""},
      {R::TypeList, "f(int) x", false, "Type"},
  };
  for (const TRuleCase& c : cases) {
    const TParsed parsed = ParseText(c.source, c.rule);
    // The first error is printed for a wrong verdict and the shape for a wrong top context, as
    // each explains its own kind of failure.
    EXPECT_EQ(parsed.ok, c.ok) << c.source << ": " << parsed.firstError;
    EXPECT_EQ(parsed.top, c.top) << c.source << ": " << parsed.shape;
  }
}

TEST(OsselParser, ErrorPositions) {
  // Columns count from 0: in "class A { } ;" the ';' is the thirteenth character, so it is
  // reported at 12.
  EXPECT_EQ(ParseText("class A { } ;").firstError.substr(0, 4), "1:12");
  EXPECT_EQ(ParseText("List<int> x", EOsselStartRule::TypeEof).firstError,
            "1:10 extraneous input 'x' expecting <EOF>");
  // The stray ';' is reported but leaves no trace in the shape, so a shape alone does not show
  // that a parse failed.
  EXPECT_EQ(ParseText("class A { } ;").shape, "CompileUnit(ClassDef(class, A))");
}

TEST(OsselParser, BlockStopsBeforeAClosingBrace) {
  TOsselParse parse;
  // Succeeds although "} g();" is left over, because the block rule asks for no end of input.
  ASSERT_TRUE(parse.Parse("f(); } g();", EOsselStartRule::Block));
  // Tree returns a general context, so the cast also checks that the start rule built the expected
  // class; a wrong one gives null and stops the test before it is used.
  auto* block = dynamic_cast<OsselParser::BlockContext*>(parse.Tree());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->stat().size(), 1u);
  // The parser stands on the first token it did not take, so whoever parses a lone block can tell
  // from it whether text was left.
  EXPECT_EQ(parse.Parser()->getCurrentToken()->getText(), "}");
}

TEST(OsselParser, EmptyCompileUnitHoldsOnlyEof) {
  TOsselParse parse;
  ASSERT_TRUE(parse.Parse("", EOsselStartRule::CompileUnit));
  auto* unit = dynamic_cast<OsselParser::CompileUnitContext*>(parse.Tree());
  ASSERT_NE(unit, nullptr);
  // An empty source still gives one child, the end-of-file terminal, so code that walks the
  // children must not take a non-empty list for a declaration.
  ASSERT_EQ(unit->children.size(), 1u);
  ASSERT_NE(unit->EOF(), nullptr);
  EXPECT_EQ(unit->EOF()->getSymbol()->getType(), antlr4::Token::EOF);
}

TEST(OsselParser, SllAloneRejectsARangeAfterASumAndTheSecondPassMendsIt) {
  const std::string source = "x = a + b ... c;";
  // Prediction without the calling context picks a wrong alternative at the "..." after a sum, so
  // a single such pass reports an error in valid text.
  EXPECT_FALSE(ParseText(source, EOsselStartRule::Block, EOsselPrediction::SllOnly).ok);
  TOsselParse parse;
  EXPECT_TRUE(parse.Parse(source, EOsselStartRule::Block, EOsselPrediction::Sll));
  // The default two-step mode starts with the cheap pass and repeats the parse with full context
  // when that fails; the flag records that the repeat was needed. In the resulting tree the sum
  // lies inside the range, since '+' binds tighter than "...".
  EXPECT_TRUE(parse.UsedFullContext());
  EXPECT_EQ(ExpressionShape("a + b ... c"), "ERange(EAddSub(a, +, b), ..., c)");
}

// An expression with the tree expected for it, written as the context's name and its children in
// parentheses. If the parse fails, the shape is instead "error", the position and the message.
struct TShapeCase {
  const char* expression;
  const char* shape;
};

// The positions in the error rows are not those of the bare expression: it is parsed behind four
// characters and in front of a ';'. So "a++", whose '++' is at column 1, is reported at 1:5, and
// the message expects the ';'.
TEST(OsselParser, ExpressionShapes) {
  // Nesting in a shape shows what binds tighter: "a + b is T" keeps the `is` inside the sum, and
  // "a ? b : c ? d : e" groups to the left. '<' after a member may open type arguments, as in
  // "a.b<c>(d)", but after a bare name it compares, so "f<int>(x)" becomes two comparisons. The
  // braces of holes are hidden from the parser, so neighbouring holes can join: "${a}${-b}" reads
  // as a minus b, and "${f}${(x)}" as a call.
  const TShapeCase cases[] = {
      {"a - -b", "EAddSub(a, -, EUnary(-, b))"},
      {"-a * b", "EMulDiv(EUnary(-, a), *, b)"},
      {"!a == b", "EComp(EUnary(!, a), ==, b)"},
      {"-a.b", "EUnary(-, IndexNameOrVar(a, b))"},
      {"-a is T", "EIs(EUnary(-, a), is, T)"},
      {"a + b is T", "EAddSub(a, +, EIs(b, is, T))"},
      {"a is T + b", "EAddSub(EIs(a, is, T), +, b)"},
      {"a - b - c", "EAddSub(EAddSub(a, -, b), -, c)"},
      {"a < b < c", "EComp(EComp(a, <, b), <, c)"},
      {"a = b == c", "EComp(EComp(a, =, b), ==, c)"},
      {"a & b == c", "EBitAnd(a, &, EComp(b, ==, c))"},
      {"a << b + c", "EBitShift(a, <<, EAddSub(b, +, c))"},
      {"a && b || c", "EOr(EAnd(a, &&, b), ||, c)"},
      {"a || b ?? c", "EOptional(EOr(a, ||, b), ??, c)"},
      {"a ?? b ?? c", "EOptional(EOptional(a, ??, b), ??, c)"},
      {"a ? b : c ? d : e", "ETernary(ETernary(a, b, c), d, e)"},
      {"a ? b ? c : d : e", "ETernary(a, ETernary(b, c, d), e)"},
      {"a + b ... c + d", "ERange(EAddSub(a, +, b), ..., EAddSub(c, +, d))"},
      {"a ... b ... c", "ERange(ERange(a, ..., b), ..., c)"},
      {"...b", "EUnary(..., b)"},
      {"(a...)", "Fexp(EUnaryPost(a, ...))"},
      {"a ... -b", "ERange(a, ..., EUnary(-, b))"},
      {"a > > b", "EBitShift(a, OperatorShift(>, >), b)"},
      {"a > b", "EComp(a, >, b)"},
      {"a?.b?.c", "EOptChain(EOptChain(a, b), c)"},
      {"a?.[0]", "error 1:7 missing NAME at '['"},
      {"a.b(c)[d]", "IndexExp(Fcall(IndexNameOrVar(a, b), c), d)"},
      {"(a + b).c", "IndexNameOrVar(Fexp(EAddSub(a, +, b)), c)"},
      {"a.b<c>(d)", "Fcall(IndexNameOrVar(a, b, <, c, >), d)"},
      {"a.b < c", "EComp(IndexNameOrVar(a, b), <, c)"},
      {"f<int>(x)", "EComp(EComp(f, <, int), >, Fexp(x))"},
      {"([1, 2])[0]", "IndexExp(Fexp(Arrayconstructor(Entrylist(1, 2))), 0)"},
      {"(new T()).x", "IndexNameOrVar(Fexp(ENew(new, T)), x)"},
      {"(a as T).b", "IndexNameOrVar(Fexp(EAs(a, as, T)), b)"},
      {"ref a.b", "ERefFuncCall(ref, IndexNameOrVar(a, b))"},
      {"x is T y", "EIs(x, is, T, y)"},
      {"new T", "ENew(new, T)"},
      {"new T(1) { a = 1, b = 2 }", "ENew(new, T, 1, Setvariable(a, =, 1), Setvariable(b, =, 2))"},
      {"new T { int f; void g() { } }",
       "ENew(new, T, Variable(int, f), Function(void, g, Paramlist(), Block()))"},
      {"x => x * 2", "Functiondef(x, EMulDiv(x, *, 2))"},
      {"(int a, int b) => a + b", "Functiondef(Paramlist(Param(int, a), Param(int, b)), EAddSub(a, +, b))"},
      {"() => 0", "Functiondef(Paramlist(), 0)"},
      {"{ return 1; }", "Functiondef(Return(return, 1))"},
      {"[weak self, unowned other, count!] () => count",
       "Functiondef(Capturelist(Capture(weak, self), Capture(unowned, other), Capture(count, !)), Paramlist(), count)"},
      {"[]", "[]"},
      {"[:]", "Tableconstructor()"},
      {"[ : ]", "Tableconstructor()"},
      {"[1, 2, 3,]", "Arrayconstructor(Entrylist(1, 2, 3))"},
      {"[1: 2,]", "Tableconstructor(Fieldlist(Field(1, 2)))"},
      {"\"abc\"", "Interpolated_regular_string(\"abc\")"},
      {"\"\"", "Interpolated_regular_string()"},
      {"\"a${x}b\"", "Interpolated_regular_string(\"a\", x, \"b\")"},
      {"\"$name!\"", "Interpolated_regular_string($name, \"!\")"},
      {"\"$$5\"", "Interpolated_regular_string($$, \"5\")"},
      {"\"a${}b\"", "Interpolated_regular_string(\"a\", \"b\")"},
      {"\"${x|N2}\"", "Interpolated_regular_string(Interpolated_string_expression(x, |, \"N2\"))"},
      {"\"${(a | b)}\"", "Interpolated_regular_string(Fexp(EBitOr(a, |, b)))"},
      {"\"${a, b}\"", "Interpolated_regular_string(Interpolated_string_expression(a, b))"},
      {"\"${a}${b}\"", "Interpolated_regular_string(a, b)"},
      {"\"${a}${-b}\"", "Interpolated_regular_string(EAddSub(a, -, b))"},
      {"\"${f}${(x)}\"", "Interpolated_regular_string(Fcall(f, x))"},
      {"\"a\\tb\"", "Interpolated_regular_string(\"a\", \"\\t\", \"b\")"},
      {"@\"a\\\"\"b\"", "Interpolated_verbatim_string(\"a\\\", \"\"\"\", \"b\")"},
      {"\"${x|}\"", "error 1:10 mismatched input '\"' expecting FORMAT_STRING"},
      {"42 + 0x2A + 42L", "EAddSub(EAddSub(42, +, 0x2A), +, 42L)"},
      {"a++", "error 1:5 extraneous input '++' expecting ';'"},
      {"--a", "error 1:4 extraneous input '--' expecting {REGEX, '~', '-', '!', '#', '[', 'null', 'false', "
              "'true', '...', '..<', '..>', 'new', 'default', 'ref', '[]', '(', '{', NAME, INT, HEX, FLOAT, "
              "HEX_FLOAT, INTERPOLATED_REGULAR_WSTRING_START, INTERPOLATED_VERBATIM_WSTRING_START, "
              "INTERPOLATED_REGULAR_STRING_START, INTERPOLATED_VERBATIM_STRING_START, ONECHAR_STRING}"},
      {"- -a", "EUnary(-, EUnary(-, a))"},
      {"[1, 2][0]", "error 1:10 mismatched input '[' expecting ';'"},
      {"new T {}", "error 1:10 mismatched input '{' expecting ';'"},
      {"ref 1", "error 1:8 mismatched input '1' expecting {REGEX, 'default', '(', NAME, "
               "INTERPOLATED_REGULAR_WSTRING_START, INTERPOLATED_VERBATIM_WSTRING_START, "
               "INTERPOLATED_REGULAR_STRING_START, INTERPOLATED_VERBATIM_STRING_START, ONECHAR_STRING}"},
  };
  for (const TShapeCase& c : cases) {
    EXPECT_EQ(ExpressionShape(c.expression), c.shape) << c.expression;
    // Full-context prediction must give the same text, error messages included, so no row may
    // depend on the mode.
    EXPECT_EQ(ExpressionShape(c.expression, EOsselPrediction::Ll), ExpressionShape(c.expression)) << c.expression;
  }
}
