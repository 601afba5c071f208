// Scaled pictures: queued at once, rendered at the next frame start into a
// page of their scaled size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

class ScaledTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(320, 240));
    TSize render(320, 240);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(render, render, viewport));
  }
  // The pixel buffer is gone when this returns, before BeginFrame renders the job. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  TTextureEntry* Queue(int32_t w, int32_t h, float scale) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 200);
    TTextureEntry* entry = nullptr;
    EXPECT_TRUE(renderer->QueueScaledTexture(entry, pixels.data(), w, h, 4, w * 4, scale));
    return entry;
  }
  // Declared before the renderer, so it is set up first and taken down last, and the renderer does
  // not outlive its back end. The pointer below is read from it and so has to follow it.
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(ScaledTexturesTest, PictureGetsAPageOfItsScaledSizeAtTheNextFrame) {
  TTextureEntry* entry = Queue(100, 50, 1.5f);
  // Queueing hands out the entry at once, but its piece and page come only with BeginFrame.
  EXPECT_TRUE(entry->GetPieces().empty());
  const int32_t pagesBefore = renderer->GetTextureMemory().GetTexturePageCount();
  renderer->BeginFrame(false, 0);
  ASSERT_EQ(entry->GetPieces().size(), 1u);
  // 100x50 at 1.5 gives 150x75, and the single piece reaches to the far edges of a page of just
  // that size.
  const TTexturePiece& piece = *entry->GetPieces().front();
  EXPECT_EQ(piece.pageX1, 150);
  EXPECT_EQ(piece.pageY1, 75);
  EXPECT_EQ(piece.sourceX1, 150);
  EXPECT_EQ(renderer->GetTextureMemory().GetTexturePageCount(), pagesBefore + 1);
  TTexture* texture = renderer->GetTextureMemory().GetEntryTexture(entry);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 150);
  EXPECT_EQ(texture->GetHeight(), 75);
  // The intermediate rendering was twice the picture's size, cleared first.
  bool doubled = false;
  // Create takes three flags before width and height, so the size is in arguments 3 and 4. It is 2
  // * 100 by 2 * 50, twice the source and not the scaled 150x75.
  for (const auto& call : backend->Calls())
    doubled |= call.name == "Framebuffer::Create" && call.args[3] == 200 && call.args[4] == 100;
  EXPECT_TRUE(doubled);
  EXPECT_EQ(renderer->GetScaledTextureJobCount(), 0);
  renderer->GetTextureMemory().FreeTexture(entry);
}

TEST_F(ScaledTexturesTest, SizesTruncateAndNothingIsLeftOfFreedOrEmptyJobs) {
  TTextureEntry* small = Queue(10, 10, 0.3f);
  TTextureEntry* nothing = Queue(10, 10, 0.01f);
  TTextureEntry* freed = Queue(20, 20, 2.0f);
  // Freeing an entry that still waits takes its job out of the queue, leaving two of three.
  renderer->GetTextureMemory().FreeTexture(freed);
  EXPECT_EQ(renderer->GetScaledTextureJobCount(), 2);
  const int32_t pagesBefore = renderer->GetTextureMemory().GetTexturePageCount();
  renderer->BeginFrame(false, 0);
  // 10 * 0.3 gives 3 and 10 * 0.01 gives 0, so the second picture gets no piece and the page count
  // rises by one only.
  ASSERT_EQ(small->GetPieces().size(), 1u);
  EXPECT_EQ(small->GetPieces().front()->pageX1, 3);
  EXPECT_EQ(small->GetPieces().front()->pageY1, 3);
  EXPECT_TRUE(nothing->GetPieces().empty());
  EXPECT_EQ(renderer->GetTextureMemory().GetTexturePageCount(), pagesBefore + 1);
  TTextureEntry* noPixels = nullptr;
  // Without pixels the call succeeds but queues nothing.
  EXPECT_TRUE(renderer->QueueScaledTexture(noPixels, nullptr, 5, 5, 4, 20, 2.0f));
  EXPECT_EQ(renderer->GetScaledTextureJobCount(), 0);
  renderer->GetTextureMemory().FreeTexture(small);
  renderer->GetTextureMemory().FreeTexture(nothing);
  renderer->GetTextureMemory().FreeTexture(noPixels);
}

