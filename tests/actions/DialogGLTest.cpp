// The dialog choice list drawn through the renderer the player installs, on
// llvmpipe under a private Xvfb: the dialog sprite, the choices in the
// hero's TrueType dialog fonts (the hovered one in the active font's
// yellow, the others in the inactive font's grey) and the scroll-down arrow;
// compared with the kept picture. Over the arrow the arrow shows its active
// picture; scrolled by the wheel, no choice is drawn active while the arrow
// is marked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/dialog/DialogChoiceList.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/Sprite.h"
#include "media/fonts/FontManager.h"
#include "tests/actions/DialogTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TestWorld.h"

// The LeakSanitizer suppressions of the X and Mesa libraries.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

constexpr int32_t kW = 320;
constexpr int32_t kH = 200;
// The panel behind the choices, the area inside it and the arrow beside it.
constexpr TRect kPanel{10, 100, 300, 90};
constexpr TRect kArea{20, 106, 260, 78};
constexpr TRect kArrow{288, 166, 16, 16};

class DialogGL : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
    ASSERT_TRUE(screen.Open(*backend, kW, kH));

    TPelObjRef& hero = world.hero;
    hero.SetLink(fid::CharacterInactiveDialogFont, Font(0xB0B0B0), false);
    hero.SetLink(fid::CharacterActiveDialogFont, Font(0x00FFFF), false);  // yellow (0x00BBGGRR)
    hero.SetRect(fid::CharacterDialogArea, kArea, ENotifyMode::Never);
    hero.SetInt(fid::CharacterDialogVerticalSpace, 4, ENotifyMode::Never);
    hero.SetSprite(fid::CharacterDialogSprite, Picture("panel.png", kPanel, {40, 40, 90}), ENotifyMode::Never);
    hero.SetSprite(fid::CharacterDialogInactiveScrollDown, Picture("down.png", kArrow, {0, 120, 0}),
                   ENotifyMode::Never);
    hero.SetSprite(fid::CharacterDialogActiveScrollDown, Picture("down-active.png", kArrow, {0, 255, 0}),
                   ENotifyMode::Never);
    owner.character = hero;
    owner.fonts = &fonts;
    owner.list = list.get();

    dialog = world.Game().CreateObject(eDialogs, hero, fid::CharacterDialogs, false);
    for (const char16_t* words : {u"Who are you?", u"Nice boat.", u"What is in the crate?", u"Goodbye."}) {
      TPelObjRef part = world.Game().CreateObject(eDialogParts, dialog, fid::DialogDialogParts, false);
      part.SetBool(fid::DialogPartAvailable, true, ENotifyMode::Never);
      GetOrAddTextEntryForLanguage(part.GetLinkedObject(fid::DialogPartText).Get(), GetCurrentTextLanguageId())
          .text = TCompactString(words);
    }
  }
  void TearDown() override {
    list.reset();  // its pictures before the renderer
    screen.Close();
  }

  TPelObjRef Font(int32_t color) {
    TPelObjRef font = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, 15.0f, ENotifyMode::Always);
    font.SetInt(fid::FontColor, color, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);  // a new font has -4
    return font;
  }
  // A one-coloured picture file of the rectangle's size, placed at it.
  TSprite Picture(const std::string& name, const TRect& at, std::vector<uint8_t> rgb) {
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < at.width * at.height; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    EXPECT_TRUE(reference_image::WritePng(temp / name, pixels, at.width, at.height, 3));
    TSprite sprite;
    sprite.SetPath(TCompactString(temp.Wide(name)));
    sprite.SetPosition(at.GetPosition());
    return sprite;
  }
  std::vector<uint8_t> Frame() {
    return screen.Frame([&] { list->Draw(); });
  }
  // Pixels of a colour kind inside and outside a rectangle.
  template <typename Kind>
  static std::pair<int32_t, int32_t> Count(const std::vector<uint8_t>& rgba, const TRect& inside, Kind kind) {
    int32_t in = 0;
    int32_t out = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        if (!kind(&rgba[(size_t(y) * kW + size_t(x)) * 4])) continue;
        const bool within = x >= inside.x && x <= inside.GetRight() && y >= inside.y && y <= inside.GetBottom();
        ++(within ? in : out);
      }
    return {in, out};
  }
  static bool Yellow(const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] < 90; }
  static bool Grey(const uint8_t* p) { return p[0] > 120 && p[0] == p[1] && p[1] == p[2]; }
  static bool BrightGreen(const uint8_t* p) { return p[0] < 30 && p[1] > 230 && p[2] < 30; }
  static bool DarkGreen(const uint8_t* p) { return p[0] < 30 && p[1] > 100 && p[1] < 140 && p[2] < 30; }
  // The line rectangles of the part, grown by a margin for the glyphs'
  // overhang.
  TRect PartBox(int32_t part) const {
    TRect box;
    for (size_t i = 0; i < list->GetLineParts().size(); ++i)
      if (list->GetLineParts()[i] == part) box = list->GetLineRects()[i];
    return TRect(box.x - 2, box.y - 2, box.width + 4, box.height + 4);
  }

  TTestWorld world;
  TRecordingSceneSeams seams;
  TTestTempDir temp;
  TFontManager fonts;
  TRecordingDialogOwner owner{seams.log};
  std::unique_ptr<DialogChoiceList> list = std::make_unique<DialogChoiceList>(owner);
  TPelObjRef dialog;
  TTextScreen screen;
};

