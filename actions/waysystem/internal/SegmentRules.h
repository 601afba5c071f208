// The per-edge steps of the walkable-area segment test, shared by the plain
// polygon-list form and the way system's edge table (which skips edges that
// cannot decide), so both answer alike.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/Geometry.h"

namespace pel_waysystem {

enum class EEdgeVerdict { None, Inside, Blocked };

// The side of the point (px, py), relative to A, of the line from A in the
// direction (fx, fy): the sign of the cross product, exact for integer
// coordinates. The across-coordinate over the unit direction rounds, and an
// edge that only touches the line at one end (at a vertex the segment ends
// on or passes) must not come out as cutting it.
inline int SideOfLine(double px, double py, double fx, double fy, double across) {
  constexpr double kExact = 67108864.0;  // 2^26: products below 2^52, their difference exact
  const bool integral = px == std::trunc(px) && py == std::trunc(py) && fx == std::trunc(fx) && fy == std::trunc(fy);
  if (!integral) return (across > 0) - (across < 0);
  if (std::fabs(px) < kExact && std::fabs(py) < kExact && std::fabs(fx) < kExact && std::fabs(fy) < kExact) {
    const double cross = py * fx - px * fy;
    return (cross > 0) - (cross < 0);
  }
  // int32 coordinates: differences of 33 bits, products of 66.
  const __int128 cross = static_cast<__int128>(static_cast<int64_t>(py)) * static_cast<int64_t>(fx) -
                         static_cast<__int128>(static_cast<int64_t>(px)) * static_cast<int64_t>(fy);
  return (cross > 0) - (cross < 0);
}

// Whether a coordinate is an integer within 2^24 of 0: for a segment and
// edges all of such points the differences stay below 2^26, where
// SideOfLine takes the plain cross product.
inline bool IsSmallIntegral(double v) {
  return std::fabs(v) <= 16777216.0 && static_cast<double>(static_cast<int32_t>(v)) == v;
}

// For small integral points (IsSmallIntegral): whether edge P-Q cannot
// decide the segment from A in the direction (fx, fy), by the sides of the
// segment's line its ends lie on: both on one side, or one on the line and
// the other off it. SegmentEdgeVerdict<true> gives None for such an edge
// (an edge the segment lies on has both ends on the line); the test needs
// neither the segment's length nor its direction.
inline bool CannotDecideSmall(const TPoint& p, const TPoint& q, double ax, double ay, double fx, double fy) {
  const double cp = (p.y - ay) * fx - (p.x - ax) * fy, cq = (q.y - ay) * fx - (q.x - ax) * fy;
  const int sp = (cp > 0) - (cp < 0), sq = (cq > 0) - (cq < 0);
  return sp * sq > 0 || (sp * sq == 0 && (sp != 0 || sq != 0));
}

// The segment A-B with length g and unit direction (h, l), against edge P-Q.
// kSmall: A, B, P and Q are all small integral points (IsSmallIntegral):
// the same verdict, the line sides from the cross products alone, the rest
// only for an edge that meets the line.
template <bool kSmall = false>
inline EEdgeVerdict SegmentEdgeVerdict(const TPoint& p, const TPoint& q, double ax, double ay, double bx, double by,
                                       double g, double h, double l) {
  if ((p.x == ax && p.y == ay && q.x == bx && q.y == by) || (q.x == ax && q.y == ay && p.x == bx && p.y == by))
    return EEdgeVerdict::Inside;  // the segment is this edge
  if (g == 0) return EEdgeVerdict::None;  // a point: only the midpoint decides
  const double px = p.x - ax, py = p.y - ay, qx = q.x - ax, qy = q.y - ay;
  const double fx = bx - ax, fy = by - ay;
  int sp, sq;
  if constexpr (kSmall) {
    const double cp = py * fx - px * fy, cq = qy * fx - qx * fy;
    sp = (cp > 0) - (cp < 0);
    sq = (cq > 0) - (cq < 0);
    if (sp * sq > 0 || (sp * sq == 0 && (sp != 0 || sq != 0))) return EEdgeVerdict::None;
  } else {
    sp = SideOfLine(px, py, fx, fy, py * h - px * l);
    sq = SideOfLine(qx, qy, fx, fy, qy * h - qx * l);
  }
  const double tp = py * h - px * l;
  const double tq = qy * h - qx * l;
  const double op = py * l + px * h;
  const double oq = qy * l + qx * h;
  if (sp * sq < 0) {
    const double across = tq - tp;  // both within rounding of the line: it crosses at P
    const double w = across != 0 ? (oq - op) * (0 - tp) / across + op : op;
    if (w >= 0 && w <= g) return EEdgeVerdict::Blocked;  // the edge cuts the segment
  } else if (sp == 0 && sq == 0) {
    // On the segment's line: blocks when it overlaps and reaches beyond an end.
    if ((op >= 0 || oq >= 0) && (op <= g || oq <= g) && (op < 0 || oq < 0 || op > g || oq > g))
      return EEdgeVerdict::Blocked;
  }
  return EEdgeVerdict::None;
}

// The truncated midpoint of A-B, clamped to int32.
inline TPoint SegmentMidpoint(double ax, double ay, double bx, double by) {
  auto clampTrunc = [](double v) {
    v = std::trunc(v);
    return static_cast<int32_t>(v < -2147483648.0 ? -2147483648.0 : (v > 2147483647.0 ? 2147483647.0 : v));
  };
  return TPoint(clampTrunc(ax + (bx - ax) / 2), clampTrunc(ay + (by - ay) / 2));
}

// Whether the leftward ray from (x, y) to x = -10000 toggles at edge P-Q.
bool RayTogglesAt(const TPoint& p, const TPoint& q, int32_t x, int32_t y);

}  // namespace pel_waysystem
