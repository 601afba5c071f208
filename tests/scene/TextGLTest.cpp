// A speech text over its character, drawn with a TrueType game font through
// the renderer the player installs, on llvmpipe under a private Xvfb: the
// font's colour appears in the block above the speaker (compared with the
// kept picture) and is gone once the text is skipped; pulled in from the
// screen's edge, its outline stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VectorMath.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/scene/TextTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

class TextGL : public TGLTest, public text_test::TTextWorldParts {
 protected:
  static constexpr int32_t kW = 320;
  static constexpr int32_t kH = 200;

  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
    ASSERT_TRUE(screen.Open(*backend, kW, kH));
    // The scene's view and the game's TrueType font, pure red (0x00BBGGRR).
    scene = GetRegistry().CreateEntity();
    GetRegistry().Emplace<RSceneScroll>(scene, RSceneScroll{0.0f, 0.0f, kW, kH, TRect(), kW, kH, false});
    host.sceneEntity = scene;
    host.fonts = &fonts;
    TPelObjRef font = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, 22.0f, ENotifyMode::Always);
    font.SetInt(fid::FontColor, 0x0000FF, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);  // a new font has -4
    world.hero.SetLink(fid::CharacterFont, font, false);
    world.hero.SetInt(fid::CharacterState, 2, ENotifyMode::Never);
    world.hero.SetLink(fid::CharacterScene, world.street, false);
    world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
    speaker.box = TRect(130, 110, 60, 80);
    // The render hooks of the script language draw nothing here.
    seams.scripts.behaviourAnswer = false;
  }
  void TearDown() override {
    text.reset();
    screen.Close();
  }

  // The frame: cleared, the speaker's box in grey, the text drawn over it.
  std::vector<uint8_t> Frame() {
    return screen.Frame([&] {
      screen.Renderer()->FillRect(speaker.box, 0x606060, 1.0f);
      text->Render(TMatrix3(), 1.0f);
    });
  }
  // Pixels of the font's red inside and outside the rectangle.
  static std::pair<int32_t, int32_t> RedPixels(const std::vector<uint8_t>& rgba, const TRect& inside) {
    int32_t in = 0;
    int32_t out = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
        if (!(p[0] > 150 && p[1] < 80 && p[2] < 80)) continue;
        const bool within = x >= inside.x && x <= inside.GetRight() && y >= inside.y && y <= inside.GetBottom();
        ++(within ? in : out);
      }
    return {in, out};
  }

  TFontManager fonts;
  text_test::TRecordingSpeaker speaker{world.hero, seams.log};
  TEntity scene = kNoEntity;
  std::unique_ptr<THText> text;
  TTextScreen screen;
};

TEST_F(TextGL, ASpeechTextIsDrawnAboveItsSpeakerAndGoneWhenSkipped) {
  const TPelObjRef line = MakeText(u"Hello there<p>");
  text = std::make_unique<THText>(NewActiveText(line), line, &speaker, world.hero, 2, TPelObjRef(), nullptr, false,
                                  true);
  ASSERT_EQ(text->GetLines(), (std::vector<std::u16string>{u"Hello there"}));
  const std::vector<uint8_t> shown = Frame();
  ASSERT_TRUE(text->IsPositionComputed());
  const TSize block = fonts.MeasureLines(text->GetLines());
  const TPoint position = *text->GetTextObject().GetPoint(fid::TextPosition);
  EXPECT_EQ(position, TPoint(160, 110 - block.height));
  const TRect expected(position.x - block.width / 2 - 2, position.y - 2, block.width + 4, block.height + 4);
  const auto [inside, outside] = RedPixels(shown, expected);
  EXPECT_GT(inside, 150);
  EXPECT_EQ(outside, 0);
  reference_image::ExpectMatchesReference(shown, kW, kH, 4, std::string(PEL_TEST_BINARY_DIR) + "/text_speech.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/text_speech.png",
                                          reference_image::RasterTolerance(shown.size()));

  text->Skip();
  EXPECT_FALSE(text->GetTextObject().GetBool(fid::TextActive));
  const std::vector<uint8_t> skipped = Frame();
  EXPECT_EQ(RedPixels(skipped, expected), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST_F(TextGL, AnOutlinedTextPulledInFromTheRightEdgeKeepsItsLastLettersOutline) {
  // A green outline four pixels wide; the speaker at the right edge, so the
  // block is pulled in from there.
  TPelObjRef font = world.hero.GetLinkedObject(fid::CharacterFont);
  font.SetBool(fid::FontBorder, true, ENotifyMode::Always);
  font.SetFloat(fid::FontBorderSize, 4.0f, ENotifyMode::Always);
  font.SetInt(fid::FontBorderColor, 0x00FF00, ENotifyMode::Always);
  speaker.box = TRect(kW - 40, 110, 40, 80);
  const TPelObjRef line = MakeText(u"Hello there<p>");
  text = std::make_unique<THText>(NewActiveText(line), line, &speaker, world.hero, 2, TPelObjRef(), nullptr, false,
                                  true);
  const std::vector<uint8_t> shown = Frame();
  // The outline's rightmost column, and whether the block reaches the edge.
  int32_t rightmost = -1;
  for (int32_t y = 0; y < 110; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = &shown[(size_t(y) * kW + size_t(x)) * 4];
      if (p[1] > 120 && p[0] < 100 && p[2] < 100) rightmost = std::max(rightmost, x);
    }
  EXPECT_GT(rightmost, kW - 12) << "the block is pulled in to the edge, not further";
  EXPECT_LT(rightmost, kW - 1) << "the outline right of the last letter is not cut off";
}

}  // namespace
