/*
 * Answers containment, crossing and nearest-point questions for polygon lists and triangles.
 * Polygon containment counts the crossings of a leftward ray, and one parity flag runs through a
 * whole list, so a hole cancels the ring around it. The walkable segment test goes in stages: a
 * verdict edge by edge, then the midpoint, then the pieces gathered along the way, and an earlier
 * stage can settle the answer. The triangle containment tests share barycentric weights and the
 * area cached in the triangle, which is why they take it by mutable reference.
 */
#include "actions/waysystem/PolygonGeometry.h"

#include "actions/waysystem/internal/SegmentRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sign of (p - k) x (l - k) as -1, 0, 1; exact for all int32 coordinates.
int Side(const TPoint& p, const TPoint& k, const TPoint& l) {
  // A difference of two int32 values can need 33 bits, so a product of two can pass the int64
  // range; hence 64-bit differences and 128-bit products.
  const __int128 cross = static_cast<__int128>(int64_t{p.x} - k.x) * (int64_t{l.y} - k.y) -
                         static_cast<__int128>(int64_t{p.y} - k.y) * (int64_t{l.x} - k.x);
  return (cross > 0) - (cross < 0);
}

// The ray test of one polygon: toggles `inside` for every edge the leftward
// ray from (x, y) crosses.
void ToggleByRay(int32_t x, int32_t y, const TPointList& polygon, bool& inside) {
  const size_t n = polygon.size();
  // The last point joins back to point 0. A ring that repeats its first point at the end only adds
  // an edge of zero height, which never toggles.
  for (size_t j = 0; j < n; ++j)
    if (pel_waysystem::RayTogglesAt(polygon[j], polygon[j + 1 < n ? j + 1 : 0], x, y)) inside = !inside;
}

// Doubled signed area truncated toward zero, halved, cached in the triangle.
double TriangleArea(TWalkTriangle& t) {
  if (!t.areaKnown) {
    // Corners (0,0), (3,0), (0,3) give d = 9 and area 4.5; the opposite winding gives -4.5. The
    // corners must stay fixed once the area is cached, since later calls do not work it out again.
    const double d = (t.x[2] - t.x[1]) * t.y[0] - t.y[1] * t.x[2] + (t.y[1] - t.y[2]) * t.x[0] + t.x[1] * t.y[2];
    t.area = std::trunc(d) * 0.5;
    t.areaKnown = true;
  }
  return t.area;
}

// Barycentric coordinates (s, t, 1 - s - t) of the point; false for a
// triangle of area 0.
bool Barycentric(TWalkTriangle& tri, const TPoint& point, double& s, double& t) {
  const double area = TriangleArea(tri);
  if (area == 0) return false;
  const double px = point.x;
  const double py = point.y;
  // s weighs corner 1 and t corner 2, leaving 1 - s - t for corner 0. The area keeps its sign, so
  // both windings give the same weights. With corners (0,0), (3,0), (0,3) and point (1,1), s = t =
  // 3/9.
  s = (tri.y[0] * tri.x[2] - tri.x[0] * tri.y[2] + (tri.y[2] - tri.y[0]) * px + (tri.x[0] - tri.x[2]) * py) /
      (2 * area);
  t = (tri.x[0] * tri.y[1] - tri.y[0] * tri.x[1] + (tri.y[0] - tri.y[1]) * px + (tri.x[1] - tri.x[0]) * py) /
      (2 * area);
  return true;
}

}  // namespace

bool IsPointInWalkableArea(int32_t x, int32_t y, const TPolygonList& polygons) {
  bool inside = false;
  for (size_t i = 0; i < polygons.GetCount(); ++i) ToggleByRay(x, y, *polygons.Get(i), inside);
  return inside;
}

bool IsPointInPolygonByRay(int32_t x, int32_t y, const TPointList& polygon) {
  bool inside = false;
  ToggleByRay(x, y, polygon, inside);
  return inside;
}

bool SegmentsIntersect(const TPoint& a, const TPoint& b, const TPoint& e, const TPoint& f) {
  return Side(e, a, b) != Side(f, a, b) && Side(a, e, f) != Side(b, e, f);
}

bool SegmentCrossesPolygons(const TPoint& p, const TPoint& q, const TPolygonList& polygons) {
  for (size_t i = 0; i < polygons.GetCount(); ++i) {
    const TPointList& polygon = *polygons.Get(i);
    const size_t n = polygon.size();
    // n is unsigned, so n - 1 below would wrap around for an empty polygon.
    if (n == 0) continue;
    if (SegmentsIntersect(p, q, polygon[n - 1], polygon[0])) return true;
    for (size_t j = 0; j + 1 < n; ++j)
      if (SegmentsIntersect(p, q, polygon[j], polygon[j + 1])) return true;
  }
  return false;
}

