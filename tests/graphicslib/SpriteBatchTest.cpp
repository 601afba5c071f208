// Collected sprites and frames drawn straight into the back buffer: what
// reaches the back end (recording back end) and that the pictures stay the
// same (GL back end on llvmpipe).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/RenderPasses.h"
#include "graphicslib/texture/TextureEntry.h"
#include "graphicslib/texture/TextureMemory.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/ReferenceImage.h"

namespace {

// RGBA pixels of a w × h picture whose alpha falls off to the right and
// downwards (colour premultiplied), or fully opaque.
std::vector<uint8_t> Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, bool opaque) {
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = opaque ? 255 : 255 - (x * 160 / w) - (y * 90 / h);
      uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(r * a / 255);
      p[1] = uint8_t(g * a / 255);
      p[2] = uint8_t(b * a / 255);
      p[3] = uint8_t(a);
    }
  return pixels;
}

// A w × h disc in one colour, opaque inside and transparent black outside.
std::vector<uint8_t> Disc(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = (float(x) + 0.5f) / float(w) - 0.5f, dy = (float(y) + 0.5f) / float(h) - 0.5f;
      if (dx * dx + dy * dy > 0.25f) continue;
      uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
  return pixels;
}

TTextureEntry* MakeEntry(TGraphicsInterface& renderer, const std::vector<uint8_t>& pixels, int w, int h) {
  TTextureEntry* entry = nullptr;
  EXPECT_TRUE(renderer.GetTextureMemory().CreateTexture(entry, pixels.data(), w, h, 4, w * 4, true));
  return entry;
}

TTextureEntry* MakeEntry(TGraphicsInterface& renderer, int w, int h, uint8_t r, uint8_t g, uint8_t b, bool opaque) {
  const std::vector<uint8_t> pixels = Picture(w, h, r, g, b, opaque);
  TTextureEntry* entry = nullptr;
  EXPECT_TRUE(renderer.GetTextureMemory().CreateTexture(entry, pixels.data(), w, h, 4, w * 4, true));
  return entry;
}

class SpriteBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderPassConfig() = TRenderPassConfig{};
    backend = installed.emplace().Get();
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(320, 240));
  }
  void Start(TSize surface, TSize render) {
    TRect viewport;
    ASSERT_TRUE(renderer->Init(surface, render, viewport));
    first = MakeEntry(*renderer, 8, 8, 255, 0, 0, false);
    second = MakeEntry(*renderer, 8, 8, 0, 255, 0, false);
    opaque = MakeEntry(*renderer, 8, 8, 0, 0, 255, true);
  }
  void TearDown() override {
    for (TTextureEntry* entry : {first, second, opaque})
      if (entry) renderer->GetTextureMemory().FreeTexture(entry);
    renderer.reset();
    installed.reset();
    RenderPassConfig() = TRenderPassConfig{};
  }
  void Sprite(TTextureEntry* entry, float x, float alpha = 1.0f, bool additive = false) {
    renderer->DrawScaledTexture(entry, TMatrix3(), x, 0, 8, 1.0f, alpha, false, TColorBytes{}, nullptr, additive);
  }
  std::vector<std::string> Draws() const {
    std::vector<std::string> draws;
    for (const std::string& call : backend->Texts())
      if (call.rfind("Draw", 0) == 0) draws.push_back(call);
    return draws;
  }
  // The program each draw was made with: the one last put to use before it.
  std::vector<std::string> DrawPrograms() const {
    std::vector<std::string> programs;
    const TRecordingShader* used = nullptr;
    for (const TRecordedCall& call : backend->Calls()) {
      if (call.name == "Shader::Use") used = static_cast<const TRecordingShader*>(call.object);
      if (call.name.rfind("Draw", 0) == 0) programs.push_back(used ? used->loadedName : "");
    }
    return programs;
  }

  std::optional<TRecordingBackendScope> installed;
  TRecordingBackend* backend = nullptr;
  std::unique_ptr<TGraphicsInterface> renderer;
  TTextureEntry* first = nullptr;
  TTextureEntry* second = nullptr;
  TTextureEntry* opaque = nullptr;
};

