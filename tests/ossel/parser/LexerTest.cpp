/*
 * Checks the lexer through its name tables, the token shapes of short sources, its errors and the
 * state it keeps while it runs. Most cases go through TOsselLexing, which lexes a whole source at
 * once and leaves a token list ending in the end-of-file token; others drive an OsselLexer token
 * by token to look at its records between calls. LexShape turns a token list into one line of
 * text, so a case is just a source and its expected line. ExpectTokensOfTheAutomaton lexes a
 * source a second time with the runtime's own nextToken and compares figure by figure, which ties
 * the hand-written scanning to the generated tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "OsselLexer.h"
#include "ossel/parser/OsselSource.h"

TEST(OsselVocabulary, NamesAndFiguresOfTheGeneratedLexer) {
  // Token numbers are fixed at compile time, so renumbering the grammar stops the build here
  // before a test can run with shifted types.
  static_assert(OsselLexer::NAME == 93 && OsselLexer::TCLASS == 64);
  static_assert(OsselLexer::DOUBLE_CURLY_CLOSE_INSIDE == 117 && OsselLexer::FORMAT_STRING == 116);
  antlr4::ANTLRInputStream input("");
  // The lexer reads from the stream through a pointer, so the stream is declared first and
  // outlives it.
  OsselLexer lexer(&input);
  const auto& names = lexer.getTokenNames();
  // Types run from 1 to 117 and slot 0 stands for the invalid type, which makes 118 names. It is
  // an ASSERT because the lines below index up to 117.
  ASSERT_EQ(names.size(), 118u);
  EXPECT_EQ(names[0], "<INVALID>");
  EXPECT_EQ(names[1], "REGEX");
  EXPECT_EQ(names[2], "'^'");
  EXPECT_EQ(names[93], "NAME");
  EXPECT_EQ(names[116], "FORMAT_STRING");
  EXPECT_EQ(names[117], "'}}'");
  // Starts at 1 because slot 0 is meant to read "<INVALID>"; in a higher slot that text would mean
  // a type with neither a literal nor a symbolic name.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i], "<INVALID>") << i;

  const antlr4::dfa::Vocabulary& vocabulary = lexer.getVocabulary();
  EXPECT_EQ(vocabulary.getMaxTokenType(), 117u);
  // A display name is the literal if there is one, else the symbolic name, else the number itself.
  // So 64 gives 'class' in quotes, 93 gives NAME, and 0 and 118, which have neither, come back as
  // digits.
  EXPECT_EQ(vocabulary.getDisplayName(0), "0");
  EXPECT_EQ(vocabulary.getDisplayName(93), "NAME");
  EXPECT_EQ(vocabulary.getDisplayName(64), "'class'");
  EXPECT_EQ(vocabulary.getDisplayName(antlr4::Token::EOF), "EOF");
  EXPECT_EQ(vocabulary.getDisplayName(118), "118");
  EXPECT_EQ(vocabulary.getLiteralName(2), "'^'");
  EXPECT_EQ(vocabulary.getLiteralName(104), "");  // '"' opens a string: no literal

  // There are more rules than token types, so a rule index must not be used as a type:
  // DOUBLE_CURLY_CLOSE_INSIDE is rule 126 but type 117.
  EXPECT_EQ(lexer.getRuleNames().size(), 129u);
  EXPECT_EQ(lexer.getRuleNames()[126], "DOUBLE_CURLY_CLOSE_INSIDE");
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(lexer.getModeNames(),
            (std::vector<std::string>{"DEFAULT_MODE", "INTERPOLATION_STRING", "INTERPOLATION_FORMAT"}));
  EXPECT_EQ(lexer.getGrammarFileName(), "OsselLexer.g4");
  EXPECT_EQ(lexer.getATN().getNumberOfDecisions(), 49u);
  EXPECT_EQ(lexer.getATN().lexerActions.size(), 16u);
  EXPECT_EQ(lexer.getATN().modeToStartState.size(), 3u);
}

TEST(OsselLexer, InterpolatedStringGivesEightTokensWithEofLast) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex("\"a${x}b\""));
  const auto& tokens = lexing.Tokens();
  ASSERT_EQ(tokens.size(), 8u);
  // The '}' that ends a hole has the same type as one that ends a block, BLOCK_CLOSE; only its
  // channel, checked below, tells them apart.
  const std::vector<size_t> types = {
      OsselLexer::INTERPOLATED_REGULAR_STRING_START, OsselLexer::REGULAR_STRING_INSIDE,
      OsselLexer::OPEN_BRACE_INSIDE, OsselLexer::NAME, OsselLexer::BLOCK_CLOSE,
      OsselLexer::REGULAR_STRING_INSIDE, OsselLexer::DOUBLE_QUOTE_INSIDE, antlr4::Token::EOF};
  // The size asserted above keeps types[i] in range. Tokens before the end of file are numbered by
  // position, hidden ones included, so the indexes run from 0 to 6 without a gap.
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i]->getType(), types[i]) << i;
    if (i + 1 < tokens.size()) {
      EXPECT_EQ(tokens[i]->getTokenIndex(), i);
    }
  }
  // The "${" and "}" around a hole stay in the token list but off the default channel. That is why
  // the shape below has five entries: eight tokens less two hidden ones and the end of file.
  EXPECT_EQ(tokens[2]->getChannel(), antlr4::Token::HIDDEN_CHANNEL);
  EXPECT_EQ(tokens[4]->getChannel(), antlr4::Token::HIDDEN_CHANNEL);
  // The end-of-file token keeps the index it was made with.
  EXPECT_EQ(tokens[7]->getTokenIndex(), INVALID_INDEX);
  EXPECT_EQ(LexShape("\"a${x}b\""),
            "INTERPOLATED_REGULAR_STRING_START:\" REGULAR_STRING_INSIDE:a NAME:x REGULAR_STRING_INSIDE:b "
            "DOUBLE_QUOTE_INSIDE:\"");
}

// One row of the table: a source and the line LexShape must give for it. Rows leave out withHidden
// unless the hidden tokens are the point; those then show up with a '~'.
struct TLexCase {
  const char* source;
  const char* shape;
  bool withHidden = false;
};

// Several rows show a longer form that fails and falls back to shorter tokens: "0x" has no digits
// after it and gives INT:0 and NAME:x, and "1d" splits because the d suffix needs a fraction or an
// exponent before it. In "1...5" the first dot is not taken as a decimal point, so the range
// operator stays whole.
TEST(OsselLexer, EdgeCases) {
  // The token before a '/' decides what it may begin. After a name, a number or ')' it is the
  // operator T22; at the start, after '=' and also after ']' it may open a regular expression,
  // which cannot run over a line break. In a hole, a bar at the top level turns the text up to the
  // closing '}' into FORMAT_STRING, while a bar inside parentheses or a '||' stays an operator.
  // Braces are counted: in "${ {a} }x" the first '}' closes the block, the second the hole.
  const TLexCase cases[] = {
      // Keywords are reserved only as whole words.
      {"classes class _x1 1x", "NAME:classes TCLASS:class NAME:_x1 INT:1 NAME:x"},
      {"try catch repeat until function", "T40:try T41:catch T45:repeat T46:until T51:function"},
      {"get getter in inner", "TGET:get NAME:getter T55:in NAME:inner"},
      // Number forms.
      {"10L 10l 0xFFL", "INT:10L INT:10l HEX:0xFFL"},
      {"1.5 1.5e-3 1e5 1.5d", "FLOAT:1.5 FLOAT:1.5e-3 FLOAT:1e5 FLOAT:1.5d"},
      {"1.", "INT:1 T37:."},
      {"1d", "INT:1 NAME:d"},
      {"0x1.8p3 0x1p-2d 0x.8p1", "HEX_FLOAT:0x1.8p3 HEX_FLOAT:0x1p-2d HEX_FLOAT:0x.8p1"},
      {"0x", "INT:0 NAME:x"},
      {"1...5", "INT:1 TRANGE:... INT:5"},
      {"a..b", "NAME:a T37:. T37:. NAME:b"},
      {"a..<b..>c", "NAME:a TRANGEL:..< NAME:b TRANGER:..> NAME:c"},
      // Longest operator wins; there is no '>>' token.
      {">> >>= << <<= <= <", "T21:> T21:> TASR:>>= T7:<< TASL:<<= T18:<= T20:<"},
      {"?. ?? ? [] [ ]", "TQIndex:?. T13:?? T14:? TARR:[] T38:[ T39:]"},
      {"|| |= | && &=", "T11:|| TABO:|= T5:| T12:&& TABA:&="},
      // Regular expressions only where an operand may begin.
      {"a / 2 /", "NAME:a T22:/ INT:2 T22:/"},
      {"f() / 2 /", "NAME:f EXP_OPEN:( EXP_CLOSE:) T22:/ INT:2 T22:/"},
      {"/ 2 /", "REGEX:/ 2 /"},
      {"x = / 2 /", "NAME:x T34:= REGEX:/ 2 /"},
      {"a[1] / 2 /", "NAME:a T38:[ INT:1 T39:] REGEX:/ 2 /"},
      {"/ab/gi", "REGEX:/ab/g NAME:i"},
      {"/a[/]b\\/c/", "REGEX:/a[/]b\\/c/"},
      {"x = /ab\n/", "NAME:x T34:= T22:/ NAME:ab T22:/"},
      {"a /= 2", "NAME:a T32:/= INT:2"},
      {"// note\nx /* block */ y", "~LINE_COMMENT:// note NAME:x ~COMMENT:/* block */ NAME:y", true},
      // One-character strings.
      {"'a' '\\n' ''' '\n'", "ONECHAR_STRING:'a' ONECHAR_STRING:'\\n' ONECHAR_STRING:''' ONECHAR_STRING:'\n'"},
      // Regular and verbatim strings.
      {"\"a\\tb\"",
       "INTERPOLATED_REGULAR_STRING_START:\" REGULAR_STRING_INSIDE:a REGULAR_CHAR_INSIDE:\\t "
       "REGULAR_STRING_INSIDE:b DOUBLE_QUOTE_INSIDE:\""},
      {"@\"a\\t\"\"b\"",
       "INTERPOLATED_VERBATIM_STRING_START:@\" VERBATIM_INSIDE_STRING:a\\t VERBATIM_DOUBLE_QUOTE_INSIDE:\"\" "
       "VERBATIM_INSIDE_STRING:b DOUBLE_QUOTE_INSIDE:\""},
      {"L\"w\" @L\"v\"",
       "INTERPOLATED_REGULAR_WSTRING_START:L\" REGULAR_STRING_INSIDE:w DOUBLE_QUOTE_INSIDE:\" "
       "INTERPOLATED_VERBATIM_WSTRING_START:@L\" VERBATIM_INSIDE_STRING:v DOUBLE_QUOTE_INSIDE:\""},
      {"\"\"\"\"",  // in a regular string "" closes and opens again
       "INTERPOLATED_REGULAR_STRING_START:\" DOUBLE_QUOTE_INSIDE:\" INTERPOLATED_REGULAR_STRING_START:\" "
       "DOUBLE_QUOTE_INSIDE:\""},
      {"\"$name! $$5 {}\"",
       "INTERPOLATED_REGULAR_STRING_START:\" SIMPLE_NAME:$name REGULAR_STRING_INSIDE:!  DOUBLE_DOLLAR:$$ "
       "REGULAR_STRING_INSIDE:5 {} DOUBLE_QUOTE_INSIDE:\""},
      // Interpolation holes and their formats.
      {"\"${a|x2}\"",
       "INTERPOLATED_REGULAR_STRING_START:\" ~OPEN_BRACE_INSIDE:${ NAME:a T5:| FORMAT_STRING:x2 "
       "~CLOSE_BRACE_INSIDE:} DOUBLE_QUOTE_INSIDE:\"",
       true},
      {"\"${f(a|b)}\"",
       "INTERPOLATED_REGULAR_STRING_START:\" NAME:f EXP_OPEN:( NAME:a T5:| NAME:b EXP_CLOSE:) "
       "DOUBLE_QUOTE_INSIDE:\""},
      {"\"${a||b}\"", "INTERPOLATED_REGULAR_STRING_START:\" NAME:a T11:|| NAME:b DOUBLE_QUOTE_INSIDE:\""},
      {"\"${a|x}}y}\"",
       "INTERPOLATED_REGULAR_STRING_START:\" NAME:a T5:| FORMAT_STRING:x FORMAT_STRING:}} FORMAT_STRING:y "
       "DOUBLE_QUOTE_INSIDE:\""},
      {"\"${ {a} }x\"",
       "INTERPOLATED_REGULAR_STRING_START:\" ~OPEN_BRACE_INSIDE:${ BLOCK_OPEN:{ NAME:a BLOCK_CLOSE:} "
       "~BLOCK_CLOSE:} REGULAR_STRING_INSIDE:x DOUBLE_QUOTE_INSIDE:\"",
       true},
      // A string inside a hole with a hole of its own.
      {"\"a${\"b${c}d\"}e\"",
       "INTERPOLATED_REGULAR_STRING_START:\" REGULAR_STRING_INSIDE:a INTERPOLATED_REGULAR_STRING_START:\" "
       "REGULAR_STRING_INSIDE:b NAME:c REGULAR_STRING_INSIDE:d DOUBLE_QUOTE_INSIDE:\" "
       "REGULAR_STRING_INSIDE:e DOUBLE_QUOTE_INSIDE:\""},
      {"\"${@\"v\\\"}\"",
       "INTERPOLATED_REGULAR_STRING_START:\" INTERPOLATED_VERBATIM_STRING_START:@\" VERBATIM_INSIDE_STRING:v\\ "
       "DOUBLE_QUOTE_INSIDE:\" DOUBLE_QUOTE_INSIDE:\""},
      // Shebang wherever it stands; a lone '#'.
      {"#!/bin/ossel\nx # y #! z", "~SHEBANG:#!/bin/ossel NAME:x T29:# NAME:y ~SHEBANG:#! z", true},
      // An open block comment is no comment.
      {"a /* b", "NAME:a T22:/ T27:* NAME:b"},
  };
  // EXPECT lets the remaining rows run after a failure, and the printed source tells which row it
  // was.
  for (const TLexCase& c : cases) {
    EXPECT_EQ(LexShape(c.source, c.withHidden), c.shape) << "source: " << c.source;
  }
}

