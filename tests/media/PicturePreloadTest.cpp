// Background preloading: the order pictures are taken in, the preloader
// threads with their blocks, cancelling, and the main thread's waits. The
// PicturePreloadThreads tests also run under ThreadSanitizer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/media/PictureTestSupport.h"

using namespace picture_test;

namespace {

bool WaitUntil(const std::function<bool()>& done, uint32_t milliseconds = 30000) {
  const uint64_t end = SDL_GetTicks64() + milliseconds;
  while (!done()) {
    if (SDL_GetTicks64() > end) return false;
    SDL_Delay(1);
  }
  return true;
}

// A renderer on the recording back end and one installed queue.
class PreloadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    queue.Shutdown();
    installedQueue.reset();
    pictures.clear();
  }

  std::string WritePng(const std::string& name, int width, int height, uint32_t seed = 1) {
    const PngFixture f = Rgba8(width, height, seed);
    const std::string path = dir / name;
    EXPECT_TRUE(WritePngWithLibpng(path, f));
    return path;
  }
  // A picture of a new PNG of that size, owned by the test.
  TPictureIO* Picture(int width, int height) {
    const std::string name = "p" + std::to_string(pictures.size()) + ".png";
    auto picture = std::make_unique<TPictureIO>();
    picture->SetPath(TCompactString(WritePng(name, width, height, static_cast<uint32_t>(pictures.size())).c_str()));
    pictures.push_back(std::move(picture));
    return pictures.back().get();
  }
  static bool InState(TPictureIO* picture, int32_t state) { return picture->GetPreloadState() == state; }

  TTestTempDir dir;
  TRecordingBackendScope backend;
  std::unique_ptr<TGraphicsInterface> renderer =
      std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
  TProcessWideScope<TGraphicsInterface> installedRenderer{renderer.get()};
  // Pictures go before the queue shuts down (TearDown), like scene objects
  // before the renderer.
  TPreloadQueue queue;
  std::optional<TProcessWideScope<TPreloadQueue>> installedQueue{std::in_place, &queue};
  std::vector<std::unique_ptr<TPictureIO>> pictures;
};

using PicturePreloadQueue = PreloadTest;
using PicturePreloadThreads = PreloadTest;

TEST_F(PicturePreloadQueue, PicturesAreTakenByPriority) {
  struct Case {
    std::vector<int32_t> priorities;  // front to back
    std::vector<int> order;           // indices in the order taken
  };
  const Case cases[] = {
      {{999, 3, 3, 0}, {3, 1, 2, 0}},
      {{-1, -2, 5}, {0, 1, 2}},                       // -1 at the front is taken at once
          {{5, -1, -2}, {2, 1, 0}},  // -1 behind others is just a low number
      {{9999999, 10000000, 9999999}, {0, 1, 2}},      // nothing below the start: the front
  };
  queue.Resume();
  for (const Case& c : cases) {
    std::vector<TPictureIO*> added;
    for (int32_t priority : c.priorities) {
      TPictureIO* picture = Picture(2, 2);
      queue.AddJob(picture);
      picture->SetPreloadPriority(priority);
      added.push_back(picture);
    }
    for (int expected : c.order) {
      TPictureIO* taken = queue.TakeJob();
      EXPECT_EQ(taken, added[static_cast<size_t>(expected)]) << "priority " << c.priorities[size_t(expected)];
      if (taken) {
        EXPECT_EQ(taken->GetPreloadState(), 2);
      }
    }
    EXPECT_EQ(queue.TakeJob(), nullptr);
    for (TPictureIO* picture : added) picture->SetPreloadState(0);
  }
}