TEST_F(SpriteBatchTest, ConsecutiveSpritesOfOnePageAndStateBecomeOneDraw) {
  Start(TSize(640, 480), TSize(320, 240));
  renderer->BeginFrame(true, 0);
  backend->ClearCalls();
  for (int i = 0; i < 5; ++i) Sprite(first, float(i));
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(renderer->GetCollectedSpriteCount(), 5);
  Sprite(second, 0);                  // another page
  Sprite(second, 1, 0.5f);            // another colour
  Sprite(second, 2, 0.5f, true);      // another blend
  Sprite(second, 3, 0.5f, true);
  renderer->FillRect(TRect(0, 0, 4, 4), 0xFFFFFF, 0.5f);  // anything else
  Sprite(first, 0);
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedTriangles(0,30)", "DrawIndexedTriangles(0,6)",
                                               "DrawIndexedTriangles(0,6)", "DrawIndexedTriangles(0,12)",
                                               "DrawIndexedTriangles(0,6)"}));
  // Drawn white, the sprites skip the colour.
  EXPECT_EQ(DrawPrograms(), (std::vector<std::string>{"textured_plain.bin", "textured_plain.bin", "textured.bin",
                                                      "textured.bin", "color.bin"}));
  // The additive pair restored the frame's blend before the rectangle.
  const std::vector<std::string> calls = backend->Texts();
  size_t additive = 0;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i] == "DrawIndexedTriangles(0,12)") additive = i;
  ASSERT_LT(additive + 1, calls.size());
  EXPECT_EQ(calls[additive + 1], "SetBlendFunc(2,6,0,0)");
  renderer->EndFrame(false, true);  // the end of the frame draws the last one
  EXPECT_EQ(renderer->GetCollectedSpriteCount(), 0);
  EXPECT_EQ(Draws()[5], "DrawIndexedTriangles(0,6)");
}

// A back end without the plain program draws white sprites with
// "textured.bin" and the colour white.
TEST_F(SpriteBatchTest, WithoutThePlainProgramWhiteSpritesDrawWithTheColour) {
  backend->failingShaders.insert("textured_plain.bin");
  Start(TSize(640, 480), TSize(320, 240));
  renderer->BeginFrame(true, 0);
  backend->ClearCalls();
  Sprite(first, 0);
  renderer->EndFrame(false, true);
  ASSERT_FALSE(DrawPrograms().empty());
  EXPECT_EQ(DrawPrograms().front(), "textured.bin");
  EXPECT_EQ(backend->Texts("Shader::SetVec4").front(), "Shader::SetVec4(color,1,1,1,1)");
}

TEST_F(SpriteBatchTest, SpritesAreDrawnBeforeTheirPagesGoAndBeforeForeignDrawing) {
  Start(TSize(640, 480), TSize(320, 240));
  renderer->BeginFrame(true, 0);
  Sprite(first, 0);
  Sprite(first, 1);
  backend->ClearCalls();
  renderer->GetTextureMemory().FreeTexture(first);  // its page texture goes
  first = nullptr;
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedTriangles(0,12)"}));
  Sprite(second, 0);
  backend->ClearCalls();
  renderer->FlushSprites();  // what code drawing through the back end calls first
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedTriangles(0,6)"}));
  Sprite(second, 0);
  backend->ClearCalls();
  renderer->SetProjection(3, 0);  // the projection of later sprites changes
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedTriangles(0,6)"}));
  renderer->EndFrame(false, true);
}

TEST_F(SpriteBatchTest, ProgramsAndDrawsOutsideFramesAreNotCollected) {
  Start(TSize(640, 480), TSize(320, 240));
  Sprite(first, 0);  // no frame: at once
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedTriangles(0,6)"}));
  renderer->BeginFrame(true, 0);
  auto program = std::unique_ptr<TShader>(backend->NewShader());
  ASSERT_TRUE(program->LoadByName("textured.bin"));
  backend->ClearCalls();
  renderer->DrawScaledTexture(first, TMatrix3(), 0, 0, 8, 1, 1, false, TColorBytes{}, program.get(), false);
  renderer->DrawScaledTexture(first, TMatrix3(), 1, 0, 8, 1, 1, false, TColorBytes{}, program.get(), false);
  EXPECT_EQ(Draws().size(), 2u);
  renderer->EndFrame(false, true);
}

