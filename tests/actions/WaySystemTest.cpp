#include "actions/waysystem/WaySystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>

#include "actions/waysystem/internal/SegmentRules.h"
#include "actions/waysystem/internal/WaySearch.h"
#include "tests/actions/WaySystemTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

const TPointList kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

double TriangleArea(const std::vector<TWalkTriangle>& tris) {
  double sum = 0;
  for (const TWalkTriangle& t : tris)
    sum += std::fabs((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0])) / 2;
  return sum;
}

// Every leg of the walk from `start` lies in the walkable area.
void ExpectWalkable(const TGWaySystem& ws, TPoint start, const std::vector<TPoint>& path, TPoint end) {
  std::vector<TPoint> legs{start};
  legs.insert(legs.end(), path.begin(), path.end());
  if (legs.back() != end) legs.push_back(end);
  for (size_t i = 0; i + 1 < legs.size(); ++i)
    EXPECT_TRUE(IsSegmentInWalkableArea(legs[i].x, legs[i].y, legs[i + 1].x, legs[i + 1].y, ws.GetPolygons()))
        << "(" << legs[i].x << "," << legs[i].y << ")-(" << legs[i + 1].x << "," << legs[i + 1].y << ")";
}

TEST(WaySystem, LoadResultAndTriangles) {
  TGWaySystem ws;
  EXPECT_TRUE(ws.LoadBorder({{0, 0}, {10, 0}, {0, 10}}));
  EXPECT_EQ(ws.GetPolygons().GetCount(), 1u);
  EXPECT_EQ(ws.GetTriangles().size(), 1u);
  EXPECT_FALSE(ws.LoadBorder({{0, 0}, {10, 0}}));
  EXPECT_TRUE(ws.GetTriangles().empty());
  // A small square inside a large one is a hole.
  EXPECT_TRUE(ws.LoadBorder(Joined({kSquare, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}})));
  EXPECT_DOUBLE_EQ(TriangleArea(ws.GetTriangles()), 10000 - 400);
  EXPECT_FALSE(IsPointInWalkableArea(50, 50, ws.GetPolygons()));
  // An island inside the hole is one more hole of the outline.
  EXPECT_TRUE(ws.LoadBorder(Joined({kSquare, {{20, 20}, {80, 20}, {80, 80}, {20, 80}}, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}})));
  EXPECT_DOUBLE_EQ(TriangleArea(ws.GetTriangles()), 10000 - 3600);
  // An empty handle: nothing at all.
  EXPECT_FALSE(ws.Load(TPelObjRef()));
  EXPECT_EQ(ws.GetPolygons().GetCount(), 0u);
  EXPECT_TRUE(ws.GetTriangles().empty());
  EXPECT_TRUE(ws.GetWayPoints().IsEmpty());
}

TEST(WaySystem, IrregularPolygonIsLoggedAndLeftOut) {
  TWayWorld world;
  const TPointList repeated{{200, 0}, {300, 0}, {300, 100}, {300, 0}, {200, 100}};
  const TPelObjRef w = world.WaySystem(Joined({repeated, kSquare}), u"Walk", u"Hall");
  TLogCapture log(1);
  TGWaySystem ws;
  EXPECT_TRUE(ws.Load(w));
  const std::string line = "waysystem " + std::to_string(w.Get()->GetObjectId()) +
                           " Walk on scene Hall is not regular and cannot be triangulated: ";
  EXPECT_EQ(log.Count(line), 1);
  EXPECT_DOUBLE_EQ(TriangleArea(ws.GetTriangles()), 10000);
  // One line per polygon that fails.
  EXPECT_TRUE(ws.LoadBorder(Joined({repeated, kSquare, {{500, 0}, {600, 100}, {600, 0}, {500, 100}}})));
  EXPECT_EQ(log.Count("is not regular and cannot be triangulated"), 2);
}

TEST(WaySystem, ScaleByY) {
  EXPECT_EQ(GetScaleAt({}, {0, 5}), 100.0f);
  EXPECT_EQ(GetScaleAt({{10, 40}}, {0, 500}), 40.0f);
  const std::vector<ScaleTableEntry> table{{100, 50}, {300, 100}};
  EXPECT_FLOAT_EQ(GetScaleAt(table, {0, 200}), 75);
  EXPECT_FLOAT_EQ(GetScaleAt(table, {0, 0}), 25);
  EXPECT_FLOAT_EQ(GetScaleAt(table, {0, 400}), 125);
  EXPECT_FLOAT_EQ(GetScaleAt({{100, 50}, {100, 60}}, {0, 101}), 50 + 1 * 10);  // divisor 1
  // From the way points' sizes.
  TWayWorld world;
  world.Point(0, 300, 100);
  world.Point(0, 200, -1);
  world.Point(0, 100, 50);
  TGWaySystem ws;
  ws.SetWayPoints(world.points);
  ws.RebuildScaleTable();
  ASSERT_EQ(ws.GetScaleTable().size(), 2u);
  EXPECT_FLOAT_EQ(ws.GetScaleAt({7, 200}), 75);
}

// A U open at the top (y down): the arms meet along the bottom.
const TPointList kU{{0, 0}, {100, 0}, {100, 200}, {200, 200}, {200, 0}, {300, 0}, {300, 300}, {0, 300}};

TEST(WaySystem, PathRoundTheBottomOfAU) {
  TWayWorld world;
  TPellucineObject* outside = world.Point(1000, 1000);  // seen from nowhere
  TGWaySystem ws;
  ws.Load(world.WaySystem(kU, u"U", u"Yard"));
  const TPoint start(50, 50), target(250, 50);
  ASSERT_TRUE(ws.FindPath(TPelObjRef::FromObject(outside), start, target));
  EXPECT_EQ(ws.GetPath(), (std::vector<TPoint>{{100, 200}, {200, 200}}));
  EXPECT_EQ(ws.GetFinalDestination(), target);
  EXPECT_FALSE(ws.EndsAtLastPathPoint());
  ExpectWalkable(ws, start, ws.GetPath(), target);

  // The same over way points: the walk starts at the farthest chain point in
  // sight and leaves the chain at the first point that sees the target.
  TWayWorld graph;
  TPellucineObject* top = graph.Point(50, 100);
  TPellucineObject* left = graph.Point(50, 250);
  TPellucineObject* right = graph.Point(250, 250);
  TPellucineObject* goal = graph.Point(250, 100);
  TWayWorld::RelateBoth(top, left);
  TWayWorld::RelateBoth(left, right);
  TWayWorld::RelateBoth(right, goal);
  TGWaySystem ws2;
  ws2.Load(graph.WaySystem(kU, u"U", u"Yard"));
  EXPECT_EQ(ws2.FindNearestWayPoint(target).Get(), goal);
  ASSERT_TRUE(ws2.FindPath(TPelObjRef::FromObject(goal), start, target));
  EXPECT_EQ(ws2.GetPath(), (std::vector<TPoint>{{50, 250}, {250, 250}}));
  EXPECT_FALSE(ws2.EndsAtLastPathPoint());
  ExpectWalkable(ws2, start, ws2.GetPath(), target);
  // A target inside a hole: the walk ends on the goal way point.
  TGWaySystem ws3;
  TWayWorld::RelateBoth(goal, graph.Point(150, 230));
  ws3.Load(graph.WaySystem(Joined({kU, {{140, 240}, {160, 240}, {160, 280}, {140, 280}}}), u"U", u"Yard"));
  const TPoint inHole(150, 250);
  TPelObjRef nearest = ws3.FindNearestWayPoint(inHole);
  ASSERT_TRUE(ws3.FindPath(nearest, start, inHole));
  EXPECT_TRUE(ws3.EndsAtLastPathPoint());
  EXPECT_EQ(ws3.GetFinalDestination(), *nearest.GetPoint(fid::PointPosition));
  // Target -1: the chain only.
  ASSERT_TRUE(ws2.FindPath(TPelObjRef::FromObject(goal), start, {-1, -1}));
  EXPECT_TRUE(ws2.EndsAtLastPathPoint());
  EXPECT_EQ(ws2.GetPath().back(), TPoint(250, 100));
}