TEST(OsselLexer, ErrorsAreReportedAndLexingGoesOn) {
  TOsselLexing lexing;
  EXPECT_FALSE(lexing.Lex("a @ b"));
  ASSERT_EQ(lexing.Errors().size(), 1u);
  // Lines count from 1 and columns from 0, so the '@' in "a @ b" stands at 1:2.
  EXPECT_EQ(lexing.Errors()[0].line, 1u);
  EXPECT_EQ(lexing.Errors()[0].column, 2u);
  // rfind with position 0 can match only at the front, so this is a test for a prefix; how the
  // message ends is left open.
  EXPECT_EQ(lexing.Errors()[0].message.rfind("token recognition error at: '@", 0), 0u);
  EXPECT_EQ(LexShape("a @ b"), "NAME:a NAME:b");
  EXPECT_EQ(lexing.Tokens().back()->getType(), antlr4::Token::EOF);

  // Each source holds something no rule accepts: a '$' before a digit in a string, an unknown
  // escape, two characters between single quotes, and a '$' name outside a string. Lex must return
  // false, yet the list must still be closed by the end-of-file token.
  const char* const bad[] = {"\"$1\"", "\"\\q\"", "'ab'", "$x"};
  for (const char* source : bad) {
    TOsselLexing other;
    EXPECT_FALSE(other.Lex(source)) << source;
    EXPECT_EQ(other.Tokens().back()->getType(), antlr4::Token::EOF) << source;
  }
}

