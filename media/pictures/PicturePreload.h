// Background preloading of pictures: TPreloadQueue hands queued pictures to
// TPicturePreloader threads, which decode them into their own pixel blocks;
// the main thread takes the decoded pictures back (TakeFinished) and uploads
// them, once per frame (UploadFinishedPictures) or when it waits for one
// (TPictureIO::EnsureLoaded).
//
// Preload states of a picture: 0 no job, 1 pending, 2 taken by a thread,
// 3 decoded (finished list), 4 taken by the main thread, 5 done (uploaded,
// cancelled or given up).
//
// Locks, always in this order: a thread's block mutex before the finished
// mutex; the pending mutex, the finished mutex and the live-picture mutex
// before the picture-state mutex, which is taken last and alone. The main
// thread never takes a block mutex while it holds the finished mutex.
//
// Ownership: the shell owns the one queue (installed borrowed in
// TProcessWide<TPreloadQueue>) and shuts it
// down before the renderer goes; the queue owns its threads and the orphans.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "media/pictures/PictureMem.h"

class TPictureIO;
class TPreloadQueue;

class TPicturePreloader : public wxThread {
 public:
  static constexpr int32_t kDefaultBlockSize = 100000;

  TPicturePreloader(TPreloadQueue* queue, int32_t blockSize, int32_t index);
  ~TPicturePreloader() override;

  int Entry() override;
  // Removes the picture from the pictures whose pixels are in the block.
  void Forget(TPictureIO* picture);
  void RequestStop();

  int32_t GetIndex() const { return mIndex; }
  TTextureMemoryBlock& GetBlock() { return mBlock; }

 private:
  // Waits until the block has room for `bytes`; false when the picture's
  // cancel flag ends the wait.
  bool WaitForBlockSpace(TPictureIO& picture, uint64_t bytes);

  int32_t mIndex;
  TPreloadQueue* mQueue;
  std::atomic<uint8_t> mStop{0};
  int32_t mBlockSize;
  TTextureMemoryBlock mBlock;
  TMutex mBlockMutex;
  std::vector<TPictureIO*> mPicturesInBlock;
};

class TPreloadQueue {
 public:
  TPreloadQueue() = default;
  ~TPreloadQueue();
  TPreloadQueue(const TPreloadQueue&) = delete;
  TPreloadQueue& operator=(const TPreloadQueue&) = delete;

  // Main thread.
  void StartThreads(int32_t count, int32_t blockSize);
  int32_t GetThreadCount() const { return static_cast<int32_t>(mThreads.size()); }
  void Pause() { mPaused.store(1, std::memory_order_release); }
  // Wakes one thread for every pending picture (a thread woken while the
  // queue was paused used its wake-up and took nothing).
  void Resume();
  bool IsPaused() const { return mPaused.load(std::memory_order_acquire) != 0; }
  void AddJob(TPictureIO* picture);
  // Priority 999 each; the list is emptied.
  void AddJobs(std::vector<TPictureIO*>& pictures);
  void Prioritise(TPictureIO* picture);
  bool RemoveIfPending(TPictureIO* picture);
  void TakeFinished(std::vector<TPictureIO*>& out);
  void Done(TPictureIO* picture);
  void Cancel(TPictureIO* picture);
  // Pictures being decoded move from the list to the orphans (the queue
  // deletes them when they come back); the others stay with the caller.
  void CancelMany(std::vector<TPictureIO*>& pictures);
  void Shutdown();

  // Thread side.
  void WaitForJob() { mSemaphore.Wait(); }
  TPictureIO* TakeJob();
  void Finish(TPictureIO* picture);

  size_t GetPendingCount();
  size_t GetOrphanCount() const { return mOrphans.size(); }

 private:
  std::deque<TPictureIO*> mPending;
  std::deque<TPictureIO*> mFinished;
  std::deque<TPictureIO*> mOrphans;
  TMutex mPendingMutex;
  TMutex mFinishedMutex;
  std::vector<TPicturePreloader*> mThreads;
  TSemaphore mSemaphore;
  std::atomic<uint8_t> mPaused{1};
};

// The process-wide queue, or null (TProcessWide<TPreloadQueue>::Install).
inline TPreloadQueue* GetPreloadQueue() { return TProcessWide<TPreloadQueue>::Get(); }

// The game control's once-per-frame step: takes every decoded picture and
// uploads it; the number uploaded. Main thread; 0 without a queue.
int32_t UploadFinishedPictures();