// The render area fills the window unscaled: the frame begins on the back
// buffer and stays there while nothing is drawn or after an opaque picture
// over the whole area.
TEST_F(SpriteBatchTest, UnscaledFramesStayOnTheBackBufferWhenNothingOrAnOpaqueCoverIsDrawnFirst) {
  backend->backBufferAlpha = true;
  Start(TSize(320, 240), TSize(320, 240));
  renderer->SetClearColor(0x000010);
  TTextureEntry* background = MakeEntry(*renderer, 320, 240, 10, 20, 30, true);
  // An empty frame: composing clears the back buffer, nothing is drawn.
  backend->ClearCalls();
  renderer->BeginFrame(true, 0);
  EXPECT_TRUE(renderer->IsDrawingDirect());
  EXPECT_EQ(backend->Count("BindBackBuffer"), 1);
  EXPECT_EQ(backend->Count("Clear"), 0);
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);
  renderer->EndFrame(false, true);
  EXPECT_FALSE(renderer->IsDrawingDirect());
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(backend->Count("Clear"), 1);
  EXPECT_TRUE(renderer->IsFrameComposed());
  renderer->Present();
  // Not composed, the back buffer keeps what it held.
  backend->ClearCalls();
  renderer->BeginFrame(true, 0);
  renderer->EndFrame(false, false);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(backend->Count("Clear"), 0);
  renderer->Present();
  // A background first: everything after it lands on the back buffer too,
  // and the end composes nothing.
  backend->ClearCalls();
  renderer->BeginFrame(true, 0);
  renderer->DrawScaledTexture(background, TMatrix3(), 0, 0, 320, 1.0f, 1.0f, true, TColorBytes{}, nullptr, false);
  Sprite(first, 0, 0.5f);
  renderer->FillRect(TRect(0, 0, 2, 2), 0xFF, 0.5f);
  EXPECT_TRUE(renderer->IsDrawingDirect());
  renderer->EndFrame(false, true);
  EXPECT_EQ(Draws(), (std::vector<std::string>(3, "DrawIndexedTriangles(0,6)")));
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);
  EXPECT_EQ(backend->Count("Clear"), 0);
  renderer->Present();
  // Any other first draw moves the frame to the render target, cleared as
  // BeginFrame clears it, and the end composes it as always.
  for (int kind = 0; kind < 4; ++kind) {
    backend->ClearCalls();
    renderer->BeginFrame(false, 0);
    if (kind == 0) Sprite(opaque, 0);  // opaque but small
    if (kind == 1)
      renderer->DrawScaledTexture(background, TMatrix3(), 0, 0, 320, 1.0f, 0.5f, false, TColorBytes{}, nullptr,
                                  false);  // half alpha
    if (kind == 2)
      renderer->DrawScaledTexture(background, TMatrix3::RotationZ(0.1f), 0, 0, 320, 1.0f, 1.0f, false,
                                  TColorBytes{}, nullptr, false);  // turned
    if (kind == 3) renderer->FillRect(TRect(0, 0, 320, 240), 0xFF, 1.0f);  // not a picture
    EXPECT_FALSE(renderer->IsDrawingDirect()) << kind;
    EXPECT_EQ(backend->GetRenderTarget(), renderer->GetCurrentRenderTarget()) << kind;
    EXPECT_EQ(backend->Texts("SetClearColor"), (std::vector<std::string>{"SetClearColor(0,0,0,0)"})) << kind;
    EXPECT_EQ(backend->Count("Clear"), 1) << kind;
    const size_t before = Draws().size();
    renderer->EndFrame(false, true);
    EXPECT_EQ(Draws().size(), before + 1 + (kind < 3 ? 1 : 0)) << kind;  // the sprite, then the composition
    renderer->Present();
  }
  renderer->GetTextureMemory().FreeTexture(background);
}

