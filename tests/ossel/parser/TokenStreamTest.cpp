#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LexerTestSupport.h"
#include "OsselLexer.h"
#include "ossel/parser/OsselSource.h"
#include "ossel/parser/TokenStream.h"

namespace {

// "/* lead */ a /* mid */ b // tail" lexes to: 0 COMMENT, 1 a, 2 COMMENT,
// 3 b, 4 LINE_COMMENT, then EOF.
class TokenStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lexing.Lex("/* lead */ a /* mid */ b // tail")); }
  TOsselLexing lexing;
};

}  // namespace

TEST_F(TokenStreamTest, LookAheadSkipsHiddenTokens) {
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  EXPECT_EQ(stream.size(), 6u);
  EXPECT_EQ(stream.index(), 1u);  // positioned past the leading comment
  EXPECT_EQ(stream.LT(1)->getText(), "a");
  EXPECT_EQ(stream.LT(2)->getText(), "b");
  EXPECT_EQ(stream.LA(3), antlr4::Token::EOF);
  EXPECT_EQ(stream.LA(9), antlr4::Token::EOF);  // stops at end of file
  EXPECT_EQ(stream.LT(0), nullptr);
  EXPECT_EQ(stream.LT(-1), nullptr);  // nothing before the start
  EXPECT_EQ(stream.mark(), 0);
  EXPECT_EQ(stream.getSourceName(), "");
  EXPECT_EQ(stream.getTokenSource(), lexing.Lexer());
}

TEST_F(TokenStreamTest, ConsumeWalksTheDefaultChannelAndStopsAtEof) {
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  stream.consume();
  EXPECT_EQ(stream.index(), 3u);
  EXPECT_EQ(stream.LT(-1)->getText(), "a");
  stream.consume();
  EXPECT_EQ(stream.index(), 5u);
  EXPECT_EQ(stream.LA(1), antlr4::Token::EOF);
  try {
    stream.consume();
    FAIL() << "consume at EOF did not throw";
  } catch (const antlr4::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "cannot consume EOF");
  }
}

TEST_F(TokenStreamTest, SeekLandsOnTheNextDefaultChannelToken) {
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  stream.seek(2);
  EXPECT_EQ(stream.index(), 3u);
  stream.seek(4);
  EXPECT_EQ(stream.index(), 5u);
  stream.seek(99);
  EXPECT_EQ(stream.index(), 5u);
  stream.reset();
  EXPECT_EQ(stream.index(), 1u);
}

TEST_F(TokenStreamTest, TextAndHiddenTokenQueries) {
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  EXPECT_EQ(stream.getText(), "/* lead */a/* mid */b// tail");
  EXPECT_EQ(stream.getText(antlr4::misc::Interval(ssize_t{1}, ssize_t{3})), "a/* mid */b");
  EXPECT_EQ(stream.getText(antlr4::misc::Interval(ssize_t{1}, ssize_t{99})), "a/* mid */b// tail");
  EXPECT_EQ(stream.getText(stream.get(1), stream.get(3)), "a/* mid */b");
  EXPECT_EQ(stream.getText(nullptr, stream.get(3)), "");

  auto right = stream.getHiddenTokensToRight(1);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0]->getText(), "/* mid */");
  auto left = stream.getHiddenTokensToLeft(3);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->getText(), "/* mid */");
  // No hidden token at index 0 is ever reported to the left.
  EXPECT_TRUE(stream.getHiddenTokensToLeft(1).empty());
  EXPECT_EQ(stream.getHiddenTokensToRight(3, antlr4::Token::HIDDEN_CHANNEL).size(), 1u);

  EXPECT_EQ(stream.getTokens().size(), 6u);
  EXPECT_EQ(stream.getTokens(0, 5, OsselLexer::COMMENT).size(), 2u);
  EXPECT_TRUE(stream.getTokens(3, 1).empty());
  EXPECT_EQ(stream.get(0, 99).size(), 5u);  // stops before end of file
  EXPECT_THROW(stream.get(6), antlr4::IndexOutOfBoundsException);
}

TEST(TokenStream, OnlyHiddenTokens) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex("// only a comment"));
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  EXPECT_EQ(stream.index(), 1u);
  EXPECT_EQ(stream.LA(1), antlr4::Token::EOF);
  EXPECT_EQ(stream.LT(-1), nullptr);
}

