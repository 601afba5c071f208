// The compact tree is the context tree of the same parse: node for context,
// with the same class, first and last token and children in order, the
// same error nodes, the same errors and the same refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OsselParser.h"
#include "ParserTestSupport.h"
#include "ossel/parser/OsselTree.h"

namespace {

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(PEL_TEST_SOURCE_DIR) + "/tests/ossel/parser/fixtures/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two parses lex apart: the same token is the same kind at the same place.
bool SameToken(const antlr4::Token* a, const antlr4::Token* b) {
  if (!a || !b) return a == b;
  return a->getType() == b->getType() && a->getTokenIndex() == b->getTokenIndex() &&
         a->getStartIndex() == b->getStartIndex() && a->getStopIndex() == b->getStopIndex() &&
         a->getText() == b->getText();
}

// Every node of `tree` below `ref` against the context tree below `node`;
// false at the first difference (reported).
bool SameTree(antlr4::tree::ParseTree* node, const TOsselTree& tree, TOsselTree::TRef ref, const std::string& where) {
  if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
    EXPECT_FALSE(ref.IsNode()) << where;
    if (ref.IsNode()) return false;
    const bool error = dynamic_cast<antlr4::tree::ErrorNode*>(node) != nullptr;
    EXPECT_TRUE(SameToken(tree.RefToken(ref), terminal->getSymbol())) << where;
    EXPECT_EQ(error, ref.Kind() != TOsselTree::ERef::Token) << where;
    return SameToken(tree.RefToken(ref), terminal->getSymbol()) && error == (ref.Kind() != TOsselTree::ERef::Token);
  }
  auto* context = dynamic_cast<antlr4::ParserRuleContext*>(node);
  EXPECT_TRUE(context && ref.IsNode()) << where;
  if (!context || !ref.IsNode()) return false;
  const TOsselTree::TNode& compact = tree.Node(ref.Index());
  const bool same = tree.KindType(compact.kind) == typeid(*context) &&
                    tree.KindRule(compact.kind) == context->getRuleIndex() &&
                    SameToken(tree.TokenAt(compact.start), context->start) &&
                    SameToken(tree.TokenAt(compact.stop), context->stop) &&
                    tree.ChildCount(ref.Index()) == context->children.size();
  EXPECT_TRUE(same) << where << ": " << OsselContextName(context) << " against " << tree.KindName(compact.kind);
  if (!same) return false;
  for (size_t i = 0; i < context->children.size(); ++i) {
    if (!SameTree(context->children[i], tree, tree.Child(ref.Index(), i), where)) return false;
  }
  return true;
}

// Parses `source` both ways and compares everything.
void ExpectSameParse(const std::string& source, EOsselStartRule rule, EOsselPrediction prediction) {
  const std::string where = source.substr(0, 60);
  TOsselParse contexts(EOsselTreeForm::Contexts);
  TOsselParse compact(EOsselTreeForm::Compact);
  const bool contextsOk = contexts.Parse(source, rule, prediction);
  EXPECT_EQ(compact.Parse(source, rule, prediction), contextsOk) << where;
  EXPECT_EQ(compact.UsedFullContext(), contexts.UsedFullContext()) << where;
  ExpectSameErrors(compact, contexts, where);
  if (compact.ErrorCount() != contexts.ErrorCount()) return;
  EXPECT_EQ(compact.Tree(), nullptr);
  EXPECT_EQ(contexts.CompactTree(), nullptr);
  ASSERT_EQ(compact.CompactTree() != nullptr, contexts.Tree() != nullptr) << where;
  if (!contexts.Tree()) return;
  const TOsselTree& tree = *compact.CompactTree();
  EXPECT_TRUE(SameTree(contexts.Tree(), tree, TOsselTree::TRef{tree.Root()}, where));
  EXPECT_EQ(OsselTreeShape(&tree), OsselTreeShape(contexts.Tree())) << where;
}

