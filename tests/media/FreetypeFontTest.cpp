/*
 * Checks how fonts are loaded, measured and drawn into a glyph texture, with a recording back end
 * whose texels can be read. Tests load a TFreetypeFont from a file or from memory, ask GetGlyph
 * for characters, then compare advances, rectangles and stored pixels. Glyphs enter the texture on
 * request, so the order of GetGlyph calls decides what the metrics and cache counts show. Font
 * files are cached across fonts, so a font left alive would disturb the counts checked later.
 */
#include "media/fonts/FreetypeFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/fonts/SpritePartTexture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/media/FontTestSupport.h"

namespace {

using font_test::FontTest;
using font_test::kDejaVuSans;
using font_test::kDejaVuSerif;
using font_test::Wide;

class FreetypeFontTest : public FontTest {
 protected:
  // Fonts go before the back end (their textures were made by it).
  void TearDown() override {
    fonts.clear();
    FontTest::TearDown();
  }
  // Border width 2 and shadow offset (2, 3) are passed even when both effects are off. Success is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  TFreetypeFont& Load(const char* path, float size, bool border = false, bool shadow = false) {
    fonts.push_back(std::make_unique<TFreetypeFont>());
    TPoint offset(2, 3);
    EXPECT_TRUE(fonts.back()->LoadFont(Wide(path), size, 0x0000FF, border, 2.0f, 0xFFFFFF, shadow, &offset));
    return *fonts.back();
  }
  // Held by pointer so that a reference from Load stays valid when a later Load makes the vector
  // grow.
  std::vector<std::unique_ptr<TFreetypeFont>> fonts;
};

TEST_F(FreetypeFontTest, SameFileIsReadOnceAndKeptWhileUsed) {
  // The count keeps running across tests, so it is compared with this starting value.
  const int32_t reads = GetFontFileReadCount();
  TFreetypeFont& a = Load(kDejaVuSans, 20);
  TFreetypeFont& b = Load(kDejaVuSans, 30);
  EXPECT_EQ(GetFontFileReadCount(), reads + 1);
  EXPECT_EQ(GetFontFileCacheSize(), 1);
  Load(kDejaVuSerif, 12);
  EXPECT_EQ(GetFontFileCacheSize(), 2);
  EXPECT_GT(a.GetGlyph('A').advance, 0);
  EXPECT_GT(b.GetGlyph('A').advance, a.GetGlyph('A').advance);
  // Destroys the font behind a; that reference must not be used from here on.
  fonts.erase(fonts.begin());
  EXPECT_EQ(GetFontFileCacheSize(), 2);  // b still reads it
  fonts.clear();
  EXPECT_EQ(GetFontFileCacheSize(), 0);
  Load(kDejaVuSans, 20);
  // Three reads: Sans, Serif, and Sans again because the cache was emptied in between.
  EXPECT_EQ(GetFontFileReadCount(), reads + 3);
}

TEST_F(FreetypeFontTest, UnreadableOrBrokenFontsMeasureNothing) {
  TLogLevelScope quiet(-1);
  TFreetypeFont font;
  EXPECT_FALSE(font.LoadFont(u"/no/such/font.ttf", 20, 0, false, 0, 0, false, nullptr));
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(font.GetTextWidth("Hello"), 0);
  // A character of -1 marks an absent glyph.
  EXPECT_EQ(font.GetGlyph('H').character, -1);
  EXPECT_EQ(GetFontFileCacheSize(), 0);

  // Not a font, and a real font cut short: refused, never a crash.
  const std::string junk = "this is not a TrueType file at all";
  EXPECT_FALSE(font.LoadFontFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 20, 0, false, 0,
                                       0, false, nullptr));
  std::ifstream in(kDejaVuSans, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A cut font may be refused or accepted, so neither is demanded; if it is accepted, measuring
  // and drawing must still return.
  for (size_t cut : {size_t(12), size_t(1000), bytes.size() / 2}) {
    if (font.LoadFontFromMemory(bytes.data(), cut, 20, 0, false, 0, 0, false, nullptr)) {
      font.GetTextWidth("Hello, world");
      font.GetGlyph(0x263A);
    }
  }
  // The same object now takes the whole file, so the refusals before must leave it usable.
  ASSERT_TRUE(font.LoadFontFromMemory(bytes.data(), bytes.size(), 20, 0, true, 1.5f, 0, false, nullptr));
  EXPECT_GT(font.GetTextWidth("Hello"), 0);
}

