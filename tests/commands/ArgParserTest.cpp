/*
 * Checks how the arguments of a Lua call are parsed against a syntax of positional arguments and
 * flags: what is accepted, which type each value gets and which error line is logged. The parsing
 * happens inside a real Lua call, in a C function registered as `probe`, which leaves its parser
 * and result in the global gProbe because it gets no pointer to the fixture. The fixture's Parse
 * sets the syntax and runs the call; the values are then read from gProbe.parser. Every Parse
 * replaces that parser, so values must be read before the next one.
 */
#include "commands/framework/ArgParser.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ObjectPaths.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/TestWorld.h"

namespace {

// The global `probe` parses its call against `syntax` into `parser`.
struct TProbe {
  // Belongs to the test and is only borrowed. Probe follows it unchecked, so it must be set before
  // a chunk calls `probe`.
  const TArgSyntax* syntax = nullptr;
  std::unique_ptr<TArgParser> parser;
  bool parsed = false;
  int topBefore = 0;
  int topAfter = 0;
};
TProbe gProbe;

// Returns no values and raises no Lua error when parsing fails, so the chunk itself still succeeds
// and the failure shows only in gProbe.parsed. The stack height is taken on both sides of the
// parse to show that the parser leaves the stack as it found it.
int Probe(lua_State* L) {
  gProbe.parser = std::make_unique<TArgParser>();
  gProbe.topBefore = lua_gettop(L);
  gProbe.parsed = gProbe.parser->Parse(L, *gProbe.syntax);
  gProbe.topAfter = lua_gettop(L);
  return 0;
}

class ArgParserTest : public ::testing::Test {
 protected:
  ArgParserTest() {
    lua_register(scripts.L(), "probe", Probe);
    gProbe = TProbe();
  }
  // Runs before the members are destroyed, so the last parser and the values it holds go while the
  // world and the script state still exist.
  ~ArgParserTest() override { gProbe = TProbe(); }