const EOsselStartRule kRules[] = {EOsselStartRule::CompileUnit, EOsselStartRule::Block, EOsselStartRule::TypeEof,
                                  EOsselStartRule::TypeList};
const EOsselPrediction kPredictions[] = {EOsselPrediction::Sll, EOsselPrediction::SllOnly, EOsselPrediction::Ll};


TEST(OsselCompactTree, FixturesInEveryRuleAndPredictionAsTheContextTree) {
  const char* fixtures[] = {"declarations.ossel", "expressions.ossel", "statements.ossel", "strings.ossel",
                            "error_bad_for.ossel", "error_keyword_name.ossel", "error_yield.ossel"};
  for (const char* name : fixtures) {
    const std::string source = ReadFixture(name);
    ASSERT_FALSE(source.empty()) << name;
    for (EOsselStartRule rule : kRules) {
      for (EOsselPrediction prediction : kPredictions) ExpectSameParse(source, rule, prediction);
    }
  }
}

// Error recovery of every kind: missing tokens conjured up, extraneous ones
// deleted, resynchronisation, failed left-recursion predicates, refusals.
TEST(OsselCompactTree, ErrorNodesAndRefusalsAsTheContextTree) {
  const std::string sum = [] {
    std::string text = "x = a";
    for (int i = 0; i < 4200; ++i) text += " + a";
    return text + ";";
  }();
  const std::string cases[] = {
      "x = a",                                // ';' conjured
      "x = a b;",                             // extraneous token
      "x = (a;",                              // missing ')'
      "if a { x = ; } else { y = 2 }",        // resync inside blocks
      "class A { int f( { } }",               // declarations
      "x = a + * b; y = [1, 2; z = \"${\";",  // several in a row
      "x = a ? b;",                           // ternary without ':'
      "x = @;",                               // a lexer error too
      sum,                                    // a tree too deep
      "x = " + std::string(300, '(') + "a" + std::string(300, ')') + ";",  // refused before parsing
  };
  for (const std::string& source : cases) {
    for (EOsselStartRule rule : {EOsselStartRule::CompileUnit, EOsselStartRule::Block}) {
      for (EOsselPrediction prediction : kPredictions) ExpectSameParse(source, rule, prediction);
    }
  }
  TOsselParse conjured(EOsselTreeForm::Compact);
  EXPECT_FALSE(conjured.Parse("x = a", EOsselStartRule::Block));
  ASSERT_NE(conjured.CompactTree(), nullptr);
  const TOsselTree& tree = *conjured.CompactTree();
  const uint32_t stat = tree.Child(tree.Root(), 0).Index();
  ASSERT_EQ(tree.ChildCount(stat), 4u);
  const TOsselTree::TRef missing = tree.Child(stat, 3);
  EXPECT_EQ(missing.Kind(), TOsselTree::ERef::ErrorSymbol);
  EXPECT_EQ(tree.RefToken(missing)->getText(), "<missing ';'>");
}

TEST(OsselCompactTree, ScrambledSourcesAsTheContextTree) {
  const char* const pieces[] = {"class ", "A", " { ", " } ", "(", ")", "[", "]", "[]", "{", "}", ";", ",", ".",
                                "<", ">", "=", "=>", "\"", "${", "$x", "|", "1", "1.5", "..", "?", ":", "?.",
                                "-", "++", "!", "ref ", "new ", "var ", "if ", "else ", "for ", "in ", "switch ",
                                "case ", "default", "return ", "static ", "get ", "set ", "int ", "x", " is ", " as "};
  std::mt19937 random(4646);
  for (int i = 0; i < 400; ++i) {
    std::string source;
    const size_t length = random() % 30;
    for (size_t k = 0; k < length; ++k) source += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    ExpectSameParse(source, kRules[i % 4], kPredictions[i % 3]);
  }
}