TEST_F(FreetypeFontTest, SpacesTabsLineFeedsAndMissingGlyphs) {
  TFreetypeFont& font = Load(kDejaVuSans, 24);
  font.SetLetterSpacing(3);
  const int32_t space = font.GetGlyph(' ').advance;
  ASSERT_GT(space, 0);
  // Letter spacing follows the last character too: two spaces measure 2 * (space + 3), not 2 *
  // space + 3.
  for (int n : {1, 2, 5}) EXPECT_EQ(font.GetTextWidth(std::string(size_t(n), ' ')), n * (space + 3)) << n;

  const GlyphInfo& tab = font.GetGlyph('\t');
  // A tab is two spaces with one spacing between them; measuring it adds its own spacing, hence
  // the second + 3 below.
  EXPECT_EQ(tab.advance, 2 * space + 3);
  EXPECT_EQ(font.GetTextWidth("\t"), 2 * space + 3 + 3);

  const int32_t a = font.GetGlyph('a').advance;
  const int32_t b = font.GetGlyph('b').advance;
  const int32_t w = font.GetGlyph('W').advance;
  // The widest line decides. The line feed's spacing of 3 is charged to the line it opens: a + 3 +
  // b + 3 against 3 + w + 3.
  EXPECT_EQ(font.GetTextWidth("ab\nW"), std::max(a + b + 6, 3 + w + 3));
  EXPECT_EQ(font.GetTextWidth("ab\nWWWW"), 3 + 4 * (w + 3));

  // U+10FFFD (private use, plane 16) is in no DejaVu face.
  const std::string missing = "\xF4\x8F\xBF\xBD";
  EXPECT_EQ(font.GetGlyph(0x10FFFD).character, -1);
  // The missing glyph adds no advance, but its letter spacing still counts.
  EXPECT_EQ(font.GetTextWidth(missing), 3);
  EXPECT_EQ(font.GetTextWidth(""), 0);
}

TEST_F(FreetypeFontTest, BorderedSpaceGetsTheFallbackAdvance) {
  // Size 21 makes the fallback a whole number: 21 / 4.2 = 5.
  TFreetypeFont& font = Load(kDejaVuSans, 21, true);
  // An empty outline stores advance 0; the fallback is size / 4.2.
  EXPECT_EQ(font.GetGlyph(' ').advance, 5);
  EXPECT_EQ(font.GetTextWidth("  "), 10);
}

TEST_F(FreetypeFontTest, AdvanceSumsAndCaretPositions) {
  TFreetypeFont& font = Load(kDejaVuSans, 20);
  font.SetLetterSpacing(2);
  // Positions are byte offsets: H 0, i 1, space 2, é 3 to 4, t 5, é 6 to 7, line feed 8, so the
  // size is 9.
  const std::string text = "Hi \xC3\xA9t\xC3\xA9\n";  // "Hi été\n"
  const int64_t h = font.GetGlyph('H').advance;
  const int64_t i = font.GetGlyph('i').advance;
  const int64_t e = font.GetGlyph(0xE9).advance;
  // Bare advances are summed: neither the letter spacing of 2 nor the line feed adds to them.
  EXPECT_EQ(font.SumAdvances(text, 0, text.size(), int32_t(text.size())), h + i + font.GetGlyph(' ').advance +
                                                                              2 * e + font.GetGlyph('t').advance);
  EXPECT_EQ(font.SumAdvances(text, 0, 1, 100), h + i);  // stops once byte 1 is passed
  EXPECT_EQ(font.SumAdvances(text, 3, 100, 2), e);      // two bytes: one é
  EXPECT_EQ(font.SumAdvances(text, 0, 5, 0), 0);

  EXPECT_EQ(font.CharIndexAtWidth(text, 0, text.size(), 0), 0u);
  EXPECT_EQ(font.CharIndexAtWidth(text, 0, text.size(), int32_t(h)), 1u);
  EXPECT_EQ(font.CharIndexAtWidth(text, 0, text.size(), int32_t(h + i + 1000)), text.size() - 1);  // final LF
  // With the end at 2 there is no final line feed to stay in front of, so a width past the text
  // gives the end itself.
  EXPECT_EQ(font.CharIndexAtWidth(text, 0, 2, 1000), 2u);
}

