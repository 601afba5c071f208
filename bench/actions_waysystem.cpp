// The way system's benchmarks:
//  - TriangulationRatio: the walkable-area triangulation against CGAL's
//    constrained Delaunay triangulation (1,000 vertices, 20 holes);
//  - WaySystemLoadRatio: the load of a border of 300 vertices with 20 holes
//    (sight lines tested by the walks that need them) against the load that
//    tests every border vertex's sight lines at once;
//  - Walk300Ratio and Walk3000Ratio: a fresh load of a border of 300 (3,000)
//    vertices and then walks between random walkable points, timed one by
//    one in thread CPU time, against a navigation-mesh search over the same
//    walkable triangles (triangle A* and a funnel pass, written here). The
//    ratio is the median search time against the peer's; beside it the
//    worst search, the load, and the path lengths against the shortest ones
//    of a visibility-graph Dijkstra (written here too): ours must be of the
//    shortest length, the peer's may be longer.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "actions/waysystem/Triangulation.h"
#include "actions/waysystem/WaySystem.h"
#include "actions/waysystem/internal/BorderEdges.h"
#include "bench/BenchRatio.h"
#include "tests/reference/CgalTriangulation.h"

namespace {

TPointList StarRing(std::mt19937& rng, double cx, double cy, double r, int count, double spread) {
  std::uniform_real_distribution<double> unit(0, 1);
  TPointList ring;
  for (int i = 0; i < count; ++i) {
    const double a = (i + 0.15 + 0.7 * unit(rng)) * 2 * M_PI / count;
    const double rad = r * (1 - spread + spread * unit(rng));
    ring.emplace_back(static_cast<int32_t>(std::lround(cx + rad * std::cos(a))),
                      static_cast<int32_t>(std::lround(cy + rad * std::sin(a))));
  }
  return ring;
}

// An outline around (5000, 5000) and 20 holes in disjoint discs inside it.
struct TArea {
  TPointList outline;
  std::vector<TPointList> holes;
  std::vector<const TPointList*> HolePointers() const {
    std::vector<const TPointList*> out;
    for (const TPointList& h : holes) out.push_back(&h);
    return out;
  }
  TPointList Border() const {
    TPointList all = outline;
    for (const TPointList& h : holes) {
      all.push_back(kPolygonSeparator);
      all.insert(all.end(), h.begin(), h.end());
    }
    return all;
  }
};

TArea MakeArea(int outlineCount, int holeCount, int holeVertices, uint32_t seed) {
  std::mt19937 rng(seed);
  TArea area;
  area.outline = StarRing(rng, 5000, 5000, 5000, outlineCount, 0.15);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::array<double, 3>> discs;
  while (static_cast<int>(area.holes.size()) < holeCount) {
    const double a = unit(rng) * 2 * M_PI, d = unit(rng) * 3300, r = 250 + unit(rng) * 300;
    const double cx = 5000 + d * std::cos(a), cy = 5000 + d * std::sin(a);
    bool clear = d + r < 3900;
    for (const auto& disc : discs) clear &= std::hypot(cx - disc[0], cy - disc[1]) > r + disc[2] + 60;
    if (!clear) continue;
    discs.push_back({cx, cy, r});
    area.holes.push_back(StarRing(rng, cx, cy, r, holeVertices, 0.5));
  }
  return area;
}

const TArea& TriangulationArea() {
  static const TArea area = MakeArea(600, 20, 20, 1);  // 1,000 vertices
  return area;
}

struct TOurs {
  void operator()() {
    auto result = TriangulatePolygon(TriangulationArea().outline, TriangulationArea().HolePointers());
    benchmark::DoNotOptimize(result.Ok());
  }
};
struct TCgal {
  void operator()() {
    auto result = CgalTriangulatePolygon(TriangulationArea().outline, TriangulationArea().HolePointers());
    benchmark::DoNotOptimize(result.size());
  }
};
PEL_BENCH_RATIO(TriangulationRatio, 1.5, TOurs, TCgal)->Unit(benchmark::kMicrosecond);

double Length(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }
double Length(const TPoint& a, const TPoint& b) { return Length(a.x, a.y, b.x, b.y); }

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double MillisecondsOf(TThreadCpuClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A border with its walks between random walkable points.
struct TWalkArea {
  TWalkArea(int outline, int holes, int holeVertices, uint32_t seed, size_t walkCount) {
    border = MakeArea(outline, holes, holeVertices, seed).Border();
    probe.LoadBorder(border);
    for (size_t i = 0; i < probe.GetPolygons().GetCount(); ++i)
      for (const TPoint& p : *probe.GetPolygons().Get(i)) vertices.push_back(p);
    std::mt19937 rng(seed + 1);
    std::uniform_int_distribution<int> coordinate(0, 10000);
    while (walks.size() < walkCount) {
      const TPoint s(coordinate(rng), coordinate(rng)), t(coordinate(rng), coordinate(rng));
      if (IsPointInWalkableArea(s.x, s.y, probe.GetPolygons()) && IsPointInWalkableArea(t.x, t.y, probe.GetPolygons()))
        walks.emplace_back(s, t);
    }
  }
  TPointList border;
  TGWaySystem probe;
  std::vector<TPoint> vertices;
  std::vector<std::pair<TPoint, TPoint>> walks;
};
const TWalkArea& Area300() {
  static const TWalkArea area(100, 20, 10, 2, 1000);  // 300 vertices
  return area;
}
const TWalkArea& Area3000() {
  static const TWalkArea area(1000, 20, 100, 4, 500);  // 3,000 vertices
  return area;
}

// The shortest walks: the visibility graph of the border vertices made once
// (with the way system's own segment test, which answers as the polygon-list
// one); each search joins start and target to the vertices they see (and to
// each other) and runs Dijkstra with a binary heap. Quadratic. The graph is
// directed: the segment test rounds, and where a segment grazes a vertex it
// may answer one way from one end and the other from the other; the way
// system tests a sight line in the walking direction.
class TVisibilityGraph {
 public:
  explicit TVisibilityGraph(const TWalkArea& area) : mVertices(area.vertices) {
    mEdges.Build(area.probe.GetPolygons());
    const size_t n = mVertices.size();
    mGraph.resize(n + 2);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        if (i != j && Sees(mVertices[i], mVertices[j])) mGraph[i].push_back({j, Length(mVertices[i], mVertices[j])});
    mBase.resize(n);
    for (size_t i = 0; i < n; ++i) mBase[i] = mGraph[i].size();
  }
  // The shortest walk's length, -1 when the target cannot be reached.
  double Search(const TPoint& s, const TPoint& t) {
    const size_t n = mVertices.size(), start = n, target = n + 1;
    for (size_t i = 0; i < n; ++i) mGraph[i].resize(mBase[i]);
    mGraph[start].clear();
    mGraph[target].clear();
    for (size_t i = 0; i < n; ++i) {
      if (Sees(s, mVertices[i])) mGraph[start].push_back({i, Length(s, mVertices[i])});
      if (Sees(mVertices[i], t)) mGraph[i].push_back({target, Length(mVertices[i], t)});
    }
    if (Sees(s, t)) mGraph[start].push_back({target, Length(s, t)});
    mDistance.assign(n + 2, 1e300);
    using TItem = std::pair<double, size_t>;
    std::priority_queue<TItem, std::vector<TItem>, std::greater<>> queue;
    mDistance[start] = 0;
    queue.emplace(0, start);
    while (!queue.empty()) {
      const auto [d, k] = queue.top();
      queue.pop();
      if (d > mDistance[k]) continue;
      if (k == target) return d;
      for (const TEdge& e : mGraph[k]) {
        if (d + e.length >= mDistance[e.to]) continue;
        mDistance[e.to] = d + e.length;
        queue.emplace(mDistance[e.to], e.to);
      }
    }
    return -1;
  }

 private:
  struct TEdge {
    size_t to;
    double length;
  };
  bool Sees(const TPoint& a, const TPoint& b) const { return mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y); }

  const std::vector<TPoint>& mVertices;
  pel_waysystem::TBorderEdges mEdges;
  std::vector<std::vector<TEdge>> mGraph;  // the vertices', then start's and target's
  std::vector<size_t> mBase;               // each vertex's edges within the graph
  std::vector<double> mDistance;
};

// The navigation-mesh peer over the way system's walkable triangles: the
// triangle holding each end found through a grid of triangle boxes, A* over
// the triangles (from portal midpoint to portal midpoint, the straight
// distance to the target as the estimate), then the funnel pass over the
// portals of the corridor found. Its paths may be longer than the shortest:
// the corridor A* picks need not hold the shortest path.
class TNavMesh {
 public:
  explicit TNavMesh(const std::vector<TWalkTriangle>& triangles) {
    std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> byEdge;  // edge -> triangle, side
    auto key = [](const TPointD& a, const TPointD& b) {
      auto k = [](const TPointD& p) {
        return (uint64_t{static_cast<uint32_t>(static_cast<int32_t>(p.x))} << 32) |
               static_cast<uint32_t>(static_cast<int32_t>(p.y));
      };
      const uint64_t ka = k(a), kb = k(b);
      const uint64_t lo = std::min(ka, kb), hi = std::max(ka, kb);
      return lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    };
    for (const TWalkTriangle& w : triangles) {
      TTriangle t;
      for (int i = 0; i < 3; ++i) t.p[i] = {w.x[i], w.y[i]};
      mTriangles.push_back(t);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(mTriangles.size()); ++i) {
      TTriangle& t = mTriangles[i];
      for (int side = 0; side < 3; ++side) {
        const auto [it, fresh] = byEdge.emplace(key(t.p[side], t.p[(side + 1) % 3]), std::pair(i, side));
        if (fresh) continue;
        t.next[side] = it->second.first;
        mTriangles[it->second.first].next[it->second.second] = i;
      }
    }
    // The location grid: about one cell per triangle.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const TTriangle& t : mTriangles)
      for (const TPointD& p : t.p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      }
    mColumns = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(mTriangles.size()))));
    mOriginX = minX, mOriginY = minY;
    mCellW = (maxX - minX) / mColumns + 1e-9, mCellH = (maxY - minY) / mColumns + 1e-9;
    mCells.resize(static_cast<size_t>(mColumns) * mColumns);
    for (int32_t i = 0; i < static_cast<int32_t>(mTriangles.size()); ++i) {
      const TTriangle& t = mTriangles[i];
      const auto [x0, x1] = std::minmax({t.p[0].x, t.p[1].x, t.p[2].x});
      const auto [y0, y1] = std::minmax({t.p[0].y, t.p[1].y, t.p[2].y});
      for (int r = Cell(y0, mOriginY, mCellH); r <= Cell(y1, mOriginY, mCellH); ++r)
        for (int c = Cell(x0, mOriginX, mCellW); c <= Cell(x1, mOriginX, mCellW); ++c)
          mCells[static_cast<size_t>(r) * mColumns + c].push_back(i);
    }
  }

  // The length of the path from s to t, -1 when there is none.
  double Search(const TPoint& s, const TPoint& t) {
    const TPointD from{double(s.x), double(s.y)}, to{double(t.x), double(t.y)};
    const int32_t first = Locate(from), last = Locate(to);
    if (first < 0 || last < 0) return -1;
    if (!FindCorridor(first, last, from, to)) return -1;
    return Funnel(from, to);
  }

 private:
  struct TPointD {
    double x, y;
  };
  struct TTriangle {
    TPointD p[3];
    int32_t next[3] = {-1, -1, -1};  // across the edge p[i]-p[i+1]
  };
  static double Cross(const TPointD& o, const TPointD& a, const TPointD& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  }
  int Cell(double v, double origin, double size) const {
    return std::clamp(static_cast<int>((v - origin) / size), 0, mColumns - 1);
  }
  bool Contains(const TTriangle& t, const TPointD& p) const {
    const double a = Cross(t.p[0], t.p[1], p), b = Cross(t.p[1], t.p[2], p), c = Cross(t.p[2], t.p[0], p);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
  }
  int32_t Locate(const TPointD& p) const {
    if (p.x < mOriginX || p.y < mOriginY) return -1;
    const size_t cell = static_cast<size_t>(Cell(p.y, mOriginY, mCellH)) * mColumns + Cell(p.x, mOriginX, mCellW);
    for (int32_t i : mCells[cell])
      if (Contains(mTriangles[i], p)) return i;
    return -1;
  }
  static TPointD Mid(const TPointD& a, const TPointD& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
  static double Distance(const TPointD& a, const TPointD& b) { return std::hypot(b.x - a.x, b.y - a.y); }

  // Triangle A*: mCorridor gets the triangles from first to last.
  bool FindCorridor(int32_t first, int32_t last, const TPointD& from, const TPointD& to) {
    const size_t n = mTriangles.size();
    mCost.assign(n, 1e300);
    mEntry.resize(n);
    mParent.assign(n, -1);
    mClosed.assign(n, 0);
    using TItem = std::pair<double, int32_t>;
    mOpen.clear();
    mCost[first] = 0;
    mEntry[first] = from;
    mOpen.emplace_back(Distance(from, to), first);
    while (!mOpen.empty()) {
      std::pop_heap(mOpen.begin(), mOpen.end(), std::greater<TItem>());
      const int32_t at = mOpen.back().second;
      mOpen.pop_back();
      if (mClosed[at]) continue;
      mClosed[at] = 1;
      if (at == last) break;
      const TTriangle& t = mTriangles[at];
      for (int side = 0; side < 3; ++side) {
        const int32_t next = t.next[side];
        if (next < 0 || mClosed[next]) continue;
        const TPointD portal = next == last ? to : Mid(t.p[side], t.p[(side + 1) % 3]);
        const double cost = mCost[at] + Distance(mEntry[at], portal);
        if (cost >= mCost[next]) continue;
        mCost[next] = cost;
        mEntry[next] = portal;
        mParent[next] = at;
        mOpen.emplace_back(cost + Distance(portal, to), next);
        std::push_heap(mOpen.begin(), mOpen.end(), std::greater<TItem>());
      }
    }
    if (!mClosed[last]) return false;
    mCorridor.clear();
    for (int32_t at = last; at >= 0; at = mParent[at]) mCorridor.push_back(at);
    std::reverse(mCorridor.begin(), mCorridor.end());
    return true;
  }

  // The funnel pass over the corridor's portals (left and right as seen
  // walking through them); the path's length.
  double Funnel(const TPointD& from, const TPointD& to) {
    mLeft.assign(1, from);
    mRight.assign(1, from);
    for (size_t k = 0; k + 1 < mCorridor.size(); ++k) {
      const TTriangle& t = mTriangles[mCorridor[k]];
      int side = 0;
      while (t.next[side] != mCorridor[k + 1]) ++side;
      const TPointD& a = t.p[side];
      const TPointD& b = t.p[(side + 1) % 3];
      const TPointD& apex = t.p[(side + 2) % 3];
      const bool aRight = Cross(apex, a, b) > 0;
      mLeft.push_back(aRight ? b : a);
      mRight.push_back(aRight ? a : b);
    }
    mLeft.push_back(to);
    mRight.push_back(to);
    // Positive when c lies clockwise of a-b as seen from a.
    auto area = [](const TPointD& a, const TPointD& b, const TPointD& c) { return -Cross(a, b, c); };
    auto same = [](const TPointD& a, const TPointD& b) { return a.x == b.x && a.y == b.y; };
    double length = 0;
    TPointD apex = from, left = from, right = from;
    size_t apexAt = 0, leftAt = 0, rightAt = 0;
    // One side's step with its next point p (sign +1 the right side, -1 the
    // left): the funnel narrows on that side, or, when p crosses the other
    // side, the path turns at the other side's point; true to scan again
    // from there.
    auto step = [&](TPointD& near, size_t& nearAt, const TPointD& far, size_t farAt, const TPointD& p, size_t i,
                    double sign) {
      if (sign * area(apex, near, p) > 0) return false;  // it would widen
      if (same(apex, near) || sign * area(apex, far, p) > 0) {
        near = p;
        nearAt = i;
        return false;
      }
      length += Distance(apex, far);
      apex = left = right = far;
      apexAt = leftAt = rightAt = farAt;
      return true;
    };
    for (size_t i = 1; i < mLeft.size(); ++i) {
      if (step(right, rightAt, left, leftAt, mRight[i], i, 1) || step(left, leftAt, right, rightAt, mLeft[i], i, -1))
        i = apexAt;
    }
    return length + Distance(apex, to);
  }

  std::vector<TTriangle> mTriangles;
  int mColumns = 1;
  double mOriginX = 0, mOriginY = 0, mCellW = 1, mCellH = 1;
  std::vector<std::vector<int32_t>> mCells;
  std::vector<double> mCost;
  std::vector<TPointD> mEntry;
  std::vector<int32_t> mParent;
  std::vector<uint8_t> mClosed;
  std::vector<std::pair<double, int32_t>> mOpen;
  std::vector<int32_t> mCorridor;
  std::vector<TPointD> mLeft, mRight;
};

