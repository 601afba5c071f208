#include "actions/waysystem/internal/BorderEdges.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "actions/waysystem/PolygonGeometry.h"
#include "actions/waysystem/internal/KeyOrder.h"
#include "actions/waysystem/internal/SegmentRules.h"

namespace pel_waysystem {

namespace {
// Below this many edges a plain walk over the boxes is quicker than the grid.
constexpr size_t kGridFrom = 48;

uint64_t PointKey(int32_t x, int32_t y) {
  return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
}

std::pair<uint64_t, uint64_t> EdgeKey(uint64_t a, uint64_t b) { return a < b ? std::pair(a, b) : std::pair(b, a); }

size_t EdgeHash(const std::pair<uint64_t, uint64_t>& key) {
  const uint64_t h = key.first * 0x9E3779B97F4A7C15ull ^ (key.second + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h ^ (h >> 29));
}

// floor(q) clamped to [0, count - 1], for q below 2^31 in size; NaN gives 0.
int32_t ClampedCell(double q, int32_t count) {
  if (!(q >= 1)) return 0;
  if (q >= count - 1) return count - 1;
  return static_cast<int32_t>(q);
}

// The same for q worked out with roundings far below a millionth of a cell:
// `unsure` is set where q lies that close to a cell boundary (the exact q
// may lie in the other cell).
int32_t QuickCell(double q, int32_t count, bool& unsure) {
  constexpr double kNear = 1e-6;
  if (!(q >= 0)) return 0;
  const int32_t k = static_cast<int32_t>(q);
  if (k >= count) return count - 1;
  unsure |= std::fabs(q - k - 0.5) > 0.5 - kNear;
  return k;
}

// A segment's length and unit direction, worked out when the first edge
// verdict needs them (most segments are decided without one).
struct TSegmentDirection {
  double fx, fy;
  double g = -1, h = 0, l = 0;
  TSegmentDirection(double dx, double dy) : fx(dx), fy(dy) {}
  void Ensure() {
    if (g >= 0) return;
    g = std::sqrt(fx * fx + fy * fy);
    h = g > 0 ? fx / g : 0;
    l = g > 0 ? fy / g : 0;
  }
};

// The integer a double holds exactly, if it holds one.
bool AsInt32(double v, int32_t& out) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  out = static_cast<int32_t>(v);
  return out == v;
}
}  // namespace