// A back end whose frame buffers cannot hand their colour over.
class TNoDetachBackend : public TRecordingBackend {
 public:
  class TNoDetachFramebuffer : public TFramebuffer {
   public:
    bool IsCreated() const override { return created; }
    void CreateMultisampled(bool, bool, int32_t w, int32_t h) override { Create(false, false, false, w, h); }
    // Keeps the size and reports itself created, so that rendering can go on up to
    // DetachColorTexture, which then yields nothing.
    void Create(bool, bool, bool, int32_t w, int32_t h) override {
      mWidth = w;
      mHeight = h;
      created = true;
    }
    void Bind() override {}
    void BindColorTexture(int32_t) override {}
    void BindDepthTexture(int32_t) override {}
    void BlitTo(TFramebuffer*) override {}
    void GenerateMipmaps() override {}
    void ReadPixels(uint8_t*) override {}
    std::unique_ptr<TTexture> DetachColorTexture() override { return nullptr; }
    bool created = false;
  };
  std::unique_ptr<TFramebuffer> NewFramebuffer() override { return std::make_unique<TNoDetachFramebuffer>(); }
};

TEST(ScaledTexturesNoDetachTest, NullColourTextureGivesNoPage) {
  {
    // The scope comes before the renderer, so the back end is there for Init and outlasts the
    // renderer.
    TProcessWideScope<TGraphicsSubSystem> backend(std::make_unique<TNoDetachBackend>());
    TGraphicsInterface renderer(false, 1, false, false, false, TSize(64, 64));
    TSize render(64, 64);
    TRect viewport;
    ASSERT_TRUE(renderer.Init(render, render, viewport));
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    TTextureEntry* entry = nullptr;
    ASSERT_TRUE(renderer.QueueScaledTexture(entry, pixels.data(), 8, 8, 4, 32, 2.0f));
    const int32_t pages = renderer.GetTextureMemory().GetTexturePageCount();
    renderer.BeginFrame(false, 0);
    // The entry comes through the failed hand-over without a piece, and is still freed like any
    // other.
    EXPECT_TRUE(entry->GetPieces().empty());
    EXPECT_EQ(renderer.GetTextureMemory().GetTexturePageCount(), pages);
    renderer.GetTextureMemory().FreeTexture(entry);
  }
}

using ScaledTexturesGLTest = TGLTest;

TEST_F(ScaledTexturesGLTest, TransparentAreasStayTransparent) {
  TGraphicsInterface renderer(true, 1, false, false, false, TSize(64, 64));
  TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(size, size, viewport));
  // Left half opaque red, right half transparent.
  std::vector<uint8_t> pixels(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      pixels[size_t(y * 16 + x) * 4 + 0] = 255;
      pixels[size_t(y * 16 + x) * 4 + 3] = 255;
    }
  TTextureEntry* entry = nullptr;
  // A scale of 1 keeps the size at 16x16, so texels can be compared by their own coordinates.
  ASSERT_TRUE(renderer.QueueScaledTexture(entry, pixels.data(), 16, 16, 4, 64, 1.0f));
  renderer.BeginFrame(false, 0);
  ASSERT_EQ(entry->GetPieces().size(), 1u);
  TTexture* texture = renderer.GetTextureMemory().GetEntryTexture(entry);
  ASSERT_NE(texture, nullptr);
  // glGetTexImage reads the texture bound to the active unit.
  texture->Bind(0);
  // Filled with 7 so that a read which writes nothing fails: the sum of four would be 28, not 0.
  std::vector<uint8_t> back(16 * 16 * 4, 7);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  // Columns 14 and 2 lie well away from the edge at x 8, where filtering could mix the halves. In
  // the transparent half the colour has to be zero as well as the alpha.
  for (int y : {0, 8, 15}) {
    const uint8_t* transparent = &back[size_t(y * 16 + 14) * 4];
    EXPECT_EQ(transparent[0] + transparent[1] + transparent[2] + transparent[3], 0) << y;
    const uint8_t* opaque = &back[size_t(y * 16 + 2) * 4];
    EXPECT_EQ(opaque[0], 255) << y;
    EXPECT_EQ(opaque[3], 255) << y;
  }
  renderer.EndFrame(false, false);
  renderer.GetTextureMemory().FreeTexture(entry);
}

}  // namespace
