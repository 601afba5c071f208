#include "actions/waysystem/internal/MeshWaySearch.h"

#include "actions/waysystem/internal/BorderEdges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace pel_waysystem {

namespace {

// Exact for integral points within the triangulation's coordinate limit
// (products stay below 2^53).
double Orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}
double Orient(const TPoint& a, const TPoint& b, double cx, double cy) { return Orient(a.x, a.y, b.x, b.y, cx, cy); }
double Orient(const TPoint& a, const TPoint& b, const TPoint& c) { return Orient(a.x, a.y, b.x, b.y, c.x, c.y); }

double Distance(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}
double Distance(const TPoint& a, const TPoint& b) { return Distance(a.x, a.y, b.x, b.y); }

// Whether c lies beyond b on the ray from a through b.
bool Ahead(const TPoint& a, const TPoint& b, const TPoint& c) {
  return (double{1} * b.x - a.x) * (c.x - b.x) + (double{1} * b.y - a.y) * (c.y - b.y) > 0;
}

// A parameter this close to an end of its edge is at the vertex: a ray
// through a vertex comes out a rounding away from it.
double Snapped(double t) {
  constexpr double kAtVertex = 1e-10;
  if (t < kAtVertex) return 0;
  if (t > 1 - kAtVertex) return 1;
  return t;
}

