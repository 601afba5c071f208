#include "graphicslib/texture/FreeRectIndex.h"

#include <algorithm>

namespace {

// Closed extents meet: a shared edge or a single shared corner counts.
bool Touches(const TRect& a, const TRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool Extends(const TRect& p, const TRect& q) {
  TRect trial = p;
  return GrowAlong(trial, q);
}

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
  mCell = std::max<int32_t>(8, (side + kMaxCellsPerSide - 1) / kMaxCellsPerSide);
  mColumns = std::clamp<int32_t>(std::max(width, 1) / mCell + 1, 1, kMaxCellsPerSide + 1);
  mRows = std::clamp<int32_t>(std::max(height, 1) / mCell + 1, 1, kMaxCellsPerSide + 1);
  const size_t cells = size_t(mColumns) * size_t(mRows);
  if (mCells.size() < cells) mCells.resize(cells);
  for (auto& cell : mCells) cell.clear();
  for (auto& slot : mSlots) slot.touching.clear();
  mSlots.clear();
  mSpare.clear();
}

void TFreeRectIndex::Clear() {
  std::vector<std::vector<uint32_t>>().swap(mCells);
  std::vector<TSlot>().swap(mSlots);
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
  x0 = cell(r.x, mColumns);
  x1 = cell(int64_t(r.x) + r.width, mColumns);
  y0 = cell(r.y, mRows);
  y1 = cell(int64_t(r.y) + r.height, mRows);
}

uint32_t TFreeRectIndex::Add(const TRect& r) {
  uint32_t slot;
  if (!mSpare.empty()) {
    slot = mSpare.back();
    mSpare.pop_back();
  } else {
    slot = uint32_t(mSlots.size());
    mSlots.emplace_back();
  }
  mSlots[slot].rect = r;
  mSlots[slot].touching.clear();
  mSlots[slot].growers = 0;
  Link(slot);
  return slot;
}

void TFreeRectIndex::Remove(uint32_t slot) {
  Unlink(slot);
  mSlots[slot].touching.clear();
  mSlots[slot].growers = 0;
  mSpare.push_back(slot);
}

void TFreeRectIndex::Grow(uint32_t slot, const TRect& r) {
  TSlot& grown = mSlots[slot];
  const TRect before = grown.rect;
  // The old neighbours still touch: only who can grow whom changes there.
  for (uint32_t other : grown.touching) {
    if (Extends(mSlots[other].rect, before)) --mSlots[other].growers;
  }
  grown.growers = 0;
  grown.rect = r;
  for (uint32_t other : grown.touching) {
    if (Extends(r, mSlots[other].rect)) ++grown.growers;
    if (Extends(mSlots[other].rect, r)) ++mSlots[other].growers;
  }
  NextStamp();
  mSeen[slot] = mStamp;
  for (uint32_t other : grown.touching) mSeen[other] = mStamp;
  int32_t ox0, ox1, oy0, oy1, x0, x1, y0, y1;
  CellRange(before, ox0, ox1, oy0, oy1);
  CellRange(r, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      std::vector<uint32_t>& cell = mCells[size_t(y) * size_t(mColumns) + size_t(x)];
      for (size_t i = 0; i < cell.size(); ++i) {
        const uint32_t other = cell[i];
        if (mSeen[other] == mStamp) continue;
        mSeen[other] = mStamp;
        if (Touches(r, mSlots[other].rect)) Join(slot, other);
      }
      if (x < ox0 || x > ox1 || y < oy0 || y > oy1) cell.push_back(slot);
    }
  }
}

void TFreeRectIndex::NextStamp() {
  if (mSeen.size() < mSlots.size()) mSeen.resize(mSlots.size(), 0);
  if (++mStamp == 0) {
    std::fill(mSeen.begin(), mSeen.end(), 0);
    mStamp = 1;
  }
}

void TFreeRectIndex::Join(uint32_t a, uint32_t b) {
  TSlot& sa = mSlots[a];
  TSlot& sb = mSlots[b];
  sa.touching.push_back(b);
  sb.touching.push_back(a);
  if (Extends(sa.rect, sb.rect)) ++sa.growers;
  if (Extends(sb.rect, sa.rect)) ++sb.growers;
}

void TFreeRectIndex::Link(uint32_t slot) {
  NextStamp();
  mSeen[slot] = mStamp;
  const TRect r = mSlots[slot].rect;
  int32_t x0, x1, y0, y1;
  CellRange(r, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      std::vector<uint32_t>& cell = mCells[size_t(y) * size_t(mColumns) + size_t(x)];
      for (uint32_t other : cell) {
        if (mSeen[other] == mStamp) continue;
        mSeen[other] = mStamp;
        if (Touches(r, mSlots[other].rect)) Join(slot, other);
      }
      cell.push_back(slot);
    }
  }
}

void TFreeRectIndex::Unlink(uint32_t slot) {
  const TRect& r = mSlots[slot].rect;
  for (uint32_t other : mSlots[slot].touching) {
    EraseOne(mSlots[other].touching, slot);
    if (Extends(mSlots[other].rect, r)) --mSlots[other].growers;
  }
  int32_t x0, x1, y0, y1;
  CellRange(mSlots[slot].rect, x0, x1, y0, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) EraseOne(mCells[size_t(y) * size_t(mColumns) + size_t(x)], slot);
  }
}
