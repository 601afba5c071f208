// Game fonts drawn through the renderer the player installs, on llvmpipe
// under a private Xvfb: a bitmap font cut from a PNG sheet this test writes
// and a DejaVu TrueType font draw the same centred two-line text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "media/fonts/CFont.h"
#include "media/fonts/FreetypeFont.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/CFontTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/media/PictureTestSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/support/ReferenceImage.h"

namespace {

using font_test::Wide;

// 5 x 7 letters, drawn 3 texels a dot into cells with a 2-texel transparent
// border (the atlas build trims it away again).
struct TDotLetter {
  char16_t character;
  // Seven rows from the top, five characters each; '#' is a lit dot and anything else stays
  // transparent.
  const char* rows[7];
};
// Has to cover the letters of kText, since a letter without a cell would change the line widths
// that the centring test computes from kCellW. The order here decides each letter's place in the
// sheet.
constexpr TDotLetter kLetters[] = {
    {u'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {u'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {u'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {u'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {u'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {u'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {u'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {u'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {u'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {u'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {u'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
};
constexpr int32_t kDot = 3;
constexpr int32_t kBorder = 2;
constexpr int32_t kCellW = 5 * kDot + 2 * kBorder;  // 19
constexpr int32_t kCellH = 7 * kDot + 2 * kBorder;  // 25
constexpr int32_t kPerRow = 6;

const char16_t* const kText = u"PELLUCINE\nFONTS";

class CFontGLTest : public TGLTest {
 protected:
  static constexpr int32_t kW = 360;
  static constexpr int32_t kH = 170;

  void SetUp() override {
    TGLTest::SetUp();
    // A skip inside the base SetUp only returns from that function, so it has to be tested here
    // before the back end is used.
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
    ASSERT_TRUE(screen.Open(*backend, kW, kH));
    screen.target->Bind();
    // The three channels of this background sum to about 102 of 765, well below the 300 from which
    // LitColumns counts a pixel as lit.
    backend->SetClearColor(0.12f, 0.12f, 0.16f, 1.0f);
    backend->Clear(false);
  }
  // GoogleTest runs this after a skipped SetUp too. The text renderer goes first, then the fonts,
  // and the screen they drew on is closed last.
  void TearDown() override {
    screen.textRenderer.reset();  // deletes the renderer's bridge
    fonts.fonts.clear();
    screen.Close();
  }

  // The letter sheet as a PNG (white dots, alpha 255, elsewhere alpha 0) and
  // its letter rectangles in alphabet order.
  std::u16string WriteSheet(std::u16string& alphabet, TRectList& rects) {
    const int32_t count = int32_t(std::size(kLetters));
    picture_test::PngFixture png;
    png.width = kPerRow * kCellW;
    // Rounds the row count up: 11 letters at 6 per row give (11 + 5) / 6 = 2 rows, so the sheet is
    // 114 by 50 texels.
    png.height = ((count + kPerRow - 1) / kPerRow) * kCellH;
    png.samples.assign(size_t(png.width) * size_t(png.height) * 4, 0);
    for (int32_t i = 0; i < count; ++i) {
      // Letter 7, the F, falls in column 1 of row 1, so its cell starts at (19, 25).
      const int32_t cx = (i % kPerRow) * kCellW;
      const int32_t cy = (i / kPerRow) * kCellH;
      // Alphabet and rectangles grow in step, because the font pairs them by index.
      alphabet += kLetters[i].character;
      rects.emplace_back(cx, cy, kCellW, kCellH);
      for (int32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 5; ++c) {
          if (kLetters[i].rows[r][c] != '#') continue;
          for (int32_t dy = 0; dy < kDot; ++dy)
            for (int32_t dx = 0; dx < kDot; ++dx) {
              // Dot column 4 of the first cell covers x 14 to 16, which leaves texels 17 and 18 as
              // the right border.
              const int32_t x = cx + kBorder + c * kDot + dx;
              const int32_t y = cy + kBorder + r * kDot + dy;
              std::fill_n(&png.samples[(size_t(y) * size_t(png.width) + size_t(x)) * 4], 4, uint8_t(255));
            }
        }
    }
    const std::string path = temp / "letters.png";
    // EXPECT rather than ASSERT, which needs a function returning void; the path is returned even
    // when the write fails.
    EXPECT_TRUE(picture_test::WritePngWithLibpng(path, png));
    return Wide(path);
  }

  TCFont& BitmapFont() {
    std::u16string alphabet;
    TRectList rects;
    // WriteSheet fills alphabet and rects as it goes, so it has to run before the fields below are
    // set from them.
    TSprite sprite(WriteSheet(alphabet, rects));
    sprite.SetTransparency(TSprite::eTransparencyAlpha, 0);
    TPelObjRef object = db.CreateObject(db.GetTableIndexByPluralName(u"Fonts", true), TPelObjRef(), -1, false);
    object.SetSprite(fid::FontSprite, sprite, ENotifyMode::Always);
    object.SetRectList(fid::FontLetters, rects, ENotifyMode::Always);
    object.SetString(fid::FontAlphabet, alphabet, ENotifyMode::Always);
    object.SetInt(fid::FontSpaceWidth, 10, ENotifyMode::Always);
    // The centring test repeats this 4 in its lineStep, so the two have to change together.
    object.SetInt(fid::VerticalLetterSpacing, 4, ENotifyMode::Always);
    // Without letter spacing a line is exactly its letter count times kCellW, which the centring
    // sums rely on.
    object.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);  // a new font has -4
    return fonts.Add(object);
  }
  TCFont& TrueTypeFont() {
    TPelObjRef object = db.CreateObject(db.GetTableIndexByPluralName(u"Fonts", true), TPelObjRef(), -1, false);
    object.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    object.SetPath(fid::FontTrueTypeFontPath, Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    object.SetFloat(fid::FontSize, 26.0f, ENotifyMode::Always);
    // The channels sum to 255 + 208 + 64 = 527, so solid parts of the text count as lit.
    object.SetInt(fid::FontColor, 0xFFD040, ENotifyMode::Always);
    object.SetInt(fid::FontLetterSpacing, 1, ENotifyMode::Always);
    return fonts.Add(object);
  }

  std::vector<uint8_t> Pixels() { return ReadFramebufferTopDown(*screen.target, kW, kH); }
  // The first and last column with a lit pixel in rows [top, bottom); -1
  // when there is none.
  static std::pair<int32_t, int32_t> LitColumns(const std::vector<uint8_t>& rgba, int32_t top, int32_t bottom) {
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, kH); ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
        // Summing the channels lets differently coloured texts share one threshold: 0x30A0FF gives
        // 463. Faint anti-aliased edge pixels can fall below it, so TrueType positions are
        // compared with a tolerance.
        if (p[0] + p[1] + p[2] < 300) continue;
        // The scan goes row by row, so a later row can still lower first as well as raise last.
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
    return {first, last};
  }

  TTestTempDir temp;
  TPellucineGame db;
  TTestFontList fonts;
  TTextScreen screen;
};

TEST_F(CFontGLTest, BitmapAndTrueTypeDrawTheSameCentredTwoLineText) {
  TCFont& bitmap = BitmapFont();
  TCFont& trueType = TrueTypeFont();
  ASSERT_TRUE(trueType.GetTrueTypeFont()->IsLoaded());
  const int32_t centre = kW / 2;
  bitmap.DrawText(TMatrix3(), kText, eAlignCentered, TPoint(centre, 10), 1.0f, 0x30A0FF);
  ASSERT_NE(bitmap.GetPicture().GetTextureEntry(), nullptr);
  EXPECT_EQ(bitmap.GetAtlasRects().size(), std::size(kLetters));
  // The TrueType block starts below the bitmap block, in its own colour.
  trueType.DrawText(TMatrix3(), kText, eAlignCentered, TPoint(centre, 80), 1.0f, -1);
  const std::vector<uint8_t> rgba = Pixels();

  // Bitmap: each line is centred by its own width (PELLUCINE 9 cells,
  // FONTS 5 cells; the transparent cell borders are not lit).
  const int32_t lineStep = kCellH + 4;
  const auto first = LitColumns(rgba, 10, 10 + kCellH);
  const auto second = LitColumns(rgba, 10 + lineStep, 10 + lineStep + kCellH);
  // PELLUCINE is 171 wide and starts at 180 - 85 = 95; P has a lit first column, so light begins
  // after the border at 97. FONTS, 95 wide, gives 180 - 47 + 2 = 135 in the same way.
  EXPECT_EQ(first.first, centre - (9 * kCellW) / 2 + kBorder);
  EXPECT_EQ(second.first, centre - (5 * kCellW) / 2 + kBorder);
  EXPECT_NEAR((first.first + first.second) / 2.0, centre, 1.5);
  EXPECT_NEAR((second.first + second.second) / 2.0, centre, 1.5);

  // TrueType: both lines start where the widest line starts.
  const int32_t ttLine = trueType.GetTrueTypeFont()->GetLineHeight();
  const auto ttFirst = LitColumns(rgba, 80, 80 + ttLine);
  const auto ttSecond = LitColumns(rgba, 80 + ttLine, 80 + 2 * ttLine);
  // A -1 would mean that nothing was drawn in those rows, and the comparisons below would say
  // nothing.
  ASSERT_GE(ttFirst.first, 0);
  ASSERT_GE(ttSecond.first, 0);
  const int32_t widest = trueType.MeasureText(kText).width;
  const int32_t bearing = trueType.GetTrueTypeFont()->GetGlyph('P').bearingX;
  // The pen starts half the widest line left of the centre, and the ink of P begins bearingX after
  // the pen.
  EXPECT_NEAR(ttFirst.first, centre - widest / 2 + bearing, 3);
  EXPECT_NEAR(ttSecond.first, ttFirst.first, 2);
  // With a shared left edge the shorter FONTS has to end well before PELLUCINE does.
  EXPECT_LT(ttSecond.second, ttFirst.second - 40);

  // The stored picture also covers what the column checks do not look at, such as colours and
  // letter shapes.
  reference_image::ExpectMatchesReference(rgba, kW, kH, 4, std::string(PEL_TEST_BINARY_DIR) + "/cfont_centred.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/cfont_centred.png",
                                          reference_image::RasterTolerance(rgba.size()));
}

TEST_F(CFontGLTest, DrawLinesCentresEveryLineByItsWidth) {
  TCFont& trueType = TrueTypeFont();
  ASSERT_TRUE(trueType.GetTrueTypeFont()->IsLoaded());
  const std::vector<std::u16string> lines = {u"PELLUCINE", u"FONTS"};
  // DrawLines takes the widths from its caller. Measuring each line by itself gives each its own
  // centre, unlike the shared start that DrawText gives a TrueType block.
  const std::vector<int32_t> widths = {trueType.MeasureText(lines[0]).width, trueType.MeasureText(lines[1]).width};
  trueType.DrawLines(TMatrix3(), lines, widths, eAlignCentered, TPoint(kW / 2, 20), 1.0f, -1, true);
  const std::vector<uint8_t> rgba = Pixels();
  const int32_t step = trueType.GetLineHeight();
  const auto first = LitColumns(rgba, 20, 20 + step);
  const auto second = LitColumns(rgba, 20 + step, 20 + 2 * step);
  EXPECT_NEAR((first.first + first.second) / 2.0, kW / 2, 3);
  EXPECT_NEAR((second.first + second.second) / 2.0, kW / 2, 3);
  // Rules out a common left edge: the shorter line has to start clearly further right.
  EXPECT_GT(second.first, first.first + 20);
}

TEST_F(CFontGLTest, KeepOnScreenMovesLinesIntoTheRenderArea) {
  TCFont& trueType = TrueTypeFont();
  ASSERT_TRUE(trueType.GetTrueTypeFont()->IsLoaded());
  const std::vector<std::u16string> lines = {u"FONTS"};
  const std::vector<int32_t> widths = {trueType.MeasureText(lines[0]).width};
  // Only with the caller's wish, the process-wide flag and a nine-value
  // script text matrix.
  SetKeepTextOnScreen(true);
  FontShaderSettings().textMatrix.assign(9, 0.0f);
  trueType.DrawLines(TMatrix3(), lines, widths, eAlignLeft, TPoint(-60, 20), 1.0f, -1, true);
  // The flag and the last argument stay true, so the missing matrix is the one condition that sets
  // the second draw apart.
  FontShaderSettings().textMatrix.clear();
  trueType.DrawLines(TMatrix3(), lines, widths, eAlignLeft, TPoint(-60, 90), 1.0f, -1, true);
  // The flag and the matrix outlive the test, so both are reset within it; an ASSERT that returned
  // before this point would leave them set for later tests.
  SetKeepTextOnScreen(false);
  const std::vector<uint8_t> rgba = Pixels();
  const int32_t step = trueType.GetLineHeight();
  const auto kept = LitColumns(rgba, 20, 20 + step);
  const auto cut = LitColumns(rgba, 90, 90 + step);
  // Moved from -60 to 0, the line begins at the bearing of F and ends near its full width.
  EXPECT_NEAR(kept.first, trueType.GetTrueTypeFont()->GetGlyph('F').bearingX, 3);
  EXPECT_NEAR(kept.second, widths[0], 4);
  // Unmoved, the line ends about 60 short of its width, so a margin of 50 tells the two cases
  // apart.
  EXPECT_LT(cut.second, widths[0] - 50);  // left where it was, partly off the left edge
}

}  // namespace
