// TCFont built from Fonts objects of a real game database: the bitmap,
// TrueType and linked kinds, measuring and wrapping, the glyph atlas over
// plain texels and the link cycle.
#include "media/fonts/CFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "media/fonts/FreetypeFont.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/media/CFontTestSupport.h"
#include "tests/media/FontTestSupport.h"

namespace {

using font_test::Wide;

// A recording back end gives the TrueType fonts their glyph textures.
class CFontTest : public ::testing::Test {
 protected:
  // Declared first, so it exists before db and list are built and is destroyed after them.
  TRecordingBackendScope backend;
  TPelObjRef NewFont() {
    return db.CreateObject(db.GetTableIndexByPluralName(u"Fonts", true), TPelObjRef(), -1, false);
  }
  // A bitmap font of letters 10 wide and 12 high, one after the other.
  TPelObjRef BitmapFont(const std::u16string& alphabet, int32_t letterSpacing = 1, int32_t lineSpacing = 4) {
    TPelObjRef font = NewFont();
    TRectList rects;
    for (size_t i = 0; i < alphabet.size(); ++i) rects.emplace_back(int32_t(i) * 10, 0, 10, 12);
    font.SetRectList(fid::FontLetters, rects, ENotifyMode::Always);
    font.SetString(fid::FontAlphabet, alphabet, ENotifyMode::Always);
    font.SetInt(fid::FontSpaceWidth, 5, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, letterSpacing, ENotifyMode::Always);
    font.SetInt(fid::VerticalLetterSpacing, lineSpacing, ENotifyMode::Always);
    return font;
  }
  // The path is stored without a check, which lets a test name a file that does not exist.
  TPelObjRef TrueTypeFont(const char* path, float size) {
    TPelObjRef font = NewFont();
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, Wide(path), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, size, ENotifyMode::Always);
    font.SetInt(fid::FontColor, 0xFFFFFF, ENotifyMode::Always);
    return font;
  }

  TPellucineGame db;
  // Declared after db, so the list is destroyed while the database behind its fonts still exists.
  TTestFontList list;
};

TEST_F(CFontTest, BitmapFontFromItsFields) {
  // Has to exist before list.Add, which builds the font and logs the mismatch.
  TLogCapture log(2);
  TPelObjRef object = BitmapFont(u"ab");
  // Replaces the two matching rectangles; the third, 200 wide, has no letter and must not show up
  // in a measure.
  TRectList three = {TRect(0, 0, 10, 12), TRect(10, 0, 10, 12), TRect(20, 0, 200, 12)};
  object.SetRectList(fid::FontLetters, three, ENotifyMode::Always);
  object.SetString(fid::FontKerning, u"ab=3", ENotifyMode::Always);
  TCFont& font = list.Add(object);
  EXPECT_TRUE(log.Contains("Alphabet has 2 characters, but there are 3 characters in the font picture."));
  EXPECT_FALSE(font.IsTrueType());
  EXPECT_FALSE(font.IsLinked());
  EXPECT_EQ(font.GetAdvance(u' '), 5);
  EXPECT_EQ(font.GetLineHeight(), 4 + 12);
  // The letter comes first and its predecessor second: b after a has the entry and gives -3, while
  // a after b falls back to the letter spacing of 1.
  EXPECT_EQ(font.GetKerning(u'b', u'a'), -3);
  EXPECT_EQ(font.GetKerning(u'a', u'b'), 1);
  EXPECT_EQ(font.MeasureText(u"ab"), TSize(10 + 10 - 3, 12));
  EXPECT_EQ(font.MeasureText(u"ba\nb"), TSize(10 + 1 + 10, 12 + 4 + 12));
  EXPECT_EQ(font.MeasureLines({u"a", u"ba"}), TSize(21, 12 + 4 + 12));
  // The letter spacing is read again at every measure.
  object.SetInt(fid::FontLetterSpacing, 6, ENotifyMode::Always);
  EXPECT_EQ(font.MeasureText(u"ba").width, 26);
}