TEST(WaySystem, PathEdgeCases) {
  TWayWorld world;
  TPellucineObject* a = world.Point(20, 20);
  TPellucineObject* b = world.Point(80, 80);
  TWayWorld::RelateBoth(a, b);
  TGWaySystem ws;
  ws.Load(world.WaySystem(kSquare, u"W", u"S"));
  // Starting on the goal way point: the chain is that point alone, dropped.
  EXPECT_FALSE(ws.FindPath(TPelObjRef::FromObject(a), {20, 20}, {30, 30}));
  EXPECT_TRUE(ws.GetPath().empty());
  EXPECT_FALSE(ws.FindPath(TPelObjRef::FromObject(a), {20, 20}, {-1, 5}));
  // Unrelated goal.
  TPellucineObject* lonely = world.Point(50, 50);
  EXPECT_FALSE(ws.AreWayPointsConnected(TPelObjRef::FromObject(a), TPelObjRef::FromObject(lonely)));
  EXPECT_TRUE(ws.AreWayPointsConnected(TPelObjRef::FromObject(a), TPelObjRef::FromObject(b)));
  // No way point in sight and a straight line inside: one point, the target.
  TWayWorld far;
  TPellucineObject* away = far.Point(500, 500);
  TGWaySystem ws2;
  ws2.Load(far.WaySystem(kSquare, u"W", u"S"));
  ASSERT_TRUE(ws2.FindPath(TPelObjRef::FromObject(away), {10, 10}, {90, 90}));
  EXPECT_EQ(ws2.GetPath(), (std::vector<TPoint>{{90, 90}}));
  EXPECT_EQ(ws2.GetPathIndex(), 0);
}

// Distances between int32 points exceed 64 bits when squared and summed.
TEST(WaySystem, NearestWayPointAcrossTheInt32Range) {
  TWayWorld world;
  constexpr int32_t kLow = INT32_MIN, kHigh = INT32_MAX;
  world.Point(kLow, kLow);
  TPellucineObject* nearA = world.Point(100, 100);
  world.Point(kHigh, kLow);
  TGWaySystem ws;
  ws.Load(world.WaySystem({{kLow, kLow}, {kHigh, kLow}, {kHigh, kHigh}, {kLow, kHigh}}, u"W", u"S"));
  EXPECT_EQ(ws.FindNearestWayPoint({0, 0}).Get(), nearA);
  EXPECT_EQ(ws.FindNearestWayPoint({kHigh, kHigh}).Get(), nearA);
  TPellucineObject* far = ws.FindNearestWayPoint({kHigh, kLow + 1}).Get();
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(*far->GetPoint(fid::PointPosition), TPoint(kHigh, kLow));
}

// A sight line that ends on a hole's corner, with the corner's two edges
// going away behind it, one to each side: they touch the line at the corner
// only and block nothing, however the unit direction rounds.
TEST(WaySystem, ASightLineToAHoleCornerIsNotCutByRounding) {
  struct TCase {
    TPoint from, corner, q1, q2;
  };
  const TCase cases[] = {{{361, 220}, {607, 879}, {593, 927}, {649, 906}},
                         {{314, 196}, {599, 129}, {645, 149}, {631, 91}},
                         {{882, 548}, {607, 666}, {558, 654}, {582, 709}},
                         {{122, 526}, {669, 757}, {694, 800}, {718, 745}}};
  for (const TCase& c : cases) {
    TPolygonList polygons;
    (void)SplitPolygonPoints(Joined({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, {c.corner, c.q1, c.q2}}), polygons);
    EXPECT_TRUE(IsSegmentInWalkableArea(c.from.x, c.from.y, c.corner.x, c.corner.y, polygons))
        << c.from.x << "," << c.from.y << " to " << c.corner.x << "," << c.corner.y;
  }
}

// Legs that meet the border at vertices or end on an edge: the pieces
// between the vertices a leg passes decide, not its midpoint alone, and a
// leg that ends on an edge's inside is not cut by that edge. A room whose
// top edge dips to (500, 400) between the vertices (300, 100) and
// (700, 300), with a square hole; the polygon list, the edge table and the
// gridded edge table of the same room with its outer edges cut every 50
// pixels answer alike.
TEST(WaySystem, LegsThroughBorderVerticesAreJudgedPieceByPiece) {
  const TPointList outer{{0, 0}, {300, 100}, {500, 400}, {700, 300}, {2000, 0}, {2000, 1400}, {0, 1400}};
  const TPointList hole{{800, 500}, {1000, 500}, {1000, 700}, {800, 700}};
  struct TCase {
    const char* name;
    TPoint a, b;
    bool inside;
  };
  const TCase cases[] = {
      {"through two corners of the hole, midpoint outside it", {750, 450}, {1350, 1050}, false},
      {"through two corners of the hole, midpoint inside it", {700, 400}, {1100, 800}, false},
      {"out of the room through two vertices of its top", {300, 100}, {1500, 700}, false},
      {"grazing one corner of the hole", {700, 600}, {900, 400}, true},
      {"along a side of the hole, beyond both corners", {700, 500}, {1100, 500}, true},
      {"a side of the hole", {800, 500}, {1000, 500}, true},
      {"along a side of the hole, beyond one corner", {700, 500}, {900, 500}, false},
      {"to a point on a side of the hole", {900, 300}, {900, 500}, true},
      {"from a point on a side of the hole", {1000, 600}, {1300, 650}, true},
      {"from a point on a side of the hole into it", {900, 500}, {900, 650}, false},
      {"to a point on the room's top, from below", {1200, 900}, {960, 240}, true},
      {"across a side of the hole", {900, 400}, {900, 600}, false},
      {"from the dip to a corner of the hole", {500, 400}, {800, 500}, true},
  };
  auto cut = [](const TPointList& ring, int step) {
    TPointList out;
    for (size_t i = 0; i < ring.size(); ++i) {
      const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
      const int steps = std::max(1, std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / step);
      // Only where the cut points fall on the lattice: the edge keeps its line.
      const bool exact = (b.x - a.x) % steps == 0 && (b.y - a.y) % steps == 0;
      for (int k = 0; k < (exact ? steps : 1); ++k)
        out.emplace_back(a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps);
    }
    return out;
  };
  TPolygonList polygons, cutPolygons;
  (void)SplitPolygonPoints(Joined({outer, hole}), polygons);
  (void)SplitPolygonPoints(Joined({cut(outer, 50), hole}), cutPolygons);
  pel_waysystem::TBorderEdges edges, cutEdges;
  edges.Build(polygons);
  cutEdges.Build(cutPolygons);
  ASSERT_GT(cutEdges.GetCount(), 48u);  // gridded
  for (const TCase& c : cases) {
    for (const auto& [a, b] : {std::pair(c.a, c.b), std::pair(c.b, c.a)}) {
      EXPECT_EQ(IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, polygons), c.inside) << c.name;
      EXPECT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y), c.inside) << c.name;
      EXPECT_EQ(cutEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y), c.inside) << c.name << " (cut edges)";
      EXPECT_EQ(IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, cutPolygons), c.inside) << c.name << " (cut edges)";
    }
  }
}