TEST(OsselCompactTree, NodesNameTheirClassRuleAndTokens) {
  TOsselParse parse(EOsselTreeForm::Compact);
  ASSERT_TRUE(parse.Parse("x = a * 2;", EOsselStartRule::Block));
  const TOsselTree& tree = *parse.CompactTree();
  const uint32_t root = tree.Root();
  EXPECT_TRUE(tree.Is<OsselParser::BlockContext>(tree.Node(root)));
  EXPECT_EQ(tree.KindRule(tree.Node(root).kind), OsselParser::RuleBlock);
  ASSERT_EQ(tree.ChildCount(root), 1u);  // the statement
  const uint32_t statIndex = tree.Child(root, 0).Index();
  const TOsselTree::TNode& stat = tree.Node(statIndex);
  EXPECT_EQ(tree.KindName(stat.kind), "Outerfunctioncall");
  EXPECT_EQ(tree.KindRule(stat.kind), OsselParser::RuleStat);
  EXPECT_EQ(tree.TokenAt(stat.start)->getText(), "x");
  EXPECT_EQ(tree.TokenAt(stat.stop)->getText(), ";");
  ASSERT_EQ(tree.ChildCount(statIndex), 4u);  // x, =, the value, ;
  const TOsselTree::TNode& value = tree.Node(tree.Child(statIndex, 2).Index());
  EXPECT_TRUE(tree.Is<OsselParser::EMulDivContext>(value));
  EXPECT_EQ(tree.TokenAt(value.start)->getText(), "a");
  EXPECT_EQ(tree.TokenAt(value.stop)->getText(), "2");
  // Children finish before their parents: the root is the last node.
  for (size_t i = 0; i < tree.ChildCount(root); ++i) {
    if (tree.Child(root, i).IsNode()) {
      EXPECT_LT(tree.Child(root, i).Index(), tree.Root());
    }
  }
}

// The text handed over is freed once lexed; the results are those of a
// parse of the same text kept by the caller.
// Released after the syntax tree is made, a parse keeps what an analysis
// reads on: every token with its text and position, and the errors (a parse
// with an error conjures a token in recovery, whose tree goes too).
TEST(OsselCompactTree, ReleasingTheTreeKeepsTokensAndErrors) {
  for (const char* source : {"class A { int f() { return 1; } }", "class A { int f( }"}) {
    for (EOsselTreeForm form : {EOsselTreeForm::Compact, EOsselTreeForm::Contexts}) {
      TOsselParse parse(form);
      const bool ok = parse.Parse(source, EOsselStartRule::CompileUnit);
      std::vector<std::string> texts;
      for (const auto& token : parse.Lexing().Tokens()) texts.push_back(token->getText());
      const size_t errors = parse.ErrorCount();
      parse.ReleaseTree();
      EXPECT_EQ(parse.CompactTree(), nullptr);
      EXPECT_EQ(parse.Tree(), nullptr);
      EXPECT_EQ(parse.Parser(), nullptr);
      EXPECT_EQ(parse.ErrorCount(), errors) << source;
      EXPECT_EQ(ok, errors == 0);
      ASSERT_EQ(parse.Lexing().Tokens().size(), texts.size());
      for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(parse.Lexing().Tokens()[i]->getText(), texts[i]);
      parse.ReleaseTree();  // a second time does nothing
    }
  }
}