TEST_F(CFontTest, WrappingBitmapText) {
  TCFont& font = list.Add(BitmapFont(u"abcdef"));
  // "abc def": the first word and the space fit in 40, "d" does not.
  std::vector<std::u16string> lines;
  // abc is 32 wide and 38 with its space; d would end at 38 + 1 + 10 = 49.
  font.WrapText(u"abc def", lines, 40);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"abc", u"def"}));
  // Emptied between calls, so that no comparison depends on lines left by the call before.
  lines.clear();
  font.WrapText(u"ab\n\ncd", lines, -1);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab", u"cd"}));  // LF LF is one break

  // WrapTextAuto takes FontLineWidth only with FontAutoLineBreak.
  TPelObjRef object = font.GetFontObject();
  // The handle refers to the object that the font reads, so fields set through it count at the
  // next call without adding the font again.
  object.SetInt(fid::FontLineWidth, 40, ENotifyMode::Always);
  lines.clear();
  font.WrapTextAuto(u"abc def", lines);
  EXPECT_EQ(lines.size(), 1u);
  object.SetBool(fid::FontAutoLineBreak, true, ENotifyMode::Always);
  lines.clear();
  font.WrapTextAuto(u"abc def", lines);
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(CFontTest, TrueTypeFontMeasuresAndWrapsOnItsUtf8Form) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  TPelObjRef object = TrueTypeFont(font_test::kDejaVuSans, 20);
  object.SetInt(fid::VerticalLetterSpacing, 3, ENotifyMode::Always);
  TCFont& font = list.Add(object);
  ASSERT_TRUE(font.IsTrueType());
  ASSERT_TRUE(font.GetTrueTypeFont()->IsLoaded());
  TFreetypeFont& tt = *font.GetTrueTypeFont();
  EXPECT_EQ(font.MeasureText(u"Hello").width, tt.GetTextWidth("Hello"));
  // The height expected for two lines is one line height plus the spacing of 3, the same as a
  // single line step below; a bitmap font adds up the heights of both lines.
  EXPECT_EQ(font.MeasureText(u"Hello\nworld").height, tt.GetLineHeight() + 3);
  EXPECT_EQ(font.GetLineHeight(), tt.GetLineHeight() + 3);

  // A double line feed gives an empty line in a TrueType font.
  std::vector<std::u16string> lines;
  font.WrapText(u"ab\n\ncd", lines, -1);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab", u"", u"cd"}));
  lines.clear();
  const int32_t first = tt.GetTextWidth("Hello ");
  font.WrapText(u"Hello w\u00f6rld", lines, first + 2);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Hello", u"w\u00f6rld"}));
}

TEST_F(CFontTest, TrueTypeFontLoadsAgainWhenAFieldChanges) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  TLogCapture log(0);
  // A file that cannot be opened does not stop list.Add: it still returns a font, which stays
  // unloaded and measures 0 wide.
  TPelObjRef object = TrueTypeFont("/nonexistent/font.ttf", 20);
  object.SetName(u"Title");
  TCFont& font = list.Add(object);
  EXPECT_TRUE(log.Contains("Failed to create Freetype font 'Title' (id: " +
                           std::to_string(object.GetIdLink().objectId) + ") with font file"));
  EXPECT_FALSE(font.GetTrueTypeFont()->IsLoaded());
  EXPECT_EQ(font.MeasureText(u"abc").width, 0);
  // Setting the field is enough to make the font load again in place, so the reference from Add
  // stays in use. GetTrueTypeFont is called anew after each change, so nothing here depends on
  // whether a reload keeps the same inner font.
  object.SetPath(fid::FontTrueTypeFontPath, Wide(font_test::kDejaVuSans), ENotifyMode::Always);
  EXPECT_TRUE(font.GetTrueTypeFont()->IsLoaded());
  EXPECT_GT(font.MeasureText(u"abc").width, 0);
  object.SetInt(fid::FontLetterSpacing, 4, ENotifyMode::Always);
  EXPECT_EQ(font.GetTrueTypeFont()->GetLetterSpacing(), 4);
}

TEST_F(CFontTest, LinkToAFontThatIsNotLoadedDoesNothing) {
  TPelObjRef target = BitmapFont(u"ab");
  TPelObjRef linking = NewFont();
  linking.SetLink(fid::FontFont, target, false);
  // The target exists in the database but not in the list, so the link finds no font to hand its
  // calls to.
  TCFont& font = list.Add(linking);
  ASSERT_TRUE(font.IsLinked());
  EXPECT_EQ(font.MeasureText(u"ab"), TSize(0, 0));
  EXPECT_EQ(font.MeasureLines({u"ab", u"b"}), TSize(0, 0));
  EXPECT_EQ(font.GetLineHeight(), 0);
  std::vector<std::u16string> lines;
  font.WrapText(u"ab ab", lines, 5);
  // No line at all, unlike the single empty line that a bitmap font gives for empty text.
  EXPECT_TRUE(lines.empty());

  // Once the target is loaded the link measures with it.
  list.Add(target);
  // The linking font was neither changed nor added again, so the link is followed at the time of
  // the call and not fixed when the font is built.
  EXPECT_EQ(font.MeasureText(u"ab"), TSize(21, 12));
  font.WrapText(u"ab", lines, -1);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(CFontTest, LinkCycleEndsWithOneErrorLine) {
  TLogCapture log(0);
  TPelObjRef a = NewFont();
  TPelObjRef b = NewFont();
  a.SetLink(fid::FontFont, b, false);
  b.SetLink(fid::FontFont, a, false);
  TPelObjRef self = NewFont();
  self.SetLink(fid::FontFont, self, false);
  TCFont& fa = list.Add(a);
  // b has to be loaded as well, or the link of a would stop at a missing font and never close the
  // cycle.
  list.Add(b);
  TCFont& fself = list.Add(self);
  // Repeats measuring, wrapping and drawing so that the count below also proves that later calls
  // add no further error line.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fa.MeasureText(u"x"), TSize(0, 0));
    EXPECT_EQ(fself.GetLineHeight(), 0);
    std::vector<std::u16string> lines;
    fa.WrapText(u"x", lines, -1);
    EXPECT_TRUE(lines.empty());
    fa.DrawText(TMatrix3(), u"x", eAlignLeft, TPoint(0, 0), 1.0f, -1);
  }
  // One line for a and one for self; b is reached only through a and adds none.
  EXPECT_EQ(log.Count("its FontFont links do not end"), 2);  // once per font
}