TEST_F(PicturePreloadQueue, APausedQueueHandsOutNothingAndAddJobsQueuesAtLowPriority) {
  TPictureIO* a = Picture(2, 2);
  TPictureIO* b = Picture(2, 2);
  std::vector<TPictureIO*> list = {a, b};
  queue.AddJobs(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(a->GetPreloadPriority(), 999);
  EXPECT_EQ(queue.TakeJob(), nullptr);  // paused since construction
  queue.Prioritise(b);
  EXPECT_EQ(b->GetPreloadPriority(), -2);
  queue.Resume();
  EXPECT_EQ(queue.TakeJob(), b);
  EXPECT_EQ(queue.TakeJob(), a);
  a->SetPreloadState(0);
  b->SetPreloadState(0);
}

TEST_F(PicturePreloadQueue, EnsureLoadedOfAPendingPictureLoadsItOnTheMainThread) {
  TPictureIO* picture = Picture(4, 4);
  queue.AddJob(picture);
  EXPECT_EQ(picture->GetPreloadState(), 1);
  ASSERT_TRUE(picture->EnsureLoaded(0));
  EXPECT_EQ(queue.GetPendingCount(), 0u);
  EXPECT_EQ(picture->GetPreloadState(), 0);  // no background job any more

  TPictureIO* cached = Picture(4, 4);
  cached->SetPath(picture->GetPathUtf8());
  queue.AddJob(cached);  // found in the sprite cache: no job
  EXPECT_EQ(cached->GetPreloadState(), 0);
  EXPECT_EQ(cached->GetTextureEntry(), picture->GetTextureEntry());
}

TEST_F(PicturePreloadQueue, UnloadingAPendingPictureCancelsItAndItCanLoadAgain) {
  TPictureIO* picture = Picture(4, 4);
  queue.AddJob(picture);
  picture->Unload();
  EXPECT_EQ(queue.GetPendingCount(), 0u);
  EXPECT_EQ(picture->GetPreloadState(), 0);
  EXPECT_TRUE(picture->EnsureLoaded(0));
}

TEST_F(PicturePreloadThreads, ThreeHundredPicturesOnFourThreadsAllGetTextures) {
  for (int i = 0; i < 300; ++i) Picture(8 + (i * 7) % 90, 8 + (i * 13) % 70);
  queue.StartThreads(4, TPicturePreloader::kDefaultBlockSize);
  queue.Resume();
  for (auto& picture : pictures) queue.AddJob(picture.get());
  int waited = 0;
  ASSERT_TRUE(WaitUntil([&] {
    UploadFinishedPictures();
    // Now and then the main thread needs one at once.
    if (++waited % 50 == 0) pictures[static_cast<size_t>(waited / 50 * 37 % 300)]->EnsureLoaded(0);
    // Done: uploaded from a thread's block (5), or taken out of the queue
    // and loaded by the main thread itself (0, with its texture).
    for (auto& picture : pictures) {
      const int32_t state = picture->GetPreloadState();
      if (state != 5 && !(state == 0 && picture->GetTextureEntry())) return false;
    }
    return true;
  }));
  for (auto& picture : pictures) {
    ASSERT_NE(picture->GetTextureEntry(), nullptr) << picture->GetPathUtf8().CStr();
    EXPECT_EQ(picture->GetPixels(), nullptr);
  }
}

// Fills a preloader's block with a picture that the main thread does not
// upload yet, so that the next picture must wait for block space.
class BlockedPreload : public PreloadTest {
 protected:
  void SetUp() override {
    PreloadTest::SetUp();
    queue.StartThreads(1, TPicturePreloader::kDefaultBlockSize);
    queue.Resume();
    first = Picture(120, 120);  // 57600 of 100000 bytes
    queue.AddJob(first);
    ASSERT_TRUE(WaitUntil([&] { return InState(first, 3); }));
  }
  TPictureIO* first = nullptr;
};

using PicturePreloadThreadsBlocked = BlockedPreload;

TEST_F(PicturePreloadThreadsBlocked, ALargerPictureWaitsForTheBlockAndDecodesAtOffsetZero) {
  TPictureIO* second = Picture(150, 150);  // 90000 bytes: more than the free part
  queue.AddJob(second);
  ASSERT_TRUE(WaitUntil([&] { return InState(second, 2); }));
  SDL_Delay(30);
  EXPECT_EQ(second->GetPreloadState(), 2);  // still waiting for the block
  UploadFinishedPictures();
  ASSERT_NE(first->GetTextureEntry(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return InState(second, 3); }));
  ASSERT_NE(second->GetPreloader(), nullptr);
  EXPECT_EQ(second->GetPixels(), second->GetPreloader()->GetBlock().data);

  TPictureIO* huge = Picture(200, 200);  // beyond the block: it grows
  queue.AddJob(huge);
  ASSERT_TRUE(WaitUntil([&] { return InState(huge, 2); }));  // waits for the second's upload
  EXPECT_TRUE(huge->EnsureLoaded(0));
  EXPECT_NE(second->GetTextureEntry(), nullptr);  // uploaded while waiting
  EXPECT_NE(huge->GetTextureEntry(), nullptr);
}