bool IsSegmentInWalkableArea(double ax, double ay, double bx, double by, const TPolygonList& polygons) {
  const double fx = bx - ax;
  const double fy = by - ay;
  const double g = std::sqrt(fx * fx + fy * fy);
  // A segment of zero length gets the direction (0, 0) instead of a division by zero.
  const double h = g > 0 ? fx / g : 0;
  const double l = g > 0 ? fy / g : 0;
  pel_waysystem::TSegmentPieces pieces;
  pieces.Begin(ax, ay, bx, by);
  for (size_t i = 0; i < polygons.GetCount(); ++i) {
    const TPointList& polygon = *polygons.Get(i);
    const size_t n = polygon.size();
    for (size_t j = 0; j < n; ++j) {
      const TPoint& p = polygon[j];
      const TPoint& q = polygon[j + 1 < n ? j + 1 : 0];
      pieces.NoteEdge(p, q);
      const auto verdict = pel_waysystem::SegmentEdgeVerdict(p, q, ax, ay, bx, by, g, h, l);
      if (verdict != pel_waysystem::EEdgeVerdict::None) return verdict == pel_waysystem::EEdgeVerdict::Inside;
    }
  }
  const TPoint mid = pel_waysystem::SegmentMidpoint(ax, ay, bx, by);
  if (!IsPointInWalkableArea(mid.x, mid.y, polygons)) return false;
  // Runs only after the loops above have noted every edge. The callback takes doubled coordinates,
  // so a point at x = 2.5 arrives exactly, as 5.
  return pieces.AllInside([&](int64_t x2, int64_t y2) {
    pel_waysystem::THalfPointRay ray{x2, y2};
    for (size_t i = 0; i < polygons.GetCount() && !ray.onBorder; ++i) {
      const TPointList& polygon = *polygons.Get(i);
      const size_t n = polygon.size();
      for (size_t j = 0; j < n; ++j) ray.Add(polygon[j], polygon[j + 1 < n ? j + 1 : 0]);
    }
    return ray.onBorder || ray.inside;
  });
}

bool TriangleContainsPoint(TWalkTriangle& triangle, const TPoint& point) {
  double s = 0, t = 0;
  if (!Barycentric(triangle, point, s, t)) return false;
  return s >= 0 && t >= 0 && 1 - s - t >= 0;
}

bool TriangleContainsPointTolerant(TWalkTriangle& triangle, const TPoint& point) {
  double s = 0, t = 0;
  if (!Barycentric(triangle, point, s, t)) return false;
  // The margin grows with the triangle: for (0,0), (10,0), (0,10) the point (-1,5) has s = -0.1
  // and passes here, though the strict test refuses it.
  return s >= -0.2 && t >= -0.2 && 1 - s - t >= -0.2;
}

