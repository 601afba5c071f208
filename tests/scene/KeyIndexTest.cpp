#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "scene/animation/internal/KeyIndex.h"

namespace {

// Keys as the running-animation list makes them: table << 32 | object id.
uint64_t Key(uint32_t table, uint32_t id) { return (static_cast<uint64_t>(table) << 32) | id; }

void ExpectHolds(const TKeyIndex<int32_t>& index, const std::map<uint64_t, int32_t>& expected) {
  ASSERT_EQ(index.Size(), expected.size());
  for (const auto& [key, value] : expected) {
    const int32_t* found = index.Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
}

}  // namespace

// Keys of several tables with dense and scattered ids stay reachable through
// growth and erases from the middle of runs; the index fills up to seven
// eighths before it grows, and Clear gives its storage back.
TEST(KeyIndex, InsertFindEraseAndClear) {
  TKeyIndex<int32_t> index;
  EXPECT_EQ(index.Find(Key(1, 0)), nullptr);
  EXPECT_FALSE(index.Erase(Key(1, 0)));
  std::map<uint64_t, int32_t> expected;
  int32_t value = 0;
  for (uint32_t table : {0u, 1u, 7u, 0xFFFFFFFFu}) {
    for (uint32_t id = 0; id < 3000; ++id) expected[Key(table, id)] = ++value;
    for (uint32_t k = 0; k < 200; ++k) expected[Key(table, k * 65537u + 0x40000000u)] = ++value;
  }
  for (const auto& [key, v] : expected) index.Insert(key) = v;
  ExpectHolds(index, expected);
  EXPECT_EQ(index.Capacity(), 16384u);  // 12,800 keys: at most seven eighths of 16,384
  EXPECT_EQ(index.Find(Key(2, 5)), nullptr);

  // Inserting a held key gives its value back unchanged.
  EXPECT_EQ(index.Insert(Key(7, 5)), expected[Key(7, 5)]);
  ExpectHolds(index, expected);

  int32_t n = 0;
  for (auto it = expected.begin(); it != expected.end();) {
    if (n++ % 3 == 0) {
      EXPECT_TRUE(index.Erase(it->first));
      EXPECT_FALSE(index.Erase(it->first));
      it = expected.erase(it);
    } else {
      ++it;
    }
  }
  ExpectHolds(index, expected);

  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Capacity(), 0u);
  EXPECT_EQ(index.Find(Key(1, 1)), nullptr);
  index.Insert(Key(1, 1)) = 4;
  EXPECT_EQ(*index.Find(Key(1, 1)), 4);
}
