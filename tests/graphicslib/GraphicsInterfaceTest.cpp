// The graphics interface: surface fitting, projection, primitives and texture
// drawing, against the recording back end and (pixels) the GL back end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/ReferenceImage.h"

namespace {

// A renderer over a process-wide recording back end.
class GraphicsInterfaceTest : public ::testing::Test {
 protected:
  // render is a copy because Init may change it to fit the surface. A failed ASSERT only leaves
  // this helper; the test that called it goes on.
  void Start(TSize surface, TSize render) {
    TRect viewport;
    ASSERT_TRUE(renderer->Init(surface, render, viewport));
  }

  // The order of these members matters: backend is read from installed, and the renderer, declared
  // last, is destroyed first, while the back end that must delete its objects is still there.
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  std::unique_ptr<TGraphicsInterface> renderer =
      std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
};

TEST_F(GraphicsInterfaceTest, ConfigureSurfaceFitsTheRenderAspect) {
  // Row one: 4:3 at height 1080 is 1440 wide, leaving (1920 - 1440) / 2 = 240 at each side. Row
  // two, unlocked: the viewport fills the surface and the render width becomes 600 · 1280 / 720 =
  // 1066.7, cut to 1066. Row three: 800 wide allows a height of 600, leaving 100 above and below.
  const struct {
    TSize surface;
    TSize render;
    bool unlocked;
    TRect viewport;
    TSize renderAfter;
  } table[] = {
      {{1920, 1080}, {640, 480}, false, {240, 0, 1440, 1080}, {640, 480}},
      {{1280, 720}, {800, 600}, true, {0, 0, 1280, 720}, {1066, 600}},
      {{800, 800}, {800, 600}, false, {0, 100, 800, 600}, {800, 600}},
  };
  for (const auto& row : table) {
    TGraphicsInterface fresh(false, 1, false, false, false, TSize(800, 600));
    // Has to come before Init, which does the fitting.
    fresh.SetAspectRatioUnlocked(row.unlocked);
    TSize render = row.render;
    TRect viewport;
    ASSERT_TRUE(fresh.Init(row.surface, render, viewport));
    EXPECT_EQ(viewport.x, row.viewport.x);
    EXPECT_EQ(viewport.y, row.viewport.y);
    EXPECT_EQ(viewport.width, row.viewport.width);
    EXPECT_EQ(viewport.height, row.viewport.height);
    EXPECT_EQ(render, row.renderAfter);
    EXPECT_EQ(fresh.GetRenderWidth(), row.renderAfter.width);
    // The back end is given the whole surface size, not that of the fitted viewport.
    EXPECT_EQ(backend->width, row.surface.width);
    EXPECT_TRUE(fresh.GetCurrentRenderTarget()->IsCreated());
  }
}

TEST_F(GraphicsInterfaceTest, UnchangedSurfaceWithoutRenderTextureReturnsAtOnce) {
  // Smaller than the 4096 asked for below, so no render texture can be made; the renderer must
  // warn and carry on without one.
  backend->maxTextureSize = 2048;
  TLogLevelScope level(1);
  TLogCapture log;
  TSize render(4096, 2048);
  TRect viewport;
  ASSERT_TRUE(renderer->Init(TSize(1024, 512), render, viewport));
  EXPECT_NE(log.Text().find("Maximum texture size (2048x2048) is too low for widescreen support."), std::string::npos)
      << log.Text();
  EXPECT_FALSE(renderer->GetCurrentRenderTarget()->IsCreated());
  EXPECT_EQ(renderer->GetCaptureBlock(0).Capacity(), 1024 * 512 * 3);  // capture buffers still made
  // Forgets the calls made by Init, so the empty list below speaks for the repeated
  // ConfigureSurface alone.
  backend->ClearCalls();
  renderer->ConfigureSurface(TSize(1024, 512), render, viewport);
  EXPECT_TRUE(backend->Calls().empty());
}

TEST_F(GraphicsInterfaceTest, OrthoMapsCornersByTheBackEndFlags) {
  // Applies a column-major matrix to a point with z = 0 and w = 1; only x and y are worked out,
  // the rest of the result is filler.
  auto map = [](const TMatrix4& m, float x, float y) {
    return TVector4(m.m[0] * x + m.m[4] * y + m.m[12], m.m[1] * x + m.m[5] * y + m.m[13], 0, 1);
  };
  TMatrix4 o;
  // Bottom is 600 and top is 0, so y runs downwards: the top left pixel corner goes to (-1, 1) and
  // the bottom right one to (1, -1).
  MatrixOrtho(o, 0, 800, 600, 0);
  EXPECT_FLOAT_EQ(map(o, 0, 0).x, -1.0f);
  EXPECT_FLOAT_EQ(map(o, 0, 0).y, 1.0f);
  EXPECT_FLOAT_EQ(map(o, 800, 600).x, 1.0f);
  EXPECT_FLOAT_EQ(map(o, 800, 600).y, -1.0f);
  backend->halfPixelOffset = true;
  MatrixOrtho(o, 0, 800, 600, 0);
  // With the offset on, the point half a pixel in takes the place that (0, 0) had before.
  EXPECT_FLOAT_EQ(map(o, 0.5f, 0.5f).x, -1.0f);
  EXPECT_FLOAT_EQ(map(o, 0.5f, 0.5f).y, 1.0f);
  backend->halfPixelOffset = false;
  backend->flipY = true;
  MatrixOrtho(o, 0, 800, 600, 0);
  EXPECT_FLOAT_EQ(map(o, 0, 0).y, -1.0f);
  // Both flags must be off again, because the renderer's projection and the plain one below are
  // compared without them.
  backend->flipY = false;

  Start(TSize(800, 600), TSize(800, 600));
  renderer->SetProjection(10.0f, 0.0f);
  TMatrix4 plain;
  MatrixOrtho(plain, 0, 800, 600, 0);
  // Element 12 is the x translation. Ten pixels of an 800 wide surface are 10 · 2 / 800 = 0.025 in
  // clip space, where the full width spans 2.
  EXPECT_NEAR(renderer->GetProjection().m[12] - plain.m[12], 0.025f, 1e-6f);
}

TEST_F(GraphicsInterfaceTest, RingBatchingAndPremultipliedColours) {
  Start(TSize(640, 480), TSize(640, 480));
  TBuffer* first = renderer->NextVertexBuffer();
  // With the call above, this takes each buffer of the ring once, so the next request must come
  // round to the first.
  for (int i = 1; i < TGraphicsInterface::kVertexBufferCount; ++i) renderer->NextVertexBuffer();
  EXPECT_EQ(renderer->NextVertexBuffer(), first);

  backend->ClearCalls();
  renderer->BeginBatch();
  for (int i = 0; i < 3; ++i) renderer->DrawLine(TPoint(0, i), TPoint(10, i), 0xFFFFFF, 0.5f);
  // Inside a batch the lines are only gathered; the single draw comes with EndBatch and covers 3
  // lines · 2 vertices = 6.
  EXPECT_EQ(backend->Count("DrawLines"), 0);
  renderer->EndBatch();
  EXPECT_EQ(backend->Count("DrawLines"), 1);
  EXPECT_EQ(backend->Last("DrawLines").Text(), "DrawLines(0,6)");
  backend->ClearCalls();
  renderer->BeginBatch();
  renderer->EndBatch();
  // An empty batch must not reach the device, neither as lines nor as triangles.
  EXPECT_EQ(backend->Count("DrawLines") + backend->Count("DrawIndexedTriangles"), 0);
  EXPECT_FALSE(renderer->IsBatching());

  renderer->FillRect(TRect(10, 20, 5, 5), 0x0000FF, 0.5f);
  auto* color = static_cast<TRecordingShader*>(renderer->GetProgram(kProgramColor));
  // The low byte of the colour is red, so 0x0000FF at alpha 0.5 becomes (1, 0, 0) times 0.5, with
  // the alpha itself in the last place.
  EXPECT_EQ(color->Uniform("color"), (std::vector<float>{0.5f, 0, 0, 0.5f}));
  renderer->DrawRect(TRect(10, 20, 5, 5), 0x0000FF, 0.5f);  // premultiplied too
  EXPECT_EQ(color->Uniform("color"), (std::vector<float>{0.5f, 0, 0, 0.5f}));
}

// An entry of one 100 × 50 piece lying on no page.
std::unique_ptr<TTextureEntry> OnePieceEntry() {
  // The piece spans the whole entry, and its source and page edges are equal, so texture
  // coordinates follow directly from source pixels: 100 across is u = 1, 50 down is v = 1.
  auto entry = std::make_unique<TTextureEntry>();
  TTexturePiece piece;
  piece.sourceX1 = 100;
  piece.sourceY1 = 50;
  piece.pageX1 = 100;
  piece.pageY1 = 50;
  entry->AddPiece(piece);
  entry->width = 100;
  entry->height = 50;
  return entry;
}

std::vector<float> LastQuad(TRecordingBackend& backend) {
  // Searches from the newest call back for an upload of 64 bytes, which is one quad: 4 vertices ·
  // 4 floats · 4 bytes. The floats are read through the recorded buffer, so that buffer must still
  // exist. Without a match the result is empty.
  for (auto it = backend.Calls().rbegin(); it != backend.Calls().rend(); ++it)
    if (it->name == "Buffer::Upload" && it->args[0] == 64.0)
      return static_cast<const TRecordingBuffer*>(it->object)->As<float>();
  return {};
}

TEST_F(GraphicsInterfaceTest, TextureCornersMirroringColourAndTiling) {
  Start(TSize(640, 480), TSize(640, 480));
  auto entry = OnePieceEntry();
  const TMatrix3 identity;
  renderer->DrawTexture(entry.get(), identity, TRect(0, 0, 100, 50), 10, 20, 200, 100, 0.5f, false,
                        TColorBytes{255, 128, 0, 255}, nullptr, false);
  // Corners run top left, top right, bottom right, bottom left, each as x, y, u, v. The size is
  // added to the position: 10 + 200 = 210 and 20 + 100 = 120.
  EXPECT_EQ(LastQuad(*backend), (std::vector<float>{10, 20, 0, 0, 210, 20, 1, 0, 210, 120, 1, 1, 10, 120, 0, 1}));
  auto* textured = static_cast<TRecordingShader*>(renderer->GetProgram(kProgramTextured));
  const std::vector<float> c = textured->Uniform("color");
  // Stops here if the uniform was not set, before the elements are read.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  // Green is 128 / 255 · 0.5 = 0.251: the tint is multiplied by the opacity, as red is, and the
  // opacity also stands as alpha.
  EXPECT_NEAR(c[1], 0.251f, 0.001f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 0.5f);

  renderer->DrawTexture(entry.get(), identity, TRect(0, 0, 100, 50), 10, 20, 200, 100, 1.0f, true, TColorBytes{},
                        nullptr, false);
  // Mirroring swaps the x positions and leaves the texture coordinates in order: u = 0 now sits at
  // x = 210 and u = 1 at x = 10.
  EXPECT_EQ(LastQuad(*backend), (std::vector<float>{210, 20, 0, 0, 10, 20, 1, 0, 10, 120, 1, 1, 210, 120, 0, 1}));

  // Lets the source rectangle reach past the entry. The setting stays with the renderer, so it is
  // switched off again straight after the draw.
  renderer->SetSourceUnclipped(true);
  renderer->DrawTexture(entry.get(), identity, TRect(0, 0, 300, 50), 0, 0, 300, 50, 1.0f, false, TColorBytes{},
                        nullptr, false);
  renderer->SetSourceUnclipped(false);
  // Index 6 is the u of the second vertex. A source 300 wide on an entry 100 wide gives 300 / 100
  // = 3, so the picture repeats three times.
  EXPECT_FLOAT_EQ(LastQuad(*backend)[6], 3.0f);

  // Additive drawing restores the frame's blend afterwards.
  renderer->DrawScaledTexture(entry.get(), identity, 100, 200, 100, 2.0f, 1.0f, false, TColorBytes{}, nullptr,
                              true);
  EXPECT_EQ(backend->Last("SetBlendFunc").Text(), "SetBlendFunc(2,6,0,0)");
  // At scale 2 the 100 × 50 entry covers 200 × 100, from (100, 200) to (300, 300).
  EXPECT_EQ(LastQuad(*backend), (std::vector<float>{100, 200, 0, 0, 300, 200, 1, 0, 300, 300, 1, 1, 100, 300, 0, 1}));

  backend->ClearCalls();
  renderer->BeginBatch();
  renderer->DrawTexture(entry.get(), identity, TRect(0, 0, 100, 50), 0, 0, 100, 50, 1.0f, false, TColorBytes{},
                        nullptr, false);
  renderer->DrawTexture(entry.get(), identity, TRect(0, 0, 100, 50), 0, 0, 100, 50, 1.0f, false, TColorBytes{},
                        nullptr, false);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
  renderer->EndBatch();
  // Both quads use the same entry, so they share one draw of 2 · 6 = 12 indices.
  EXPECT_EQ(backend->Last("DrawIndexedTriangles").Text(), "DrawIndexedTriangles(0,12)");
}

// Pixels through the real GL back end.
class GraphicsInterfaceGLTest : public TGLTest {
 protected:
  void Start() {
    renderer = std::make_unique<TGraphicsInterface>(true, 1, false, false, false, TSize(64, 64));
    TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(size, size, viewport));
    // Draw straight onto the back buffer with the render projection.
    backend->BindBackBuffer();
    renderer->SetProjection(0, 0);
    backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
    // Opaque blue leaves red and green at 0, so either channel shows what was drawn.
    backend->SetClearColor(0, 0, 1, 1);
    backend->Clear(false);
  }

