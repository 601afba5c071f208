#include "database/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "tests/foundation/LogLevelScope.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(BlockPoolTest, BlocksOfOneKindLieSideBySideWhateverIsAskedBetween) {
  TBlockPool pool;
  std::vector<void*> a, b;
  // Two kinds asked for in turn, as a game makes an Animation and its
  // ActiveAnimation one after another.
  for (int i = 0; i < 200; ++i) {
    a.push_back(pool.Allocate(1, 200));
    b.push_back(pool.Allocate(2, 200));
  }
  size_t adjacentA = 0, adjacentB = 0;
  for (size_t i = 1; i < a.size(); ++i) {
    adjacentA += Address(a[i]) == Address(a[i - 1]) + 208;
    adjacentB += Address(b[i]) == Address(b[i - 1]) + 208;
  }
  // Only the step to a new run breaks the row: runs grow from 4 KiB.
  EXPECT_GE(adjacentA, a.size() - 6);
  EXPECT_GE(adjacentB, b.size() - 6);
  for (void* p : a) {
    EXPECT_EQ(Address(p) % TBlockPool::kBlockAlignment, 0u);
    std::memset(p, 0xAB, 200);
  }
  EXPECT_EQ(pool.GetLiveBlockCount(), 400u);
  for (void* p : a) pool.Free(p, 200);
  for (void* p : b) pool.Free(p, 200);
  EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
}

TEST(BlockPoolTest, SizesOfOneKindKeepRunsOfTheirOwnAndRunsAreAligned) {
  TBlockPool pool;
  void* small = pool.Allocate(1, 1);
  void* large = pool.Allocate(1, 64);
  void* zero = pool.Allocate(1, 0);
  EXPECT_EQ(Address(small) % 64, 0u);  // the first block of a run
  EXPECT_EQ(Address(large) % 64, 0u);
  EXPECT_EQ(Address(zero), Address(small) + 16);  // 0 is taken as 1
  EXPECT_EQ(pool.GetRunCount(), 2u);
  pool.Free(small, 1);
  pool.Free(zero, 0);
  pool.Free(large, 64);
  pool.Free(nullptr, 64);
}

TEST(BlockPoolTest, AFreedBlockIsReusedAndEmptyRunsGoBackButTheLast) {
  TBlockPool pool;
  std::vector<void*> blocks;
  for (int i = 0; i < 2000; ++i) blocks.push_back(pool.Allocate(7, 100));
  const size_t runs = pool.GetRunCount();
  EXPECT_GT(runs, 3u);
  void* middle = blocks[1000];
  pool.Free(middle, 100);
  EXPECT_EQ(pool.Allocate(7, 100), middle);
  for (void* p : blocks) pool.Free(p, 100);
  EXPECT_EQ(pool.GetRunCount(), 1u);
  EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
  // The run kept serves the next blocks.
  void* again = pool.Allocate(7, 100);
  EXPECT_EQ(pool.GetRunCount(), 1u);
  pool.Free(again, 100);
}

// Blocks given back together end as when given back one by one: runs of
// every kind and size, blocks of their own (too large, or made with heap
// blocks on) and nulls among them.
TEST(BlockPoolTest, BlocksGivenBackTogetherEndAsOneByOne) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together);
    TBlockPool pool;
    std::vector<void*> blocks;
    std::vector<size_t> sizes;
    const auto add = [&](void* block, size_t size) {
      blocks.push_back(block);
      sizes.push_back(size);
    };
    pool.SetHeapBlocks(true);
    add(pool.Allocate(3, 100), 100);
    pool.SetHeapBlocks(false);
    for (int i = 0; i < 1500; ++i) {
      add(pool.Allocate(3, 100), 100);
      if (i % 3 == 0) add(pool.Allocate(4, 100), 100);
      if (i % 5 == 0) add(pool.Allocate(3, 40), 40);
    }
    add(nullptr, 100);
    add(pool.Allocate(3, TBlockPool::kMaxBlockSize + 1), TBlockPool::kMaxBlockSize + 1);
    EXPECT_GT(pool.GetRunCount(), 6u);
    if (together) {
      pool.FreeBlocks(blocks.data(), sizes.data(), blocks.size());
    } else {
      for (size_t i = 0; i < blocks.size(); ++i) pool.Free(blocks[i], sizes[i]);
    }
    EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
    EXPECT_EQ(pool.GetRunCount(), 3u);  // the last of each kind and size
    // The runs kept serve the next blocks.
    void* again = pool.Allocate(3, 100);
    EXPECT_EQ(pool.GetRunCount(), 3u);
    pool.FreeBlocks(&again, &sizes[1], 1);
    EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
  }
}