// Where the ray from r through p meets the segment from `from` to `to`, as a
// parameter along it.
double Cut(const TPoint& r, double px, double py, const TPoint& from, const TPoint& to) {
  const double dx = px - r.x, dy = py - r.y;
  const double across = dx * (to.y - from.y) - dy * (to.x - from.x);
  const double along = (double{1} * from.x - r.x) * dy - (double{1} * from.y - r.y) * dx;
  if (across == 0) return 0.5;
  return Snapped(std::clamp(along / across, 0.0, 1.0));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

bool TMeshWaySearch::JoinAsGiven(const std::vector<std::array<int32_t, 3>>& next) {
  const int32_t count = static_cast<int32_t>(mTriangles.size());
  for (int32_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      const int32_t o = next[i][k];
      if (o < 0) continue;
      const int32_t a = mTriangles[i].v[k], b = mTriangles[i].v[(k + 1) % 3];
      if (o >= count) return false;
      int8_t edge = -1;
      for (int e = 0; e < 3; ++e)
        if (mTriangles[o].v[e] == b && mTriangles[o].v[(e + 1) % 3] == a) edge = static_cast<int8_t>(e);
      if (edge < 0) return false;  // not the edge the other way round
      mTriangles[i].next[k] = o;
      mTriangles[i].nextEdge[k] = edge;
    }
  return true;
}

void TMeshWaySearch::JoinByEdges() {
  for (TTriangle& t : mTriangles)
    for (int k = 0; k < 3; ++k) t.next[k] = -1, t.nextEdge[k] = -1;
  // Joined across an edge that exactly one other triangle has the other way
  // round (one met by more is left as a border). Each corner of a triangle
  // starts one of its edges and ends another: per vertex, the edges that
  // leave it and those that come to it, each with the vertex at its other
  // end; the edge from b to a is looked for among those leaving b or those
  // coming to a, whichever are fewer (a fan's centre may have hundreds).
  struct THalfEdge {
    int32_t other, triangle;
    int32_t edge;
  };
  std::vector<int32_t> first(mPoints.size() + 1, 0);
  for (const TTriangle& t : mTriangles)
    for (int k = 0; k < 3; ++k) ++first[t.v[k] + 1];
  for (size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
  std::vector<THalfEdge> leaving(first.back()), coming(first.back());
  {
    std::vector<int32_t> out(first.begin(), first.end() - 1), in(first.begin(), first.end() - 1);
    for (size_t i = 0; i < mTriangles.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const int32_t a = mTriangles[i].v[k], b = mTriangles[i].v[(k + 1) % 3];
        leaving[out[a]++] = THalfEdge{b, static_cast<int32_t>(i), k};
        coming[in[b]++] = THalfEdge{a, static_cast<int32_t>(i), k};
      }
  }
  for (size_t i = 0; i < mTriangles.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = mTriangles[i].v[k], b = mTriangles[i].v[(k + 1) % 3];
      const bool fromB = first[b + 1] - first[b] <= first[a + 1] - first[a];
      const THalfEdge* list = fromB ? &leaving[first[b]] : &coming[first[a]];
      const int32_t count = fromB ? first[b + 1] - first[b] : first[a + 1] - first[a];
      const int32_t want = fromB ? a : b;
      int32_t found = -1, matches = 0;
      for (int32_t m = 0; m < count; ++m)
        if (list[m].other == want) found = m, ++matches;
      if (matches != 1) continue;
      mTriangles[i].next[k] = list[found].triangle;
      mTriangles[i].nextEdge[k] = static_cast<int8_t>(list[found].edge);
    }
}

void TMeshWaySearch::Build() {
  mBuilt = true;
  TIndexedTriangles triangles = std::move(mSource);
  mSource = {};
  mPoints = std::move(triangles.points);
  mTriangles.reserve(triangles.triangles.size());
  bool asGiven = true;  // every triangle kept, in its order and turn
  for (const std::array<int32_t, 3>& corners : triangles.triangles) {
    TTriangle t{};
    for (int k = 0; k < 3; ++k) {
      t.v[k] = corners[k];
      t.next[k] = -1;
      t.nextEdge[k] = -1;
    }
    const double o = Orient(mPoints[t.v[0]], mPoints[t.v[1]], mPoints[t.v[2]]);
    if (o <= 0) asGiven = false;
    if (o == 0) continue;  // no area: nothing walks through it
    if (o < 0) std::swap(t.v[1], t.v[2]);
    mTriangles.push_back(t);
  }
  if (!asGiven || triangles.next.size() != triangles.triangles.size() || !JoinAsGiven(triangles.next)) JoinByEdges();
  // A vertex with more than two edges of one triangle: where rings touch.
  std::vector<int32_t> loose(mPoints.size(), 0);
  for (const TTriangle& t : mTriangles)
    for (int k = 0; k < 3; ++k)
      if (t.next[k] < 0) ++loose[t.v[k]], ++loose[t.v[(k + 1) % 3]];
  mTouching.assign(mPoints.size() + 2, 0);
  mAroundStart.assign(mPoints.size() + 3, 0);
  for (size_t v = 0; v < mPoints.size(); ++v) mTouching[v] = loose[v] > 2;
  for (const TTriangle& t : mTriangles)
    for (int k = 0; k < 3; ++k)
      if (mTouching[t.v[k]]) ++mAroundStart[t.v[k] + 1];
  for (size_t v = 1; v < mAroundStart.size(); ++v) mAroundStart[v] += mAroundStart[v - 1];
  mAround.resize(mAroundStart.back());
  {
    std::vector<int32_t> fill(mAroundStart.begin(), mAroundStart.end() - 1);
    for (size_t i = 0; i < mTriangles.size(); ++i)
      for (int k = 0; k < 3; ++k)
        if (mTouching[mTriangles[i].v[k]]) mAround[fill[mTriangles[i].v[k]]++] = static_cast<int32_t>(i);
  }
  mStart = static_cast<int32_t>(mPoints.size());
  mTarget = mStart + 1;
  mPoints.resize(mPoints.size() + 2);
  mTargetMark.assign(mTriangles.size(), 0);
  if (mTriangles.empty()) return;
  // The grid: about one cell for 16 triangles, larger cells while long
  // triangles would fill too many.
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (int32_t i = 0; i < mStart; ++i) {
    minX = std::min<int64_t>(minX, mPoints[i].x), maxX = std::max<int64_t>(maxX, mPoints[i].x);
    minY = std::min<int64_t>(minY, mPoints[i].y), maxY = std::max<int64_t>(maxY, mPoints[i].y);
  }
  const int64_t side = std::max<int64_t>(1, static_cast<int64_t>(std::sqrt(mTriangles.size() / 16.0)));
  mGridX = minX, mGridY = minY;
  // A power of two, so that a coordinate's cell is a shift away.
  const int64_t cell = std::max<int64_t>(maxX - minX, maxY - minY) / side + 1;
  mCellShift = 0;
  while ((int64_t{1} << mCellShift) < cell) ++mCellShift;
  // Each triangle's bounding box, then the cells it covers.
  std::vector<std::array<int64_t, 4>> boxes(mTriangles.size());
  for (size_t i = 0; i < mTriangles.size(); ++i) {
    const TPoint& a = mPoints[mTriangles[i].v[0]];
    const TPoint& b = mPoints[mTriangles[i].v[1]];
    const TPoint& c = mPoints[mTriangles[i].v[2]];
    boxes[i] = {std::min({a.x, b.x, c.x}) - mGridX, std::min({a.y, b.y, c.y}) - mGridY,
                std::max({a.x, b.x, c.x}) - mGridX, std::max({a.y, b.y, c.y}) - mGridY};
  }
  auto cellsOf = [&](size_t i, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
    x0 = boxes[i][0] >> mCellShift, y0 = boxes[i][1] >> mCellShift;
    x1 = boxes[i][2] >> mCellShift, y1 = boxes[i][3] >> mCellShift;
  };
  const uint64_t entryLimit = 4 * mTriangles.size() + 4096;
  while (true) {
    uint64_t entries = 0;
    for (size_t i = 0; i < mTriangles.size(); ++i) {
      int64_t x0, y0, x1, y1;
      cellsOf(i, x0, y0, x1, y1);
      entries += static_cast<uint64_t>((x1 - x0 + 1) * (y1 - y0 + 1));
    }
    if (entries <= entryLimit) break;
    ++mCellShift;
  }
  mColumns = static_cast<int32_t>(((maxX - minX) >> mCellShift) + 1);
  mRows = static_cast<int32_t>(((maxY - minY) >> mCellShift) + 1);
  mCellStart.assign(static_cast<size_t>(mColumns) * mRows + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (size_t c = 1; c < mCellStart.size(); ++c) mCellStart[c] += mCellStart[c - 1];
      mCellTriangles.resize(mCellStart.back());
    }
    for (size_t i = 0; i < mTriangles.size(); ++i) {
      int64_t x0, y0, x1, y1;
      cellsOf(i, x0, y0, x1, y1);
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
          const size_t cell = static_cast<size_t>(y * mColumns + x);
          if (pass == 0)
            ++mCellStart[cell + 1];
          else
            mCellTriangles[--mCellStart[cell + 1]] = static_cast<int32_t>(i);
        }
    }
  }
  // The second pass counted each cell's end down to its start, one place on.
  for (size_t c = 0; c + 1 < mCellStart.size(); ++c) mCellStart[c] = mCellStart[c + 1];
  mCellStart.back() = static_cast<int32_t>(mCellTriangles.size());
}

