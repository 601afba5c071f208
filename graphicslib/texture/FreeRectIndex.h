// The free rectangles of a RectPacker by position: each rectangle has a slot
// (a stable number while it stays free) holding the rectangle, the slots of
// the rectangles that touch it (closed extents meet: a shared edge or a
// corner counts) and one number its owner may use (the packer keeps the
// rectangle's place in its free list there). A grid of square cells over the
// packed area finds the neighbours of a rectangle that is added or changed,
// so keeping the index up to date costs a few cells per change and the
// packer's walks over touching rectangles read the neighbour lists directly.
// The same neighbours are kept as one row of bits per slot too (bit s: slot s
// touches it): a walk that has met most of them already picks out the rest a
// word of 64 slots at a time. Each row has a mask of its words in use (bit w:
// word w has a set bit), so that a walk reads only those, and of those only
// the ones whose slots it has not all met yet. The rows take slots x slots
// bits, so they are kept only while the slots fit the limit (8192 unless
// set: 5 MB at most); past it, until the next Reset, walks read the lists.
//
// Owned by one RectPacker and touched only by the thread that uses it.
// Rectangles outside the area are kept in the border cells.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

// Grows p over q when q lies against a full side of p; true when p changed
// (a zero-height or zero-width neighbour matches without changing anything).
inline bool GrowAlong(TRect& p, const TRect& q) {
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

class TFreeRectIndex {
 public:
  // Empties the index for an area of width by height; storage is kept.
  void Reset(int32_t width, int32_t height);
  // Releases the storage.
  void Clear();

  // Indexes r and links it with every indexed rectangle it touches; returns
  // its slot.
  uint32_t Add(const TRect& r);
  // Unlinks and forgets the slot; the number may be given out again.
  void Remove(uint32_t slot);
  // Gives the slot a rectangle that contains its current one and links it
  // with what the new one touches.
  void Grow(uint32_t slot, const TRect& r);
  // Numbers the slots again: slots[i], which lists every slot in use, becomes
  // slot i, and each slot number in `numbers` is replaced by its new one.
  // Walks that meet rectangles in about that order then read short rows of
  // bits.
  void Renumber(const std::vector<uint32_t>& slots, std::vector<uint32_t>& numbers);

  const TRect& Rect(uint32_t slot) const { return mRects[slot]; }
  const std::vector<uint32_t>& Touching(uint32_t slot) const { return mTouching[slot]; }
  // Whether rows of bits are kept (see above), and up to how many slots.
  bool HasBits() const { return mHasBits; }
  void SetBitRowLimit(size_t slots) { mMaxSlotsWithBits = slots; }
  // The slot's row of bits (bit s % 64 of word s / 64 for slot s), and its
  // mask of MaskWords() words: bit w % 64 of mask word w / 64 is set exactly
  // when row word w has a set bit.
  const uint64_t* TouchingBits(uint32_t slot) const { return mBits.data() + size_t(slot) * mRowWords; }
  const uint64_t* WordMask(uint32_t slot) const { return mMasks.data() + size_t(slot) * mMaskWords; }
  size_t MaskWords() const { return mMaskWords; }
  // Words a row of bits needs for every slot number given out so far.
  size_t UsedWords() const { return (mRects.size() + 63) / 64; }
  // Slot numbers given out before and free now (below SlotCount()).
  const std::vector<uint32_t>& SpareSlots() const { return mSpare; }
  uint32_t& Order(uint32_t slot) { return mOrder[slot]; }
  uint32_t Order(uint32_t slot) const { return mOrder[slot]; }
  // True when a touching rectangle lies against a full side of the slot's.
  bool CanGrow(uint32_t slot) const { return mGrowers[slot] != 0; }
  // One more than the highest slot number in use so far.
  size_t SlotCount() const { return mRects.size(); }

 private:
  void Link(uint32_t slot);
  void Join(uint32_t a, uint32_t b);
  void NextStamp();
  void Unlink(uint32_t slot);
  void CellRange(const TRect& r, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const;
  uint32_t NewSlot();
  void SetBit(uint32_t row, uint32_t slot);
  // Clears the bit, and the word's mask bit when the word is left empty.
  void ClearBit(uint32_t row, uint32_t slot);
  // Clears every word of the row in use and its mask.
  void ClearRow(uint32_t row);

  int32_t mCell = 8;
  int32_t mColumns = 1;
  int32_t mRows = 1;
  std::vector<std::vector<uint32_t>> mCells;
  // Per slot, each in an array of its own (the packer's walks read one or
  // two of them over many slots): the rectangle, the owner's number, how
  // many touching rectangles lie against a full side of this one, and the
  // touching slots.
  std::vector<TRect> mRects;
  std::vector<uint32_t> mOrder;
  std::vector<uint32_t> mGrowers;
  std::vector<std::vector<uint32_t>> mTouching;
  // The rows of bits, mRowWords words each, room for mRowWords * 64 slots,
  // and their masks, mMaskWords words each.
  std::vector<uint64_t> mBits;
  std::vector<uint64_t> mMasks;
  size_t mRowWords = 0;
  size_t mMaskWords = 0;
  bool mHasBits = true;
  size_t mMaxSlotsWithBits = 8192;
  std::vector<uint32_t> mSpare;
  std::vector<uint32_t> mSeen;
  // Working storage of Renumber.
  std::vector<uint32_t> mNewSlot;
  std::vector<TRect> mSpareRects;
  std::vector<uint32_t> mSpareNumbers;
  std::vector<std::vector<uint32_t>> mSpareTouching;
  uint32_t mStamp = 0;
};