TPointF ClosestPointOnTriangle(const TWalkTriangle& tri, const TPoint& point) {
  // The region method for the distance of a point to a triangle (Eberly):
  // minimise over p0 + s e0 + t e1 with s, t >= 0, s + t <= 1.
  const float p0x = static_cast<float>(tri.x[0]), p0y = static_cast<float>(tri.y[0]);
  const float e0x = static_cast<float>(tri.x[1]) - p0x, e0y = static_cast<float>(tri.y[1]) - p0y;
  const float e1x = static_cast<float>(tri.x[2]) - p0x, e1y = static_cast<float>(tri.y[2]) - p0y;
  const float qx = p0x - static_cast<float>(point.x), qy = p0y - static_cast<float>(point.y);
  const float a = e0x * e0x + e0y * e0y;
  const float b = e0x * e1x + e0y * e1y;
  const float c = e1x * e1x + e1y * e1y;
  const float d = e0x * qx + e0y * qy;
  const float e = e1x * qx + e1y * qy;
  const float det = a * c - b * b;
  // s and t are still scaled by det here, so the region is chosen by signs and sums alone; only
  // the inside case divides by det.
  float s = b * e - c * d;
  float t = b * d - a * e;
  auto ratio = [](float numer, float denom) { return denom > 0 ? numer / denom : 0.0f; };
  // The clamped projection onto edge p0-p1 (t = 0) or p0-p2 (s = 0).
  auto onEdge0 = [&] { return d >= 0 ? 0.0f : (-d >= a ? 1.0f : ratio(-d, a)); };
  auto onEdge1 = [&] { return e >= 0 ? 0.0f : (-e >= c ? 1.0f : ratio(-e, c)); };
  if (s + t <= det) {
    if (s < 0) {
      if (t < 0) {  // beyond p0
        // d < 0 means that moving from p0 towards p1 comes nearer to the point. Otherwise edge
        // p0-p2 is tried, and its clamp falls back to p0 when e >= 0.
        if (d < 0) {
          t = 0;
          s = onEdge0();
        } else {
          s = 0;
          t = onEdge1();
        }
      } else {  // beyond edge p0-p2
        s = 0;
        t = onEdge1();
      }
    } else if (t < 0) {  // beyond edge p0-p1
      t = 0;
      s = onEdge0();
    } else {  // inside
      const float inv = det > 0 ? 1.0f / det : 0.0f;
      s *= inv;
      t *= inv;
    }
  } else {
    // The squared length of edge p1-p2.
    const float edgeDenom = a - 2 * b + c;
    if (s < 0) {  // beyond p2
      const float tmp0 = b + d, tmp1 = c + e;
      // True when moving from p2 towards p1 comes nearer; otherwise the nearest point is on edge
      // p0-p2.
      if (tmp1 > tmp0) {
        const float numer = tmp1 - tmp0;
        s = numer >= edgeDenom ? 1.0f : ratio(numer, edgeDenom);
        t = 1 - s;
      } else {
        s = 0;
        t = tmp1 <= 0 ? 1.0f : (e >= 0 ? 0.0f : ratio(-e, c));
      }
    } else if (t < 0) {  // beyond p1
      const float tmp0 = b + e, tmp1 = a + d;
      if (tmp1 > tmp0) {
        const float numer = tmp1 - tmp0;
        t = numer >= edgeDenom ? 1.0f : ratio(numer, edgeDenom);
        s = 1 - t;
      } else {
        t = 0;
        s = tmp1 <= 0 ? 1.0f : (d >= 0 ? 0.0f : ratio(-d, a));
      }
    } else {  // beyond edge p1-p2
      // Position along the edge from p2 (s = 0) to p1 (s = 1), times edgeDenom. For (0,0), (10,0),
      // (0,10) and point (10,10), numer = 100 and edgeDenom = 200, which gives (5,5).
      const float numer = c + e - b - d;
      if (numer <= 0) {
        s = 0;
        t = 1;
      } else {
        s = numer >= edgeDenom ? 1.0f : ratio(numer, edgeDenom);
        t = 1 - s;
      }
    }
  }
  return TPointF{p0x + s * e0x + t * e1x, p0y + s * e0y + t * e1y};
}

bool pel_waysystem::RayTogglesAt(const TPoint& p, const TPoint& q, int32_t x, int32_t y) {
  // The height test is half-open, so a corner at the ray's height counts once: at y = 5, edge
  // (0,0)-(0,5) passes it and (0,5)-(0,10) does not. Horizontal edges never pass.
  return ((p.y < y && q.y >= y) || (q.y < y && p.y >= y)) && (x >= p.x || x >= q.x) &&
         SegmentsIntersect(p, q, TPoint(x, y), TPoint(kRayLeftEnd, y));
}


void pel_waysystem::THalfPointRay::Add(const TPoint& p, const TPoint& q) {
  // The caller's inner loop goes on to the end of the polygon after a border hit, so later edges
  // must leave the result alone.
  if (onBorder) return;
  const int64_t px = 2 * int64_t{p.x}, py = 2 * int64_t{p.y}, qx = 2 * int64_t{q.x}, qy = 2 * int64_t{q.y};
  const int side = Orientation(px, py, qx, qy, x2, y2);
  // side == 0 only puts the point on the edge's endless line; the box test keeps it between the
  // two ends.
  if (side == 0 && std::min(px, qx) <= x2 && x2 <= std::max(px, qx) && std::min(py, qy) <= y2 &&
      y2 <= std::max(py, qy)) {
    onBorder = true;
    return;
  }
  // Half-open again, but here a corner at exactly y2 goes with the smaller y values. Horizontal
  // edges drop out too, so qy and py differ below.
  if ((py > y2) == (qy > y2)) return;
  // Walking the edge towards larger y, the point lies right of it when the
  // crossing is left of the point; the ray's end must not lie right of it.
  const int up = qy > py ? 1 : -1;
  if (side * up >= 0) return;
  if (Orientation(px, py, qx, qy, 2 * int64_t{kRayLeftEnd}, y2) * up < 0) return;
  inside = !inside;
}
