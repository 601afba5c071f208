/*
 * Finds where a character can stand and how it walks there, from border polygons, the triangles
 * made of them and linked way points. LoadBorder rebuilds polygons, edge table, triangles and
 * border-vertex search together, since each step reads the results of earlier ones. FindPath,
 * FindDirectMove and SetDirectDestination replace the shared walk state (path, index, final leg,
 * final destination), and repeated Advance calls then consume it step by step. A load empties the
 * path, so a walk has to be planned after it.
 */
#include "actions/waysystem/WaySystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "actions/waysystem/Triangulation.h"
#include "actions/waysystem/internal/BorderEdges.h"
#include "actions/waysystem/internal/MeshWaySearch.h"
#include "actions/waysystem/internal/WaySearch.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"

namespace {

// A null object or one without a position yields a default TPoint, so callers can't tell a missing
// position from a real one.
TPoint PositionOf(const TPellucineObject* point) {
  const TPoint* p = point ? point->GetPoint(fid::PointPosition) : nullptr;
  return p ? *p : TPoint();
}

// Exact for any two int32 points: a difference takes 33 bits, its square
// 64 unsigned, the sum of two squares 65.
using TSquaredDistance = unsigned __int128;
TSquaredDistance SquaredDistance(const TPoint& a, const TPoint& b) {
  const uint64_t dx = static_cast<uint64_t>(std::llabs(int64_t{a.x} - b.x));
  const uint64_t dy = static_cast<uint64_t>(std::llabs(int64_t{a.y} - b.y));
  return TSquaredDistance{dx * dx} + TSquaredDistance{dy * dy};
}

// The object id fills the high half and the table index the low half. Going through uint32_t keeps
// a negative table index from sign-extending over the id.
uint64_t LinkKey(const TLink& link) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(link.objectId)) << 32) | static_cast<uint32_t>(link.tableIndex);
}

// Float to int32 toward zero, as the walk stores positions.
int32_t Trunc(float v) { return pel_geometry::TruncToInt32(v); }

}  // namespace

// Picks the pair of entries around the position, or the two end entries when it lies outside them.
// With (y 100, size 50) and (y 200, size 100), y 150 gives 50 + 50/100 * 50 = 75, and y 250
// extends the same line to 125.
float GetScaleAt(const std::vector<ScaleTableEntry>& table, const TPoint& position) {
  const size_t n = table.size();
  if (n == 0) return 100.0f;
  if (n == 1) return table[0].size;
  size_t i = 0;
  while (i < n && table[i].y < position.y) ++i;
  const ScaleTableEntry& a = i == 0 ? table[0] : (i < n ? table[i - 1] : table[n - 2]);
  const ScaleTableEntry& b = i == 0 ? table[1] : (i < n ? table[i] : table[n - 1]);
  int64_t d = int64_t{b.y} - a.y;
  // Two entries at the same y would divide by zero.
  if (d == 0) d = 1;
  return static_cast<float>(a.size) + static_cast<float>(int64_t{position.y} - a.y) / static_cast<float>(d) *
                                          static_cast<float>(b.size - a.size);
}

// The edge table exists from the start, so segment queries work before a load; the border search
// is made by the load or on first use.
TGWaySystem::TGWaySystem()
    : mSearchBudget(pel_waysystem::TBorderVertexSearch::kSearchWork),
      mEdges(std::make_unique<pel_waysystem::TBorderEdges>()) {}
// Defined here because the header only forward-declares the types its unique_ptr members delete.
TGWaySystem::~TGWaySystem() = default;

// Leaves the scale table alone: RebuildScaleTable has to follow when it should match the new way
// points.
bool TGWaySystem::Load(const TPelObjRef& waySystem) {
  TPellucineObjectList points;
  (void)waySystem.GetLinks(fid::WaySystemPoints, false, points);
  SetWayPoints(points);
  TPointList border;
  (void)waySystem.GetPointList(fid::WaySystemBorder, border);
  TWaySystemLabel label;
  // The label only serves the log line; without an object its id stays -1.
  if (TPellucineObject* object = waySystem.Get()) label.id = object->GetObjectId();
  label.name = waySystem.GetName().ToWString();
  label.sceneName = waySystem.GetParent().GetName().ToWString();
  return LoadBorder(border, label);
}