// Begun as composed, an unscaled frame stays on the back buffer whatever it
// draws: the back buffer is cleared as the render target would be, and the
// end closes it with one quad weighing the clear colour by one minus the
// back buffer's alpha.
TEST_F(SpriteBatchTest, AFrameBegunAsComposedStaysOnTheBackBufferAndIsClosedWithOneQuad) {
  backend->backBufferAlpha = true;
  Start(TSize(320, 240), TSize(320, 240));
  renderer->SetClearColor(0x000010);
  const std::vector<std::string> black{"SetClearColor(0,0,0,0)"};
  backend->ClearCalls();
  renderer->BeginFrame(false, 0, EFrameEnd::kComposed);
  EXPECT_EQ(backend->Count("Clear"), 0);
  Sprite(first, 0, 0.5f);
  renderer->FillRect(TRect(0, 0, 2, 2), 0xFF, 0.5f);
  EXPECT_TRUE(renderer->IsDrawingDirect());
  EXPECT_TRUE(renderer->IsClosingDirect());
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);
  EXPECT_EQ(backend->Texts("SetClearColor"), black);  // as the render target: begun without the clear colour
  EXPECT_EQ(backend->Count("Clear"), 1);
  renderer->EndFrame(false, false);  // composed all the same
  EXPECT_TRUE(renderer->IsFrameComposed());
  EXPECT_FALSE(renderer->IsClosingDirect());
  EXPECT_EQ(Draws(), (std::vector<std::string>(3, "DrawIndexedTriangles(0,6)")));  // sprite, rectangle, closing
  EXPECT_EQ(backend->Count("Framebuffer::Bind"), 0);
  EXPECT_EQ(backend->Count("Clear"), 1);
  const std::vector<std::string> blends = backend->Texts("SetBlendFunc");
  ASSERT_GE(blends.size(), 2u);
  EXPECT_EQ(blends[blends.size() - 2], "SetBlendFunc(8,7,1,7)");
  EXPECT_EQ(blends.back(), "SetBlendFunc(2,6,0,0)");
  renderer->Present();
  // An opaque cover needs no closing; nothing drawn is a plain clear.
  TTextureEntry* background = MakeEntry(*renderer, 320, 240, 10, 20, 30, true);
  backend->ClearCalls();
  renderer->BeginFrame(true, 0, EFrameEnd::kComposed);
  renderer->DrawScaledTexture(background, TMatrix3(), 0, 0, 320, 1.0f, 1.0f, false, TColorBytes{}, nullptr, false);
  Sprite(first, 0, 0.5f);
  EXPECT_FALSE(renderer->IsClosingDirect());
  renderer->EndFrame(false, true);
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_EQ(backend->Count("Clear"), 0);
  renderer->Present();
  backend->ClearCalls();
  renderer->BeginFrame(true, 0, EFrameEnd::kComposed);
  renderer->EndFrame(false, false);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(backend->Count("Clear"), 1);
  renderer->Present();
  // A layer split closes the first layer; the next start, not told, goes
  // through the render target and ends as EndFrame says.
  backend->ClearCalls();
  renderer->BeginFrame(false, 0, EFrameEnd::kComposed);
  Sprite(first, 0, 0.5f);
  renderer->EndFrame(false, true);
  EXPECT_EQ(Draws().size(), 2u);
  renderer->BeginFrame(false, 0);
  EXPECT_FALSE(renderer->IsDrawingDirect());
  EXPECT_EQ(backend->GetRenderTarget(), renderer->GetCurrentRenderTarget());
  Sprite(first, 0, 0.5f);
  backend->ClearCalls();
  renderer->EndFrame(false, false);
  EXPECT_EQ(backend->Count("Clear"), 0);  // the default pass once, over what the back buffer holds
  EXPECT_EQ(Draws().size(), 2u);
  renderer->Present();
  renderer->GetTextureMemory().FreeTexture(background);
}

// Scaled, a frame begun as composed goes through the render target and is
// composed at its end whatever EndFrame is told.
TEST_F(SpriteBatchTest, AScaledFrameBegunAsComposedIsComposedThroughTheRenderTarget) {
  backend->backBufferAlpha = true;
  Start(TSize(640, 480), TSize(320, 240));
  renderer->BeginFrame(true, 0, EFrameEnd::kComposed);
  EXPECT_FALSE(renderer->IsDrawingDirect());
  Sprite(first, 0, 0.5f);
  backend->ClearCalls();
  renderer->EndFrame(false, false);
  EXPECT_TRUE(renderer->IsFrameComposed());
  EXPECT_EQ(backend->Count("Clear"), 1);  // composing clears the back buffer
  renderer->Present();
}

TEST_F(SpriteBatchTest, ScaledFramesAndScriptPassesStillComposeThroughTheRenderTarget) {
  backend->backBufferAlpha = true;
  Start(TSize(640, 480), TSize(320, 240));  // scaled
  renderer->BeginFrame(true, 0);
  EXPECT_FALSE(renderer->IsDrawingDirect());
  EXPECT_EQ(backend->GetRenderTarget(), renderer->GetCurrentRenderTarget());
  renderer->EndFrame(false, true);
  renderer->Present();
  TSize render(640, 480);
  TRect viewport;
  renderer->ConfigureSurface(TSize(640, 480), render, viewport);
  renderer->BeginFrame(true, 0);
  EXPECT_TRUE(renderer->IsDrawingDirect());
  renderer->EndFrame(false, true);
  renderer->Present();
  TRenderPass pass;
  pass.compSrc = 2;
  ASSERT_TRUE(SetRenderPassList(0, {pass}));
  renderer->BeginFrame(true, 0);
  EXPECT_FALSE(renderer->IsDrawingDirect());
  renderer->EndFrame(false, true);
  renderer->Present();
  RenderPassConfig().lists[0] = {kDefaultRenderPass};
  renderer->BeginFrame(false, 1);  // a pass framebuffer
  EXPECT_FALSE(renderer->IsDrawingDirect());
  renderer->BeginFrame(false, 0);
  EXPECT_FALSE(renderer->IsDrawingDirect());  // not in the middle of the frame
  renderer->EndFrame(false, true);
  renderer->Present();
  renderer->BeginFrame(true, 0);
  EXPECT_FALSE(renderer->IsDrawingDirect());  // pass framebuffers were asked for
  renderer->EndFrame(false, true);
  renderer->Present();
}

