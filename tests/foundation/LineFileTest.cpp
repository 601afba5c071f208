/*
 * Checks the reader and writer of text files held as lines of UTF-16, and the tokenizer that
 * splits one line into fields. Lines are loaded as a whole by Open and then walked with a cursor
 * or fetched by index; for output they are collected in memory and reach the disk with Write.
 */
#include "foundation/LineFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/foundation/FileTestSupport.h"

namespace {

using Lines = std::vector<std::u16string>;

// Rewrites the same file for each case. EXPECT is used because ASSERT cannot leave a function that
// returns a value.
Lines ReadLines(const TTestTempDir& dir, const std::string& bytes) {
  WriteBytes(dir / "lines.txt", bytes);
  LineFile file(dir.Wide("lines.txt"));
  EXPECT_TRUE(file.Open());
  return file.Lines();
}

TEST(LineFile, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  TTestTempDir dir;
  struct Case {
    // A std::string with a length, since one case holds a NUL: there the text ends, and the later
    // lines are dropped with it. A line feed at the very end adds no empty line, and a UTF-8 byte
    // order mark is removed.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {u"a", u"b"}},
      {"a\nb\n", {u"a", u"b"}},
      {"a\nb", {u"a", u"b"}},
      {"a\n\nb", {u"a", u"", u"b"}},
      {"\na", {u"", u"a"}},
      {"a\r\r\nb", {u"a\r", u"b"}},
      {std::string("a\nb\0c\nd", 7), {u"a", u"b"}},
      {"\xEF\xBB\xBF[s]\r\nk=v\r\n", {u"[s]", u"k=v"}},
      {"\xC3\xA4\xE2\x82\xAC\n", {u"\u00e4\u20ac"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(dir, c.bytes), c.lines) << c.bytes;
}

TEST(LineFile, WalkingTheLines) {
  TTestTempDir dir;
  WriteBytes(dir / "walk.txt", "one\ntwo\nthree\n");
  LineFile file;
  ASSERT_TRUE(file.Open(dir.Wide("walk.txt")));
  EXPECT_EQ(file.GetLineCount(), 3u);
  Lines seen;
  // Eof turns true only when a step goes past the last line, not when that line is handed out, so
  // testing after each fetch still collects "three".
  for (std::u16string line = file.GetFirstLine(); !file.Eof(); line = file.GetNextLine()) seen.push_back(line);
  EXPECT_EQ(seen, (Lines{u"one", u"two", u"three"}));
  EXPECT_EQ(file.GetNextLine(), u"");
  EXPECT_EQ(file.GetNextLine(), u"");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.GetLine(2), u"three");
  EXPECT_THROW(file.GetLine(3), std::out_of_range);
}

TEST(LineFile, MissingAndEmptyFilesKeepTheEarlierLines) {
  TTestTempDir dir;
  WriteBytes(dir / "one.txt", "x\n");
  WriteBytes(dir / "empty.txt", "");
  LineFile file;
  ASSERT_TRUE(file.Open(dir.Wide("one.txt")));
  // An empty file counts as a failure, just like a missing one.
  EXPECT_FALSE(file.Open(dir.Wide("empty.txt")));
  EXPECT_FALSE(file.Open(dir.Wide("missing.txt")));
  EXPECT_EQ(file.Lines(), (Lines{u"x"}));

  LineFile empty;
  EXPECT_EQ(empty.GetFirstLine(), u"");
  EXPECT_TRUE(empty.Eof());
}

TEST(LineFile, CreateAndWrite) {
  TTestTempDir dir;
  {
    LineFile file;
    ASSERT_TRUE(file.Create(dir.Wide("out.txt")));
    EXPECT_TRUE(file.Exists());
    file.AddLine(u"first");
    file.AddLine(u"");
    file.AddLine(u"\u00e4");
    EXPECT_TRUE(file.Write());
  }
  // Every line gets CR LF, the last and the empty one included, and no byte order mark is written.
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "first\r\n\r\n\xC3\xA4\r\n");
  // A path alone is not enough: without Open or Create, Write fails and makes no file.
  LineFile notOpen(dir.Wide("never.txt"));
  notOpen.AddLine(u"x");
  EXPECT_FALSE(notOpen.Write());
  EXPECT_FALSE(notOpen.Exists());
}

TEST(StringTokenizer, Fields) {
  StringTokenizer tokens(u"a;b;;c", u';');
  EXPECT_EQ(tokens.CountTokens(), 4u);
  Lines seen;
  std::vector<bool> more;
  for (int i = 0; i < 4; ++i) {
    more.push_back(tokens.HasMoreTokens());
    seen.push_back(tokens.GetNextToken());
  }
  EXPECT_EQ(seen, (Lines{u"a", u"b", u"", u"c"}));
  EXPECT_EQ(more, (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(tokens.HasMoreTokens());
  EXPECT_EQ(tokens.GetNextToken(), u"");
  EXPECT_EQ(tokens.GetNextToken(), u"");

  StringTokenizer empty(u"", u';');
  EXPECT_EQ(empty.CountTokens(), 0u);
  EXPECT_FALSE(empty.HasMoreTokens());
  EXPECT_EQ(empty.GetNextToken(), u"");

  // The ends differ: a trailing separator adds no field, while a leading one yields an empty first
  // field.
  StringTokenizer trailing(u"x;y;", u';');
  EXPECT_EQ(trailing.CountTokens(), 2u);
  StringTokenizer leading(u";x", u';');
  EXPECT_EQ(leading.CountTokens(), 2u);
  EXPECT_EQ(leading.GetNextToken(), u"");
}

}  // namespace
