/*
 * These tests fix the integer geometry rules that callers rely on: how points round and overflow,
 * where a rectangle ends, when two rectangles meet or may be merged, and who owns the lists of a
 * polygon list. The far edge of a rectangle is the delicate part, because Contains, GetRight and
 * Intersects each treat it differently. A change to one of them should be checked against the
 * others' expectations here.
 */
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

TEST(GeometryPoint, ArithmeticAndComparison) {
  TPoint a(3, -4), b(1, 2);
  EXPECT_EQ(a + b, TPoint(4, -2));
  EXPECT_EQ(a - b, TPoint(2, -6));
  // Subtract returns a new point like the operator and leaves a unchanged, as the following checks
  // on a need.
  EXPECT_EQ(a.Subtract(b), TPoint(2, -6));
  EXPECT_EQ(-a, TPoint(-3, 4));
  EXPECT_TRUE(a.Equals(TPoint(3, -4)));
  EXPECT_FALSE(a.NotEquals(TPoint(3, -4)));
  EXPECT_TRUE(a.NotEquals(TPoint(3, 4)));
  a += b;
  EXPECT_EQ(a, TPoint(4, -2));
  a -= b;
  EXPECT_EQ(a, TPoint(3, -4));
  a.Offset(TPoint(10, 10));
  EXPECT_EQ(a, TPoint(13, 6));
}

TEST(GeometryPoint, FloatOperationsTruncateTowardZero) {
  // 3 * 0.5 is 1.5 and becomes 1, while -1.5 becomes -1; rounding down would give -2.
  EXPECT_EQ(TPoint(3, -3) * 0.5f, TPoint(1, -1));
  EXPECT_EQ(TPoint(3, -3) / 2.0f, TPoint(1, -1));
  EXPECT_EQ(TPoint(7, -7) * 1.5f, TPoint(10, -10));

  TPoint p(1, 1);
  // The sum is formed as a float and then truncated: 1 + 0.9 = 1.9 gives 1. Truncating the operand
  // first would turn the 0.5 steps below into no change at all.
  p += 0.9f;
  EXPECT_EQ(p, TPoint(1, 1));
  p -= 0.5f;  // 0.5 truncates to 0
  EXPECT_EQ(p, TPoint(0, 0));
  TPoint n(-1, -1);
  n += 0.5f;  // -0.5 truncates to 0, not -1
  EXPECT_EQ(n, TPoint(0, 0));
}

