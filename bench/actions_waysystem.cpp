// The walkable-area triangulation against CGAL's constrained Delaunay
// triangulation (1,000 vertices, 20 holes), and FindPath over a border of
// 300 vertices with 20 holes:
//  - FindPathLengthRatio: the load (which tests the border vertices' sight
//    lines) and 1,000 random walks timed one by one (median and worst in
//    thread CPU time, the first pass right after the load and a second one),
//    and their lengths against the true shortest paths of a plain
//    visibility-graph Dijkstra written here;
//  - FindPathRatio: the time of a search against that of a plain Dijkstra
//    over the visibility graph of the same way points (the graph of the
//    border vertices made once, as the load makes ours; each search joins
//    start and target to the vertices they see), the same walks in turn on
//    both sides, in thread CPU time (goal: ratio <= 2, and a search <= 1 ms).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "actions/waysystem/Triangulation.h"
#include "actions/waysystem/WaySystem.h"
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

double Length(const TPoint& a, const TPoint& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// The true shortest walk over start, vertices and target.
double ShortestWalk(const TPolygonList& polygons, const std::vector<TPoint>& vertices, TPoint s, TPoint t) {
  std::vector<TPoint> nodes{s};
  nodes.insert(nodes.end(), vertices.begin(), vertices.end());
  nodes.push_back(t);
  std::vector<double> dist(nodes.size(), 1e300);
  std::vector<bool> done(nodes.size(), false);
  using TItem = std::pair<double, size_t>;
  std::priority_queue<TItem, std::vector<TItem>, std::greater<>> queue;
  dist[0] = 0;
  queue.emplace(0, 0);
  while (!queue.empty()) {
    const auto [d, k] = queue.top();
    queue.pop();
    if (done[k]) continue;
    done[k] = true;
    if (k == nodes.size() - 1) return d;
    for (size_t j = 1; j < nodes.size(); ++j) {
      if (done[j]) continue;
      const double c = d + Length(nodes[k], nodes[j]);
      if (c >= dist[j]) continue;
      if (!IsSegmentInWalkableArea(nodes[k].x, nodes[k].y, nodes[j].x, nodes[j].y, polygons)) continue;
      dist[j] = c;
      queue.emplace(c, j);
    }
  }
  return -1;
}

// The way system of the path searches: a border of 300 vertices with 20
// holes, its vertices and 1,000 walks between random walkable points.
struct TPathSearches {
  TPathSearches() {
    border = MakeArea(100, 20, 10, 2).Border();
    probe.LoadBorder(border);
    for (size_t i = 0; i < probe.GetPolygons().GetCount(); ++i)
      for (const TPoint& p : *probe.GetPolygons().Get(i)) vertices.push_back(p);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coordinate(0, 10000);
    while (walks.size() < 1000) {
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
const TPathSearches& PathSearches() {
  static const TPathSearches searches;
  return searches;
}

void BM_FindPathWalks(benchmark::State& state) {
  const TPathSearches& searches = PathSearches();
  const TPointList& border = searches.border;
  TGWaySystem probe;
  probe.LoadBorder(border);
  const std::vector<TPoint>& vertices = searches.vertices;
  const std::vector<std::pair<TPoint, TPoint>>& walks = searches.walks;
  // Path lengths against the shortest walks (once).
  double ratioSum = 0, ratioWorst = 0;
  int measured = 0, unreachable = 0;
  for (const auto& [s, t] : walks) {
    if (!probe.FindPath(TPelObjRef(), s, t)) {
      ++unreachable;
      continue;
    }
    double length = 0;
    TPoint at = s;
    for (const TPoint& p : probe.GetPath()) length += Length(at, p), at = p;
    if (!probe.EndsAtLastPathPoint()) length += Length(at, probe.GetFinalDestination());
    const double best = ShortestWalk(probe.GetPolygons(), vertices, s, t);
    if (best <= 0) continue;
    const double ratio = length / best;
    ratioSum += ratio;
    ratioWorst = std::max(ratioWorst, ratio);
    ++measured;
  }
  std::vector<double> cold, warm, loads;
  for (auto _ : state) {
    cold.clear();
    warm.clear();
    TGWaySystem ws;
    const auto l0 = TThreadCpuClock::now();
    ws.LoadBorder(border);
    loads.push_back(std::chrono::duration<double, std::milli>(TThreadCpuClock::now() - l0).count());
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [s, t] : walks) {
        // The thread's own time: a shared machine's preemptions are not the search's.
        const auto t0 = TThreadCpuClock::now();
        benchmark::DoNotOptimize(ws.FindPath(TPelObjRef(), s, t));
        const double us = std::chrono::duration<double, std::micro>(TThreadCpuClock::now() - t0).count();
        (pass == 0 ? cold : warm).push_back(us);
      }
    }
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["load_ms"] = *std::min_element(loads.begin(), loads.end());
  state.counters["median_cold_us"] = median(cold);
  state.counters["worst_cold_us"] = *std::max_element(cold.begin(), cold.end());
  state.counters["median_us"] = median(warm);
  state.counters["worst_us"] = *std::max_element(warm.begin(), warm.end());
  state.counters["goal_median_us"] = 50;
  state.counters["goal_worst_us"] = 2000;
  state.counters["ratio"] = measured ? ratioSum / measured : 0;  // mean path length / shortest
  state.counters["worst_length_ratio"] = ratioWorst;
  state.counters["goal"] = 1.05;
  state.counters["unreachable"] = unreachable;
}
BENCHMARK(BM_FindPathWalks)->Name("FindPathLengthRatio")->Unit(benchmark::kMillisecond)->Iterations(3);

// Our search, the walks in turn.
class TOurSearch {
 public:
  TOurSearch() { mWays.LoadBorder(PathSearches().border); }
  void operator()() {
    const auto& [s, t] = PathSearches().walks[mNext++ % PathSearches().walks.size()];
    benchmark::DoNotOptimize(mWays.FindPath(TPelObjRef(), s, t));
    benchmark::DoNotOptimize(mWays.GetPath().size());
  }

 private:
  TGWaySystem mWays;
  size_t mNext = 0;
};

// The plain search: the visibility graph of the border vertices made once;
// each search adds start and target, joined to every vertex they see (and to
// each other), and runs Dijkstra with a binary heap from start to target.
class TPlainDijkstra {
 public:
  TPlainDijkstra() : mPolygons(PathSearches().probe.GetPolygons()), mVertices(PathSearches().vertices) {
    const size_t n = mVertices.size();
    mEdges.resize(n + 2);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (Sees(mVertices[i], mVertices[j])) {
          const double d = Length(mVertices[i], mVertices[j]);
          mEdges[i].push_back({j, d});
          mEdges[j].push_back({i, d});
        }
    mBase.resize(n);
    for (size_t i = 0; i < n; ++i) mBase[i] = mEdges[i].size();
  }
  void operator()() {
    const auto& [s, t] = PathSearches().walks[mNext++ % PathSearches().walks.size()];
    benchmark::DoNotOptimize(Search(s, t));
  }

 private:
  struct TEdge {
    size_t to;
    double length;
  };
  bool Sees(const TPoint& a, const TPoint& b) const { return IsSegmentInWalkableArea(a.x, a.y, b.x, b.y, mPolygons); }

  // The shortest walk's length, -1 when the target cannot be reached.
  double Search(const TPoint& s, const TPoint& t) {
    const size_t n = mVertices.size(), start = n, target = n + 1;
    for (size_t i = 0; i < n; ++i) mEdges[i].resize(mBase[i]);
    mEdges[start].clear();
    mEdges[target].clear();
    for (size_t i = 0; i < n; ++i) {
      if (Sees(s, mVertices[i])) mEdges[start].push_back({i, Length(s, mVertices[i])});
      if (Sees(mVertices[i], t)) mEdges[i].push_back({target, Length(mVertices[i], t)});
    }
    if (Sees(s, t)) mEdges[start].push_back({target, Length(s, t)});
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
      for (const TEdge& e : mEdges[k]) {
        if (d + e.length >= mDistance[e.to]) continue;
        mDistance[e.to] = d + e.length;
        queue.emplace(mDistance[e.to], e.to);
      }
    }
    return -1;
  }

  const TPolygonList& mPolygons;
  const std::vector<TPoint>& mVertices;
  std::vector<std::vector<TEdge>> mEdges;  // the vertices', then start's and target's
  std::vector<size_t> mBase;               // each vertex's edges within the graph
  std::vector<double> mDistance;
  size_t mNext = 0;
};

PEL_BENCH_RATIO_BUDGET(FindPathRatio, 2.0, 1e6, TOurSearch, TPlainDijkstra, TThreadCpuClock)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

}  // namespace