void TGWaySystem::SetWayPoints(const TPellucineObjectList& points) { mWayPoints.Assign(points); }

bool TGWaySystem::LoadBorder(const TPointList& border, const TWaySystemLabel& label) {
  mPath.clear();
  mPathIndex = -1;
  (void)SplitPolygonPoints(border, mPolygons);
  mTriangles.clear();
  // Has to come before MakeBorderSearch, which hands the edge table to the new search.
  mEdges->Build(mPolygons);
  // The border vertices' sight lines are tested by the walks that first need
  // them (a walk needs a few rows).
  mMesh.reset();
  // mMesh is null at this point, so the search starts without triangles; they are attached below,
  // once they exist.
  MakeBorderSearch();
  // A polygon whose first vertex lies inside another is a hole of it.
  const size_t count = mPolygons.GetCount();
  std::vector<uint8_t> isHole(count, 0);
  std::vector<std::vector<const TPointList*>> holes(count);
  // The box of each polygon rejects most far-off vertices before the costlier ray test.
  std::vector<TRect> bounds(count);
  for (size_t i = 0; i < count; ++i) {
    TPolygonList one;
    one.AddCopy(*mPolygons.Get(i));
    bounds[i] = GetPolygonsBounds(one);
  }
  for (size_t i = 0; i < count; ++i) {
    const TPointList& outer = *mPolygons.Get(i);
    if (outer.size() < 3) continue;  // contains nothing
    for (size_t j = 0; j < count; ++j) {
      if (i == j) continue;
      const TPointList& inner = *mPolygons.Get(j);
      const TPoint& first = inner[0];
      if (first.x < bounds[i].x || first.y < bounds[i].y || first.x > bounds[i].GetRight() ||
          first.y > bounds[i].GetBottom() || !IsPointInPolygonByRay(first.x, first.y, outer))
        continue;
      isHole[j] = 1;
      // Points into mPolygons, which therefore must not change until the triangulation below is
      // done.
      holes[i].push_back(&inner);
    }
  }
  // Over a border beyond the border-vertex table the walks search the
  // triangles too.
  TIndexedTriangles indexed;
  // Null tells the triangulation that no indexed triangles are wanted.
  TIndexedTriangles* keep = mBorderSearch->WantsMesh() ? &indexed : nullptr;
  for (size_t d = 0; d < count; ++d) {
    if (isHole[d] || mPolygons.Get(d)->size() < 3) continue;
    // An irregular polygon is logged and passed over; the remaining ones are still triangulated.
    auto made = TriangulateWalkableArea(*mPolygons.Get(d), holes[d], mTriangles, keep);
    if (!made)
      PEL_LOG_ERROR(u"waysystem %d %s on scene %s is not regular and cannot be triangulated: %s", label.id,
                    label.name.c_str(), label.sceneName.c_str(), made.Error().Detail().c_str());
  }
  if (keep) {
    mMesh = std::make_unique<pel_waysystem::TMeshWaySearch>(std::move(indexed));
    // The search gets a plain pointer while mMesh keeps ownership, so replacing the mesh means
    // setting it again.
    mBorderSearch->SetMesh(mMesh.get());
  }
  // Counts border points only; a failed triangulation does not turn this false.
  return border.size() >= 3;
}

void TGWaySystem::RebuildScaleTable() { BuildScaleTable(mScaleTable, mWayPoints); }

void TGWaySystem::SetScaleTable(std::vector<ScaleTableEntry> entries) {
  // GetScaleAt scans for the first entry at or below the position on screen and needs ascending y.
  // Entries with equal y keep their given order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ScaleTableEntry& a, const ScaleTableEntry& b) { return a.y < b.y; });
  mScaleTable = std::move(entries);
}

