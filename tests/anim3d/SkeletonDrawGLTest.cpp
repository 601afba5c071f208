// Drawing posed skeletons on the OpenGL back end under Xvfb, read back from
// the frame: where the pictures land, which slots draw, the state Draw
// leaves, the premultiplied tint, and atlas pages shared by their
// attachments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim3d/BonesAttachmentLoader.h"
#include "anim3d/BonesSystem.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/RenderPasses.h"
#include "media/pictures/PictureIO.h"
#include "tests/anim3d/SkeletonTestSupport.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/support/ReferenceImage.h"

using namespace skeleton_test;

namespace {


// Writes a w x h straight-alpha RGBA picture into the fixture folder.
template <typename Texel>
void WritePicture(const std::string& name, int w, int h, Texel texel) {
  // Rows run top to bottom with four bytes a texel, so `texel` gets a pointer straight to its own
  // red byte: in a picture 16 wide, x = 3, y = 2 starts at (2 * 16 + 3) * 4 = 140.
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) texel(x, y, &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4]);
  // A fatal failure here returns from this helper only; the test that called it runs on and fails
  // again at its pixels.
  ASSERT_TRUE(reference_image::WritePng(FixturePath(name), pixels, w, h, 4));
}

// Alpha is 255 throughout, so premultiplying leaves these colours as written and the tests can
// compare with them directly.
void Solid(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  WritePicture(name, w, h, [&](int, int, uint8_t* p) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  });
}

// A skeleton of one root bone and an empty animation "idle"; `slots` and
// `attachments` are JSON members.
std::string Skeleton(const std::string& slots, const std::string& attachments) {
  // The two arguments are spliced in as they are, so the caller puts the commas between members
  // and leaves none at the end.
  return "{\"skeleton\":{},\"bones\":[{\"name\":\"root\"}],\"slots\":[" + slots +
         "],\"skins\":{\"default\":{" + attachments + "}},\"animations\":{\"idle\":{}}}";
}

// The slot name is the outer key and must equal a name given to Slot(); the attachment name also
// finds the picture, so "red16" needs a red16.png or an atlas region of that name.
std::string Region(const std::string& slot, const std::string& name, float x, float w, float h) {
  return "\"" + slot + "\":{\"" + name + "\":{\"x\":" + std::to_string(x) + ",\"width\":" + std::to_string(w) +
         ",\"height\":" + std::to_string(h) + "}}";
}

std::string Slot(const std::string& name) {
  return "{\"name\":\"" + name + "\",\"bone\":\"root\",\"attachment\":\"" + name + "\"}";
}