TEST(OsselLexer, UnterminatedInputEndsWithEof) {
  // The sources break off inside a format part, right after its bar, in string text, in a hole, in
  // a nested hole, in a one-character string and in a block comment. What Lex returns is not
  // checked, only that the tokens end properly.
  const char* const sources[] = {"\"${a|x", "\"${a|", "\"abc", "\"${a", "\"${\"${", "'a", "/* a"};
  // A lexer that loops at the end of input never returns: the test run's
  // time-out catches that, so no clock is read here.
  for (const char* source : sources) {
    TOsselLexing lexing;
    (void)lexing.Lex(source);
    // back() on an empty vector is undefined, hence the ASSERT before it.
    ASSERT_FALSE(lexing.Tokens().empty());
    EXPECT_EQ(lexing.Tokens().back()->getType(), antlr4::Token::EOF) << source;
  }
  // The format scan meets the end of input before any '}': no format part.
  EXPECT_EQ(LexShape("\"${a|x"), "INTERPOLATED_REGULAR_STRING_START:\" NAME:a T5:| NAME:x");
}

TEST(OsselLexer, InvalidUtf8IsAnErrorWithItsOffset) {
  // A lead byte with nothing after it, a byte that UTF-8 does not use, an overlong form of U+0000
  // and an encoded surrogate. The literal "\xFF" "b" is split because b is a hex digit and would
  // otherwise join the escape.
  const std::string sources[] = {std::string("ab\xC3"), std::string("a\xFF" "b"),
                                 std::string("x\xC0\x80"), std::string("x\xED\xA0\x80")};
  for (const std::string& source : sources) {
    TOsselLexing lexing;
    EXPECT_FALSE(lexing.Lex(source));
    ASSERT_EQ(lexing.Errors().size(), 1u);
    EXPECT_EQ(lexing.Errors()[0].message.rfind("invalid UTF-8 at byte offset ", 0), 0u);
    // Unlike an unknown character, bytes that do not decode stop everything: the leading "ab" or
    // "x" yields no token, and only the end of file is left.
    ASSERT_EQ(lexing.Tokens().size(), 1u);
    EXPECT_EQ(lexing.Tokens()[0]->getType(), antlr4::Token::EOF);
  }
  TOsselLexing lexing;
  EXPECT_FALSE(lexing.Lex(std::string("ab\xC3")));
  // The offset counts bytes from 0: a is 0, b is 1, so the lone lead byte is at 2.
  EXPECT_EQ(lexing.Errors()[0].message, "invalid UTF-8 at byte offset 2");

  // A byte-order mark is dropped; other text decodes to code points.
  TOsselLexing bom;
  EXPECT_TRUE(bom.Lex("\xEF\xBB\xBF" "x \"\xC3\xA9\""));
  // The byte-order mark takes up no column, so x stands at 0. Token 2 is the string text after the
  // opening quote, and getText gives it back as UTF-8.
  EXPECT_EQ(bom.Tokens()[0]->getCharPositionInLine(), 0u);
  EXPECT_EQ(bom.Tokens()[2]->getText(), "\xC3\xA9");
  // The object still holds the result of the truncated source, so the flag is set here and clear
  // for the one that decoded.
  EXPECT_TRUE(lexing.Undecodable());
  EXPECT_FALSE(bom.Undecodable());
}

