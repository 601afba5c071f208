// A scene object drawn by the passes on the OpenGL back end under Xvfb: its
// picture a generated PNG file, moved by its offset and turned a quarter
// about its centre, read back where the transform puts it (the marked corner
// above all) and compared with the kept picture.
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "foundation/Sprite.h"
#include "media/pictures/PictureIO.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int kPictureWidth = 20;
constexpr int kPictureHeight = 10;
constexpr int kMark = 4;  // the red square in the picture's top left corner

class ObjectGL : public TGLTest {
 protected:
  ~ObjectGL() override {
    object.reset();
    TPictureIO::ResetAll();
    renderer.reset();
  }
  // White with a red top left corner, written to the binary folder.
  static std::string WritePicture() {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "object_picture";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) {
        const bool mark = x < kMark && y < kMark;
        pixels.insert(pixels.end(), {255, uint8_t(mark ? 0 : 255), uint8_t(mark ? 0 : 255)});
      }
    const std::string path = (folder / "door.png").string();
    EXPECT_TRUE(reference_image::WritePng(path, pixels, kPictureWidth, kPictureHeight, 3));
    return path;
  }

  animation_test::TAnimationFixtureParts parts;
  TProcessWideScope<EPhysicsSystem> physics;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<TObject> object;
};

TEST_F(ObjectGL, AnOffsetAndTurnedObjectIsDrawnWhereItsTransformSays) {
  constexpr int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  renderer = std::make_unique<TInstalledRenderer>(TSize(w, h), true);
  ASSERT_TRUE(renderer->ok);
  backend->BindBackBuffer();
  (*renderer)->SetProjection(0, 0);
  InstallSceneSystems();
  ERegistry& registry = GetRegistry();

  // The scene's entity, then the door on it.
  const TEntity scene = registry.CreateEntity();
  registry.Emplace<ERenderable>(scene);
  registry.Emplace<EActive>(scene);
  registry.Emplace<RTransform>(scene);
  registry.Emplace<RColor>(scene);
  TSprite picture;
  picture.SetPath(TCompactString(WritePicture().c_str()));
  picture.SetSize(kPictureWidth, kPictureHeight);
  picture.SetPosition(TPoint(20, 20));
  TPelObjRef& door = parts.world.door;
  parts.world.doorSprite.SetSprite(fid::SpriteSprite, picture, ENotifyMode::Never);
  GiveStartState(door);
  door.SetPoint(fid::ObjectOffset, TPoint(10, 5), ENotifyMode::Never);
  door.SetFloat(fid::ObjectRotation, std::numbers::pi_v<float> / 2.0f, ENotifyMode::Never);
  registry.SetCurrentParent(int32_t(scene));
  object = std::make_unique<TObject>(door);
  registry.SetCurrentParent(-1);
  ASSERT_TRUE(object->IsActive());
  // Loaded before the frame, as the preloader has it: the transform turns
  // about the centre of the picture's size.
  ASSERT_NE(object->GetPicture(), nullptr);
  ASSERT_TRUE(object->GetPicture()->EnsureLoaded(0));

  UpdateScene(16, TPoint(0, 0));
  backend->SetClearColor(0, 0, 0, 1);
  backend->Clear(false);
  RenderEntities(scene);
  const std::vector<uint8_t> rgb = ReadBackBuffer();
  const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };

  // The picture covers x 20..39, y 20..29 about its centre (30, 25); turned
  // a quarter clockwise and moved by (10, 5) it stands upright over x 35..44,
  // y 20..39, its top left corner now at the top right.
  EXPECT_NEAR(at(43, 21)[0], 255, 2);
  EXPECT_NEAR(at(43, 21)[1], 0, 2) << "the red corner, turned";
  EXPECT_NEAR(at(36, 21)[1], 255, 2) << "white where the picture's bottom left went";
  EXPECT_NEAR(at(40, 38)[1], 255, 2);
  EXPECT_EQ(at(22, 22)[0] + at(22, 22)[1], 0) << "nothing where the picture stood unturned";
  EXPECT_EQ(at(47, 30)[0], 0) << "nothing right of the turned picture";

  reference_image::ExpectMatchesReference(rgb, w, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/scene_object_turned.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/object_turned.png",
                                          reference_image::RasterTolerance(rgb.size()));
}

}  // namespace