  // Destroyed with the derived test, before ~TGLTest takes away the back end and the objects'
  // context.
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(GraphicsInterfaceGLTest, FillAndOutlineArePixelExact) {
  Start();
  renderer->FillRect(TRect(10, 20, 5, 5), 0x0000FF, 1.0f);
  renderer->DrawRect(TRect(30, 10, 6, 4), 0x00FF00, 1.0f);
  renderer->FillRect(TRect(40, 40, 8, 8), 0xFFFFFF, 0.5f);  // half white over blue
  const auto rgb = ReadBackBuffer();
  auto at = [&](int x, int y) { return &rgb[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3]; };
  // The window reaches two pixels past the square on each side, so a fill shifted or grown by a
  // pixel is caught. Five pixels from x = 10 end at 14, from y = 20 at 24.
  for (int y = 18; y < 27; ++y)
    for (int x = 8; x < 17; ++x) {
      const bool inside = x >= 10 && x <= 14 && y >= 20 && y <= 24;
      EXPECT_EQ(at(x, y)[0], inside ? 255 : 0) << x << "," << y;
    }
  // The outline: its corners and edges green, its inside still blue.
  for (int x = 30; x <= 35; ++x) {
    // A rectangle of 6 × 4 at (30, 10) has its outline inside its own size: columns 30 to 35 and
    // rows 10 to 13.
    EXPECT_EQ(at(x, 10)[1], 255) << x;
    EXPECT_EQ(at(x, 13)[1], 255) << x;
  }
  EXPECT_EQ(at(30, 11)[1], 255);
  EXPECT_EQ(at(35, 12)[1], 255);
  EXPECT_EQ(at(32, 11)[1], 0);
  // One pixel right of the corner must be untouched, so the outline does not grow beyond the
  // width.
  EXPECT_EQ(at(36, 10)[1], 0);
  // Premultiplied: 0.5 · white + 0.5 · blue.
  EXPECT_NEAR(at(44, 44)[0], 128, 1);
  // Blue adds up to full again, 127.5 from the white and 127.5 left of the background, while red
  // only gets the 127.5 from the white.
  EXPECT_NEAR(at(44, 44)[2], 255, 1);
  // The whole picture against the kept reference, within 2 per channel.
  reference_image::ExpectMatchesReference(rgb, TGLTestContext::kWidth, TGLTestContext::kHeight, 3,
                                          std::string(PEL_TEST_BINARY_DIR) + "/graphicslib_primitives.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/graphicslib/primitives.png",
                                          {.level = 2, .maxFarSamples = 0});
}

}  // namespace