TEST(GeometryPoint, UnrepresentableFloatResultsArePinned) {
  // Division by zero and overflow give INT32_MIN instead of undefined behaviour.
  EXPECT_EQ(TPoint(1, 0) / 0.0f, TPoint(INT32_MIN, INT32_MIN));
  // Each coordinate is converted separately: x is out of range and pinned, while y is still 1 * 4
  // = 4.
  EXPECT_EQ(TPoint(INT32_MAX, 1) * 4.0f, TPoint(INT32_MIN, 4));
  // -2^31 is itself in range, so INT32_MIN can also be a genuine result. 2147483520 is the largest
  // float below 2^31 and must convert unchanged.
  EXPECT_EQ(pel_geometry::TruncToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(pel_geometry::TruncToInt32(2147483520.0f), 2147483520);
}

TEST(GeometryPoint, IntegerSumsWrap) {
  // Signed overflow is undefined in C++, so wrapping has to come from unsigned arithmetic.
  // Negating INT32_MIN wraps back to itself.
  EXPECT_EQ(TPoint(INT32_MAX, 0) + TPoint(1, 0), TPoint(INT32_MIN, 0));
  EXPECT_EQ(-TPoint(INT32_MIN, 0), TPoint(INT32_MIN, 0));
}

TEST(GeometrySize, Accessors) {
  TSize s;
  s.Set(4, 5);
  EXPECT_EQ(s.GetWidth(), 4);
  EXPECT_EQ(s.GetHeight(), 5);
}

TEST(GeometryRect, ContainsIsInclusiveOfTheFarEdge) {
  const TRect r(10, 10, 5, 5);
  // The points at 15 are inside although the width is 5 from 10: Contains accepts x up to 10 + 5,
  // one more than GetRight, which is 14.
  struct Case {
    TPoint p;
    bool inside;
  } cases[] = {
      {{15, 15}, true},  {{10, 10}, true},  {{14, 14}, true}, {{15, 10}, true},
      {{16, 12}, false}, {{9, 12}, false},  {{12, 9}, false}, {{12, 16}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(r.GetRight(), 14);
  EXPECT_EQ(r.GetBottom(), 14);
}

TEST(GeometryRect, Setters) {
  TRect r(10, 20, 5, 5);
  // The edge passed in is the last pixel, so width is right - x + 1: 9 - 10 + 1 = 0, then 10 - 10
  // + 1 = 1. The bottom works alike, 29 - 20 + 1 = 10.
  r.SetRight(9);
  EXPECT_EQ(r.width, 0);
  r.SetRight(10);
  EXPECT_EQ(r.width, 1);
  r.SetBottom(29);
  EXPECT_EQ(r.height, 10);
  EXPECT_EQ(r.GetBottom(), 29);
  r.SetPosition(TPoint(1, 2));
  r.SetSize(TSize(3, 4));
  EXPECT_EQ(r, TRect(1, 2, 3, 4));
  EXPECT_EQ(r.GetPosition(), TPoint(1, 2));
  EXPECT_EQ(r.GetSize(), TSize(3, 4));
  r.Offset(1, 1);
  r.Offset(TPoint(-2, 3));
  EXPECT_EQ(r, TRect(0, 6, 3, 4));
  EXPECT_FALSE(r.IsZero());
  EXPECT_TRUE(TRect().IsZero());
  // One nonzero field is enough to make a rectangle count as not zero, even when its area is
  // empty.
  EXPECT_FALSE(TRect(0, 0, 0, 1).IsZero());
}

TEST(GeometryRect, IntersectsTreatsFarEdgesAsExclusive) {
  const TRect a(0, 0, 10, 10);
  // A rectangle starting at x = 10 shares no area with one covering 0 to 9, although Contains
  // would accept a point at x = 10.
  EXPECT_FALSE(a.Intersects(TRect(10, 0, 10, 10)));
  EXPECT_FALSE(a.Intersects(TRect(0, 10, 10, 10)));
  EXPECT_TRUE(a.Intersects(TRect(9, 9, 10, 10)));
  EXPECT_TRUE(a.Intersects(TRect(2, 2, 2, 2)));
  EXPECT_FALSE(a.Intersects(TRect(20, 20, 5, 5)));
}

TEST(GeometryRect, Intersect) {
  TRect r(0, 0, 10, 10);
  // The result runs from the larger start to the smaller end: x from 5 to min(10, 15) = 10 and y
  // from 3 to min(10, 7) = 7, so the size is 5 by 4.
  r.Intersect(TRect(5, 3, 10, 4));
  EXPECT_EQ(r, TRect(5, 3, 5, 4));

  TRect disjoint(0, 0, 10, 10);
  // The position still moves to the larger starts, 20 and 20, but the size is cleared instead of
  // becoming 10 - 20 = -10.
  disjoint.Intersect(TRect(20, 20, 5, 5));
  EXPECT_EQ(disjoint, TRect(20, 20, 0, 0));

  // Touching only along an edge is empty too.
  TRect touching(0, 0, 10, 10);
  touching.Intersect(TRect(10, 0, 10, 10));
  EXPECT_EQ(touching, TRect(10, 0, 0, 0));

  // One dimension empty clears both.
  TRect thin(0, 0, 10, 10);
  // In x the two overlap by 3, from 2 to 5, but in y they only touch at 10.
  thin.Intersect(TRect(2, 10, 3, 3));
  EXPECT_EQ(thin, TRect(2, 10, 0, 0));
}

TEST(GeometryRect, IsAdjacent) {
  const TRect a(0, 0, 10, 10), b(10, 0, 10, 10);
  // The gap must be smaller than the distance given: a gap of 0 needs at least 1, and a gap of 1
  // needs 2. Overlapping rectangles pass even with 0.
  EXPECT_TRUE(a.IsAdjacent(b, 1));
  EXPECT_FALSE(a.IsAdjacent(b, 0));
  EXPECT_TRUE(b.IsAdjacent(a, 1));
  EXPECT_FALSE(a.IsAdjacent(TRect(11, 0, 10, 10), 1));
  EXPECT_TRUE(a.IsAdjacent(TRect(11, 0, 10, 10), 2));
  EXPECT_TRUE(a.IsAdjacent(TRect(5, 5, 2, 2), 0));
}

// Turns the exception into its text, so a test can compare the reason and also notice when nothing
// was thrown.
std::string CombinedError(const TRect& a, const TRect& b, int32_t d, bool strict) {
  try {
    TRect::Combined(a, b, d, strict);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

TEST(GeometryRect, Combined) {
  const TRect top(0, 0, 10, 5), bottom(0, 5, 10, 5);
  // The result is the bounding rectangle of both and does not depend on their order.
  EXPECT_EQ(TRect::Combined(top, bottom, 1, false), TRect(0, 0, 10, 10));
  EXPECT_EQ(TRect::Combined(bottom, top, 1, false), TRect(0, 0, 10, 10));
  // The union covers 100 units while the larger input covers 50, so strict mode refuses the same
  // pair that was merged above.
  EXPECT_EQ(CombinedError(top, bottom, 1, true), "combined(a,b): strict combination not available");

  // Strict holds when the union is no larger than the larger rectangle.
  EXPECT_EQ(TRect::Combined(TRect(0, 0, 10, 10), TRect(2, 2, 3, 3), 0, true), TRect(0, 0, 10, 10));
  // Overlapping side by side, with the union wider than either.
  EXPECT_EQ(TRect::Combined(TRect(0, 0, 10, 10), TRect(5, 2, 10, 3), 0, false), TRect(0, 0, 15, 10));

  // Same rule as IsAdjacent: top ends at y = 5 and the other starts at 6, so the gap of 1 is not
  // below the distance 1.
  EXPECT_EQ(CombinedError(top, TRect(0, 6, 10, 5), 1, false),
            "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
  EXPECT_EQ(CombinedError(top, bottom, 0, false),
            "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
}

TEST(GeometryColor, SetKeepsArgumentOrder) {
  TColor c;
  c.Set(1, 2, 3, 4);
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.g, 2);
  EXPECT_EQ(c.b, 3);
  EXPECT_EQ(c.a, 4);
  static_assert(sizeof(TColor) == 4);
  // Checks the layout in memory, red first and alpha last, which matters to code that handles a
  // color as four raw bytes.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
}

TEST(GeometryPolygonList, OwnsAndCopiesItsLists) {
  TPolygonList list;
  EXPECT_TRUE(list.IsEmpty());
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());

  // The list takes ownership of the raw pointer, so the caller must not delete it.
  list.Push(new TPointList{{0, 0}, {1, 0}, {1, 1}});
  TPointList square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  list.AddCopy(square);
  square.clear();  // the list holds its own copy
  list.Push(std::make_unique<TPointList>(TPointList{{5, 5}}));
  // The cast picks the raw pointer overload; a bare nullptr would fit the unique_ptr one as well.
  list.Push(static_cast<TPointList*>(nullptr));  // refused
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.Get(1)->size(), 4u);
  // An index equal to the count gives null instead of reading past the end.
  EXPECT_EQ(list.Get(3), nullptr);

  // Later lists move down one place, so the square that was at index 1 is now at 0.
  list.RemoveAt(0);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.Get(0)->size(), 4u);
  EXPECT_EQ((*list.Get(1))[0], TPoint(5, 5));
  list.RemoveAt(7);  // refused
  EXPECT_EQ(list.GetCount(), 2u);

  TPolygonList copy(list);
  // Growing the copy's square to 5 points must leave the original at 4, so copying duplicates the
  // point lists and not just the pointers.
  copy.Get(0)->push_back(TPoint(9, 9));
  EXPECT_EQ(list.Get(0)->size(), 4u);
  EXPECT_EQ(copy.Get(0)->size(), 5u);

  copy.Assign(copy);  // self-assignment keeps the contents
  EXPECT_EQ(copy.GetCount(), 2u);

  copy.Assign(TPolygonList());
  EXPECT_TRUE(copy.IsEmpty());

  // Assigning an empty list also drops the two lists held until now.
  list = copy;
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
