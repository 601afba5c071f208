/*
 * Checks the list that Rebuild makes from a set of point objects: entries come out in rising y,
 * points whose size is -1 are left out, and sizes end up as signed 16-bit values. The fixture
 * creates the points in a game database, and Entries flattens the list into (y, size) pairs so
 * that whole contents can be compared at once.
 */
#include "media/scaling/PointSizeList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"

namespace {

class PointSizeListTest : public ::testing::Test {
 protected:
  // A Points object at (7, y) with the given PointSize.
  TPellucineObject* Point(int32_t y, int32_t size) {
    TPellucineObject* point = db.CreateObject(db.GetTableIndexByPluralName(u"Points", true), TPelObjRef(), -1, false).Get();
    EXPECT_NE(point, nullptr);
    point->SetInt(fid::PointSize, size, ENotifyMode::Always);
    EXPECT_EQ(point->GetInt(fid::PointSize), size);
    point->SetPoint(fid::PointPosition, TPoint(7, y), ENotifyMode::Always);
    return point;
  }
  static std::vector<std::pair<int32_t, int32_t>> Entries(const PointSizeList& list) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const PointSizeEntry& e : list.GetEntries()) out.emplace_back(e.y, e.size);
    return out;
  }

  TPellucineGame db;
};

TEST_F(PointSizeListTest, SortedByYWithoutUnsizedPoints) {
  TPellucineObjectList points;
  points.Add(Point(300, 90));
  points.Add(Point(150, -1));
  points.Add(Point(100, 50));
  points.Add(Point(200, 70));
  PointSizeList list;
  list.Rebuild(points);
  using E = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Entries(list), (E{{100, 50}, {200, 70}, {300, 90}}));

  // A rebuild keeps nothing of the earlier contents.
  points.Erase(0);
  // The first point added was the one at y 300, so removing index 0 must make that entry vanish
  // from the list.
  list.Rebuild(points);
  EXPECT_EQ(Entries(list), (E{{100, 50}, {200, 70}}));
  list.Rebuild(TPellucineObjectList());
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(PointSizeListTest, SizesAreNarrowedToSixteenBits) {
  TPellucineObjectList points;
  // The test for an unsized point looks at the full 32-bit value, before narrowing, so 65535
  // passes it.
  points.Add(Point(3, 65535));  // not -1 as an int32: enters as -1
  points.Add(Point(1, 70000));
  points.Add(Point(2, 40000));
  points.Add(Point(2, 10));
  PointSizeList list;
  list.Rebuild(points);
  ASSERT_EQ(list.GetCount(), 4u);
  const auto& e = list.GetEntries();
  // 70000 - 65536 = 4464, and in the same way 40000 becomes 40000 - 65536 = -25536.
  EXPECT_EQ(e[0].size, 4464);
  EXPECT_EQ(e[1].y, 2);
  EXPECT_EQ(e[2].y, 2);
  EXPECT_EQ(e[1].size + e[2].size, -25536 + 10);  // equal ys in either order
  EXPECT_EQ(e[3].size, -1);
  EXPECT_EQ(e[3].y, 3);
}

}  // namespace
