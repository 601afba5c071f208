/*
 * Checks TriangulatePolygon by three independent means: total area, the Delaunay property with its
 * neighbour links, and comparison with a CGAL triangulation of the same input. Results come back
 * as indexed triangles; Points turns them into coordinate triples so that Area and EdgeMap can
 * treat them like the reference. Because cocircular points allow several valid answers, the
 * comparison accepts a differing edge only where the in-circle determinant is exactly zero. The
 * tests go from small hand-made shapes and refused input to rings at chosen coordinate spans and
 * seeded random polygons with holes.
 */
#include "actions/waysystem/Triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "tests/reference/CgalTriangulation.h"

namespace {

using TTri3 = std::array<TPoint, 3>;

// Twice the signed area of triangle abc, positive when it runs counter-clockwise: (0,0), (10,0),
// (0,10) gives 100 for an area of 50. Widening before the subtraction keeps both differences and
// products in 64 bits.
int64_t Cross(const TPoint& a, const TPoint& b, const TPoint& c) {
  return (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
}

// Sign of d against the circle through a, b, c (counter-clockwise): > 0 inside.
int InCircleSign(const TPoint& a, const TPoint& b, const TPoint& c, const TPoint& d) {
  // Coordinates are taken relative to d, which leaves a 3x3 determinant of fourth degree in the
  // differences. With differences near 2^25 it reaches about 2^102, hence 128 bits. The corners
  // (0,0), (2,0), (2,2) with d = (0,2) give 16 - 32 + 16 = 0, a tie.
  const __int128 adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
                 cdy = c.y - d.y;
  const __int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                       (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return (det > 0) - (det < 0);
}

// Shoelace sum over the closed ring, the modulo joining the last point to the first. The absolute
// value makes the ring's orientation irrelevant, and an empty ring gives 0.
double PolygonArea(const TPointList& ring) {
  double twice = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const TPoint& p = ring[i];
    const TPoint& q = ring[(i + 1) % ring.size()];
    twice += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::fabs(twice) / 2;
}

double Area(const std::vector<TTri3>& tris) {
  double sum = 0;
  for (const TTri3& t : tris) sum += std::fabs(double(Cross(t[0], t[1], t[2]))) / 2;
  return sum;
}

std::vector<TTri3> Points(const TCdtResult& r) {
  std::vector<TTri3> out;
  for (const TCdtTriangle& t : r.triangles) out.push_back({r.points[t.v[0]], r.points[t.v[1]], r.points[t.v[2]]});
  return out;
}

using TEdgeKey = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
// The smaller endpoint goes first, so the two triangles sharing an edge, which walk it in opposite
// directions, arrive at the same key.
TEdgeKey Key(const TPoint& a, const TPoint& b) {
  auto pa = std::make_pair(a.x, a.y), pb = std::make_pair(b.x, b.y);
  return pa < pb ? TEdgeKey(pa, pb) : TEdgeKey(pb, pa);
}

// Edge -> the far corners of the (one or two) triangles on it.
std::map<TEdgeKey, std::vector<TPoint>> EdgeMap(const std::vector<TTri3>& tris) {
  std::map<TEdgeKey, std::vector<TPoint>> edges;
  for (const TTri3& t : tris)
    for (int k = 0; k < 3; ++k) edges[Key(t[k], t[(k + 1) % 3])].push_back(t[(k + 2) % 3]);
  return edges;
}

// The two triangulations are the same but for flips inside cocircular
// quadrilaterals (ties of the Delaunay criterion).
void ExpectSameUpToTies(const std::vector<TTri3>& ours, const std::vector<TTri3>& reference) {
  // A flip swaps one diagonal for the other and keeps the number of triangles, so differing counts
  // can't be explained by ties.
  ASSERT_EQ(ours.size(), reference.size());
  const auto a = EdgeMap(ours);
  const auto b = EdgeMap(reference);
  auto check = [](const std::map<TEdgeKey, std::vector<TPoint>>& from, const std::map<TEdgeKey, std::vector<TPoint>>& other) {
    for (const auto& [key, far] : from) {
      if (other.count(key)) continue;
      // A flip needs a triangle on both sides. An edge with a single far corner lies on the
      // border, and the other triangulation must have it too.
      ASSERT_EQ(far.size(), 2u) << "an outline edge differs";
      TPoint p(key.first.first, key.first.second), q(key.second.first, key.second.second);
      TPoint r = far[0];
      // The key has lost the direction of the edge, while InCircleSign expects a counter-clockwise
      // triangle, so the ends are swapped when r lies to the right.
      if (Cross(p, q, r) < 0) std::swap(p, q);
      EXPECT_EQ(InCircleSign(p, q, r, far[1]), 0) << "edge (" << p.x << "," << p.y << ")-(" << q.x << "," << q.y
                                                  << ") differs without a tie";
    }
  };
  check(a, b);
  // The first pass looks only at edges missing from the reference; this one covers edges that only
  // the reference has.
  check(b, a);
}

// Every edge that lies on no ring edge is locally Delaunay.
// Each triangle's neighbour across an edge is the walkable triangle that
// has that edge the other way round, -1 where there is none.
void ExpectNeighbours(const TCdtResult& r) {
  // Keyed by vertex index and direction. For triangles (0,1,2) and (0,2,3), edge 2 of the first
  // runs 2->0; looking up 0->2 finds the second, so next[2] of the first must be 1 and next[0] of
  // the second must be 0. Constrained flags play no part: a slit with triangles on both sides
  // still links them.
  std::map<std::pair<int32_t, int32_t>, int32_t> byEdge;  // directed edge -> triangle
  for (size_t i = 0; i < r.triangles.size(); ++i)
    for (int k = 0; k < 3; ++k)
      byEdge[{r.triangles[i].v[k], r.triangles[i].v[(k + 1) % 3]}] = static_cast<int32_t>(i);
  for (size_t i = 0; i < r.triangles.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const auto back = byEdge.find({r.triangles[i].v[(k + 1) % 3], r.triangles[i].v[k]});
      EXPECT_EQ(r.triangles[i].next[k], back == byEdge.end() ? -1 : back->second) << "triangle " << i << " edge " << k;
    }
}

void ExpectDelaunay(const TCdtResult& r) {
  ExpectNeighbours(r);
  std::map<TEdgeKey, std::vector<TPoint>> far;
  // Filled completely before any edge is judged, so an edge flagged by just one of its triangles
  // is exempt when seen from the other as well.
  std::set<TEdgeKey> constrained;
  for (const TCdtTriangle& t : r.triangles)
    for (int k = 0; k < 3; ++k) {
      const TPoint& p = r.points[t.v[k]];
      const TPoint& q = r.points[t.v[(k + 1) % 3]];
      far[Key(p, q)].push_back(r.points[t.v[(k + 2) % 3]]);
      if (t.constrained[k]) constrained.insert(Key(p, q));
    }
  for (const TCdtTriangle& t : r.triangles)
    for (int k = 0; k < 3; ++k) {
      const TPoint& p = r.points[t.v[k]];
      const TPoint& q = r.points[t.v[(k + 1) % 3]];
      const auto key = Key(p, q);
      if (constrained.count(key)) continue;
      const auto& corners = far[key];
      ASSERT_EQ(corners.size(), 2u) << "an unconstrained edge on the area's border";
      const TPoint& own = r.points[t.v[(k + 2) % 3]];
      const TPoint& other = corners[0] == own ? corners[1] : corners[0];
      // Zero is allowed because either diagonal of a cocircular quadrilateral is valid. Testing
      // each unconstrained edge locally is enough: that implies the whole triangulation is
      // constrained Delaunay.
      EXPECT_LE(InCircleSign(r.points[t.v[0]], r.points[t.v[1]], r.points[t.v[2]], other), 0);
    }
}

TEST(Triangulation, SquareWithHole) {
  const TPointList outline{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const TPointList hole{{30, 50}, {50, 50}, {50, 70}, {30, 70}};
  auto result = TriangulatePolygon(outline, {&hole});
  ASSERT_TRUE(result) << std::string(result.Error().Detail().begin(), result.Error().Detail().end());
  const auto tris = Points(result.Value());
  EXPECT_DOUBLE_EQ(Area(tris), 9600);
  for (const TTri3& t : tris) {
    // The centroid lies strictly inside its triangle, so this catches a triangle filling the hole
    // even if the total area happened to match.
    const double cx = (t[0].x + t[1].x + t[2].x) / 3.0, cy = (t[0].y + t[1].y + t[2].y) / 3.0;
    EXPECT_FALSE(cx > 30 && cx < 50 && cy > 50 && cy < 70);
    EXPECT_GT(Cross(t[0], t[1], t[2]), 0);  // counter-clockwise
  }
  ExpectDelaunay(result.Value());
  ExpectSameUpToTies(tris, CgalTriangulatePolygon(outline, {&hole}));
  // The hole's orientation does not matter.
  TPointList reversed(hole.rbegin(), hole.rend());
  auto again = TriangulatePolygon(outline, {&reversed});
  ASSERT_TRUE(again);
  EXPECT_DOUBLE_EQ(Area(Points(again.Value())), 9600);
}

TEST(Triangulation, DegenerateHolesAndIslands) {
  const TPointList outline{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const TPointList dot{{20, 20}};
  const TPointList slit{{60, 10}, {60, 40}};
  const TPointList hole{{40, 40}, {90, 40}, {90, 90}, {40, 90}};
  const TPointList island{{50, 50}, {80, 50}, {80, 80}, {50, 80}};
  auto result = TriangulatePolygon(outline, {&dot, &slit, &hole, &island});
  ASSERT_TRUE(result);
  const auto tris = Points(result.Value());
  // A dot and a slit take no area; the island inside the hole stays unwalkable.
  EXPECT_DOUBLE_EQ(Area(tris), 10000 - 2500);
  // Area can't tell whether the dot and the slit were kept, so the triangles are searched for the
  // dot as a corner and the slit as an edge.
  bool dotUsed = false, slitEdge = false;
  for (const TTri3& t : tris)
    for (int k = 0; k < 3; ++k) {
      dotUsed |= t[k] == TPoint(20, 20);
      slitEdge |= Key(t[k], t[(k + 1) % 3]) == Key({60, 10}, {60, 40});
    }
  EXPECT_TRUE(dotUsed);
  EXPECT_TRUE(slitEdge);
  ExpectDelaunay(result.Value());
  // A hole touching the outline along an edge opens the area there.
  const TPointList notch{{0, 40}, {0, 60}, {20, 50}};
  auto notched = TriangulatePolygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 60}, {0, 40}}, {&notch});
  ASSERT_FALSE(notched);  // (0, 40) and (0, 60) are repeated
  // (50, 0) and (50, 100) lie in the middle of straight sides; such vertices are accepted and
  // leave the area at 100 * 100.
  const TPointList collinear{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {50, 100}, {0, 100}};
  auto straight = TriangulatePolygon(collinear, {});
  ASSERT_TRUE(straight);
  EXPECT_DOUBLE_EQ(Area(Points(straight.Value())), 10000);
}

TEST(Triangulation, IrregularInputIsRefused) {
  struct Case {
    const char* what;
    TPointList outline;
    TPointList hole;
    EErrorCode code;
  } cases[] = {
      {"repeated point", {{0, 0}, {10, 0}, {10, 10}, {10, 0}, {0, 10}}, {}, EErrorCode::Corrupt},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {}, EErrorCode::Corrupt},
      {"hole across the outline", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 6}}, EErrorCode::Corrupt},
      {"hole on an outline vertex", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {5, 2}, {2, 5}}, EErrorCode::Corrupt},
      {"far point", {{0, 0}, {100000000, 0}, {0, 10}}, {}, EErrorCode::TooLarge},
  };
  for (const Case& c : cases) {
    std::vector<const TPointList*> holes;
    // An empty hole in the table means no hole at all, so no empty ring is passed on.
    if (!c.hole.empty()) holes.push_back(&c.hole);
    auto result = TriangulatePolygon(c.outline, holes);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.Error().Code(), c.code) << c.what;
    EXPECT_FALSE(result.Error().Detail().empty());
  }
}