// A segment between small integral points (IsSmallIntegral), with edges of
// such points: every side below comes out exactly in 64 bits (differences
// below 2^26, products below 2^51).
struct TBorderEdges::TSmallSegment {
  TSmallSegment(double x0, double y0, double x1, double y1)
      : ax(static_cast<int64_t>(x0)), ay(static_cast<int64_t>(y0)), bx(static_cast<int64_t>(x1)),
        by(static_cast<int64_t>(y1)), fx(bx - ax), fy(by - ay), across(ay * fx - ax * fy),
        minX(static_cast<int32_t>(std::min(ax, bx) - 1)), maxX(static_cast<int32_t>(std::max(ax, bx) + 1)),
        minY(static_cast<int32_t>(std::min(ay, by) - 1)), maxY(static_cast<int32_t>(std::max(ay, by) + 1)) {}
  // The cross product (v - a) x (b - a) as the edge verdict takes it: its
  // sign is the side of the segment's line v lies on.
  int64_t Side(const TPoint& v) const { return v.y * fx - v.x * fy - across; }
  // Whether the box of an edge misses the segment's, widened by a pixel.
  bool Misses(const TEdge& e) const {
    return (e.maxX < minX) | (e.minX > maxX) | (e.maxY < minY) | (e.minY > maxY);
  }
  // Whether P and Q lie strictly on one side of the segment's line: the
  // sign of the product of their sides (in doubles the sign stays exact).
  static bool OneSide(int64_t cp, int64_t cq) { return static_cast<double>(cp) * static_cast<double>(cq) > 0; }
  // For an edge P-Q whose ends lie on either side of the segment's line:
  // whether it cuts the segment, A and B lying on either side of its line
  // (where A or B lies on it, the segment only ends on the border).
  bool CutBy(const TPoint& p, const TPoint& q) const {
    const int64_t ex = int64_t{q.x} - p.x, ey = int64_t{q.y} - p.y;
    const int64_t ca = ex * (ay - p.y) - ey * (ax - p.x), cb = ex * (by - p.y) - ey * (bx - p.x);
    return (ca > 0 && cb < 0) || (ca < 0 && cb > 0);
  }
  bool AtEnd(const TPoint& v) const { return (v.x == ax && v.y == ay) || (v.x == bx && v.y == by); }
  // For an edge with an end on the segment's line (pOn, qOn): notes the
  // vertex there, which may cut the segment into pieces (most are the
  // edges at a segment's own ends, which cut it nowhere); an edge along the
  // line goes to the edge verdict.
  EEdgeVerdict Touching(const TEdge& e, bool pOn, bool qOn, TSegmentPieces& pieces) const {
    if ((pOn && !AtEnd(e.p)) || (qOn && !AtEnd(e.q))) pieces.NoteEdge(e.p, e.q, pOn, qOn);
    return pOn && qOn ? OnLine(e) : EEdgeVerdict::None;
  }
  // The verdict of an edge along the segment's line.
  EEdgeVerdict OnLine(const TEdge& e) const {
    const double dx = static_cast<double>(fx), dy = static_cast<double>(fy);
    const double g = std::sqrt(dx * dx + dy * dy), h = g > 0 ? dx / g : 0, l = g > 0 ? dy / g : 0;
    return SegmentEdgeVerdict<true>(e.p, e.q, static_cast<double>(ax), static_cast<double>(ay),
                                    static_cast<double>(bx), static_cast<double>(by), g, h, l);
  }
  // The verdict of an edge whose ends' sides of the line are cp and cq.
  EEdgeVerdict Verdict(const TEdge& e, int64_t cp, int64_t cq, TSegmentPieces& pieces) const {
    if (cp == 0 || cq == 0) return Touching(e, cp == 0, cq == 0, pieces);
    return CutBy(e.p, e.q) ? EEdgeVerdict::Blocked : EEdgeVerdict::None;
  }

  int64_t ax, ay, bx, by, fx, fy, across;
  int32_t minX, maxX, minY, maxY;
};

void TBorderEdges::Build(const TPolygonList& polygons) {
  mEdges.clear();
  mEdgeKeys.clear();
  mLongestEdge2 = 0;
  mSmall = true;
  for (size_t i = 0; i < polygons.GetCount(); ++i) {
    const TPointList& polygon = *polygons.Get(i);
    const size_t n = polygon.size();
    for (size_t j = 0; j < n; ++j) {
      const TPoint& p = polygon[j];
      const TPoint& q = polygon[j + 1 < n ? j + 1 : 0];
      mEdges.push_back(TEdge{p, q, std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)});
      mEdgeKeys.push_back(EdgeKey(PointKey(p.x, p.y), PointKey(q.x, q.y)));
      const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
      mLongestEdge2 = std::max(mLongestEdge2, dx * dx + dy * dy);
      mSmall = mSmall && IsSmallIntegral(p.x) && IsSmallIntegral(p.y);
    }
  }
  // Open addressing, at most half full.
  size_t slots = 16;
  while (slots < 2 * mEdgeKeys.size()) slots *= 2;
  mEdgeHash.assign(slots, 0);
  for (size_t e = 0; e < mEdgeKeys.size(); ++e) {
    size_t at = EdgeHash(mEdgeKeys[e]) & (slots - 1);
    while (mEdgeHash[at]) at = (at + 1) & (slots - 1);
    mEdgeHash[at] = static_cast<uint32_t>(e + 1);
  }
  BuildGrid();
}

