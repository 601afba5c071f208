// Models drawn on the OpenGL back end under Xvfb with their own programs:
// the output picture of a frame, kept as reference pictures and checked for
// what each setting must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "anim3d/Model3D.h"
#include "anim3d/ModelCache.h"
#include "database/FieldIds.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TestWorld.h"

namespace {

using anim3d::TModel3D;
using anim3d::TModelCache;
using namespace model_test;

// The output picture is kept at a quarter of its size.
constexpr int kShown = 256;

struct TPicture {
  std::vector<uint8_t> rgb;  // kShown x kShown, top row first

  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * kShown + size_t(x)) * 3]; }
};

class ModelDrawGLTest : public TGLTest {
 protected:
  void TearDown() override { cache.reset(); }

  void Set(int32_t field, int32_t value) { world.outfit.SetInt(field, value, ENotifyMode::Never); }
  void SetFloat(int32_t field, float value) { world.outfit.SetFloat(field, value, ENotifyMode::Never); }

  TModel3D* Model(const std::string& file, const std::vector<std::u16string>& textures = {}) {
    Set(fid::OutfitModelScaleFactor, 100);
    Set(fid::OutfitCameraAngle, 20);
    Set(fid::OutfitCameraHeight, 0);
    Set(fid::OutfitModelShadow, 0);
    Set(fid::OutfitModelShadowVisibility, 80);
    Set(fid::OutfitModelAmbientOcclusion, 0);
    Set(fid::OutfitLightColor, 0xFFFFFF);
    Set(fid::OutfitAmbientLightColor, 0x404040);
    SetFloat(fid::OutfitLightPosX, 2.0f);
    SetFloat(fid::OutfitLightPosY, -3.0f);
    SetFloat(fid::OutfitLightPosZ, 5.0f);
    const std::u16string name = ModelFixtureWide(file);
    TModel3D* model = TModelCache::Instance().GetOrLoad(name, world.outfit, false);
    EXPECT_TRUE(model);
    if (!model) return nullptr;
    model->SetTexturePaths(textures);
    TLogCapture log(1);
    EXPECT_TRUE(TModelCache::Instance().SetUpModel(name)) << log.Text();
    return model;
  }

  // One frame of the model over the clear colour, read back in the order
  // the picture is shown (the target's first row at the top) and shrunk by
  // four. Turn -90 shows the model's front.
  TPicture Frame(TModel3D& model, float r, float g, float b, int32_t turn = 0) {
    backend->SetClearColor(r, g, b, 1.0f);
    backend->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha, 0, 0);
    model.Update(turn);
    model.Draw(0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    TFramebuffer* output = model.GetOutputTarget();
    output->Bind();
    std::vector<uint8_t> rgba(size_t(kModelTargetSize) * kModelTargetSize * 4);
    output->ReadPixels(rgba.data());
    backend->BindBackBuffer();
    TPicture picture;
    picture.rgb.resize(size_t(kShown) * kShown * 3);
    for (int y = 0; y < kShown; ++y) {
      for (int x = 0; x < kShown; ++x) {
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
              sum += rgba[(size_t(y * 4 + dy) * kModelTargetSize + size_t(x * 4 + dx)) * 4 + size_t(c)];
          picture.rgb[(size_t(y) * kShown + size_t(x)) * 3 + size_t(c)] = uint8_t(sum / 16);
        }
      }
    }
    return picture;
  }

  void ExpectReference(const TPicture& picture, const std::string& name) {
    reference_image::ExpectMatchesReference(picture.rgb, kShown, kShown, 3,
                                            std::string(PEL_TEST_BINARY_DIR) + "/anim3d_" + name + ".png",
                                            std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/anim3d/" + name +
                                                ".png",
                                            reference_image::RasterTolerance(picture.rgb.size()));
  }

  // The box of pixels that differ from the background colour.
  static TRect Silhouette(const TPicture& picture, const uint8_t background[3]) {
    int left = kShown, top = kShown, right = -1, bottom = -1;
    for (int y = 0; y < kShown; ++y) {
      for (int x = 0; x < kShown; ++x) {
        const uint8_t* p = picture.At(x, y);
        if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) < 24)
          continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    return right < 0 ? TRect() : TRect(left, top, right - left + 1, bottom - top + 1);
  }

  TTestWorld world;
  std::optional<TProcessWideScope<TModelCache>> cache{std::in_place};
};

TEST_F(ModelDrawGLTest, TheCubeIsDrawnInTheMiddleOfItsPicture) {
  TModel3D* cube = Model("cube.gltf");
  ASSERT_TRUE(cube);
  const TPicture picture = Frame(*cube, 0.0f, 0.0f, 0.0f);
  ExpectReference(picture, "model_cube");
  const uint8_t black[3] = {0, 0, 0};
  const TRect box = Silhouette(picture, black);
  ASSERT_GT(box.width, 20);
  EXPECT_NEAR(box.x + box.width / 2.0, kShown / 2.0, 3.0);
  EXPECT_GT(box.y, 0);
  EXPECT_LT(box.y + box.height, kShown);
  // Lit from the front right: the faces differ in light.
  std::set<int> shades;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) shades.insert(picture.At(x, y)[0] / 16);
  EXPECT_GE(shades.size(), 3u);
}