void TMeshWaySearch::Locate(const TPoint& p, std::vector<int32_t>& found) {
  found.clear();
  if (mTriangles.empty()) return;
  const int64_t x = (int64_t{p.x} - mGridX), y = (int64_t{p.y} - mGridY);
  if (x < 0 || y < 0 || (x >> mCellShift) >= mColumns || (y >> mCellShift) >= mRows) return;
  const size_t cell = static_cast<size_t>((y >> mCellShift) * mColumns + (x >> mCellShift));
  for (int32_t k = mCellStart[cell]; k < mCellStart[cell + 1]; ++k) {
    const TTriangle& t = mTriangles[mCellTriangles[k]];
    if (Orient(mPoints[t.v[0]], mPoints[t.v[1]], p) >= 0 && Orient(mPoints[t.v[1]], mPoints[t.v[2]], p) >= 0 &&
        Orient(mPoints[t.v[2]], mPoints[t.v[0]], p) >= 0)
      found.push_back(mCellTriangles[k]);
  }
}

// A lower bound of the length from the start through the node to the
// target: the root's cost, then the straight way through the interval to
// the target (mirrored over the edge's line when on the root's side).
double TMeshWaySearch::Estimate(const TNode& node) const {
  const TPoint& r = mPoints[node.root];
  const TPoint& t = mPoints[mTarget];
  if (node.triangle < 0) return node.cost + Distance(r, t);
  const TTriangle& tri = mTriangles[node.triangle];
  const int32_t i0 = tri.v[node.edge], i1 = tri.v[(node.edge + 1) % 3];
  if (node.root == i0 || node.root == i1) return node.cost + Distance(r, t);
  const TPoint& e0 = mPoints[i0];
  const TPoint& e1 = mPoints[i1];
  const double ex = double{1} * e1.x - e0.x, ey = double{1} * e1.y - e0.y;
  double tx = t.x, ty = t.y;
  const double side = Orient(e0, e1, t);
  if (side < 0) {
    const double k = 2 * side / (ex * ex + ey * ey);
    tx += k * ey;
    ty -= k * ex;
  }
  const double d0 = Orient(r.x, r.y, tx, ty, e0.x, e0.y), d1 = Orient(r.x, r.y, tx, ty, e1.x, e1.y);
  const double u = d0 != d1 ? d0 / (d0 - d1) : 0.5;
  if (u >= node.lo && u <= node.hi) return node.cost + Distance(r.x, r.y, tx, ty);
  const double end = u < node.lo ? node.lo : node.hi;
  const double px = e0.x + end * ex, py = e0.y + end * ey;
  return node.cost + Distance(r.x, r.y, px, py) + Distance(px, py, tx, ty);
}