void TBorderEdges::BuildGrid() {
  const size_t n = mEdges.size();
  mGridded = n > kGridFrom;
  mCellStart.clear();
  mCellEdges.clear();
  mCellEnds.clear();
  mRowStart.clear();
  mRowEdges.clear();
  mCellAnswer.clear();
  mCellsShareAnswers = false;
  if (!mGridded) return;
  int32_t minX = mEdges[0].minX, maxX = mEdges[0].maxX, minY = mEdges[0].minY, maxY = mEdges[0].maxY;
  for (size_t e = 1; e < n; ++e) {
    minX = std::min(minX, mEdges[e].minX);
    maxX = std::max(maxX, mEdges[e].maxX);
    minY = std::min(minY, mEdges[e].minY);
    maxY = std::max(maxY, mEdges[e].maxY);
  }
  // Square cells, about one per edge.
  const double width = static_cast<double>(maxX) - minX + 4.0, height = static_cast<double>(maxY) - minY + 4.0;
  const double cell = std::max(1.0, std::sqrt(width * height / static_cast<double>(n)));
  mColumns = static_cast<int32_t>(std::clamp(std::ceil(width / cell), 1.0, 1024.0));
  mRows = static_cast<int32_t>(std::clamp(std::ceil(height / cell), 1.0, 1024.0));
  mOriginX = minX - 2.0;
  mOriginY = minY - 2.0;
  mCellW = width / mColumns;
  mCellH = height / mRows;
  mInverseCellW = 1 / mCellW;
  const int32_t columns = mColumns, rows = mRows;
  // Counted, then filled: the cells each edge meets are walked once and
  // kept in order for the fill.
  std::vector<uint32_t> cellCount(static_cast<size_t>(columns) * rows + 1, 0), rowCount(rows + 1, 0);
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // cell, edge
  hits.reserve(2 * n);
  std::vector<std::pair<int32_t, int32_t>> rowRange(n, {0, -1});
  for (size_t e = 0; e < n; ++e) {
    // An edge of no length (a repeated point) blocks no segment and
    // toggles no ray: only a segment of no length on it is that edge
    // (IsEdge). Repeated points thus cost the tests nothing.
    const TEdge& edge = mEdges[e];
    if (edge.p == edge.q) continue;
    ForCellsNear(edge.p.x, edge.p.y, edge.q.x, edge.q.y, mSmall, [&](size_t cell) {
      ++cellCount[cell];
      hits.emplace_back(static_cast<uint32_t>(cell), static_cast<uint32_t>(e));
    });
    const int32_t r0 = std::clamp(static_cast<int32_t>((edge.minY - mOriginY) / mCellH), 0, rows - 1);
    const int32_t r1 = std::clamp(static_cast<int32_t>((edge.maxY - mOriginY) / mCellH), 0, rows - 1);
    rowRange[e] = {r0, r1};
    for (int32_t r = r0; r <= r1; ++r) ++rowCount[r];
  }
  // Prefix sums: each count becomes the end of its range.
  for (size_t c = 1; c < cellCount.size(); ++c) cellCount[c] += cellCount[c - 1];
  for (size_t r = 1; r < rowCount.size(); ++r) rowCount[r] += rowCount[r - 1];
  mCellEdges.resize(cellCount.back());
  mRowEdges.resize(rowCount.back());
  for (const auto& [cell, e] : hits) mCellEdges[--cellCount[cell]] = e;
  mCellEnds.resize(mCellEdges.size());
  for (size_t k = 0; k < mCellEdges.size(); ++k) {
    const TEdge& edge = mEdges[mCellEdges[k]];
    mCellEnds[k] = TEdgeEnds{static_cast<double>(edge.p.x), static_cast<double>(edge.p.y), static_cast<double>(edge.q.x),
                            static_cast<double>(edge.q.y)};
  }
  // A row's edges from the left (by minX, then by edge): a leftward ray
  // meets no edge that starts right of its point, so the point test stops
  // at the first such. The edges in that order once, each row filled from
  // its end with the last first.
  std::vector<uint32_t> lefts(n), byLeft;
  for (size_t e = 0; e < n; ++e) lefts[e] = static_cast<uint32_t>(mEdges[e].minX) ^ 0x80000000u;
  OrderByKey(lefts, byLeft);
  for (size_t k = n; k-- > 0;) {
    const uint32_t e = byLeft[k];
    for (int32_t r = rowRange[e].first; r <= rowRange[e].second; ++r) mRowEdges[--rowCount[r]] = e;
  }
  // After the fill every count has come down to the start of its range.
  mCellStart = cellCount;
  mRowStart = rowCount;
  mStamp.assign(n, 0);
  mStampValue = 0;
  // Left of every edge the ray counts each edge it crosses (its left end
  // lies beyond them all), so a point's answer changes only across an edge.
  mCellsShareAnswers = mOriginX > kRayLeftEnd;
  if (mCellsShareAnswers) mCellAnswer.assign(static_cast<size_t>(columns) * rows, 0);
}