TEST(WaySystem, AdvanceLandsOnPointsWithoutOvershoot) {
  TWayWorld far;
  TPellucineObject* away = far.Point(5000, 5000);
  TGWaySystem ws;
  ws.Load(far.WaySystem(kU, u"U", u"Yard"));
  ASSERT_TRUE(ws.FindPath(TPelObjRef::FromObject(away), {50, 50}, {250, 50}));
  float x = 50, y = 50;
  int32_t direction = -1;
  std::vector<TPoint> corners;
  bool arrived = false;
  for (int frame = 0; frame < 1000 && !arrived; ++frame) {
    const float px = x, py = y;
    arrived = ws.Advance(x, y, direction, 7);
    EXPECT_LE(std::hypot(x - px, y - py), 7.001f);
    EXPECT_FALSE(x > 100.01f && x < 199.99f && y < 199.99f) << x << "," << y;  // never inside the notch
    if ((x == 100 && y == 200) || (x == 200 && y == 200)) corners.emplace_back(int32_t(x), int32_t(y));
    EXPECT_LE(y, 200.0f);
  }
  EXPECT_TRUE(arrived);
  EXPECT_EQ(x, 250);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(direction, 71);  // the last leg, from (200, 200)
  EXPECT_GE(corners.size(), 2u);
  // Empty path, no final leg: nothing moves.
  TGWaySystem idle;
  x = 3, y = 4;
  EXPECT_FALSE(idle.Advance(x, y, direction, 5));
  EXPECT_EQ(x, 3);
  // A straight walk arrives at its point.
  idle.SetDirectDestination({10, 4});
  EXPECT_FALSE(idle.Advance(x, y, direction, 5));
  EXPECT_EQ(direction, 0);
  EXPECT_TRUE(idle.Advance(x, y, direction, 5));
  EXPECT_EQ(x, 10);
}

TEST(WaySystem, NearestWalkablePointSnapsWithinTenPixels) {
  TGWaySystem ws;
  ws.LoadBorder({{0, 100}, {200, 100}, {100, 0}});
  EXPECT_EQ(ws.NearestWalkablePoint({100, 50}), TPoint(100, 50));
  EXPECT_EQ(ws.NearestWalkablePoint({100, 105}), TPoint(100, 100));
  EXPECT_EQ(ws.NearestWalkablePoint({100, 115}), TPoint(100, 115));
  EXPECT_EQ(ws.NearestWalkablePoint({900, 900}), TPoint(900, 900));
}

TEST(WaySystem, DirectMoveSlidesAlongTheBorder) {
  TGWaySystem ws;
  ws.LoadBorder(kSquare);
  ASSERT_TRUE(ws.FindDirectMove({50, 50}, {60, 60}));
  EXPECT_EQ(ws.GetPath(), (std::vector<TPoint>{{60, 60}}));
  // Up and a little right, beyond the top edge: a point on the border.
  const TPoint start(50, 90), target(55, 130);
  ASSERT_TRUE(ws.FindDirectMove(start, target));
  ASSERT_EQ(ws.GetPath().size(), 1u);
  const TPoint p = ws.GetPath()[0];
  const double r = std::hypot(55.0 - 50, 130.0 - 90);
  EXPECT_NEAR(std::hypot(p.x - 50.0, p.y - 90.0), r, 3);
  const double a = std::atan2(130.0 - 90, 55.0 - 50), b = std::atan2(p.y - 90.0, p.x - 50.0);
  EXPECT_LE(std::fabs(a - b) * 180 / M_PI, 80);
  EXPECT_TRUE(IsPointInWalkableArea(p.x, p.y, ws.GetPolygons()));
  // Starting outside every triangle, toward the outside: nothing.
  EXPECT_FALSE(ws.FindDirectMove({500, 500}, {600, 600}));
}

// `queries` searches between cell centres, ours against the literal one;
// the number that found a path.
int CompareWithTheLiteralSearch(TGWaySystem& ws, std::mt19937& rng, std::uniform_int_distribution<int>& cell,
                                int queries, int round) {
  int found = 0;
  for (int q = 0; q < queries; ++q) {
    const TPoint s(cell(rng) * 10 + 5, cell(rng) * 10 + 5), t(cell(rng) * 10 + 5, cell(rng) * 10 + 5);
    std::vector<TPoint> ours, literal;
    const bool a = ws.FindBorderVertexPath(s, t, ours);
    const bool b = LiteralBorderVertexPath(ws.GetPolygons(), s, t, literal);
    EXPECT_EQ(a, b) << "round " << round;
    EXPECT_EQ(ours, literal) << "round " << round << " query " << q;
    found += a;
  }
  return found;
}

// Random rooms with holes on a coarse grid (many equal costs): the bounded
// search gives the very path of the literal one.
TEST(WaySystem, BorderVertexSearchMatchesTheLiteralSearch) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(1, 18);
  int compared = 0, found = 0;
  TLogLevelScope quiet(-1);  // overlapping holes are logged as not regular
  for (int round = 0; round < 60; ++round) {
    std::vector<TPointList> polygons{{{0, 0}, {200, 0}, {200, 200}, {0, 200}}};
    for (int h = 0; h < 6; ++h) {
      const int x = cell(rng) * 10, y = cell(rng) * 10, w = 10 * (1 + rng() % 3), d = 10 * (1 + rng() % 3);
      if (x + w >= 200 || y + d >= 200) continue;
      polygons.push_back({{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}});
    }
    TGWaySystem ws;
    ws.LoadBorder(Joined(polygons));
    found += CompareWithTheLiteralSearch(ws, rng, cell, 8, round);
    compared += 8;
  }
  EXPECT_EQ(compared, 480);
  EXPECT_GT(found, 200);
}

// Rooms with enough edges for the edge grid (more than 48), on a coarse grid
// so that sight lines run along edges and through vertices: the search with
// the grid, its early stops and its blocker lists gives the literal path.
TEST(WaySystem, GriddedBorderVertexSearchMatchesTheLiteralSearch) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> cell(1, 28);
  int found = 0;
  TLogLevelScope quiet(-1);
  for (int round = 0; round < 6; ++round) {
    std::vector<TPointList> polygons{{{0, 0}, {300, 0}, {300, 300}, {0, 300}}};
    while (polygons.size() < 16) {
      const int x = cell(rng) * 10, y = cell(rng) * 10, w = 10 * (1 + rng() % 2), d = 10 * (1 + rng() % 2);
      if (x + w < 300 && y + d < 300) polygons.push_back({{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}});
    }
    TGWaySystem ws;
    ws.LoadBorder(Joined(polygons));
    found += CompareWithTheLiteralSearch(ws, rng, cell, 4, round);
  }
  EXPECT_GT(found, 12);
}