void TMeshWaySearch::Push(const TNode& node) {
  mNodes.push_back(node);
  mOpen.push_back(TOpen{Estimate(node), static_cast<int32_t>(mNodes.size() - 1)});
  std::push_heap(mOpen.begin(), mOpen.end(), Later);
}

void TMeshWaySearch::Across(int32_t parent, int32_t triangle, int edge, double lo, double hi, int32_t root, double cost,
                            int32_t reference) {
  const TTriangle& t = mTriangles[triangle];
  const int32_t next = t.next[edge];
  if (next < 0) return;
  // The edge runs the other way in the next triangle.
  Push(TNode{1 - hi, 1 - lo, cost, root, next, parent, reference, t.nextEdge[edge]});
}

bool TMeshWaySearch::MayTurnAt(int32_t vertex, double cost) {
  double& best = mTurnCost[vertex];
  if (cost > best + 1e-9 * (1 + best)) return false;
  best = std::min(best, cost);
  return true;
}

void TMeshWaySearch::PassTouchingVertex(int32_t parent, int32_t vertex, double cost) {
  double& done = mPassCost[vertex];
  if (cost >= done - 1e-9 * (1 + done)) return;
  done = cost;
  for (int32_t k = mAroundStart[vertex]; k < mAroundStart[vertex + 1]; ++k) {
    const TTriangle& t = mTriangles[mAround[k]];
    const int8_t edge = static_cast<int8_t>(t.v[0] == vertex ? 0 : t.v[1] == vertex ? 1 : 2);
    // Entered at the vertex: all of the triangle is in sight of it.
    Push(TNode{0, 1, cost, vertex, mAround[k], parent, -1, edge});
  }
}