// Pixels through the real GL back end: 500 overlapping sprites of three
// pages, translucent, some mirrored, scaled, turned, tinted or additive,
// with a rectangle in the middle.
class SpriteBatchGLTest : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    RenderPassConfig() = TRenderPassConfig{};
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(64, 64));
    TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(size, size, viewport));
    renderer->SetClearColor(0x302010);
    entries = {MakeEntry(*renderer, 12, 10, 255, 80, 0, false), MakeEntry(*renderer, 9, 9, 40, 255, 120, false),
               MakeEntry(*renderer, 16, 7, 60, 90, 255, false)};
    backgroundEntry = MakeEntry(*renderer, 64, 64, 90, 60, 30, true);
  }
  void TearDown() override {
    if (renderer) {
      for (TTextureEntry* entry : entries)
        if (entry) renderer->GetTextureMemory().FreeTexture(entry);
      if (backgroundEntry) renderer->GetTextureMemory().FreeTexture(backgroundEntry);
      renderer.reset();
    }
    RenderPassConfig() = TRenderPassConfig{};
  }

  // One frame of the scene; the back buffer afterwards (RGB, top row
  // first). Unbatched, every sprite is drawn on its own; `end` is what the
  // frame's start is told.
  std::vector<uint8_t> Frame(bool unbatched, bool direct, bool background, int64_t* drawCalls = nullptr,
                             EFrameEnd end = EFrameEnd::kAny, bool useClearColor = true) {
    backend->backBufferAlpha = direct;
    TGLCallCounter counter;
    renderer->BeginFrame(useClearColor, 0, end);
    EXPECT_EQ(renderer->IsDrawingDirect(), direct);
    if (background)
      renderer->DrawScaledTexture(backgroundEntry, TMatrix3(), 0, 0, 64, 1.0f, 1.0f, false, TColorBytes{}, nullptr,
                                  false);
    for (int i = 0; i < 500; ++i) {
      TTextureEntry* entry = entries[size_t((i / 25 + i / 60) % 3)];
      const float x = float((i * 13) % 60) - 8.0f + float(i % 4) * 0.25f;
      const float y = float((i * 29) % 60) - 6.0f + float(i % 3) * 0.5f;
      TMatrix3 m;
      if (i % 13 == 0) m = TMatrix3::Multiply(TMatrix3::Translation(20, 20), TMatrix3::RotationZ(0.3f));
      TColorBytes color;
      if (i % 41 == 0) color = TColorBytes{255, 128, 64, 255};
      renderer->DrawScaledTexture(entry, m, x, y, float(entry->width), i % 9 == 0 ? 1.5f : 1.0f,
                                  i % 37 == 0 ? 0.5f : 1.0f, i % 5 == 0, color, nullptr, i % 53 == 0);
      if (unbatched) renderer->FlushSprites();
      if (i == 250) renderer->FillRect(TRect(10, 10, 30, 20), 0xFFFFFF, 0.25f);
    }
    EXPECT_EQ(renderer->IsDrawingDirect(), direct && (background || end == EFrameEnd::kComposed));
    renderer->EndFrame(false, true);
    if (drawCalls) *drawCalls = counter.Count("DrawElements");
    return ReadBackBuffer();
  }

  std::unique_ptr<TGraphicsInterface> renderer;
  std::array<TTextureEntry*, 3> entries{};
  TTextureEntry* backgroundEntry = nullptr;
};