// Of several repeated points the refusal names the least by x, then y,
// negative coordinates and the limits included.
TEST(Triangulation, RefusalNamesTheLeastRepeatedPoint) {
  // Points exactly at the limit must get as far as the repeated-point check and yield Corrupt, not
  // TooLarge. The third expected text spells the limit out in digits, so it has to change together
  // with the constant.
  constexpr int32_t kLimit = kTriangulationCoordinateLimit;
  struct Case {
    TPointList outline;
    std::u16string text;
  } cases[] = {
      {{{10, 0}, {-5, -3}, {20, 20}, {10, 0}, {-5, -3}, {0, 30}}, u"repeated point (-5, -3)"},
      {{{-5, 7}, {0, 0}, {-5, -3}, {9, 9}, {-5, -3}, {-5, 7}}, u"repeated point (-5, -3)"},
      {{{kLimit, -kLimit}, {0, 0}, {-kLimit, kLimit}, {kLimit, -kLimit}, {-kLimit, kLimit}, {5, 5}},
       u"repeated point (-16777216, 16777216)"},
  };
  for (const Case& c : cases) {
    auto result = TriangulatePolygon(c.outline, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().Code(), EErrorCode::Corrupt);
    EXPECT_EQ(result.Error().Detail(), c.text);
  }
}

