// A scene change of the game control painted on the OpenGL back end under
// Xvfb (llvmpipe): the frames the paint presents while the game fades from
// a red scene to a blue one differ from both scenes, and the game's cursor
// picture is drawn where the mouse is. The game is set up here by hand (two
// scenes with their backgrounds, one cursor), as the player's set-up would.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameControl.h"
#include "app/GameSceneHost.h"
#include "app/services/RendererService.h"
#include "database/FieldIds.h"
#include "foundation/Sprite.h"
#include "media/pictures/PictureIO.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/app/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

// Side in pixels of the window, the scene pictures and the frames read back. At uses it as the row
// length, so it has to match the width of the test context.
constexpr int kSize = TGLTestContext::kWidth;
constexpr int kCursor = 8;

// The player's renderer seam, whose presentation reads the frame instead.
class TPresentReader final : public TRendererService {
 public:
  // The callback takes the place of the real presentation; every other override of this class
  // passes straight on to the wrapped service.
  explicit TPresentReader(std::function<void()> onPresent) : mOnPresent(std::move(onPresent)) {}
  int32_t UploadFinishedPictures() override { return mService.UploadFinishedPictures(); }
  int32_t GetSpriteCacheSize() override { return mService.GetSpriteCacheSize(); }
  void TrimSpriteCache() override { mService.TrimSpriteCache(); }
  void BeginFrame(bool background, int32_t target) override { mService.BeginFrame(background, target); }
  void EndFrame(bool present, bool composition) override { mService.EndFrame(present, composition); }
  std::unique_ptr<TPicture> CreatePicture() override { return mService.CreatePicture(); }
  void SetTextureFilters(int32_t minification, int32_t magnification) override {
    mService.SetTextureFilters(minification, magnification);
  }
  void PreallocateTextures(int32_t count) override { mService.PreallocateTextures(count); }
  void SetPictureCacheSize(int32_t megabytes) override { mService.SetPictureCacheSize(megabytes); }
  void DrawSceneTransition(int32_t kind, float progress) override { mService.DrawSceneTransition(kind, progress); }
  void CaptureScreen(bool hold) override { mService.CaptureScreen(hold); }
  void ReleaseScreenCapture(bool force) override { mService.ReleaseScreenCapture(force); }
  void FillRect(const TRect& rect, uint32_t color, float alpha) override { mService.FillRect(rect, color, alpha); }
  // The one call that is not passed on. The back buffer holds the finished frame at this point, so
  // the callback can read it.
  void Present() override { mOnPresent(); }
  void ResetProjection() override { mService.ResetProjection(); }
  TSize GetRenderSize() override { return mService.GetRenderSize(); }

 private:
  TGraphicsRendererService mService;
  std::function<void()> mOnPresent;
};

class SceneControlGL : public TGLTest {
 protected:
  // The order matters: the control goes while the services and the renderer still exist, then the
  // picture state is reset, and only then is the renderer taken down. Left to member order, the
  // reset would not fall between the two.
  ~SceneControlGL() override {
    control.reset();
    TPictureIO::ResetAll();
    renderer.reset();
  }
  // Writes a one-colour PNG into the build folder and returns a sprite that names it. Each picture
  // needs its own file name, as a second call with the same one overwrites the first file.
  static TSprite FlatPicture(const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b) {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "scene_control_gl";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> pixels;
    // Three bytes a pixel, matching the channel count given to WritePng: size 8 makes 64 pixels,
    // or 192 bytes.
    for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b});
    const std::string path = (folder / name).string();
    EXPECT_TRUE(reference_image::WritePng(path, pixels, size, size, 3));
    TSprite sprite;
    sprite.SetPath(TCompactString(path.c_str()));
    sprite.SetSize(size, size);
    return sprite;
  }
  // Takes no green, so scenes have none and any green in a frame comes from the cursor.
  TPelObjRef NewScene(uint8_t r, uint8_t b, const std::string& name) {
    TPelObjRef scene = control->GetGame()->CreateObject(eScenes, TPelObjRef(), -1, false);
    scene.SetSprite(fid::SceneSprite, FlatPicture(name, kSize, r, 0, b), ENotifyMode::Never);
    scene.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
    return scene;
  }
  // A frame: the animations advance (as the per-frame update has them),
  // then the paint.
  void PaintAfter(uint32_t dt) {
    // Clock and animations advance by the same step before the paint, so both agree on the time of
    // the frame.
    clock.now += dt;
    UpdateRunningAnimations(static_cast<int32_t>(dt));
    control->Paint();
  }
  // Points to the red byte of a pixel, with green and blue after it. Pixel (1, 0) starts at byte 3
  // and pixel (0, 1) at byte 3 * kSize. The pointer is good only as long as the frame's vector is
  // unchanged.
  const uint8_t* At(const std::vector<uint8_t>& rgb, int x, int y) const {
    return &rgb[(size_t(y) * kSize + size_t(x)) * 3];
  }

  animation_test::TAnimationFixtureParts parts;
  TProcessWideScope<EPhysicsSystem> physics;
  TLogLevelScope level{0};
  std::unique_ptr<TInstalledRenderer> renderer;
  std::vector<std::vector<uint8_t>> frames;
  // Runs once per Present, so frames[i] is the i-th frame presented.
  TPresentReader reader{[this] {
    backend->BindBackBuffer();
    frames.push_back(ReadBackBuffer());
  }};
  TManualClock clock;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  // Declared after the reader, the clock and the runtime because its table points to them; it is
  // also destroyed before them.
  TServicesScope scope{[this](TServices& s) {
    AddAppServices(s);
    s.sceneRuntime = runtime.get();
    s.renderer = &reader;
    s.frameClock = &clock;
  }};
  // Left empty here and made in the test body, once the renderer is installed and the services are
  // in place.
  std::unique_ptr<THGameControl> control;
};

