/*
 * Keeps a changing set of rectangles and, for each one, the slots that touch it, the same
 * neighbours as a row of bits, and a count of the neighbours that could grow it. Add and Remove
 * work through Link and Unlink, which visit the grid cells a rectangle covers; Grow updates a slot
 * in place and scans only the cells of what was added. Join records a new pair on both sides, so
 * that lists, bits and counts agree. Reset has to run before the first Add and again after Clear,
 * since it sizes the cells Link writes to.
 */
#include "graphicslib/texture/FreeRectIndex.h"

#include <algorithm>

namespace {

// Closed extents meet: a shared edge or a single shared corner counts.
bool Touches(const TRect& a, const TRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool Extends(const TRect& p, const TRect& q) {
  // Growth is tried on a copy. mGrowers counts the neighbours for which this holds, so a changed
  // rectangle needs its old answers withdrawn and new ones added.
  TRect trial = p;
  return GrowAlong(trial, q);
}

// The last entry fills the gap, so list order is not kept; a missing value is ignored.
void EraseOne(std::vector<uint32_t>& list, uint32_t value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return;
  *it = list.back();
  list.pop_back();
}

// At most this many cells a side: packers of large texture pages stay small.
constexpr int32_t kMaxCellsPerSide = 32;

}  // namespace

void TFreeRectIndex::Reset(int32_t width, int32_t height) {
  const int32_t side = std::max({width, height, 1});
  // Rounded up, so the longer side spans at most 32 cells: 2048 by 1024 gives cells of 64, 33
  // columns and 17 rows. The extra column takes extents ending on the far edge, where 2048 / 64 =
  // 32.
  mCell = std::max<int32_t>(8, (side + kMaxCellsPerSide - 1) / kMaxCellsPerSide);
  mColumns = std::clamp<int32_t>(std::max(width, 1) / mCell + 1, 1, kMaxCellsPerSide + 1);
  mRows = std::clamp<int32_t>(std::max(height, 1) / mCell + 1, 1, kMaxCellsPerSide + 1);
  const size_t cells = size_t(mColumns) * size_t(mRows);
  if (mCells.size() < cells) mCells.resize(cells);
  for (auto& cell : mCells) cell.clear();
  for (auto& touching : mTouching) touching.clear();
  // Only rows of slots given out can hold bits, so the fill stops at mRects.size() and must
  // precede mRects.clear(). NewSlot expects unused rows to be zero.
  if (mHasBits) {
    std::fill_n(mBits.begin(), mRects.size() * mRowWords, 0);
    std::fill_n(mMasks.begin(), mRects.size() * mMaskWords, 0);
  } else {
    mHasBits = true;  // a new start keeps rows again until they grow too large
  }
  mRects.clear();
  mOrder.clear();
  mGrowers.clear();
  mSpare.clear();
}

void TFreeRectIndex::Clear() {
  std::vector<std::vector<uint32_t>>().swap(mCells);
  std::vector<TRect>().swap(mRects);
  std::vector<uint32_t>().swap(mOrder);
  std::vector<uint32_t>().swap(mGrowers);
  std::vector<std::vector<uint32_t>>().swap(mTouching);
  std::vector<uint64_t>().swap(mBits);
  std::vector<uint64_t>().swap(mMasks);
  std::vector<uint32_t>().swap(mNewSlot);
  std::vector<TRect>().swap(mSpareRects);
  std::vector<uint32_t>().swap(mSpareNumbers);
  std::vector<std::vector<uint32_t>>().swap(mSpareTouching);
  mRowWords = 0;
  mMaskWords = 0;
  mHasBits = true;
  std::vector<uint32_t>().swap(mSpare);
  std::vector<uint32_t>().swap(mSeen);
}

void TFreeRectIndex::CellRange(const TRect& r, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const {
  // A point outside the area falls in the nearest border cell; the clamp is
  // monotonic, so two extents that share a point share that point's cell.
  auto cell = [this](int64_t v, int32_t count) {
    const int64_t c = v < 0 ? 0 : v / mCell;
    return int32_t(std::min<int64_t>(c, count - 1));
  };
  // Both ends are inclusive: with cells of 64, x 0 to 64 covers cells 0 and 1, x 64 to 128 covers
  // 1 and 2, and the two meet in cell 1. The sums are 64-bit so that they cannot overflow.
  x0 = cell(r.x, mColumns);
  x1 = cell(int64_t(r.x) + r.width, mColumns);
  y0 = cell(r.y, mRows);
  y1 = cell(int64_t(r.y) + r.height, mRows);
}

uint32_t TFreeRectIndex::NewSlot() {
  if (!mSpare.empty()) {
    const uint32_t slot = mSpare.back();
    mSpare.pop_back();
    return slot;
  }
  const uint32_t slot = uint32_t(mRects.size());
  mRects.emplace_back();
  mOrder.push_back(0);
  mGrowers.push_back(0);
  // Lists of slots forgotten by a Reset keep their storage.
  if (mTouching.size() < mRects.size()) mTouching.emplace_back();
  if (mHasBits && mRects.size() > mRowWords * 64) {
    // Rows half as wide again, copied over; past the limit, none at all.
    const size_t words = std::max<size_t>(1, (mRowWords * 3 + 1) / 2);
    // The limit is tested against the new room, not the slots in use. Rows widen 1, 2, 3, 5, 8 and
    // on to 93 words; the next step, 140 words, has room for 8960 slots, so the default 8192 ends
    // the rows when slot 5952 is given out.
    if (words * 64 > mMaxSlotsWithBits) {
      mHasBits = false;
      std::vector<uint64_t>().swap(mBits);
      std::vector<uint64_t>().swap(mMasks);
      mRowWords = 0;
      mMaskWords = 0;
      return slot;
    }
    const size_t maskWords = (words + 63) / 64;
    std::vector<uint64_t> bits(words * 64 * words, 0);
    std::vector<uint64_t> masks(words * 64 * maskWords, 0);
    // Rows are copied one by one because their width changes; the new slot's own row stays zero.
    for (size_t row = 0; row < slot; ++row) {
      std::copy_n(mBits.begin() + std::ptrdiff_t(row * mRowWords), mRowWords,
                  bits.begin() + std::ptrdiff_t(row * words));
      std::copy_n(mMasks.begin() + std::ptrdiff_t(row * mMaskWords), mMaskWords,
                  masks.begin() + std::ptrdiff_t(row * maskWords));
    }
    mBits.swap(bits);
    mMasks.swap(masks);
    mRowWords = words;
    mMaskWords = maskWords;
  }
  return slot;
}

void TFreeRectIndex::SetBit(uint32_t row, uint32_t slot) {
  if (!mHasBits) return;
  // Slot 200 is bit 8 of word 3, and word 3 is bit 3 of the row's first mask word.
  const uint32_t word = slot / 64;
  mBits[size_t(row) * mRowWords + word] |= uint64_t(1) << (slot % 64);
  mMasks[size_t(row) * mMaskWords + word / 64] |= uint64_t(1) << (word % 64);
}

void TFreeRectIndex::ClearBit(uint32_t row, uint32_t slot) {
  if (!mHasBits) return;
  const uint32_t word = slot / 64;
  uint64_t& bits = mBits[size_t(row) * mRowWords + word];
  bits &= ~(uint64_t(1) << (slot % 64));
  if (bits == 0) mMasks[size_t(row) * mMaskWords + word / 64] &= ~(uint64_t(1) << (word % 64));
}

void TFreeRectIndex::ClearRow(uint32_t row) {
  if (!mHasBits) return;
  uint64_t* bits = mBits.data() + size_t(row) * mRowWords;
  uint64_t* mask = mMasks.data() + size_t(row) * mMaskWords;
  for (size_t m = 0; m < mMaskWords; ++m) {
    for (uint64_t used = mask[m]; used != 0; used &= used - 1) bits[m * 64 + size_t(__builtin_ctzll(used))] = 0;
    mask[m] = 0;
  }
}

uint32_t TFreeRectIndex::Add(const TRect& r) {
  const uint32_t slot = NewSlot();
  mRects[slot] = r;
  mTouching[slot].clear();
  mGrowers[slot] = 0;
  // Link reads the rectangle and Join adds to the list and count, so all three are set first.
  // mOrder is left to the caller.
  Link(slot);
  return slot;
}

void TFreeRectIndex::Remove(uint32_t slot) {
  // Unlink still needs the rectangle and its list, so they are given up only afterwards.
  Unlink(slot);
  mTouching[slot].clear();
  mGrowers[slot] = 0;
  mSpare.push_back(slot);
}

void TFreeRectIndex::Grow(uint32_t slot, const TRect& r) {
  const TRect before = mRects[slot];
  const std::vector<uint32_t>& touching = mTouching[slot];
  // The old neighbours still touch: only who can grow whom changes there.
  for (uint32_t other : touching) {
    if (Extends(mRects[other], before)) --mGrowers[other];
  }
  uint32_t growers = 0;
  for (uint32_t other : touching) {
    if (Extends(r, mRects[other])) ++growers;
    if (Extends(mRects[other], r)) ++mGrowers[other];
  }
  mGrowers[slot] = growers;
  // Stored before the scan, because Join reads mRects[slot] and adds to the count just set.
  mRects[slot] = r;
  NextStamp();
  mSeen[slot] = mStamp;
  // Without these stamps the scan would join the old neighbours a second time.
  for (uint32_t other : touching) mSeen[other] = mStamp;
  // A rectangle that touches r but not the old one meets what r added; when
  // r grew on one side only, that is one strip, whose cells hold every new
  // neighbour and every cell r covers anew.
  TRect added = r;
  // Growing x 0 to 10 into 0 to 25 leaves x 10, width 15 to scan. This suits one moved side, which
  // is how GrowAlong changes a rectangle; a change in both directions scans all of r.
  if (r.y == before.y && r.height == before.height) {
    added.x = r.x < before.x ? r.x : before.x + before.width;
    added.width = r.x < before.x ? before.x - r.x : r.x + r.width - added.x;
  } else if (r.x == before.x && r.width == before.width) {
    added.y = r.y < before.y ? r.y : before.y + before.height;
    added.height = r.y < before.y ? before.y - r.y : r.y + r.height - added.y;
  }
  int32_t ox0, ox1, oy0, oy1, x0, x1, y0, y1;
  CellRange(before, ox0, ox1, oy0, oy1);
  CellRange(added, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      std::vector<uint32_t>& cell = mCells[size_t(y) * size_t(mColumns) + size_t(x)];
      for (size_t i = 0; i < cell.size(); ++i) {
        const uint32_t other = cell[i];
        if (mSeen[other] == mStamp) continue;
        mSeen[other] = mStamp;
        if (Touches(r, mRects[other])) Join(slot, other);
      }
      // Cells of the old range list the slot already, and Unlink erases just one entry per cell.
      if (x < ox0 || x > ox1 || y < oy0 || y > oy1) cell.push_back(slot);
    }
  }
}

void TFreeRectIndex::Renumber(const std::vector<uint32_t>& slots, std::vector<uint32_t>& numbers) {
  const size_t count = slots.size();
  std::vector<uint32_t>& newSlot = mNewSlot;
  newSlot.assign(mRects.size(), 0);
  // Slots {5, 2, 7} become 0, 1 and 2. Unlisted slots stay at 0, so `slots` must name every slot
  // that a list or cell still holds.
  for (size_t i = 0; i < count; ++i) newSlot[slots[i]] = uint32_t(i);
  // The rows lose their bits (only their used words are cleared), the
  // per-slot arrays are permuted through the spare ones.
  for (size_t slot = 0; slot < mRects.size() && mHasBits; ++slot) ClearRow(uint32_t(slot));
  mSpareRects.resize(count);
  mSpareNumbers.resize(2 * count);
  if (mSpareTouching.size() < count) mSpareTouching.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t old = slots[i];
    mSpareRects[i] = mRects[old];
    mSpareNumbers[i] = mOrder[old];
    // The counts move unchanged, since no extent changes.
    mSpareNumbers[count + i] = mGrowers[old];
    mSpareTouching[i].swap(mTouching[old]);
  }
  mRects.swap(mSpareRects);
  mOrder.assign(mSpareNumbers.begin(), mSpareNumbers.begin() + std::ptrdiff_t(count));
  mGrowers.assign(mSpareNumbers.begin() + std::ptrdiff_t(count), mSpareNumbers.end());
  mTouching.swap(mSpareTouching);
  for (auto& list : mSpareTouching) list.clear();
  mSpare.clear();
  for (size_t i = 0; i < count; ++i) {
    for (uint32_t& other : mTouching[i]) {
      other = newSlot[other];
      SetBit(uint32_t(i), other);
    }
  }
  for (auto& cell : mCells) {
    for (uint32_t& slot : cell) slot = newSlot[slot];
  }
  for (uint32_t& number : numbers) number = newSlot[number];
}