// Rings of near-cocircular points (rounded onto a circle) whose boxes span
// the width up to which the in-circle test runs in 64-bit arithmetic, just
// beyond it and far beyond it: the largest lifts the narrower test takes,
// and the wider test where it would overflow.
TEST(Triangulation, NearCocircularRingsAtTheSpansOfTheInCircleTests) {
  for (const int32_t span : {16384, 16386, 131072}) {
    SCOPED_TRACE(span);
    const double r = span / 2.0;
    TPointList outline;
    // The angles 0, 90, 180 and 270 degrees are among the 400, so the ring touches 0 and span on
    // both axes and its box is exactly span wide.
    for (int i = 0; i < 400; ++i) {
      const double a = i * 2 * M_PI / 400;
      outline.emplace_back(static_cast<int32_t>(std::lround(r + r * std::cos(a))),
                           static_cast<int32_t>(std::lround(r + r * std::sin(a))));
    }
    const TPointList hole = {{span / 2, span / 2 - 40}, {span / 2 + 40, span / 2 + 30}, {span / 2 - 40, span / 2 + 30}};
    const std::vector<const TPointList*> holes = {&hole};
    auto result = TriangulatePolygon(outline, holes);
    ASSERT_TRUE(result);
    ExpectDelaunay(result.Value());
    ExpectSameUpToTies(Points(result.Value()), CgalTriangulatePolygon(outline, holes));
    // Doubled areas are integers far below 2^53, so the sums in double are exact and the tolerance
    // can be tiny.
    EXPECT_NEAR(Area(Points(result.Value())), PolygonArea(outline) - PolygonArea(hole), 1e-6);
  }
}