TEST_F(SpriteBatchGLTest, BatchedSpritesAndTheDirectFrameGiveTheSamePicture) {
  int64_t batchedCalls = 0, unbatchedCalls = 0;
  // As before: one by one, through the render target.
  const std::vector<uint8_t> composed = Frame(true, false, false, &unbatchedCalls);
  renderer->Present();
  const std::vector<uint8_t> batched = Frame(false, false, false, &batchedCalls);
  renderer->Present();
  // Begun on the back buffer, moved to the render target by the first sprite.
  const std::vector<uint8_t> moved = Frame(false, true, false);
  renderer->Present();
  // Over a background: through the render target, and on the back buffer.
  const std::vector<uint8_t> scene = Frame(true, false, true);
  renderer->Present();
  const std::vector<uint8_t> sceneDirect = Frame(false, true, true);
  renderer->Present();
  // Begun as composed: on the back buffer throughout, closed at the end.
  const std::vector<uint8_t> closed = Frame(false, true, false, nullptr, EFrameEnd::kComposed);
  renderer->Present();
  const std::vector<uint8_t> sceneClosed = Frame(false, true, true, nullptr, EFrameEnd::kComposed);
  renderer->Present();
  // The render target cleared to black, composed over the clear colour.
  const std::vector<uint8_t> blackStart = Frame(false, false, false, nullptr, EFrameEnd::kAny, false);
  renderer->Present();
  const std::vector<uint8_t> blackStartClosed = Frame(false, true, false, nullptr, EFrameEnd::kComposed, false);
  renderer->Present();
  EXPECT_TRUE(closed == composed);
  EXPECT_TRUE(sceneClosed == scene);
  EXPECT_TRUE(blackStartClosed == blackStart);
  EXPECT_FALSE(blackStart == composed);
  EXPECT_LT(batchedCalls * 4, unbatchedCalls) << batchedCalls << " against " << unbatchedCalls;
  EXPECT_TRUE(batched == composed);
  EXPECT_TRUE(moved == composed);
  EXPECT_TRUE(sceneDirect == scene);
  EXPECT_FALSE(scene == composed);
  // Over black the closing quad weighs by destination alpha alone.
  renderer->SetClearColor(0x000000);
  const std::vector<uint8_t> blackComposed = Frame(false, false, false);
  renderer->Present();
  const std::vector<uint8_t> blackClosed = Frame(false, true, false, nullptr, EFrameEnd::kComposed);
  renderer->Present();
  EXPECT_TRUE(blackClosed == blackComposed);
  EXPECT_FALSE(blackComposed == composed);
  reference_image::ExpectMatchesReference(composed, TGLTestContext::kWidth, TGLTestContext::kHeight, 3,
                                          std::string(PEL_TEST_BINARY_DIR) + "/graphicslib_sprites_500.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/graphicslib/sprites_500.png",
                                          {.level = 2, .maxFarSamples = 0});
}