TEST(BlockPoolTest, BlocksAboveTheLargestSizeComeFromTheHeap) {
  TBlockPool pool;
  void* big = pool.Allocate(1, TBlockPool::kMaxBlockSize + 1);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, TBlockPool::kMaxBlockSize + 1);
  EXPECT_EQ(pool.GetRunCount(), 0u);
  EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
  pool.Free(big, TBlockPool::kMaxBlockSize + 1);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolTest, AFreeBlockIsPoisonedUntilItIsGivenOutAgain) {
  TBlockPool pool;
  void* kept = pool.Allocate(1, 48);
  void* freed = pool.Allocate(1, 48);
  EXPECT_FALSE(__asan_address_is_poisoned(freed));
  pool.Free(freed, 48);
  EXPECT_TRUE(__asan_address_is_poisoned(freed));
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(freed) + 40));
  // Never handed out yet.
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(freed) + 48));
  EXPECT_EQ(pool.Allocate(1, 48), freed);
  EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(freed) + 47));
  pool.Free(freed, 48);
  pool.Free(kept, 48);
}
#endif

TEST(BlockPoolTest, ThreadsAllocateAndFreeAtOnce) {
  TBlockPool pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, t] {
      std::vector<void*> mine;
      const std::vector<size_t> sizes(300, 96);
      // One by one and together, in turn.
      for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 300; ++i) mine.push_back(pool.Allocate(t % 2, 96));
        if (round % 2) {
          pool.FreeBlocks(mine.data(), sizes.data(), mine.size());
        } else {
          for (void* p : mine) pool.Free(p, 96);
        }
        mine.clear();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
}

TEST(BlockPoolTest, HeapBlocksMayBeSwitchedOnAndOffWithBlocksGivenOut) {
  TBlockPool pool(true);
  void* own = pool.Allocate(1, 80);
  EXPECT_EQ(pool.GetRunCount(), 0u);
  pool.SetHeapBlocks(false);
  void* cut = pool.Allocate(1, 80);
  EXPECT_EQ(pool.GetRunCount(), 1u);
  EXPECT_EQ(pool.GetLiveBlockCount(), 1u);
  pool.SetHeapBlocks(true);
  pool.Free(own, 80);  // the heap's, whatever the setting now
  pool.Free(cut, 80);  // the run's
  EXPECT_EQ(pool.GetLiveBlockCount(), 0u);
}

// The database's objects (with runs, as a release build makes them): those
// of one table made in turn with another table's lie side by side.
TEST(BlockPoolTest, ObjectsOfOneTableLieSideBySide) {
  TLogLevelScope quiet(0);
  struct TRuns {
    bool was = ObjectBlockPool().HasHeapBlocks();
    TRuns() { ObjectBlockPool().SetHeapBlocks(false); }
    ~TRuns() { ObjectBlockPool().SetHeapBlocks(was); }
  } runs;
  TPellucineGame game;
  TPelObjRef scene = game.CreateObject(eScenes, game.GetGame(), fid::GameSceneLinks, false);
  TPelObjRef object = game.CreateObject(eObjects, scene, fid::SceneObjects, false);
  std::vector<TPelObjRef> animations;
  std::vector<TPelObjRef> actives;
  for (int i = 0; i < 64; ++i) {
    animations.push_back(game.CreateObject(eAnimations, object, fid::ObjectAnimations, false));
    actives.push_back(game.CreateActiveObject(eActiveAnimations, animations.back()));
  }
  const uintptr_t stride = Address(actives[1].Get()) - Address(actives[0].Get());
  EXPECT_LT(stride, 1024u);
  size_t adjacent = 0;
  for (size_t i = 1; i < actives.size(); ++i) adjacent += Address(actives[i].Get()) - Address(actives[i - 1].Get()) == stride;
  EXPECT_GE(adjacent, actives.size() - 3);
  EXPECT_EQ(actives.back().GetIdLink().tableIndex, eActiveAnimations);
}

}  // namespace