// A star-shaped ring around (cx, cy) within radius r, simple after rounding.
TPointList StarRing(std::mt19937& rng, double cx, double cy, double r, int count) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> angles;
  // Each point keeps to the middle 70% of its own angular slot, so the angles rise strictly and
  // the ring runs counter-clockwise. With four points the first angle falls between 13.5 and 76.5
  // degrees. All angles are drawn before the radii; another order would change every polygon made
  // from the fixed seed.
  for (int i = 0; i < count; ++i) angles.push_back((i + 0.15 + 0.7 * unit(rng)) * 2 * M_PI / count);
  TPointList ring;
  for (double a : angles) {
    const double rad = r * (0.35 + 0.65 * unit(rng));
    ring.emplace_back(static_cast<int32_t>(std::lround(cx + rad * std::cos(a))),
                      static_cast<int32_t>(std::lround(cy + rad * std::sin(a))));
  }
  return ring;
}

bool IsSimple(const TPointList& ring) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Tested before neighbouring edges are skipped, so that consecutive points rounded onto each
      // other are caught too.
      if (ring[i] == ring[j]) return false;
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      const TPoint &a = ring[i], &b = ring[(i + 1) % n], &c = ring[j], &d = ring[(j + 1) % n];
      const int64_t d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
      // Edges meet when each one's ends aren't strictly on the same side of the other. Zero counts
      // as meeting, so touching rings are refused, and so are rings with non-neighbouring edges on
      // one line.
      if (((d1 >= 0 && d2 <= 0) || (d1 <= 0 && d2 >= 0)) && ((d3 >= 0 && d4 <= 0) || (d3 <= 0 && d4 >= 0)))
        return false;
    }
  return true;
}

