/*
 * Pins down the path text functions with tables and short examples of input and expected result.
 * Normalising turns both kinds of separator into backslashes, the form in which the other
 * functions mostly work, while ShownPath and ToPathFormat lead back to forward slashes. Some
 * functions return a new text and others change the string they are given, which is why many
 * checks reuse one variable and look at it after the call.
 */
#include "foundation/PathText.h"

#include <gtest/gtest.h>

#include "foundation/TextConvert.h"

namespace {

using Pieces = std::vector<std::u16string>;

TEST(PathText, Normalize) {
  struct C {
    std::u16string in, out;
  };
  const C cases[] = {
      {u"a//b/c", u"a\\b\\c"},
      {u"a/\\b", u"a\\b"},
      {u"a\\\\\\b", u"a\\\\b"},      // a run of three becomes two
      {u"a\\\\\\\\b", u"a\\\\b"},    // a run of four becomes two
      {u"\\\\srv\\share", u"\\\\srv\\share"},  // a network share keeps its pair
      {u"//srv/share", u"\\\\srv\\share"},
      {u"/home/x", u"\\home\\x"},
      {u"", u""},
  };
  for (const C& c : cases) {
    std::u16string p = c.in;
    NormalizePath(p);
    // The input is printed on failure because the line number is the same for every row of the
    // table.
    EXPECT_EQ(p, c.out) << ToUtf8(c.in);
  }
  std::u16string t;
  AssignNormalizedPath(t, u"x/y");
  EXPECT_EQ(t, u"x\\y");
  AssignNormalizedPathUtf8(t, "\xC3\xA9/z");
  // The two UTF-8 bytes C3 A9 become the single character U+00E9, and the earlier content of t is
  // replaced.
  EXPECT_EQ(t, u"\u00e9\\z");
}

TEST(PathText, Resolve) {
  struct C {
    std::u16string in, out;
  };
  // Each parent step removes the name before it. In c:\games\x\..\..\y the first step removes x
  // and the second removes games, leaving c:\y. A step that would remove the first part of a path,
  // such as the drive, is kept as text.
  const C cases[] = {
      {u"a\\b\\c\\..\\d", u"a\\b\\d"},
      {u"a/b/c/../d", u"a\\b\\d"},
      {u"a\\b\\c\\..", u"a\\b"},
      {u"c:\\games\\x\\..\\..\\y", u"c:\\y"},
      {u"\\home\\x\\..\\y", u"\\home\\y"},
      {u"skins\\dark\\png\\..\\", u"skins\\dark\\"},
      // Two dots inside a name are not a parent step.
      {u"a\\b\\c..txt", u"a\\b\\c..txt"},
      {u"a\\b..\\c", u"a\\b..\\c"},
      {u"a\\..b\\c", u"a\\..b\\c"},
      // Nothing to climb out of: the parent steps stay.
      {u"..\\a", u"..\\a"},
      {u"a\\..\\b", u"a\\..\\b"},
      {u"c:\\..\\b", u"c:\\..\\b"},
      {u"x\\..\\..\\b", u"x\\..\\..\\b"},
  };
  for (const C& c : cases) EXPECT_EQ(ResolvePath(c.in), c.out) << ToUtf8(c.in);
}

TEST(PathText, FormatAndAbsolute) {
  EXPECT_EQ(ToPathFormat(u"a\\b\\c", 1), u"a/b/c");
  EXPECT_EQ(ToPathFormat(u"a\\b\\c", 0), u"a\\b\\c");
  EXPECT_TRUE(IsAbsolutePath(u"c:\\x"));
  EXPECT_TRUE(IsAbsolutePath(u"\\\\srv\\x"));
  EXPECT_TRUE(IsAbsolutePath(u"\\home\\x"));  // the Linux root, normalised
  EXPECT_TRUE(IsAbsolutePath(u"/home/x"));
  EXPECT_FALSE(IsAbsolutePath(u"home\\x"));
  EXPECT_FALSE(IsAbsolutePath(u"..\\x"));
  EXPECT_FALSE(IsAbsolutePath(u""));
}

TEST(PathText, ShownPathIsTheSystemsForm) {
  EXPECT_EQ(ShownPath(u"games\\x.pel"), u"games/x.pel");
  EXPECT_EQ(ShownPath(u"games/x.pel"), u"games/x.pel");
  // The doubled separator before messages.log comes out as one slash, whereas NormalizePath leaves
  // two when it shortens a run of three.
  EXPECT_EQ(ShownPath(u"\\home\\u\\.config\\PellucineStudio\\\\messages.log"),
            u"/home/u/.config/PellucineStudio/messages.log");
  EXPECT_EQ(ShownPath(u""), u"");
}

TEST(PathText, Extensions) {
  EXPECT_EQ(GetFileExtension(u"dir\\pic.PNG"), u"PNG");
  EXPECT_EQ(GetFileExtension(u"a.tar.gz"), u"gz");
  // No extension gives the empty text, never the path.
  EXPECT_EQ(GetFileExtension(u"readme"), u"");
  // The only dot stands before the last separator, so it belongs to the directory and not to an
  // extension.
  EXPECT_EQ(GetFileExtension(u"dir.v2\\readme"), u"");
  EXPECT_EQ(GetFileExtension(u"name."), u"");

  std::u16string p = u"dir\\pic.png";
  SetFileExtension(p, u"atlas");
  EXPECT_EQ(p, u"dir\\pic.atlas");
  p = u"dir\\readme";
  SetFileExtension(p, u"txt");
  EXPECT_EQ(p, u"dir\\readme.txt");
  p = u"dir.v2/readme";
  SetFileExtension(p, u"txt");
  // The extension is appended after the name, not put in place of ".v2/readme", and the forward
  // slash stays as it was.
  EXPECT_EQ(p, u"dir.v2/readme.txt");
  p = u"readme";
  SetFileExtension(p, u"");
  EXPECT_EQ(p, u"readme");
}

TEST(PathText, NamesAndDirectories) {
  EXPECT_EQ(GetFileNameFromPath(u"a\\b\\c.txt"), u"c.txt");
  EXPECT_EQ(GetFileNameFromPath(u"a/b/c.txt"), u"c.txt");
  EXPECT_EQ(GetFileNameFromPath(u"a/b\\c/d"), u"c/d");  // backslash first
  EXPECT_EQ(GetFileNameFromPath(u"c.txt"), u"c.txt");
  // Only the part after the last dot is taken off.
  EXPECT_EQ(GetFileBaseName(u"dir\\a.b.c"), u"a.b");
  EXPECT_EQ(GetFileBaseName(u"dir\\abc"), u"abc");

  std::u16string p = u"dir\\old.png";
  SetFileBaseName(p, u"new");
  EXPECT_EQ(p, u"dir\\new.png");
  p = u"d.x\\old";
  SetFileBaseName(p, u"new");
  // The dot in d.x is not carried over as an extension; only the text after the separator is
  // replaced.
  EXPECT_EQ(p, u"d.x\\new");
  p = u"old.png";
  SetFileBaseName(p, u"new");
  EXPECT_EQ(p, u"new.png");

  p = u"a\\b\\c.txt";
  InsertPathDirectory(p, u"x");
  EXPECT_EQ(p, u"a\\b\\x\\c.txt");
  p = u"c.txt";
  InsertPathDirectory(p, u"x");
  EXPECT_EQ(p, u"x\\c.txt");

  p = u"a/b//c.txt";
  EXPECT_EQ(CountPathDirectories(p), 2);
  // Counting also normalises the string in place: a/b//c.txt becomes a\b\c.txt, whose two
  // separators give the count of 2. The split below therefore starts from the normalised text.
  EXPECT_EQ(p, u"a\\b\\c.txt");
  EXPECT_EQ(SplitPathDirectories(p), (Pieces{u"a", u"b"}));
  p = u"a\\b\\";
  // A closing separator ends a directory name, so b counts here although no file name follows it.
  EXPECT_EQ(CountPathDirectories(p), 2);
  EXPECT_EQ(SplitPathDirectories(p), (Pieces{u"a", u"b"}));
  p = u"";
  EXPECT_EQ(CountPathDirectories(p), 0);
  EXPECT_TRUE(SplitPathDirectories(p).empty());
  p = u"file";
  EXPECT_EQ(CountPathDirectories(p), 0);
}

}  // namespace
