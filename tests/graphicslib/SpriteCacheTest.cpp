/*
 * Checks a sprite cache that keeps reference-counted texture entries under string keys: its size
 * limits, trimming, key matching, removal and statistics text. A fixture ties the cache to a
 * texture memory whose listener appends freed entries to a list, so a test can assert which
 * entries went and in what order. Entries are registered either idle, held by the cache alone, or
 * in use, with a second reference kept by the test. Trimming is driven by the idle bytes: once
 * they exceed the limit, older idle entries go first until the low-water mark is met.
 */
#include "graphicslib/texture/SpriteCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphicslib/texture/TextureEntry.h"
#include "graphicslib/texture/TextureMemory.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

constexpr uint32_t kMB = 1048576;

// Entries without pieces: freeing them needs no back end, and their byte
// size is set directly.
class SpriteCacheTest : public ::testing::Test {
 protected:
  SpriteCacheTest() {
    memory.SetFreeEntryListener([this](TTextureEntry* e) { freed.push_back(e); });
  }

  // An entry of `bytes` registered under key; idle unless `inUse` (then the
  // test's own reference stays and is dropped at the end).
  TTextureEntry* Add(const std::u16string& key, uint32_t bytes, bool inUse = false) {
    auto* e = new TTextureEntry();
    e->SetByteSize(bytes);
    cache.Add(key, e);
    // A new entry starts with one reference and the cache takes another. Releasing the first
    // leaves the cache as sole holder, which makes the entry idle.
    if (inUse)
      held.push_back(e);
    else
      e->Release();
    return e;
  }
  bool Freed(const TTextureEntry* e) const { return std::find(freed.begin(), freed.end(), e) != freed.end(); }
  void TearDown() override {
    // A count of zero here means the cache had already given up its reference, as after Remove, so
    // the entry must be freed by hand. Otherwise the cache still holds it and Clear deals with it.
    for (TTextureEntry* e : held) {
      if (e->Release() == 0) memory.FreeTexture(e);
    }
    // Must run here and not be left to destruction: the freed list is declared after the cache and
    // so dies before it, while the listener still appends to it.
    cache.Clear();
  }

  // Declared before the cache, which is built on it, so it is also destroyed after the cache.
  TTextureMemory memory;
  TSpriteCache cache{memory};
  std::vector<TTextureEntry*> freed;
  std::vector<TTextureEntry*> held;
};

TEST_F(SpriteCacheTest, SizeIsClampedAndLowWaterIsNinetyPercent) {
  struct Case {
    int32_t megabytes;
    int32_t limitMB;
    int32_t lowWaterMB;
    const char* message;
  };
  // Sizes are clamped to 20..500 MB, and the mark is cut to whole megabytes: 90% of 25 is 22.5,
  // giving 22.
  const Case cases[] = {
      {10, 20, 18, "Invalid cache size. Cache size set to minimum size of 20 MB."},
      {1000, 500, 450, "Invalid cache size. Cache size set to maximum size of 500 MB."},
      {25, 25, 22, nullptr},
  };
  // The initial pair is 40 and 30 MB, which is not the 90% ratio. The trim tests below depend on
  // these two values.
  EXPECT_EQ(cache.GetLimit(), 40 * int32_t(kMB));
  EXPECT_EQ(cache.GetLowWaterMark(), 30 * int32_t(kMB));
  for (const Case& c : cases) {
    TLogLevelScope level(1);
    // A fresh capture per case keeps an earlier warning out of the last one, where a valid size
    // must log nothing.
    TLogCapture log;
    cache.SetSizeMB(c.megabytes);
    EXPECT_EQ(cache.GetLimit(), c.limitMB * int32_t(kMB)) << c.megabytes;
    EXPECT_EQ(cache.GetLowWaterMark(), c.lowWaterMB * int32_t(kMB)) << c.megabytes;
    if (c.message)
      EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.megabytes;
    else
      EXPECT_EQ(log.Text(), "");
  }
}

TEST_F(SpriteCacheTest, TrimFreesOldestIdleEntriesDownToTheLowWaterMark) {
  TTextureEntry* first = Add(u"first", 25 * kMB);
  TTextureEntry* second = Add(u"second", 25 * kMB);
  TTextureEntry* third = Add(u"third", 25 * kMB);
  // 75 MB idle exceeds the limit of 40. Dropping first leaves 50, dropping second leaves 25, which
  // is below 30, so third survives.
  EXPECT_TRUE(cache.Trim());
  EXPECT_EQ(freed, (std::vector<TTextureEntry*>{first, second}));
  EXPECT_EQ(cache.Find(u"third"), third);
  EXPECT_EQ(cache.GetCount(), 1);
  EXPECT_FALSE(cache.Trim());
}

TEST_F(SpriteCacheTest, TrimPassesEntriesInUse) {
  TTextureEntry* first = Add(u"first", 25 * kMB, true);
  TTextureEntry* second = Add(u"second", 25 * kMB);
  TTextureEntry* third = Add(u"third", 25 * kMB);
  EXPECT_EQ(cache.GetIdleBytes(), 50u * kMB);
  EXPECT_EQ(cache.GetUsedBytes(), 25u * kMB);
  // Only the 50 idle MB count against the limit. The oldest entry is skipped because it is in use,
  // and freeing second brings the idle total to 25.
  EXPECT_TRUE(cache.Trim());
  EXPECT_EQ(freed, (std::vector<TTextureEntry*>{second}));
  EXPECT_EQ(cache.Find(u"first"), first);
  EXPECT_EQ(cache.Find(u"third"), third);
}