float TGWaySystem::GetScaleAt(const TPoint& position) const { return ::GetScaleAt(mScaleTable, position); }

// Compares straight distances without regard to the border. The first of equally near way points
// wins, and an empty list gives an empty handle.
TPelObjRef TGWaySystem::FindNearestWayPoint(const TPoint& point) const {
  TPellucineObject* best = nullptr;
  TSquaredDistance bestDistance = 0;
  for (TPellucineObject* wayPoint : mWayPoints) {
    const TSquaredDistance d = SquaredDistance(PositionOf(wayPoint), point);
    if (!best || d < bestDistance) {
      best = wayPoint;
      bestDistance = d;
    }
  }
  return best ? TPelObjRef::FromObject(best) : TPelObjRef();
}

bool TGWaySystem::CrossesBorder(const TPoint& a, const TPoint& b) const { return mEdges->SegmentCrosses(a, b); }

// Breadth-first search along PointRelations, starting with the relations of a. The list is both
// queue and result, and the link keys in `seen` end the search on cyclic relations.
bool TGWaySystem::AreWayPointsConnected(const TPelObjRef& a, const TPelObjRef& b) const {
  if (a == b) return true;
  if (!a.Get() || !b.Get()) return false;
  const TLink goal = b.GetIdLink();
  TPellucineObjectList list;
  (void)a.GetLinks(fid::PointRelations, false, list);
  std::unordered_set<uint64_t> seen;
  for (TPellucineObject* object : list) seen.insert(LinkKey(object->GetIdLink()));
  TPellucineObjectList relations;
  // Goes by index because the loop body appends to the list it walks.
  for (size_t i = 0; i < list.Size(); ++i) {
    TPellucineObject* entry = list.At(i);
    if (entry->GetIdLink().IsEqual(goal)) return true;
    relations.Clear();
    (void)TPelObjRef::FromObject(entry).GetLinks(fid::PointRelations, false, relations);
    for (TPellucineObject* next : relations)
      if (seen.insert(LinkKey(next->GetIdLink())).second) list.Add(next);
  }
  return false;
}

// Fills mPath but not mPathIndex, which the caller has to set before walking. The second clear
// drops whatever a failed search may have left.
bool TGWaySystem::SearchChain(TPellucineObject* entry, const TPelObjRef& goal) {
  mPath.clear();
  if (pel_waysystem::FindShortestChain(entry, goal.Get(), mPath)) return true;
  mPath.clear();
  return false;
}

void TGWaySystem::MakeBorderSearch() {
  mBorderSearch = std::make_unique<pel_waysystem::TBorderVertexSearch>(mPolygons, *mEdges, mSearchBudget);
  mBorderSearch->SetMesh(mMesh.get());
}

bool TGWaySystem::FindBorderVertexPath(const TPoint& s, const TPoint& t, std::vector<TPoint>& path,
                                       bool sightTested) {
  // There is no search before the first load or after SetSearchBudget.
  if (!mBorderSearch) MakeBorderSearch();
  return mBorderSearch->Find(s, t, path, sightTested);
}

void TGWaySystem::TestAllSightLines() {
  if (!mBorderSearch) MakeBorderSearch();
  mBorderSearch->TestAllSightLines();
}

uint64_t TGWaySystem::GetSegmentTestWork() const { return mEdges->GetWork(); }
// Read from the current border search, so 0 while there is none.
uint64_t TGWaySystem::GetTriangleSearchCount() const { return mBorderSearch ? mBorderSearch->GetMeshCount() : 0; }
uint64_t TGWaySystem::GetTriangleFallBackCount() const {
  return mBorderSearch ? mBorderSearch->GetMeshFallBackCount() : 0;
}

void TGWaySystem::SetSearchBudget(uint64_t edgeEntries) {
  mSearchBudget = edgeEntries;
  mBorderSearch.reset();  // made again with the budget when next needed
}

