// Constrained Delaunay triangulation of one walkable polygon with its holes,
// on integer pixel coordinates with exact orientation and in-circle tests.
//
// The outline and every hole are closed rings whose edges become constrained
// edges. The walkable triangles are those inside the outline and outside
// every hole: a hole inside a hole (an island) stays unwalkable. Holes of one
// point add a vertex, holes of two points a constrained slit; neither takes
// area away. A ring edge that passes exactly through another vertex is split
// there. Refused, with a text that says why: repeated points, edges that
// cross, coordinates beyond +-kTriangulationCoordinateLimit.
//
// Plain functions on caller-owned data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/waysystem/PolygonGeometry.h"
#include "foundation/Error.h"
#include "foundation/Geometry.h"

inline constexpr int32_t kTriangulationCoordinateLimit = 1 << 24;

struct TCdtTriangle {
  // Indices into TCdtResult::points, counter-clockwise (y up).
  std::array<int32_t, 3> v{};
  // Edge i runs from v[i] to v[(i + 1) % 3]: whether it lies on a ring edge.
  std::array<bool, 3> constrained{};
  // The walkable triangle across edge i (an index into
  // TCdtResult::triangles), or -1.
  std::array<int32_t, 3> next{-1, -1, -1};
};

struct TCdtResult {
  // The outline's points, then each hole's, in input order.
  std::vector<TPoint> points;
  std::vector<TCdtTriangle> triangles;  // the walkable ones only
};

TResult<TCdtResult> TriangulatePolygon(const TPointList& outline, const std::vector<const TPointList*>& holes);

// The same, as the way system's triangles (appended to `out`); with
// `indexed`, also as corner indices into `indexed->points`, the
// triangulation's points appended there.
struct TIndexedTriangles {
  std::vector<TPoint> points;
  std::vector<std::array<int32_t, 3>> triangles;
  // Per triangle, the one across each edge (an index into `triangles`), or
  // -1: the triangulation's own neighbours.
  std::vector<std::array<int32_t, 3>> next;
};
TResult<void> TriangulateWalkableArea(const TPointList& outline, const std::vector<const TPointList*>& holes,
                                      std::vector<TWalkTriangle>& out, TIndexedTriangles* indexed = nullptr);
