// A scene drawn by the passes on the OpenGL back end under Xvfb: a
// background and three sprites (tinted orange, half transparent, turned by
// a quarter about its centre); and four white squares tinted by the light
// map under their feet. Each is read back and compared with its kept
// picture.
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "scene/scene/SceneLightMap.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ReferenceImage.h"

// The LeakSanitizer suppressions of the X and Mesa libraries.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

// A scene that answers the render pass's tint through its light map.
class TLitScene final : public TGScene {
 public:
  explicit TLitScene(TEntity entity) : mEntity(entity) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return int32_t(mEntity); }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return false; }
  void UpdateSnoopFade(int32_t) override {}
  uint32_t GetLightmapColor(TPoint point, const TPelObjRef& object) override {
    ERegistry& registry = GetRegistry();
    const float brightness = registry.Has<RBrightness>(mEntity) ? registry.Get<RBrightness>(mEntity).brightness : 1.0f;
    return lightMap.GetColor(object, point, brightness);
  }
  TSceneLightMap lightMap;

 private:
  TEntity mEntity;
  TPelObjRef mObject;
};

class SceneGL : public TGLTest {
 protected:
  ~SceneGL() override {
    lit.reset();
    pictures.clear();
    TPictureIO::ResetAll();
    renderer.reset();
  }

  // The renderer over the test's back end, with the scene systems.
  bool StartRenderer() {
    renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight), true);
    if (!renderer->ok) return false;
    backend->BindBackBuffer();
    (*renderer)->SetProjection(0, 0);
    InstallSceneSystems();
    return true;
  }
  // One update and the scene drawn over black, read back.
  std::vector<uint8_t> Draw(TEntity root) {
    UpdateScene(16, TPoint(0, 0));
    backend->SetClearColor(0, 0, 0, 1);
    backend->Clear(false);
    RenderEntities(root);
    return ReadBackBuffer();
  }
  // A picture of RGBA pixels made by `texel(x, y)`, at `position`.
  template <typename Texel>
  TPictureIO* Picture(int32_t width, int32_t height, TPoint position, Texel texel) {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t c = texel(x, y);
        rgba.insert(rgba.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
      }
    auto picture = std::make_unique<TPictureIO>();
    picture->SetPath(TCompactString("pelpath:test.png"));
    EXPECT_TRUE(picture->UploadBuffer(rgba.data(), width, height, 4));
    picture->SetPosition(position);
    pictures.push_back(std::move(picture));
    return pictures.back().get();
  }
  TEntity Shown(int32_t parent, TPictureIO* picture, float order) {
    registry.SetCurrentParent(parent);
    const TEntity entity = registry.CreateEntity();
    registry.SetCurrentParent(-1);
    registry.Get<EParent>(entity).order = order;
    registry.Emplace<ERenderable>(entity);
    registry.Emplace<EActive>(entity);
    registry.Emplace<RTransform>(entity);
    registry.Emplace<RColor>(entity);
    registry.Emplace<RSprite>(entity, RSprite{picture});
    return entity;
  }

  TRecordingSceneSeams seams;
  TProcessWideScope<ERegistry> freshRegistry;
  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::vector<std::unique_ptr<TPictureIO>> pictures;
  std::unique_ptr<TLitScene> lit;
};

