// The action text of the interaction drawn by the test world's command
// interface on the OpenGL back end under Xvfb: with the Use command and the
// key in use, hovering the door makes the interface show "Use Key with
// Door" in its action-text rectangle; leaving it takes the door's name away
// again. Read back and compared with the kept picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/interface/Interface.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/scene/InteractionTestSupport.h"
#include "tests/support/ReferenceImage.h"

using namespace interaction_test;

namespace {

class InteractionGL : public TGLTest, public TInteractionWorld {
 protected:
  static constexpr int32_t kW = 400;
  static constexpr int32_t kH = 40;

  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
    ASSERT_TRUE(screen.Open(*backend, kW, kH));
    InstallRecordCallbacks(GetRegistry());
    // The game's TrueType font, pure red (0x00BBGGRR).
    TPelObjRef font = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, 20.0f, ENotifyMode::Always);
    font.SetInt(fid::FontColor, 0x0000FF, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);
    TPellucineObjectList list;
    list.Add(font.Get());
    fonts.LoadFonts(list);
    seams.shell.fonts = &fonts;
    TPelObjRef panel = world.commands;
    panel.SetBool(fid::InterfaceVisible, true, ENotifyMode::Never);
    panel.SetBool(fid::InterfaceDrawActionText, true, ENotifyMode::Never);
    panel.SetLink(fid::InterfaceActionTextFont, font, false);
    panel.SetRect(fid::InterfaceActionTextRect, TRect(0, 8, kW, 30), ENotifyMode::Never);
    interface = std::make_unique<TGInterface>(panel);
  }
  void TearDown() override {
    interface.reset();
    TPictureIO::ResetAll();
    screen.Close();
  }

  std::vector<uint8_t> Frame() {
    return screen.Frame([&] { interface->Draw(); });
  }
  // The columns from the first to the last red pixel; {-1, -1} for none.
  static std::pair<int32_t, int32_t> RedColumns(const std::vector<uint8_t>& rgba) {
    std::pair<int32_t, int32_t> columns{-1, -1};
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
        if (!(p[0] > 150 && p[1] < 80 && p[2] < 80)) continue;
        if (columns.first == -1 || x < columns.first) columns.first = x;
        columns.second = std::max(columns.second, x);
      }
    return columns;
  }

  TProcessWideScope<EPhysicsSystem> physics;
  TFontManager fonts;
  TTextScreen screen;
  std::unique_ptr<TGInterface> interface;
};

TEST_F(InteractionGL, HoveringTheDoorShowsTheActionTextWithTheUsedItem) {
  SelectCommand(world.useWithButton);
  UseItem(world.items[0], false);
  EXPECT_EQ(seams.shell.GetActionText(), u"Use Key with ");
  const auto before = RedColumns(Frame());

  state.SetCurrentEntity(door);
  EXPECT_EQ(seams.shell.GetActionText(), u"Use Key with Door");
  const std::vector<uint8_t> hovered = Frame();
  const auto after = RedColumns(hovered);
  ASSERT_NE(before.first, -1) << "the command and the item are shown before the door is hovered";
  ASSERT_NE(after.first, -1);
  // Centred in the rectangle, the longer text starts further left and ends
  // further right.
  EXPECT_LT(after.first, before.first);
  EXPECT_GT(after.second, before.second);
  EXPECT_NEAR((after.first + after.second) / 2, kW / 2, 6);

  state.SetCurrentEntity(-1);
  EXPECT_EQ(RedColumns(Frame()), before) << "leaving the door takes its name away";

  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < hovered.size(); i += 4) rgb.insert(rgb.end(), {hovered[i], hovered[i + 1], hovered[i + 2]});
  reference_image::ExpectMatchesReference(rgb, kW, kH, 3,
                                          std::string(PEL_TEST_BINARY_DIR) + "/scene_interaction_text.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/interaction_text.png",
                                          reference_image::RasterTolerance(rgb.size()));
}

}  // namespace
