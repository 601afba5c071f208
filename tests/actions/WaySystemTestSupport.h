// Test helpers of the way system: a database with Points and WaySystems
// objects made from plain positions, and the literal forms of the two path
// searches (settle one node per round over every pair; depth-first chain
// search with branch and bound) that the bounded searches must agree with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "actions/waysystem/PolygonGeometry.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"

class TWayWorld {
 public:
  TPellucineObject* Point(int32_t x, int32_t y, int32_t size = -1) {
    TPelObjRef p = db.CreateObject(ePoints, TPelObjRef(), -1, false);
    p.SetPoint(fid::PointPosition, TPoint(x, y), ENotifyMode::Always);
    p.SetInt(fid::PointSize, size, ENotifyMode::Always);
    points.Add(p.Get());
    return p.Get();
  }
  static void Relate(TPellucineObject* from, const std::vector<TPellucineObject*>& to) {
    TPellucineObjectList list;
    for (TPellucineObject* t : to) list.Add(t);
    TPelObjRef::FromObject(from).SetLinks(fid::PointRelations, list, false);
  }
  static void RelateBoth(TPellucineObject* a, TPellucineObject* b) {
    auto add = [](TPellucineObject* from, TPellucineObject* to) {
      TPellucineObjectList list;
      TPelObjRef::FromObject(from).GetLinks(fid::PointRelations, false, list);
      list.Add(to);
      TPelObjRef::FromObject(from).SetLinks(fid::PointRelations, list, false);
    };
    add(a, b);
    add(b, a);
  }
  // A WaySystems object under a scene, with the border and every point made so far.
  TPelObjRef WaySystem(const TPointList& border, const std::u16string& name, const std::u16string& scene) {
    TPelObjRef s = db.CreateObject(eScenes, TPelObjRef(), -1, false);
    s.SetName(scene);
    TPelObjRef w = db.CreateObject(eWaySystems, s, fid::SceneWaySystems, false);
    w.SetName(name);
    w.SetPointList(fid::WaySystemBorder, border, ENotifyMode::Always);
    w.SetLinks(fid::WaySystemPoints, points, false);
    return w;
  }

  TPellucineGame db;
  TPellucineObjectList points;
};

inline TPointList Joined(const std::vector<TPointList>& polygons) {
  TPointList out;
  for (size_t i = 0; i < polygons.size(); ++i) {
    if (i) out.push_back(kPolygonSeparator);
    out.insert(out.end(), polygons[i].begin(), polygons[i].end());
  }
  return out;
}

// A round room of 1000 across (centre 500, 500) with 20 to 60 corners, and
// up to `holes` star-shaped holes of 5 to `holeCorners` corners in discs
// apart from each other and the wall, from the generator given.
inline std::vector<TPointList> RandomStarRoom(std::mt19937& rng, size_t holes, int holeCorners) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto star = [&](int cx, int cy, int r, int count, double spread) {
    TPointList ring;
    for (int i = 0; i < count; ++i) {
      const double a = (i + 0.15 + 0.7 * uniform(0, 1000) / 1000.0) * 2 * M_PI / count;
      const double rad = r * (1 - spread + spread * uniform(0, 1000) / 1000.0);
      ring.emplace_back(static_cast<int32_t>(std::lround(cx + rad * std::cos(a))),
                        static_cast<int32_t>(std::lround(cy + rad * std::sin(a))));
    }
    return ring;
  };
  std::vector<TPointList> parts{star(500, 500, 500, uniform(20, 60), 0.15)};
  std::vector<std::array<int, 3>> discs;
  for (int tries = 0; tries < 40 && discs.size() < holes; ++tries) {
    const int cx = uniform(150, 850), cy = uniform(150, 850), r = uniform(40, 110);
    bool clear = std::hypot(cx - 500, cy - 500) + r < 390;
    for (const auto& d : discs) clear &= std::hypot(cx - d[0], cy - d[1]) > r + d[2] + 10;
    if (!clear) continue;
    discs.push_back({cx, cy, r});
    parts.push_back(star(cx, cy, r, uniform(5, holeCorners), 0.5));
  }
  return parts;
}

