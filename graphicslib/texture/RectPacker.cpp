#include "graphicslib/texture/RectPacker.h"

#include <algorithm>
#include <limits>

namespace {

// A lies inside B (equal rectangles lie inside each other).
bool IsInside(const TRect& a, const TRect& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

}  // namespace

RectPacker::RectPacker(int32_t width, int32_t height, bool allowRotation) { Init(width, height, allowRotation); }

void RectPacker::Init(int32_t width, int32_t height, bool allowRotation) {
  mWidth = width;
  mHeight = height;
  mAllowRotation = allowRotation;
  mUsed.clear();
  mUsedFront = 0;
  mFree.clear();
  mFree.push_back(TRect(0, 0, width, height));
  mIndexed = false;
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
    if (!SplitFreeNode(f, used, pieces)) {
      if (mIndexed) {
        mFreeSlot[kept] = mFreeSlot[i];
        mIndex.Order(mFreeSlot[kept]) = uint32_t(kept);
      }
      mFree[kept++] = f;
    } else if (mIndexed) {
      mIndex.Remove(mFreeSlot[i]);
    }
  }
  mFree.resize(kept);
  if (mIndexed) mFreeSlot.resize(kept);
  PruneFreeList(kept);
  mUsed.push_back(used);
}

// The list is pruned after every operation, so the old rectangles lie inside
// none of one another, and none lies inside a piece (a piece lies inside the
// rectangle it was cut from, which contained no other). Only pieces go, then:
// one inside an old rectangle, inside a later piece, or strictly inside an
// earlier one (of two equal ones the earlier goes).
void RectPacker::PruneFreeList(size_t kept) {
  const std::vector<TRect>& pieces = mMerge;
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
    if (inside) continue;
    if (mIndexed) {
      const uint32_t slot = mIndex.Add(piece);
      mIndex.Order(slot) = uint32_t(mFree.size());
      mFreeSlot.push_back(slot);
    }
    mFree.push_back(piece);
  }
}

void RectPacker::IndexFreeList() {
  if (mIndexed) return;
  mIndex.Reset(mWidth, mHeight);
  // Slots are numbered top to bottom, left to right: neighbours get near
  // numbers, so each rectangle's row of bits is short.
  std::vector<uint32_t> byPosition(mFree.size());
  for (size_t i = 0; i < byPosition.size(); ++i) byPosition[i] = uint32_t(i);
  std::sort(byPosition.begin(), byPosition.end(), [this](uint32_t a, uint32_t b) {
    const TRect& ra = mFree[a];
    const TRect& rb = mFree[b];
    return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
  });
  mFreeSlot.assign(mFree.size(), 0);
  for (uint32_t i : byPosition) {
    const uint32_t slot = mIndex.Add(mFree[i]);
    mIndex.Order(slot) = i;
    mFreeSlot[i] = slot;
  }
  mIndexed = true;
}

