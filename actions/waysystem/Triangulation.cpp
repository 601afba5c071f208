#include "actions/waysystem/Triangulation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "actions/waysystem/internal/KeyOrder.h"
#include "foundation/Format.h"

namespace {

struct TVertex {
  int64_t x;
  int64_t y;
};

// Sign of the turn a -> b -> c (positive: counter-clockwise, y up). Exact:
// coordinates stay within the super triangle's +-2^27.
int Orient(const TVertex& a, const TVertex& b, const TVertex& c) {
  const int64_t d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (d > 0) - (d < 0);
}

// Positive when d lies inside the circle through the counter-clockwise a, b,
// c. A floating-point evaluation decides when its error bound allows it
// (the differences are exact); otherwise the exact 128-bit determinant.
int InCircle(const TVertex& a, const TVertex& b, const TVertex& c, const TVertex& d) {
  const int64_t iadx = a.x - d.x, iady = a.y - d.y;
  const int64_t ibdx = b.x - d.x, ibdy = b.y - d.y;
  const int64_t icdx = c.x - d.x, icdy = c.y - d.y;
  const double adx = static_cast<double>(iadx), ady = static_cast<double>(iady);
  const double bdx = static_cast<double>(ibdx), bdy = static_cast<double>(ibdy);
  const double cdx = static_cast<double>(icdx), cdy = static_cast<double>(icdy);
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53
  constexpr double kBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
  if (det > kBound * permanent) return 1;
  if (-det > kBound * permanent) return -1;
  const __int128 ialift = static_cast<__int128>(iadx) * iadx + static_cast<__int128>(iady) * iady;
  const __int128 iblift = static_cast<__int128>(ibdx) * ibdx + static_cast<__int128>(ibdy) * ibdy;
  const __int128 iclift = static_cast<__int128>(icdx) * icdx + static_cast<__int128>(icdy) * icdy;
  const __int128 exact = ialift * (ibdx * icdy - icdx * ibdy) + iblift * (icdx * iady - iadx * icdy) +
                         iclift * (iadx * ibdy - ibdx * iady);
  return (exact > 0) - (exact < 0);
}

// The same sign in plain 64-bit arithmetic, for points whose coordinates
// differ by at most kSmallSpan: each lift and each cross term stays within
// 2^29, the determinant within 3 * 2^58.
constexpr int64_t kSmallSpan = int64_t{1} << 14;
int InCircleSmall(const TVertex& a, const TVertex& b, const TVertex& c, const TVertex& d) {
  const int64_t adx = a.x - d.x, ady = a.y - d.y;
  const int64_t bdx = b.x - d.x, bdy = b.y - d.y;
  const int64_t cdx = c.x - d.x, cdy = c.y - d.y;
  const int64_t det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                      (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                      (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return (det > 0) - (det < 0);
}

constexpr uint8_t kConstrained = 1;
constexpr uint8_t kBoundary = 2;  // covered by an odd number of ring edges
constexpr int64_t kSuper = int64_t{1} << 27;

// The corner after and before corner i, read from two-bit tables rather
// than by branches, which the data of the insertion's steps mispredicts.
inline int Next(int i) { return (0b001001 >> (2 * i)) & 3; }
inline int Prev(int i) { return (0b010010 >> (2 * i)) & 3; }

// v[i] is opposite edge i, n[i] the triangle across it, ef[i] its flags.
struct TTri {
  int32_t v[3];
  int32_t n[3];
  uint8_t ef[3];
};

// The cell's position along a Hilbert curve over a 2^kHilbertBits square
// grid: cells next to each other on the curve are next to each other in the
// plane. Level by level from the top bit: the quadrant gives two digits,
// and the bits below are read in the quadrant's own frame, transposed in the
// lower quadrants and mirrored too in the lower right one. A frame is two
// bits (transposed, mirrored) and frames compose by exclusive or; the table
// steps two levels at once: frame, two x bits and two y bits in; four
// digits and the frame out.
constexpr int kHilbertBits = 10;
constexpr std::array<uint8_t, 64> kHilbertSteps = [] {
  std::array<uint8_t, 64> table{};
  for (uint32_t in = 0; in < 64; ++in) {
    uint32_t frame = in >> 4, digits = 0;
    for (int level = 1; level >= 0; --level) {
      uint32_t rx = (in >> (2 + level)) & 1, ry = (in >> level) & 1;
      if (frame & 2) rx ^= 1, ry ^= 1;
      if (frame & 1) std::swap(rx, ry);
      digits = (digits << 2) | ((3 * rx) ^ ry);
      if (ry == 0) frame ^= 1 | (rx << 1);
    }
    table[in] = static_cast<uint8_t>(digits | (frame << 4));
  }
  return table;
}();
uint32_t HilbertIndex(uint32_t x, uint32_t y) {
  static_assert(kHilbertBits % 2 == 0);
  uint32_t d = 0, frame = 0;
  for (int bit = kHilbertBits - 2; bit >= 0; bit -= 2) {
    const uint8_t step = kHilbertSteps[(frame << 4) | (((x >> bit) & 3) << 2) | ((y >> bit) & 3)];
    d = (d << 4) | (step & 15);
    frame = step >> 4;
  }
  return d;
}

// The points' box; empty (max below min) without points.
struct TBox {
  int64_t minX = 0, minY = 0, maxX = -1, maxY = -1;
};
TBox BoxOf(const std::vector<TPoint>& points) {
  TBox box;
  if (points.empty()) return box;
  box.minX = box.maxX = points[0].x;
  box.minY = box.maxY = points[0].y;
  for (const TPoint& p : points) {
    box.minX = std::min<int64_t>(box.minX, p.x), box.maxX = std::max<int64_t>(box.maxX, p.x);
    box.minY = std::min<int64_t>(box.minY, p.y), box.maxY = std::max<int64_t>(box.maxY, p.y);
  }
  return box;
}

// The order in which the points go into the triangulation. In ring order
// each point lands beside the ring inserted so far and many triangles
// flip; a random order flips few, but each point is looked for far from the
// last. Rounds of growing size in between: each point falls in the last
// round with chance 1/2, the one before 1/4, and so on (drawn from a fixed
// seed: the same input, the same triangulation), and each round runs along
// a Hilbert curve over the points' box, so the walk from the last point is
// short. Ties keep the input order.
std::vector<uint32_t> InsertionOrder(const std::vector<TPoint>& points, const TBox& box) {
  const size_t n = points.size();
  std::vector<uint32_t> order;
  if (n == 0) return order;
  const int64_t minX = box.minX, minY = box.minY;
  const int64_t span = std::max<int64_t>({1, box.maxX - minX, box.maxY - minY});
  constexpr int64_t kCells = int64_t{1} << kHilbertBits;
  constexpr int kRounds = 16;
  uint64_t state = 0x9E3779B97F4A7C15ull;  // xorshift64
  std::vector<uint32_t> keys(n);
  for (size_t i = 0; i < n; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const uint32_t early = static_cast<uint32_t>(std::countr_one(state & ~(uint64_t{1} << (kRounds - 1))));
    const auto cell = [&](int64_t v, int64_t from) {
      return static_cast<uint32_t>(std::min(kCells - 1, (v - from) * kCells / span));
    };
    keys[i] =
        ((kRounds - 1 - early) << (2 * kHilbertBits)) | HilbertIndex(cell(points[i].x, minX), cell(points[i].y, minY));
  }
  pel_waysystem::OrderByKey(keys, order);
  return order;
}

TError Refusal(EErrorCode code, std::u16string text) { return TError(code, std::move(text)); }

class TCdt {
 public:
  TResult<void> Build(const TPointList& outline, const std::vector<const TPointList*>& holes);
  TCdtResult TakeResult();

 private:
  int IndexIn(const TTri& t, int32_t neighbour) const {
    return t.n[0] == neighbour ? 0 : (t.n[1] == neighbour ? 1 : 2);
  }
  void Replace(int32_t tri, int32_t from, int32_t to) {
    if (tri < 0) return;
    TTri& t = mTris[tri];
    for (int k = 0; k < 3; ++k)
      if (t.n[k] == from) {
        t.n[k] = to;
        return;
      }
  }
  // Points the outside triangle's edge to -> from (its side of from -> to) at `to`.
  void ReplaceAcross(int32_t tri, int32_t from, int32_t to, int32_t target) {
    if (tri < 0) return;
    TTri& t = mTris[tri];
    for (int k = 0; k < 3; ++k)
      if (t.v[Next(k)] == to && t.v[Prev(k)] == from) {
        t.n[k] = target;
        return;
      }
  }
  int32_t NewTri() {
    mTris.push_back(TTri{});
    return static_cast<int32_t>(mTris.size() - 1);
  }
  void Set(int32_t id, int32_t a, int32_t b, int32_t c, int32_t na, int32_t nb, int32_t nc, uint8_t fa, uint8_t fb,
           uint8_t fc) {
    mTris[id] = TTri{{a, b, c}, {na, nb, nc}, {fa, fb, fc}};
  }
  // InCircle of four of the points; in 64-bit arithmetic where that is
  // exact (input points only, within kSmallSpan of each other).
  int InCircleOf(int32_t a, int32_t b, int32_t c, int32_t d) const {
    if (mSmallSpan && std::max({a, b, c, d}) < mInputCount) return InCircleSmall(mPts[a], mPts[b], mPts[c], mPts[d]);
    return InCircle(mPts[a], mPts[b], mPts[c], mPts[d]);
  }
  TResult<void> InsertPoint(int32_t p);
  int32_t Locate(const TVertex& p, int32_t start);
  void SplitTriangle(int32_t t, int32_t p);
  void SplitEdge(int32_t t, int i, int32_t p);
  void Flip(int32_t t, int i);
  void Legalize();
  TResult<void> InsertSegment(int32_t a, int32_t b);
  void MarkEdge(int32_t t, int k);
  TResult<void> CrossCavity(int32_t a, int32_t b, int32_t t, int i, int32_t& end);
  // A cavity of two triangles (mCavity, with one vertex each in mLeft and
  // mRight): the crossed edge flips to a-end, the triangles laid out as the
  // general retriangulation lays them.
  TResult<void> FlipCrossedEdge(int32_t a, int32_t end);
  void MarkDomain();

  std::vector<TVertex> mPts;  // input points, then the super triangle's three
  int32_t mLastInserted = -1;
  int32_t mInputCount = 0;
  bool mSmallSpan = false;  // the input's box is at most kSmallSpan wide and high
  std::vector<TPoint> mInput;
  std::vector<TTri> mTris;
  std::vector<int32_t> mVertexTri;
  std::vector<std::pair<int32_t, int>> mStack;
  std::vector<int32_t> mLevel;
  // Cavity work lists, kept between segments: the cavity's triangles and
  // the vertices left and right of the segment; its outer edges, the
  // triangles made, the fan-out's pieces, the edges not yet linked.
  struct TOuter {
    int32_t from, to, tri;
    uint8_t flags;
  };
  struct TPiece {
    int32_t x, y;
    size_t begin, count;
  };
  struct TOpen {
    int32_t from, to, tri;
    int k;
  };
  std::vector<int32_t> mCavity, mLeft, mRight;
  std::vector<TOuter> mOuter;
  std::vector<std::array<int32_t, 3>> mMade;
  std::vector<TPiece> mPieces;
  std::vector<TOpen> mOpen;
  std::vector<uint32_t> mStamp;
  uint32_t mStampValue = 0;
};

int32_t TCdt::Locate(const TVertex& p, int32_t start) {
  int32_t t = start;
  const size_t limit = mTris.size() * 3 + 16;
  int rotate = 0;
  for (size_t step = 0; step < limit; ++step) {
    const TTri& tri = mTris[t];
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
      const int i = (k + rotate) % 3;
      if (Orient(mPts[tri.v[Next(i)]], mPts[tri.v[Prev(i)]], p) < 0 && tri.n[i] >= 0) {
        t = tri.n[i];
        moved = true;
        break;
      }
    }
    if (!moved) return t;
    rotate = (rotate + 1) % 3;
  }
  // The walk cannot cycle on a Delaunay triangulation; a plain scan all the same.
  for (size_t i = 0; i < mTris.size(); ++i) {
    const TTri& tri = mTris[i];
    if (Orient(mPts[tri.v[0]], mPts[tri.v[1]], p) >= 0 && Orient(mPts[tri.v[1]], mPts[tri.v[2]], p) >= 0 &&
        Orient(mPts[tri.v[2]], mPts[tri.v[0]], p) >= 0)
      return static_cast<int32_t>(i);
  }
  return start;
}

void TCdt::SplitTriangle(int32_t t, int32_t p) {
  const TTri old = mTris[t];
  const int32_t a = old.v[0], b = old.v[1], c = old.v[2];
  const int32_t t1 = NewTri();
  const int32_t t2 = NewTri();
  Set(t, p, b, c, old.n[0], t1, t2, old.ef[0], 0, 0);
  Set(t1, a, p, c, t, old.n[1], t2, 0, old.ef[1], 0);
  Set(t2, a, b, p, t, t1, old.n[2], 0, 0, old.ef[2]);
  Replace(old.n[1], t, t1);
  Replace(old.n[2], t, t2);
  mVertexTri[p] = t;
  mVertexTri[b] = t;
  mVertexTri[c] = t;
  mVertexTri[a] = t1;
  mStack.emplace_back(t, 0);
  mStack.emplace_back(t1, 1);
  mStack.emplace_back(t2, 2);
}

void TCdt::SplitEdge(int32_t t, int i, int32_t p) {
  const TTri ot = mTris[t];
  const int32_t u = ot.n[i];
  const TTri ou = mTris[u];
  const int j = IndexIn(ou, t);
  const int32_t a = ot.v[i], b = ot.v[Next(i)], c = ot.v[Prev(i)], d = ou.v[j];
  const uint8_t f = ot.ef[i];
  const int32_t nca = ot.n[Next(i)], nab = ot.n[Prev(i)], nbd = ou.n[Next(j)], ndc = ou.n[Prev(j)];
  const uint8_t fca = ot.ef[Next(i)], fab = ot.ef[Prev(i)], fbd = ou.ef[Next(j)], fdc = ou.ef[Prev(j)];
  const int32_t t2 = NewTri();
  const int32_t u2 = NewTri();
  Set(t, a, b, p, u2, t2, nab, f, 0, fab);
  Set(t2, a, p, c, u, nca, t, f, fca, 0);
  Set(u, d, c, p, t2, u2, ndc, f, 0, fdc);
  Set(u2, d, p, b, t, nbd, u, f, fbd, 0);
  Replace(nca, t, t2);
  Replace(nbd, u, u2);
  mVertexTri[a] = t;
  mVertexTri[b] = t;
  mVertexTri[p] = t;
  mVertexTri[c] = t2;
  mVertexTri[d] = u;
  mStack.emplace_back(t, 2);
  mStack.emplace_back(t2, 1);
  mStack.emplace_back(u, 2);
  mStack.emplace_back(u2, 1);
}

void TCdt::Flip(int32_t t, int i) {
  const TTri ot = mTris[t];
  const int32_t u = ot.n[i];
  const TTri ou = mTris[u];
  const int j = IndexIn(ou, t);
  const int32_t a = ot.v[i], b = ot.v[Next(i)], c = ot.v[Prev(i)], d = ou.v[j];
  const int32_t nca = ot.n[Next(i)], nab = ot.n[Prev(i)], nbd = ou.n[Next(j)], ndc = ou.n[Prev(j)];
  const uint8_t fca = ot.ef[Next(i)], fab = ot.ef[Prev(i)], fbd = ou.ef[Next(j)], fdc = ou.ef[Prev(j)];
  Set(t, a, b, d, nbd, u, nab, fbd, 0, fab);
  Set(u, a, d, c, ndc, nca, t, fdc, fca, 0);
  Replace(nbd, u, t);
  Replace(nca, t, u);
  mVertexTri[a] = t;
  mVertexTri[b] = t;
  mVertexTri[d] = t;
  mVertexTri[c] = u;
}

void TCdt::Legalize() {
  while (!mStack.empty()) {
    const auto [t, i] = mStack.back();
    mStack.pop_back();
    const TTri& tri = mTris[t];
    const int32_t u = tri.n[i];
    if (u < 0 || (tri.ef[i] & kConstrained)) continue;
    const TTri& other = mTris[u];
    const int32_t d = other.v[IndexIn(other, t)];
    if (InCircleOf(tri.v[0], tri.v[1], tri.v[2], d) <= 0) continue;
    Flip(t, i);
    mStack.emplace_back(t, 0);
    mStack.emplace_back(u, 0);
  }
}

TResult<void> TCdt::InsertPoint(int32_t p) {
  const TVertex& v = mPts[p];
  // The walk starts from the point inserted last: the order keeps it near.
  const int32_t start = mLastInserted >= 0 ? mVertexTri[mLastInserted] : 0;
  mLastInserted = p;
  const int32_t t = Locate(v, start);
  const TTri& tri = mTris[t];
  int zeros = 0;
  int edge = -1;
  for (int i = 0; i < 3; ++i) {
    if (Orient(mPts[tri.v[Next(i)]], mPts[tri.v[Prev(i)]], v) == 0) {
      ++zeros;
      edge = i;
    }
  }
  if (zeros >= 2)  // repeated points are refused before
    return Refusal(EErrorCode::Internal, u"point location failed");
  if (zeros == 1)
    SplitEdge(t, edge, p);
  else
    SplitTriangle(t, p);
  Legalize();
  return Success();
}

void TCdt::MarkEdge(int32_t t, int k) {
  TTri& tri = mTris[t];
  const uint8_t flags = static_cast<uint8_t>((tri.ef[k] | kConstrained) ^ kBoundary);
  tri.ef[k] = flags;
  const int32_t u = tri.n[k];
  if (u >= 0) mTris[u].ef[IndexIn(mTris[u], t)] = flags;
}

TResult<void> TCdt::InsertSegment(int32_t a, int32_t b) {
  while (a != b) {
    const TVertex& A = mPts[a];
    const TVertex& B = mPts[b];
    const int32_t first = mVertexTri[a];
    // Most ring edges are edges of the triangulation already: first a look
    // for b alone round a's triangles (the first 64 of them). Where a-b is
    // an edge, the walk below meets none of its other cases before it (no
    // edge from a passes through b, a-b crosses no triangle), so the look
    // marks the edge the walk would.
    for (int32_t t = first, guard = 0; guard < 64; ++guard) {
      const TTri& tri = mTris[t];
      const int i = tri.v[0] == a ? 0 : (tri.v[1] == a ? 1 : 2);
      if (tri.v[Next(i)] == b) {
        MarkEdge(t, Prev(i));
        return Success();
      }
      if (tri.v[Prev(i)] == b) {
        MarkEdge(t, Next(i));
        return Success();
      }
      t = tri.n[Next(i)];
      if (t < 0 || t == first) break;
    }
    int32_t t = first;
    int32_t next = -1;
    bool crossing = false;
    int crossIndex = 0;
    for (size_t guard = 0; guard <= mTris.size(); ++guard) {
      const TTri& tri = mTris[t];
      const int i = tri.v[0] == a ? 0 : (tri.v[1] == a ? 1 : 2);
      const int32_t p = tri.v[Next(i)], q = tri.v[Prev(i)];
      if (p == b) {
        MarkEdge(t, Prev(i));
        return Success();
      }
      if (q == b) {
        MarkEdge(t, Next(i));
        return Success();
      }
      const TVertex& P = mPts[p];
      const TVertex& Q = mPts[q];
      const int op = Orient(A, P, B);
      const int oq = Orient(A, Q, B);
      if (op == 0 && (P.x - A.x) * (B.x - A.x) + (P.y - A.y) * (B.y - A.y) > 0) {
        MarkEdge(t, Prev(i));  // the segment runs through p
        next = p;
        break;
      }
      if (oq == 0 && (Q.x - A.x) * (B.x - A.x) + (Q.y - A.y) * (B.y - A.y) > 0) {
        MarkEdge(t, Next(i));
        next = q;
        break;
      }
      if (op > 0 && oq < 0) {
        crossing = true;
        crossIndex = i;
        break;
      }
      t = tri.n[Next(i)];
      if (t < 0 || t == first) return Refusal(EErrorCode::Internal, u"segment insertion lost its way");
    }
    if (crossing) {
      auto crossed = CrossCavity(a, b, t, crossIndex, next);
      if (!crossed) return crossed;
    }
    if (next < 0) return Refusal(EErrorCode::Internal, u"segment insertion lost its way");
    a = next;
  }
  return Success();
}

TResult<void> TCdt::CrossCavity(int32_t a, int32_t b, int32_t t, int i, int32_t& end) {
  const TVertex& A = mPts[a];
  const TVertex& B = mPts[b];
  mCavity.assign(1, t);
  mRight.assign(1, mTris[t].v[Next(i)]);
  mLeft.assign(1, mTris[t].v[Prev(i)]);
  int32_t cur = t;
  int ci = i;
  for (;;) {
    const TTri& tri = mTris[cur];
    if (tri.ef[ci] & kConstrained) {
      const TPoint& e1 = mInput[tri.v[Next(ci)]];
      const TPoint& e2 = mInput[tri.v[Prev(ci)]];
      return Refusal(EErrorCode::Corrupt,
                     FormatString(u"edge (%d, %d)-(%d, %d) crosses edge (%d, %d)-(%d, %d)", mInput[a].x, mInput[a].y,
                                  mInput[b].x, mInput[b].y, e1.x, e1.y, e2.x, e2.y));
    }
    const int32_t u = tri.n[ci];
    const TTri& other = mTris[u];
    const int j = IndexIn(other, cur);
    const int32_t r = other.v[j];
    mCavity.push_back(u);
    if (r == b) {
      end = b;
      break;
    }
    const int o = Orient(A, B, mPts[r]);
    if (o == 0) {  // through a vertex: this piece ends there
      end = r;
      break;
    }
    if (o > 0) {
      mLeft.push_back(r);
      ci = Next(j);
    } else {
      mRight.push_back(r);
      ci = Prev(j);
    }
    cur = u;
  }
  if (mCavity.size() == 2) return FlipCrossedEdge(a, end);
  // The cavity's outer edges, as they run in its triangles.
  if (mStamp.size() < mTris.size()) mStamp.resize(mTris.size() * 2, 0);
  ++mStampValue;
  for (int32_t c : mCavity) mStamp[c] = mStampValue;
  std::vector<TOuter>& outer = mOuter;
  outer.clear();
  for (int32_t c : mCavity) {
    const TTri& tri = mTris[c];
    for (int k = 0; k < 3; ++k) {
      const int32_t nb = tri.n[k];
      if (nb >= 0 && mStamp[nb] == mStampValue) continue;
      outer.push_back(TOuter{tri.v[Next(k)], tri.v[Prev(k)], nb, tri.ef[k]});
    }
  }
  // Both sides of the segment, each by its own Delaunay fan-out (the vertex
  // whose circle with the base holds no other vertex of the side).
  std::vector<std::array<int32_t, 3>>& made = mMade;
  made.clear();
  std::vector<TPiece>& pieces = mPieces;
  auto fan = [&](int32_t x, int32_t y, const std::vector<int32_t>& chain) {
    pieces.assign(1, TPiece{x, y, 0, chain.size()});
    while (!pieces.empty()) {
      const TPiece piece = pieces.back();
      pieces.pop_back();
      if (piece.count == 0) continue;
      size_t best = piece.begin;
      for (size_t k = piece.begin + 1; k < piece.begin + piece.count; ++k)
        if (InCircleOf(piece.x, piece.y, chain[best], chain[k]) > 0) best = k;
      made.push_back({piece.x, piece.y, chain[best]});
      pieces.push_back(TPiece{piece.x, chain[best], piece.begin, best - piece.begin});
      pieces.push_back(TPiece{chain[best], piece.y, best + 1, piece.begin + piece.count - best - 1});
    }
  };
  fan(a, end, mLeft);
  std::reverse(mRight.begin(), mRight.end());
  fan(end, a, mRight);
  // Into the cavity's slots, linked to each other and to the outside.
  std::vector<TOpen>& open = mOpen;
  open.clear();
  for (size_t m = 0; m < made.size(); ++m) {
    const int32_t slot = mCavity[m];
    const auto& v = made[m];
    mTris[slot] = TTri{{v[0], v[1], v[2]}, {-1, -1, -1}, {0, 0, 0}};
    for (int k = 0; k < 3; ++k) mVertexTri[v[k]] = slot;
  }
  for (size_t m = 0; m < made.size(); ++m) {
    const int32_t slot = mCavity[m];
    for (int k = 0; k < 3; ++k) {
      TTri& tri = mTris[slot];
      const int32_t from = tri.v[Next(k)], to = tri.v[Prev(k)];
      bool linked = false;
      for (const TOuter& o : outer) {
        if (o.from != from || o.to != to) continue;
        tri.n[k] = o.tri;
        tri.ef[k] = o.flags;
        ReplaceAcross(o.tri, from, to, slot);
        linked = true;
        break;
      }
      if (linked) continue;
      for (size_t q = 0; q < open.size(); ++q) {
        if (open[q].from != to || open[q].to != from) continue;
        const uint8_t flags = ((from == a && to == end) || (from == end && to == a)) ? (kConstrained | kBoundary) : 0;
        tri.n[k] = open[q].tri;
        tri.ef[k] = flags;
        mTris[open[q].tri].n[open[q].k] = slot;
        mTris[open[q].tri].ef[open[q].k] = flags;
        open[q] = open.back();
        open.pop_back();
        linked = true;
        break;
      }
      if (!linked) open.push_back(TOpen{from, to, slot, k});
    }
  }
  if (!open.empty()) return Refusal(EErrorCode::Internal, u"cavity retriangulation left open edges");
  return Success();
}

TResult<void> TCdt::FlipCrossedEdge(int32_t a, int32_t end) {
  const int32_t t = mCavity[0], u = mCavity[1];
  const int32_t left = mLeft[0], right = mRight[0];
  // The outer edges as they run in the old triangles: t has a -> right and
  // left -> a, u has end -> left and right -> end.
  struct TSide {
    int32_t tri;
    uint8_t flags;
  };
  auto side = [&](int32_t in, int32_t from, int32_t to) {
    const TTri& tri = mTris[in];
    for (int k = 0; k < 3; ++k)
      if (tri.v[Next(k)] == from && tri.v[Prev(k)] == to) return TSide{tri.n[k], tri.ef[k]};
    return TSide{-1, 0};
  };
  const TSide endLeft = side(u, end, left), leftA = side(t, left, a);
  const TSide aRight = side(t, a, right), rightEnd = side(u, right, end);
  constexpr uint8_t kSegment = kConstrained | kBoundary;
  mTris[t] = TTri{{a, end, left}, {endLeft.tri, leftA.tri, u}, {endLeft.flags, leftA.flags, kSegment}};
  mTris[u] = TTri{{end, a, right}, {aRight.tri, rightEnd.tri, t}, {aRight.flags, rightEnd.flags, kSegment}};
  ReplaceAcross(endLeft.tri, end, left, t);
  ReplaceAcross(leftA.tri, left, a, t);
  ReplaceAcross(aRight.tri, a, right, u);
  ReplaceAcross(rightEnd.tri, right, end, u);
  mVertexTri[left] = t;
  mVertexTri[a] = u;
  mVertexTri[end] = u;
  mVertexTri[right] = u;
  return Success();
}

void TCdt::MarkDomain() {
  mLevel.assign(mTris.size(), -1);
  std::vector<int32_t> seeds(1, mVertexTri[mInput.size()]);
  std::vector<int32_t> next, stack;
  for (int32_t level = 0; !seeds.empty() && level < 2; ++level) {
    next.clear();
    for (int32_t seed : seeds) {
      if (mLevel[seed] != -1) continue;
      mLevel[seed] = level;
      stack.assign(1, seed);
      while (!stack.empty()) {
        const int32_t t = stack.back();
        stack.pop_back();
        for (int k = 0; k < 3; ++k) {
          const int32_t nb = mTris[t].n[k];
          if (nb < 0 || mLevel[nb] != -1) continue;
          if (mTris[t].ef[k] & kBoundary) {
            next.push_back(nb);
          } else {
            mLevel[nb] = level;
            stack.push_back(nb);
          }
        }
      }
    }
    seeds.swap(next);
  }
}

TResult<void> TCdt::Build(const TPointList& outline, const std::vector<const TPointList*>& holes) {
  mInput = outline;
  std::vector<std::pair<int32_t, int32_t>> rings;  // first index, count
  rings.emplace_back(0, static_cast<int32_t>(outline.size()));
  for (const TPointList* hole : holes) {
    if (!hole || hole->empty()) continue;
    rings.emplace_back(static_cast<int32_t>(mInput.size()), static_cast<int32_t>(hole->size()));
    mInput.insert(mInput.end(), hole->begin(), hole->end());
  }
  const int32_t n = static_cast<int32_t>(mInput.size());
  for (const TPoint& p : mInput) {
    if (std::abs(int64_t{p.x}) > kTriangulationCoordinateLimit || std::abs(int64_t{p.y}) > kTriangulationCoordinateLimit)
      return Refusal(EErrorCode::TooLarge, FormatString(u"point (%d, %d) lies beyond the coordinate limit of +-%d",
                                                        p.x, p.y, kTriangulationCoordinateLimit));
  }
  {
    // Each point as one key that sorts by x, then y: the first repeated
    // point in that order is named. A set of the keys finds whether any
    // point repeats; only then are they sorted. No key is 0: the points lie
    // within the coordinate limit.
    auto key = [](const TPoint& p) {
      return (uint64_t{static_cast<uint32_t>(p.x) ^ 0x80000000u} << 32) | (static_cast<uint32_t>(p.y) ^ 0x80000000u);
    };
    std::vector<uint64_t> keys(n);
    for (int32_t k = 0; k < n; ++k) keys[k] = key(mInput[k]);
    const int bits = std::bit_width(static_cast<uint32_t>(2 * n)) + 1;
    std::vector<uint64_t> set(size_t{1} << bits, 0);
    bool repeated = false;
    for (int32_t k = 0; k < n && !repeated; ++k) {
      size_t at = static_cast<size_t>((keys[k] * 0x9E3779B97F4A7C15ull) >> (64 - bits));
      while (set[at] != 0 && set[at] != keys[k]) at = (at + 1) & (set.size() - 1);
      repeated = set[at] == keys[k];
      set[at] = keys[k];
    }
    if (repeated) {
      std::sort(keys.begin(), keys.end());
      for (int32_t k = 1; k < n; ++k) {
        if (keys[k] != keys[k - 1]) continue;
        const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(keys[k] >> 32) ^ 0x80000000u);
        const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(keys[k]) ^ 0x80000000u);
        return Refusal(EErrorCode::Corrupt, FormatString(u"repeated point (%d, %d)", x, y));
      }
    }
  }
  mPts.resize(n + 3);
  for (int32_t k = 0; k < n; ++k) mPts[k] = TVertex{mInput[k].x, mInput[k].y};
  const TBox box = BoxOf(mInput);
  mInputCount = n;
  mSmallSpan = box.maxX - box.minX <= kSmallSpan && box.maxY - box.minY <= kSmallSpan;
  mPts[n] = TVertex{-kSuper, -kSuper};
  mPts[n + 1] = TVertex{kSuper, -kSuper};
  mPts[n + 2] = TVertex{0, kSuper};
  mTris.clear();
  mTris.reserve(2 * static_cast<size_t>(n) + 8);
  mTris.push_back(TTri{{n, n + 1, n + 2}, {-1, -1, -1}, {0, 0, 0}});
  mVertexTri.assign(n + 3, 0);
  for (const uint32_t p : InsertionOrder(mInput, box)) {
    auto inserted = InsertPoint(static_cast<int32_t>(p));
    if (!inserted) return inserted;
  }
  for (const auto& [first, count] : rings) {
    for (int32_t k = 0; k < count; ++k) {
      auto added = InsertSegment(first + k, first + (k + 1) % count);
      if (!added) return added;
    }
  }
  MarkDomain();
  return Success();
}