TEST_F(FreetypeFontTest, GlyphsArePlacedBottomRowFirstAndGrowTheMetrics) {
  TFreetypeFont& font = Load(kDejaVuSans, 32);
  EXPECT_EQ(font.GetLineHeight(), 32);
  const GlyphInfo& g = font.GetGlyph('T');
  EXPECT_EQ(g.character, 'T');
  EXPECT_GT(g.x1 - g.x0, 10);
  EXPECT_GT(g.bearingY, 15);
  // T is the first glyph asked for, so the largest ascent is its own bearing.
  EXPECT_EQ(font.GetMaxAscent(), g.bearingY);
  // The cast holds because the installed recording back end made this texture.
  auto& texture = static_cast<TRecordingTexture&>(*font.GetGlyphTexture().GetTexture());
  // The bar of the T is at its top: the last stored row, not the first.
  const int32_t mid = (g.x0 + g.x1) / 2;
  // Column x0 + 1 lies in the left arm of the bar: covered in the top row, empty at the foot,
  // where the stem fills the middle column.
  EXPECT_GT(texture.Texel(g.x0 + 1, g.y1 - 1, 3), 128);
  EXPECT_EQ(texture.Texel(g.x0 + 1, g.y0, 3), 0);
  EXPECT_GT(texture.Texel(mid, g.y0, 3), 128);
  EXPECT_EQ(texture.Texel(mid, g.y0, 0), texture.Texel(mid, g.y0, 3));  // grey: all four equal

  // A tall glyph grows the line height unless the metrics are locked.
  font.metricsLocked = true;
  const int32_t locked = font.GetLineHeight();
  font.GetGlyph(0x222B);  // integral sign, taller than the size
  EXPECT_EQ(font.GetLineHeight(), locked);
  font.metricsLocked = false;
  font.GetGlyph(0x2211);
  font.GetGlyph('|');
  // The height may grow or stay with these two glyphs, but it must not shrink.
  EXPECT_GE(font.GetLineHeight(), locked);
}

TEST_F(FreetypeFontTest, BorderedGlyphCarriesFillInRedAndBorderInGreen) {
  TFreetypeFont& font = Load(kDejaVuSans, 40, true);
  const GlyphInfo& g = font.GetGlyph('I');
  ASSERT_GT(g.x1 - g.x0, 0);
  auto& texture = static_cast<TRecordingTexture&>(*font.GetGlyphTexture().GetTexture());
  int fillOnly = 0;
  int borderOnly = 0;
  for (int32_t y = g.y0; y < g.y1; ++y) {
    for (int32_t x = g.x0; x < g.x1; ++x) {
      const uint8_t r = texture.Texel(x, y, 0), gr = texture.Texel(x, y, 1), b = texture.Texel(x, y, 2),
                    a = texture.Texel(x, y, 3);
      EXPECT_EQ(b, 0);
      // Alpha covers fill and border together, so it cannot be below either channel.
      EXPECT_GE(a, std::max(r, gr));
      // Counts texels that belong purely to one part; blended edges count for neither.
      fillOnly += r == 255 && gr == 0;
      borderOnly += r == 0 && gr == 255;
    }
  }
  EXPECT_GT(fillOnly, 20);
  EXPECT_GT(borderOnly, 20);
  // The border makes the bitmap wider than the plain glyph.
  TFreetypeFont& plain = Load(kDejaVuSans, 40);
  EXPECT_GT(g.x1 - g.x0, plain.GetGlyph('I').x1 - plain.GetGlyph('I').x0 + 2);
}

