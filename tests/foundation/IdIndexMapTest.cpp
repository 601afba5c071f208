// The id-to-position map: GetOrAdd hands out the slot of an id, a new id
// starting at 0 at the end of its bucket's chain.
#include "foundation/IntHashMap.h"

#include <gtest/gtest.h>

namespace {

TEST(IdIndexMap, GetOrAddGivesOneSlotPerId) {
  IdIndexMap map(4096);
  EXPECT_EQ(map.BucketCount(), 4096u);
  EXPECT_EQ(map.GetOrAdd(7), 0);
  map.GetOrAdd(7) = 3;
  map.GetOrAdd(7 + 4096) = 5;  // the same bucket, its own node
  int32_t value = -1;
  EXPECT_TRUE(map.Find(7, value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(map.Find(7 + 4096, value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(map.Find(8, value));
  EXPECT_EQ(map.Size(), 2u);
}

}  // namespace