// Enters the way-point chain at the nearest way point the start can see, then shortens the chain
// at both ends. Without a visible way point it goes straight to the target or around border
// vertices, and the goal is not used.
bool TGWaySystem::FindPath(const TPelObjRef& goal, const TPoint& start, const TPoint& target) {
  mPath.clear();
  mPathIndex = -1;
  mHeadingKnown = false;
  mFinalLeg = false;
  std::vector<TPoint> visible;
  TPellucineObject* entry = nullptr;
  TSquaredDistance entryDistance = 0;
  for (TPellucineObject* wayPoint : mWayPoints) {
    const TPoint q = PositionOf(wayPoint);
    if (mEdges->SegmentCrosses(start, q)) continue;
    visible.push_back(q);
    const TSquaredDistance d = SquaredDistance(start, q);
    if (!entry || d < entryDistance) {
      entry = wayPoint;
      entryDistance = d;
    }
  }
  if (!entry) {
    if (mEdges->SegmentInWalkableArea(start.x, start.y, target.x, target.y)) {
      mPath.push_back(target);
    } else if (!FindBorderVertexPath(start, target, mPath, true)) {  // the straight walk just found blocked
      mPath.clear();
      return false;
    }
    mPathIndex = 0;
    mFinalDestination = target;
    mEndsAtLastPathPoint = false;
    return true;
  }
  const TPelObjRef entryRef = TPelObjRef::FromObject(entry);
  // Without a connection, including an empty goal handle, the path stays empty and the call
  // returns false below.
  if (AreWayPointsConnected(entryRef, goal)) (void)SearchChain(entry, goal);
  if (!mPath.empty()) {
    // Start at the farthest chain point the start sees directly.
    if (visible.size() >= 2 && mPath.size() >= 2) {
      // Index 0 means nothing to skip. For a chain A B C D with A and C visible from the start,
      // this becomes 2 and the path is cut to C D.
      size_t farthest = 0;
      for (const TPoint& q : visible) {
        for (size_t j = 1; j < mPath.size(); ++j) {
          if (mPath[j] != q) continue;
          farthest = std::max(farthest, j);
          break;
        }
      }
      if (farthest > 0) mPath.erase(mPath.begin(), mPath.begin() + static_cast<std::ptrdiff_t>(farthest));
    }
    // A start already on the first point needs no leg to it.
    if (mPath.front() == start) mPath.erase(mPath.begin());
  }
  mPathIndex = 0;
  if (target.x == -1 || target.y == -1) {
    mEndsAtLastPathPoint = true;
    return !mPath.empty();
  }
  if (mPath.empty()) {
    mEndsAtLastPathPoint = false;
    return false;
  }
  // Holds when no path point sees the target: the walk then ends at the last path point, and the
  // call still returns true.
  mFinalDestination = mPath.back();
  mEndsAtLastPathPoint = true;
  // The earliest path point with a free line to the target ends the chain. If B in A B C sees it,
  // the path becomes A B and Advance adds a final leg to the target.
  for (size_t i = 0; i < mPath.size(); ++i) {
    if (mEdges->SegmentCrosses(mPath[i], target)) continue;
    mEndsAtLastPathPoint = false;
    mFinalDestination = target;
    mPath.resize(i + 1);
    break;
  }
  return true;
}