// Seeking from any position to any index lands on the first default-channel
// token at or after it (the end-of-file token past the last), near or far.
TEST(TokenStream, SeekFromEveryPositionToEveryIndex) {
  std::string source;
  for (int i = 0; i < 30; ++i) source += i % 4 == 0 ? "/* c */ x " : "x ";
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex(source));
  const auto& tokens = lexing.Tokens();
  auto landing = [&](size_t index) {
    while (index + 1 < tokens.size() && tokens[index]->getChannel() != antlr4::Token::DEFAULT_CHANNEL) ++index;
    return std::min(index, tokens.size() - 1);
  };
  TTokenStream stream(lexing.Lexer(), &tokens);
  for (size_t from = 0; from < tokens.size() + 2; ++from) {
    for (size_t to = 0; to < tokens.size() + 2; ++to) {
      stream.seek(from);
      stream.seek(to);
      ASSERT_EQ(stream.index(), landing(to)) << "from " << from << " to " << to;
      EXPECT_EQ(stream.LT(1), tokens[landing(to)].get());
      EXPECT_EQ(stream.LA(1), tokens[landing(to)]->getType());
    }
  }
}

// A text set on a lexed token is that token's alone, and goes with it.
TEST(TokenStream, TextSetOnALexedToken) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex("alpha beta"));
  auto* first = dynamic_cast<antlr4::WritableToken*>(lexing.Tokens()[0].get());
  ASSERT_NE(first, nullptr);
  first->setText("gamma");
  first->setText("delta");
  EXPECT_EQ(first->getText(), "delta");
  EXPECT_EQ(lexing.Tokens()[1]->getText(), "beta");
  EXPECT_EQ(first->getStartIndex(), 0u);
  EXPECT_EQ(first->getStopIndex(), 4u);
  EXPECT_EQ(first->toString(), "[@0,0:4='delta',<93>,1:0]");
  EXPECT_EQ(first->getTokenSource(), lexing.Lexer());
}

// Compact tokens find their line and column from where they start; every
// figure of every token is the automaton's, across lines, blank lines,
// comments and strings that span lines, tabs and characters beyond 16 bits.
TEST(TokenStream, LexedTokensCarryTheAutomatonsFigures) {
  const std::string source =
      "class A {\n\n\t int x = 1; /* one\n two\n*/ var s = @\"a\nb\";\n"
      "  // note\r\n  f(\"\xF0\x9F\x98\x80 ${x} $y\"); }\n\n\n  \xC3\xA9 q\n";
  const size_t count = ExpectTokensOfTheAutomaton(source);
  EXPECT_GT(count, 30u);
}

// Figures set on a lexed token are that token's alone, whatever its fields
// can hold.
TEST(TokenStream, FiguresSetOnALexedToken) {
  TOsselLexing lexing;
  ASSERT_TRUE(lexing.Lex("alpha\n  beta gamma"));
  auto* beta = dynamic_cast<antlr4::WritableToken*>(lexing.Tokens()[1].get());
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->toString(), "[@1,8:11='beta',<93>,2:2]");
  beta->setLine(40);
  beta->setCharPositionInLine(7);
  beta->setChannel(300);
  beta->setType(70000);
  EXPECT_EQ(beta->getLine(), 40u);
  EXPECT_EQ(beta->getCharPositionInLine(), 7u);
  EXPECT_EQ(beta->getChannel(), 300u);
  EXPECT_EQ(beta->getType(), 70000u);
  EXPECT_EQ(beta->getText(), "beta");
  beta->setType(antlr4::Token::EOF);
  EXPECT_EQ(beta->getType(), antlr4::Token::EOF);
  const antlr4::Token* gamma = lexing.Tokens()[2].get();
  EXPECT_EQ(gamma->toString(), "[@2,13:17='gamma',<93>,2:7]");
  auto* alpha = dynamic_cast<antlr4::WritableToken*>(lexing.Tokens()[0].get());
  alpha->setChannel(1);
  alpha->setType(antlr4::Token::EOF);
  EXPECT_EQ(alpha->toString(), "[@0,0:4='alpha',<-1>,channel=1,1:0]");
}
