// A self-painting movie pass on llvmpipe after the render size changed: the
// picture on screen is drawn again at once, letterboxed into the new size,
// where a pass would otherwise wait for the next picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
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
}

// A red 16x16 frame of the format queued through the decoder's path, the
// allocation events answered as the main thread answers them.
void QueueRedFrame(TMoviePlayer& player, AVPixelFormat format, double pts) {
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  frame->format = format;
  frame->width = kSide;
  frame->height = kSide;
  ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
  const int chroma = format == AV_PIX_FMT_YUV444P ? kSide : kSide / 2;
  const uint8_t values[3] = {81, 90, 240};
  for (int plane = 0; plane < 3; ++plane) {
    const int side = plane ? chroma : kSide;
    for (int y = 0; y < side; ++y) std::fill_n(frame->data[plane] + y * frame->linesize[plane], side, values[plane]);
  }
  auto decoder = std::async(std::launch::async, [&] {
    return MovieQueuePicture(&player, frame, pts, 0.04, 0, player.videoPackets.Serial());
  });
  while (decoder.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    TMovieEvent event;
    while (MoviePopEvent(&player, &event))
      if (event.type == kMovieEventAllocate) MovieAllocPicture(&player);
  }
  EXPECT_EQ(decoder.get(), 0);
  av_frame_free(&frame);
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

// Render sizes other than the window's, so that frames go through the
// render target, which keeps them to be read back; a player without threads
// over it, without subtitles.
struct TRedrawSetup {
  explicit TRedrawSetup(TSize render)
      : renderer(false, 1, false, false, false, TSize(TGLTestContext::kWidth, TGLTestContext::kHeight)) {
    TRect viewport;
    initialised = renderer.Init(surface, render, viewport);
    installed.emplace(&renderer);
    queued.player.subtitleStreamIndex = -1;
  }
  ~TRedrawSetup() {
    renderer.FreeVideoSurface(queued.player.surface);
    queued.player.surface = nullptr;
  }
  const TSize surface{TGLTestContext::kWidth, TGLTestContext::kHeight};
  TGraphicsInterface renderer;
  bool initialised = false;
  std::optional<TProcessWideScope<TGraphicsInterface>> installed;
  movietest::TQueuedPlayer queued;
};

TEST_F(MovieRedrawGLTest, AfterTheRenderSizeChangesThePictureIsDrawnAgainAtOnce) {
  TSize render(32, 32);
  TRedrawSetup setup(render);
  ASSERT_TRUE(setup.initialised);
  TGraphicsInterface& renderer = setup.renderer;
  TMoviePlayer& player = setup.queued.player;
  QueueRedPicture(player);
  player.surface = renderer.CreateVideoSurface(kSide, kSide, true);

  ASSERT_TRUE(PassWithin(player, 5000)) << "the first picture is shown";
  EXPECT_TRUE(IsRed(RenderPixel(renderer, 16, 16)));
  EXPECT_FALSE(PassWithin(player, 300)) << "at the same size a pass waits for the next picture";

  render = TSize(64, 32);
  TRect viewport;
  renderer.ConfigureSurface(setup.surface, render, viewport);
  ASSERT_EQ(renderer.GetRenderWidth(), 64);
  ASSERT_TRUE(PassWithin(player, 5000)) << "after the change the picture is drawn again";
  EXPECT_TRUE(IsRed(RenderPixel(renderer, 32, 16))) << "the picture, letterboxed in the middle";
  EXPECT_TRUE(IsBlack(RenderPixel(renderer, 4, 16))) << "beside it the cleared frame";
  EXPECT_EQ(player.pictureQueue.PeekLast()->pts, 0.0) << "the same picture";
}

// Each picture is drawn as what it holds: a converted planar YUV picture
// stays one when the decoder has gone on to a frame of another format.
TEST_F(MovieRedrawGLTest, APictureKeepsItsKindWhenTheNextFrameHasAnother) {
  TRedrawSetup setup(TSize(32, 32));
  ASSERT_TRUE(setup.initialised);
  TGraphicsInterface& renderer = setup.renderer;
  TMoviePlayer& player = setup.queued.player;
  QueueRedFrame(player, AV_PIX_FMT_YUV420P, 0.0);
  // Much later: the first picture is not dropped for it.
  QueueRedFrame(player, AV_PIX_FMT_YUV444P, 10.0);
  ASSERT_EQ(player.pictureQueue.Remaining(), 2);
  player.surface = renderer.CreateVideoSurface(kSide, kSide, true);

  ASSERT_TRUE(PassWithin(player, 5000)) << "the first picture is shown";
  EXPECT_EQ(player.pictureQueue.PeekLast()->pts, 0.0) << "the first picture";
  EXPECT_TRUE(IsRed(RenderPixel(renderer, 16, 16)));
}

}  // namespace