TEST_F(SpriteCacheTest, TrimOfOneOrTwoLargeEntries) {
  TTextureEntry* only = Add(u"only", 41 * kMB);
  EXPECT_TRUE(cache.Trim());
  EXPECT_TRUE(Freed(only));
  EXPECT_EQ(cache.GetCount(), 0);

  // The newer one stays although it alone is above the low-water mark.
  TTextureEntry* older = Add(u"older", 35 * kMB);
  TTextureEntry* newer = Add(u"newer", 35 * kMB);
  // 70 MB idle triggers the trim, and freeing older leaves 35: within the limit, though still over
  // the mark of 30.
  EXPECT_TRUE(cache.Trim());
  EXPECT_TRUE(Freed(older));
  EXPECT_FALSE(Freed(newer));
}

TEST_F(SpriteCacheTest, IdleTotalEqualToTheLimitIsKept) {
  Add(u"a", 20 * kMB);
  Add(u"b", 20 * kMB);
  // The two entries add up to exactly 40 MB, so the limit itself is still allowed and only a
  // larger total starts a trim.
  EXPECT_FALSE(cache.Trim());
  EXPECT_TRUE(freed.empty());
}

TEST_F(SpriteCacheTest, EmptyEntryIsDroppedWithAWarning) {
  cache.Add(u"empty", nullptr);
  // At 45 MB this entry alone exceeds the limit, so the trim has a reason to run and meets the
  // empty key.
  Add(u"big", 45 * kMB);
  TLogLevelScope level(1);
  TLogCapture log;
  EXPECT_TRUE(cache.Trim());
  EXPECT_NE(log.Text().find("Cache contains empty entry!"), std::string::npos);
  // The pass ends with one key left; the next trim takes it.
  EXPECT_EQ(cache.GetCount(), 1);
  EXPECT_TRUE(cache.Trim());
  EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(SpriteCacheTest, KeysAreUniqueIgnoringCase) {
  TTextureEntry* a = Add(u"Pictures\\Hero.png", kMB);
  auto* b = new TTextureEntry();
  cache.Add(u"pictures\\HERO.PNG", b);
  EXPECT_EQ(b->GetRefCount(), 1);  // refused, no reference taken
  EXPECT_EQ(cache.GetCount(), 1);
  EXPECT_EQ(cache.Find(u"Pictures\\Hero.png"), a);
  // Find matches case exactly, unlike Add and Remove, which treat both spellings as the same key.
  EXPECT_EQ(cache.Find(u"pictures\\HERO.PNG"), nullptr);
  EXPECT_EQ(cache.Find(u"other"), nullptr);
  // The cache never took this entry, so neither Clear nor the fixture would free it.
  memory.FreeTexture(b);

  EXPECT_TRUE(cache.Remove(u"PICTURES\\hero.png"));
  EXPECT_TRUE(Freed(a));
  EXPECT_FALSE(cache.Remove(u"Pictures\\Hero.png"));
}

TEST_F(SpriteCacheTest, RemoveOfAnEntryInUseOnlyDropsTheCachesReference) {
  TTextureEntry* e = Add(u"used", kMB, true);
  EXPECT_EQ(e->GetRefCount(), 2);
  EXPECT_TRUE(cache.Remove(u"used"));
  EXPECT_EQ(e->GetRefCount(), 1);
  EXPECT_FALSE(Freed(e));
}

TEST_F(SpriteCacheTest, ClearFreesEveryEntryWhateverItsCount) {
  // Added against key order, so insertion order cannot satisfy the expected list.
  TTextureEntry* b = Add(u"b", kMB);
  TTextureEntry* a = Add(u"A", kMB);
  cache.Clear();
  EXPECT_EQ(freed, (std::vector<TTextureEntry*>{a, b}));  // key order
  EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(SpriteCacheTest, StatisticsLines) {
  cache.SetSizeMB(25);
  Add(u"idle-old", 3 * 1024);
  Add(u"in-use", 5 * 1024 + 1023, true);
  Add(u"idle-new", 2 * 1024 + 512);
  Add(u"in-use-2", 1024, true);
  std::vector<std::u16string> lines;
  // Sizes are summed in bytes, then cut to whole KB. Idle is 3072 + 2560 = 5632 bytes, shown as 5
  // KB; free is 25600 - 5.5 = 25594.5, shown as 25594. Within each group the newest entry comes
  // first.
  cache.GetStatistics(lines);
  EXPECT_EQ(lines, (std::vector<std::u16string>{
                       u"Total number of sprites in cache: 4",
                       u"",
                       u"Sprites which are not used anymore but still in cache:",
                       u"Used: 5 KB, Free: 25594 KB",
                       u"idle-new (2 KB)",
                       u"idle-old (3 KB)",
                       u"",
                       u"Sprites which are currently used:",
                       u"Used: 6 KB",
                       u"in-use-2 (1 KB)",
                       u"in-use (5 KB)",
                   }));
}

}  // namespace