// Inlined into each walk, so that a walk's loop keeps its figures in
// registers.
template <typename Visit>
[[gnu::always_inline]] inline void TBorderEdges::ForCellsNear(double ax, double ay, double bx, double by, bool small,
                                                              Visit&& visit) const {
  const double minY = std::min(ay, by) - 1, maxY = std::max(ay, by) + 1;
  int32_t r0, r1;
  if (small) {
    r0 = ClampedCell((minY - mOriginY) / mCellH, mRows);
    r1 = ClampedCell((maxY - mOriginY) / mCellH, mRows);
  } else {
    r0 = std::clamp(static_cast<int32_t>(std::floor((minY - mOriginY) / mCellH)), 0, mRows - 1);
    r1 = std::clamp(static_cast<int32_t>(std::floor((maxY - mOriginY) / mCellH)), 0, mRows - 1);
  }
  // The segment's cells over y0 to y1 widened by a pixel.
  auto columns = [&](double y0, double y1, int32_t& c0, int32_t& c1) {
    double x0, x1;
    if (ay == by) {
      x0 = std::min(ax, bx);
      x1 = std::max(ax, bx);
    } else {
      const double t0 = std::clamp((y0 - 1 - ay) / (by - ay), 0.0, 1.0);
      const double t1 = std::clamp((y1 + 1 - ay) / (by - ay), 0.0, 1.0);
      x0 = std::min(ax + t0 * (bx - ax), ax + t1 * (bx - ax));
      x1 = std::max(ax + t0 * (bx - ax), ax + t1 * (bx - ax));
    }
    c0 = std::clamp(static_cast<int32_t>(std::floor((x0 - 1 - mOriginX) / mCellW)), 0, mColumns - 1);
    c1 = std::clamp(static_cast<int32_t>(std::floor((x1 + 1 - mOriginX) / mCellW)), 0, mColumns - 1);
  };
  const double inverseDy = ay != by ? 1 / (by - ay) : 0;
  // The same for small points by multiplications, in cell widths from the
  // grid's left: only an end within a millionth of a cell boundary is
  // worked out by the divisions.
  const double ua = (ax - mOriginX) * mInverseCellW, du = (bx - ax) * mInverseCellW;
  auto quickColumns = [&](double y0, double y1, int32_t& c0, int32_t& c1) {
    double t0 = 0, t1 = 1;
    if (ay != by) {
      t0 = std::clamp((y0 - 1 - ay) * inverseDy, 0.0, 1.0);
      t1 = std::clamp((y1 + 1 - ay) * inverseDy, 0.0, 1.0);
    }
    const double u0 = ua + t0 * du, u1 = ua + t1 * du;
    bool unsure = false;
    c0 = QuickCell(std::min(u0, u1) - mInverseCellW, mColumns, unsure);
    c1 = QuickCell(std::max(u0, u1) + mInverseCellW, mColumns, unsure);
    if (unsure) columns(y0, y1, c0, c1);
  };
  // From a's end on: a test that stops at the first blocking edge mostly
  // finds one near where the segment starts.
  const bool up = ay > by, left = ax > bx;
  for (int32_t i = 0; i <= r1 - r0; ++i) {
    const int32_t r = up ? r1 - i : r0 + i;
    // The row's y range, within the widened segment's.
    const double y0 = std::max(minY, mOriginY + r * mCellH), y1 = std::min(maxY, mOriginY + (r + 1) * mCellH);
    int32_t c0, c1;
    if (small)
      quickColumns(y0, y1, c0, c1);
    else
      columns(y0, y1, c0, c1);
    for (int32_t j = 0; j <= c1 - c0; ++j) {
      const size_t cell = static_cast<size_t>(r) * mColumns + (left ? c1 - j : c0 + j);
      if constexpr (std::is_same_v<decltype(visit(size_t{})), bool>) {
        if (!visit(cell)) return;
      } else {
        visit(cell);
      }
    }
  }
}

