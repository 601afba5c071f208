/*
 * Checks the polygon geometry with small shapes worked by hand: splitting a flat point list into
 * rings, bounds, two point-in-area tests, segment tests, triangles and direction angles. Areas
 * come from Split, or from Square where one ring is enough, and a hole is a second ring copied
 * into the same list. Points on a border and degenerate shapes get cases of their own, since that
 * is where the rules need pinning down. The tests share nothing but the separator point.
 */
#include "actions/waysystem/PolygonGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const TPoint kSep = kPolygonSeparator;

TPolygonList Split(const TPointList& points) {
  TPolygonList list;
  (void)SplitPolygonPoints(points, list);
  return list;
}

TPolygonList Square(int32_t x0, int32_t y0, int32_t size) {
  return Split({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
}

// Sets the corners only. The area is left to the first containment test, which fills it in.
TWalkTriangle Triangle(double x0, double y0, double x1, double y1, double x2, double y2) {
  TWalkTriangle t;
  t.x[0] = x0, t.y[0] = y0, t.x[1] = x1, t.y[1] = y1, t.x[2] = x2, t.y[2] = y2;
  return t;
}

TEST(PolygonGeometry, SplitAtSeparators) {
  TPolygonList list;
  // The second ring has two points, too few for a polygon, so the result is false; both rings are
  // in the list all the same.
  EXPECT_FALSE(SplitPolygonPoints({{0, 0}, {10, 0}, {10, 10}, kSep, {5, 5}, {6, 6}}, list));
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.Get(0)->size(), 3u);
  EXPECT_EQ(list.Get(1)->size(), 2u);
  // The list still holds two rings from the call above, so a count of 1 shows that a split
  // replaces the contents.
  EXPECT_TRUE(SplitPolygonPoints({{0, 0}, {10, 0}, {10, 10}}, list));
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(SplitPolygonPoints({}, list));
  EXPECT_EQ(list.GetCount(), 0u);
  // Leading and doubled separators make no empty polygon.
  EXPECT_TRUE(SplitPolygonPoints({kSep, {0, 0}, {1, 0}, {1, 1}, kSep, kSep, {4, 4}, {5, 4}, {5, 5}, kSep}, list));
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_FALSE(SplitPolygonPoints({{0, 0}, kSep, {1, 1}, {2, 2}, {3, 1}}, list));
  EXPECT_EQ(list.GetCount(), 2u);
}

TEST(PolygonGeometry, Bounds) {
  // The far pixel is included, so a single point has a width and height of 1.
  EXPECT_EQ(GetPolygonsBounds(Split({{3, 4}})), TRect(3, 4, 1, 1));
  EXPECT_EQ(GetPolygonsBounds(Split({})), TRect());
  // The box spans both rings: x from -2 to 10 gives a width of 13, y from 0 to 7 a height of 8.
  EXPECT_EQ(GetPolygonsBounds(Split({{0, 5}, {10, 0}, kSep, {-2, 7}})), TRect(-2, 0, 13, 8));
}

TEST(PolygonGeometry, SortedCrossingContainment) {
  const TPolygonList square = Square(0, 0, 10);
  struct Case {
    TPoint p;
    bool inside;
  } cases[] = {{{5, 5}, true}, {{0, 5}, false}, {{10, 5}, false}, {{5, 0}, false}, {{5, 10}, false},
               {{1, 1}, true}, {{-1, 5}, false}, {{11, 5}, false}};
  for (const Case& c : cases) EXPECT_EQ(IsPointInPolygons(c.p, square), c.inside) << c.p.x << "," << c.p.y;
  // Nested squares: the inner one cuts a hole.
  TPolygonList nested = Square(0, 0, 100);
  nested.AddCopy(*Square(40, 40, 20).Get(0));
  // Row 50 meets the rings at x = 0, 40, 60 and 100. The point at 50 lies between the second and
  // third crossing, hence in the hole; 10 lies between the first and second.
  EXPECT_FALSE(IsPointInPolygons({50, 50}, nested));
  EXPECT_TRUE(IsPointInPolygons({10, 50}, nested));
  // A triangle's apex on the row counts twice and changes nothing.
  const TPointList tri{{0, 10}, {10, 0}, {20, 10}};
  EXPECT_FALSE(IsPointInPolygon({5, 0}, tri));
  EXPECT_FALSE(IsPointInPolygon({15, 0}, tri));
  EXPECT_TRUE(IsPointInPolygon({10, 5}, tri));
  // The point lies on the line between the two, but two points enclose nothing.
  EXPECT_FALSE(IsPointInPolygon({1, 1}, {{0, 0}, {5, 5}}));
}

TEST(PolygonGeometry, RayContainment) {
  const TPolygonList square = Square(0, 0, 10);
  EXPECT_TRUE(IsPointInWalkableArea(5, 5, square));
  EXPECT_FALSE(IsPointInWalkableArea(15, 5, square));
  EXPECT_FALSE(IsPointInWalkableArea(5, 15, square));
  TPolygonList nested = Square(0, 0, 100);
  nested.AddCopy(*Square(40, 40, 20).Get(0));
  EXPECT_FALSE(IsPointInWalkableArea(50, 50, nested));
  EXPECT_TRUE(IsPointInWalkableArea(20, 50, nested));
  // Asked about the inner ring alone, the same point is inside; only the two rings together make
  // it a hole.
  EXPECT_TRUE(IsPointInPolygonByRay(50, 50, *nested.Get(1)));
}

TEST(PolygonGeometry, SegmentIntersection) {
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {5, -5}, {5, 5}));
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {5, 0}, {5, 5}));
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {11, 0}, {20, 0}));
  // Overlapping along one line does not count as an intersection, unlike the touching end two
  // cases above.
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {2, 0}, {8, 0}));
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {5, 1}, {5, 5}));
  // Exact far from the origin, where 32-bit products would wrap.
  EXPECT_TRUE(SegmentsIntersect({-2000000000, 0}, {2000000000, 1}, {0, -2000000000}, {1, 2000000000}));
  const TPolygonList square = Square(0, 0, 10);
  EXPECT_TRUE(SegmentCrossesPolygons({5, 5}, {15, 5}, square));
  EXPECT_FALSE(SegmentCrossesPolygons({2, 2}, {8, 8}, square));
  EXPECT_TRUE(SegmentCrossesPolygons({-5, 5}, {0, 5}, square));  // the closing edge
}