bool TGWaySystem::FindDirectMove(const TPoint& start, const TPoint& target) {
  mPath.clear();
  mPathIndex = -1;
  mHeadingKnown = false;
  mFinalLeg = false;
  TWalkTriangle* startTriangle = nullptr;
  for (TWalkTriangle& t : mTriangles)
    if (TriangleContainsPointTolerant(t, start)) {
      startTriangle = &t;
      break;
    }
  // A walkable target is taken as it is; the line to it is not tested against the border. The
  // start triangle matters only for the fallback below.
  for (TWalkTriangle& t : mTriangles) {
    if (!TriangleContainsPoint(t, target)) continue;
    mPath.push_back(target);
    mPathIndex = 0;
    mFinalDestination = target;
    return true;
  }
  if (!startTriangle) return false;
  const float sx = static_cast<float>(start.x), sy = static_cast<float>(start.y);
  const float tdx = sx - static_cast<float>(target.x), tdy = sy - static_cast<float>(target.y);
  // Radius of the circle around the start that passes through the target; the fallback looks for
  // places where it cuts the border.
  const float r = std::sqrt(tdx * tdx + tdy * tdy);
  std::vector<TPointF> candidates;
  for (size_t i = 0; i < mPolygons.GetCount(); ++i) {
    const TPointList& polygon = *mPolygons.Get(i);
    const size_t n = polygon.size();
    for (size_t j = 0; j < n; ++j) {
      const TPoint& P = polygon[j];
      const TPoint& Q = polygon[j + 1 < n ? j + 1 : 0];
      const float px = static_cast<float>(P.x), py = static_cast<float>(P.y);
      const float ex = static_cast<float>(Q.x) - px, ey = static_cast<float>(Q.y) - py;
      // Solves |P + s * (Q - P) - start| = r for s, with a as half the linear coefficient. Start
      // (0, 0), r 5, P (3, -10), Q (3, 10) give a -200, b 400, D 6400, so s is 0.7 and 0.3: the
      // points (3, 4) and (3, -4).
      const float a = (px - sx) * ex + (py - sy) * ey;
      const float b = ex * ex + ey * ey;
      // Repeated border points make an edge of no length, which would divide by zero.
      if (b == 0) continue;
      const float D = a * a - ((px - sx) * (px - sx) + (py - sy) * (py - sy) - r * r) * b;
      if (D < 0) continue;
      float s1 = (std::sqrt(D) - a) / b;
      float s2 = (-a - std::sqrt(D)) / b;
      const bool v1 = s1 >= 0 && s1 <= 1, v2 = s2 >= 0 && s2 <= 1;
      if (!v1 && !v2) continue;
      // With one cut on the edge, both roots take its value; the doubled candidates do no harm.
      if (!v1) s1 = s2;
      if (!v2) s2 = s1;
      const float hx = px + s1 * ex, hy = py + s1 * ey;
      const float fx = px + s2 * ex, fy = py + s2 * ey;
      const float dx = px - static_cast<float>(Q.x), dy = py - static_cast<float>(Q.y);
      const float len = std::sqrt(dx * dx + dy * dy);
      // A normal two pixels long. Which side of the edge is walkable is not known here, so
      // candidates go on both sides and the triangle test below chooses.
      const float nx = 2 * dy / len, ny = 2 * -dx / len;
      candidates.push_back({hx + nx, hy + ny});
      candidates.push_back({hx - nx, hy - ny});
      candidates.push_back({fx + nx, fy + ny});
      candidates.push_back({fx - nx, fy - ny});
    }
  }
  if (candidates.empty()) return false;
  auto degrees = [&](float fromX, float fromY) {
    return static_cast<int32_t>(std::trunc(std::atan2(sy - fromY, sx - fromX) * 180.0f / 3.14159265359));
  };
  const int32_t reference = degrees(static_cast<float>(target.x), static_cast<float>(target.y));
  std::vector<std::pair<int32_t, size_t>> order;
  for (size_t c = 0; c < candidates.size(); ++c) {
    const int32_t a = degrees(candidates[c].x, candidates[c].y) - reference;
    // The smallest turn across the wrap at 180 degrees: 179 against -179 differs by 358, and 358 -
    // 360 makes it 2.
    order.emplace_back(std::min({std::abs(a + 360), std::abs(a - 360), std::abs(a)}), c);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  for (const auto& [deviation, c] : order) {
    if (deviation > 80) break;
    // Truncated before the triangle test, so the point tested is exactly the one walked to.
    const TPoint point(Trunc(candidates[c].x), Trunc(candidates[c].y));
    for (TWalkTriangle& t : mTriangles) {
      if (!TriangleContainsPoint(t, point)) continue;
      mPath.push_back(point);
      mPathIndex = 0;
      mFinalDestination = point;
      return true;
    }
  }
  return false;
}

// Skips the path: Advance heads straight for the point, with no border test.
void TGWaySystem::SetDirectDestination(const TPoint& point) {
  mFinalLeg = true;
  mEndsAtLastPathPoint = false;
  mFinalDestination = point;
  mPath.clear();
  mPathIndex = -1;
  mHeadingKnown = false;
}

int32_t TGWaySystem::GetDirectionToNextPoint(const TPoint& position) const {
  // Without a valid path index, as after SetDirectDestination, the direction is towards the final
  // destination.
  const bool onPath = !mPath.empty() && mPathIndex >= 0 && static_cast<size_t>(mPathIndex) < mPath.size();
  const TPoint next = onPath ? mPath[mPathIndex] : mFinalDestination;
  return GetDirectionAngle(static_cast<float>(int64_t{next.x} - position.x),
                           static_cast<float>(int64_t{next.y} - position.y));
}

// Moves along the current leg and snaps to its end. Reaching a path point returns false; the
// following call finds the position on it and turns to the next point.
bool TGWaySystem::Advance(float& x, float& y, int32_t& direction, float step) {
  const int32_t last = static_cast<int32_t>(mPath.size()) - 1;
  TPoint target;
  if (mFinalLeg) {
    target = mFinalDestination;
  } else {
    if (mPath.empty()) return false;
    mPathIndex = std::clamp(mPathIndex, 0, last);
    target = mPath[mPathIndex];
  }
  bool reached = false;
  if (Trunc(x) == target.x && Trunc(y) == target.y) {
    reached = true;
    // Moves on to the next point within the same call, so no step is lost standing on a path
    // point.
    if (!mFinalLeg && mPathIndex < last) target = mPath[++mPathIndex];
  }
  const float tx = static_cast<float>(target.x), ty = static_cast<float>(target.y);
  const float dx = tx - x, dy = ty - y;
  // The direction is set once per leg, so rounding along the way does not make the character's
  // facing flicker.
  if (reached || !mHeadingKnown) direction = GetDirectionAngle(dx, dy);
  const float len = std::sqrt(dx * dx + dy * dy);
  const float f = len > 0 ? step / len : 0;
  x += f * dx;
  y += f * dy;
  // Both axes move by the same fraction, so passing the target on either one ends the leg. From x
  // 8 towards 10 a step of 4 gives 12, which is set back to 10.
  if ((dx > 0 && x >= tx) || (dx < 0 && x <= tx) || (dy > 0 && y >= ty) || (dy < 0 && y <= ty) ||
      (dx == 0 && dy == 0)) {
    x = tx;
    y = ty;
    if (mPathIndex < last) {
      mHeadingKnown = true;
      return false;
    }
    if (mEndsAtLastPathPoint || target == mFinalDestination) return true;
    // The path is used up but the destination lies beyond it: the next call heads there and
    // computes a new direction.
    mFinalLeg = true;
    mHeadingKnown = false;
    return false;
  }
  mHeadingKnown = true;
  return false;
}

TPoint TGWaySystem::NearestWalkablePoint(const TPoint& point) {
  for (TWalkTriangle& t : mTriangles)
    if (TriangleContainsPoint(t, point)) return point;
  bool found = false;
  // Distances here are squared, so the limit of 100 below stands for 10 pixels.
  float bestX = 0, bestY = 0, bestDistance = 10000000.0f;
  for (TWalkTriangle& t : mTriangles) {
    if (!TriangleContainsPointTolerant(t, point)) continue;
    const TPointF q = ClosestPointOnTriangle(t, point);
    const float dx = q.x - static_cast<float>(point.x), dy = q.y - static_cast<float>(point.y);
    const float d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      bestX = q.x;
      bestY = q.y;
      found = true;
    }
  }
  if (found && bestDistance < 100) return TPoint(Trunc(bestX), Trunc(bestY));
  return point;
}