TEST_F(ModelDrawGLTest, TheBlobShadowDarkensTheGroundUnderTheModel) {
  TModel3D* pillar = Model("pillar.gltf");
  ASSERT_TRUE(pillar);
  const TPicture plain = Frame(*pillar, 0.5f, 0.5f, 0.5f);
  Set(fid::OutfitModelShadow, 1);
  const TPicture shadowed = Frame(*pillar, 0.5f, 0.5f, 0.5f);
  ExpectReference(shadowed, "model_blob_shadow");
  int darker = 0;
  int lighter = 0;
  for (size_t i = 0; i < plain.rgb.size(); i += 3) {
    darker += shadowed.rgb[i] + 8 < plain.rgb[i];
    lighter += shadowed.rgb[i] > plain.rgb[i] + 8;
  }
  EXPECT_GT(darker, 200);
  EXPECT_EQ(lighter, 0);
}

TEST_F(ModelDrawGLTest, AMaterialWithoutATextureDrawsItsColours) {
  // Material 0 takes the blue texture; the second mesh, of material 1, has
  // green vertex colours.
  TModel3D* model = Model("two_meshes.gltf", {ModelFixtureWide("blue.png")});
  ASSERT_TRUE(model);
  Set(fid::OutfitAmbientLightColor, 0xFFFFFF);
  const TPicture picture = Frame(*model, 0.0f, 0.0f, 0.0f, -90);
  ExpectReference(picture, "model_materials");
  int blue = 0, green = 0, red = 0;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    const uint8_t* p = &picture.rgb[i];
    blue += p[2] > 200 && p[0] < 40 && p[1] < 40;
    green += p[1] > 200 && p[0] < 40 && p[2] < 40;
    red += p[0] > 200 && p[1] < 40 && p[2] < 40;
  }
  EXPECT_GT(blue, 50);
  EXPECT_GT(green, 50);
  EXPECT_EQ(red, 0);
}

TEST_F(ModelDrawGLTest, TheToonRampDrawsTheSphereInFourBands) {
  world.outfit.SetBool(fid::OutfitModelUseToonShading, true, ENotifyMode::Never);
  Set(fid::OutfitModelToonNuances, 4);
  TModel3D* sphere = Model("sphere.gltf");
  ASSERT_TRUE(sphere);
  Set(fid::OutfitAmbientLightColor, 0x202020);
  const TPicture picture = Frame(*sphere, 0.0f, 0.0f, 1.0f);
  ExpectReference(picture, "model_toon_bands");
  // Grey levels of the sphere (the background is blue): four bands, each
  // of many pixels, and hardly anything between them.
  int histogram[256] = {};
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    const uint8_t* p = &picture.rgb[i];
    if (p[0] == p[1] && p[1] == p[2]) ++histogram[p[0]];
  }
  std::vector<int> bands;
  for (int level = 0; level < 256; ++level) {
    if (histogram[level] > 300) bands.push_back(level);
  }
  EXPECT_EQ(bands.size(), 4u) << ::testing::PrintToString(bands);
}

}  // namespace

namespace {

// The demo's keeper with toon shading and an outline of 14: every outline
// pass runs on the device, and the contour shows round the figure.
TEST_F(ModelDrawGLTest, TheDemoKeeperDrawsWithToonShadingAndAnOutline) {
  world.outfit.SetBool(fid::OutfitModelUseToonShading, true, ENotifyMode::Never);
  world.outfit.SetBool(fid::OutfitModelShowOutline, true, ENotifyMode::Never);
  Set(fid::OutfitModelToonNuances, 3);
  Set(fid::OutfitModelOutlineWidth, 14);
  Set(fid::OutfitModelOutlineColor, 0x0000FF);
  const std::u16string name = FromUtf8(std::string(PEL_TEST_SOURCE_DIR) + "/demo/models/keeper.gltf");
  TModel3D* keeper = TModelCache::Instance().GetOrLoad(name, world.outfit, false);
  ASSERT_TRUE(keeper);
  Set(fid::OutfitModelScaleFactor, 100);
  Set(fid::OutfitCameraAngle, 10);
  Set(fid::OutfitAmbientLightColor, 0x606060);
  Set(fid::OutfitLightColor, 0xFFFFFF);
  SetFloat(fid::OutfitLightPosY, 3.0f);
  SetFloat(fid::OutfitLightPosZ, 5.0f);
  ASSERT_TRUE(TModelCache::Instance().SetUpModel(name));
  const TPicture picture = Frame(*keeper, 0.0f, 0.0f, 0.0f, -90);
  ExpectReference(picture, "model_keeper");
  int contour = 0;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) contour += picture.rgb[i] > 120 && picture.rgb[i + 1] < 60;
  EXPECT_GT(contour, 100);
}

}  // namespace