// A skeleton system needs an installed renderer: SetUp builds the renderer and installs it, Load
// makes the system and poses handle 0, and Frame draws that handle and reads it back. A test
// writes its pictures before it calls Load or Frame.
class SkeletonDrawGLTest : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be asked for here
    // before any renderer is made.
    if (IsSkipped()) return;
    // The pass configuration is shared by the process; it is reset here and again in TearDown so
    // that no test passes its settings on to the next.
    RenderPassConfig() = TRenderPassConfig{};
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(64, 64));
    TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(size, size, viewport));
    installed.emplace(renderer.get());
  }
  // The system goes first, while its renderer is still installed, then the installation, which
  // holds a bare pointer, and the renderer last. Resetting an empty member does nothing, so this
  // also holds after a skipped SetUp.
  void TearDown() override {
    system.reset();
    installed.reset();
    renderer.reset();
    RenderPassConfig() = TRenderPassConfig{};
  }

  // A system of the one skeleton text, pictures beside the fixtures; its
  // first animation handle, posed at (32, 32).
  int32_t Load(const std::string& text, const std::string& atlas = std::string()) {
    // Loading again replaces the former system, so a loop over several skeletons starts each from
    // a fresh one.
    system = std::make_unique<BonesSystem_Spine>();
    EXPECT_TRUE(system->LoadFromMemory(u"draw.json", Wide(FixtureDir() + "/"), Bytes(text), Length(text),
                                       atlas.empty() ? nullptr : Bytes(atlas), Length(atlas)));
    // The first handle of a new system is 0, and Frame and the tests pass that number directly.
    const int32_t handle = system->StartAnimationByName("idle", true);
    EXPECT_EQ(handle, 0);
    // The root bone now stands at (32, 32), and every pixel the tests name is counted from there.
    system->SetPosition(handle, 32, 32);
    return handle;
  }

  // One frame over `clear` with the skeleton drawn; the RGB pixels of the
  // frame's render target right after the draw, top row first.
  std::vector<uint8_t> Frame(uint32_t clear, float r, float g, float b, float a, int64_t* draws = nullptr) {
    renderer->SetClearColor(clear);
    renderer->BeginFrame(true, 0);
    // The counter starts after BeginFrame and is read right after Draw, so the renderer's own
    // frame work stays out of the count.
    TGLCallCounter counter;
    system->Draw(0, TMatrix3(), r, g, b, a);
    if (draws) *draws = counter.Count("DrawElements");
    std::vector<uint8_t> pixels;
    TFramebuffer* target = renderer->GetCurrentRenderTarget();
    EXPECT_TRUE(target);
    if (target) {
      EXPECT_EQ(target->GetWidth(), TGLTestContext::kWidth);
      EXPECT_EQ(target->GetHeight(), TGLTestContext::kHeight);
      target->Bind();
      std::vector<uint8_t> rgba(size_t(TGLTestContext::kWidth) * TGLTestContext::kHeight * 4);
      target->ReadPixels(rgba.data());
      pixels.resize(size_t(TGLTestContext::kWidth) * TGLTestContext::kHeight * 3);
      // The rows read back come bottom first: row 0 of the result is taken from row kHeight - 1.
      // Alpha is dropped on the way, leaving three bytes a pixel.
      for (int y = 0; y < TGLTestContext::kHeight; ++y)
        for (int x = 0; x < TGLTestContext::kWidth; ++x)
          for (int c = 0; c < 3; ++c)
            pixels[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3 + size_t(c)] =
                rgba[(size_t(TGLTestContext::kHeight - 1 - y) * TGLTestContext::kWidth + size_t(x)) * 4 + size_t(c)];
      // Reading bound the target directly, so the renderer is given its frame target back before
      // it ends the frame.
      renderer->BindFrameTarget();
    }
    renderer->EndFrame(false, true);
    return pixels;
  }

  // The pointer looks into `pixels`, so the vector must outlive it; x and y are not checked
  // against the frame.
  static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3];
  }

  void ExpectReference(const std::vector<uint8_t>& pixels, const std::string& name) {
    reference_image::ExpectMatchesReference(pixels, TGLTestContext::kWidth, TGLTestContext::kHeight, 3,
                                            std::string(PEL_TEST_BINARY_DIR) + "/anim3d_" + name + ".png",
                                            std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/anim3d/" + name +
                                                ".png",
                                            reference_image::RasterTolerance(pixels.size()));
  }

  // Members are destroyed in reverse order, which gives the same sequence as TearDown: system,
  // installation, renderer.
  std::unique_ptr<TGraphicsInterface> renderer;
  std::optional<TProcessWideScope<TGraphicsInterface>> installed;
  std::unique_ptr<BonesSystem_Spine> system;
};