TEST(PolygonGeometry, SegmentInWalkableArea) {
  TPolygonList area = Square(0, 0, 100);
  area.AddCopy(*Square(40, 40, 20).Get(0));
  EXPECT_TRUE(IsSegmentInWalkableArea(10, 10, 90, 10, area));
  EXPECT_FALSE(IsSegmentInWalkableArea(10, 50, 90, 50, area));    // through the hole
  EXPECT_FALSE(IsSegmentInWalkableArea(50, 50, 150, 50, area));   // leaves the area
  EXPECT_TRUE(IsSegmentInWalkableArea(0, 0, 100, 0, area));       // an edge itself
  EXPECT_TRUE(IsSegmentInWalkableArea(100, 0, 0, 0, area));
  // Lying along an edge passes only within that edge's ends; this segment starts 50 before the
  // corner.
  EXPECT_FALSE(IsSegmentInWalkableArea(-50, 0, 50, 0, area));     // along an edge, beyond it
  EXPECT_TRUE(IsSegmentInWalkableArea(40, 30, 60, 30, area));     // the hole's top edge is not touched
  // Edges touched with one end never block: the midpoint decides.
  EXPECT_TRUE(IsSegmentInWalkableArea(30, 50, 60, 80, area));   // grazes the corner (40, 60)
  // It runs through the corners (40, 60) and (60, 40), and its midpoint (50, 50) is in the hole.
  EXPECT_FALSE(IsSegmentInWalkableArea(30, 70, 70, 30, area));  // corner to corner through the hole
  EXPECT_FALSE(IsSegmentInWalkableArea(50, 50, 50, 50, area));    // a point in the hole
}

