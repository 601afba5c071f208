/*
 * Checks inserting, finding, adding on demand and clearing, mostly with keys that share a bucket
 * so that the chains are walked.
 */
#include "foundation/IntHashMap.h"

#include <gtest/gtest.h>

TEST(IntHashMap, GetOrAddAppendsAZeroAndHandsBackTheStoredValue) {
  IntHashMap map(128);
  EXPECT_EQ(map.GetOrAdd(7), 0);
  map.GetOrAdd(7) = 4;
  map.GetOrAdd(135) = 5;  // the same bucket as 7
  EXPECT_EQ(map.GetOrAdd(7), 4);
  EXPECT_EQ(map.Size(), 2u);
  int32_t value = -1;
  ASSERT_TRUE(map.Find(135, value));
  EXPECT_EQ(value, 5);
}

TEST(IntHashMap, KeysAboveTheInt32RangeKeepTheirBucket) {
  IntHashMap map(128);
  map.Insert(0xFFFFFFFFu, 3);
  int32_t value = -1;
  ASSERT_TRUE(map.Find(0xFFFFFFFFu, value));
  EXPECT_EQ(value, 3);
  // Both keys are 127 modulo 128, so only comparing the full key tells them apart.
  EXPECT_FALSE(map.Find(0x7FFFFFFFu, value));
}

TEST(IntHashMap, ChainsKeysOfOneBucketAndOverwrites) {
  IntHashMap map(128);
  // 5, 133, 261 and the absent 389 are all 5 modulo 128. The second Insert of 133 replaces its
  // value, hence three entries.
  map.Insert(5, 0);
  map.Insert(133, 1);
  map.Insert(261, 2);
  map.Insert(133, 9);
  int32_t value = -1;
  EXPECT_TRUE(map.Find(5, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(map.Find(133, value));
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(map.Find(261, value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(map.Find(389, value));
  EXPECT_EQ(map.Size(), 3u);
  map.Clear();
  EXPECT_FALSE(map.Find(5, value));
}