TEST_F(SkeletonDrawGLTest, ARegionDrawsItsPictureAtThePosedPlaceAndOtherKindsDrawNothing) {
  Solid("red16.png", 16, 16, 255, 0, 0);
  // The box and the point sit in slots of their own, so a draw call or a wider measure would
  // betray them.
  const std::string text = Skeleton(
      Slot("red16") + "," + Slot("box") + ",{\"name\":\"pt\",\"bone\":\"root\",\"attachment\":\"pt\"}",
      Region("red16", "red16", 4, 16, 16) +
          ",\"box\":{\"box\":{\"type\":\"boundingbox\",\"vertexCount\":2,\"vertices\":[-30,-30,30,30]}}"
          ",\"pt\":{\"pt\":{\"type\":\"point\",\"x\":-25,\"y\":25}}");
  Load(text);
  int64_t draws = 0;
  const std::vector<uint8_t> pixels = Frame(0x000000, 1, 1, 1, 1, &draws);
  EXPECT_EQ(draws, 1);
  // Centre (36, 32): x 28..43, y 24..39.
  for (const auto& [x, y] : {std::pair{28, 24}, {43, 39}, {36, 32}}) {
    EXPECT_GE(At(pixels, x, y)[0], 250) << x << "," << y;
    EXPECT_LE(At(pixels, x, y)[1], 4) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{27, 32}, {44, 32}, {36, 23}, {36, 40}, {5, 5}})
    EXPECT_LE(At(pixels, x, y)[0], 4) << x << "," << y;
  // Measured: the region only, not the box or the point.
  const TRect bounds = system->GetBounds(0);
  // The region is centred at 32 + 4 = 36 across and 32 down, with 8 pixels to each side. Had the
  // box counted, its corners at -30 and 30 would have stretched the rectangle to 60 x 60.
  EXPECT_EQ(bounds, TRect(28, 24, 16, 16));
  ExpectReference(pixels, "skeleton_region");
}