// A source all in ASCII keeps its text as bytes once lexed; any other keeps
// its code points. The tokens read the same texts and figures either way,
// the automaton's (an error too: lexing goes on).
TEST(OsselLexer, AsciiSourcesKeepTheirTextAsBytes) {
  // The column `ascii` says whether the code points must be empty after lexing. The row with the
  // stray '@' shows that a recognition error does not change how the text is kept.
  const struct {
    std::string source;
    bool ascii;
  } rows[] = {
      {"class K { string s = \"ab\"; }", true},
      {"x = \"\xC3\xA9t\xC3\xA9\" + y;", false},
      {"x = @ y;\n// end", true},
      {"", true},
  };
  for (const auto& row : rows) {
    TOsselLexing lexing;
    (void)lexing.Lex(row.source);
    EXPECT_EQ(lexing.CodePoints().empty(), row.ascii) << row.source;
    EXPECT_FALSE(lexing.Undecodable());
    // The helper counts the end-of-file token too, so even the empty source must give 1; a result
    // of 0 means that the very first type differed.
    EXPECT_GE(ExpectTokensOfTheAutomaton(row.source), 1u) << row.source;
    // Behind a byte-order mark, the same tokens and the same choice.
    TOsselLexing marked;
    (void)marked.Lex("\xEF\xBB\xBF" + row.source);
    EXPECT_EQ(marked.CodePoints().empty(), row.ascii) << row.source;
    EXPECT_EQ(LexShape("\xEF\xBB\xBF" + row.source, true), LexShape(row.source, true));
  }
}