// Small pictures share an atlas page: sprites of two of them in turn go out
// in one draw call, with the pixels the same pictures give on pages of their
// own, filtered (scaled between pixels, turned) or nearest. The gutter
// around each slot is what the edges sample: every pixel is the background
// or one picture's own colour, never a mix with its neighbour on the page.
TEST_F(SpriteBatchGLTest, PicturesSharingAnAtlasPageDrawInOneCallAndSampleNoNeighbour) {
  const std::vector<uint8_t> red = Picture(8, 8, 255, 0, 0, true);
  const std::vector<uint8_t> green = Picture(8, 8, 0, 255, 0, true);
  // One frame of five sprites, red and green in turn, on one shared page or
  // on pages of their own; the back buffer and the draw calls.
  auto frame = [&](bool shared, int32_t filter, int64_t* draws) {
    TTextureMemory& memory = renderer->GetTextureMemory();
    memory.SetSharedPictureLimit(shared ? TTextureMemory::kSharedPictureLimit : 0);
    renderer->SetTextureFilters(filter, filter);
    TTextureEntry* a = nullptr;
    TTextureEntry* b = nullptr;
    EXPECT_TRUE(memory.CreateTexture(a, red.data(), 8, 8, 4, 32, false));
    EXPECT_TRUE(memory.CreateTexture(b, green.data(), 8, 8, 4, 32, false));
    const int32_t page = a->GetPieces()[0]->pageIndex;
    EXPECT_EQ(page == b->GetPieces()[0]->pageIndex, shared);
    backend->backBufferAlpha = false;
    TGLCallCounter counter;
    renderer->BeginFrame(true, 0);
    for (int i = 0; i < 5; ++i) {
      TTextureEntry* entry = i % 2 == 0 ? a : b;
      TMatrix3 m;
      if (i == 4) m = TMatrix3::Multiply(TMatrix3::Translation(40, 44), TMatrix3::RotationZ(0.4f));
      const float x = i == 4 ? -6.0f : 1.5f + float(i) * 15.5f, y = i == 4 ? -6.0f : 4.25f + float(i) * 3.0f;
      renderer->DrawScaledTexture(entry, m, x, y, 8, 1.75f, 1.0f, i == 1, TColorBytes{}, nullptr, false);
    }
    renderer->EndFrame(false, true);
    *draws = counter.Count("DrawElements");
    std::vector<uint8_t> pixels = ReadBackBuffer();
    renderer->Present();
    memory.FreeTexture(a);
    memory.FreeTexture(b);
    if (shared) {
      EXPECT_EQ(memory.GetTexturePageList()[size_t(page)]->pageTexture, nullptr);
    }
    return pixels;
  };
  for (int32_t filter : {0, 1}) {
    SCOPED_TRACE(filter == 0 ? "linear" : "nearest");
    int64_t sharedDraws = 0, ownDraws = 0;
    const std::vector<uint8_t> own = frame(false, filter, &ownDraws);
    const std::vector<uint8_t> shared = frame(true, filter, &sharedDraws);
    EXPECT_EQ(sharedDraws, ownDraws - 4);
    EXPECT_TRUE(shared == own);
    int32_t mixed = 0, redPixels = 0, greenPixels = 0;
    for (size_t i = 0; i < shared.size(); i += 3) {
      const uint8_t* px = &shared[i];
      const bool background = px[0] == 0x10 && px[1] == 0x20 && px[2] == 0x30;
      const bool isRed = px[0] == 255 && px[1] == 0 && px[2] == 0;
      const bool isGreen = px[0] == 0 && px[1] == 255 && px[2] == 0;
      redPixels += isRed;
      greenPixels += isGreen;
      mixed += !background && !isRed && !isGreen;
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(redPixels, 3 * 14 * 14 - 60);
    EXPECT_GT(greenPixels, 2 * 14 * 14 - 40);
  }
  renderer->SetTextureFilters(0, 0);
}

// Sprites on whole pixels, one texel a pixel and upright (mirrored or not)
// are sampled nearest, which gives the texels any filter gives there: the
// picture is that of the general path, which samples as the texture was
// made. A sprite between pixels afterwards is filtered again, and a scroll
// between pixels keeps the filter.
TEST_F(SpriteBatchGLTest, SpritesLandingTexelOnPixelGiveTheFilteredPicture) {
  // One frame begun as composed; the TexParameteri calls in `texParameters`.
  auto frame = [&](bool general, bool direct, float scrollX, float scrollY, int64_t* texParameters) {
    backend->backBufferAlpha = direct;
    TGLCallCounter counter;
    renderer->BeginFrame(true, 0, EFrameEnd::kComposed);
    EXPECT_EQ(renderer->IsDrawingDirect(), direct);
    renderer->SetProjection(scrollX, scrollY);
    for (int i = 0; i < 90; ++i) {
      TTextureEntry* entry = entries[size_t(i / 30)];
      const float x = float((i * 13) % 74) - 10.0f;
      const float y = float((i * 29) % 74) - 8.0f;
      const float w = float(entry->width), h = float(entry->height);
      const bool mirrored = i % 3 == 0;
      if (general)
        renderer->DrawTexture(entry, TMatrix3(), TRect(0, 0, entry->width, entry->height), x, y, w, h, 1.0f, mirrored,
                              TColorBytes{}, nullptr, false);
      else
        renderer->DrawScaledTexture(entry, TMatrix3(), x, y, w, 1.0f, 1.0f, mirrored, TColorBytes{}, nullptr, false);
    }
    const float w = float(entries[0]->width), h = float(entries[0]->height);
    if (general)
      renderer->DrawTexture(entries[0], TMatrix3(), TRect(0, 0, entries[0]->width, entries[0]->height), 20.5f,
                            30.25f, w, h, 1.0f, false, TColorBytes{}, nullptr, false);
    else
      renderer->DrawScaledTexture(entries[0], TMatrix3(), 20.5f, 30.25f, w, 1.0f, 1.0f, false, TColorBytes{}, nullptr,
                                  false);
    renderer->EndFrame(false, true);
    if (texParameters) *texParameters = counter.Count("TexParameteri");
    std::vector<uint8_t> pixels = ReadBackBuffer();
    renderer->Present();
    return pixels;
  };
  struct TCase {
    const char* name;
    bool direct;
    float scrollX, scrollY;
    bool nearest;
  };
  const TCase cases[] = {
      {"render target", false, 0.0f, 0.0f, true},
      {"back buffer", true, 0.0f, 0.0f, true},
      {"whole-pixel scroll", false, 3.0f, -2.0f, true},
      {"scroll between pixels", true, 0.5f, 0.0f, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // First the general path, which leaves every texture sampled as made.
    const std::vector<uint8_t> filtered = frame(true, c.direct, c.scrollX, c.scrollY, nullptr);
    int64_t texParameters = 0;
    const std::vector<uint8_t> sprites = frame(false, c.direct, c.scrollX, c.scrollY, &texParameters);
    EXPECT_TRUE(sprites == filtered);
    // Nearest for the three pages, the filter back for the one between pixels.
    EXPECT_EQ(texParameters, c.nearest ? 8 : 0);
  }
}

// A frame begun as composed whose sprites all leave alpha 0 or 1 (opaque and
// transparent-black texels, texel for pixel, at full alpha) is left as it
// is: composing would give the same pixels, which the frame through the
// render target shows, with one draw fewer. Whatever may leave alpha in
// between brings the closing back.
TEST_F(SpriteBatchGLTest, SpritesLeavingAlphaZeroOrOneNeedNoClosing) {
  const std::vector<TTextureEntry*> discs = {MakeEntry(*renderer, Disc(11, 11, 200, 40, 30), 11, 11),
                                             MakeEntry(*renderer, Disc(14, 9, 20, 90, 220), 14, 9)};
  enum EExtra { kNothing, kTinted, kHalfAlpha, kSoft, kAdditive, kRectangle, kBetweenPixels, kBlackStart };
  // One frame of overlapping discs plus the extra; the back buffer and the
  // draw calls.
  auto frame = [&](bool direct, EExtra extra, int64_t* draws) {
    backend->backBufferAlpha = direct;
    TGLCallCounter counter;
    renderer->BeginFrame(extra != kBlackStart, 0, EFrameEnd::kComposed);
    EXPECT_EQ(renderer->IsDrawingDirect(), direct);
    for (int i = 0; i < 60; ++i) {
      TTextureEntry* entry = discs[size_t(i / 20 % 2)];
      const float x = float((i * 13) % 70) - 6.0f, y = float((i * 29) % 70) - 5.0f;
      const TColorBytes color = extra == kTinted && i % 7 == 0 ? TColorBytes{255, 128, 64, 255} : TColorBytes{};
      renderer->DrawScaledTexture(entry, TMatrix3(), x, y, float(entry->width), 1.0f, 1.0f, i % 3 == 0, color,
                                  nullptr, false);
      if (i != 30) continue;
      if (extra == kHalfAlpha || extra == kAdditive)
        renderer->DrawScaledTexture(discs[0], TMatrix3(), 20, 20, 11, 1.0f, 0.5f, false, TColorBytes{}, nullptr,
                                    extra == kAdditive);
      if (extra == kSoft)
        renderer->DrawScaledTexture(entries[0], TMatrix3(), 20, 20, 12, 1.0f, 1.0f, false, TColorBytes{}, nullptr,
                                    false);
      if (extra == kRectangle) renderer->FillRect(TRect(10, 10, 20, 20), 0xFFFFFF, 1.0f);
      if (extra == kBetweenPixels)
        renderer->DrawScaledTexture(discs[1], TMatrix3(), 20.5f, 20, 14, 1.0f, 1.0f, false, TColorBytes{}, nullptr,
                                    false);
    }
    renderer->EndFrame(false, true);
    *draws = counter.Count("DrawElements");
    std::vector<uint8_t> pixels = ReadBackBuffer();
    renderer->Present();
    return pixels;
  };
  struct TCase {
    const char* name;
    EExtra extra;
    bool closed;
  };
  const TCase cases[] = {
      {"discs", kNothing, false},
      {"some tinted", kTinted, false},
      {"one at half alpha", kHalfAlpha, true},
      {"a soft picture", kSoft, true},
      {"an additive one", kAdditive, true},
      {"a rectangle", kRectangle, true},
      {"one between pixels", kBetweenPixels, true},
      {"begun black under a clear colour", kBlackStart, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t composedDraws = 0, directDraws = 0;
    const std::vector<uint8_t> composed = frame(false, c.extra, &composedDraws);
    const std::vector<uint8_t> direct = frame(true, c.extra, &directDraws);
    EXPECT_TRUE(direct == composed);
    // Through the render target one quad composes; on the back buffer one
    // closes, or none.
    EXPECT_EQ(directDraws, composedDraws - (c.closed ? 0 : 1));
  }
  for (TTextureEntry* entry : discs) renderer->GetTextureMemory().FreeTexture(entry);
}

}  // namespace
