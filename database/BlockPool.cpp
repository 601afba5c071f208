/*
 * Hands out fixed-size blocks cut from runs. Allocate rounds the size, finds the class of that
 * kind and size, and takes a block from the last run on the class's open list, adding a run when
 * the list is empty. Free looks the address up among the runs by base address; a block that no run
 * holds goes to operator delete. A run is listed as open exactly while it has a free or uncut
 * block, and the lock guards the classes, the runs and their lists.
 */
#include "database/BlockPool.h"

#include <algorithm>
#include <iterator>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define PEL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define PEL_POISON(address, size) ((void)(address), (void)(size))
#define PEL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr size_t kFirstRunBytes = 4096;
constexpr size_t kLargestRunBytes = 65536;
constexpr std::align_val_t kRunAlignment{64};

// The mask needs a power-of-two alignment: 20 gives (20 + 15) & ~15 = 32, and 0 gives 16. The
// smallest block therefore has room for the free-list pointer kept in it while it is free.
uint32_t RoundedSize(size_t size) {
  const size_t s = std::max<size_t>(size, 1);
  return static_cast<uint32_t>((s + TBlockPool::kBlockAlignment - 1) & ~(TBlockPool::kBlockAlignment - 1));
}

uint32_t CapacityFor(size_t runBytes, uint32_t blockSize) {
  return static_cast<uint32_t>(std::max<size_t>(1, runBytes / blockSize));
}

}  // namespace

TBlockPool::~TBlockPool() {
  for (auto& [address, run] : mRunsByAddress) {
    ::operator delete(run->base, kRunAlignment);
    delete run;
  }
  for (auto& [key, c] : mClasses) delete c;
}

TBlockPool::TClass& TBlockPool::FindClass(int32_t kind, uint32_t blockSize) {
  const uint64_t key = (uint64_t(uint32_t(kind)) << 32) | blockSize;
  TClass*& c = mClasses[key];
  if (!c) {
    c = new TClass;
    c->kind = kind;
    c->blockSize = blockSize;
    c->nextCapacity = CapacityFor(kFirstRunBytes, blockSize);
  }
  mLastClass = c;
  return *c;
}

TBlockPool::TRun* TBlockPool::NewRun(TClass& c) {
  const uint32_t capacity = c.nextCapacity;
  char* base = static_cast<char*>(::operator new(size_t(capacity) * c.blockSize, kRunAlignment));
  PEL_POISON(base, size_t(capacity) * c.blockSize);
  TRun* run = new TRun;
  run->base = base;
  run->owner = &c;
  run->capacity = capacity;
  ++c.runCount;
  mRunsByAddress.emplace(reinterpret_cast<uintptr_t>(base), run);
  // Doubles up to the 64 KiB capacity and never shrinks: 48-byte blocks get runs of 85, 170, 340,
  // 680, 1360 and then 1365 blocks; 16384-byte blocks get 1, 2 and then 4.
  c.nextCapacity = std::max(capacity, std::min(capacity * 2, CapacityFor(kLargestRunBytes, c.blockSize)));
  return run;
}

void* TBlockPool::Allocate(int32_t kind, size_t size) {
  // The unrounded size is used here because Free passes the same size to operator delete.
  if (size > kMaxBlockSize || HasHeapBlocks()) return ::operator new(size);
  const uint32_t blockSize = RoundedSize(size);
  std::lock_guard lock(mLock);
  TClass& c = ClassFor(kind, blockSize);
  TRun* run = nullptr;
  if (!c.open.empty()) {
    run = c.open.back();
  } else {
    run = NewRun(c);
    run->open = true;
    c.open.push_back(run);
  }
  void* block;
  if (run->freeList) {
    block = run->freeList;
    // Unpoisoned before the next line reads the link stored in the block's first bytes.
    PEL_UNPOISON(block, blockSize);
    run->freeList = *static_cast<void**>(block);
  } else {
    block = run->base + size_t(run->bumped) * blockSize;
    ++run->bumped;
    PEL_UNPOISON(block, blockSize);
  }
  ++run->live;
  ++mLive;
  // The block came from the last open run, so pop_back removes that very run once it is full.
  if (!run->freeList && run->bumped == run->capacity) {
    run->open = false;
    c.open.pop_back();
  }
  return block;
}

void TBlockPool::Free(void* block, size_t size) {
  if (!block) return;
  std::unique_lock lock(mLock);
  if (FreeInRun(block, size)) return;
  // A block of its own: too large, or made while heap blocks were on.
  lock.unlock();
  ::operator delete(block, size);
}

void TBlockPool::FreeBlocks(void* const* blocks, const size_t* sizes, size_t count) {
  std::unique_lock lock(mLock);
  for (size_t i = 0; i < count; ++i) {
    if (!blocks[i] || FreeInRun(blocks[i], sizes[i])) continue;
    // The lock spins, so it is not held during operator delete. Runs may change meanwhile;
    // FreeInRun looks each block up afresh.
    lock.unlock();
    ::operator delete(blocks[i], sizes[i]);
    lock.lock();
  }
}

bool TBlockPool::FreeInRun(void* block, size_t size) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  // A block inside a run's span is one of its blocks: no block of its own
  // can lie there.
  const auto holds = [address](const TRun* r) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(r->base);
    return address >= base && address < base + size_t(r->capacity) * r->owner->blockSize;
  };
  TRun* run = size <= kMaxBlockSize && mLastFreed && holds(mLastFreed) ? mLastFreed : nullptr;
  if (!run) {
    // upper_bound gives the first run beyond the address, so only the run before it can hold the
    // block. An oversized block takes begin(), which means no run.
    auto it = size > kMaxBlockSize ? mRunsByAddress.begin() : mRunsByAddress.upper_bound(address);
    run = it == mRunsByAddress.begin() ? nullptr : std::prev(it)->second;
    if (run && !holds(run)) run = nullptr;
  }
  mLastFreed = run;
  if (!run) return false;
  TClass& c = *run->owner;
  *static_cast<void**>(block) = run->freeList;
  run->freeList = block;
  PEL_POISON(block, c.blockSize);
  --run->live;
  --mLive;
  if (!run->open) {
    run->open = true;
    c.open.push_back(run);
  }
  // The run is on the open list by now, as ReleaseRun needs. Keeping the last run spares a class
  // that repeatedly allocates and frees one block a new run each time.
  if (run->live == 0 && c.runCount > 1) ReleaseRun(run);
  return true;
}

void TBlockPool::ReleaseRun(TRun* run) {
  TClass& c = *run->owner;
  c.open.erase(std::find(c.open.begin(), c.open.end(), run));
  --c.runCount;
  if (mLastFreed == run) mLastFreed = nullptr;
  mRunsByAddress.erase(reinterpret_cast<uintptr_t>(run->base));
  // Poison must not outlive the run, as the allocator may hand this memory to other code.
  PEL_UNPOISON(run->base, size_t(run->capacity) * c.blockSize);
  ::operator delete(run->base, kRunAlignment);
  delete run;
}

size_t TBlockPool::GetLiveBlockCount() const {
  std::lock_guard lock(mLock);
  return mLive;
}

size_t TBlockPool::GetRunCount() const {
  std::lock_guard lock(mLock);
  return mRunsByAddress.size();
}

TBlockPool& ObjectBlockPool() {
  static TBlockPool* pool = new TBlockPool(TBlockPool::kHeapBlocksWhenChecked);
  return *pool;
}