uint32_t TBorderEdges::NextStamp() const {
  if (++mStampValue == 0) {
    std::fill(mStamp.begin(), mStamp.end(), 0);
    mStampValue = 1;
  }
  return mStampValue;
}

void TBorderEdges::Candidates(double ax, double ay, double bx, double by) const {
  mFound.clear();
  const uint32_t stamp = NextStamp();
  ForCellsNear(ax, ay, bx, by, IsSmall(ax, ay, bx, by), [&](size_t cell) {
    mWork += mCellStart[cell + 1] - mCellStart[cell];
    for (uint32_t k = mCellStart[cell]; k < mCellStart[cell + 1]; ++k) {
      const uint32_t e = mCellEdges[k];
      if (mStamp[e] == stamp) continue;
      mStamp[e] = stamp;
      mFound.push_back(e);
    }
  });
}

bool TBorderEdges::IsEdge(double ax, double ay, double bx, double by) const {
  const double fx = bx - ax, fy = by - ay;
  if (fx * fx + fy * fy > mLongestEdge2) return false;
  int32_t x0, y0, x1, y1;
  if (!AsInt32(ax, x0) || !AsInt32(ay, y0) || !AsInt32(bx, x1) || !AsInt32(by, y1)) return false;
  const auto key = EdgeKey(PointKey(x0, y0), PointKey(x1, y1));
  const size_t mask = mEdgeHash.size() - 1;
  for (size_t at = EdgeHash(key) & mask; mEdgeHash[at]; at = (at + 1) & mask)
    if (mEdgeKeys[mEdgeHash[at] - 1] == key) return true;
  return false;
}

bool TBorderEdges::SegmentTest(double ax, double ay, double bx, double by, int32_t& blocker) const {
  if (!IsSmall(ax, ay, bx, by)) return SegmentTest(ax, ay, bx, by, nullptr, blocker);
  const TSmallSegment small(ax, ay, bx, by);
  return SegmentTest(ax, ay, bx, by, &small, blocker);
}

