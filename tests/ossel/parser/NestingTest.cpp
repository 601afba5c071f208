// Inputs nested far deeper than any real source get a clear error instead of
// overflowing the parser's stack.
#include <gtest/gtest.h>

#include <string>

#include "ParserTestSupport.h"

namespace {

// Reserves the full length first, so that long inputs are built without regrowing the string. A
// count of 0 gives an empty text.
std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// One kind of nesting. `what` stands in for the source in failure messages, since the sources run
// to tens of thousands of characters.
struct TDeepCase {
  const char* what;
  std::string source;
  EOsselStartRule rule;
};

}  // namespace

TEST(OsselNesting, TenThousandLevelsGiveAClearError) {
  constexpr size_t kLevels = 10000;
  // The last two rows hold no brackets within brackets: sums and calls group to the left, so each
  // further link puts the tree one level deeper.
  const TDeepCase cases[] = {
      {"parentheses", "x = " + Repeat("(", kLevels) + "a" + Repeat(")", kLevels) + ";", EOsselStartRule::Block},
      {"arrays", "x = " + Repeat("[", kLevels) + "1" + Repeat("]", kLevels) + ";", EOsselStartRule::Block},
      {"prefix minus", "x = " + Repeat("- ", kLevels) + "a;", EOsselStartRule::Block},
      {"negations", "x = " + Repeat("!", kLevels) + "a;", EOsselStartRule::Block},
      {"closures", "x = " + Repeat("a => ", kLevels) + "a;", EOsselStartRule::Block},
      {"conditionals", "x = " + Repeat("a ? ", kLevels) + "b" + Repeat(" : c", kLevels) + ";",
       EOsselStartRule::Block},
      {"if statements", Repeat("if a { ", kLevels) + Repeat("} ", kLevels), EOsselStartRule::Block},
      {"generic arguments", Repeat("List<", kLevels) + "int" + Repeat(">", kLevels), EOsselStartRule::TypeEof},
      {"member generics", "x = a.b" + Repeat("<c", kLevels) + ";", EOsselStartRule::Block},
      {"strings", "x = " + Repeat("\"${", kLevels) + "a" + Repeat("}\"", kLevels) + ";", EOsselStartRule::Block},
      {"sum chain", "x = a" + Repeat(" + a", kLevels) + ";", EOsselStartRule::Block},
      {"call chain", "x = f" + Repeat("(a)", kLevels) + ";", EOsselStartRule::Block},
  };
  for (const TDeepCase& c : cases) {
    TOsselParse parse;
    EXPECT_FALSE(parse.Parse(c.source, c.rule)) << c.what;
    ASSERT_FALSE(parse.Errors().empty()) << c.what;
    // The nesting error need not be the first one reported, so the whole list is searched for its
    // prefix.
    bool nesting = false;
    for (const TOsselDiagnostic& error : parse.Errors()) {
      nesting |= error.message.rfind("nesting deeper than ", 0) == 0;
    }
    EXPECT_TRUE(nesting) << c.what << ": " << parse.Errors()[0].message;
    // A refused input leaves no partial tree behind.
    EXPECT_EQ(parse.Tree(), nullptr) << c.what;
  }
}

TEST(OsselNesting, RealisticDepthsParse) {
  // These depths must stay accepted: a sum of 1000 links parses here, while 10000 fail above, so
  // the limit has to lie between. The 500 `if` lines stand side by side, so depth must not add up
  // from one statement to the next.
  const std::string cases[] = {
      "x = " + Repeat("(", 100) + "a" + Repeat(")", 100) + ";",
      "x = " + Repeat("[", 60) + "1" + Repeat("]", 60) + ";",
      "x = " + Repeat("- ", 200) + "a;",
      Repeat("if a { ", 80) + Repeat("} ", 80),
      "x = a" + Repeat(" + a", 1000) + ";",
      "for (var i = 0; i < n; i++) { }\n" + Repeat("if a < b && c < d { x = e < f; }\n", 500),
  };
  for (const std::string& source : cases) {
    TOsselParse parse;
    // Only the first 40 characters are printed, as the sources are long.
    EXPECT_TRUE(parse.Parse(source, EOsselStartRule::Block)) << source.substr(0, 40) << ": "
                                                             << (parse.Errors().empty() ? "" : parse.Errors()[0].message);
  }
}
