// A scene change of the game control painted on the OpenGL back end under
// Xvfb (llvmpipe): the frames the paint presents while the game fades from
// a red scene to a blue one differ from both scenes, and the game's cursor
// picture is drawn where the mouse is. The game is set up here by hand (two
// scenes with their backgrounds, one cursor), as the player's set-up would.
#include <filesystem>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "foundation/Sprite.h"
#include "tests/game/GameControlGLTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int kCursor = 8;

class SceneControlGL : public TGameControlGLTest {
 protected:
  static TSprite FlatPicture(const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b) {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "scene_control_gl";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b});
    const std::string path = (folder / name).string();
    EXPECT_TRUE(reference_image::WritePng(path, pixels, size, size, 3));
    TSprite sprite;
    sprite.SetPath(TCompactString(path.c_str()));
    sprite.SetSize(size, size);
    return sprite;
  }
  TPelObjRef NewScene(uint8_t r, uint8_t b, const std::string& name) {
    TPelObjRef scene = control->GetGame()->CreateObject(eScenes, TPelObjRef(), -1, false);
    scene.SetSprite(fid::SceneSprite, FlatPicture(name, kSize, r, 0, b), ENotifyMode::Never);
    scene.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
    return scene;
  }
  // A frame: the animations advance (as the per-frame update has them),
  // then the paint.
  void PaintAfter(uint32_t dt) {
    clock.now += dt;
    UpdateRunningAnimations(static_cast<int32_t>(dt));
    control->Paint();
  }
};

TEST_F(SceneControlGL, AFadeShowsNeitherSceneAndTheCursorFollowsTheMouse) {
  ASSERT_TRUE(StartGame());
  TPelObjRef game = control->GetGameObject();
  game.SetInt(fid::GameFadeEffect, eFadeInAndOut, ENotifyMode::Never);
  game.SetInt(fid::GameFadeDelay, 400, ENotifyMode::Never);

  // The game's cursor: one green frame.
  TPelObjRef arrow = control->GetGame()->CreateObject(eCursors, TPelObjRef(), -1, false);
  arrow.SetName(u"Arrow");
  TPelObjRef frame = control->GetGame()->CreateObject(eAnimations, TPelObjRef(), -1, false);
  frame.SetSpriteList(fid::AnimationSprites, {FlatPicture("cursor.png", kCursor, 0, 255, 0)}, ENotifyMode::Never);
  arrow.SetLink(fid::CursorActiveAnimation, frame, false);
  TCursorControl& cursor = *control->GetCursorControl();
  cursor.AddCursor(arrow);
  cursor.SelectCursor(true, arrow);

  const TPelObjRef red = NewScene(255, 0, "red.png");
  const TPelObjRef blue = NewScene(0, 255, "blue.png");
  control->GetSceneControl().ChangeScene(red, false, false);
  control->Hover(TPoint(40, 40));
  PaintAfter(0);
  control->GetSceneControl().ChangeScene(blue, true, false);
  for (int i = 0; i < 6; ++i) PaintAfter(i == 0 ? 0 : 100);  // out 0, 0.5, 1; in 0, 0.5, 1
  control->Hover(TPoint(10, 20));
  PaintAfter(16);
  ASSERT_EQ(frames.size(), 8u);
  const std::string folder = std::string(PEL_TEST_BINARY_DIR) + "/scene_control_gl/";
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(reference_image::WritePng(folder + "frame" + std::to_string(i) + ".png", frames[i], kSize, kSize, 3));
  }

  const auto red0 = At(frames[0], 5, 5);
  EXPECT_GT(red0[0], 240);
  EXPECT_LT(red0[2], 16);
  const auto blue7 = At(frames[7], 50, 50);
  EXPECT_GT(blue7[2], 240);
  EXPECT_LT(blue7[0], 16);
  // Half-way out: a darkened red; half-way in: a darkened blue.
  for (const size_t i : {2u, 5u}) {
    const uint8_t* mid = At(frames[i], 5, 5);
    EXPECT_NE(frames[i], frames[0]) << "frame " << i;
    EXPECT_NE(frames[i], frames[7]) << "frame " << i;
    EXPECT_NEAR(i == 2 ? mid[0] : mid[2], 128, 12) << "frame " << i;
    EXPECT_LT(i == 2 ? mid[2] : mid[0], 16) << "frame " << i;
  }
  EXPECT_LT(At(frames[3], 5, 5)[0] + At(frames[3], 5, 5)[2], 8) << "black between the scenes";

  // The cursor picture at the mouse before and after the change, none
  // during it (the player may not interact).
  EXPECT_GT(At(frames[0], 43, 43)[1], 240);
  EXPECT_LT(At(frames[0], 36, 43)[1], 16);
  EXPECT_LT(At(frames[2], 43, 43)[1], 16);
  EXPECT_GT(At(frames[7], 13, 23)[1], 240);
  EXPECT_LT(At(frames[7], 43, 43)[1], 16) << "the cursor moved with the mouse";

  const std::string kept = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/game/";
  reference_image::ExpectMatchesReference(frames[2], kSize, kSize, 3, folder + "fade_out_half.png",
                                          kept + "scene_fade_out_half.png",
                                          reference_image::RasterTolerance(frames[2].size()));
  reference_image::ExpectMatchesReference(frames[7], kSize, kSize, 3, folder + "cursor_after_fade.png",
                                          kept + "scene_cursor_after_fade.png",
                                          reference_image::RasterTolerance(frames[7].size()));
}

}  // namespace
