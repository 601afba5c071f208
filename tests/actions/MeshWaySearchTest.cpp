// The search over the walkable triangles that answers first over borders
// beyond the border-vertex table: its paths against the border-vertex
// search's (the table's exact search, run here on the same polygons without
// the triangles) in length, in reach and leg by leg by the segment rule.
#include "actions/waysystem/internal/MeshWaySearch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "actions/waysystem/WaySystem.h"
#include "actions/waysystem/internal/BorderEdges.h"
#include "actions/waysystem/internal/WaySearch.h"
#include "tests/actions/WaySystemTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Of a path as the searches give it: the intermediate points, or [t] alone.
double PathLength(const TPoint& s, const std::vector<TPoint>& path, const TPoint& t) {
  double length = 0;
  TPoint at = s;
  for (const TPoint& p : path) length += std::hypot(double{1} * p.x - at.x, double{1} * p.y - at.y), at = p;
  if (path.size() == 1 && path[0] == t) return length;
  return length + std::hypot(double{1} * t.x - at.x, double{1} * t.y - at.y);
}

bool LegsPass(const TPolygonList& polygons, const TPoint& s, const std::vector<TPoint>& path, const TPoint& t) {
  TPoint at = s;
  for (const TPoint& p : path) {
    if (!IsSegmentInWalkableArea(at.x, at.y, p.x, p.y, polygons)) return false;
    at = p;
  }
  return at == t || IsSegmentInWalkableArea(at.x, at.y, t.x, t.y, polygons);
}

std::string PathText(const TPoint& s, const std::vector<TPoint>& path, const TPoint& t) {
  std::string text = " (" + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
  for (const TPoint& p : path) text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text + " (" + std::to_string(t.x) + "," + std::to_string(t.y) + ")";
}

