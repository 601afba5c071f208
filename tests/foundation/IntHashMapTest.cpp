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
  EXPECT_FALSE(map.Find(0x7FFFFFFFu, value));
}