void TFreeRectIndex::NextStamp() {
  if (mSeen.size() < mRects.size()) mSeen.resize(mRects.size(), 0);
  // Zero marks a slot never met, so on wrap-around the marks are cleared and the stamp skips 0;
  // otherwise old marks could pass for current ones.
  if (++mStamp == 0) {
    std::fill(mSeen.begin(), mSeen.end(), 0);
    mStamp = 1;
  }
}

void TFreeRectIndex::Join(uint32_t a, uint32_t b) {
  mTouching[a].push_back(b);
  mTouching[b].push_back(a);
  SetBit(a, b);
  SetBit(b, a);
  // Each direction is counted apart: with tops level, a 10 by 10 square can grow over a 10 by 20
  // neighbour at its side, but not the reverse.
  if (Extends(mRects[a], mRects[b])) ++mGrowers[a];
  if (Extends(mRects[b], mRects[a])) ++mGrowers[b];
}

void TFreeRectIndex::Link(uint32_t slot) {
  NextStamp();
  mSeen[slot] = mStamp;
  const TRect r = mRects[slot];
  int32_t x0, x1, y0, y1;
  CellRange(r, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      std::vector<uint32_t>& cell = mCells[size_t(y) * size_t(mColumns) + size_t(x)];
      for (uint32_t other : cell) {
        // Two rectangles may share several cells; the stamp lets them be joined once.
        if (mSeen[other] == mStamp) continue;
        mSeen[other] = mStamp;
        if (Touches(r, mRects[other])) Join(slot, other);
      }
      cell.push_back(slot);
    }
  }
}

void TFreeRectIndex::Unlink(uint32_t slot) {
  const TRect& r = mRects[slot];
  // A slot is never in its own list, so erasing from the others' lists does not disturb this loop.
  // The rectangle must be unchanged since it was linked, so that Extends and CellRange give the
  // same answers as then.
  for (uint32_t other : mTouching[slot]) {
    EraseOne(mTouching[other], slot);
    ClearBit(other, slot);
    if (Extends(mRects[other], r)) --mGrowers[other];
  }
  ClearRow(slot);
  int32_t x0, x1, y0, y1;
  CellRange(r, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) EraseOne(mCells[size_t(y) * size_t(mColumns) + size_t(x)], slot);
  }
}
