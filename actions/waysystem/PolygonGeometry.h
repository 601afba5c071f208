// Plane geometry of walkable areas, interaction areas and directions: point
// lists split into polygons at the separator point, containment, crossing and
// segment tests over polygon lists, point-in-triangle tests over the way
// system's triangles and the screen direction of a vector.
//
// Coordinates are scene or screen pixels, y pointing down. Everything here is
// a free function without state; the only thing kept is the area a triangle
// caches on its first containment test (TWalkTriangle). Any thread, as long as
// one triangle is not tested from two threads at once.
#pragma once

#include <cstdint>

#include "foundation/Geometry.h"

// The left end of the horizontal rays of the integer containment tests.
inline constexpr int32_t kRayLeftEnd = -10000;

struct TPointF {
  float x = 0;
  float y = 0;
};

// A triangle of the walkable area: three points in the triangulation's order
// (counter-clockwise with y up) and the halved truncated doubled area, worked
// out by the first containment test and kept.
struct TWalkTriangle {
  double x[3] = {0, 0, 0};
  double y[3] = {0, 0, 0};
  double area = 0;
  bool areaKnown = false;
};

// IsPointInPolygon and IsPointInPolygons, the sorted-crossing tests, are in
// foundation/Geometry.h (the scene's hit and action areas use them too).
// Even-odd count of the edges a ray from (x, y) to (-10000, y) crosses, over
// every polygon of the list / over one polygon.
bool IsPointInWalkableArea(int32_t x, int32_t y, const TPolygonList& polygons);
bool IsPointInPolygonByRay(int32_t x, int32_t y, const TPointList& polygon);
// Sign-of-cross-product test: touching counts when the other side test
// differs too; collinear segments never meet. Exact for any int32 input.
bool SegmentsIntersect(const TPoint& a, const TPoint& b, const TPoint& e, const TPoint& f);
// Whether p-q meets an edge of a polygon (closing edges included).
bool SegmentCrossesPolygons(const TPoint& p, const TPoint& q, const TPolygonList& polygons);
// No edge cuts the segment or overlaps it reaching beyond its ends, its
// midpoint (truncated) is in the walkable area, and so is each piece between
// the border vertices it passes (or the piece lies on an edge); a segment
// that is an edge is inside at once. An edge that meets an integral segment
// only at one of its ends (the end lies on the edge) does not cut it.
bool IsSegmentInWalkableArea(double ax, double ay, double bx, double by, const TPolygonList& polygons);
// Barycentric containment (edges included); the tolerant form lets each
// coordinate go down to -0.2. A triangle of truncated doubled area 0 contains
// nothing.
bool TriangleContainsPoint(TWalkTriangle& triangle, const TPoint& point);
bool TriangleContainsPointTolerant(TWalkTriangle& triangle, const TPoint& point);
// The triangle's point nearest to `point`.
TPointF ClosestPointOnTriangle(const TWalkTriangle& triangle, const TPoint& point);
// GetDirectionAngle (the direction of a screen vector) is in
// foundation/Geometry.h, where the scene's interaction uses it too.
