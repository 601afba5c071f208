/*
 * Checks how a command line is sorted into options and parameters against a description table, and
 * how the results are looked up. The parser takes argc and argv, then the table, and Parse fills
 * the list of found options and the list of parameters; Found then reads an option by its short
 * name as a flag, text or number. Most tests go through one helper that performs these steps in
 * that order and hands back the parsed object.
 */
#include "foundation/CmdLineParser.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Copying drops the entry of kind 3 and stops at the end marker, so five remain and "s" moves from
// index 5 to index 4.
const CmdLineEntryDesc kTable[] = {
    {kCmdLineSwitch, "w", "window", "run in a window", 0},
    {kCmdLineOption, "r", "resolution", "window size", 0},
    {kCmdLineOption, "n", "number", "a number", 0},
    {kCmdLineParam, nullptr, "game", "game file", 0},
    {3, "x", "odd", "unknown kind", 0},
    {kCmdLineSwitch, "s", "silent", "", 1},
    {kCmdLineEnd, nullptr, nullptr, nullptr, 0},
};

using Found = std::vector<CmdLineParser::FoundOption>;
using Params = std::vector<std::u16string>;

// Puts a program path in front, because the parser skips argv[0]. The pointer array ends with this
// call while the parser is returned, so the results must not refer to it.
CmdLineParser ParseArgs(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"/usr/bin/player"};
  argv.insert(argv.end(), args.begin(), args.end());
  CmdLineParser parser(static_cast<int>(argv.size()), argv.data());
  parser.SetDesc(kTable);
  EXPECT_EQ(parser.Parse(), 0);
  return parser;
}

TEST(CmdLineParser, CopiesOnlyKnownKinds) {
  CmdLineParser parser;
  parser.SetDesc(kTable);
  ASSERT_EQ(parser.GetDescriptions().size(), 5u);
  EXPECT_EQ(parser.GetDescriptions()[3].kind, kCmdLineParam);
  EXPECT_EQ(parser.GetDescriptions()[4].shortName, u"s");
  EXPECT_EQ(parser.GetDescriptions()[4].longName, "silent");
  EXPECT_EQ(parser.GetDescriptions()[4].flags, 1);
}

// Options are listed in argument order, repeats included. An option that takes a value consumes
// the next argument whatever it looks like: in "-r -w -w" the first "-w" is the value of "r" and
// the second is the switch.
TEST(CmdLineParser, CaseTable) {
  struct Case {
    std::initializer_list<const char*> args;
    Found found;
    Params params;
  } cases[] = {
      {{"game.ped", "-w", "-r", "800x600"}, {{u"w", u""}, {u"r", u"800x600"}}, {u"game.ped"}},
      {{"-W"}, {}, {}},                         // case-sensitive
      {{"--window", "--r", "5"}, {}, {u"5"}},   // long forms are skipped
      {{"-r=800x600"}, {}, {}},                 // name "r=800x600" matches nothing
      {{"game.ped", "-r"}, {}, {u"game.ped"}},  // no value at the end
      {{"-r", "-5"}, {{u"r", u"-5"}}, {}},      // the value may start with '-'
      {{"-5"}, {}, {}},
      {{"-"}, {}, {u"-"}},                      // a lone dash is a parameter
      {{"--"}, {}, {}},                         // option "-" matches nothing
      {{"-x"}, {}, {}},                         // kind 3 was not copied
      {{"-game"}, {}, {}},                      // kind 2 never matches
      {{"a", "-w", "b", "-w"}, {{u"w", u""}, {u"w", u""}}, {u"a", u"b"}},
      {{"-r", "-w", "-w"}, {{u"r", u"-w"}, {u"w", u""}}, {}},
      {{"é.ped"}, {}, {u"\u00E9.ped"}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    const CmdLineParser parser = ParseArgs(c.args);
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    EXPECT_EQ(parser.GetFoundOptions(), c.found) << label;
    EXPECT_EQ(parser.GetParameters(), c.params) << label;
    EXPECT_EQ(parser.GetParameterCount(), c.params.size()) << label;
    // With no parameters the first one reads as empty text.
    EXPECT_EQ(parser.GetFirstParameter(), c.params.empty() ? u"" : c.params.front()) << label;
  }
}

TEST(CmdLineParser, FoundForms) {
  const CmdLineParser parser = ParseArgs({"-r", "800x600", "-n", "42", "-w", "-r", "second"});
  std::u16string text = u"unchanged";
  EXPECT_TRUE(parser.Found(u"r", text));
  EXPECT_EQ(text, u"800x600");  // first occurrence
  EXPECT_TRUE(parser.Found(u"w"));
  EXPECT_TRUE(parser.Found(u"w", text));
  EXPECT_EQ(text, u"");

  // The same stored text "42" converts to an integer or a double depending on the type of the
  // output argument.
  int32_t number = -1;
  EXPECT_TRUE(parser.Found(u"n", number));
  EXPECT_EQ(number, 42);
  double real = -1;
  EXPECT_TRUE(parser.Found(u"n", real));
  EXPECT_EQ(real, 42.0);
  // A value that is not a number still reports success and reads as 0.
  EXPECT_TRUE(parser.Found(u"r", number));
  EXPECT_EQ(number, 800);  // the numeric prefix of "800x600"

  // Not found: outputs untouched.
  text = u"keep";
  number = 7;
  real = 1.5;
  // "s" is in the table but was not given, and "W" differs from the given "w" in case; both count
  // as not found.
  EXPECT_FALSE(parser.Found(u"s"));
  EXPECT_FALSE(parser.Found(u"s", text));
  EXPECT_FALSE(parser.Found(u"s", number));
  EXPECT_FALSE(parser.Found(u"s", real));
  EXPECT_FALSE(parser.Found(u"W"));
  EXPECT_EQ(text, u"keep");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(real, 1.5);
}

// The outputs start at 9 so that a written 0 can be told from an output left alone, which is what
// an absent option does.
TEST(CmdLineParser, NonNumericValueReadsAsZero) {
  const CmdLineParser parser = ParseArgs({"-n", "abc"});
  int32_t number = 9;
  double real = 9;
  EXPECT_TRUE(parser.Found(u"n", number));
  EXPECT_TRUE(parser.Found(u"n", real));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(real, 0.0);
}

TEST(CmdLineParser, NullEntriesAndCopies) {
  const char* argv[] = {"player", nullptr, "game.ped"};
  CmdLineParser parser(3, argv);
  // Three entries give two arguments, as the program name is left out; the null one is kept as
  // empty text and holds its place.
  ASSERT_EQ(parser.GetArguments().size(), 2u);
  EXPECT_EQ(parser.GetArguments()[0], u"");
  parser.SetDesc(kTable);
  parser.Parse();
  // An empty argument has no leading '-', so it is a parameter.
  EXPECT_EQ(parser.GetParameters(), (Params{u"", u"game.ped"}));

  const CmdLineParser copy = parser;
  EXPECT_EQ(copy.GetParameters(), parser.GetParameters());
  EXPECT_EQ(copy.GetDescriptions().size(), parser.GetDescriptions().size());

  // Without arguments or a table, Parse still returns 0 and the getters give empty results.
  CmdLineParser empty;
  empty.SetCmdLine(0, nullptr);
  empty.SetCmdLine(3, nullptr);  // refused with a log line
  empty.SetDesc(nullptr);
  EXPECT_EQ(empty.Parse(), 0);
  EXPECT_EQ(empty.GetParameterCount(), 0u);
  EXPECT_EQ(empty.GetFirstParameter(), u"");
}

}  // namespace