namespace {

TEST(GraphicsInterfaceLifetimeTest, DestructionFreesEveryDeviceObjectOnceWhileTheBackEndLives) {
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  {
    // The inner block ends the renderer's life while the back end stays installed, so its
    // destructor calls can still be recorded and counted below.
    TGraphicsInterface renderer(false, 1, false, false, false, TSize(320, 240));
    TSize render(320, 240);
    TRect viewport;
    ASSERT_TRUE(renderer.Init(render, render, viewport));
    std::vector<uint8_t> pixels(40 * 30 * 4, 255);
    TTextureEntry* entry = nullptr;
    // The pitch is 40 pixels · 4 bytes = 160.
    ASSERT_TRUE(renderer.GetTextureMemory().CreateTexture(entry, pixels.data(), 40, 30, 4, 160, true));
    renderer.BeginFrame(false, 2);
    renderer.EndFrame(false, true);
    renderer.GetTextureMemory().FreeTexture(entry);
    // The new target is deliberately not kept or deleted here: freeing it is left to the
    // renderer's destructor.
    static_cast<void>(renderer.AddRenderTarget());
  }
  // The back end is still installed: the renderer never deletes it.
  EXPECT_EQ(GetGraphicsSubSystem(), backend);
  // Creations and destructions must balance for each kind of object: fewer destructions would be a
  // leak, more a double delete.
  EXPECT_EQ(backend->Count("Framebuffer::~Framebuffer"), backend->Count("NewFramebuffer"));
  EXPECT_EQ(backend->Count("Buffer::~Buffer"), backend->Count("NewBuffer"));
  EXPECT_EQ(backend->Count("Shader::~Shader"), backend->Count("NewShader"));
  EXPECT_EQ(backend->Count("Texture::~Texture"), backend->Count("NewTexture"));
  // Without at least one texture made, the comparison above would hold as 0 = 0 and prove nothing.
  EXPECT_GT(backend->Count("NewTexture"), 0);
}

}  // namespace