TEST_F(FreetypeFontTest, LcdGlyphsKeepThreeChannels) {
  fonts.push_back(std::make_unique<TFreetypeFont>());
  TFreetypeFont& font = *fonts.back();
  font.lcdMode = true;
  ASSERT_TRUE(font.LoadFont(Wide(kDejaVuSans), 16, 0, false, 0, 0, false, nullptr));
  const GlyphInfo& g = font.GetGlyph('m');
  ASSERT_GT(g.x1 - g.x0, 4);
  auto& texture = static_cast<TRecordingTexture&>(*font.GetGlyphTexture().GetTexture());
  // In a grey glyph red equals blue at each texel, so a single difference shows that the channels
  // were kept apart.
  bool coloured = false;
  for (int32_t y = g.y0; y < g.y1; ++y)
    for (int32_t x = g.x0; x < g.x1; ++x)
      coloured = coloured || texture.Texel(x, y, 0) != texture.Texel(x, y, 2);
  EXPECT_TRUE(coloured);
}

TEST_F(FreetypeFontTest, FullTextureIsRecycledByTheFrameCheck) {
  TFreetypeFont& font = Load(kDejaVuSans, 20);
  font.GetGlyph('A');
  EXPECT_EQ(font.GetCachedGlyphCount(), 1u);
  font.CheckGlyphTexture();
  EXPECT_EQ(font.GetCachedGlyphCount(), 1u);  // far below 90 %

  TSpritePartTexture& texture = font.GetGlyphTexture();
  // Serves both blocks below, since 1020 * 1015 texels are more than 980 * 980.
  std::vector<uint8_t> block(1020 * 1015 * 4, 0);
  // This block takes the use past the limit, so the next check empties the texture and the glyph
  // cache together.
  ASSERT_NE(texture.AddPart(980, 980, block.data()).width, 0.0f);
  font.CheckGlyphTexture();
  EXPECT_EQ(texture.GetUsed(), 0);
  EXPECT_EQ(font.GetCachedGlyphCount(), 0u);

  // A glyph that does not fit marks the texture full; the next check resets.
  texture.Reset();
  ASSERT_NE(texture.AddPart(1020, 1015, block.data()).width, 0.0f);
  // The fields are read before the next CheckGlyphTexture, which empties the glyph cache.
  const GlyphInfo& full = font.GetGlyph(0x2588);  // full block: no room left
  EXPECT_EQ(full.character, 0x2588);
  EXPECT_EQ(full.x0, 0);
  EXPECT_EQ(full.x1, 0);  // no rectangle reaching outside the texture
  EXPECT_EQ(full.y1, 0);
  EXPECT_GT(full.advance, 0);
  EXPECT_TRUE(font.IsTextureFull());
  font.CheckGlyphTexture();
  EXPECT_FALSE(font.IsTextureFull());
  EXPECT_EQ(font.GetCachedGlyphCount(), 0u);
}