// Releasing the parser early keeps the compact tree whole, except after a
// syntax error (the tree may hold the parser's conjured tokens); releasing
// the token texts keeps every token's figures and position.
TEST(OsselCompactTree, ReleasingParserAndTextsKeepsTreeAndPositions) {
  for (const char* source : {"class A {\n  int f() { return 1; }\n}", "class A {\n int f( }"}) {
    TOsselParse parse(EOsselTreeForm::Compact);
    const bool ok = parse.Parse(source, EOsselStartRule::CompileUnit);
    const std::string shape = OsselTreeShape(parse.CompactTree());
    struct Figures {
      size_t type, line, column, start, stop, index;
      bool operator==(const Figures&) const = default;
    };
    std::vector<Figures> figures;
    for (const auto& token : parse.Lexing().Tokens()) {
      figures.push_back({token->getType(), token->getLine(), token->getCharPositionInLine(), token->getStartIndex(),
                         token->getStopIndex(), token->getTokenIndex()});
    }
    parse.ReleaseParser();
    EXPECT_EQ(parse.Parser() == nullptr, ok) << source;
    ASSERT_TRUE(parse.CompactTree());
    EXPECT_EQ(OsselTreeShape(parse.CompactTree()), shape);
    parse.ReleaseTree();
    parse.ReleaseTokenTexts();
    EXPECT_TRUE(parse.Lexing().CodePoints().empty());
    ASSERT_EQ(parse.Lexing().Tokens().size(), figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
      const antlr4::Token& token = *parse.Lexing().Tokens()[i];
      EXPECT_EQ((Figures{token.getType(), token.getLine(), token.getCharPositionInLine(), token.getStartIndex(),
                         token.getStopIndex(), token.getTokenIndex()}),
                figures[i])
          << source << " token " << i;
      EXPECT_EQ(token.getText(), "<EOF>");
    }
  }
}

// The shared prediction tables, emptied once no parser is left, fill again:
// every later parse (the fixtures, one with a syntax error, in SLL, SLL then LL
// and full prediction) makes the tree and the errors it made with them warm. A parse
// whose parser is still there forgets nothing.
TEST(OsselCompactTree, ForgottenSharedPredictionsLeaveLaterParsesAsTheyWere) {
  const auto states = [] {
    size_t count = 0;
    for (const antlr4::dfa::DFA& dfa : OsselParser::decisionDfas()) count += dfa.states.size();
    return count;
  };
  const auto outcome = [](const std::string& source, EOsselPrediction prediction) {
    TOsselParse parse(EOsselTreeForm::Compact);
    std::string text = parse.Parse(source, EOsselStartRule::CompileUnit, prediction) ? "parsed\n" : "refused\n";
    text += OsselTreeShape(parse.CompactTree());
    for (const TOsselDiagnostic& error : parse.Errors()) {
      text += "\n" + std::to_string(error.line) + ":" + std::to_string(error.column) + " " + error.message;
    }
    return text;
  };
  std::vector<std::string> sources;
  for (const char* name : {"declarations.ossel", "expressions.ossel", "statements.ossel", "strings.ossel",
                           "error_bad_for.ossel"}) {
    sources.push_back(ReadFixture(name));
  }
  std::vector<std::string> warm;
  for (const std::string& source : sources) {
    for (const EOsselPrediction prediction : {EOsselPrediction::SllOnly, EOsselPrediction::Sll, EOsselPrediction::Ll}) {
      warm.push_back(outcome(source, prediction));
    }
  }
  TOsselParse parse(EOsselTreeForm::Compact);
  ASSERT_TRUE(parse.Parse(sources[0], EOsselStartRule::CompileUnit));
  ASSERT_GT(states(), 0u);
  EXPECT_FALSE(parse.ForgetSharedPredictions());  // its parser is there
  EXPECT_GT(states(), 0u);
  parse.ReleaseParser();
  ASSERT_TRUE(parse.ForgetSharedPredictions());
  EXPECT_EQ(states(), 0u);
  size_t at = 0;
  for (const std::string& source : sources) {
    for (const EOsselPrediction prediction : {EOsselPrediction::SllOnly, EOsselPrediction::Sll, EOsselPrediction::Ll}) {
      EXPECT_EQ(outcome(source, prediction), warm[at]) << at;
      ++at;
    }
  }
  EXPECT_GT(states(), 0u);
}