TEST(PolygonGeometry, TriangleContainment) {
  TWalkTriangle t = Triangle(0, 0, 10, 0, 0, 10);
  EXPECT_TRUE(TriangleContainsPoint(t, {2, 2}));
  EXPECT_TRUE(t.areaKnown);
  EXPECT_EQ(t.area, 50);
  EXPECT_TRUE(TriangleContainsPoint(t, {0, 0}));
  EXPECT_TRUE(TriangleContainsPoint(t, {5, 5}));
  EXPECT_FALSE(TriangleContainsPoint(t, {6, 6}));
  // (6, 6) is about 1.4 beyond the slanted edge and (-1, 0) is 1 beyond the left one: the tolerant
  // test takes both, but not (9, 9), which is about 5.7 out.
  EXPECT_TRUE(TriangleContainsPointTolerant(t, {6, 6}));
  EXPECT_FALSE(TriangleContainsPointTolerant(t, {9, 9}));
  EXPECT_FALSE(TriangleContainsPoint(t, {-1, 0}));
  EXPECT_TRUE(TriangleContainsPointTolerant(t, {-1, 0}));
  // Doubled area 0.5 truncates to 0: nothing inside.
  TWalkTriangle flat = Triangle(0, 0, 1, 0, 0, 0.5);
  EXPECT_FALSE(TriangleContainsPoint(flat, {0, 0}));
  EXPECT_FALSE(TriangleContainsPointTolerant(flat, {0, 0}));
  // The cached area is kept, whatever the points become.
  t.x[1] = 20;
  // The new corners would give 100, so a triangle's corners must be final before its first
  // containment test.
  EXPECT_EQ(t.area, 50);
  EXPECT_TRUE(TriangleContainsPoint(t, {2, 2}));
}

TEST(PolygonGeometry, ClosestPointRegions) {
  const TWalkTriangle t = Triangle(0, 0, 10, 0, 0, 10);
  // One point inside, then points nearest to an edge or a corner. (12, 2) is the limit between the
  // two: its perpendicular to the slanted edge lands exactly on the corner (10, 0).
  struct Case {
    TPoint p;
    float x, y;
  } cases[] = {
      {{2, 2}, 2, 2},     {{5, -5}, 5, 0},  {{-5, 5}, 0, 5},   {{-3, -4}, 0, 0},
      {{20, -1}, 10, 0},  {{-1, 20}, 0, 10}, {{10, 10}, 5, 5}, {{12, 2}, 10, 0},
  };
  for (const Case& c : cases) {
    const TPointF q = ClosestPointOnTriangle(t, c.p);
    EXPECT_NEAR(q.x, c.x, 1e-4) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(q.y, c.y, 1e-4) << c.p.x << "," << c.p.y;
  }
}

TEST(PolygonGeometry, DirectionAngles) {
  // Up is negative y. The angle to the horizontal is cut to whole degrees before the quadrant is
  // applied: for (3, 4) it is 53.13, cut to 53, and 360 - 53 = 307. The diagonals come out at 44,
  // hence 136, 224 and 316.
  struct Case {
    float dx, dy;
    int32_t angle;
  } cases[] = {{1, 0, 0},     {0, -1, 90},  {-1, 0, 180},  {0, 1, 270},  {0, 0, 270},
               {1, -1, 44},   {-1, -1, 136}, {-1, 1, 224}, {1, 1, 316},  {100, -1, 0},
               {-5, 0.5f, 185}, {3, 4, 307}};
  for (const Case& c : cases) EXPECT_EQ(GetDirectionAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

}  // namespace
