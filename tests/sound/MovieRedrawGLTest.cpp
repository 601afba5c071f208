// A self-painting movie pass on llvmpipe after the render size changed: the
// picture on screen is drawn again at once, letterboxed into the new size,
// where a pass would otherwise wait for the next picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "sound/movie/MoviePlayer.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/sound/MovieTestSupport.h"
// The leak-checker suppressions of the X and Mesa libraries (one copy per
// test program).
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

constexpr int kSide = 16;

// A red 16x16 picture of a planar YUV 4:2:0 frame at the head of the queue,
// its buffer allocated as the main thread allocates one and filled as the
// decoder thread fills it.
void QueueRedPicture(TMoviePlayer& player) {
  TMovieFrame* slot = player.pictureQueue.PeekWritable();
  ASSERT_NE(slot, nullptr);
  slot->width = kSide;
  slot->height = kSide;
  slot->pictureFormat = AV_PIX_FMT_YUV420P;
  MovieAllocPicture(&player);
  ASSERT_NE(slot->picture, nullptr);
  std::vector<uint8_t> planes(kSide * kSide * 3 / 2);
  std::fill(planes.begin(), planes.begin() + kSide * kSide, uint8_t(81));                          // luma
  std::fill(planes.begin() + kSide * kSide, planes.begin() + kSide * kSide * 5 / 4, uint8_t(90));  // blue difference
  std::fill(planes.begin() + kSide * kSide * 5 / 4, planes.end(), uint8_t(240));
  ConvertVideoPlanesToBgra(planes.data(), kSide, kSide, slot->picture->data[0]);
  slot->pts = 0.0;
  slot->duration = 0.04;
  slot->serial = player.videoPackets.Serial();
  player.pictureQueue.Push();
  player.pictureIsBgra = true;
}

// One self-painting pass, ended (answering false) when it has not drawn
// within `milliseconds`.
bool PassWithin(TMoviePlayer& player, int milliseconds) {
  std::atomic<bool> done{false};
  std::thread watch([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!done) player.quitRequested = true;
  });
  const bool drawn = MovieUpdatePass(&player, false);
  done = true;
  watch.join();
  player.quitRequested = false;
  return drawn;
}

// The render target's pixel at (x, y) as RGBA.
std::vector<uint8_t> RenderPixel(TGraphicsInterface& renderer, int32_t x, int32_t y) {
  TFramebuffer* target = renderer.GetCurrentRenderTarget();
  if (!target) return {};
  static_cast<TFramebufferGL*>(target)->Bind();
  std::vector<uint8_t> rgba(size_t(renderer.GetRenderWidth()) * size_t(renderer.GetRenderHeight()) * 4);
  target->ReadPixels(rgba.data());
  const size_t at = (size_t(y) * size_t(renderer.GetRenderWidth()) + size_t(x)) * 4;
  return {rgba.begin() + long(at), rgba.begin() + long(at) + 4};
}

bool IsRed(const std::vector<uint8_t>& rgba) { return rgba.size() == 4 && rgba[0] > 200 && rgba[1] < 60 && rgba[2] < 60; }
bool IsBlack(const std::vector<uint8_t>& rgba) { return rgba.size() == 4 && rgba[0] < 20 && rgba[1] < 20 && rgba[2] < 20; }

class MovieRedrawGLTest : public TGLTest {};

TEST_F(MovieRedrawGLTest, AfterTheRenderSizeChangesThePictureIsDrawnAgainAtOnce) {
  // Render sizes other than the window's, so that frames go through the
  // render target, which keeps them to be read back.
  TGraphicsInterface renderer(false, 1, false, false, false, TSize(TGLTestContext::kWidth, TGLTestContext::kHeight));
  const TSize surface(TGLTestContext::kWidth, TGLTestContext::kHeight);
  TSize render(32, 32);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(surface, render, viewport));
  TProcessWideScope<TGraphicsInterface> installed(&renderer);
  movietest::TQueuedPlayer queued;
  TMoviePlayer& player = queued.player;
  player.subtitleStreamIndex = -1;
  QueueRedPicture(player);
  player.surface = renderer.CreateVideoSurface(kSide, kSide, true);

  ASSERT_TRUE(PassWithin(player, 5000)) << "the first picture is shown";
  EXPECT_TRUE(IsRed(RenderPixel(renderer, 16, 16)));
  EXPECT_FALSE(PassWithin(player, 300)) << "at the same size a pass waits for the next picture";

  render = TSize(64, 32);
  renderer.ConfigureSurface(surface, render, viewport);
  ASSERT_EQ(renderer.GetRenderWidth(), 64);
  ASSERT_TRUE(PassWithin(player, 5000)) << "after the change the picture is drawn again";
  EXPECT_TRUE(IsRed(RenderPixel(renderer, 32, 16))) << "the picture, letterboxed in the middle";
  EXPECT_TRUE(IsBlack(RenderPixel(renderer, 4, 16))) << "beside it the cleared frame";
  EXPECT_EQ(player.pictureQueue.PeekLast()->pts, 0.0) << "the same picture";

  renderer.FreeVideoSurface(player.surface);
  player.surface = nullptr;
}

}  // namespace