bool OnSegment(const TPoint& a, const TPoint& b, const TPoint& v, bool inside) {
  const int64_t cross = (int64_t{b.x} - a.x) * (int64_t{v.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{v.x} - a.x);
  const int64_t dot = (int64_t{v.x} - a.x) * (int64_t{b.x} - a.x) + (int64_t{v.y} - a.y) * (int64_t{b.y} - a.y);
  const int64_t length2 = (int64_t{b.x} - a.x) * (int64_t{b.x} - a.x) + (int64_t{b.y} - a.y) * (int64_t{b.y} - a.y);
  return cross == 0 && (inside ? dot > 0 && dot < length2 : dot >= 0 && dot <= length2);
}

// Whether the path meets the border where the segment rule and the
// triangles may part ways: a leg with a border vertex strictly inside it or
// a hair from one (which comes out either way by the rounding of the
// midpoint test), a leg along an edge (the rule blocks one that an edge
// reaches beyond), or an end on a border edge.
bool GrazesTheBorder(const TPolygonList& polygons, const TPoint& s, const std::vector<TPoint>& path, const TPoint& t) {
  for (size_t k = 0; k < polygons.GetCount(); ++k) {
    const TPointList& ring = *polygons.Get(k);
    for (size_t i = 0; i < ring.size(); ++i)
      if (OnSegment(ring[i], ring[(i + 1) % ring.size()], s, false) ||
          OnSegment(ring[i], ring[(i + 1) % ring.size()], t, false))
        return true;
  }
  std::vector<TPoint> ends{s};
  ends.insert(ends.end(), path.begin(), path.end());
  if (ends.back() != t) ends.push_back(t);
  for (size_t i = 1; i < ends.size(); ++i) {
    const TPoint a = ends[i - 1], b = ends[i];
    const double dx = double{1} * b.x - a.x, dy = double{1} * b.y - a.y, length2 = dx * dx + dy * dy;
    for (size_t k = 0; k < polygons.GetCount(); ++k) {
      const TPointList& ring = *polygons.Get(k);
      for (size_t j = 0; j < ring.size(); ++j) {
        const TPoint& v = ring[j];
        // A vertex on the leg or a hair from it, or the leg along an edge.
        const double u = ((v.x - a.x) * dx + (v.y - a.y) * dy) / length2;
        const double across = std::fabs((v.y - a.y) * dx - (v.x - a.x) * dy) / std::sqrt(length2);
        if (u > 0 && u < 1 && across < 0.01) return true;
        const TPoint& w = ring[(j + 1) % ring.size()];
        if (OnSegment(a, b, v, false) && OnSegment(a, b, w, false) && v != w) return true;
      }
    }
  }
  return false;
}

// Edges cut every `step` pixels: collinear vertices, and enough of them to
// take a room past the border-vertex table.
TPointList Densified(const TPointList& ring, int step) {
  TPointList out;
  for (size_t i = 0; i < ring.size(); ++i) {
    const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
    const int steps = std::max(1, std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / step);
    for (int k = 0; k < steps; ++k) out.emplace_back(a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps);
  }
  return out;
}

// Random rooms with star-shaped holes, and gridded rooms with edges cut
// every 50 (sight lines along edges and through vertices), the triangles
// joined by the triangulation's neighbours or by their edges, walked between
// random points, vertices and points on edges: every path the triangles
// give passes the rule leg by leg, is no shorter than the border-vertex
// search's and as long unless that one grazes the border; the
// triangles reach no target the border-vertex search does not.
TEST(MeshWaySearch, PathsAreOfTheBorderVertexSearchsLength) {
  TLogLevelScope quiet(-1);
  std::mt19937 rng(77);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto grid = [&] {
    std::vector<TPointList> parts{Densified({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 50)};
    std::vector<std::array<int, 4>> rects;
    for (int h = 0; h < 10; ++h) {
      const int x = uniform(1, 90) * 10, y = uniform(1, 90) * 10, w = 10 * uniform(1, 9), d = 10 * uniform(1, 9);
      bool clear = x + w < 1000 && y + d < 1000;
      for (const auto& r : rects) clear &= x > r[2] + 10 || x + w + 10 < r[0] || y > r[3] + 10 || y + d + 10 < r[1];
      if (!clear) continue;
      rects.push_back({x, y, x + w, y + d});
      parts.push_back(Densified({{x, y}, {x + w, y}, {x + w, y + d}, {x, y + d}}, 50));
    }
    return parts;
  };
  int compared = 0, artefacts = 0, turned = 0;
  for (int room = 0; room < 24; ++room) {
    const std::vector<TPointList> parts = room % 3 == 2 ? grid() : RandomStarRoom(rng, 6, 24);
    TPolygonList polygons;
    (void)SplitPolygonPoints(Joined(parts), polygons);
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    pel_waysystem::TBorderVertexSearch reference(polygons, edges);
    TIndexedTriangles triangles;
    std::vector<TWalkTriangle> unused;
    std::vector<const TPointList*> holes;
    for (size_t k = 1; k < polygons.GetCount(); ++k) holes.push_back(polygons.Get(k));
    if (!TriangulateWalkableArea(*polygons.Get(0), holes, unused, &triangles)) continue;
    // Every other room without the triangulation's neighbours: the mesh
    // joins its triangles by their edges.
    if (room % 2) triangles.next.clear();
    pel_waysystem::TMeshWaySearch mesh(triangles);
    const std::vector<TPoint> ends = CornersAndEdgeMidpoints(parts);
    for (int walk = 0; walk < 30; ++walk) {
      auto walkable = [&] {
        TPoint p(uniform(0, 1000), uniform(0, 1000));
        for (int tries = 0; tries < 50 && !IsPointInWalkableArea(p.x, p.y, polygons); ++tries)
          p = TPoint(uniform(0, 1000), uniform(0, 1000));
        return p;
      };
      TPoint s = walkable(), t = walkable();
      if (walk % 5 == 1) s = ends[rng() % ends.size()];
      if (walk % 7 == 3) t = ends[rng() % ends.size()];
      if (!IsPointInWalkableArea(s.x, s.y, polygons) || !IsPointInWalkableArea(t.x, t.y, polygons)) continue;
      const std::string where = std::to_string(room) + "/" + std::to_string(walk);
      std::vector<TPoint> expected, path;
      const bool reached = reference.Find(s, t, expected);
      if (reached && expected == std::vector<TPoint>{t}) continue;  // in sight: the triangles are not asked
      if (!mesh.Find(s, t, edges, 1 << 17, path)) continue;         // left to the border-vertex search
      ASSERT_TRUE(reached) << where;
      ASSERT_TRUE(LegsPass(polygons, s, path, t)) << where;
      for (const TPoint& p : path) ASSERT_TRUE(p != s && p != t) << where;
      const double ours = PathLength(s, path, t), shortest = PathLength(s, expected, t);
      EXPECT_GE(ours, shortest - 1e-6 * shortest) << where;
      if (GrazesTheBorder(polygons, s, expected, t) && ours > shortest + 1e-6 * shortest) {
        ++artefacts;
        continue;
      }
      EXPECT_NEAR(ours, shortest, 1e-6 * shortest) << where << PathText(s, path, t) << PathText(s, expected, t);
      ++compared;
      turned += !path.empty();
    }
  }
  EXPECT_GT(compared, 200);
  EXPECT_GT(turned, compared / 2);
  EXPECT_LT(artefacts, compared / 10);
}

struct TLargeCase {
  const char* name;
  std::vector<TPointList> parts;
  TPoint s, t;
  bool reached;
  bool byTriangles;     // the triangles answer (else the border-vertex search)
  bool grazes = false;  // the border-vertex search's path grazes the border: ours may be longer
};

// A room of 4,000 by 1,000 with its edges cut every 10 pixels: 1,000
// vertices, beyond the border-vertex table.
TPointList LargeRoom() { return Densified({{0, 0}, {4000, 0}, {4000, 1000}, {0, 1000}}, 10); }

std::vector<TLargeCase> LargeCases() {
  const TPointList room = LargeRoom();
  const TPointList left{{1000, 200}, {1500, 200}, {1500, 500}, {1000, 500}};
  const TPointList right{{1500, 500}, {2000, 500}, {2000, 800}, {1500, 800}};
  const TPointList pillar{{1800, 100}, {2200, 100}, {2200, 900}, {1800, 900}};
  const TPointList beside{{2500, 200}, {3000, 200}, {3000, 500}, {2500, 500}};
  // A diamond standing on the top edge of the left hole: the edge is cut at
  // the corner, where the two rings touch.
  const TPointList diamond{{1250, 500}, {1400, 650}, {1250, 800}, {1100, 650}};
  // Leaning teeth along the floor: the room crosses itself (no triangles).
  TPointList crossing;
  for (int i = 0; i < 600; ++i) crossing.insert(crossing.end(), {{i * 10, 0}, {i * 10 + 25, 400}});
  crossing.insert(crossing.end(), {{6000, 0}, {6000, 3000}, {0, 3000}});
  // A bow tie: two triangles meeting in a crossing point, no triangles.
  TPointList bowTie = Densified({{0, 0}, {4000, 2000}, {4000, 0}, {0, 2000}}, 8);
  return {
      {"around a pillar", {room, pillar}, {500, 500}, {3500, 520}, true, true},
      {"through holes touching at a corner", {room, left, diamond}, {1150, 520}, {1350, 520}, true, true},
      {"round holes touching at a corner", {room, left, diamond}, {1150, 520}, {1450, 900}, true, true},
      {"through holes sharing a corner (no triangles)", {room, left, right}, {1100, 700}, {1900, 250}, true, false},
      {"round holes sharing a corner (no triangles)", {room, left, right}, {900, 350}, {2100, 650}, true, false},
      {"along collinear vertices", {room, Densified(pillar, 10)}, {1700, 100}, {2300, 950}, true, true, true},
      {"from an edge to an edge", {room, pillar}, {1805, 100}, {2200, 300}, true, false, true},
      {"from a corner of a hole", {room, pillar}, {1800, 100}, {2200, 900}, true, true},
      // The pillar's right edge seen past a corner of a hole beside it (a
      // point on a left edge is outside by the ray test).
      {"to a point on a hole's edge", {room, pillar, beside}, {2800, 100}, {2200, 700}, true, true},
      {"from a point on a hole's edge", {room, pillar, beside}, {2200, 700}, {2800, 100}, true, true},
      {"into a hole", {room, pillar}, {500, 500}, {2000, 500}, false, false},
      {"to an island of its own",
       {room, pillar, {{20011, 20003}, {21013, 20003}, {21013, 21007}, {20011, 21007}}},
       {500, 500},
       {20500, 20500},
       false,
       false},
      {"over a border that crosses itself",
       {crossing, {{2000, 1000}, {4000, 1000}, {4000, 2000}, {2000, 2000}}},
       {3000, 2500},
       {3000, 700},
       true,
       false},
      // The two triangles of the bow tie meet at (2000, 1000): the walk
      // turns there.
      {"over a polygon that cannot be triangulated", {bowTie}, {1800, 1000}, {2200, 1080}, true, false},
  };
}

// Borders beyond the border-vertex table, walked by the way system: the
// reach of the border-vertex search over the same polygons, the path as long
// as its, each leg passing the rule; the triangles answer where they cover
// the walk, and leave the rest to the border-vertex search.
TEST(MeshWaySearch, LargeBordersKeepTheReachAndTheLength) {
  TLogLevelScope quiet(-1);
  for (const TLargeCase& c : LargeCases()) {
    TGWaySystem ws;
    ws.SetSearchBudget(uint64_t{1} << 20);  // the game's is larger: the test stays quick
    ws.LoadBorder(Joined(c.parts));
    const TPolygonList& polygons = ws.GetPolygons();
    size_t vertices = 0;
    for (size_t i = 0; i < polygons.GetCount(); ++i) vertices += polygons.Get(i)->size();
    ASSERT_GT(vertices, 998u) << c.name;
    pel_waysystem::TBorderEdges edges;
    edges.Build(polygons);
    pel_waysystem::TBorderVertexSearch reference(polygons, edges, uint64_t{1} << 20);
    std::vector<TPoint> expected, path;
    const bool reached = reference.Find(c.s, c.t, expected);
    ASSERT_EQ(reached, c.reached) << c.name << PathText(c.s, expected, c.t);
    ASSERT_EQ(ws.FindBorderVertexPath(c.s, c.t, path), reached) << c.name;
    EXPECT_EQ(ws.GetTriangleSearchCount(), c.byTriangles ? 1u : 0u) << c.name;
    if (!reached) continue;
    EXPECT_TRUE(LegsPass(polygons, c.s, path, c.t)) << c.name;
    const double ours = PathLength(c.s, path, c.t), shortest = PathLength(c.s, expected, c.t);
    if (c.grazes)
      EXPECT_GE(ours, shortest - 1e-6 * shortest) << c.name;
    else
      EXPECT_NEAR(ours, shortest, 1e-6 * shortest) << c.name << PathText(c.s, path, c.t);
  }
}

}  // namespace