TEST_F(SkeletonDrawGLTest, AfterDrawTheBlendIsOneInverseAlphaAndTheProjectionIsBack) {
  Solid("red16.png", 16, 16, 255, 0, 0);
  Load(Skeleton(Slot("red16"), Region("red16", "red16", 0, 16, 16)));
  renderer->BeginFrame(true, 0);
  // The transform is not the identity, so a projection left multiplied by it would differ from the
  // renderer's own below.
  TMatrix3 moved = TMatrix3::Translation(5, 7);
  system->Draw(0, moved, 1, 1, 1, 1);
  // Colour and alpha factors are asked for separately because they differ: the destination colour
  // is weighted by one minus source alpha, the destination alpha by one.
  GLint values[4] = {};
  glGetIntegerv(GL_BLEND_SRC_RGB, &values[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &values[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &values[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &values[3]);
  EXPECT_EQ(values[0], GL_ONE);
  EXPECT_EQ(values[1], GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(values[2], GL_ONE);
  EXPECT_EQ(values[3], GL_ONE);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  TShader* textured = renderer->GetProgram(kProgramTextured);
  ASSERT_TRUE(textured);
  float mvp[16] = {};
  // A uniform location belongs to one program. The value is asked of the program in use at the
  // textured program's location, so the read relies on Draw leaving that program current.
  glGetUniformfv(GLuint(program), textured->GetUniformLocation("mvp_mat"), mvp);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(mvp[i], renderer->GetProjection().m[i]) << i;
  renderer->EndFrame(false, true);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SkeletonDrawGLTest, AMeshOf1500VerticesDrawsAndOneOf1501DoesNot) {
  Solid("green8.png", 8, 8, 0, 255, 0);
  for (const int vertices : {1500, 1501}) {
    // A quad of four corners, the rest of the vertices piled on a corner.
    const float corners[8] = {-10, -10, 10, -10, 10, 10, -10, 10};
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    std::string uvs, positions;
    // Every vertex from index 3 on repeats the last corner, and the triangles name only 0 to 3.
    // Both meshes thus have the same shape, and only the vertex count can decide whether one
    // draws.
    for (int i = 0; i < vertices; ++i) {
      const int c = std::min(i, 3);
      uvs += std::string(i ? "," : "") + std::to_string(uv[2 * c]) + "," + std::to_string(uv[2 * c + 1]);
      positions += std::string(i ? "," : "") + std::to_string(corners[2 * c]) + "," +
                   std::to_string(corners[2 * c + 1]);
    }
    const std::string text = Skeleton(
        Slot("green8"), "\"green8\":{\"green8\":{\"type\":\"mesh\",\"uvs\":[" + uvs +
                            "],\"triangles\":[0,1,2,0,2,3],\"vertices\":[" + positions + "]}}");
    Load(text);
    int64_t draws = 0;
    const std::vector<uint8_t> pixels = Frame(0x000000, 1, 1, 1, 1, &draws);
    EXPECT_EQ(draws, vertices == 1500 ? 1 : 0) << vertices;
    EXPECT_EQ(At(pixels, 32, 32)[1] > 250, vertices == 1500) << vertices;
    // The quad covers pixels 22 to 41 both ways, so this one lies just inside a corner, while x =
    // 20 below is outside and stays dark for either count.
    EXPECT_EQ(At(pixels, 23, 41)[1] > 250, vertices == 1500) << vertices;
    EXPECT_LE(At(pixels, 20, 32)[1], 4);
  }
}

// Over white, red should be 200 / 2 + 128 = 228. If the tint faded only the alpha and not the
// premultiplied colour, the sum would be 200 + 128 and clip at 255.
TEST_F(SkeletonDrawGLTest, AHalfTintFadesThePremultipliedPictureAndNeverBrightens) {
  Solid("grey16.png", 16, 16, 200, 100, 40);
  Load(Skeleton(Slot("grey16"), Region("grey16", "grey16", 0, 16, 16)));
  const std::vector<uint8_t> overBlack = Frame(0x000000, 1, 1, 1, 0.5f);
  const std::vector<uint8_t> overWhite = Frame(0xFFFFFF, 1, 1, 1, 0.5f);
  const uint8_t* black = At(overBlack, 32, 32);
  const uint8_t* white = At(overWhite, 32, 32);
  const int colour[3] = {200, 100, 40};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(black[c], colour[c] / 2, 2) << c;
    EXPECT_NEAR(white[c], colour[c] / 2 + 128, 2) << c;
  }
}

TEST_F(SkeletonDrawGLTest, AStraightAlphaEdgeShowsNoFringe) {
  // An orange disc whose edge fades out; the transparent texels keep a blue
  // colour, which a straight-alpha texture would filter into the edge.
  WritePicture("soft.png", 24, 24, [](int x, int y, uint8_t* p) {
    // Distance is measured from the texel's centre to the picture's centre. Alpha is full up to 6
    // texels, falls to nothing at 11, and at 8.5 is 0.5, stored as 128.
    const float d = std::hypot(float(x) + 0.5f - 12.0f, float(y) + 0.5f - 12.0f);
    const float a = std::clamp((11.0f - d) / 5.0f, 0.0f, 1.0f);
    const bool clear = a <= 0.0f;
    p[0] = clear ? 0 : 255;
    p[1] = clear ? 0 : 160;
    p[2] = clear ? 255 : 0;
    p[3] = uint8_t(std::lround(a * 255.0f));
  });
  Load(Skeleton(Slot("soft"), Region("soft", "soft", 0, 24, 24)));
  // Enlarging 24 texels to 42 pixels makes the sampler blend neighbouring texels, which is where a
  // fringe would appear.
  system->SetScale(0, 1.75f, 1.75f);
  const std::vector<uint8_t> pixels = Frame(0x000000, 1, 1, 1, 1);
  // Neither the black ground nor the orange disc holds any blue, so the highest blue value in the
  // frame measures what leaks from the transparent texels.
  int bluest = 0;
  for (size_t i = 0; i < pixels.size(); i += 3) bluest = std::max<int>(bluest, pixels[i + 2]);
  EXPECT_LE(bluest, 3);
  ExpectReference(pixels, "skeleton_soft_edge");
}

TEST_F(SkeletonDrawGLTest, InAtlasModeTheAttachmentsOfOnePageShareItsTextureAndBuffers) {
  WritePicture("page.png", 32, 16, [](int x, int, uint8_t* p) {
    p[0] = x < 16 ? 255 : 0;
    p[1] = x < 16 ? 0 : 255;
    p[2] = 0;
    p[3] = 255;
  });
  // The regions split the page at x = 16, where the picture turns from red to green, so a wrong
  // offset shows as a wrong colour.
  const std::string atlas =
      "\npage.png\nsize: 32,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
      "r\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
      "g\n  rotate: false\n  xy: 16, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
  // The mesh takes its picture from region "r" through its path and should come out red. Skeleton
  // y points up and screen y down, so vertices at -12 to -20 land on rows 44 to 51.
  const std::string text = Skeleton(
      Slot("r") + "," + Slot("g") + "," + Slot("m"),
      Region("r", "r", -8, 16, 16) + "," + Region("g", "g", 8, 16, 16) +
          ",\"m\":{\"m\":{\"type\":\"mesh\",\"path\":\"r\",\"uvs\":[0,1,1,1,1,0,0,0],\"triangles\":[0,1,2,0,2,3],"
          "\"vertices\":[-8,-12,8,-12,8,-20,-8,-20]}}");
  Load(text, atlas);
  ASSERT_EQ(system->GetAtlasMode(), 1);
  // A picture elsewhere on the texture page first, so that the page picture
  // does not sit at the page's corner.
  Solid("first.png", 20, 20, 0, 0, 255);
  // This picture stays loaded until the end of the test, so its place on the texture page is still
  // taken while the skeleton is drawn.
  TPictureIO first;
  first.SetPath(TCompactString(FixturePath("first.png").c_str()));
  ASSERT_TRUE(first.EnsureLoaded(0));

  int64_t draws = 0;
  const std::vector<uint8_t> pixels = Frame(0x000000, 1, 1, 1, 1, &draws);
  EXPECT_EQ(draws, 2);  // r and g, which follow each other on the page, in one call
  EXPECT_GE(At(pixels, 20, 32)[0], 250);  // r: x 16..31
  EXPECT_LE(At(pixels, 20, 32)[1], 4);
  EXPECT_GE(At(pixels, 40, 32)[1], 250);  // g: x 32..47
  EXPECT_LE(At(pixels, 40, 32)[0], 4);
  EXPECT_GE(At(pixels, 32, 48)[0], 250);  // m: x 24..39, y 44..51
  // Blue is the colour of first.png; it would show here if the mesh's texture coordinates were
  // taken over the whole texture page instead of the page picture's part.
  EXPECT_LE(At(pixels, 32, 48)[2], 4);

  spine::Skeleton* skeleton = system->GetCurrentSkeleton();
  ASSERT_TRUE(skeleton);
  std::vector<BonesTexture*> records;
  for (spine::Slot* slot : skeleton->getDrawOrder()) {
    spine::Attachment* attachment = slot->getAttachment();
    // Region and mesh attachments each keep their own `region` member, so the exact type picks the
    // cast. The skeleton holds only these two kinds; a slot of another kind would need a branch
    // here.
    const spine::RegionData& region = attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)
                                          ? static_cast<spine::MeshAttachment*>(attachment)->region
                                          : static_cast<spine::RegionAttachment*>(attachment)->region;
    ASSERT_TRUE(region.atlasRegion);
    // The page hands its renderer object back untyped, so the cast must name the type that was
    // stored there.
    records.push_back(static_cast<BonesTexture*>(region.atlasRegion->page->getRendererObject()));
  }
  ASSERT_EQ(records.size(), 3u);
  // Equal pointers mean one record for the page, so the picture and the two buffers checked below
  // are shared by all three attachments.
  EXPECT_EQ(records[0], records[1]);
  EXPECT_EQ(records[1], records[2]);
  ASSERT_TRUE(records[0]->picture->GetTextureEntry());
  EXPECT_TRUE(records[0]->vertexBuffer);
  EXPECT_TRUE(records[0]->indexBuffer);
  ExpectReference(pixels, "skeleton_atlas");
  first.Unload();
}

}  // namespace