TEST_F(SceneGL, ABackgroundAndThreeSpritesMatchTheKeptPicture) {
  const int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  ASSERT_TRUE(StartRenderer());

  // The background: a dark blue ramp, twice as wide as the view, scrolled
  // by 8 pixels.
  TPictureIO* background = Picture(2 * w, h, TPoint(0, 0),
                                   [](int32_t x, int32_t y) { return uint32_t(40 + y * 2) << 16 | uint32_t(x) << 8; });
  const TEntity scene = Shown(-1, background, -1.0f);
  RSceneScroll& scroll = registry.Emplace<RSceneScroll>(scene);
  scroll.scrollX = 8.0f;
  scroll.viewWidth = w;
  scroll.viewHeight = h;
  scroll.sceneWidth = 2 * w;
  scroll.sceneHeight = h;

  // A white square with a black top row, to show which way it turned.
  const auto marked = [](int32_t, int32_t y) { return y < 3 ? 0x000000u : 0xFFFFFFu; };
  const TEntity tinted = Shown(int32_t(scene), Picture(16, 16, TPoint(12, 6), marked), 1.0f);
  registry.Get<RColor>(tinted) = RColor{1.0f, 0.5f, 0.0f, 1.0f};  // orange: red first
  const TEntity faded = Shown(int32_t(scene), Picture(16, 16, TPoint(36, 6), marked), 2.0f);
  registry.Get<RColor>(faded).a = 0.5f;
  const TEntity turned = Shown(int32_t(scene), Picture(20, 12, TPoint(24, 36), marked), 3.0f);
  registry.Emplace<RTransforms>(turned).rotation = std::numbers::pi_v<float> / 2.0f;

  const std::vector<uint8_t> rgb = Draw(scene);

  const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
  // Orange (255, 127, 0) inside the tinted square, shifted left by the scroll.
  EXPECT_NEAR(at(10, 14)[0], 255, 2);
  EXPECT_NEAR(at(10, 14)[1], 127, 2);
  EXPECT_NEAR(at(10, 14)[2], 0, 2);
  // Half of white over the background (whose red is 0).
  EXPECT_NEAR(at(34, 14)[0], 128, 3);
  // The turned picture stands upright now: 12 wide, 20 high, about its
  // centre (34 - 8, 42) → x 20..31, y 32..51; its black row on the right.
  EXPECT_NEAR(at(25, 40)[0], 255, 2);
  EXPECT_NEAR(at(30, 40)[0], 0, 2);
  EXPECT_NEAR(at(30, 40)[1], 0, 2);

  reference_image::ExpectMatchesReference(rgb, w, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/scene_sprites.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/sprites.png",
                                          reference_image::RasterTolerance(rgb.size()));
}

TEST_F(SceneGL, EachSquareTakesTheColourOfTheLightMapUnderItsFeet) {
  const int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  ASSERT_TRUE(StartRenderer());
  TTestWorld world;
  TTestTempDir folder;
  TProcessWideScope<TLightMapShared> shared;

  const TEntity root = Shown(-1, Picture(w, h, TPoint(0, 0), [](int32_t, int32_t) { return 0x404040u; }), -1.0f);
  registry.Emplace<RBrightness>(root).brightness = 0.8f;
  lit = std::make_unique<TLitScene>(root);
  registry.Emplace<TGScene*>(root, lit.get());

  // Red, green / blue, yellow (rows top first, red first).
  const std::vector<uint8_t> map = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  ASSERT_TRUE(reference_image::WritePng(folder / "light.png", map, 2, 2, 3));
  world.street.SetPath(fid::SceneLightMap, folder.Wide("light.png"), ENotifyMode::Never);
  lit->lightMap.Load(world.street, TSize(w, h));
  ASSERT_TRUE(lit->lightMap.HasLightMap());

  // 16 x 16 white squares standing at their bottom centre.
  const TPoint corners[] = {TPoint(8, 8), TPoint(40, 8), TPoint(8, 40), TPoint(40, 40)};
  float order = 1.0f;
  for (const TPoint corner : corners) {
    const TEntity square = Shown(int32_t(root), Picture(16, 16, corner, [](int32_t, int32_t) { return 0xFFFFFFu; }),
                                 order++);
    registry.Emplace<RLightmapAffected>(square);
    registry.Emplace<EWalkPosition>(square).position = TPoint(corner.x + 8, corner.y + 15);
  }

  const std::vector<uint8_t> rgb = Draw(root);

  const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
  // The map's colours times the scene's brightness (0.8: 204).
  const struct {
    int x, y;
    uint8_t r, g, b;
  } expected[] = {{16, 16, 204, 0, 0}, {48, 16, 0, 204, 0}, {16, 48, 0, 0, 204}, {48, 48, 204, 204, 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
    EXPECT_NEAR(at(e.x, e.y)[0], e.r, 2);
    EXPECT_NEAR(at(e.x, e.y)[1], e.g, 2);
    EXPECT_NEAR(at(e.x, e.y)[2], e.b, 2);
  }
  // The background itself is not tinted: its grey times the brightness.
  EXPECT_NEAR(at(2, 2)[0], 51, 2);

  reference_image::ExpectMatchesReference(rgb, w, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/scene_light_map.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/light_map.png",
                                          reference_image::RasterTolerance(rgb.size()));
}

}  // namespace