TEST_F(DialogGL, TheChoicesAreDrawnInTheirFontsWithTheHoveredOneActive) {
  list->Show(dialog);
  ASSERT_EQ(list->GetLines().size(), 4u);
  ASSERT_TRUE(list->IsScrollDownShown());  // the fourth line reaches below the area
  const TRect hovered = PartBox(1);
  list->UpdateHover(TPoint(hovered.x + 4, hovered.y + hovered.height / 2));
  ASSERT_EQ(list->GetHoveredPart(), 1);

  const std::vector<uint8_t> shown = Frame();
  const auto [yellowIn, yellowOut] = Count(shown, hovered, Yellow);
  EXPECT_GT(yellowIn, 40);
  EXPECT_EQ(yellowOut, 0);
  // Grey text in the first and third choices; the fourth lies partly below
  // the area and is not drawn.
  EXPECT_GT(Count(shown, PartBox(0), Grey).first, 40);
  EXPECT_GT(Count(shown, PartBox(2), Grey).first, 40);
  EXPECT_EQ(Count(shown, PartBox(3), Grey).first, 0);
  EXPECT_EQ(Count(shown, kArrow, DarkGreen).first, kArrow.width * kArrow.height);
  reference_image::ExpectMatchesReference(
      shown, kW, kH, 4, std::string(PEL_TEST_BINARY_DIR) + "/dialog_choices.png",
      std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/actions/dialog_choices.png",
      reference_image::RasterTolerance(shown.size()));

  // Over the arrow: its active picture, no choice in the active font.
  const TRect screen(0, 0, kW, kH);
  list->UpdateHover(TPoint(kArrow.x + 8, kArrow.y + 8));
  const std::vector<uint8_t> arrow = Frame();
  EXPECT_EQ(Count(arrow, screen, Yellow).first, 0);
  EXPECT_EQ(Count(arrow, kArrow, BrightGreen), (std::pair<int32_t, int32_t>{kArrow.width * kArrow.height, 0}));

  // A wheel step scrolls a line and marks the arrow: the choice still under
  // the mouse is drawn inactive, the first line has left the area, the last
  // has come into it, and with nothing more below the arrow is gone.
  list->UpdateHover(TPoint(hovered.x + 4, hovered.y + hovered.height / 2));
  list->GetWheelTimer().AddToStart(-int32_t(kDialogWheelInterval));
  list->HandleWheel(kDialogWheelDown);
  ASSERT_EQ(list->GetScrollOffset(), 1);
  ASSERT_EQ(list->GetHoveredPart(), 1);
  const std::vector<uint8_t> scrolled = Frame();
  EXPECT_EQ(Count(scrolled, screen, Yellow).first, 0);
  EXPECT_GT(Count(scrolled, PartBox(1), Grey).first, 40);
  EXPECT_GT(Count(scrolled, PartBox(3), Grey).first, 40);
  EXPECT_EQ(Count(scrolled, PartBox(0), Grey).first, 0);
  EXPECT_FALSE(list->IsScrollDownShown());
  EXPECT_EQ(Count(scrolled, kArrow, DarkGreen).first + Count(scrolled, kArrow, BrightGreen).first, 0);
}

}  // namespace