TEST_F(CFontTest, AtlasPackingStaysInsideThePicture) {
  // A 40 x 10 picture: letter 0 has a 2-pixel transparent border, letter 1
  // reaches past the picture, letter 2 lies outside it, and the alphabet is
  // longer than the rectangle list.
  const int32_t w = 40;
  const int32_t h = 10;
  // Colours stay zero throughout and opaque sets just the alpha byte, so trimming has to go by
  // alpha.
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  auto opaque = [&](int32_t x, int32_t y) { rgba[(size_t(y) * w + size_t(x)) * 4 + 3] = 255; };
  for (int32_t y = 2; y < 8; ++y)
    for (int32_t x = 2; x < 8; ++x) opaque(x, y);
  for (int32_t y = 0; y < 10; ++y) opaque(39, y);
  TBitmapGlyphs glyphs;
  // The last rectangle ends at -2000000000 + 2100000000 = 100000000, so it spans the whole picture
  // although its corner lies far outside.
  std::vector<TRect> letters = {TRect(0, 0, 10, 10), TRect(30, -5, 100, 100), TRect(500, 500, 10, 10),
                                TRect(-2000000000, -2000000000, 2100000000, 2100000000)};
  const std::u16string alphabet = u"abcdefgh";
  glyphs.Build(alphabet, letters, 5, u"Font", 1);
  std::vector<TRect> atlas;
  // Starts at -1, so the 0 expected below has to be written by PackAtlas.
  int32_t unplaced = -1;
  // Trims letters in place; the changed list then serves as the source rectangles for
  // CopyAtlasTexels.
  const int32_t height = glyphs.PackAtlas(rgba.data(), w, h, alphabet, letters, atlas, unplaced);
  ASSERT_EQ(atlas.size(), 4u);
  EXPECT_EQ(unplaced, 0);
  EXPECT_EQ(letters[0], TRect(2, 2, 6, 6));
  // The two trimmed pixels move into the offsets while the advance keeps the full 10, so trimming
  // does not shift the text.
  EXPECT_EQ(glyphs.Find(u'a')->offsetX, 2);
  EXPECT_EQ(glyphs.Find(u'a')->offsetY, 2);
  EXPECT_EQ(glyphs.Find(u'a')->advance, 10);
  EXPECT_EQ(letters[2].width, 0);
  EXPECT_EQ(atlas[2].width, 0);
  // The tallest trimmed letter is 10 high, so the placed letters all share one row.
  EXPECT_EQ(height, 10);
  std::vector<uint8_t> pixels(size_t(TBitmapGlyphs::kAtlasWidth) * size_t(height) * 4, 0);
  CopyAtlasTexels(rgba.data(), w, letters, atlas, pixels.data(), height);
  int32_t lit = 0;
  // Starts at byte 3 and steps by 4 to visit the alpha bytes alone.
  for (size_t i = 3; i < pixels.size(); i += 4) lit += pixels[i] == 255;
  EXPECT_EQ(lit, 36 + 10 + 36 + 10);  // the last rectangle covers the whole picture: trimmed to both marks
}

}  // namespace

namespace {

TEST(BitmapGlyphsOverflow, HugeLettersAndKerningValuesMeasureClamped) {
  // Widths and kerning values are game data: sums past int32 are clamped,
  // never wrapped (UBSan checks the arithmetic).
  TBitmapGlyphs glyphs;
  glyphs.Build(u"ab", {TRect(0, 0, 2000000000, 10), TRect(0, 0, 2000000000, 10)}, 5, u"Font", 1);
  TFontKerning kerning;
  kerning.Parse(u"ab=-2147483648", u"Font", 1);
  // Two letters already make 4000000000, past the int32 limit of 2147483647.
  EXPECT_EQ(glyphs.MeasureText(u"abab", kerning, 2000000000, 0).width, INT32_MAX);
  // Get returns the negated entry, and 2147483648 is one more than int32 can hold.
  EXPECT_EQ(kerning.Get(u'b', u'a', 0), INT32_MAX);
  std::vector<std::u16string> lines;
  glyphs.WrapText(u"ab ab ab", lines, 100, kerning, 2000000000);
  // Each word is far wider than 100 yet stays whole, so the breaks fall at the two spaces even
  // when the widths are clamped.
  EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