TEST(OsselBaseLexer, LastTokenRecordFollowsTheDefaultChannel) {
  antlr4::ANTLRInputStream input("a /* c */ / 2 /");
  OsselLexer lexer(&input);
  // Before the first token there is no record, and a '/' there may begin a regular expression.
  EXPECT_TRUE(lexer.isRegexAllowed());
  EXPECT_FALSE(lexer.hasLastTokenRecord());
  EXPECT_EQ(lexer.nextToken()->getType(), OsselLexer::NAME);
  EXPECT_FALSE(lexer.isRegexAllowed());
  EXPECT_EQ(lexer.nextToken()->getType(), OsselLexer::COMMENT);
  // A hidden token leaves the record alone. If the comment replaced NAME, the '/' after it could
  // be read as the start of the regular expression "/ 2 /" instead of the operator T22.
  EXPECT_EQ(lexer.lastTokenTypeRecord(), OsselLexer::NAME);
  EXPECT_EQ(lexer.nextToken()->getType(), OsselLexer::T22);
  EXPECT_EQ(lexer.lastTokenTypeRecord(), OsselLexer::T22);
  EXPECT_EQ(lexer.nextToken()->getType(), OsselLexer::INT);
  EXPECT_EQ(lexer.nextToken()->getType(), OsselLexer::T22);
  EXPECT_EQ(lexer.nextToken()->getType(), antlr4::Token::EOF);
  // The end of file is recorded as well, although it is no ordinary token.
  EXPECT_EQ(lexer.lastTokenTypeRecord(), antlr4::Token::EOF);

  EXPECT_TRUE(lexer.sempred(nullptr, 0, 3));  // not the rule's own predicate
  EXPECT_TRUE(lexer.sempred(nullptr, 50, 0));
  lexer.action(nullptr, 6, 5);  // not the rule's own action: nothing happens
  // Mode 0 is DEFAULT_MODE, the first of the mode names, so the call above has changed no mode.
  EXPECT_EQ(lexer.mode, 0u);
}