// The search guided toward the target takes its path only when the full
// search could not choose another: two equally long ways round a pillar
// (mirror images) are left to the full search, whose tie rules pick one;
// rooms of pillars at arbitrary places are decided by the guided search;
// pillars whose corners are each given twice (vertices on one spot share
// their sight lines) and walks from a corner. Every answer is the literal
// search's.
TEST(WaySystem, GuidedSearchAgreesWithTheLiteralSearch) {
  TLogLevelScope quiet(-1);
  struct TRoom {
    TPolygonList polygons;
    pel_waysystem::TBorderEdges edges;
    std::unique_ptr<pel_waysystem::TBorderVertexSearch> search;
    explicit TRoom(const std::vector<TPointList>& parts) {
      (void)SplitPolygonPoints(Joined(parts), polygons);
      edges.Build(polygons);
      search = std::make_unique<pel_waysystem::TBorderVertexSearch>(polygons, edges);
    }
    bool Walk(TPoint s, TPoint t) {
      std::vector<TPoint> ours, literal;
      const bool a = search->Find(s, t, ours);
      const bool b = LiteralBorderVertexPath(polygons, s, t, literal);
      EXPECT_EQ(a, b);
      EXPECT_EQ(ours, literal) << "(" << s.x << "," << s.y << ") to (" << t.x << "," << t.y << ")";
      return a;
    }
  };

  TRoom mirror({{{0, 0}, {200, 0}, {200, 100}, {0, 100}}, {{90, 40}, {110, 40}, {110, 60}, {90, 60}}});
  ASSERT_TRUE(mirror.Walk({50, 50}, {150, 50}));
  ASSERT_TRUE(mirror.Walk({150, 50}, {50, 50}));
  EXPECT_EQ(mirror.search->GetFullCount(), 2u);
  ASSERT_TRUE(mirror.Walk({50, 45}, {150, 50}));  // the upper way is shorter
  EXPECT_EQ(mirror.search->GetFullCount(), 2u);

  std::mt19937 rng(29);
  std::uniform_int_distribution<int> coordinate(1, 999);
  uint64_t guided = 0, full = 0;
  int found = 0;
  for (int round = 0; round < 30; ++round) {
    const bool twice = round % 3 == 2;
    std::vector<TPointList> parts{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
    for (int h = 0; h < 6; ++h) {
      const int x = coordinate(rng) % 900, y = coordinate(rng) % 900;
      const int w = 20 + static_cast<int>(rng() % 80), d = 20 + static_cast<int>(rng() % 80);
      TPointList pillar{{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}};
      if (twice)
        for (size_t i = pillar.size(); i-- > 0;) pillar.insert(pillar.begin() + i, pillar[i]);
      parts.push_back(pillar);
    }
    TRoom room(parts);
    for (int q = 0; q < 6; ++q) {
      const TPoint corner = parts[1 + q % 6][0];
      const TPoint s = q == 5 ? corner : TPoint(coordinate(rng), coordinate(rng));
      found += room.Walk(s, {coordinate(rng), coordinate(rng)});
    }
    if (!twice) {
      guided += room.search->GetGuidedCount();
      full += room.search->GetFullCount();
    }
  }
  EXPECT_GT(found, 90);
  EXPECT_GT(guided, 10 * full);
}

// A walk over the tip of a spike to a target far off, past the corner of a
// small hole a pixel beside the line from the tip to the target: the way
// through that corner is longer by a few millionths of a pixel, less than
// the rounding of the stored distances (floats, a sixteenth of a pixel apart
// out there), which decides which of the two the full search takes. The
// guided search reaches the target the straight way first, then meets the
// corner; it settles such near ties as the full search would (the cheaper
// sum of stored distance and length wins) instead of leaving them to the
// full search. Every answer is the literal search's, and both ways come up.
TEST(WaySystem, NearTiesOfRoundedDistancesStayWithTheGuidedSearch) {
  const TPoint tip(512500, 250000), corner(887501, 499999), target(1262500, 750000);
  const TPointList outline{{0, 0}, {1400000, 0}, {1400000, 1600000}, {525000, 1600000}, tip, {500000, 1600000},
                           {0, 1600000}};
  // Wholly on the corner's side of the line.
  const TPointList hole{corner, {corner.x + 1000, corner.y - 5000}, {corner.x + 5000, corner.y - 1000}};
  TPolygonList polygons;
  (void)SplitPolygonPoints(Joined({outline, hole}), polygons);
  pel_waysystem::TBorderEdges edges;
  edges.Build(polygons);
  pel_waysystem::TBorderVertexSearch search(polygons, edges);
  int throughTheCorner = 0, straight = 0;
  for (int i = 0; i < 60; ++i) {
    const TPoint start(250000 + 1013 * i, 1200000 - 787 * i);
    std::vector<TPoint> ours, literal;
    ASSERT_TRUE(LiteralBorderVertexPath(polygons, start, target, literal));
    ASSERT_TRUE(search.Find(start, target, ours));
    ASSERT_EQ(ours, literal) << i;
    throughTheCorner += ours == std::vector<TPoint>{tip, corner};
    straight += ours == std::vector<TPoint>{tip};
  }
  EXPECT_EQ(throughTheCorner + straight, 60);
  EXPECT_GT(throughTheCorner, 5);
  EXPECT_GT(straight, 5);
  EXPECT_EQ(search.GetFullCount(), 0u);
}

// The guided search tests only the sight lines it takes, and completes rows
// within an allowance (or never, the start's candidates then coming by the
// boxes too), and so does the full search where rows are not known: their
// paths are the full search's with every sight line tested,
// point for point, walk after walk on one way system (the sight lines tested by
// earlier walks kept). Rooms of the benchmark's kind (star-shaped outline and
// holes at integer points), rooms of rectangles on a coarse grid with extra
// vertices along their edges (collinear vertices, sight lines along edges and
// through vertices), the same with every vertex given twice, and mirror-
// symmetric rooms walked between mirror points (equally long ways round); walks
// between random points, border vertices and points on edges.
TEST(WaySystem, GuidedSearchGivesTheFullSearchsPaths) {
  TLogLevelScope quiet(-1);  // overlapping rectangles are logged as not regular
  std::mt19937 rng(41);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto stars = [&] { return RandomStarRoom(rng, 5, 14); };
  // Edges split at every 50 (points on the edges, collinear vertices).
  auto split = [](const TPointList& ring) {
    TPointList out;
    for (size_t i = 0; i < ring.size(); ++i) {
      const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
      const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 50;
      for (int k = 0; k < std::max(steps, 1); ++k)
        out.emplace_back(a.x + (b.x - a.x) * k / std::max(steps, 1), a.y + (b.y - a.y) * k / std::max(steps, 1));
    }
    return out;
  };
  auto grid = [&](bool twice) {
    std::vector<TPointList> parts{split({{0, 0}, {300, 0}, {300, 300}, {0, 300}})};
    for (int h = 0; h < uniform(3, 8); ++h) {
      const int x = uniform(1, 24) * 10, y = uniform(1, 24) * 10, w = 10 * uniform(1, 6), d = 10 * uniform(1, 6);
      if (x + w < 300 && y + d < 300) parts.push_back(split({{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}}));
    }
    if (twice)
      for (TPointList& ring : parts)
        for (size_t i = ring.size(); i-- > 0;) ring.insert(ring.begin() + i, ring[i]);
    return parts;
  };
  auto mirror = [&] {
    std::vector<TPointList> parts{{{0, 0}, {400, 0}, {400, 200}, {0, 200}}};
    for (int h = 0; h < uniform(1, 3); ++h) {
      const int x = uniform(1, 17) * 10, y = uniform(1, 17) * 10, w = 10 * uniform(1, 3), d = 10 * uniform(1, 3);
      if (y + d >= 200) continue;
      parts.push_back({{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}});
      parts.push_back({{400 - x - w, y}, {400 - x, y}, {400 - x, y + d}, {400 - x - w, y + d}});
    }
    return parts;
  };
  struct TKind {
    int rooms;
    int kind;  // 0 stars, 1 grid, 2 grid with every vertex twice, 3 mirror
  };
  int found = 0, walks = 0;
  uint64_t guided = 0, full = 0;
  for (const TKind& k : {TKind{14, 0}, TKind{10, 1}, TKind{5, 2}, TKind{10, 3}}) {
    for (int room = 0; room < k.rooms; ++room) {
      const std::vector<TPointList> parts = k.kind == 0 ? stars() : k.kind == 3 ? mirror() : grid(k.kind == 2);
      TPolygonList polygons;
      (void)SplitPolygonPoints(Joined(parts), polygons);
      pel_waysystem::TBorderEdges edges;
      edges.Build(polygons);
      pel_waysystem::TBorderVertexSearch reference(polygons, edges), ours(polygons, edges), oneByOne(polygons, edges),
          fullOnly(polygons, edges);
      reference.TestAllSightLines();
      reference.SetGuided(false);
      fullOnly.SetGuided(false);
      oneByOne.SetRowWork(0);
      oneByOne.SetStartAtOnce(false);
      const std::vector<TPoint> ends = CornersAndEdgeMidpoints(parts);
      const int span = k.kind == 0 ? 1000 : k.kind == 3 ? 400 : 300;
      for (int walk = 0; walk < 24; ++walk) {
        auto walkable = [&] {
          TPoint p(uniform(0, span), uniform(0, k.kind == 3 ? 200 : span));
          for (int tries = 0; tries < 20 && !IsPointInWalkableArea(p.x, p.y, polygons); ++tries)
            p = TPoint(uniform(0, span), uniform(0, k.kind == 3 ? 200 : span));
          return p;
        };
        TPoint s = walkable(), t = walkable();
        if (walk % 3 == 1) s = ends[rng() % ends.size()];
        if (walk % 4 == 2) t = ends[rng() % ends.size()];
        if (k.kind == 3 && walk % 2 == 0) t = TPoint(400 - s.x, s.y);
        std::vector<TPoint> expected, path;
        const bool reached = reference.Find(s, t, expected);
        for (pel_waysystem::TBorderVertexSearch* search : {&ours, &oneByOne, &fullOnly}) {
          ASSERT_EQ(search->Find(s, t, path), reached) << k.kind << "/" << room << "/" << walk;
          ASSERT_EQ(path, expected) << k.kind << "/" << room << "/" << walk;
        }
        found += reached && expected != std::vector<TPoint>{t};
        ++walks;
      }
      if (k.kind == 0) {
        guided += ours.GetGuidedCount() + oneByOne.GetGuidedCount();
        full += ours.GetFullCount() + oneByOne.GetFullCount();
      }
      EXPECT_EQ(reference.GetGuidedCount(), 0u);
    }
  }
  EXPECT_GT(found, walks / 5);  // walks that go round something
  EXPECT_GT(guided, 4 * full);  // the stars' walks are mostly the guide's
}

// Walks many times longer than the straight way, between rows of walls: a
// serpentine (one opening per wall, alternating sides) and walls open at
// both ends (two equally long ways round each, taken from the centre line).
// The guided search meets its estimates' ceiling again and again and makes
// the offers it had put off, the earliest of equal ones first: with every
// sight line known (the rows' offers put off too) and with the rows found on
// the way, its paths are the full search's and the literal search's.
TEST(WaySystem, GuidedSearchOverLongDetours) {
  // Seven walls, every 50 from y = 50, 8 thick: from the outline's sides in
  // turn (right first), or as holes from x = 50 to 350.
  auto serpentine = [] {
    TPointList right, left;
    for (int k = 1; k <= 7; ++k) {
      const int y = 50 * k;
      if (k % 2)
        right.insert(right.end(), {{400, y - 4}, {40, y - 4}, {40, y + 4}, {400, y + 4}});
      else
        left.insert(left.begin(), {{0, y + 4}, {360, y + 4}, {360, y - 4}, {0, y - 4}});
    }
    TPointList outline{{0, 0}, {400, 0}};
    outline.insert(outline.end(), right.begin(), right.end());
    outline.insert(outline.end(), {{400, 400}, {0, 400}});
    outline.insert(outline.end(), left.begin(), left.end());
    return std::vector<TPointList>{outline};
  };
  auto centred = [] {
    std::vector<TPointList> parts{{{0, 0}, {400, 0}, {400, 400}, {0, 400}}};
    for (int k = 1; k <= 7; ++k)
      parts.push_back({{50, 50 * k - 4}, {350, 50 * k - 4}, {350, 50 * k + 4}, {50, 50 * k + 4}});
    return parts;
  };
  struct TRoom {
    std::vector<TPointList> parts;
    size_t turns;  // at least so many path points
    int walks;     // on at least so many walks
  };
  for (const TRoom& room : {TRoom{serpentine(), 8, 3}, TRoom{centred(), 2, 4}}) {
    const std::vector<TPointList>& parts = room.parts;
    TPolygonList polygons;
    (void)SplitPolygonPoints(Joined(parts), polygons);
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    pel_waysystem::TBorderVertexSearch known(polygons, edges), onTheWay(polygons, edges), fullOnly(polygons, edges);
    known.TestAllSightLines();
    fullOnly.SetGuided(false);
    int detours = 0;
    for (const TPoint s : {TPoint(200, 20), TPoint(5, 5), TPoint(395, 30)}) {
      for (const TPoint t : {TPoint(200, 380), TPoint(200, 180), TPoint(395, 395), TPoint(10, 230)}) {
        std::vector<TPoint> literal, path;
        ASSERT_TRUE(LiteralBorderVertexPath(polygons, s, t, literal));
        for (pel_waysystem::TBorderVertexSearch* search : {&known, &onTheWay, &fullOnly}) {
          ASSERT_TRUE(search->Find(s, t, path));
          EXPECT_EQ(path, literal) << "(" << s.x << "," << s.y << ") to (" << t.x << "," << t.y << ")";
        }
        detours += literal.size() >= room.turns;
      }
    }
    EXPECT_GE(detours, room.walks);
    EXPECT_GT(known.GetGuidedCount(), 0u);
  }
}

// A vertex's known row is offered shortest first and only so far as its
// sights can come below the guided search's ceiling (about the straight
// way): the rest wait with a bound below their estimates and are offered as
// the ceiling rises. Here a wall stands across the straight way, and the
// shorter way over its top end first turns at a small block beside the
// start, whose corner's sight to the wall's end is nearly twice the straight
// way; the start sees the wall's bottom end directly, round a longer way.
// Were the waiting sights dropped, the walk would go round the bottom. The
// top way stays, with every row known and with rows found on the way.
TEST(WaySystem, RowOffersPastTheCeilingKeepTheShorterWay) {
  const std::vector<TPointList> parts{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
                                      {{90, 455}, {115, 455}, {115, 470}, {90, 470}},
                                      {{200, 100}, {210, 100}, {210, 920}, {200, 920}}};
  TPolygonList polygons;
  (void)SplitPolygonPoints(Joined(parts), polygons);
  pel_waysystem::TBorderEdges edges;
  edges.Build(polygons);
  const TPoint s(100, 500), t(300, 500);
  std::vector<TPoint> literal;
  ASSERT_TRUE(LiteralBorderVertexPath(polygons, s, t, literal));
  ASSERT_EQ(literal, (std::vector<TPoint>{{115, 470}, {200, 100}, {210, 100}}));
  for (const bool known : {true, false}) {
    pel_waysystem::TBorderVertexSearch search(polygons, edges);
    if (known) search.TestAllSightLines();
    std::vector<TPoint> path;
    ASSERT_TRUE(search.Find(s, t, path)) << known;
    EXPECT_EQ(path, literal) << known;
    EXPECT_EQ(search.GetFullCount(), 0u) << known;
  }
}

// The edge verdict's quick form for small integral points answers as the
// general one: segments and edges on a small lattice (crossings, edges
// touching the line at an end, collinear overlaps, the segment being the
// edge either way round, points of no length).
TEST(WaySystem, QuickEdgeVerdictAnswersAsTheGeneralOne) {
  std::mt19937 rng(43);
  std::uniform_int_distribution<int> coordinate(-4, 4);
  int blocked = 0, inside = 0;
  for (int i = 0; i < 200000; ++i) {
    const TPoint a(coordinate(rng), coordinate(rng)), b(coordinate(rng), coordinate(rng));
    const TPoint p = i % 7 == 0 ? b : TPoint(coordinate(rng), coordinate(rng));
    const TPoint q = i % 7 == 0 ? a : TPoint(coordinate(rng), coordinate(rng));
    const double fx = b.x - a.x, fy = b.y - a.y, g = std::sqrt(fx * fx + fy * fy);
    const double h = g > 0 ? fx / g : 0, l = g > 0 ? fy / g : 0;
    const auto general = pel_waysystem::SegmentEdgeVerdict(p, q, a.x, a.y, b.x, b.y, g, h, l);
    ASSERT_EQ(pel_waysystem::SegmentEdgeVerdict<true>(p, q, a.x, a.y, b.x, b.y, g, h, l), general)
        << a.x << "," << a.y << "-" << b.x << "," << b.y << " against " << p.x << "," << p.y << "-" << q.x << ","
        << q.y;
    blocked += general == pel_waysystem::EEdgeVerdict::Blocked;
    inside += general == pel_waysystem::EEdgeVerdict::Inside;
  }
  EXPECT_GT(blocked, 20000);
  EXPECT_GT(inside, 20000);
  EXPECT_TRUE(pel_waysystem::IsSmallIntegral(-16777216.0));
  EXPECT_FALSE(pel_waysystem::IsSmallIntegral(16777217.0));
  EXPECT_FALSE(pel_waysystem::IsSmallIntegral(0.5));
  EXPECT_FALSE(pel_waysystem::IsSmallIntegral(std::nan("")));
}

// The edge table answers as the polygon-list functions do, also for
// segments that are border edges (either way round), on self-crossing
// borders, with points given twice in a row (edges of no length) from the
// eleventh round on and with a blocker list carried from one test to the
// next.
TEST(WaySystem, EdgeTableAnswersLikeThePolygonList) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coordinate(0, 40);
  for (int round = 0; round < 20; ++round) {
    TPointList border;
    for (int polygon = 0; polygon < 3; ++polygon) {
      if (polygon) border.push_back(kPolygonSeparator);
      for (int i = 0; i < 20 + round; ++i) {
        border.emplace_back(coordinate(rng) * 5, coordinate(rng) * 5);
        if (round >= 10 && rng() % 4 == 0) border.push_back(border.back());
      }
    }
    TPolygonList polygons;
    (void)SplitPolygonPoints(border, polygons);
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    ASSERT_GT(edges.GetCount(), 48u);
    std::vector<TPoint> ends(border.begin(), border.end());
    ends.erase(std::remove(ends.begin(), ends.end(), kPolygonSeparator), ends.end());
    for (int i = 0; i < 20; ++i) ends.emplace_back(coordinate(rng) * 5 + 2, coordinate(rng) * 5 + 1);
    pel_waysystem::TBorderEdges::TLikelyBlockers likely;
    for (size_t i = 0; i < ends.size(); i += 3) {
      for (size_t j = 0; j < ends.size(); ++j) {
        const TPoint a = ends[i], b = ends[j];
        const bool plain = IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, polygons);
        ASSERT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y), plain) << round << ": " << i << "-" << j;
        ASSERT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, likely), plain) << round << ": " << i << "-" << j;
        ASSERT_EQ(edges.SegmentCrosses(a, b), SegmentCrossesPolygons(a, b, polygons)) << round;
      }
      ASSERT_EQ(edges.PointInWalkableArea(ends[i].x, ends[i].y), IsPointInWalkableArea(ends[i].x, ends[i].y, polygons));
    }
  }
}

