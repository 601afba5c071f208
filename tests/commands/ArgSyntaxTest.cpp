/*
 * Fills TArgSyntax tables by hand and through the Describe functions of two commands, then reads
 * them back as flags, docs, HTML and log text. The first two tests check return values together
 * with the messages a TLogCapture caught, because a refused call shows its reason in the log. The
 * last two compare rendered lines, so spacing and line ends count. Order matters when filling a
 * syntax: a doc goes to an argument that was added before it, and a flag doc needs its flag to
 * exist.
 */
#include "commands/framework/ArgSyntax.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/cmds/ObjectCommands.h"
#include "foundation/File.h"
#include "foundation/TextConvert.h"
#include "scene/services/ArgVariant.h"
#include "tests/foundation/LogCapture.h"
#include "tests/storage/StorageTestSupport.h"

namespace {

// Both length limits share this text: at most 3 characters for the short name, at least 4 for the
// long one. The two rows that expect it break one limit each.
constexpr const char* kGerman =
    "TArgSyntax::AddFlag Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein.";

TEST(ArgSyntaxTest, FlagsAreCheckedInOrderAndOnlyTheShortNameForRepeats) {
  struct TCase {
    std::u16string shortName;
    std::u16string longName;
    bool added;
    std::string line;  // the one error line, "" for none
  };
  const TCase cases[] = {
      {u"abc", u"abcd", true, ""},
      {u"abcd", u"xyzw", false, kGerman},
      {u"q", u"xyz", false, kGerman},
      {u"", u"empty", false, "TArgSyntax::AddFlag You must specify both short and long name for the flag."},
      {u"e", u"", false, "TArgSyntax::AddFlag You must specify both short and long name for the flag."},
      {u"abc", u"other", false, "The flag \"other\" already exists."},
      // The same long name under another short name takes the long entry.
      {u"n", u"abcd", true, ""},
  };
  // One syntax serves the whole table, so the rows depend on their order: "abc"/"other" is refused
  // only because the first row has taken "abc".
  TArgSyntax syntax;
  for (const TCase& c : cases) {
    TLogCapture log(2);
    EXPECT_EQ(syntax.AddFlag(c.shortName, c.longName, TArgVariant::kInt, false), c.added) << ToUtf8(c.shortName);
    const std::vector<std::string> lines = log.Take();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << ToUtf8(c.shortName);
    } else {
      ASSERT_EQ(lines.size(), 1u) << ToUtf8(c.shortName);
      // Searched for instead of compared, so text the logger puts around the message does no harm.
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
  }
  // The refused rows left nothing behind. Of the two accepted flags the short table holds both,
  // the long table one, as they share "abcd".
  EXPECT_EQ(syntax.ShortFlags().Size(), 2u);
  EXPECT_EQ(syntax.LongFlags().Size(), 1u);
  TArgFlag* const* longEntry = syntax.LongFlags().Find(u"abcd");
  ASSERT_NE(longEntry, nullptr);
  EXPECT_EQ((*longEntry)->shortName, u"n");
  // The five refused calls between the two accepted ones used up no position.
  EXPECT_EQ((*longEntry)->position, 1);

  std::u16string name = u"abc";
  // The lookups are not inverse here: "abc" still leads to "abcd", but "abcd" leads to its later
  // owner "n".
  EXPECT_TRUE(syntax.GetLongFlagName(name));
  EXPECT_EQ(name, u"abcd");
  name = u"abcd";
  EXPECT_TRUE(syntax.GetShortFlagName(name));
  EXPECT_EQ(name, u"n");
  name = u"zz";
  EXPECT_FALSE(syntax.GetLongFlagName(name));
  // The name is an in-out parameter, and a failed lookup leaves it as it was.
  EXPECT_EQ(name, u"zz");
}

TEST(ArgSyntaxTest, ArgumentsDocsAndFlagDocs) {
  TArgSyntax syntax;
  TLogCapture log(2);
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgument(TArgVariant::kInt, false);
  // The call succeeds although it asks for a mandatory argument too late; the argument is taken as
  // optional, so the mandatory count stays 1.
  EXPECT_TRUE(syntax.AddArgument(TArgVariant::kInt, true));
  EXPECT_EQ(log.Count("Can't add mandatory argument after optional argument (argument added as optional)."), 1);
  EXPECT_EQ(syntax.MandatoryCount(), 1);
  // Each doc goes to the next argument without one. Three arguments take "a", "b" and "c", and "d"
  // is refused with a log line.
  for (const char16_t* doc : {u"a", u"b", u"c", u"d"}) syntax.AddArgumentDoc(doc, u"text");
  EXPECT_EQ(log.Count("Can't add doc, no undocumented arguments present"), 1);
  EXPECT_EQ(syntax.ArgumentDocs().size(), 3u);

  ASSERT_TRUE(syntax.AddFlag(u"abc", u"longer", TArgVariant::kBool, false));
  ASSERT_TRUE(syntax.AddFlag(u"nm", u"named", TArgVariant::kBool, false));
  // A name of up to 3 units is a short name, a longer one a long name; a
  // name that is no flag changes nothing.
  syntax.SetFlagDoc(u"abc", u"first", u"T", u"x");
  syntax.SetFlagDoc(u"named", u"second", u"", u"");
  syntax.SetFlagDoc(u"zzzz", u"nothing", u"", u"");
  const TArgFlag& first = **syntax.ShortFlags().Find(u"abc");
  const TArgFlag& second = **syntax.ShortFlags().Find(u"nm");
  EXPECT_EQ(first.displayName, u"abc/longer");
  EXPECT_EQ(first.description, u"first");
  EXPECT_EQ(first.typeText, u"T");
  EXPECT_EQ(second.displayName, u"nm/named");
  EXPECT_EQ(second.description, u"second");

  // A number without a syntax text gives an empty string, even a negative one.
  EXPECT_EQ(TArgSyntax::GetTypeSyntax(16), u"");
  EXPECT_EQ(TArgSyntax::GetTypeSyntax(22), u"");
  EXPECT_EQ(TArgSyntax::GetTypeSyntax(21), u"VARIANT");
  EXPECT_EQ(TArgSyntax::GetTypeSyntax(4), u"{x=int,y=int}");
  EXPECT_EQ(TArgSyntax::GetTypeSyntax(-1), u"");
  EXPECT_EQ(std::u16string(ArgTypeName(18)), u"pelobjectlist");
}

TEST(ArgSyntaxTest, TheHtmlLinesOfGetObjectAndGetTime) {
  TArgSyntax getObject;
  DescribeGetObject(getObject);
  storage_test::TTempFolder folder;
  const std::string path = folder / "help.html";
  {
    // The inner block ends the wxFile's life before the path is read back.
    wxFile file;
    ASSERT_TRUE(file.OpenWithMode(FromUtf8(path), u"wb"));
    getObject.WriteHtmlSyntax(u"getObject", file);
  }
  // The file gets "\r\n" after the "\n" that already ends the syntax line; HtmlSyntaxLine below
  // returns its text with the "\n" alone.
  EXPECT_EQ(storage_test::ReadWholeFile(path),
            "<pre class=\"command-syntax\">getObject(path_or_tuple [, logWarning])</pre>\n\r\n");

  TArgSyntax getTime;
  DescribeGetTime(getTime);
  EXPECT_EQ(getTime.HtmlSyntaxLine(u"getTime"),
            u"<pre class=\"command-syntax\">getTime({flags=1, \n    reset = true|false})</pre>\n");

  // No mandatory argument: " [" before the first name.
  TArgSyntax screenshot;
  screenshot.AddArgument(TArgVariant::kString, false);
  screenshot.AddArgumentDoc(u"saveTo", u"");
  ASSERT_TRUE(screenshot.AddFlag(u"w", u"width", TArgVariant::kInt, false));
  // The third text stands in for the value in the HTML line, giving "width = pixels"; without one,
  // getTime's bool flag shows "true|false".
  screenshot.SetFlagDoc(u"w", u"", u"pixels", u"");
  EXPECT_EQ(screenshot.HtmlSyntaxLine(u"createScreenshot"),
            u"<pre class=\"command-syntax\">createScreenshot( [saveTo], {flags=1, \n    width = pixels})</pre>\n");
}

TEST(ArgSyntaxTest, TheLogListingWalksTheShortNames) {
  TArgSyntax syntax;
  ASSERT_TRUE(syntax.AddFlag(u"r", u"reset", TArgVariant::kBool, false));
  syntax.AddArgument(TArgVariant::kObject, true);
  TLogCapture log(2);
  syntax.LogSyntax();
  const std::string text = log.Text();
  EXPECT_NE(text.find("command-syntax:"), std::string::npos) << text;
  EXPECT_NE(text.find(" Flag: r\treset\ttype: bool"), std::string::npos) << text;
  EXPECT_NE(text.find(" Arg[0]: pelobject"), std::string::npos) << text;
  // The same listing that appears with a capture at 2 must be silent at 1.
  TLogCapture quiet(1);
  syntax.LogSyntax();
  EXPECT_EQ(quiet.Text(), "");
}

}  // namespace
