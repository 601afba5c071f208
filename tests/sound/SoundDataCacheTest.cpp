// The sound data cache: sharing by path, eviction by the two thresholds in
// list order, paths as keys, missing files, and two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ProcessWide.h"
#include "sound/graph/SoundDataCache.h"
#include "storage/MemoryFile.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogLevelScope.h"

using soundengine::GetSoundDataCache;
using soundengine::SoundDataCache;

namespace {

// Loads real files through the process-wide cache and checks which entries stay and which go. Each
// test puts a cache of its own in place with TProcessWideScope and writes its files to a temporary
// folder, so no entry carries over. Acquire raises a path's reference count and Release lowers it;
// the result is read back as entry count, as unreferenced bytes, or as references, where -1 means
// that the path has no entry. Release can itself evict, so a pointer is good only while its
// reference is held.
constexpr size_t kMiB = 1024 * 1024;

class SoundDataCacheTest : public ::testing::Test {
 protected:
  // A file of `mib` MiB named after its index.
  std::string MakeFile(const std::string& name, size_t mib) {
    // The fill letter follows the size, so a 3 MiB file is all 'd'. Files of equal size have equal
    // content, and only the path tells them apart.
    WriteBytes(mDir / name, std::string(mib * kMiB, static_cast<char>('a' + mib)));
    return mDir / name;
  }
  TProcessWideScope<SoundDataCache> mCache;
  TTestTempDir mDir;
};

TEST_F(SoundDataCacheTest, SharesOneFileByPath) {
  SoundDataCache& cache = GetSoundDataCache();
  const std::string path = MakeFile("one.wav", 1);
  TMemoryFile* first = cache.Acquire(path);
  ASSERT_NE(first, nullptr);
  // The second Acquire hands out the same object and counts one more reference, so it takes two
  // releases to reach 0.
  EXPECT_EQ(cache.Acquire(path), first);
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_EQ(cache.GetReferences(path), 2);
  EXPECT_EQ(first->GetSize(), static_cast<int32_t>(kMiB));
  cache.Release(first);
  cache.Release(first);
  // Unreferenced but below the start threshold: kept.
  EXPECT_EQ(cache.GetReferences(path), 0);
  EXPECT_EQ(cache.GetEntryCount(), 1);
  TMemoryFile stranger;
  // A file the cache never handed out must leave its entries as they are.
  cache.Release(&stranger);
  EXPECT_EQ(cache.GetEntryCount(), 1);
}

TEST_F(SoundDataCacheTest, SlashAndBackslashAreTwoEntries) {
  SoundDataCache& cache = GetSoundDataCache();
  MakeFile("a/b.wav", 1);
  TMemoryFile* slash = cache.Acquire(mDir / "a/b.wav");
  // Only a/b.wav was written. This load succeeds because the backslash counts as a separator when
  // the file is opened, while the key keeps the spelling it was given.
  TMemoryFile* backslash = cache.Acquire(mDir.Path() + "/a\\b.wav");
  ASSERT_NE(slash, nullptr);
  ASSERT_NE(backslash, nullptr);
  EXPECT_NE(slash, backslash);
  EXPECT_EQ(cache.GetEntryCount(), 2);
  EXPECT_EQ(slash->GetSize(), backslash->GetSize());
}

TEST_F(SoundDataCacheTest, MissingAndEmptyFilesAreNotCached) {
  SoundDataCache& cache = GetSoundDataCache();
  TLogLevelScope quiet(-1);
  WriteBytes(mDir / "empty.wav", "");
  EXPECT_EQ(cache.Acquire(mDir / "missing.wav"), nullptr);
  EXPECT_EQ(cache.Acquire(mDir / "empty.wav"), nullptr);
  EXPECT_EQ(cache.GetEntryCount(), 0);
}

// Unreferenced files in list order; after the trim only `kept` remain.
struct TrimCase {
  std::vector<size_t> mib;
  std::vector<size_t> kept;
};

TEST_F(SoundDataCacheTest, TrimEvictsEarliestUnreferencedFiles) {
  const TrimCase cases[] = {
      {{3, 4}, {4}},           // 7 MiB starts a trim, 4 MiB left is at most 10
      {{3, 3, 8}, {8}},        // 14, then 11, then 8 MiB
      {{1, 2, 1}, {1, 2, 1}},  // below 5 MiB nothing goes
  };
  for (const TrimCase& c : cases) {
    // File names repeat from case to case with other sizes (f1.wav is 4 MiB, then 3), so an entry
    // left over would be served in place of the new file.
    TProcessWideScope<SoundDataCache> fresh;
    SoundDataCache& cache = GetSoundDataCache();
    std::vector<std::string> paths;
    std::vector<TMemoryFile*> files;
    // Released without trimming first, so that all are unreferenced at once.
    cache.SetTrimThresholds(INT64_MAX, INT64_MAX);
    for (size_t i = 0; i < c.mib.size(); ++i) {
      paths.push_back(MakeFile("f" + std::to_string(i) + ".wav", c.mib[i]));
      files.push_back(cache.Acquire(paths.back()));
      ASSERT_NE(files.back(), nullptr);
    }
    for (TMemoryFile* file : files) cache.Release(file);
    cache.SetTrimThresholds(SoundDataCache::kTrimStartBytes, SoundDataCache::kTrimStopBytes);
    // The stop limit is looked at after an eviction, not before it. In the first case 7 MiB is
    // already under 10, yet the 3 MiB file goes.
    cache.Trim();
    std::vector<size_t> kept;
    // An evicted path answers -1 and a kept one 0, so this gathers the survivors in list order.
    for (size_t i = 0; i < paths.size(); ++i)
      if (cache.GetReferences(paths[i]) == 0) kept.push_back(c.mib[i]);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(cache.GetEntryCount(), static_cast<int32_t>(c.kept.size()));
  }
}

TEST_F(SoundDataCacheTest, ReferencedFilesAreNeverEvicted) {
  SoundDataCache& cache = GetSoundDataCache();
  const std::string big = MakeFile("big.wav", 12);
  TMemoryFile* held = cache.Acquire(big);
  const std::string other = MakeFile("other.wav", 6);
  cache.Release(cache.Acquire(other));  // 6 MiB unreferenced: evicted at once
  EXPECT_EQ(cache.GetReferences(other), -1);
  EXPECT_EQ(cache.GetReferences(big), 1);
  // Evicted files load again.
  TMemoryFile* again = cache.Acquire(other);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetSize(), static_cast<int32_t>(6 * kMiB));
  // These 6 MiB pass the start limit again, so the pointer must not be used after this call.
  cache.Release(again);
  cache.Release(held);
}