// The base lexer scans white space, words, numbers, punctuation and string
// text itself; the generated automaton must agree on every token, here for
// every pair of characters that begin tokens, written together and apart
// ('/' is left out: whether it begins a regular expression depends on the
// token before, which the runtime's own nextToken does not record).
TEST(OsselBaseLexer, OwnScanningGivesTheTokensOfTheAutomaton) {
  // Each pair is written as a, b, a and a blank, so both orders meet: '<' with '=' gives "<=< ",
  // which holds "<=" as well as "=<". The 36 characters make 1296 pairs.
  const std::string_view starts = "^~%;&|<>=!+-*?.[](),:#{}\"'@$\\aL_09 \n";
  std::string source;
  for (char a : starts) {
    for (char b : starts) {
      source += a;
      source += b;
      source += a;
      source += ' ';
    }
    source += '\n';
  }
  const size_t count = ExpectTokensOfTheAutomaton(source);
  // The helper returns early when a type differs, so a low count points to a comparison that broke
  // off. More than 1296 tokens means that it got through a good part of the pairs.
  EXPECT_GT(count, starts.size() * starts.size());
}

// The strings, holes, format parts, braces, bars and fractions the base
// lexes itself, with the actions of their rules, against the automaton.
TEST(OsselBaseLexer, OwnScanningOfStringsAndHolesGivesTheTokensOfTheAutomaton) {
  // Whole and broken sources are mixed on purpose: no tokens are spelled out here, since the
  // automaton's answer is the expected one, its recovery after errors included.
  const char* const sources[] = {
      "print(\"item ${item|N2} of $count\");",
      "\"${a|x}}y}\" \"${a}}\" \"${ {x} | {y} }\" \"${a|b}\" \"${(a | b)|F}\" \"${a|}\"",
      "\"outer ${\"inner ${deep|X} text\"} end\" @\"v ${x} \"\"q\"\" $y\" L\"w ${w}\" @L\"wv\"",
      "x = a | b || c |= d; \"${a || b}\" \"${a |= b}\" \"${f(a|b)}\"",
      "{ { } } } \"${ { { } } }\" \"${}\" \"${\" }",
      "\"${a|N2",
      "\"${a|N2}",
      "\"${a|N2}} more",
      "x = 1.5 + 1.5d + 2.25e3 + 3.e1 + 4. + 5..6 + 7...8 + 9.x + 0.5 + 1.5dd + 12.34.56 + 0x1.8p3 + 1.5f;",
      "@ @x @L @Lx L L\"\" La\"",
      "\"a\\tb\\\"c\" \"$\" \"$$$\" \"${x}$\"",
      "\"line\nbreak ${\nx\n|\nN\n2\n} after\"\n}",
      "}}}",
      "\"|\" | \"}\" \"${a|b|c}\" \"${a|b)c}\"",
  };
  for (const char* source : sources) {
    // The helper's own messages name only a token number, so the trace adds the source they belong
    // to.
    SCOPED_TRACE(source);
    EXPECT_GT(ExpectTokensOfTheAutomaton(source), 0u);
  }
}