TEST_F(SceneControlGL, AFadeShowsNeitherSceneAndTheCursorFollowsTheMouse) {
  renderer = std::make_unique<TInstalledRenderer>(TSize(kSize, kSize), true);
  ASSERT_TRUE(renderer->ok);
  control = std::make_unique<THGameControl>();
  TPelObjRef game = control->GetGameObject();
  game.SetPoint(fid::GameWindowResolution, TPoint(kSize, kSize), ENotifyMode::Never);
  control->UpdateResolution();
  for (const int32_t field : {fid::GameShaderExclude, fid::GameDrawActionText, fid::GameOverlayVisibility}) {
    game.SetInt(field, 0, ENotifyMode::Never);
  }
  game.SetInt(fid::GameFadeEffect, kFadeInAndOut, ENotifyMode::Never);
  // The delay covers both halves, 200 ms out and 200 ms in, so a step of 100 ms moves the fade by
  // half of one side.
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
  // These become frames 1 to 6: 1 to 3 fade out, 4 to 6 fade in. The first step is 0 so that the
  // start of the fade is painted too.
  for (int i = 0; i < 6; ++i) PaintAfter(i == 0 ? 0 : 100);  // out 0, 0.5, 1; in 0, 0.5, 1
  control->Hover(TPoint(10, 20));
  PaintAfter(16);
  // One frame of the red scene, six of the fade and one after it. Stops the test on any other
  // count, since the checks below index up to frame 7.
  ASSERT_EQ(frames.size(), 8u);
  const std::string folder = std::string(PEL_TEST_BINARY_DIR) + "/scene_control_gl/";
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(reference_image::WritePng(folder + "frame" + std::to_string(i) + ".png", frames[i], kSize, kSize, 3));
  }

  // Pixel (5, 5) lies clear of the cursor, which is 8 pixels wide and drawn from the mouse at (40,
  // 40), so it shows the scene alone.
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
    // Half of 255 is about 128; the 12 either way leaves room for rounding. Frame 2 is checked in
    // red and frame 5 in blue.
    EXPECT_NEAR(i == 2 ? mid[0] : mid[2], 128, 12) << "frame " << i;
    EXPECT_LT(i == 2 ? mid[2] : mid[0], 16) << "frame " << i;
  }
  // Frame 3 is the end of the fade out, before any blue is let in.
  EXPECT_LT(At(frames[3], 5, 5)[0] + At(frames[3], 5, 5)[2], 8) << "black between the scenes";

  // The cursor picture at the mouse before and after the change, none
  // during it (the player may not interact).
  EXPECT_GT(At(frames[0], 43, 43)[1], 240);
  // Four pixels left of the mouse: the picture begins at the mouse position and is not centred on
  // it.
  EXPECT_LT(At(frames[0], 36, 43)[1], 16);
  EXPECT_LT(At(frames[2], 43, 43)[1], 16);
  EXPECT_GT(At(frames[7], 13, 23)[1], 240);
  EXPECT_LT(At(frames[7], 43, 43)[1], 16) << "the cursor moved with the mouse";

  const std::string kept = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/app/";
  // The pixel checks above sample single points; this compares the whole frame with a kept
  // picture, within a tolerance for raster differences.
  reference_image::ExpectMatchesReference(frames[2], kSize, kSize, 3, folder + "fade_out_half.png",
                                          kept + "scene_fade_out_half.png",
                                          reference_image::RasterTolerance(frames[2].size()));
  reference_image::ExpectMatchesReference(frames[7], kSize, kSize, 3, folder + "cursor_after_fade.png",
                                          kept + "scene_cursor_after_fade.png",
                                          reference_image::RasterTolerance(frames[7].size()));
}

}  // namespace