TCdtResult TCdt::TakeResult() {
  TCdtResult result;
  const int32_t n = static_cast<int32_t>(mInput.size());
  std::vector<int32_t> index(mTris.size(), -1);  // of each walkable triangle in the result
  auto walkable = [&](size_t t) {
    const TTri& tri = mTris[t];
    return mLevel[t] == 1 && tri.v[0] < n && tri.v[1] < n && tri.v[2] < n;
  };
  for (size_t t = 0; t < mTris.size(); ++t)
    if (walkable(t)) index[t] = static_cast<int32_t>(result.triangles.size()), result.triangles.emplace_back();
  for (size_t t = 0; t < mTris.size(); ++t) {
    if (index[t] < 0) continue;
    const TTri& tri = mTris[t];
    TCdtTriangle& out = result.triangles[index[t]];
    for (int k = 0; k < 3; ++k) {
      out.v[k] = tri.v[k];
      out.constrained[k] = (tri.ef[Prev(k)] & kConstrained) != 0;
      // Edge k lies opposite corner k + 2.
      out.next[k] = tri.n[Prev(k)] >= 0 ? index[tri.n[Prev(k)]] : -1;
    }
  }
  result.points = std::move(mInput);
  return result;
}

}  // namespace

TResult<TCdtResult> TriangulatePolygon(const TPointList& outline, const std::vector<const TPointList*>& holes) {
  TCdt cdt;
  if (auto built = cdt.Build(outline, holes); !built) return built.TakeError();
  return cdt.TakeResult();
}