// The steps are those of the plain description: gather every free rectangle
// connected to the freed one through touching, breadth first in list order;
// grow rectangles along full sides until a pass changes nothing; drop those
// inside others; append what is left. Each step looks only at rectangles
// that touch, read from the index: only rectangles that touch can grow or
// contain one another, so the results are the same rectangles in the same
// order. Every rectangle touching a gathered one is gathered too, so the
// neighbours of a gathered rectangle are all in the working list.
void RectPacker::Free(const TRect& rect) {
  if (mUsed.size() == mUsedFront) return;
  for (size_t i = mUsedFront; i < mUsed.size(); ++i) {
    if (mUsed[i] != rect) continue;
    // The first one (freeing in placing order) only moves the front on.
    if (i == mUsedFront) {
      ++mUsedFront;
      if (mUsedFront * 2 >= mUsed.size()) DropUsedFront();
    } else {
      mUsed.erase(mUsed.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  IndexFreeList();
  TFreeRectIndex& index = mIndex;

  // 1. The freed rectangle joins the index (its place: after the gathered
  //    ones); the free rectangles connected to it follow breadth first, each
  //    one's untaken neighbours in free-list order.
  const uint32_t freed = index.Add(rect);
  std::vector<uint8_t>& seen = mSeen;
  seen.assign(index.SlotCount(), 0);
  seen[freed] = 1;
  const size_t words = index.UsedWords();
  std::vector<uint64_t>& taken = mTaken;
  taken.assign(words, 0);
  taken[freed / 64] |= uint64_t(1) << (freed % 64);
  // Numbers that are no slot count as taken, so that a word whose slots
  // were all met is whole: `whole` (bit w: word w of `taken` is all ones)
  // then spares the walk every row word there.
  for (uint32_t s : index.SpareSlots()) taken[s / 64] |= uint64_t(1) << (s % 64);
  if (index.SlotCount() % 64 != 0) taken[words - 1] |= ~uint64_t(0) << (index.SlotCount() % 64);
  std::vector<uint64_t>& whole = mWhole;
  whole.assign((words + 63) / 64, 0);
  for (size_t w = 0; w < words; ++w)
    if (taken[w] == ~uint64_t(0)) whole[w / 64] |= uint64_t(1) << (w % 64);
  std::vector<uint32_t>& list = mGathered;
  list.clear();
  // Most neighbours are taken already: a first look over the row of bits
  // tells whether any is not, then those are picked out and sorted by their
  // places in the free list.
  std::vector<uint32_t>& found = mFound;
  if (found.size() < index.SlotCount()) found.resize(index.SlotCount());
  std::vector<uint64_t>& keys = mKeys;
  std::vector<uint64_t>& byPlace = mByPlace;
  byPlace.assign((mFree.size() + 63) / 64, 0);
  const bool bits = index.HasBits();
  const size_t maskWords = bits ? std::min(index.MaskWords(), whole.size()) : 0;
  // Whether the row of bits has a slot not taken yet: most have none, so
  // this look runs inline in the walk and the picking below only when needed.
  auto hasFresh = [&](uint32_t around) __attribute__((always_inline)) {
    const uint64_t* const row = index.TouchingBits(around);
    const uint64_t* const mask = index.WordMask(around);
    uint64_t any = 0;
    for (size_t m = 0; m < maskWords; ++m) {
      for (uint64_t open = mask[m] & ~whole[m]; open != 0; open &= open - 1) {
        const size_t w = m * 64 + size_t(__builtin_ctzll(open));
        any |= row[w] & ~taken[w];
      }
    }
    return any != 0;
  };
  auto gather = [&](uint32_t around) {
    uint64_t* const had = taken.data();
    size_t count = 0;
    if (!bits) {
      // An index too large for rows of bits: the neighbour list.
      for (uint32_t q : index.Touching(around)) {
        const uint64_t bit = uint64_t(1) << (q % 64);
        if (had[q / 64] & bit) continue;
        had[q / 64] |= bit;
        found[count++] = q;
        seen[q] = 1;
      }
      if (count == 0) return;
    }
    // The row's words in use whose slots were not all met yet (the caller
    // made sure that one is not met).
    const uint64_t* const row = bits ? index.TouchingBits(around) : nullptr;
    const uint64_t* const mask = bits ? index.WordMask(around) : nullptr;
    for (size_t m = 0; m < maskWords; ++m) {
      for (uint64_t open = mask[m] & ~whole[m]; open != 0; open &= open - 1) {
        const size_t w = m * 64 + size_t(__builtin_ctzll(open));
        uint64_t fresh = row[w] & ~had[w];
        if (fresh == 0) continue;
        had[w] |= fresh;
        if (had[w] == ~uint64_t(0)) whole[m] |= uint64_t(1) << (w % 64);
        do {
          const uint32_t q = uint32_t(w * 64) + uint32_t(__builtin_ctzll(fresh));
          found[count++] = q;
          seen[q] = 1;
          fresh &= fresh - 1;
        } while (fresh != 0);
      }
    }
    if (count == 1) {
      list.push_back(found[0]);
      return;
    }
    // Many at a time (around a large rectangle): marked by their places in
    // the free list, which are all different, and read back in order.
    if (count > 32) {
      size_t low = byPlace.size();
      size_t high = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t at = index.Order(found[i]);
        byPlace[at / 64] |= uint64_t(1) << (at % 64);
        low = std::min<size_t>(low, at / 64);
        high = std::max<size_t>(high, at / 64);
      }
      for (size_t w = low; w <= high; ++w) {
        for (uint64_t marked = byPlace[w]; marked != 0; marked &= marked - 1) {
          list.push_back(mFreeSlot[w * 64 + size_t(__builtin_ctzll(marked))]);
        }
        byPlace[w] = 0;
      }
      return;
    }
    // A few, mostly: sorted by insertion.
    keys.resize(count);
    for (size_t i = 0; i < count; ++i) keys[i] = (uint64_t(index.Order(found[i])) << 32) | found[i];
    for (size_t i = 1; i < count; ++i) {
      const uint64_t key = keys[i];
      size_t j = i;
      for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    for (uint64_t key : keys) list.push_back(uint32_t(key));
  };
  if (!bits || hasFresh(freed)) gather(freed);
  constexpr size_t kRowAhead = 8;
  for (size_t g = 0; g < list.size(); ++g) {
    // The row of a rectangle a few turns ahead is fetched now (its first
    // word in use: the neighbours of a rectangle have near numbers).
    if (maskWords > 0 && g + kRowAhead < list.size()) {
      const uint32_t ahead = list[g + kRowAhead];
      const uint64_t used = index.WordMask(ahead)[0];
      if (used != 0) __builtin_prefetch(index.TouchingBits(ahead) + __builtin_ctzll(used));
    }
    if (!bits || hasFresh(list[g])) gather(list[g]);
  }
  list.push_back(freed);
  const size_t count = list.size();
  std::vector<uint32_t>& place = mPlace;
  if (place.size() < index.SlotCount()) place.resize(index.SlotCount());
  for (size_t i = 0; i < count; ++i) place[list[i]] = uint32_t(i);

  // 2. Growth along full sides, pass after pass until one changes nothing.
  //    For each P the Qs are taken in list order; only Qs that touch P's
  //    current extent can grow it, so the next growth is the one by the
  //    lowest-placed touching Q after the last one that grew P. A P is
  //    compared again only when it or a rectangle touching it changed since
  //    its last turn (later in the same pass, or earlier in this one): every
  //    other comparison would repeat one that grew nothing.
  std::vector<uint8_t>& grown = mGrown;
  grown.assign(count, 0);
  grown[count - 1] = 1;  // the freed rectangle is new to the list
  // A rectangle no neighbour can grow compares again only once one changes.
  // The rectangles to compare are bits by place (few are set): a pass takes
  // them in place order, each word read again after every turn, since a turn
  // marks later places for this pass and earlier ones (and its own) for the
  // next.
  std::vector<uint64_t>& dirty = mDirty;
  const size_t dirtyWords = (count + 63) / 64;
  dirty.assign(dirtyWords, 0);
  for (size_t i = 0; i < count; ++i) {
    if (index.CanGrow(list[i])) dirty[i / 64] |= uint64_t(1) << (i % 64);
  }
  auto markDirty = [&dirty](size_t q) { dirty[q / 64] |= uint64_t(1) << (q % 64); };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t w = 0; w < dirtyWords; ++w) {
      // The bits of word w after the place last taken in this pass.
      uint64_t from = ~uint64_t(0);
      for (uint64_t pending; (pending = dirty[w] & from) != 0;) {
        const unsigned b = unsigned(__builtin_ctzll(pending));
        dirty[w] &= ~(uint64_t(1) << b);
        from = b == 63 ? 0 : ~uint64_t(0) << (b + 1);
        const size_t p = w * 64 + b;
        const uint32_t ps = list[p];
        int64_t after = -1;
        // The index counts the neighbours that would grow P: none, no look.
        while (index.CanGrow(ps)) {
          int64_t best = -1;
          for (uint32_t qs : index.Touching(ps)) {
            const int64_t q = place[qs];
            if (!seen[qs] || q <= after || (best >= 0 && q >= best)) continue;
            TRect trial = index.Rect(ps);
            if (GrowAlong(trial, index.Rect(qs))) best = q;
          }
          if (best < 0) break;
          TRect next = index.Rect(ps);
          GrowAlong(next, index.Rect(list[size_t(best)]));
          index.Grow(ps, next);
          grown[p] = 1;
          changed = true;
          after = best;
        }
        if (after < 0) continue;
        // P itself and everything touching its new extent compare again.
        markDirty(p);
        for (uint32_t qs : index.Touching(ps)) {
          if (seen[qs]) markDirty(place[qs]);
        }
      }
    }
  }

  // 3. Drop rectangles inside others: of two equal ones the earlier goes.
  //    The rectangles that came from the free list lie inside none of one
  //    another, so only pairs with a grown one are compared.
  std::vector<uint8_t>& removed = mRemoved;
  removed.assign(count, 0);
  for (size_t c = 0; c < count; ++c) {
    if (!grown[c]) continue;
    const TRect& rc = index.Rect(list[c]);
    for (uint32_t ys : index.Touching(list[c])) {
      if (!seen[ys]) continue;
      const size_t y = place[ys];
      const TRect& ry = index.Rect(ys);
      if (IsInside(rc, ry) && (rc != ry || y > c)) removed[c] = 1;
      if (IsInside(ry, rc) && (rc != ry || c > y)) removed[y] = 1;
    }
  }

  // 4. The free rectangles left alone keep their order; the gathered ones
  //    that stay follow in list order. Those before the first gathered one
  //    stay where they are.
  size_t kept = mFree.size();
  for (size_t i = 0; i + 1 < count; ++i) kept = std::min<size_t>(kept, index.Order(list[i]));
  for (size_t i = kept; i < mFree.size(); ++i) {
    const uint32_t slot = mFreeSlot[i];
    if (slot < seen.size() && seen[slot]) continue;
    mFree[kept] = mFree[i];
    mFreeSlot[kept] = slot;
    index.Order(slot) = uint32_t(kept);
    ++kept;
  }
  mFree.resize(kept);
  mFreeSlot.resize(kept);
  for (size_t i = 0; i < count; ++i) {
    if (removed[i]) continue;
    index.Order(list[i]) = uint32_t(mFree.size());
    mFree.push_back(index.Rect(list[i]));
    mFreeSlot.push_back(list[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    if (removed[i]) index.Remove(list[i]);
  }
  // Now and then the slots take the free list's order, which ends with this
  // walk's: the next walks, from nearby, meet neighbours with near numbers.
  if (index.HasBits() && ++mFreesSinceRenumber >= kFreesPerRenumber) {
    mFreesSinceRenumber = 0;
    mGathered.assign(mFreeSlot.begin(), mFreeSlot.end());
    index.Renumber(mGathered, mFreeSlot);
  }
}

void RectPacker::DropUsedFront() const {
  mUsed.erase(mUsed.begin(), mUsed.begin() + static_cast<std::ptrdiff_t>(mUsedFront));
  mUsedFront = 0;
}

void RectPacker::Reset() {
  mUsed.clear();
  mUsedFront = 0;
  mFree.clear();
  mIndexed = false;
}

void RectPacker::Clear() {
  std::vector<TRect>().swap(mUsed);
  mUsedFront = 0;
  std::vector<TRect>().swap(mFree);
  std::vector<TRect>().swap(mMerge);
  mIndexed = false;
  mIndex.Clear();
  std::vector<uint32_t>().swap(mFreeSlot);
  std::vector<uint32_t>().swap(mGathered);
  std::vector<uint8_t>().swap(mSeen);
  std::vector<uint32_t>().swap(mPlace);
  std::vector<uint8_t>().swap(mGrown);
  std::vector<uint64_t>().swap(mDirty);
  std::vector<uint8_t>().swap(mRemoved);
}