void TMeshWaySearch::Expand(int32_t at) {
  const TNode n = mNodes[at];
  const TTriangle& tri = mTriangles[n.triangle];
  const int j = n.edge, j1 = (n.edge + 1) % 3, j2 = (n.edge + 2) % 3;
  const int32_t i0 = tri.v[j], i1 = tri.v[j1], iw = tri.v[j2];
  const TPoint& r = mPoints[n.root];
  const TPoint& e0 = mPoints[i0];
  const TPoint& e1 = mPoints[i1];
  const TPoint& w = mPoints[iw];
  const TPoint& target = mPoints[mTarget];
  const bool targetHere = mTargetMark[n.triangle] == mStamp;
  auto arrive = [&](int32_t root, double cost) { Push(TNode{0, 0, cost, root, -1, at, -1, 0}); };
  if (n.root == i0 || n.root == i1) {
    // The root is a corner of the triangle: all of it is in sight. The
    // path turned at the root; it goes on round it, away from the way it
    // came, up to a half turn.
    const bool first = n.root == i0;
    if (targetHere) arrive(n.root, n.cost);
    Across(at, n.triangle, first ? j1 : j2, 0, 1, n.root, n.cost, -1);
    if (n.reference >= 0) {
      const TPoint& from = mPoints[n.reference];
      const double o = Orient(from, r, w);
      if (o == 0 ? Ahead(from, r, w) : (first ? o > 0 : o < 0))
        Across(at, n.triangle, first ? j2 : j1, 0, 1, n.root, n.cost, n.reference);
    }
    return;
  }
  // The interval a-b on the entry edge (a toward e0: the root sees it on
  // its left), which far edge each end's ray meets: e1-w (j1) right of the
  // ray to w, w-e0 (j2) left of it.
  const double ex = double{1} * e1.x - e0.x, ey = double{1} * e1.y - e0.y;
  const double ax = e0.x + n.lo * ex, ay = e0.y + n.lo * ey;
  const double bx = e0.x + n.hi * ex, by = e0.y + n.hi * ey;
  const bool aAtVertex = n.lo == 0, bAtVertex = n.hi == 1;
  const double sa = Orient(r, w, ax, ay), sb = Orient(r, w, bx, by);
  if (targetHere) {
    const double oa = Orient(r.x, r.y, ax, ay, target.x, target.y);
    const double ob = Orient(r.x, r.y, bx, by, target.x, target.y);
    if (oa <= 0 && ob >= 0)
      arrive(n.root, n.cost);
    else if (oa > 0 && aAtVertex)
      arrive(i0, n.cost + Distance(r, e0));
    else if (ob < 0 && bAtVertex)
      arrive(i1, n.cost + Distance(r, e1));
  }
  // In sight of the root: e1-w from 0 at e1, w-e0 from 0 at w.
  if (sb <= 0) {
    const double lo = sb == 0 ? 1.0 : (bAtVertex ? 0.0 : Cut(r, bx, by, e1, w));
    const double hi = sa < 0 ? Cut(r, ax, ay, e1, w) : 1.0;
    if (hi > lo && Orient(e1, w, r) > 0) Across(at, n.triangle, j1, lo, hi, n.root, n.cost, -1);
  }
  if (sa >= 0) {
    const double lo = sb > 0 ? Cut(r, bx, by, w, e0) : 0.0;
    const double hi = sa == 0 ? 0.0 : (aAtVertex ? 1.0 : Cut(r, ax, ay, w, e0));
    if (hi > lo && Orient(w, e0, r) > 0) Across(at, n.triangle, j2, lo, hi, n.root, n.cost, -1);
  }
  // An end on a vertex where rings touch: the path may pass it whichever
  // way the ray goes on.
  if (aAtVertex && mTouching[i0]) {
    const double cost = n.cost + Distance(r, e0);
    if (MayTurnAt(i0, cost)) PassTouchingVertex(at, i0, cost);
  }
  if (bAtVertex && mTouching[i1]) {
    const double cost = n.cost + Distance(r, e1);
    if (MayTurnAt(i1, cost)) PassTouchingVertex(at, i1, cost);
  }
  // Behind an end on a vertex, where the ray past the vertex runs through
  // the triangle: the shadow, seen from the vertex.
  if (aAtVertex && sa <= 0) {
    const double cost = n.cost + Distance(r, e0);
    if (MayTurnAt(i0, cost)) {
      if (sa < 0) {
        const double lo = Cut(r, e0.x, e0.y, e1, w);
        if (lo < 1) Across(at, n.triangle, j1, lo, 1, i0, cost, -1);
      }
      if (sa < 0 || Ahead(r, e0, w)) Across(at, n.triangle, j2, 0, 1, i0, cost, n.root);
    }
  }
  if (bAtVertex && sb >= 0) {
    const double cost = n.cost + Distance(r, e1);
    if (MayTurnAt(i1, cost)) {
      if (sb > 0) {
        const double hi = Cut(r, e1.x, e1.y, w, e0);
        if (hi > 0) Across(at, n.triangle, j2, 0, hi, i1, cost, -1);
      }
      if (sb > 0 || Ahead(r, e1, w)) Across(at, n.triangle, j1, 0, 1, i1, cost, n.root);
    }
  }
}