TResult<void> TriangulateWalkableArea(const TPointList& outline, const std::vector<const TPointList*>& holes,
                                      std::vector<TWalkTriangle>& out, TIndexedTriangles* indexed) {
  auto result = TriangulatePolygon(outline, holes);
  if (!result) return result.TakeError();
  const TCdtResult& cdt = result.Value();
  if (indexed) {
    const int32_t base = static_cast<int32_t>(indexed->points.size());
    const int32_t first = static_cast<int32_t>(indexed->triangles.size());
    indexed->points.insert(indexed->points.end(), cdt.points.begin(), cdt.points.end());
    for (const TCdtTriangle& t : cdt.triangles) {
      indexed->triangles.push_back({base + t.v[0], base + t.v[1], base + t.v[2]});
      std::array<int32_t, 3> next;
      for (int k = 0; k < 3; ++k) next[k] = t.next[k] >= 0 ? first + t.next[k] : -1;
      indexed->next.push_back(next);
    }
  }
  out.reserve(out.size() + cdt.triangles.size());
  for (const TCdtTriangle& t : cdt.triangles) {
    TWalkTriangle w;
    for (int k = 0; k < 3; ++k) {
      w.x[k] = cdt.points[t.v[k]].x;
      w.y[k] = cdt.points[t.v[k]].y;
    }
    out.push_back(w);
  }
  return Success();
}
