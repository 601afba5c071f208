// The way system's border edges in one flat table with their bounding boxes
// and a uniform grid of cells over them, for the segment and point tests of
// the path searches: the same answers as the polygon-list functions, with
// only the edges that can decide looked at (those within a pixel of the
// segment, those in the ray's row of cells). Rebuilt on every load; the
// queries use a scratch stamp table, so one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "actions/waysystem/internal/SegmentRules.h"
#include "foundation/Geometry.h"

namespace pel_waysystem {

class TBorderEdges {
 public:
  // Edges in the order the polygon-list functions walk them.
  void Build(const TPolygonList& polygons);
  size_t GetCount() const { return mEdges.size(); }
  // Edge entries the segment and point tests have looked at so far: a
  // measure of work (a segment's midpoint test scans a row of the grid).
  uint64_t GetWork() const { return mWork; }

 private:
  void BuildGrid();

 public:

  // The edges that last blocked a run of related segment tests (from one
  // point, to one point), most recent first, tried before the others.
  struct TLikelyBlockers {
    std::array<int32_t, 4> edges{-1, -1, -1, -1};
  };

  // IsSegmentInWalkableArea, SegmentCrossesPolygons, IsPointInWalkableArea.
  // A segment that is no border edge is blocked by any edge that blocks it
  // (only a segment lying on an edge can be let through by one), so the
  // test stops at the first; `likely` names edges to try first and learns
  // the one found.
  bool SegmentInWalkableArea(double ax, double ay, double bx, double by) const;
  bool SegmentInWalkableArea(double ax, double ay, double bx, double by, TLikelyBlockers& likely) const;
  bool SegmentCrosses(const TPoint& p, const TPoint& q) const;
  bool PointInWalkableArea(int32_t x, int32_t y) const;

 private:
  // The cells within a pixel of a-b, from a's end on. small: a, b and every
  // edge end are small integral points (the quicker walk, the same cells).
  template <typename Visit>
  void ForCellsNear(double ax, double ay, double bx, double by, bool small, Visit&& visit) const;
  // The edges in the cells within a pixel of a-b, each once, unordered.
  void Candidates(double ax, double ay, double bx, double by) const;
  // A fresh mark for the edges one query has looked at.
  uint32_t NextStamp() const;
  // Whether a-b is a border edge, in either direction (none is longer
  // than the longest).
  bool IsEdge(double ax, double ay, double bx, double by) const;
  // The ray test over the row of cells that holds the point.
  bool PointTestByRow(int32_t x, int32_t y) const;
  // Whether the segment and every edge are at small integral points
  // (IsSmallIntegral): the quicker form of the edge verdict holds.
  bool IsSmall(double ax, double ay, double bx, double by) const {
    return mSmall && IsSmallIntegral(ax) && IsSmallIntegral(ay) && IsSmallIntegral(bx) && IsSmallIntegral(by);
  }
  // A segment of small integral points in integers (defined with the tests).
  struct TSmallSegment;
  // The full test; `blocker` gets the edge that blocked, else -1. small:
  // the segment in integers when IsSmall holds, else null.
  bool SegmentTest(double ax, double ay, double bx, double by, int32_t& blocker) const;
  bool SegmentTest(double ax, double ay, double bx, double by, const TSmallSegment* small, int32_t& blocker) const;
  // Where no edge decides: the truncated midpoint, then the pieces between
  // the vertices the segment passes (mPieces, noted by the test).
  bool MidpointAndPiecesInside(double ax, double ay, double bx, double by) const;
  // The exact ray test of a point in doubled coordinates: inside or on the
  // border.
  bool HalfPointInside(int64_t x2, int64_t y2) const;

  // An edge with its box: what a test looks at, side by side.
  struct TEdge {
    TPoint p, q;
    int32_t minX, maxX, minY, maxY;
  };
  // The straight walk of SegmentTest over the cells for small points: the
  // first edge that decides a-b, else -1; notes the pieces' vertices.
  int32_t FirstDecidingSmall(const TSmallSegment& s, double ax, double ay, double bx, double by) const;

  std::vector<TEdge> mEdges;
  // The ends of an edge in doubles, for the walk's side tests of small
  // points (exact there: products below 2^51).
  struct TEdgeEnds {
    double px, py, qx, qy;
  };
  std::vector<std::pair<uint64_t, uint64_t>> mEdgeKeys;  // per edge, lower end first
  std::vector<uint32_t> mEdgeHash;                       // edge + 1 by key, 0 free
  double mLongestEdge2 = 0;                              // the largest squared length of an edge
  bool mSmall = true;                                    // every edge end IsSmallIntegral
  // The grid: cell (cx, cy) holds the edges within a pixel of it; row cy
  // holds every edge whose y range meets the row.
  bool mGridded = false;
  double mOriginX = 0, mOriginY = 0, mCellW = 1, mCellH = 1;
  double mInverseCellW = 1;  // 1 / mCellW
  int32_t mColumns = 0, mRows = 0;
  std::vector<uint32_t> mCellStart, mCellEdges, mRowStart, mRowEdges;
  std::vector<TEdgeEnds> mCellEnds;  // the ends of each of mCellEdges, side by side
  // Whether the points of a cell without edges are walkable (the low bit)
  // and the work of the test that found it plus one (the rest); 0 not
  // known yet. Every point of such a cell answers alike (the ray's parity
  // only changes across an edge) when the grid lies right of the rays' left
  // end (mCellsShareAnswers).
  bool mCellsShareAnswers = false;
  mutable std::vector<uint32_t> mCellAnswer;
  mutable std::vector<uint32_t> mStamp;
  mutable uint32_t mStampValue = 0;
  mutable uint64_t mWork = 0;
  mutable std::vector<uint32_t> mFound;
  mutable TSegmentPieces mPieces;
};

}  // namespace pel_waysystem