// The edge table's walk over its cells: a room whose cells are 40 pixels
// square from x, y = -2 (ten a side), so that cell boundaries fall on whole
// pixels, with hole sides along the boundaries and segments along them,
// through the grid's corners, ending on a boundary, a pixel either side of
// it and off the grid; the same room stretched to the small points' limit (coordinates
// near +-2^24, where the sides' products come near 2^51) and a little beyond
// it (the general form of the tests). Every answer is the polygon list's,
// also with a blocker list carried from one test to the next.
TEST(WaySystem, EdgeTableAnswersLikeThePolygonListAcrossCellBoundaries) {
  TPointList outline;  // 0 to 396, nine points a side
  for (int k = 0; k < 9; ++k) outline.emplace_back(44 * k, 0);
  for (int k = 0; k < 9; ++k) outline.emplace_back(396, 44 * k);
  for (int k = 0; k < 9; ++k) outline.emplace_back(396 - 44 * k, 396);
  for (int k = 0; k < 9; ++k) outline.emplace_back(0, 396 - 44 * k);
  std::vector<TPointList> room{outline};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int x = 78 + 80 * i, y = 78 + 80 * j;  // on the boundaries at -2 + 40k
      room.push_back({{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}});
    }
  std::vector<TPoint> ends;
  for (const TPointList& polygon : room) ends.insert(ends.end(), polygon.begin(), polygon.end());
  for (int boundary = 38; boundary < 396; boundary += 40)
    for (int d = -1; d <= 1; ++d)
      for (int across : {20, 97, 158, 301}) {
        ends.emplace_back(boundary + d, across);
        ends.emplace_back(across, boundary + d);
      }
  ends.insert(ends.end(), {{-30, 97}, {430, 158}, {97, -30}, {158, 430}, {-30, -30}});  // off the grid
  struct TCase {
    const char* name;
    int32_t scale, offset;
  };
  for (const TCase& c : {TCase{"whole-pixel cell boundaries", 1, 0}, TCase{"at the small limit", 84733, -16777216},
                         TCase{"beyond the small limit", 84733, -16776916}}) {
    SCOPED_TRACE(c.name);
    auto place = [&](TPoint p) { return TPoint(p.x * c.scale + c.offset, p.y * c.scale + c.offset); };
    std::vector<TPointList> placed = room;
    for (TPointList& polygon : placed)
      for (TPoint& p : polygon) p = place(p);
    TPolygonList polygons;
    (void)SplitPolygonPoints(Joined(placed), polygons);
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    ASSERT_EQ(edges.GetCount(), 100u);  // gridded, in cells of 40 unstretched
    pel_waysystem::TBorderEdges::TLikelyBlockers likely;
    int inside = 0, outside = 0;
    for (size_t i = 0; i < ends.size(); i += 3) {
      const TPoint a = place(ends[i]);
      for (size_t j = 0; j < ends.size(); ++j) {
        const TPoint b = place(ends[j]);
        const bool plain = IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, polygons);
        ASSERT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y), plain) << i << "-" << j;
        ASSERT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, likely), plain) << i << "-" << j;
        ASSERT_EQ(edges.SegmentCrosses(a, b), SegmentCrossesPolygons(a, b, polygons)) << i << "-" << j;
        (plain ? inside : outside) += 1;
      }
      ASSERT_EQ(edges.PointInWalkableArea(a.x, a.y), IsPointInWalkableArea(a.x, a.y, polygons)) << i;
    }
    EXPECT_GT(inside, 800) << outside;
    EXPECT_GT(outside, 800) << inside;
  }
}