// Our walk's length: start, the path points, the final destination.
double WalkLength(const TGWaySystem& ws, const TPoint& s) {
  double length = 0;
  TPoint at = s;
  for (const TPoint& p : ws.GetPath()) length += Length(at, p), at = p;
  if (!ws.EndsAtLastPathPoint()) length += Length(at, ws.GetFinalDestination());
  return length;
}

// Folds a walk's answer (found, the path points, where it ends) into `hash`:
// a change of any path shows in the bench's figures.
void HashWalk(uint64_t& hash, const TGWaySystem& ws, bool found) {
  auto mix = [&](int64_t v) { hash = (hash ^ static_cast<uint64_t>(v)) * 0x100000001B3ull; };
  mix(found);
  for (const TPoint& p : ws.GetPath()) mix(p.x), mix(p.y);
  mix(ws.EndsAtLastPathPoint());
  mix(ws.GetFinalDestination().x), mix(ws.GetFinalDestination().y);
}

// Every walk of the area, one by one, on a freshly loaded way system (its
// sight lines tested as the walks need them) and on the navigation mesh, in
// turn; then the lengths against the visibility graph's.
void BM_Walks(benchmark::State& state, const TWalkArea& area) {
  static std::unordered_map<const TWalkArea*, std::unique_ptr<TVisibilityGraph>> graphs;
  std::unique_ptr<TVisibilityGraph>& graph = graphs[&area];
  if (!graph) graph = std::make_unique<TVisibilityGraph>(area);
  TNavMesh mesh(area.probe.GetTriangles());
  std::vector<double> ours, second, peer, loads;
  std::vector<double> ourLengths, peerLengths;
  uint64_t work = 0, fallBacks = 0, pathHash = 0;
  for (auto _ : state) {
    pathHash = 0xCBF29CE484222325ull;
    ours.clear(), second.clear(), peer.clear(), ourLengths.clear(), peerLengths.clear();
    TGWaySystem ws;
    const auto l0 = TThreadCpuClock::now();
    ws.LoadBorder(area.border);
    loads.push_back(MillisecondsOf(TThreadCpuClock::now() - l0));
    const uint64_t work0 = ws.GetSegmentTestWork();
    for (const auto& [s, t] : area.walks) {
      const auto t0 = TThreadCpuClock::now();
      const bool found = ws.FindPath(TPelObjRef(), s, t);
      const auto t1 = TThreadCpuClock::now();
      const double length = mesh.Search(s, t);
      const auto t2 = TThreadCpuClock::now();
      ours.push_back(MillisecondsOf(t1 - t0) * 1000);
      peer.push_back(MillisecondsOf(t2 - t1) * 1000);
      ourLengths.push_back(found ? WalkLength(ws, s) : -1);
      HashWalk(pathHash, ws, found);
      peerLengths.push_back(length);
    }
    work = ws.GetSegmentTestWork() - work0;
    fallBacks = ws.GetTriangleFallBackCount();
    // The same walks again: every sight line they need is known now.
    for (const auto& [s, t] : area.walks) {
      const auto t0 = TThreadCpuClock::now();
      benchmark::DoNotOptimize(ws.FindPath(TPelObjRef(), s, t));
      second.push_back(MillisecondsOf(TThreadCpuClock::now() - t0) * 1000);
    }
  }
  // Lengths: ours against the shortest (the same within rounding), the
  // peer's beside them.
  int longer = 0, unreachable = 0;
  double peerRatio = 0, peerWorst = 0, peerLeast = 1e300, ourSum = 0, peerSum = 0;
  std::vector<double> graphTimes;
  int measured = 0;
  for (size_t i = 0; i < area.walks.size(); ++i) {
    const auto& [s, t] = area.walks[i];
    const auto t0 = TThreadCpuClock::now();
    const double best = graph->Search(s, t);
    graphTimes.push_back(MillisecondsOf(TThreadCpuClock::now() - t0) * 1000);
    if (best < 0 || ourLengths[i] < 0) {
      unreachable += (best < 0) != (ourLengths[i] < 0);
      continue;
    }
    if (std::fabs(ourLengths[i] - best) > 1e-6 * std::max(1.0, best)) ++longer;
    if (peerLengths[i] >= 0) {
      const double r = best > 0 ? peerLengths[i] / best : 1;
      peerRatio += r, peerWorst = std::max(peerWorst, r), peerLeast = std::min(peerLeast, r), ++measured;
      ourSum += ourLengths[i], peerSum += peerLengths[i];
    }
  }
  const double median = Median(ours), peerMedian = Median(peer);
  state.counters["median_us"] = median;
  state.counters["peer_median_us"] = peerMedian;
  state.counters["ratio"] = peerMedian > 0 ? median / peerMedian : 0;
  state.counters["goal"] = 1.5;
  state.counters["worst_us"] = *std::max_element(ours.begin(), ours.end());
  state.counters["goal_worst_us"] = 1000;
  state.counters["load_ms"] = *std::min_element(loads.begin(), loads.end());
  state.counters["goal_load_ms"] = 5;
  state.counters["longer_paths"] = longer;  // ours not of the shortest length
  state.counters["goal_longer_paths"] = 0;
  state.counters["reach_differs"] = unreachable;  // found by one of the two only
  state.counters["goal_reach_differs"] = 0;
  state.counters["second_median_us"] = Median(second);
  state.counters["second_worst_us"] = *std::max_element(second.begin(), second.end());
  state.counters["peer_worst_us"] = *std::max_element(peer.begin(), peer.end());
  // Both lengths over the walks both found (ours are the shortest).
  state.counters["length_mean"] = measured ? ourSum / measured : 0;
  state.counters["peer_length_mean"] = measured ? peerSum / measured : 0;
  state.counters["peer_length_ratio"] = measured ? peerRatio / measured : 0;  // mean peer length / shortest
  state.counters["peer_worst_length_ratio"] = peerWorst;
  // Below 1 where the way system's segment test blocks a way the mesh takes.
  state.counters["peer_least_length_ratio"] = measured ? peerLeast : 0;
  state.counters["graph_median_us"] = Median(graphTimes);
  state.counters["edge_work_m"] = static_cast<double>(work) / 1e6;  // edge entries of the first pass
  // First-pass searches over a border beyond the border-vertex table that
  // the walkable triangles left to the border-vertex search.
  state.counters["fallbacks"] = static_cast<double>(fallBacks);
  // The first pass's answers in six digits (the same figure, the same paths).
  state.counters["path_hash"] = static_cast<double>(pathHash % 999983);
}
BENCHMARK_CAPTURE(BM_Walks, 300, Area300())->Name("Walk300Ratio")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Walks, 3000, Area3000())->Name("Walk3000Ratio")->Unit(benchmark::kMillisecond)->Iterations(1);

// The load against the load that tests every sight line at once.
struct TLoad {
  void operator()() {
    TGWaySystem ws;
    ws.LoadBorder(Area300().border);
    benchmark::DoNotOptimize(ws.GetTriangles().size());
  }
};
struct TLoadWithSightLines {
  void operator()() {
    TGWaySystem ws;
    ws.LoadBorder(Area300().border);
    ws.TestAllSightLines();
    benchmark::DoNotOptimize(ws.GetTriangles().size());
  }
};
PEL_BENCH_RATIO(WaySystemLoadRatio, 0.2, TLoad, TLoadWithSightLines, TThreadCpuClock)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

}  // namespace
