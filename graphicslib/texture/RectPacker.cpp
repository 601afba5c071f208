#include "graphicslib/texture/RectPacker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A lies inside B (equal rectangles lie inside each other).
bool IsInside(const TRect& a, const TRect& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

// Closed extents meet: a shared edge or a single shared corner counts.
bool Touches(const TRect& a, const TRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Grows p over q when q lies against a full side of p; true when p changed
// (a zero-height or zero-width neighbour matches without changing anything).
bool GrowAlong(TRect& p, const TRect& q) {
  const bool spansX = q.x <= p.x && p.x + p.width <= q.x + q.width;
  const bool spansY = q.y <= p.y && p.y + p.height <= q.y + q.height;
  TRect grown = p;
  if (spansX && q.y + q.height == p.y) {
    grown = TRect(p.x, q.y, p.width, p.y + p.height - q.y);
  } else if (spansX && q.y == p.y + p.height) {
    grown = TRect(p.x, p.y, p.width, q.y + q.height - p.y);
  } else if (spansY && q.x + q.width == p.x) {
    grown = TRect(q.x, p.y, p.x + p.width - q.x, p.height);
  } else if (spansY && q.x == p.x + p.width) {
    grown = TRect(p.x, p.y, q.x + q.width - p.x, p.height);
  }
  if (grown == p) return false;
  p = grown;
  return true;
}

}  // namespace

RectPacker::RectPacker(int32_t width, int32_t height, bool allowRotation) { Init(width, height, allowRotation); }

void RectPacker::Init(int32_t width, int32_t height, bool allowRotation) {
  mWidth = width;
  mHeight = height;
  mAllowRotation = allowRotation;
  mUsed.clear();
  mFree.clear();
  mFree.push_back(TRect(0, 0, width, height));
}

TRect RectPacker::FindBottomLeft(int32_t width, int32_t height, int32_t& bestTop, int32_t& bestX) const {
  bestTop = std::numeric_limits<int32_t>::max();
  bestX = 0;
  TRect best;
  for (const TRect& f : mFree) {
    if (f.width >= width && f.height >= height) {
      const int32_t top = f.y + height;
      if (top < bestTop || (top == bestTop && f.x < bestX)) {
        best = TRect(f.x, f.y, width, height);
        bestTop = top;
        bestX = f.x;
      }
    }
    if (mAllowRotation && f.width >= height && f.height >= width) {
      const int32_t top = f.y + width;
      if (top < bestTop || (top == bestTop && f.x < bestX)) {
        best = TRect(f.x, f.y, height, width);
        bestTop = top;
        bestX = f.x;
      }
    }
  }
  return best;
}

TRect RectPacker::FindBottomLeft(int32_t width, int32_t height) const {
  int32_t top = 0;
  int32_t x = 0;
  return FindBottomLeft(width, height, top, x);
}

namespace {

// Appends to `out` the parts of f that u leaves uncovered (above, below, left,
// right, each spanning f in the other direction); false when they do not
// overlap.
bool SplitFreeNode(const TRect& f, const TRect& u, std::vector<TRect>& out) {
  if (u.x >= f.x + f.width || u.x + u.width <= f.x || u.y >= f.y + f.height || u.y + u.height <= f.y) {
    return false;
  }
  if (u.y > f.y) out.push_back(TRect(f.x, f.y, f.width, u.y - f.y));
  if (u.y + u.height < f.y + f.height) {
    out.push_back(TRect(f.x, u.y + u.height, f.width, f.y + f.height - u.y - u.height));
  }
  if (u.x > f.x) out.push_back(TRect(f.x, f.y, u.x - f.x, f.height));
  if (u.x + u.width < f.x + f.width) {
    out.push_back(TRect(u.x + u.width, f.y, f.x + f.width - u.x - u.width, f.height));
  }
  return true;
}

}  // namespace

void RectPacker::CommitRect(const TRect& used) {
  // Split: the free rectangles the used one overlaps leave the list (the
  // others keep their order) and their pieces follow, in split order.
  std::vector<TRect>& pieces = mMerge;
  pieces.clear();
  size_t kept = 0;
  for (size_t i = 0; i < mFree.size(); ++i) {
    const TRect f = mFree[i];
    if (!SplitFreeNode(f, used, pieces)) mFree[kept++] = f;
  }
  mFree.resize(kept);

  // Prune. The list is pruned after every operation, so the old rectangles
  // lie inside none of one another, and none lies inside a piece (a piece
  // lies inside the rectangle it was cut from, which contained no other).
  // Only pieces go, then: one inside an old rectangle, inside a later piece,
  // or strictly inside an earlier one (of two equal ones the earlier goes).
  for (size_t p = 0; p < pieces.size(); ++p) {
    const TRect& piece = pieces[p];
    bool inside = false;
    for (size_t q = 0; q < pieces.size() && !inside; ++q) {
      inside = q != p && IsInside(piece, pieces[q]) && (q > p || piece != pieces[q]);
    }
    // Branch-free blocks of the old list: this scan is most of a glyph's cost.
    size_t o = 0;
    for (; o + 16 <= kept && !inside; o += 16) {
      bool any = false;
      for (size_t k = 0; k < 16; ++k) {
        const TRect& b = mFree[o + k];
        any |= (piece.x >= b.x) & (piece.y >= b.y) & (piece.x + piece.width <= b.x + b.width) &
               (piece.y + piece.height <= b.y + b.height);
      }
      inside = any;
    }
    for (; o < kept && !inside; ++o) inside = IsInside(piece, mFree[o]);
    if (!inside) mFree.push_back(piece);
  }
  mUsed.push_back(used);
}

namespace {

// Buckets rectangles by the grid cells their closed extents cover, so that
// "which rectangles may touch this one" looks at a few cells instead of the
// whole list. Ids are positions in the caller's list. A rectangle that grows
// is inserted again; stale cells only give extra candidates, which the
// callers test exactly anyway.
class TTouchGrid {
 public:
  // Starts an empty grid over the area for about `count` rectangles; the
  // storage of earlier grids is kept.
  void Reset(int32_t areaWidth, int32_t areaHeight, size_t count) {
    const double area = std::max(1.0, double(std::max(areaWidth, 1)) * double(std::max(areaHeight, 1)));
    mCell = std::max<int64_t>(8, int64_t(std::sqrt(area / double(std::max<size_t>(count, 1)))) + 1);
    mColumns = std::max<int64_t>(1, (int64_t(std::max(areaWidth, 1)) + mCell) / mCell);
    mRows = std::max<int64_t>(1, (int64_t(std::max(areaHeight, 1)) + mCell) / mCell);
    const size_t cells = size_t(mColumns * mRows);
    if (mCells.size() < cells) mCells.resize(cells);
    for (size_t i = 0; i < cells; ++i) mCells[i].clear();
    if (mSeen.size() < count) mSeen.resize(count, 0);
  }

  void Insert(uint32_t id, const TRect& r) {
    ForCells(r, [&](std::vector<uint32_t>& cell) { cell.push_back(id); });
  }

  // Calls f once per id listed in the cells that r's closed extent covers.
  template <typename F>
  void Visit(const TRect& r, F&& f) {
    if (++mStamp == 0) {
      std::fill(mSeen.begin(), mSeen.end(), 0);
      mStamp = 1;
    }
    ForCells(r, [&](std::vector<uint32_t>& cell) {
      for (uint32_t id : cell) {
        if (id >= mSeen.size()) mSeen.resize(size_t(id) + 1, 0);
        if (mSeen[id] == mStamp) continue;
        mSeen[id] = mStamp;
        f(id);
      }
    });
  }

 private:
  // The cell range of [lo, hi] on one axis, clamped to the grid, so that
  // rectangles outside the area still meet where their extents meet.
  void Range(int64_t a, int64_t b, int64_t count, int64_t& first, int64_t& last) const {
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    auto cell = [&](int64_t v) {
      const int64_t c = v >= 0 ? v / mCell : -((-v + mCell - 1) / mCell);
      return std::clamp<int64_t>(c, 0, count - 1);
    };
    first = cell(lo);
    last = cell(hi);
  }

  template <typename F>
  void ForCells(const TRect& r, F&& f) {
    int64_t x0, x1, y0, y1;
    Range(r.x, int64_t(r.x) + r.width, mColumns, x0, x1);
    Range(r.y, int64_t(r.y) + r.height, mRows, y0, y1);
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) f(mCells[size_t(y * mColumns + x)]);
  }

  int64_t mCell = 8;
  int64_t mColumns = 1;
  int64_t mRows = 1;
  std::vector<std::vector<uint32_t>> mCells;
  std::vector<uint32_t> mSeen;
  uint32_t mStamp = 0;
};

// The working storage of Free, kept from one call to the next (per thread:
// packers of different threads never share it).
struct TFreeScratch {
  TTouchGrid grid;
  std::vector<uint8_t> moved;
  std::vector<uint32_t> found;
  std::vector<uint8_t> grown;
  std::vector<uint8_t> dirty;
  std::vector<uint8_t> removed;
};

}  // namespace