// Released tokens leave positions that read as the tokens did: across
// lines, tabs, tokens over several lines, wide characters, errors, long
// tokens and the fixtures.
TEST(OsselCompactTree, ReleasedTokensKeepTheirPositions) {
  std::vector<std::string> sources = {
      "",
      "class A {\n\tint f() {\n\t\treturn 1; // done\n\t}\n}",
      "x = @\"two\nlines\" + \"\xC3\xA9\xE6\x97\xA5\" /* a\n b */ + y;\n\n  z = 1;",
      "class A { int f( }\n@ #",
      // Lines without tokens between lines with them, and tokens on the
      // lines a long comment or string ends on.
      "\n\na\nb\n\n\n/* x\n\n*/ c /* y\n*/ d\ne\n// z\n\nf = @\"g\n\nh\" + i;\nj\n\n",
  };
  // Tokens about the longest a byte of length holds, and far longer ones.
  for (const size_t length : {253, 254, 255, 256, 1000}) {
    sources.push_back("x = \"" + std::string(length - 2, 'a') + "\" + " + std::string(length, 'b') + " + 1;\ny = 2;");
  }
  // Tokens about as far from the first of their group of 16 as a byte of
  // offset reaches, and far farther, after a long comment and after a long
  // token.
  for (const size_t gap : {252, 253, 254, 255}) sources.push_back("x" + std::string(gap, ' ') + "= 1; y = 2;");
  sources.push_back("a = 1; /*" + std::string(70000, 'c') + "*/ b = 2;\nc = 3;");
  sources.push_back("a = \"" + std::string(70000, 's') + "\"; b = 2;");
  for (const char* fixture : {"statements.ossel", "strings.ossel", "expressions.ossel"}) {
    sources.push_back(ReadFixture(fixture));
  }
  for (const std::string& source : sources) {
    TOsselParse parse(EOsselTreeForm::Compact);
    (void)parse.Parse(source, EOsselStartRule::CompileUnit);
    struct Figures {
      size_t line, column, start, stop;
      bool eof;
      bool operator==(const Figures&) const = default;
    };
    auto read = [](const TTokenFigures& tokens) {
      std::vector<Figures> all;
      for (size_t i = 0; i < tokens.size(); ++i) {
        all.push_back({tokens.Line(i), tokens.Column(i), tokens.Start(i), tokens.Stop(i), tokens.IsEof(i)});
      }
      return all;
    };
    const std::vector<Figures> before = read(parse.Lexing().Figures());
    ASSERT_EQ(before.size(), parse.Lexing().Tokens().size());
    EXPECT_TRUE(before.back().eof);
    parse.ReleaseTokens();
    EXPECT_TRUE(parse.Lexing().TokensReleased());
    EXPECT_TRUE(parse.Lexing().Tokens().empty());
    EXPECT_EQ(parse.CompactTree(), nullptr);
    const std::vector<Figures> after = read(parse.Lexing().Figures());
    ASSERT_EQ(after.size(), before.size()) << source;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << source << " token " << i;
    // Without the stops every token still stands where it stood, the long
    // and far ones listed apart too; each reads as empty.
    parse.ReleaseTokenStops();
    const std::vector<Figures> placed = read(parse.Lexing().Figures());
    ASSERT_EQ(placed.size(), before.size()) << source;
    for (size_t i = 0; i < before.size(); ++i) {
      Figures expected = before[i];
      expected.stop = expected.start - 1;
      EXPECT_TRUE(placed[i] == expected) << source << " token " << i;
    }
  }
}

TEST(OsselCompactTree, ParseTakingFreesTheTextAndParsesAlike) {
  std::string text = ReadFixture("statements.ossel");
  TOsselParse kept(EOsselTreeForm::Compact);
  ASSERT_TRUE(kept.Parse(text, EOsselStartRule::CompileUnit));
  TOsselParse taking(EOsselTreeForm::Compact);
  ASSERT_TRUE(taking.ParseTaking(std::move(text), EOsselStartRule::CompileUnit));
  EXPECT_EQ(text.capacity(), std::string().capacity());
  EXPECT_EQ(OsselTreeShape(taking.CompactTree()), OsselTreeShape(kept.CompactTree()));
  std::string broken = "class A { int f( }";
  TOsselParse failing;
  EXPECT_FALSE(failing.ParseTaking(std::move(broken), EOsselStartRule::CompileUnit));
  EXPECT_GT(failing.ErrorCount(), 0u);
}

