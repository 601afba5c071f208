// The ten-line toy grammar proves the generator pipeline by itself: the
// tool's output compiles against the runtime and parses.
#include <gtest/gtest.h>

#include "ToyLexer.h"
#include "ToyParser.h"

TEST(ToyGrammar, GeneratedParserReadsAnExpression) {
  antlr4::ANTLRInputStream input("1 + 2 * (3 - 4)");
  ToyLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  ToyParser parser(&tokens);
  parser.removeErrorListeners();
  ToyParser::StartContext* start = parser.start();
  EXPECT_EQ(parser.getNumberOfSyntaxErrors(), 0u);
  EXPECT_EQ(start->getText(), "1+2*(3-4)<EOF>");
  EXPECT_EQ(start->sum()->product().size(), 2u);
}