bool TBorderEdges::SegmentTest(double ax, double ay, double bx, double by, const TSmallSegment* small,
                               int32_t& blocker) const {
  blocker = -1;
  const double fx = bx - ax;
  const double fy = by - ay;
  const bool point = fx * fx + fy * fy == 0;
  // The length and the unit direction, worked out for the first edge that
  // meets the segment's line.
  TSegmentDirection direction(fx, fy);
  auto edgeVerdict = [&](const TEdge& e) {
    direction.Ensure();
    return SegmentEdgeVerdict(e.p, e.q, ax, ay, bx, by, direction.g, direction.h, direction.l);
  };
  // An edge that decides meets the segment: one pixel of margin covers the
  // rounding of the tests.
  const double minX = std::min(ax, bx) - 1, maxX = std::max(ax, bx) + 1;
  const double minY = std::min(ay, by) - 1, maxY = std::max(ay, by) + 1;
  auto outside = [&](const TEdge& e) {
    if (small) return small->Misses(e);
    return e.maxX < minX || e.minX > maxX || e.maxY < minY || e.minY > maxY;
  };
  if (small)
    mPieces.BeginIntegral(small->ax, small->ay, small->bx, small->by);
  else
    mPieces.Begin(ax, ay, bx, by);
  // kNear: the edge's box is not known to meet the segment's; for small
  // points the sides of its ends come first (most edges near a segment lie
  // wholly on one side of it, whatever their box).
  auto verdict = [&]<bool kNear = false>(const TEdge& e) {
    if (small) {
      const int64_t cp = small->Side(e.p), cq = small->Side(e.q);
      if (TSmallSegment::OneSide(cp, cq)) return EEdgeVerdict::None;
      if (kNear && small->Misses(e)) return EEdgeVerdict::None;
      return small->Verdict(e, cp, cq, mPieces);
    }
    if (kNear && outside(e)) return EEdgeVerdict::None;
    mPieces.NoteEdge(e.p, e.q);
    return edgeVerdict(e);
  };
  const size_t n = mEdges.size();
  if (mGridded) {
    if (point) {
      if (IsEdge(ax, ay, bx, by)) return true;
      const TPoint mid = SegmentMidpoint(ax, ay, bx, by);
      return PointInWalkableArea(mid.x, mid.y);
    }
    // Straight over the cells to the first deciding edge: it blocks unless
    // a-b is itself a border edge, where the first deciding edge in walk
    // order decides. An edge in several cells is looked at in each (most
    // are in one or two of a segment's cells): the same verdict again.
    int32_t found = -1;
    if (small) {
      found = FirstDecidingSmall(*small, ax, ay, bx, by);
    } else {
      ForCellsNear(ax, ay, bx, by, false, [&](size_t cell) {
        const uint32_t end = mCellStart[cell + 1];
        mWork += end - mCellStart[cell];
        for (uint32_t k = mCellStart[cell]; k < end; ++k) {
          const uint32_t e = mCellEdges[k];
          if (verdict.template operator()<true>(mEdges[e]) == EEdgeVerdict::None) continue;
          found = static_cast<int32_t>(e);
          return false;
        }
        return true;
      });
    }
    if (found < 0) return MidpointAndPiecesInside(ax, ay, bx, by);
    if (!IsEdge(ax, ay, bx, by)) {
      blocker = found;
      return false;
    }
    Candidates(ax, ay, bx, by);
    uint32_t first = UINT32_MAX;
    EEdgeVerdict decided = EEdgeVerdict::None;
    for (uint32_t e : mFound) {
      if (e > first || outside(mEdges[e])) continue;
      const EEdgeVerdict v = verdict(mEdges[e]);
      if (v == EEdgeVerdict::None) continue;
      first = e;
      decided = v;
    }
    if (decided == EEdgeVerdict::Blocked) blocker = static_cast<int32_t>(first);
    if (decided != EEdgeVerdict::None) return decided == EEdgeVerdict::Inside;
  } else {
    mWork += n;
    for (size_t e = 0; e < n; ++e) {
      if (outside(mEdges[e])) continue;
      const EEdgeVerdict v = verdict(mEdges[e]);
      if (v == EEdgeVerdict::None) continue;
      if (v == EEdgeVerdict::Blocked) blocker = static_cast<int32_t>(e);
      return v == EEdgeVerdict::Inside;
    }
  }
  return MidpointAndPiecesInside(ax, ay, bx, by);
}

int32_t TBorderEdges::FirstDecidingSmall(const TSmallSegment& s, double ax, double ay, double bx, double by) const {
  // The segment's figures and the tables at hand for the compiler: the
  // loop stores nothing they could alias. The sides in doubles are the
  // exact ones.
  const double fx = static_cast<double>(s.fx), fy = static_cast<double>(s.fy);
  const double across = static_cast<double>(s.across);
  const TEdge* edges = mEdges.data();
  const TEdgeEnds* ends = mCellEnds.data();
  const uint32_t* cellStart = mCellStart.data();
  const uint32_t* cellEdges = mCellEdges.data();
  uint64_t work = 0;
  int32_t found = -1;
  ForCellsNear(ax, ay, bx, by, true, [&](size_t cell) {
    const uint32_t end = cellStart[cell + 1];
    work += end - cellStart[cell];
    for (uint32_t k = cellStart[cell]; k < end; ++k) {
      const TEdgeEnds& d = ends[k];
      const double cp = d.py * fx - d.px * fy - across, cq = d.qy * fx - d.qx * fy - across;
      if (cp * cq > 0) continue;  // both ends on one side
      // An edge across the line cuts the segment or misses it, whatever
      // their boxes; one with an end on the line must come near it.
      const TEdge& e = edges[cellEdges[k]];
      const bool decides = cp != 0 && cq != 0
                               ? s.CutBy(e.p, e.q)
                               : !s.Misses(e) && s.Touching(e, cp == 0, cq == 0, mPieces) != EEdgeVerdict::None;
      if (!decides) continue;
      found = static_cast<int32_t>(cellEdges[k]);
      return false;
    }
    return true;
  });
  mWork += work;
  return found;
}