// The corners of the rings and the (truncated) midpoints of their edges:
// walk ends on the border.
inline std::vector<TPoint> CornersAndEdgeMidpoints(const std::vector<TPointList>& rings) {
  std::vector<TPoint> ends;
  for (const TPointList& ring : rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
      ends.push_back(a);
      ends.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
  return ends;
}

// The border-vertex search as written: every settled node against every
// unsettled one per round, the chosen node swapped into the first unsettled
// position.
inline bool LiteralBorderVertexPath(const TPolygonList& polygons, TPoint s, TPoint t, std::vector<TPoint>& path) {
  path.clear();
  if (!IsPointInWalkableArea(s.x, s.y, polygons) || !IsPointInWalkableArea(t.x, t.y, polygons)) return false;
  if (IsSegmentInWalkableArea(s.x, s.y, t.x, t.y, polygons)) {
    path.push_back(t);
    return true;
  }
  struct Node {
    TPoint p;
    int32_t parent = -1;
    float distance = 0;
    bool target = false;
  };
  std::vector<Node> nodes{{s}};
  for (size_t i = 0; i < polygons.GetCount(); ++i)
    for (const TPoint& p : *polygons.Get(i)) nodes.push_back({p});
  nodes.push_back({t, -1, 0, true});
  size_t n = 1;
  for (;;) {
    double best = 9999999.0;
    size_t bj = 0, bk = 0;
    for (size_t k = 0; k < n; ++k)
      for (size_t j = n; j < nodes.size(); ++j) {
        if (!IsSegmentInWalkableArea(nodes[k].p.x, nodes[k].p.y, nodes[j].p.x, nodes[j].p.y, polygons)) continue;
        const double dx = double(nodes[j].p.x) - nodes[k].p.x, dy = double(nodes[j].p.y) - nodes[k].p.y;
        const double c = std::sqrt(dx * dx + dy * dy) + nodes[k].distance;
        if (c < best) best = c, bj = j, bk = k;
      }
    if (best == 9999999.0) return false;
    nodes[bj].distance = static_cast<float>(best);
    nodes[bj].parent = static_cast<int32_t>(bk);
    std::swap(nodes[bj], nodes[n]);
    ++n;
    if (nodes[n - 1].target) break;
  }
  for (int32_t at = nodes[n - 1].parent; at > 0; at = nodes[at].parent) path.insert(path.begin(), nodes[at].p);
  return true;
}

// The chain search as written (neighbours sorted stably, nearest to the goal first).
class TLiteralChainSearch {
 public:
  bool Run(TPellucineObject* entry, TPellucineObject* goal, std::vector<TPoint>& path) {
    mGoal = goal;
    mBest = mRunning = -1;
    mChain.clear();
    mPath.clear();
    const bool found = Search(entry);
    path = mPath;
    return found;
  }

 private:
  static TPoint Pos(const TPellucineObject* p) { return *p->GetPoint(fid::PointPosition); }
  bool Search(TPellucineObject* w) {
    for (TPellucineObject* c : mChain)
      if (c == w) return false;
    mChain.push_back(w);
    bool result = false;
    if (w == mGoal) {
      if (mBest == -1 || mRunning < mBest) {
        mBest = mRunning;
        mPath.clear();
        for (TPellucineObject* c : mChain) mPath.push_back(Pos(c));
        result = true;
      }
    } else if (mBest == -1 || mRunning < mBest) {
      TPellucineObjectList relations;
      TPelObjRef::FromObject(w).GetLinks(fid::PointRelations, false, relations);
      std::vector<TPellucineObject*> next(relations.begin(), relations.end());
      const TPoint g = Pos(mGoal);
      std::stable_sort(next.begin(), next.end(), [&](TPellucineObject* a, TPellucineObject* b) {
        const TPoint pa = Pos(a), pb = Pos(b);
        return std::abs(pa.x - g.x) + std::abs(pa.y - g.y) < std::abs(pb.x - g.x) + std::abs(pb.y - g.y);
      });
      const TPoint wp = Pos(w);
      for (TPellucineObject* v : next) {
        const TPoint vp = Pos(v);
        const int64_t d = static_cast<int64_t>(
            std::sqrt(double(vp.y - wp.y) * (vp.y - wp.y) + double(vp.x - wp.x) * (vp.x - wp.x)));
        if (mBest == -1 || mRunning + d < mBest) {
          mRunning += d;
          result |= Search(v);
          mRunning -= d;
        }
      }
    }
    mChain.pop_back();
    return result;
  }

  TPellucineObject* mGoal = nullptr;
  int64_t mBest = -1, mRunning = -1;
  std::vector<TPellucineObject*> mChain;
  std::vector<TPoint> mPath;
};
