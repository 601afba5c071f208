// The per-edge steps of the walkable-area segment test, shared by the plain
// polygon-list form and the way system's edge table (which skips edges that
// cannot decide), so both answer alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

// Whether v is an integer an int32 holds.
inline bool IsInt32Value(double v) {
  return v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(v)) == v;
}

// Sign of (b - a) x (c - a), exact for int32 points.
inline int Orientation(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  const __int128 cross = static_cast<__int128>(bx - ax) * (cy - ay) - static_cast<__int128>(by - ay) * (cx - ax);
  return (cross > 0) - (cross < 0);
}

// The sides of A and B of the line through edge P-Q, exactly; false when A
// or B is not integral (kSmall: all are small integral points).
template <bool kSmall>
inline bool EndSidesOfEdge(const TPoint& p, const TPoint& q, double ax, double ay, double bx, double by, int& sa,
                           int& sb) {
  if constexpr (kSmall) {
    const double ex = double{1} * q.x - p.x, ey = double{1} * q.y - p.y;
    const double ca = ex * (ay - p.y) - ey * (ax - p.x), cb = ex * (by - p.y) - ey * (bx - p.x);
    sa = (ca > 0) - (ca < 0);
    sb = (cb > 0) - (cb < 0);
    return true;
  } else {
    if (!IsInt32Value(ax) || !IsInt32Value(ay) || !IsInt32Value(bx) || !IsInt32Value(by)) return false;
    sa = Orientation(p.x, p.y, q.x, q.y, static_cast<int64_t>(ax), static_cast<int64_t>(ay));
    sb = Orientation(p.x, p.y, q.x, q.y, static_cast<int64_t>(bx), static_cast<int64_t>(by));
    return true;
  }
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
    // For integral ends the sides of A and B of the edge's line say exactly
    // where the edge meets the segment: strictly between them it cuts it;
    // where A or B lies on the edge the segment only ends on the border
    // (the crossing's along-coordinate would come out a rounding either side
    // of that end), and the pieces of the segment decide.
    int sa = 0, sb = 0;
    if (EndSidesOfEdge<kSmall>(p, q, ax, ay, bx, by, sa, sb))
      return sa * sb < 0 ? EEdgeVerdict::Blocked : EEdgeVerdict::None;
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

// The ray test of a point given in doubled coordinates (the midpoint of two
// integral points), exact: every edge that may matter is added; a point on
// an edge is on the border. The ray crosses an edge by the half-open rule
// (one end strictly above the point's line, the other not), so a point off
// the border gets the answer of every point near it.
struct THalfPointRay {
  int64_t x2 = 0, y2 = 0;
  bool onBorder = false;
  bool inside = false;
  void Add(const TPoint& p, const TPoint& q);
};

// The border vertices on the inside of a segment (between its ends, not on
// them) cut it into pieces. No edge crosses a piece where no edge blocks
// the segment, so each piece lies wholly inside the area, outside it, or
// on an edge; its midpoint tells which. A segment through two vertices of
// a hole, say, has its middle piece in the hole.
class TSegmentPieces {
 public:
  // Starts a segment; vertices are noted only when its ends are integral.
  void Begin(double ax, double ay, double bx, double by) {
    if (IsInt32Value(ax) && IsInt32Value(ay) && IsInt32Value(bx) && IsInt32Value(by))
      return BeginIntegral(static_cast<int64_t>(ax), static_cast<int64_t>(ay), static_cast<int64_t>(bx),
                           static_cast<int64_t>(by));
    mTouched.clear();
    mCovered.clear();
    mOn = false;
  }
  // The same for ends known to be int32 points.
  void BeginIntegral(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    mTouched.clear();
    mCovered.clear();
    mOn = ax != bx || ay != by;
    mAx = ax, mAy = ay, mBx = bx, mBy = by;
  }
  // Notes the ends of edge P-Q that lie on the segment's inside, and the
  // stretch of the segment the edge covers when it lies on its line (a
  // piece there is on the border). pOn and qOn: whether P and Q lie on the
  // segment's line, as the caller found exactly.
  void NoteEdge(const TPoint& p, const TPoint& q, bool pOn, bool qOn) {
    if (!mOn) return;
    if (pOn) Note(p);
    if (qOn) Note(q);
    if (pOn && qOn && p != q) {
      const __int128 u = Along(p), w = Along(q);
      const __int128 lo = u < w ? u : w, hi = u < w ? w : u;
      if (hi > 0 && lo < Along(mBx, mBy)) mCovered.emplace_back(lo, hi);
    }
  }
  void NoteEdge(const TPoint& p, const TPoint& q) {
    if (!mOn) return;
    NoteEdge(p, q, Orientation(mAx, mAy, mBx, mBy, p.x, p.y) == 0, Orientation(mAx, mAy, mBx, mBy, q.x, q.y) == 0);
  }
  // Whether every piece is inside the area or on the border, by
  // `inside(x2, y2)` of its midpoint in doubled coordinates (not asked for a
  // piece an edge covers). True at once without a noted vertex (the
  // segment's own midpoint test stands).
  template <typename Inside>
  bool AllInside(Inside&& inside) {
    if (mTouched.empty()) return true;
    std::sort(mTouched.begin(), mTouched.end(),
              [&](const TPoint& a, const TPoint& b) { return Along(a) < Along(b); });
    mTouched.erase(std::unique(mTouched.begin(), mTouched.end()), mTouched.end());
    std::sort(mCovered.begin(), mCovered.end());
    // Every covering edge's ends on the inside are noted, so a piece lies
    // within a covered stretch or meets none.
    size_t cover = 0;
    __int128 coveredTo = 0;  // the covered stretches that start at or before the piece reach this far
    auto covered = [&](__int128 from, __int128 to) {
      for (; cover < mCovered.size() && mCovered[cover].first <= from; ++cover)
        coveredTo = std::max(coveredTo, mCovered[cover].second);
      return coveredTo >= to;
    };
    int64_t x = mAx, y = mAy;
    __int128 from = 0;
    for (size_t k = 0; k <= mTouched.size(); ++k) {
      const int64_t nx = k < mTouched.size() ? mTouched[k].x : mBx, ny = k < mTouched.size() ? mTouched[k].y : mBy;
      const __int128 to = Along(nx, ny);
      if (!covered(from, to) && !inside(x + nx, y + ny)) return false;
      x = nx, y = ny, from = to;
    }
    return true;
  }

 private:
  void Note(const TPoint& v) {
    const __int128 along = Along(v);
    if (along > 0 && along < Along(mBx, mBy)) mTouched.push_back(v);
  }
  __int128 Along(int64_t x, int64_t y) const {
    return static_cast<__int128>(x - mAx) * (mBx - mAx) + static_cast<__int128>(y - mAy) * (mBy - mAy);
  }
  __int128 Along(const TPoint& v) const { return Along(v.x, v.y); }

  bool mOn = false;
  int64_t mAx = 0, mAy = 0, mBx = 0, mBy = 0;
  std::vector<TPoint> mTouched;
  std::vector<std::pair<__int128, __int128>> mCovered;  // along-stretches of edges on the line
};

}  // namespace pel_waysystem