bool TMeshWaySearch::PathOf(int32_t at, const TBorderEdges& edges, std::vector<TPoint>& path) {
  const TPoint s = mPoints[mStart], t = mPoints[mTarget];
  // The roots from the target back to the start, each once.
  std::vector<int32_t>& roots = mFound;
  roots.clear();
  for (int32_t k = at; k >= 0; k = mNodes[k].parent)
    if (roots.empty() || roots.back() != mNodes[k].root) roots.push_back(mNodes[k].root);
  path.clear();
  for (size_t k = roots.size(); k-- > 0;) {
    const TPoint& p = mPoints[roots[k]];
    if (roots[k] == mStart || p == s || p == t || (!path.empty() && path.back() == p)) continue;
    path.push_back(p);
  }
  TPoint from = s;
  for (const TPoint& p : path) {
    if (!edges.SegmentInWalkableArea(from.x, from.y, p.x, p.y)) return false;
    from = p;
  }
  return edges.SegmentInWalkableArea(from.x, from.y, t.x, t.y);
}

bool TMeshWaySearch::Find(const TPoint& s, const TPoint& t, const TBorderEdges& edges, size_t maxNodes,
                          std::vector<TPoint>& path) {
  path.clear();
  mNodes.clear();
  mOpen.clear();
  if (!mBuilt) Build();
  if (mTriangles.empty()) return false;
  mPoints[mStart] = s;
  mPoints[mTarget] = t;
  Locate(t, mFound);
  if (mFound.empty()) return false;
  if (++mStamp == 0) {
    std::fill(mTargetMark.begin(), mTargetMark.end(), 0);
    mStamp = 1;
  }
  for (int32_t k : mFound) mTargetMark[k] = mStamp;
  Locate(s, mFound);
  if (mFound.empty()) return false;
  mTurnCost.assign(mPoints.size(), kInfinity);
  mPassCost.assign(mPoints.size(), kInfinity);
  mTurnCost[mStart] = 0;
  for (int32_t k : mFound) {
    const TTriangle& tri = mTriangles[k];
    if (mTargetMark[k] == mStamp) Push(TNode{0, 0, 0, mStart, -1, -1, -1, 0});
    for (int e = 0; e < 3; ++e)
      if (tri.next[e] >= 0 && Orient(mPoints[tri.v[e]], mPoints[tri.v[(e + 1) % 3]], s) > 0)
        Push(TNode{0, 1, 0, mStart, tri.next[e], -1, -1, tri.nextEdge[e]});
    // A corner where rings touch is in sight of the start: on through it
    // into the triangles of the other fans.
    for (int e = 0; e < 3; ++e) {
      const int32_t v = tri.v[e];
      if (!mTouching[v] || mPoints[v] == s) continue;
      const double cost = Distance(s, mPoints[v]);
      if (MayTurnAt(v, cost)) PassTouchingVertex(-1, v, cost);
    }
  }
  int rejected = 0;
  while (!mOpen.empty()) {
    const int32_t at = mOpen.front().node;
    std::pop_heap(mOpen.begin(), mOpen.end(), Later);
    mOpen.pop_back();
    const TNode& n = mNodes[at];
    if (n.triangle < 0) {
      if (PathOf(at, edges, path)) return true;
      path.clear();
      if (++rejected > kRejectedPaths) return false;
      continue;
    }
    if (n.root != mStart && n.cost > mTurnCost[n.root] + 1e-9 * (1 + mTurnCost[n.root])) continue;
    if (mNodes.size() > maxNodes) return false;
    Expand(at);
  }
  return false;
}

}  // namespace pel_waysystem