// The point test answers for a whole cell of the edge grid where no edge
// comes near the cell: every point, asked in random order, and the
// midpoints of sight lines from every vertex answer as the polygon list
// does. The room has a serrated outline (spike tips), holes touching at a
// corner, a thin spike of a hole, collinear vertices, an island inside a
// hole and a spike across the hole's longest edge (the edge, walked along,
// is let through: it comes first); shifted across the rays' left end, a
// point's answer there also depends on edges beyond its cell. A point
// asked again costs the work of its first test.
TEST(WaySystem, PointTestsOfCellsWithoutEdgesAnswerAsThePolygonList) {
  TPointList outline;
  for (int i = 0; i < 64; ++i) {
    const double a = i * 2 * M_PI / 64, r = i % 2 ? 160 : 190;
    outline.emplace_back(static_cast<int32_t>(std::lround(200 + r * std::cos(a))),
                         static_cast<int32_t>(std::lround(200 + r * std::sin(a))));
  }
  const std::vector<TPointList> room{outline,
                                     {{100, 100}, {140, 100}, {140, 140}, {100, 140}},
                                     {{140, 140}, {180, 150}, {150, 180}},
                                     {{250, 150}, {300, 152}, {250, 153}},
                                     {{220, 220}, {300, 220}, {300, 300}, {220, 300}},
                                     {{240, 240}, {280, 240}, {280, 280}, {240, 280}},
                                     {{100, 260}, {120, 260}, {140, 260}, {140, 280}, {100, 280}},
                                     {{260, 210}, {262, 230}, {258, 230}}};
  struct TCase {
    const char* name;
    int32_t shift;
  };
  // Shifted, the first hole straddles x = -10000.
  for (const TCase& c : {TCase{"room", 0}, TCase{"beyond the rays' left end", -10120}}) {
    SCOPED_TRACE(c.name);
    std::vector<TPointList> shifted = room;
    for (TPointList& polygon : shifted)
      for (TPoint& p : polygon) p.x += c.shift;
    TPolygonList polygons;
    (void)SplitPolygonPoints(Joined(shifted), polygons);
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    ASSERT_GT(edges.GetCount(), 48u);  // gridded
    std::vector<TPoint> points, vertices;
    for (int y = 0; y <= 400; y += 3)
      for (int x = 0; x <= 400; x += 3) points.emplace_back(x + c.shift, y);
    for (const TPointList& polygon : shifted) vertices.insert(vertices.end(), polygon.begin(), polygon.end());
    std::mt19937 rng(5);
    std::shuffle(points.begin(), points.end(), rng);
    int walkable = 0;
    for (const TPoint& p : points) {
      const bool plain = IsPointInWalkableArea(p.x, p.y, polygons);
      // A known answer costs the search budget what the test did.
      const uint64_t before = edges.GetWork();
      ASSERT_EQ(edges.PointInWalkableArea(p.x, p.y), plain) << p.x << "," << p.y;
      const uint64_t first = edges.GetWork() - before;
      ASSERT_EQ(edges.PointInWalkableArea(p.x, p.y), plain) << p.x << "," << p.y;
      ASSERT_EQ(edges.GetWork() - before - first, first) << p.x << "," << p.y;
      walkable += plain;
    }
    if (c.shift == 0) {
      EXPECT_GT(walkable, 8000);
    }
    pel_waysystem::TBorderEdges::TLikelyBlockers likely;
    int seen = 0;
    for (const TPoint& a : vertices)
      for (size_t j = 0; j < points.size(); j += 23) {
        const TPoint& b = points[j];
        const bool plain = IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, polygons);
        ASSERT_EQ(edges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, likely), plain)
            << a.x << "," << a.y << "-" << b.x << "," << b.y;
        seen += plain;
      }
    if (c.shift == 0) {
      EXPECT_GT(seen, 500);
    }
    for (const TPointList& polygon : shifted)
      for (size_t i = 0; i < polygon.size(); ++i) {
        const TPoint& a = polygon[i];
        const TPoint& b = polygon[(i + 1) % polygon.size()];
        for (const auto& [from, to] : {std::pair(a, b), std::pair(b, a)})
          ASSERT_EQ(edges.SegmentInWalkableArea(from.x, from.y, to.x, to.y, likely),
                    IsSegmentInWalkableArea(from.x, from.y, to.x, to.y, polygons))
              << from.x << "," << from.y << "-" << to.x << "," << to.y;
      }
  }
}

