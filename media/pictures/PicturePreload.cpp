/*
 * Carries pictures through their background jobs on both sides. A picture put on the pending list
 * wakes a thread, which picks the most urgent one, reads its header, waits for room in its own
 * pixel block, decodes and puts it on the finished list. The main thread takes that list, uploads,
 * and ends each job with Done, which also strikes the picture from the thread's block list; only
 * when that list is empty does the thread reuse its block. Cancelling depends on how far the job
 * has come, and Shutdown must join the threads before it touches what they left.
 */
#include "media/pictures/PicturePreload.h"

#include <SDL.h>

#include <algorithm>

#include "devtools/DevTools.h"
#include "media/pictures/PictureIO.h"

namespace {

constexpr const char* kProfileCategory = "pictures";
constexpr int32_t kPriorityScanStart = 9999999;
constexpr int32_t kPriorityLow = 999;
constexpr int32_t kPriorityWaitedFor = -2;
constexpr uint32_t kThreadSleepMs = 2;
constexpr uint32_t kMainSleepMs = 5;

template <typename List>
bool RemoveFrom(List& list, TPictureIO* picture) {
  const auto it = std::find(list.begin(), list.end(), picture);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// In these states neither a list nor a thread holds the picture, so there is nothing to cancel; a
// picture in state 4 is ended by whoever took it for upload.
bool IsIdleState(int32_t state) { return state == 0 || state == 4 || state == 5; }

}  // namespace

// --- preloader thread --------------------------------------------------------

TPicturePreloader::TPicturePreloader(TPreloadQueue* queue, int32_t blockSize, int32_t index)
    : mIndex(index), mQueue(queue), mBlockSize(blockSize), mBlock(blockSize) {}

TPicturePreloader::~TPicturePreloader() = default;

void TPicturePreloader::Forget(TPictureIO* picture) {
  TMutexLocker lock(mBlockMutex);
  RemoveFrom(mPicturesInBlock, picture);
}

void TPicturePreloader::RequestStop() {
  // The flag is set before the list is cleared: a thread waiting for block space leaves its wait
  // through the empty list, finishes that picture and then sees the flag at the top of its loop.
  mStop.store(1, std::memory_order_release);
  TMutexLocker lock(mBlockMutex);
  mPicturesInBlock.clear();
}

bool TPicturePreloader::WaitForBlockSpace(TPictureIO& picture, uint64_t bytes) {
  // With 10000 bytes left, a picture of 60x50 needs 60 * 50 * 4 = 12000 and has to wait; one of
  // 50x50 needs exactly 10000 and goes on at once.
  if (static_cast<uint64_t>(mBlock.capacity - mBlock.used) >= bytes) return true;
  for (;;) {
    if (picture.IsCancelRequested()) return false;
    {
      TMutexLocker lock(mBlockMutex);
      // Space comes back only as a whole: the block fills from front to back, so a single picture
      // still waiting for its upload keeps all of it in use.
      if (mPicturesInBlock.empty()) break;
    }
    SDL_Delay(kThreadSleepMs);
  }
  // Every picture decoded into the block has been uploaded: start over.
  mBlock.used = 0;
  return true;
}

int TPicturePreloader::Entry() {
  while (!mStop.load(std::memory_order_acquire)) {
    mQueue->WaitForJob();
    if (mStop.load(std::memory_order_acquire)) break;
    TPictureIO* picture = mQueue->TakeJob();
    // A wake-up does not promise a job: the queue may be paused, or the picture may have been
    // withdrawn or loaded by the main thread after its wake-up was posted.
    if (!picture) {
      SDL_Delay(kThreadSleepMs);
      continue;
    }
    // Both are set before any reading: the decoder takes its pixel memory from this block, and
    // Done later finds the thread to notify through the picture.
    picture->SetPixelMemory(&mBlock);
    picture->SetPreloader(this);
    const TSize size = picture->ReadHeaderForPreload(picture->GetPath());
    if (size.width >= 0 && size.height >= 0) {
      // Counts four bytes per texel whatever the file holds, in 64 bits so that large sides do not
      // overflow the product.
      const uint64_t bytes = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * 4u;
      if (!WaitForBlockSpace(*picture, bytes)) {
        picture->CloseFile();
        picture->SetPixelMemory(nullptr);
        // State 5 comes last because Cancel waits for the picture to leave state 2; from then on
        // its owner may delete it, so this thread must not touch it again.
        picture->SetPreloadState(5);
        continue;
      }
      if (picture->ReadDataForPreload(mIndex)) {
        mBlock.used += static_cast<int32_t>(bytes);
      } else {
        picture->FreePixels();
        picture->SetFailed(true);
      }
    }
    // The picture enters the block list and the finished list under one lock. Otherwise the main
    // thread could upload it and call Forget before it was listed, and the late entry would keep
    // the block from being reused. Pictures that failed take the same way, so that their jobs end
    // too.
    TMutexLocker lock(mBlockMutex);
    mPicturesInBlock.push_back(picture);
    mQueue->Finish(picture);
  }
  return 0;
}

// --- queue -------------------------------------------------------------------

TPreloadQueue::~TPreloadQueue() { Shutdown(); }

void TPreloadQueue::StartThreads(int32_t count, int32_t blockSize) {
  while (count > 0) {
    --count;
    auto* thread = new TPicturePreloader(this, blockSize, count);
    thread->Create();
    mThreads.push_back(thread);
  }
}

void TPreloadQueue::Resume() {
  mPaused.store(0, std::memory_order_release);
  TMutexLocker lock(mPendingMutex);
  for (size_t i = 0; i < mPending.size(); ++i) mSemaphore.Post();
}

void TPreloadQueue::AddJob(TPictureIO* picture) {
  if (!picture || picture->TryCachedTexture()) return;
  TMutexLocker lock(mPendingMutex);
  picture->SetPreloadState(1);
  mPending.push_back(picture);
  mSemaphore.Post();
}

void TPreloadQueue::AddJobs(std::vector<TPictureIO*>& pictures) {
  {
    TMutexLocker lock(mPendingMutex);
    for (TPictureIO* picture : pictures) {
      if (!picture || picture->TryCachedTexture()) continue;
      picture->SetPreloadPriority(kPriorityLow);
      picture->SetPreloadState(1);
      mPending.push_back(picture);
      mSemaphore.Post();
    }
  }
  pictures.clear();
}

void TPreloadQueue::Prioritise(TPictureIO* picture) {
  TMutexLocker lock(mPendingMutex);
  // A picture a thread has already taken is left alone. The extra wake-up is harmless, as a thread
  // that finds no job just goes back to waiting.
  if (!RemoveFrom(mPending, picture)) return;
  picture->SetPreloadPriority(kPriorityWaitedFor);
  mPending.push_front(picture);
  mSemaphore.Post();
}

bool TPreloadQueue::RemoveIfPending(TPictureIO* picture) {
  TMutexLocker lock(mPendingMutex);
  return RemoveFrom(mPending, picture);
}

size_t TPreloadQueue::GetPendingCount() {
  TMutexLocker lock(mPendingMutex);
  return mPending.size();
}

TPictureIO* TPreloadQueue::TakeJob() {
  if (IsPaused()) return nullptr;
  TMutexLocker lock(mPendingMutex);
  if (mPending.empty()) return nullptr;
  auto chosen = mPending.begin();
  // A front entry of priority -1 is taken without a scan. Otherwise the lowest number wins and the
  // earliest among equals: with 999, 5, 5 the second entry is chosen.
  if ((*chosen)->GetPreloadPriority() != -1) {
    int32_t minimum = kPriorityScanStart;
    for (auto it = mPending.begin(); it != mPending.end(); ++it) {
      if ((*it)->GetPreloadPriority() < minimum) {
        minimum = (*it)->GetPreloadPriority();
        chosen = it;
      }
    }
  }
  TPictureIO* picture = *chosen;
  mPending.erase(chosen);
  picture->SetPreloadState(2);
  return picture;
}

void TPreloadQueue::Finish(TPictureIO* picture) {
  TMutexLocker lock(mFinishedMutex);
  picture->SetPreloadState(3);
  mFinished.push_back(picture);
}

void TPreloadQueue::TakeFinished(std::vector<TPictureIO*>& out) {
  std::vector<TPictureIO*> orphans;
  {
    TMutexLocker lock(mFinishedMutex);
    out.assign(mFinished.begin(), mFinished.end());
    mFinished.clear();
    for (TPictureIO* picture : out) picture->SetPreloadState(4);
    for (auto it = out.begin(); it != out.end();) {
      // Orphans are sorted out under the lock but deleted after it, because Forget takes a block
      // mutex.
      if (RemoveFrom(mOrphans, *it)) {
        orphans.push_back(*it);
        it = out.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TPictureIO* picture : orphans) {
    if (TPicturePreloader* preloader = picture->GetPreloader()) preloader->Forget(picture);
    // With state 5 the destructor's Cancel returns at once instead of looking for a job.
    picture->SetPreloadState(5);
    delete picture;
  }
}

void TPreloadQueue::Done(TPictureIO* picture) {
  if (TPicturePreloader* preloader = picture->GetPreloader()) preloader->Forget(picture);
  picture->SetPreloadState(5);
}

void TPreloadQueue::Cancel(TPictureIO* picture) {
  if (!picture) return;
  int32_t state = picture->GetPreloadState();
  if (IsIdleState(state)) return;
  if (state == 1) {
    TMutexLocker lock(mPendingMutex);
    // Not found here means that a thread took the picture after the state was read; the wait below
    // then deals with it.
    if (RemoveFrom(mPending, picture)) {
      picture->SetPreloadState(5);
      return;
    }
  }
  // A thread has it: ask it to give up should it wait for block space, and
  // wait until it has finished or given up.
  while ((state = picture->GetPreloadState()) == 2) {
    picture->RequestCancel();
    SDL_Delay(kMainSleepMs);
  }
  bool found = false;
  {
    TMutexLocker lock(mFinishedMutex);
    if (picture->GetPreloadState() == 3) found = RemoveFrom(mFinished, picture);
  }
  // The block mutex is taken only after the finished mutex is released: the
  // thread holds its block mutex while it takes the finished mutex.
  if (found) Done(picture);
}

void TPreloadQueue::CancelMany(std::vector<TPictureIO*>& pictures) {
  {
    TMutexLocker lock(mPendingMutex);
    const bool anyBusy = std::any_of(pictures.begin(), pictures.end(), [](TPictureIO* picture) {
      return picture && !IsIdleState(picture->GetPreloadState());
    });
    if (!anyBusy) return;
    for (TPictureIO* picture : pictures) {
      if (picture && picture->GetPreloadState() == 1 && RemoveFrom(mPending, picture))
        picture->SetPreloadState(5);
    }
  }
  for (auto it = pictures.begin(); it != pictures.end();) {
    // The orphan list is used by the main thread alone and needs no lock. A picture that finishes
    // just after this test is still recognised as an orphan by the next TakeFinished.
    if (*it && (*it)->GetPreloadState() == 2) {
      mOrphans.push_back(*it);
      it = pictures.erase(it);
    } else {
      ++it;
    }
  }
}

void TPreloadQueue::Shutdown() {
  // The destructor calls this again after an explicit shutdown; both lists are empty then.
  if (mThreads.empty() && mOrphans.empty()) return;
  for (TPicturePreloader* thread : mThreads) thread->RequestStop();
  // One wake-up for each thread, so that those blocked in WaitForJob return and see the stop flag.
  for (size_t i = 0; i < mThreads.size(); ++i) mSemaphore.Post();
  for (TPicturePreloader* thread : mThreads) thread->Wait();
  // The threads are gone: finished pictures lose their pixels (which lie in
  // the threads' blocks) and their job; the orphans are deleted.
  std::deque<TPictureIO*> pending;
  {
    TMutexLocker lock(mPendingMutex);
    pending.swap(mPending);
  }
  for (TPictureIO* picture : pending) picture->SetPreloadState(0);
  std::vector<TPictureIO*> finished(mFinished.begin(), mFinished.end());
  mFinished.clear();
  for (TPictureIO* picture : finished) {
    picture->FreePixels();
    picture->SetPixelMemory(nullptr);
    // The threads are deleted below, so no picture may keep a pointer to one or to its block.
    picture->SetPreloader(nullptr);
    picture->SetPreloadState(5);
  }
  std::deque<TPictureIO*> orphans;
  orphans.swap(mOrphans);
  for (TPictureIO* picture : orphans) {
    picture->SetPreloader(nullptr);
    picture->SetPreloadState(5);
    delete picture;
  }
  for (TPicturePreloader* thread : mThreads) delete thread;
  mThreads.clear();
  mThreads.shrink_to_fit();
}

// --- the game control's per-frame upload -------------------------------------

int32_t UploadFinishedPictures() {
  TPreloadQueue* queue = GetPreloadQueue();
  if (!queue) return 0;
  std::vector<TPictureIO*> finished;
  queue->TakeFinished(finished);
  for (TPictureIO* picture : finished) {
    const std::string name = std::string("create ") + picture->GetPathUtf8().CStr();
    ProfilerBeginSample(kProfileCategory, name.c_str(), -1);
    picture->UploadTexture(false);
    ProfilerEndSample(kProfileCategory, -1);
  }
  // Counts pictures whose decoding failed as well; for them UploadTexture only ends the job.
  return static_cast<int32_t>(finished.size());
}
