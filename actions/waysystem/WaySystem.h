// TGWaySystem: where a character may walk in its scene and how it gets
// there. It holds the walkable area of a way system (the border as polygons
// and their constrained Delaunay triangulation), the way points with their
// relations, the scale table (character size in percent by y) and the walk
// in progress (the path, the final leg, the final destination).
//
// The character embeds one and is its only owner; the way-point handles are
// references into the object database. Load reads a WaySystems object; the
// same core runs on plain data (LoadBorder, SetWayPoints, SetScaleTable), so
// nothing of a running game is needed to use it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actions/waysystem/PolygonGeometry.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Geometry.h"
#include "media/scaling/PointSizeList.h"

namespace pel_waysystem {
class TBorderEdges;
class TBorderVertexSearch;
class TMeshWaySearch;
}  // namespace pel_waysystem

using ScaleTableEntry = PointSizeEntry;

// Names the way system in the log line of a polygon that cannot be
// triangulated.
struct TWaySystemLabel {
  int32_t id = -1;
  std::u16string name;
  std::u16string sceneName;
};

// Percent at y from the table sorted by y: the neighbouring pair's line,
// extrapolated beyond the ends; 100 without entries.
float GetScaleAt(const std::vector<ScaleTableEntry>& table, const TPoint& position);

class TGWaySystem {
 public:
  TGWaySystem();
  ~TGWaySystem();
  TGWaySystem(const TGWaySystem&) = delete;
  TGWaySystem& operator=(const TGWaySystem&) = delete;

  // Way points, border and triangulation of a WaySystems object (an empty
  // handle leaves none); empties the path. True when the border has at
  // least 3 points (separators counted).
  bool Load(const TPelObjRef& waySystem);
  // The border part of Load on a plain point list.
  bool LoadBorder(const TPointList& border, const TWaySystemLabel& label = {});
  void SetWayPoints(const TPellucineObjectList& points);
  void RebuildScaleTable();
  void SetScaleTable(std::vector<ScaleTableEntry> entries);
  float GetScaleAt(const TPoint& position) const;

  TPelObjRef FindNearestWayPoint(const TPoint& point) const;
  bool CrossesBorder(const TPoint& a, const TPoint& b) const;
  bool AreWayPointsConnected(const TPelObjRef& a, const TPelObjRef& b) const;
  // Sets path, path index, final destination and whether the walk ends at
  // the last path point; a target with -1 in a coordinate walks the path only.
  bool FindPath(const TPelObjRef& goal, const TPoint& start, const TPoint& target);
  // The way-point chain alone: the path becomes the positions of the
  // shortest chain over PointRelations from `entry` to `goal` (by the sum of
  // truncated edge lengths; the first in nearest-to-goal order among
  // equals), or empty when there is none.
  bool SearchChain(TPellucineObject* entry, const TPelObjRef& goal);
  // The border-vertex search alone: the intermediate vertices from s to t.
  // `sightTested`: the caller found that s does not see t (not tested again).
  bool FindBorderVertexPath(const TPoint& s, const TPoint& t, std::vector<TPoint>& path, bool sightTested = false);
  // Tests every border vertex's sight lines at once (a walk tests the few
  // it needs when it first needs them): for a loading screen's time.
  void TestAllSightLines();
  // Edge entries the segment tests have looked at since the way system was
  // made: a measure of the searches' work, for tests and measurements.
  uint64_t GetSegmentTestWork() const;
  // Over borders beyond the border-vertex table: the searches the walkable
  // triangles answered, and those they left to the border-vertex search
  // (for tests and measurements).
  uint64_t GetTriangleSearchCount() const;
  uint64_t GetTriangleFallBackCount() const;
  // The edge entries and known sight lines one border-vertex search may
  // look at before it gives up (no path); with the default every first walk
  // across a room of 3,000 vertices and 20 holes arrives. Tests and fuzzing
  // take less to stay quick.
  void SetSearchBudget(uint64_t edgeEntries);
  // A one-point path for steering: the target, or a point on the border at
  // the target's distance within 80 degrees of its direction.
  bool FindDirectMove(const TPoint& start, const TPoint& target);
  void SetDirectDestination(const TPoint& point);
  TPoint GetFinalDestination() const { return mFinalDestination; }
  int32_t GetDirectionToNextPoint(const TPoint& position) const;
  // One step of at most `step` pixels; true on arrival. Never overshoots.
  bool Advance(float& x, float& y, int32_t& direction, float step);
  bool EndsAtLastPathPoint() const { return mEndsAtLastPathPoint; }
  // The point itself when walkable, else the nearest point of a triangle it
  // is close to within 10 pixels, else the point itself.
  TPoint NearestWalkablePoint(const TPoint& point);

  const TPolygonList& GetPolygons() const { return mPolygons; }
  const std::vector<TWalkTriangle>& GetTriangles() const { return mTriangles; }
  const TPellucineObjectList& GetWayPoints() const { return mWayPoints; }
  const std::vector<ScaleTableEntry>& GetScaleTable() const { return mScaleTable; }
  const std::vector<TPoint>& GetPath() const { return mPath; }
  int32_t GetPathIndex() const { return mPathIndex; }
  bool IsOnFinalLeg() const { return mFinalLeg; }

 private:
  std::vector<ScaleTableEntry> mScaleTable;
  TPolygonList mPolygons;
  TPellucineObjectList mWayPoints;
  std::vector<TPoint> mPath;
  int32_t mPathIndex = -1;
  bool mHeadingKnown = false;
  std::vector<TWalkTriangle> mTriangles;
  TPoint mFinalDestination;
  bool mFinalLeg = false;
  bool mEndsAtLastPathPoint = true;
  uint64_t mSearchBudget;
  std::unique_ptr<pel_waysystem::TBorderEdges> mEdges;
  std::unique_ptr<pel_waysystem::TBorderVertexSearch> mBorderSearch;  // made by the load
  // The walkable triangles joined for the search of borders beyond the
  // border-vertex table; made by the load of such a border.
  std::unique_ptr<pel_waysystem::TMeshWaySearch> mMesh;
  void MakeBorderSearch();
};