TEST_F(FreetypeFontTest, ReloadClearsGlyphsAndTexturePixels) {
  TFreetypeFont& font = Load(kDejaVuSans, 20);
  // Copied, not referenced: the reload empties the cache, but the coordinates are needed
  // afterwards.
  const GlyphInfo g = font.GetGlyph('X');
  auto& texture = static_cast<TRecordingTexture&>(*font.GetGlyphTexture().GetTexture());
  // The strokes of the X cross at its centre, so this texel is covered now and must read 0 after
  // the reload.
  ASSERT_GT(texture.Texel((g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, 3), 0);
  ASSERT_TRUE(font.LoadFont(Wide(kDejaVuSerif), 20, 0, false, 0, 0, false, nullptr));
  EXPECT_EQ(font.GetCachedGlyphCount(), 0u);
  EXPECT_EQ(texture.Texel((g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, 3), 0);
  EXPECT_EQ(font.GetGlyphTexture().GetUsed(), 0);

  font.Unload();
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(font.GetGlyphTexture().GetTexture(), nullptr);
  EXPECT_EQ(font.GetTextWidth("X"), 0);
}

// A one-glyph BDF face: FreeType hands its glyph over as a 1-bit bitmap with
// a pitch of one byte per row, whatever render mode was asked for.
std::string OneGlyphBdf() {
  // A hollow frame 8 wide and 16 high: FF fills the first and last rows, 81 (10000001) sets just
  // the two outer columns.
  std::string rows;
  for (int i = 0; i < 16; ++i) rows += i == 0 || i == 15 ? "FF\n" : "81\n";
  return "STARTFONT 2.1\nFONT -pel-test-medium-r-normal--16-160-75-75-c-80-iso10646-1\nSIZE 16 75 75\n"
         "FONTBOUNDINGBOX 8 16 0 -2\nSTARTPROPERTIES 3\nPIXEL_SIZE 16\nFONT_ASCENT 14\nFONT_DESCENT 2\n"
         "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -2\nBITMAP\n" +
         rows + "ENDCHAR\nENDFONT\n";
}

TEST_F(FreetypeFontTest, OneBitBitmapsAreExpandedNotReadAsGrey) {
  const std::string bdf = OneGlyphBdf();
  fonts.push_back(std::make_unique<TFreetypeFont>());
  TFreetypeFont& font = *fonts.back();
  // Size 16 matches the face's PIXEL_SIZE; a bitmap face has no outlines to scale.
  ASSERT_TRUE(font.LoadFontFromMemory(reinterpret_cast<const uint8_t*>(bdf.data()), bdf.size(), 16, 0, false, 0, 0,
                                      false, nullptr));
  const GlyphInfo& g = font.GetGlyph('A');
  ASSERT_EQ(g.character, 'A');
  ASSERT_EQ(g.x1 - g.x0, 8);
  ASSERT_EQ(g.y1 - g.y0, 16);
  auto& texture = static_cast<TRecordingTexture&>(*font.GetGlyphTexture().GetTexture());
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // The frame looks the same upside down, so row order plays no part here. Its 8 texels per
      // row come from one byte, where grey would need eight.
      const bool set = y == 0 || y == 15 || x == 0 || x == 7;
      EXPECT_EQ(texture.Texel(g.x0 + x, g.y0 + y, 3), set ? 255 : 0) << x << "," << y;
      EXPECT_EQ(texture.Texel(g.x0 + x, g.y0 + y, 0), set ? 255 : 0) << x << "," << y;
    }
  }
  // Bordered and LCD fonts ask for outlines; the bitmap face still hands
  // over its 1-bit bitmap, read as such (nothing past it).
  for (bool lcd : {false, true}) {
    TFreetypeFont other;
    other.lcdMode = lcd;
    // The first pass asks for a border (!lcd), the second for LCD.
    ASSERT_TRUE(other.LoadFontFromMemory(reinterpret_cast<const uint8_t*>(bdf.data()), bdf.size(), 16, 0, !lcd,
                                         1.5f, 0, false, nullptr));
    const GlyphInfo& none = other.GetGlyph('A');
    // These are upper bounds, so an empty glyph passes as well.
    EXPECT_LE(none.x1 - none.x0, 8);
    EXPECT_LE(none.y1 - none.y0, 16);
  }
}

TEST_F(FreetypeFontTest, GlyphsLargerThanTheTextureAreRefusedBeforeRendering) {
  for (bool border : {false, true}) {
    for (float size : {3000.0f, 20000.0f}) {
      TFreetypeFont& font = Load(kDejaVuSans, size, border);
      const GlyphInfo& g = font.GetGlyph('W');
      EXPECT_EQ(g.character, 'W');
      EXPECT_EQ(g.x1 - g.x0, 0) << size;
      EXPECT_EQ(g.y1 - g.y0, 0) << size;
      EXPECT_LE(g.x1, font.GetGlyphTexture().GetWidth());
      EXPECT_GT(g.advance, 1000);  // still laid out at its width
      EXPECT_EQ(font.GetGlyphTexture().GetUsed(), 0);
      // Marking it full would make the next check drop the cached glyphs for one that would not
      // fit afterwards either.
      EXPECT_FALSE(font.IsTextureFull());  // not a reason to recycle the texture
    }
  }
  // A border too wide for any glyph.
  fonts.push_back(std::make_unique<TFreetypeFont>());
  // 3.0e9 is above the largest int32_t, 2147483647, so the border cannot be held in that type.
  ASSERT_TRUE(fonts.back()->LoadFont(Wide(kDejaVuSans), 20, 0, true, 3.0e9f, 0, false, nullptr));
  EXPECT_EQ(fonts.back()->GetGlyph('W').x1, 0);
}

}  // namespace