TEST(Triangulation, RandomPolygonsAgainstCgal) {
  std::mt19937 rng(48);
  int checked = 0;
  for (int round = 0; round < 1000; ++round) {
    std::uniform_int_distribution<int> holeCount(0, 20), outerCount(5, 60), ringCount(3, 8);
    TPointList outline = StarRing(rng, 5000, 5000, 5000, outerCount(rng));
    if (!IsSimple(outline)) continue;
    // Holes in disjoint discs well inside the outline's inner radius.
    double inner = 1e18;  // the distance from the centre to the nearest outline edge
    for (size_t i = 0; i < outline.size(); ++i) {
      const TPoint& p = outline[i];
      const TPoint& q = outline[(i + 1) % outline.size()];
      const double ex = q.x - p.x, ey = q.y - p.y;
      // Projects the centre onto the edge and clamps to its ends. From (4000,8000) to (6000,8000),
      // t is 0.5 and the distance 3000. IsSimple has ruled out zero-length edges, so the divisor
      // isn't 0.
      const double t = std::clamp(((5000.0 - p.x) * ex + (5000.0 - p.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      inner = std::min(inner, std::hypot(p.x + t * ex - 5000.0, p.y + t * ey - 5000.0));
    }
    std::vector<TPointList> holes;
    std::vector<std::array<double, 3>> discs;
    std::uniform_real_distribution<double> unit(0, 1);
    const int wanted = holeCount(rng);
    for (int attempt = 0; attempt < 200 && static_cast<int>(holes.size()) < wanted; ++attempt) {
      const double a = unit(rng) * 2 * M_PI, d = unit(rng) * inner * 0.8, r = 20 + unit(rng) * inner * 0.15;
      const double cx = 5000 + d * std::cos(a), cy = 5000 + d * std::sin(a);
      if (d + r > inner * 0.9) continue;
      bool clear = true;
      // Rounding moves a vertex by at most about 0.71, so a gap above 2 keeps rings in
      // neighbouring discs from touching.
      for (const auto& disc : discs) clear &= std::hypot(cx - disc[0], cy - disc[1]) > r + disc[2] + 2;
      if (!clear) continue;
      TPointList ring = StarRing(rng, cx, cy, r, ringCount(rng));
      if (!IsSimple(ring)) continue;
      discs.push_back({cx, cy, r});
      holes.push_back(ring);
    }
    // Pointers are taken only once holes is complete, since a push_back could move its elements.
    std::vector<const TPointList*> holePointers;
    double expected = PolygonArea(outline);
    for (const TPointList& h : holes) {
      holePointers.push_back(&h);
      expected -= PolygonArea(h);
    }
    auto result = TriangulatePolygon(outline, holePointers);
    ASSERT_TRUE(result) << "round " << round << ": " << std::string(result.Error().Detail().begin(), result.Error().Detail().end());
    const auto ours = Points(result.Value());
    const auto reference = CgalTriangulatePolygon(outline, holePointers);
    EXPECT_NEAR(Area(ours), expected, expected * 1e-9) << "round " << round;
    EXPECT_NEAR(Area(reference), expected, expected * 1e-9) << "round " << round;
    ExpectSameUpToTies(ours, reference);
    // A failed ASSERT inside a helper leaves only that helper, so the test has to stop itself
    // after the first bad round.
    if (HasFailure()) return;
    ++checked;
  }
  // Rounds with a non-simple outline are skipped; this keeps the test from passing with too few
  // polygons compared.
  EXPECT_GT(checked, 900);
}

}  // namespace