  // Parses `call` (the text after "probe") against the syntax: whether it
  // parsed, and the one error line it logged ("" for none).
  bool Parse(const TArgSyntax& syntax, const std::string& call, std::string& line) {
    gProbe.syntax = &syntax;
    // Set up before the chunk runs, so that it catches the lines logged by the parse.
    TLogCapture log(2);
    const std::string error = scripts.Run("probe" + call);
    EXPECT_EQ(error, "") << call;
    const std::vector<std::string> lines = log.TakeTexts();
    // The parser's own message comes last, after the line an object path may log, so the last one
    // is kept.
    line = lines.empty() ? "" : lines.back();
    EXPECT_LE(lines.size(), 2u) << call;  // an object path logs its own line first
    EXPECT_EQ(gProbe.topBefore, gProbe.topAfter) << call;
    return gProbe.parsed;
  }
  // Null when the parser has no argument at that index. The value belongs to gProbe.parser and is
  // gone after the next Parse.
  const TArgVariant* Argument(size_t index) {
    const TArgVariant* value = nullptr;
    return gProbe.parser->GetArgument(index, &value) ? value : nullptr;
  }

  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(ArgParserTest, TheSevenMessagesAndWhatIsAccepted) {
  // (int mandatory, float optional) with the flags "m"/"must" (mandatory
  // string) and "o"/"optional" (int).
  TArgSyntax syntax;
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgument(TArgVariant::kFloat, false);
  ASSERT_TRUE(syntax.AddFlag(u"m", u"must", TArgVariant::kString, true));
  ASSERT_TRUE(syntax.AddFlag(u"o", u"optional", TArgVariant::kInt, false));
  TArgSyntax noFlags;
  noFlags.AddArgument(TArgVariant::kInt, true);
  noFlags.AddArgument(TArgVariant::kFloat, false);

  struct TCase {
    const TArgSyntax* syntax;
    std::string call;
    bool parsed;
    std::string line;
  };
  // Trailing nils do not count as arguments, so (1, 2, nil, nil) passes where (1, 2, 3) has one
  // too many, but a nil in the middle fails on its type. The string '3' is not turned into an int.
  // A table is taken as flags when it has the key `flags`, even with the value false, and a flag
  // the syntax does not know is passed over.
  const TCase cases[] = {
      {&noFlags, "()", false, "Command has too few arguments."},
      {&noFlags, "(nil, nil)", false, "Command has too few arguments."},
      {&noFlags, "({flags=1})", false, "Command has too few arguments, flags found instead of Argument #1."},
      {&noFlags, "(1, 2, 3)", false, "Command has more arguments than defined in command syntax."},
      {&noFlags, "(1, 2, nil, nil)", true, ""},
      {&noFlags, "('3')", false, "Wrong argument type for Argument #1 (expected int)"},
      {&noFlags, "(1, nil, 2)", false, "Wrong argument type for Argument #2 (expected float)"},
      {&syntax, "(1, {flags=1, must='x'}, 2)", false, "Flags must be last parameter."},
      {&syntax, "(1, {flags=1, must='x'}, nil)", true, ""},
      {&syntax, "(1, 2.5, {flags=1, must=1})", false, "Wrong argument type for Flag must (expected string)"},
      {&syntax, "(1, {flags=1})", false, "Mandatory flag must is missing."},
      {&syntax, "(1)", false, "Mandatory flag must is missing."},
      {&syntax, "(1, {flags=false, m='x'})", true, ""},
      {&syntax, "(1, {flags=1, m='x', unknown=3})", true, ""},
  };
  for (const TCase& c : cases) {
    std::string line;
    EXPECT_EQ(Parse(*c.syntax, c.call, line), c.parsed) << c.call;
    EXPECT_EQ(line, c.line) << c.call;
  }
}

TEST_F(ArgParserTest, NumbersFlagsAndTheirNames) {
  TArgSyntax syntax;
  syntax.AddArgument(TArgVariant::kInt, true);
  ASSERT_TRUE(syntax.AddFlag(u"r", u"reset", TArgVariant::kBool, false));
  ASSERT_TRUE(syntax.AddFlag(u"c", u"count", TArgVariant::kInt, false));
  std::string line;
  // A whole float is taken as it is, but 2.5 becomes 0 and is not cut to 2. A number beyond 32
  // bits keeps its low part: 2^32 + 5 gives 5.
  const std::pair<std::string, int32_t> numbers[] = {{"3.0", 3}, {"2.5", 0}, {"-7", -7}, {"2^32 + 5", 5}};
  for (const auto& [text, value] : numbers) {
    ASSERT_TRUE(Parse(syntax, "(" + text + ")", line)) << text << line;
    ASSERT_NE(Argument(0), nullptr);
    EXPECT_EQ(Argument(0)->GetType(), TArgVariant::kInt) << text;
    EXPECT_EQ(Argument(0)->GetInt(), value) << text;
  }
  EXPECT_EQ(Argument(1), nullptr);

  // The long name wins over the short one; flags read by either name.
  ASSERT_TRUE(Parse(syntax, "(1, {flags=1, reset=true, r=false, c=4})", line)) << line;
  const TArgVariant* reset = nullptr;
  // Given as reset=true and r=false in the same table, so true shows that the long name decided,
  // even when asked for by the short one.
  ASSERT_TRUE(gProbe.parser->GetFlag(u"r", &reset));
  EXPECT_TRUE(reset->GetBool());
  ASSERT_TRUE(gProbe.parser->GetFlag(u"count", &reset));
  EXPECT_EQ(reset->GetInt(), 4);
  std::u16string name;
  EXPECT_TRUE(gProbe.parser->GetFlagName(0, name));
  // The order of flags by position is not fixed, so either name will do at position 0.
  EXPECT_TRUE(name == u"reset" || name == u"count");
  TLogCapture log(2);
  // With two flags the positions are 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(gProbe.parser->GetFlagName(2, name));
  EXPECT_EQ(log.Count("TArgParser::GetFlagName Position out of range."), 1);
  EXPECT_EQ(gProbe.parser->FindFlagArgument(u"xyz"), nullptr);
  EXPECT_EQ(log.Count("TArgParser::FindFlagArgument Invalid flag \"xyz\"."), 1);
  EXPECT_EQ(gProbe.parser->FindFlagArgument(u"unknown"), nullptr);
  EXPECT_EQ(log.Count("Invalid flag"), 0);
  EXPECT_FALSE(gProbe.parser->IsEditFlagSet());

  // The first missing mandatory flag in the long names' walk order.
  TArgSyntax mandatory;
  const char16_t* longNames[] = {u"alpha", u"bravo", u"charlie", u"delta", u"echo"};
  const char16_t* shortNames[] = {u"a", u"b", u"c", u"d", u"e"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(mandatory.AddFlag(shortNames[i], longNames[i], TArgVariant::kInt, true));
  std::u16string first;
  // The walk order of the map is not the order of adding, so the test asks the map which key comes
  // first and expects the message to name that one.
  mandatory.LongFlags().Walk([&](const std::u16string& key, TArgFlag*) {
    if (first.empty()) first = key;
  });
  EXPECT_FALSE(Parse(mandatory, "()", line));
  EXPECT_EQ(line, "Mandatory flag " + ToUtf8(first) + " is missing.");
  // Long and short names may be mixed; each mandatory flag is met by either.
  EXPECT_TRUE(Parse(mandatory, "({flags=1, a=1, b=2, charlie=3, d=4, e=5})", line)) << line;
}

TEST_F(ArgParserTest, VariantsAreInferredFromTheirTables) {
  TArgSyntax syntax;
  syntax.AddArgument(TArgVariant::kVariant, true);
  struct TCase {
    std::string value;
    bool parsed;
    int32_t type;
  };
  // A variant argument names no type, so the shape of the value decides: x and y make a point, and
  // width and height added to them a rectangle. A table of like values becomes a list of their
  // type. The number 3 becomes a float although it is whole.
  const TCase cases[] = {
      {"{}", true, TArgVariant::kEmpty},
      {"{1, 2}", true, TArgVariant::kFloatList},
      {"{x=1, y=2}", true, TArgVariant::kPoint},
      {"{x=1, y=2, width=3, height=4}", true, TArgVariant::kRect},
      {"{{x=1, y=2}}", true, TArgVariant::kPointList},
      {"{'a', 'b'}", true, TArgVariant::kStringList},
      {"{true}", true, TArgVariant::kBoolList},
      {"{text='hi', sound=''}", true, TArgVariant::kText},
      {"3", true, TArgVariant::kFloat},
      {"'text'", true, TArgVariant::kString},
      {"false", true, TArgVariant::kBool},
      {"game", true, TArgVariant::kObject},
      {"{game}", true, TArgVariant::kObjectList},
  };
  std::string line;
  for (const TCase& c : cases) {
    ASSERT_EQ(Parse(syntax, "(" + c.value + ")", line), c.parsed) << c.value << line;
    ASSERT_NE(Argument(0), nullptr) << c.value;
    EXPECT_EQ(Argument(0)->GetType(), c.type) << c.value;
  }
  // A function matches none of these shapes, so even a variant refuses it.
  EXPECT_FALSE(Parse(syntax, "(function() end)", line));
  EXPECT_EQ(line, "Wrong argument type for Argument #1 (expected variant)");
}

TEST_F(ArgParserTest, ObjectsPathsAndShapes) {
  TArgSyntax syntax;
  syntax.AddArgument(TArgVariant::kObject, true);
  syntax.AddArgument(TArgVariant::kPath, false);
  syntax.AddArgument(TArgVariant::kPoint, false);
  std::string line;
  // The four backslashes are two in the Lua source and one in the string Lua makes of it. The path
  // comes out without its "pelpath:" prefix, as a\b.png.
  ASSERT_TRUE(Parse(syntax, "('Scenes[Street]', 'pelpath:a\\\\b.png', {x=3, y=4})", line)) << line;
  EXPECT_EQ(Argument(0)->GetObject(), world.street);
  EXPECT_EQ(Argument(1)->GetPath(), u"a\\b.png");
  EXPECT_EQ(Argument(2)->GetPoint().x, 3);
  ASSERT_TRUE(Parse(syntax, "('')", line)) << line;
  EXPECT_EQ(Argument(0)->GetType(), TArgVariant::kObject);
  EXPECT_EQ(Argument(0)->GetObject().Get(), nullptr);
  // Here Lua evaluates Scenes.Street and passes an object value, where the first call passed a
  // text path; both lead to the same scene.
  ASSERT_TRUE(Parse(syntax, "(Scenes.Street)", line)) << line;
  EXPECT_EQ(Argument(0)->GetObject(), world.street);
  EXPECT_FALSE(Parse(syntax, "('Scenes[Nowhere]')", line));
  EXPECT_EQ(line, "Wrong argument type for Argument #1 (expected pelobject)");
  // The error names argument 3, so 'p' was accepted as a path without the prefix, and x alone does
  // not make a point.
  EXPECT_FALSE(Parse(syntax, "(game, 'p', {x=1})", line));
  EXPECT_EQ(line, "Wrong argument type for Argument #3 (expected point)");
  // A file handle is userdata too, but not that of a game object, so the parser has to tell the
  // two apart before reading it.
  EXPECT_FALSE(Parse(syntax, "(io.stdout)", line));
}

}  // namespace