// Run under ThreadSanitizer too (scripts/test.sh).
TEST(SoundDataCacheThreads, TwoThreadsAcquireAndRelease) {
  TProcessWideScope<SoundDataCache> scope;
  TTestTempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(dir / ("s" + std::to_string(i) + ".wav"));
    WriteBytes(paths.back(), std::string(2 * kMiB, 'x'));
  }
  SoundDataCache& cache = GetSoundDataCache();
  std::atomic<bool> failed{false};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto work = [&](int offset) {
    for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
      // The offsets 1 and 2 start the threads on different files. With 8 MiB in all against a
      // start limit of 5, files are evicted and loaded again during the run.
      TMemoryFile* file = cache.Acquire(paths[static_cast<size_t>((n + offset) % 4)]);
      if (!file || file->GetSize() != static_cast<int32_t>(2 * kMiB) || file->GetData()[kMiB] != 'x') failed = true;
      cache.Release(file);
    }
  };
  std::thread other(work, 1);
  work(2);
  // The thread uses the cache, the paths and the flag by reference, so it must end before they are
  // checked or destroyed.
  other.join();
  EXPECT_FALSE(failed);
  EXPECT_LE(cache.GetUnreferencedBytes(), SoundDataCache::kTrimStopBytes);
}

}  // namespace
