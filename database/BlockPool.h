// TBlockPool: memory for many small objects that are walked together. Blocks
// of one kind (a number the caller chooses, such as a table) and one size are
// cut from runs of memory of their own, in the order they are asked for, so
// that objects made one after another lie side by side: a per-frame walk over
// them touches few pages and lines instead of one page per object, and a
// block carries no allocator header. Runs of a kind and size grow from 4 KiB
// to 64 KiB; a run whose blocks are all free goes back to the system unless
// it is the last run of its kind and size. Blocks above kMaxBlockSize come
// from ::operator new. Every block is aligned to 16 bytes, every run to 64.
//
// The caller remembers a block's size and gives it back with Free; the pool
// finds the block's run by its address. Under AddressSanitizer free blocks
// are poisoned, so a use after Free is reported until the block is reused.
// With heap blocks on, every block is an allocation of its own instead (the
// leak checker then sees an object nobody holds, which a run would hide);
// Free tells the two apart, so the setting may change at any time. The
// pools of the database's objects and of the running animations have heap
// blocks on under AddressSanitizer.
//
// Any thread: one lock guards the pool (objects are released on whichever
// thread drops their last reference). It is held for a few dozen
// instructions at a time and seldom wanted by two threads at once, so it
// spins (yielding while another thread holds it) rather than being a mutex,
// whose lock and unlock cost several times as much. ObjectBlockPool() is the database's
// pool, which lives as long as the process: objects held in statics may be
// released while the process exits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TBlockPool {
 public:
  static constexpr size_t kMaxBlockSize = 16384;
  static constexpr size_t kBlockAlignment = 16;

  explicit TBlockPool(bool heapBlocks = false) : mHeapBlocks(heapBlocks) {}
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;
  // Blocks still in use become invalid.
  ~TBlockPool();

  // A block of at least `size` bytes (0 is taken as 1) for objects of `kind`.
  void* Allocate(int32_t kind, size_t size);
  // Gives back a block Allocate returned for the same size; null is ignored.
  void Free(void* block, size_t size);
  // Free for `count` blocks, blocks[i] of sizes[i], under one taking of the
  // lock (a table's objects emptied together).
  void FreeBlocks(void* const* blocks, const size_t* sizes, size_t count);

  void SetHeapBlocks(bool on) { mHeapBlocks.store(on, std::memory_order_relaxed); }
  bool HasHeapBlocks() const { return mHeapBlocks.load(std::memory_order_relaxed); }
  // On under AddressSanitizer, off otherwise.
  static constexpr bool kHeapBlocksWhenChecked =
#if defined(__SANITIZE_ADDRESS__)
      true;
#else
      false;
#endif

  // Blocks of runs given out and not freed, and runs held (for tests and
  // statistics).
  size_t GetLiveBlockCount() const;
  size_t GetRunCount() const;

 private:
  struct TClass;
  struct TRun {
    char* base = nullptr;
    TClass* owner = nullptr;
    uint32_t capacity = 0;  // blocks
    uint32_t bumped = 0;    // blocks cut so far; the rest was never handed out
    uint32_t live = 0;
    bool open = false;      // listed in owner->open (has a free block)
    void* freeList = nullptr;
  };
  struct TClass {
    int32_t kind = 0;
    uint32_t blockSize = 0;
    uint32_t nextCapacity = 0;
    size_t runCount = 0;
    std::vector<TRun*> open;  // runs with a free or uncut block
  };

  TClass& ClassFor(int32_t kind, uint32_t blockSize) {
    if (mLastClass && mLastClass->kind == kind && mLastClass->blockSize == blockSize) return *mLastClass;
    return FindClass(kind, blockSize);
  }
  TClass& FindClass(int32_t kind, uint32_t blockSize);
  TRun* NewRun(TClass& c);
  // Puts a block back into the run that holds it, the lock held; false
  // when no run does (a block of its own, for ::operator delete).
  bool FreeInRun(void* block, size_t size);
  void ReleaseRun(TRun* run);

  class TSpinLock {
   public:
    void lock() noexcept {
      while (mHeld.exchange(true, std::memory_order_acquire))
        while (mHeld.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() noexcept { mHeld.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> mHeld{false};
  };

  mutable TSpinLock mLock;
  std::unordered_map<uint64_t, TClass*> mClasses;
  std::map<uintptr_t, TRun*> mRunsByAddress;
  // The class of the last block given out and the run of the last one given
  // back: blocks are mostly asked for, and given back, one kind and run
  // after another (a table's objects as it is read, and as it is emptied).
  TClass* mLastClass = nullptr;
  TRun* mLastFreed = nullptr;
  size_t mLive = 0;
  std::atomic<bool> mHeapBlocks{false};
};

// The pool of the database's objects; never destroyed.
TBlockPool& ObjectBlockPool();