bool TBorderEdges::MidpointAndPiecesInside(double ax, double ay, double bx, double by) const {
  const TPoint mid = SegmentMidpoint(ax, ay, bx, by);
  if (!PointInWalkableArea(mid.x, mid.y)) return false;
  return mPieces.AllInside([&](int64_t x2, int64_t y2) { return HalfPointInside(x2, y2); });
}

bool TBorderEdges::HalfPointInside(int64_t x2, int64_t y2) const {
  THalfPointRay ray{x2, y2};
  if (!mGridded) {
    for (const TEdge& e : mEdges) ray.Add(e.p, e.q);
    mWork += mEdges.size();
    return ray.onBorder || ray.inside;
  }
  // Every edge that meets the point's line or holds the point is in its row.
  const double row = std::floor((static_cast<double>(y2) / 2 - mOriginY) / mCellH);
  if (row < 0 || row >= mRows) return false;
  const size_t r = static_cast<size_t>(row);
  uint32_t k = mRowStart[r];
  for (; k < mRowStart[r + 1] && 2 * int64_t{mEdges[mRowEdges[k]].minX} <= x2 && !ray.onBorder; ++k) {
    const TEdge& e = mEdges[mRowEdges[k]];
    ray.Add(e.p, e.q);
  }
  mWork += k - mRowStart[r];
  return ray.onBorder || ray.inside;
}

bool TBorderEdges::SegmentInWalkableArea(double ax, double ay, double bx, double by) const {
  int32_t blocker;
  return SegmentTest(ax, ay, bx, by, blocker);
}

bool TBorderEdges::SegmentInWalkableArea(double ax, double ay, double bx, double by, TLikelyBlockers& likely) const {
  auto& edges = likely.edges;
  const bool isSmall = IsSmall(ax, ay, bx, by);
  const TSmallSegment small = isSmall ? TSmallSegment(ax, ay, bx, by) : TSmallSegment(0, 0, 0, 0);
  if (edges[0] >= 0) {
    TSegmentDirection direction(bx - ax, by - ay);
    for (size_t k = 0; k < edges.size() && edges[k] >= 0; ++k) {
      const TEdge& e = mEdges[static_cast<size_t>(edges[k])];
      EEdgeVerdict v;
      if (isSmall) {
        if (small.Misses(e)) continue;
        // Both ends on one side, or one on the line: no verdict.
        const int64_t cp = small.Side(e.p), cq = small.Side(e.q);
        if (TSmallSegment::OneSide(cp, cq) || ((cp == 0) != (cq == 0))) continue;
        v = cp == 0 ? small.OnLine(e) : (small.CutBy(e.p, e.q) ? EEdgeVerdict::Blocked : EEdgeVerdict::None);
      } else {
        if (e.maxX < std::min(ax, bx) - 1 || e.minX > std::max(ax, bx) + 1 || e.maxY < std::min(ay, by) - 1 ||
            e.minY > std::max(ay, by) + 1)
          continue;
        direction.Ensure();
        v = SegmentEdgeVerdict(e.p, e.q, ax, ay, bx, by, direction.g, direction.h, direction.l);
      }
      if (v != EEdgeVerdict::Blocked) continue;
      if (IsEdge(ax, ay, bx, by)) break;  // then the walk order decides
      std::rotate(edges.begin(), edges.begin() + k, edges.begin() + k + 1);
      return false;
    }
  }
  int32_t blocker;
  const bool inside = SegmentTest(ax, ay, bx, by, isSmall ? &small : nullptr, blocker);
  if (blocker >= 0) {
    std::copy_backward(edges.begin(), edges.end() - 1, edges.end());
    edges[0] = blocker;
  }
  return inside;
}

