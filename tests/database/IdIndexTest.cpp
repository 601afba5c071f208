#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "database/internal/IdIndex.h"
#include "tests/database/LinkTestSupport.h"

using namespace pel_test;

namespace {

void ExpectHolds(const TIdIndex& index, const std::map<int32_t, int32_t>& expected) {
  EXPECT_EQ(index.Size(), expected.size());
  for (const auto& [id, slot] : expected) {
    const TIdIndex::TEntry* entry = index.Find(id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(entry->slot, slot);
  }
}

}  // namespace

TEST(IdIndex, DenseSparseAndCollidingIds) {
  TIdIndex index;
  EXPECT_EQ(index.Find(0), nullptr);
  EXPECT_FALSE(index.Erase(0));
  std::map<int32_t, int32_t> expected;
  // Dense ids, then ids that are equal in their low 20 bits, then the
  // largest id.
  for (int32_t id = 0; id < 300; ++id) expected[id] = id;
  for (int32_t k = 1; k <= 6; ++k) expected[k << 20] = 300 + k;
  expected[0x7FFFFF] = 400;
  for (const auto& [id, slot] : expected) index.Set(id, slot);
  ExpectHolds(index, expected);
  EXPECT_EQ(index.Find(301), nullptr);
  EXPECT_EQ(index.Find(-1), nullptr);

  // Setting an indexed id again only moves its slot.
  index.Set(5, 77);
  expected[5] = 77;
  ExpectHolds(index, expected);

  // Erasing from the middle of probe runs keeps every other id reachable.
  for (int32_t id : {0, 2 << 20, 150, 299, 1 << 20}) {
    EXPECT_TRUE(index.Erase(id)) << id;
    EXPECT_FALSE(index.Erase(id)) << id;
    expected.erase(id);
    ExpectHolds(index, expected);
  }

  int32_t visited = 0;
  index.ForEach([&](TIdIndex::TEntry& entry) {
    ++entry.slot;
    ++visited;
  });
  EXPECT_EQ(visited, static_cast<int32_t>(expected.size()));
  for (auto& [id, slot] : expected) ++slot;
  ExpectHolds(index, expected);

  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Find(1), nullptr);
}

// The index holds up to seven eighths of its slots: 20,000 ids take 32,768
// slots, not 65,536. Near that load, dense ids and ids scattered over the
// whole range alike stay reachable through every erase.
TEST(IdIndex, FillsSevenEighthsBeforeGrowing) {
  struct TCase {
    const char* name;
    int32_t (*id)(int32_t);
  };
  const TCase cases[] = {
      {"dense", [](int32_t n) { return n; }},
      {"scattered",
       [](int32_t n) { return static_cast<int32_t>((static_cast<uint32_t>(n) * 2654435761u) & 0x7FFFFF); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIdIndex index;
    std::map<int32_t, int32_t> expected;
    for (int32_t n = 0; n < 20000; ++n) {
      const int32_t id = c.id(n);
      if (expected.emplace(id, n).second) index.Set(id, n);
    }
    EXPECT_EQ(index.Capacity(), 32768u);
    ExpectHolds(index, expected);
    for (int32_t n = 0; n < 20000; n += 3) {
      EXPECT_TRUE(index.Erase(c.id(n)));
      expected.erase(c.id(n));
    }
    ExpectHolds(index, expected);
    EXPECT_EQ(index.Find(0x7FFFFF - 1) != nullptr, expected.count(0x7FFFFF - 1) == 1);
  }
}

// A table whose first objects stay while new ids come and go (running
// animations): every id made and erased again stays findable beside the
// ones that stay, far past the capacity's range.
TEST(IdIndex, NewIdsComeAndGoBesideOldOnes) {
  TIdIndex index;
  std::map<int32_t, int32_t> expected;
  for (int32_t id = 0; id < 1000; ++id) {
    index.Set(id, id);
    expected[id] = id;
  }
  for (int32_t id = 1000; id < 40000; ++id) {
    index.Set(id, 1000);
    ASSERT_NE(index.Find(id), nullptr) << id;
    ASSERT_TRUE(index.Erase(id)) << id;
  }
  ExpectHolds(index, expected);
  EXPECT_EQ(index.Capacity(), 2048u);
}

// Removals leave holes in the table's list until a reader needs it; every
// reader sees the plain id-ordered list and positions within it.
TEST(Table, ReadersNeverSeeRemovalHoles) {
  TLinkTestDatabase db;
  TTable& table = db.Table(kScenes);
  std::vector<TPelObjRef> objects;
  for (int32_t i = 0; i < 40; ++i) objects.push_back(db.Make(kScenes));
  for (int32_t id : {3, 4, 17, 39, 38}) {
    EXPECT_TRUE(table.RemoveObject(objects[static_cast<size_t>(id)].Get(), true));
    EXPECT_EQ(table.FindById(id), nullptr);
  }
  EXPECT_EQ(table.GetObjectCount(), 35);
  int32_t position = -1;
  EXPECT_TRUE(table.GetPositionById(TLink(18, kScenes), position));
  EXPECT_EQ(position, 15);  // 3, 4 and 17 went before it
  TPellucineObject* at = nullptr;
  EXPECT_TRUE(table.GetObjectAt(at, 15));
  EXPECT_EQ(at, objects[18].Get());

  EXPECT_TRUE(table.RemoveObject(objects[10].Get(), true));
  // Ids below the last one land at their sorted place among the holes.
  ASSERT_NE(table.InsertObjectWithId(TLink(4, kScenes), 0), nullptr);
  EXPECT_TRUE(table.RemoveObject(objects[20].Get(), true));
  const std::vector<TPellucineObject*>& list = table.GetObjects();
  ASSERT_EQ(list.size(), 34u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const TPellucineObject* a, const TPellucineObject* b) {
    return a->GetObjectId() < b->GetObjectId();
  }));
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_NE(list[i], nullptr);
    EXPECT_EQ(table.FindById(list[i]->GetIdLink()), list[i]);
    EXPECT_TRUE(table.GetPositionById(list[i]->GetIdLink(), position));
    EXPECT_EQ(position, static_cast<int32_t>(i));
  }
  // The counter went on past the removed last ids.
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, 40);
}