TEST(OsselBaseLexer, StrictScopes) {
  antlr4::ANTLRInputStream input("");
  OsselLexer lexer(&input);
  // Closing with no scope open must be harmless and leave the lexer not strict.
  lexer.onScopeClose();
  EXPECT_FALSE(lexer.isStrict());
  lexer.setStrictDefault(true);
  // With no scope open, setting the default takes effect at once.
  EXPECT_TRUE(lexer.isStrict() && lexer.getStrictDefault());
  lexer.setStrictDefault(false);
  lexer.onScopeOpen();
  EXPECT_FALSE(lexer.isStrict());
  // The default is raised while a scope is already open: the scope opened next is strict, and
  // isStrict stays true after it closes.
  lexer.setStrictDefault(true);
  lexer.onScopeOpen();
  EXPECT_TRUE(lexer.isStrict());
  lexer.onScopeClose();
  EXPECT_TRUE(lexer.isStrict());
}

TEST(OsselBaseLexer, TwoLexersKeepTheirOwnState) {
  antlr4::ANTLRInputStream first("\"${");
  antlr4::ANTLRInputStream second("x");
  OsselLexer a(&first);
  OsselLexer b(&second);
  // The first token is the opening quote and the second the "${", which enters the hole: depth 1,
  // with one brace counter on the stack.
  a.nextToken();
  a.nextToken();
  b.nextToken();
  EXPECT_EQ(a.interpolationDepth, 1);
  EXPECT_EQ(a.braceDepthStack.size(), 1u);
  EXPECT_EQ(b.interpolationDepth, 0);
  EXPECT_EQ(b.lastTokenTypeRecord(), OsselLexer::NAME);
  // The other lexer has just recorded NAME; were the record shared between lexers, it would show
  // up here too.
  EXPECT_NE(a.lastTokenTypeRecord(), OsselLexer::NAME);
}
