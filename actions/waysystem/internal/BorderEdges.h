// The way system's border edges in one flat table with their bounding boxes
// and a uniform grid of cells over them, for the segment and point tests of
// the path searches: the same answers as the polygon-list functions, with
// only the edges that can decide looked at (those within a pixel of the
// segment, those in the ray's row of cells). Rebuilt on every load; the
// queries use a scratch stamp table, so one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

namespace pel_waysystem {

class TBorderEdges {
 public:
  // Edges in the order the polygon-list functions walk them.
  void Build(const TPolygonList& polygons);
  size_t GetCount() const { return mP.size(); }

 private:
  void BuildGrid();

 public:

  // IsSegmentInWalkableArea, SegmentCrossesPolygons, IsPointInWalkableArea.
  bool SegmentInWalkableArea(double ax, double ay, double bx, double by) const;
  bool SegmentCrosses(const TPoint& p, const TPoint& q) const;
  bool PointInWalkableArea(int32_t x, int32_t y) const;

 private:
  template <typename Visit>
  void ForCellsNear(double ax, double ay, double bx, double by, Visit&& visit) const;
  // The edges in the cells within a pixel of a-b, each once, unordered.
  void Candidates(double ax, double ay, double bx, double by) const;

  std::vector<TPoint> mP, mQ;
  std::vector<int32_t> mMinX, mMaxX, mMinY, mMaxY;
  // The grid: cell (cx, cy) holds the edges within a pixel of it; row cy
  // holds every edge whose y range meets the row.
  bool mGridded = false;
  double mOriginX = 0, mOriginY = 0, mCellW = 1, mCellH = 1;
  int32_t mColumns = 0, mRows = 0;
  std::vector<uint32_t> mCellStart, mCellEdges, mRowStart, mRowEdges;
  mutable std::vector<uint32_t> mStamp;
  mutable uint32_t mStampValue = 0;
  mutable std::vector<uint32_t> mFound;
};

}  // namespace pel_waysystem
