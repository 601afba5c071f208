// Screen capture: the hold/force state machine, row order into a texture,
// and window mode on the test window.
#include <gtest/gtest.h>

#include <memory>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// Answers ReadPixels with rows numbered from the bottom: every byte of row r
// is `frame` × 16 + r.
class TRowBackend : public TRecordingBackend {
 public:
  // The base call comes first because the loop then overwrites whatever it left in `out`. Rows are
  // packed without padding, so a picture 4 wide has 12 bytes a row. With `frame` 2, row 1 is
  // filled with 33. Rows of neighbouring frames stay distinct only up to 16 rows.
  bool ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* out) override {
    TRecordingBackend::ReadPixels(x, y, w, h, out);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t i = 0; i < w * 3; ++i) out[size_t(r) * size_t(w) * 3 + size_t(i)] = uint8_t(frame * 16 + r);
    return true;
  }
  int frame = 0;
};

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
    TSize render(4, 3);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(TSize(4, 3), render, viewport));
  }
  // `installed` takes ownership of this pointer, so the fixture must not delete it. The member
  // order matters: `installed` needs `backend` set before it, and `renderer`, declared last, is
  // destroyed first, while its back end still exists.
  TRowBackend* backend = new TRowBackend;
  TProcessWideScope<TGraphicsSubSystem> installed{std::unique_ptr<TGraphicsSubSystem>(backend)};
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(ScreenCaptureTest, HeldCaptureKeepsItsImageUntilAForcedRelease) {
  backend->frame = 1;
  renderer->CaptureScreen(true);
  ASSERT_TRUE(renderer->GetScreenPicture().IsLoaded());
  EXPECT_EQ(renderer->GetScreenPicture().width, 4);
  EXPECT_EQ(renderer->GetScreenPicture().rgb[0], 16);
  // A fresh read would now put 32 into the first byte. Finding 16 below shows that the held
  // picture was not replaced.
  backend->frame = 2;
  renderer->CaptureScreen(false);
  EXPECT_EQ(renderer->GetScreenPicture().rgb[0], 16);
  // Without force, a release leaves a held capture alone.
  renderer->ReleaseScreenCapture(false);
  EXPECT_TRUE(renderer->GetScreenPicture().IsLoaded());
  // A resize reallocates the capture blocks; the held image is a copy.
  TSize render(8, 6);
  TRect viewport;
  renderer->ConfigureSurface(TSize(8, 6), render, viewport);
  // Still 36 bytes for 4 × 3 pixels; a picture of the new surface would have 144.
  EXPECT_EQ(renderer->GetScreenPicture().rgb.size(), 4u * 3u * 3u);
  EXPECT_EQ(renderer->GetScreenPicture().rgb[0], 16);
  renderer->ReleaseScreenCapture(true);
  EXPECT_FALSE(renderer->GetScreenPicture().IsLoaded());
  EXPECT_FALSE(renderer->IsScreenCaptureHeld());

  // A capture that is not held goes with an ordinary release, which also shows that the forced one
  // ended the hold.
  renderer->CaptureScreen(false);
  EXPECT_TRUE(renderer->GetScreenPicture().IsLoaded());
  renderer->ReleaseScreenCapture(false);
  EXPECT_FALSE(renderer->GetScreenPicture().IsLoaded());
}

TEST_F(ScreenCaptureTest, CaptureToTextureTurnsTheRowsTopDown) {
  backend->frame = 0;
  TTextureEntry* entry = nullptr;
  ASSERT_TRUE(renderer->CaptureScreenToTexture(entry));
  ASSERT_NE(entry, nullptr);
  auto* texture = static_cast<TRecordingTexture*>(renderer->GetTextureMemory().GetEntryTexture(entry));
  ASSERT_NE(texture, nullptr);
  // The picture may sit anywhere on its page, so texels are addressed from the piece's corner and
  // not from 0, 0.
  const TTexturePiece& piece = *entry->GetPieces().front();
  // Captured bottom row first (rows 0, 1, 2); the texture's top row is row 2.
  EXPECT_EQ(texture->Texel(piece.pageX0, piece.pageY0, 0), 2);
  EXPECT_EQ(texture->Texel(piece.pageX0, piece.pageY0 + 1, 0), 1);
  EXPECT_EQ(texture->Texel(piece.pageX0, piece.pageY0 + 2, 0), 0);
  renderer->GetTextureMemory().FreeTexture(entry);
  // Captures into pictures: tests/media/CapturedPictureTest.cpp.
}

using WindowModeTest = TGLTest;

TEST_F(WindowModeTest, WindowSizeWhileFullScreenIsKeptAndAnsweredTrue) {
  TGraphicsInterface renderer(false, 1, false, false, false, TSize(64, 64));
  EXPECT_FALSE(renderer.IsFullscreen());
  EXPECT_TRUE(renderer.SetWindowSize(60, 50));
  EXPECT_EQ(renderer.GetStoredWindowSize(), TSize(60, 50));
  SDL_SetWindowFullscreen(context->Window(), SDL_WINDOW_FULLSCREEN);
  // The checks below need a window that really went full screen, which the window system may
  // decline.
  if (!renderer.IsFullscreen()) GTEST_SKIP() << "this X server gives no full-screen window";
  // The call reports success, yet 60 × 50 stays stored for the way back.
  EXPECT_TRUE(renderer.SetWindowSize(100, 100));
  EXPECT_EQ(renderer.GetStoredWindowSize(), TSize(60, 50));
  renderer.ToggleFullscreen();  // back to the stored size
  EXPECT_FALSE(renderer.IsFullscreen());
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(context->Window(), &w, &h);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 50);
  // The window belongs to the test context, so it gets its usual size back.
  SDL_SetWindowSize(context->Window(), TGLTestContext::kWidth, TGLTestContext::kHeight);
}

}  // namespace