// The steps are those of the plain description (gather every free rectangle
// connected to the freed one through touching, breadth first in list order;
// grow rectangles along full sides until a pass changes nothing; drop those
// inside others), with a grid so that each step looks only at rectangles
// that can touch. Only pairs that can touch can grow or contain one another,
// so the results are the same rectangles in the same order.
void RectPacker::Free(const TRect& rect) {
  if (mUsed.empty()) return;
  for (size_t i = 0; i < mUsed.size(); ++i) {
    if (mUsed[i] == rect) {
      mUsed.erase(mUsed.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  thread_local TFreeScratch scratch;
  TTouchGrid& grid = scratch.grid;

  // 1. The connected free rectangles, breadth first; each rectangle's
  //    touching neighbours join in free-list order.
  std::vector<TRect>& list = mMerge;
  list.clear();
  {
    grid.Reset(mWidth, mHeight, mFree.size());
    for (size_t i = 0; i < mFree.size(); ++i) grid.Insert(uint32_t(i), mFree[i]);
    std::vector<uint8_t>& moved = scratch.moved;
    moved.assign(mFree.size(), 0);
    std::vector<uint32_t>& found = scratch.found;
    auto gather = [&](const TRect& around) {
      found.clear();
      grid.Visit(around, [&](uint32_t id) {
        if (!moved[id] && Touches(mFree[id], around)) found.push_back(id);
      });
      std::sort(found.begin(), found.end());
      for (uint32_t id : found) {
        moved[id] = 1;
        list.push_back(mFree[id]);
      }
    };
    gather(rect);
    for (size_t g = 0; g < list.size(); ++g) gather(list[g]);
    size_t kept = 0;
    for (size_t i = 0; i < mFree.size(); ++i) {
      if (!moved[i]) mFree[kept++] = mFree[i];
    }
    mFree.resize(kept);
  }
  list.push_back(rect);

  // 2. Growth along full sides, pass after pass until one changes nothing.
  //    For each P the Qs are taken in list order; only Qs that touch P's
  //    current extent can grow it, so the next growth is the one by the
  //    lowest-placed touching Q after the last one that grew P. A P is
  //    compared again only when it or a rectangle touching it changed since
  //    its last turn (later in the same pass, or earlier in this one): every
  //    other comparison would repeat one that grew nothing.
  const size_t count = list.size();
  grid.Reset(mWidth, mHeight, count);
  for (size_t i = 0; i < count; ++i) grid.Insert(uint32_t(i), list[i]);
  std::vector<uint8_t>& grown = scratch.grown;
  grown.assign(count, 0);
  grown[count - 1] = 1;  // the freed rectangle is new to the list
  std::vector<uint8_t>& dirty = scratch.dirty;
  dirty.assign(count, 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t p = 0; p < count; ++p) {
      if (!dirty[p]) continue;
      dirty[p] = 0;
      int64_t after = -1;
      for (;;) {
        int64_t best = -1;
        grid.Visit(list[p], [&](uint32_t q) {
          if (q == p || int64_t(q) <= after || (best >= 0 && int64_t(q) >= best)) return;
          TRect trial = list[p];
          if (GrowAlong(trial, list[q])) best = q;
        });
        if (best < 0) break;
        GrowAlong(list[p], list[size_t(best)]);
        grid.Insert(uint32_t(p), list[p]);
        grown[p] = 1;
        changed = true;
        after = best;
      }
      if (after < 0) continue;
      // P itself and everything touching its new extent compare again.
      grid.Visit(list[p], [&](uint32_t q) {
        if (Touches(list[q], list[p])) dirty[q] = 1;
      });
    }
  }

  // 3. Drop rectangles inside others: of two equal ones the earlier goes.
  //    The rectangles that came from the free list lie inside none of one
  //    another, so only pairs with a grown one are compared.
  std::vector<uint8_t>& removed = scratch.removed;
  removed.assign(count, 0);
  for (size_t c = 0; c < count; ++c) {
    if (!grown[c]) continue;
    grid.Visit(list[c], [&](uint32_t y) {
      if (y == c) return;
      if (IsInside(list[c], list[y]) && (list[c] != list[y] || y > c)) removed[c] = 1;
      if (IsInside(list[y], list[c]) && (list[c] != list[y] || c > y)) removed[y] = 1;
    });
  }
  for (size_t i = 0; i < count; ++i) {
    if (!removed[i]) mFree.push_back(list[i]);
  }
}

void RectPacker::Reset() {
  mUsed.clear();
  mFree.clear();
}

void RectPacker::Clear() {
  std::vector<TRect>().swap(mUsed);
  std::vector<TRect>().swap(mFree);
  std::vector<TRect>().swap(mMerge);
}