bool TBorderEdges::SegmentCrosses(const TPoint& p, const TPoint& q) const {
  const int32_t minX = std::min(p.x, q.x), maxX = std::max(p.x, q.x);
  const int32_t minY = std::min(p.y, q.y), maxY = std::max(p.y, q.y);
  auto crosses = [&](const TEdge& e) {
    return !(e.maxX < minX || e.minX > maxX || e.maxY < minY || e.minY > maxY) && SegmentsIntersect(p, q, e.p, e.q);
  };
  if (mGridded) {
    Candidates(p.x, p.y, q.x, q.y);
    for (uint32_t e : mFound)
      if (crosses(mEdges[e])) return true;
    return false;
  }
  for (const TEdge& e : mEdges)
    if (crosses(e)) return true;
  return false;
}

bool TBorderEdges::PointInWalkableArea(int32_t x, int32_t y) const {
  if (!mGridded) {
    bool inside = false;
    for (const TEdge& e : mEdges)
      if (e.minY < y && e.maxY >= y && e.minX <= x && RayTogglesAt(e.p, e.q, x, y)) inside = !inside;
    mWork += mEdges.size();
    return inside;
  }
  if (mCellsShareAnswers) {
    const double column = std::floor((x - mOriginX) / mCellW), row = std::floor((y - mOriginY) / mCellH);
    if (column >= 0 && column < mColumns && row >= 0 && row < mRows) {
      const size_t cell = static_cast<size_t>(row) * mColumns + static_cast<size_t>(column);
      if (mCellStart[cell + 1] == mCellStart[cell]) {
        // No edge within a pixel of the cell: its first point answers for
        // all, each answer counted as the work of that point's test.
        uint32_t& answer = mCellAnswer[cell];
        if (answer == 0) {
          const uint64_t before = mWork;
          const bool inside = PointTestByRow(x, y);
          answer = static_cast<uint32_t>(std::min<uint64_t>(mWork - before + 1, UINT32_MAX / 2)) << 1 | inside;
          return inside;
        }
        mWork += (answer >> 1) - 1;
        return answer & 1;
      }
    }
  }
  return PointTestByRow(x, y);
}

bool TBorderEdges::PointTestByRow(int32_t x, int32_t y) const {
  // Edges outside the row's y range never toggle: the row lists the rest.
  const double row = std::floor((y - mOriginY) / mCellH);
  if (row < 0 || row >= mRows) return false;
  const size_t r = static_cast<size_t>(row);
  bool inside = false;
  uint32_t k = mRowStart[r];
  if (mSmall && IsSmallIntegral(x) && IsSmallIntegral(y) && x != kRayLeftEnd) {
    // An edge whose y range holds y (one end below the ray's line, the
    // other not) and that starts left of x toggles where the ray's two
    // ends lie on either side of its line: the sides exactly in 64 bits.
    for (; k < mRowStart[r + 1] && mEdges[mRowEdges[k]].minX <= x; ++k) {
      const TEdge& e = mEdges[mRowEdges[k]];
      if (!(e.minY < y && e.maxY >= y)) continue;
      const int64_t dy = int64_t{e.q.y} - e.p.y, across = (int64_t{y} - e.p.y) * (int64_t{e.q.x} - e.p.x);
      const int64_t point = (int64_t{x} - e.p.x) * dy - across, leftEnd = (int64_t{kRayLeftEnd} - e.p.x) * dy - across;
      if ((point > 0) - (point < 0) != (leftEnd > 0) - (leftEnd < 0)) inside = !inside;
    }
  } else {
    for (; k < mRowStart[r + 1] && mEdges[mRowEdges[k]].minX <= x; ++k) {
      const TEdge& e = mEdges[mRowEdges[k]];
      if (e.minY < y && e.maxY >= y && RayTogglesAt(e.p, e.q, x, y)) inside = !inside;
    }
  }
  mWork += k - mRowStart[r];
  return inside;
}

}  // namespace pel_waysystem