// A border whose every point is given eight times over (the fuzzer's slow
// borders were such) costs the sight-line tests no more than the plain one:
// vertices on one spot are tested once, edges of no length not at all; the
// walk through it is the plain border's.
TEST(WaySystem, RepeatedPointsCostTheSightLinesNothing) {
  TPointList comb{{0, 0}};
  for (int tooth = 0; tooth < 30; ++tooth) {
    const int x = 10 + tooth * 20;
    comb.insert(comb.end(), {{x, 0}, {x, 90}, {x + 10, 90}, {x + 10, 0}});
  }
  comb.insert(comb.end(), {{620, 0}, {620, 100}, {0, 100}});
  TPointList repeated;
  for (const TPoint& p : comb) repeated.insert(repeated.end(), 8, p);
  struct TRoom {
    TPolygonList polygons;
    pel_waysystem::TBorderEdges edges;
    std::unique_ptr<pel_waysystem::TBorderVertexSearch> search;
    explicit TRoom(const TPointList& border) {
      (void)SplitPolygonPoints(border, polygons);
      edges.Build(polygons);
      search = std::make_unique<pel_waysystem::TBorderVertexSearch>(polygons, edges);
    }
  };
  TRoom plain(comb), eightfold(repeated);
  EXPECT_LE(eightfold.edges.GetWork(), plain.edges.GetWork());
  std::vector<TPoint> a, b;
  ASSERT_TRUE(plain.search->Find({5, 50}, {615, 50}, a));
  ASSERT_TRUE(eightfold.search->Find({5, 50}, {615, 50}, b));
  b.erase(std::unique(b.begin(), b.end()), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (std::vector<TPoint>{{10, 90}, {600, 90}}));  // along the teeth's tops
}

// More than 998 border vertices: the table grows (the search used to write
// past its 1000 nodes); the walkable triangles answer first, on borders
// beyond the cache's limit too, where the border-vertex search refuses.
TEST(WaySystem, BorderVertexSearchOnLargeBorders) {
  // A room with 1,000 vertices of pillars: the path weaves to its end.
  std::vector<TPointList> room{{{0, 0}, {2000, 0}, {2000, 400}, {0, 400}}};
  for (int i = 0; i < 249; ++i) {
    const int x = 40 + (i % 25) * 78, y = 30 + (i / 25) * 37;
    room.push_back({{x, y}, {x + 20, y}, {x + 20, y + 9}, {x, y + 9}});
  }
  TGWaySystem ws;
  ws.LoadBorder(Joined(room));
  ASSERT_EQ(ws.GetPolygons().GetCount(), 250u);
  std::vector<TPoint> path;
  ASSERT_TRUE(ws.FindBorderVertexPath({5, 5}, {1995, 395}, path));
  ASSERT_FALSE(path.empty());
  ExpectWalkable(ws, {5, 5}, path, {1995, 395});
  EXPECT_GE(path.size(), 1u);

  auto makeComb = [](int teeth) {
    TPointList points{{0, 0}};
    for (int tooth = 0; tooth < teeth; ++tooth) {
      const int x = 10 + tooth * 20;
      points.insert(points.end(), {{x, 0}, {x, 90}, {x + 10, 90}, {x + 10, 0}});
    }
    const int end = 20 + teeth * 20;
    points.insert(points.end(), {{end, 0}, {end, 100}, {0, 100}});
    return points;
  };
  TLogCapture log(1);
  // 4,403 vertices: along the teeth's tops, as long as the straight way
  // over them (the path may name tops on the way).
  ws.LoadBorder(makeComb(1100));
  ASSERT_TRUE(ws.FindBorderVertexPath({5, 50}, {22015, 50}, path));
  ExpectWalkable(ws, {5, 50}, path, {22015, 50});
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), TPoint(10, 90));
  EXPECT_EQ(path.back(), TPoint(22000, 90));
  double length = 0;
  TPoint at(5, 50);
  for (const TPoint& p : path) length += std::hypot(double{1} * p.x - at.x, double{1} * p.y - at.y), at = p;
  length += std::hypot(22015.0 - at.x, 50.0 - at.y);
  EXPECT_NEAR(length, std::hypot(5.0, 40.0) + 21990 + std::hypot(15.0, 40.0), 1e-6);
  EXPECT_EQ(ws.GetTriangleSearchCount(), 1u);
  EXPECT_EQ(log.Count("more than the 4094 the search takes"), 0);
  // The same comb with its teeth leaning over each other: no triangles,
  // and the border-vertex search refuses (logged once).
  TPointList leaning = makeComb(1100);
  for (size_t i = 1; i + 3 < leaning.size(); i += 4) leaning[i + 1].x += 25, leaning[i + 2].x += 25;
  ws.LoadBorder(leaning);
  EXPECT_FALSE(ws.FindBorderVertexPath({5, 50}, {22015, 50}, path));
  EXPECT_FALSE(ws.FindBorderVertexPath({5, 50}, {22015, 50}, path));
  EXPECT_EQ(ws.GetTriangleSearchCount(), 0u);
  EXPECT_EQ(log.Count("more than the 4094 the search takes"), 1);
}