TEST_F(PicturePreloadThreadsBlocked, AnAnimationDroppedMidDecodeLeavesItsFrameToTheQueue) {
  auto* frame = new TPictureIO();
  frame->SetPath(TCompactString(WritePng("frame.png", 150, 150).c_str()));
  queue.AddJob(frame);
  ASSERT_TRUE(WaitUntil([&] { return InState(frame, 2); }));
  TPictureIO* waiting = Picture(4, 4);
  queue.AddJob(waiting);  // still pending: cancelled at once
  std::vector<TPictureIO*> animation = {frame, waiting};
  queue.CancelMany(animation);
  ASSERT_EQ(animation.size(), 1u);  // the frame being decoded went to the orphans
  EXPECT_EQ(animation[0], waiting);
  EXPECT_EQ(waiting->GetPreloadState(), 5);
  EXPECT_EQ(queue.GetOrphanCount(), 1u);
  // The first picture's upload frees the block; the frame decodes, comes
  // back and is deleted by the queue (AddressSanitizer sees a second delete
  // or a leak).
  ASSERT_TRUE(WaitUntil([&] {
    UploadFinishedPictures();
    return queue.GetOrphanCount() == 0;
  }));
  EXPECT_NE(first->GetTextureEntry(), nullptr);
}

TEST_F(PicturePreloadThreadsBlocked, CancellingAPictureThatWaitsForTheBlockGivesUp) {
  TPictureIO* second = Picture(150, 150);
  queue.AddJob(second);
  ASSERT_TRUE(WaitUntil([&] { return InState(second, 2); }));
  second->Unload();  // the thread gives up: no decode, no texture
  EXPECT_EQ(second->GetPreloadState(), 0);
  EXPECT_EQ(second->GetTextureEntry(), nullptr);
  EXPECT_TRUE(second->EnsureLoaded(0));  // loads on the main thread now
}

TEST_F(PicturePreloadThreadsBlocked, CancellingAFinishedPictureWhileTheThreadDecodes) {
  // The thread finishes pictures holding its block mutex and then the
  // finished mutex; Cancel must not take them the other way round
  // (ThreadSanitizer reports the inversion even when no deadlock happens).
  std::vector<TPictureIO*> small;
  for (int i = 0; i < 20; ++i) {
    small.push_back(Picture(10, 10));
    queue.AddJob(small.back());
  }
  first->Unload();
  EXPECT_EQ(first->GetPreloadState(), 0);
  for (TPictureIO* picture : small) {
    ASSERT_TRUE(WaitUntil([&] { return InState(picture, 3); }));
    picture->Unload();
    EXPECT_EQ(picture->GetPreloadState(), 0);
  }
  std::vector<TPictureIO*> finished;
  queue.TakeFinished(finished);
  EXPECT_TRUE(finished.empty());
}

TEST_F(PicturePreloadThreads, ResumeWakesAThreadForEveryPendingPicture) {
  queue.StartThreads(1, TPicturePreloader::kDefaultBlockSize);
  std::vector<TPictureIO*> queued;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(Picture(6, 6));
    queue.AddJob(queued.back());
  }
  SDL_Delay(30);  // the thread uses up the three wake-ups while paused
  for (TPictureIO* picture : queued) EXPECT_EQ(picture->GetPreloadState(), 1);
  queue.Resume();
  for (TPictureIO* picture : queued) EXPECT_TRUE(WaitUntil([&] { return InState(picture, 3); }));
}

TEST_F(PicturePreloadThreads, EnsureLoadedOfAPictureTakenForUploadDoesNotWaitForever) {
  queue.StartThreads(1, TPicturePreloader::kDefaultBlockSize);
  queue.Resume();
  TPictureIO* picture = Picture(16, 16);
  queue.AddJob(picture);
  ASSERT_TRUE(WaitUntil([&] { return InState(picture, 3); }));
  std::vector<TPictureIO*> taken;
  queue.TakeFinished(taken);  // state 4: in no list, not uploaded yet
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(picture->GetPreloadState(), 4);
  EXPECT_TRUE(picture->EnsureLoaded(0));
  EXPECT_EQ(picture->GetPreloadState(), 5);
  for (TPictureIO* p : taken) p->UploadTexture(false);  // the late upload finds nothing to do
  EXPECT_NE(picture->GetTextureEntry(), nullptr);
}

TEST_F(PicturePreloadThreads, ABrokenFileEndsDoneWithoutATexture) {
  TErrorLogCapture quiet;
  queue.StartThreads(2, TPicturePreloader::kDefaultBlockSize);
  queue.Resume();
  WriteBytes(dir / "broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  auto* broken = new TPictureIO();
  pictures.emplace_back(broken);
  broken->SetPath(TCompactString((dir / "broken.png").c_str()));
  TPictureIO* missing = Picture(2, 2);
  missing->SetPath(TCompactString((dir / "missing.png").c_str()));
  queue.AddJob(broken);
  queue.AddJob(missing);
  EXPECT_FALSE(broken->EnsureLoaded(0));
  EXPECT_FALSE(missing->EnsureLoaded(0));
  EXPECT_TRUE(broken->HasFailed());
  EXPECT_TRUE(missing->HasFailed());
}

}  // namespace