// A node's children read in place are the ones read one at a time; a node
// whose references run from one chunk into the next has none in place. A
// fetch ahead of any part of the tree, or past it, reads nothing wrong.
TEST(OsselCompactTree, ChildRunsReadTheChildrenInPlace) {
  std::string source = ReadFixture("statements.ossel");
  source += "\nclass Long { void f() {\n";
  for (size_t i = 0; i < TOsselChunkedArray<TOsselTree::TRef>::kChunk + 100; ++i) source += "g(" + std::to_string(i) + ");\n";
  source += "} }\n";
  for (bool compact : {false, true}) {
    TOsselParse parse(EOsselTreeForm::Compact);
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::CompileUnit));
    if (compact) parse.CompactTokens();
    const TOsselTree& tree = *parse.CompactTree();
    size_t crossing = 0;
    size_t wrong = 0;
    for (uint32_t node = 0; node < tree.NodeCount(); ++node) {
      size_t count = SIZE_MAX;
      const TOsselTree::TRef* run = tree.ChildRun(node, count);
      if (count != tree.ChildCount(node)) ++wrong;
      if (!run) {
        crossing += count > 0 ? 1 : 0;
        continue;
      }
      for (size_t i = 0; i < count; ++i) wrong += run[i].bits == tree.Child(node, i).bits ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GE(crossing, 1u);
    const auto last = static_cast<uint32_t>(tree.NodeCount() - 1);
    for (const auto& [first, end] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, last}, {0, 0}, {last, last}, {last / 2, last / 2 + 7}, {5, 2}, {last, last + 10}, {0, UINT32_MAX}}) {
      tree.Prefetch(first, end);
    }
  }
}

// The texts of compacted tokens read in bulk are the texts read one at a
// time: of tokens at odd places, long ones, the end of file; a source not
// all ASCII has none to read in bulk.
TEST(OsselCompactTree, KeptTextsReadAsTheTokenTexts) {
  const std::vector<std::string> sources = {
      "",
      "class A {\n\tint f() {\n\t\treturn 1; // done\n\t}\n}",
      "class B { void f() { x = \"" + std::string(300, 'a') + "\" + " + std::string(260, 'b') + " + 1;\ny = 2; } }",
      "class C { void f() { a = 1; /*" + std::string(70000, 'c') + "*/ b = 2;\nc = 3; } }",
      ReadFixture("strings.ossel"),
      ReadFixture("expressions.ossel"),
      "class D { string s = \"\xC3\xA9\"; }",
  };
  for (const std::string& source : sources) {
    TOsselParse parse(EOsselTreeForm::Compact);
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::CompileUnit)) << source;
    EXPECT_FALSE(parse.Lexing().KeptTexts());  // not yet compacted
    parse.CompactTokens();
    const TOsselLexing& lexing = parse.Lexing();
    const std::optional<TKeptTokenTexts> texts = lexing.KeptTexts();
    const bool ascii = source.find('\xC3') == std::string::npos;
    ASSERT_EQ(texts.has_value(), ascii) << source;
    if (!ascii) continue;
    size_t wrong = 0;
    for (size_t i = 0; i < lexing.TokenCount(); ++i) {
      std::string_view view;
      ASSERT_TRUE(lexing.TokenTextView(i, view));
      const std::string text = lexing.TokenText(i);
      wrong += texts->Text(i) == text && view == text ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u) << source.substr(0, 40);
    EXPECT_EQ(texts->Text(lexing.TokenCount() - 1), "<EOF>");
    lexing.PrefetchTokens(0, lexing.TokenCount() - 1);
    lexing.PrefetchTokens(lexing.TokenCount() - 1, lexing.TokenCount() + 5);
  }
}

}  // namespace