// A room whose floor edge is 1,000 teeth leaning over each other (the
// border crosses itself: no triangles), with a pocket of its own far away.
// A walk into the pocket cannot arrive; it gives up after its budget
// instead of testing the sight lines of every vertex it reaches.
TEST(WaySystem, AWalkOutOfReachCostsBoundedWork) {
  TPointList room;
  for (int i = 0; i < 1000; ++i) room.insert(room.end(), {{i * 10, 0}, {i * 10 + 25, 400}});
  room.insert(room.end(), {{10000, 0}, {10000, 10000}, {0, 10000}});
  const TPointList border = Joined({room,
                                    {{4000, 4000}, {6000, 4000}, {6000, 6000}, {4000, 6000}},
                                    {{20000, 20000}, {21000, 20000}, {21000, 21000}, {20000, 21000}}});
  TLogCapture log(1);
  TGWaySystem ws;
  constexpr uint64_t kBudget = uint64_t{2} << 20;  // the game's is larger: the test stays quick
  ws.SetSearchBudget(kBudget);
  ws.LoadBorder(border);
  for (int walk = 0; walk < 2; ++walk) {
    const uint64_t before = ws.GetSegmentTestWork();
    EXPECT_FALSE(ws.FindPath(TPelObjRef(), {5000, 8000}, {20500, 20500}));
    // The budget, and the sight line being tested when it ran out: a row
    // stops half way (it used to run to its end, 0.9 to 1.4 M past it here,
    // the midpoint tests counted).
    EXPECT_LE(ws.GetSegmentTestWork() - before, kBudget + uint64_t{4} * border.size());
  }
  EXPECT_EQ(log.Count("gave up"), 1) << "once per load";
  // A walk within reach still finds its way (below the hole).
  ASSERT_TRUE(ws.FindPath(TPelObjRef(), {5000, 8000}, {5000, 2000}));
  ExpectWalkable(ws, {5000, 8000}, ws.GetPath(), {5000, 2000});
}

// A round room whose 400 corners all see each other, every sight line
// known, and a pocket of its own: the walk into the pocket tests almost no
// edges, but the sight lines it takes count against its budget too (it
// used to take all 160,000 of them before it found no path).
TEST(WaySystem, AWalkOutOfReachOverKnownSightLinesCostsBoundedWork) {
  TPointList round;
  for (int i = 0; i < 400; ++i) {
    const double a = i * 2 * M_PI / 400;
    round.emplace_back(static_cast<int32_t>(std::lround(5000 + 4000 * std::cos(a))),
                       static_cast<int32_t>(std::lround(5000 + 4000 * std::sin(a))));
  }
  const TPointList border = Joined({round, {{20000, 20000}, {21000, 20000}, {21000, 21000}, {20000, 21000}}});
  TLogCapture log(1);
  TGWaySystem ws;
  constexpr uint64_t kBudget = 50000;
  ws.SetSearchBudget(kBudget);
  ws.LoadBorder(border);
  ws.TestAllSightLines();
  std::vector<TPoint> path;
  EXPECT_FALSE(ws.FindBorderVertexPath({5000, 5000}, {20500, 20500}, path));
  EXPECT_EQ(log.Count("gave up"), 1);
  // Within the room the walk still goes straight.
  ASSERT_TRUE(ws.FindBorderVertexPath({5000, 5000}, {8000, 5000}, path));
  EXPECT_EQ(path, (std::vector<TPoint>{{8000, 5000}}));
}

// Random relation graphs: the bounded chain search returns the chain of the
// depth-first search with branch and bound.
TEST(WaySystem, ChainSearchMatchesTheLiteralSearch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    TWayWorld world;
    const int count = 3 + static_cast<int>(rng() % 8);
    // Distinct spots on a coarse grid: equal lengths are common.
    std::vector<int> spots(25);
    std::iota(spots.begin(), spots.end(), 0);
    std::shuffle(spots.begin(), spots.end(), rng);
    std::vector<TPellucineObject*> points;
    for (int i = 0; i < count; ++i) points.push_back(world.Point(spots[i] % 5 * 10, spots[i] / 5 * 10));
    for (TPellucineObject* p : points) {
      std::vector<TPellucineObject*> to;
      for (TPellucineObject* q : points)
        if (q != p && rng() % 3 == 0) to.push_back(q);
      TWayWorld::Relate(p, to);
    }
    TPellucineObject* entry = points[0];
    TPellucineObject* goal = points[count - 1];
    TGWaySystem ws;
    ws.SetWayPoints(world.points);
    if (!ws.AreWayPointsConnected(TPelObjRef::FromObject(entry), TPelObjRef::FromObject(goal))) continue;
    std::vector<TPoint> literal;
    TLiteralChainSearch reference;
    const bool b = reference.Run(entry, goal, literal);
    const bool a = ws.SearchChain(entry, TPelObjRef::FromObject(goal));
    ASSERT_EQ(a, b) << round;
    EXPECT_EQ(ws.GetPath(), literal) << round;
  }
}

// A dense graph that the depth-first search would take ages over.
TEST(WaySystem, ChainSearchOnADenseGraph) {
  TWayWorld world;
  std::vector<TPellucineObject*> points;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) points.push_back(world.Point(i * 25 + 5, j * 25 + 5));
  for (size_t i = 0; i < points.size(); ++i) {
    std::vector<TPellucineObject*> to;
    for (size_t j = 0; j < points.size(); ++j)
      if (i != j && (i + j) % 7 != 0) to.push_back(points[j]);
    TWayWorld::Relate(points[i], to);
  }
  TGWaySystem ws;
  ws.Load(world.WaySystem({{0, 0}, {400, 0}, {400, 400}, {0, 400}}, u"Dense", u"Field"));
  ASSERT_TRUE(ws.FindPath(TPelObjRef::FromObject(points.back()), {1, 1}, {299, 299}));
  EXPECT_EQ(ws.GetFinalDestination(), TPoint(299, 299));
  ASSERT_TRUE(ws.SearchChain(points.front(), TPelObjRef::FromObject(points.back())));
  EXPECT_EQ(ws.GetPath().front(), TPoint(5, 5));
  EXPECT_EQ(ws.GetPath().back(), TPoint(280, 280));
}

}  // namespace
