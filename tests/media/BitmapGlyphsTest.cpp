/*
 * Checks the layout of bitmap-font text on plain numbers, without a picture or a renderer. The
 * glyph tests build glyphs from an alphabet and a rectangle list, paired by index, and compare
 * advances, sizes and wrapped lines with sums worked out by hand. After the first test they share
 * one helper, so their letters are 10 by 12 and a space is 5 wide. The last test needs no glyphs,
 * since line alignment is a free function of numbers.
 */
#include "media/fonts/BitmapGlyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// Letters 10 wide ("a" .. "f"), 12 high; space 5.
TBitmapGlyphs Letters(const std::u16string& alphabet = u"abcdef") {
  std::vector<TRect> rects;
  for (size_t i = 0; i < alphabet.size(); ++i) rects.emplace_back(static_cast<int32_t>(i) * 10, 0, 10, 12);
  TBitmapGlyphs glyphs;
  glyphs.Build(alphabet, rects, 5, u"Font", 3);
  return glyphs;
}

TEST(BitmapGlyphs, AlphabetAndRectanglesThatDifferAreLoggedAndTheSpaceTakesItsWidth) {
  TLogLevelScope level(2);
  TLogCapture log;
  TBitmapGlyphs glyphs;
  glyphs.Build(u"ab", {TRect(0, 0, 4, 9), TRect(4, 0, 6, 9), TRect(10, 0, 300, 9)}, 5, u"Font", 3);
  EXPECT_NE(log.Text().find("Font \"Font\" (Id: 3): Number of font characters does not match with alphabet. "
                            "Alphabet has 2 characters, but there are 3 characters in the font picture."),
            std::string::npos);
  EXPECT_EQ(glyphs.GetAdvance(u' '), 5);
  EXPECT_EQ(glyphs.GetAdvance(u'b'), 6);
  EXPECT_EQ(glyphs.GetGlyphHeight(), 9);
  EXPECT_EQ(glyphs.GetAdvance(u'z'), 5);  // missing: the lowest-coded glyph, the space

  // An alphabet longer than the rectangles reads no rectangle past the end;
  // a letter wider than 127 pixels keeps its width.
  glyphs.Build(u"abcdefgh", {TRect(0, 0, 200, 9)}, 5, u"Font", 3);
  EXPECT_EQ(glyphs.GetAdvance(u'a'), 200);
  // Only 'a' and the space remain: each Build starts afresh, and the seven letters without a
  // rectangle get no glyph.
  EXPECT_EQ(glyphs.GetGlyphs().size(), 2u);
  glyphs.Build(u"a", {}, 5, u"Empty", 4);
  EXPECT_NE(log.Text().find("Font 'Empty' (id: 4) does not have a single character."), std::string::npos);
}

TEST(BitmapGlyphs, KerningMovesThePen) {
  const TBitmapGlyphs glyphs = Letters(u"ATLX");
  TFontKerning kerning;
  kerning.Parse(u"AT=2|L=1", u"Font", 3);
  // A kerning entry replaces the letter spacing of 3 and its value is subtracted; XA has no entry
  // and gets the plain 3.
  EXPECT_EQ(glyphs.MeasureText(u"AT", kerning, 3, 0).width, 10 + 10 - 2);
  EXPECT_EQ(glyphs.MeasureText(u"LX", kerning, 3, 0).width, 10 + 10 - 1);
  EXPECT_EQ(glyphs.MeasureText(u"XA", kerning, 3, 0).width, 10 + 3 + 10);
}

TEST(BitmapGlyphs, MeasureCountsLinesAndTheWidest) {
  const TBitmapGlyphs glyphs = Letters();
  const TFontKerning none;
  // The widest line is abc, 10 + 1 + 10 + 1 + 10 = 32; the final line feed opens an empty third
  // line that counts in the height.
  const TSize size = glyphs.MeasureText(u"ab\r\nabc\n", none, 1, 4);
  EXPECT_EQ(size.width, 32);
  EXPECT_EQ(size.height, 12 + 16 + 16);  // CR LF is one break
  const TSize lines = glyphs.MeasureLines({u"ab", u"abc"}, none, 1, 4);
  EXPECT_EQ(lines.width, 32);
  EXPECT_EQ(lines.height, 12 + 4 + 12);
  EXPECT_EQ(glyphs.MeasureLines({}, none, 1, 4).height, 0);
}

TEST(BitmapGlyphs, WrappingAtSpacesAndLineBreaks) {
  const TBitmapGlyphs glyphs = Letters();
  const TFontKerning none;
  struct Case {
    std::u16string text;
    int32_t maxWidth;
    std::vector<std::u16string> lines;
  };
  // At width 50, abc and its space take 35 and def would reach 65, so the line breaks there and
  // the space is dropped.
  const Case cases[] = {
      {u"abc def", 50, {u"abc", u"def"}},
      {u"abc def", -1, {u"abc def"}},
      {u"abcdef ab", 20, {u"abcdef", u"ab"}},  // a word is never broken
      {u"ab\n\ncd", -1, {u"ab", u"cd"}},       // two line feeds make one break
      {u"", -1, {u""}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> lines;
    glyphs.WrapText(c.text, lines, c.maxWidth, none, 0);
    EXPECT_EQ(lines, c.lines) << c.maxWidth;
  }
}

TEST(BitmapGlyphs, AlignedLineStarts) {
  const struct {
    int32_t alignment;
    int32_t x;
  } cases[] = {{eAlignLeft, 100}, {eAlignRight, 70}, {eAlignCentered, 85},
               {eAlignLeftWithCenterPos, 75}, {eAlignRightWithCenterPos, 95}, {eAlignCenteredWithLeftPos, 110},
               {9, 0}};
  // With a block 50 wide, eAlignRightWithCenterPos gives 100 + 25 - 30 = 95; the unnamed value 9
  // gives 0.
  for (const auto& c : cases) EXPECT_EQ(AlignLineX(c.alignment, 100, 30, 50), c.x) << c.alignment;
  // -3 >> 1 is -2, hence 100 + 2; dividing by 2 would round to -1 and give 101.
  EXPECT_EQ(AlignLineX(eAlignCentered, 100, -3, 0), 102);  // an arithmetic shift
}

}  // namespace
