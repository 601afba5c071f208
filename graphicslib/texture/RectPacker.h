// Rectangle packer after the maximal-rectangles method: a list of placed
// rectangles and a list of free rectangles that are each maximal and may
// overlap one another. Placing splits every free rectangle it overlaps and
// drops free rectangles inside others; freeing gives the area back and merges
// it with the free rectangles around it.
//
// Texture pages record their use in a packer, the tiling of large pictures
// covers a picture with one, and glyph textures and picture atlases choose
// positions in one by the bottom-left rule. The packer knows nothing of
// textures or pixels. Right and bottom ends (x + width, y + height) are
// exclusive throughout. Both lists are plain arrays; their order is part of
// the contract (ties go to the earlier free rectangle). From the first Free
// on, an index of the free rectangles by position (TFreeRectIndex) is kept
// up to date by CommitRect and Free, so that a Free walks only over the
// rectangles that touch one another; packers that never free never build it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "graphicslib/texture/FreeRectIndex.h"

class RectPacker {
 public:
  RectPacker() = default;
  RectPacker(int32_t width, int32_t height, bool allowRotation);

  // Empties both lists (their storage is kept) and frees the whole area.
  void Init(int32_t width, int32_t height, bool allowRotation);

  // The free position whose bottom edge (y + height) is highest up, the
  // smaller x breaking ties, then list order; with rotation allowed the
  // turned size competes too. All zeros when nothing fits (a zero height
  // means "no room"). bestTop and bestX receive the winner's keys.
  TRect FindBottomLeft(int32_t width, int32_t height, int32_t& bestTop, int32_t& bestX) const;
  TRect FindBottomLeft(int32_t width, int32_t height) const;

  // Marks the rectangle as used.
  void CommitRect(const TRect& used);
  // Gives the rectangle back and merges it with the free space it touches.
  void Free(const TRect& rect);

  // Empties both lists, keeping their storage; nothing fits until Init.
  void Reset();
  // Free keeps rows of bits of touching free rectangles while there are at
  // most this many (8192 unless set; slots x slots / 8 bytes), and walks
  // lists past it. The results are the same either way.
  void SetBitRowLimit(size_t rectangles) { mIndex.SetBitRowLimit(rectangles); }
  // Releases the storage of both lists.
  void Clear();

  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }
  bool AllowsRotation() const { return mAllowRotation; }
  const std::vector<TRect>& GetUsedRects() const {
    if (mUsedFront > 0) DropUsedFront();
    return mUsed;
  }
  const std::vector<TRect>& GetFreeRects() const { return mFree; }

 private:
  // Drops from the split pieces (mMerge) those inside another free rectangle
  // and appends the rest to the free list, whose first `kept` rectangles are
  // the ones the split left.
  void PruneFreeList(size_t kept);
  // Builds the index of the free list, when it is not kept yet.
  void IndexFreeList();
  void DropUsedFront() const;

  int32_t mWidth = 0;
  int32_t mHeight = 0;
  bool mAllowRotation = false;
  // The used list from mUsedFront on; the entries before it were freed and
  // go at the next look or once they are half the vector.
  mutable std::vector<TRect> mUsed;
  mutable size_t mUsedFront = 0;
  std::vector<TRect> mFree;
  // Working list of CommitRect, kept to reuse its storage.
  std::vector<TRect> mMerge;

  // The index and, parallel to mFree, each free rectangle's slot in it; both
  // are kept only while mIndexed is set.
  bool mIndexed = false;
  static constexpr int32_t kFreesPerRenumber = 64;
  int32_t mFreesSinceRenumber = 0;
  TFreeRectIndex mIndex;
  std::vector<uint32_t> mFreeSlot;
  // Working storage of Free: the gathered slots in order, per slot whether it
  // was gathered and its place in that order, per place the growth flags
  // (those to compare again as bits).
  std::vector<uint32_t> mGathered;
  std::vector<uint32_t> mFound;
  std::vector<uint64_t> mKeys;
  std::vector<uint64_t> mByPlace;
  std::vector<uint8_t> mSeen;
  std::vector<uint64_t> mTaken;
  std::vector<uint64_t> mWhole;
  std::vector<uint32_t> mPlace;
  std::vector<uint8_t> mGrown;
  std::vector<uint64_t> mDirty;
  std::vector<uint8_t> mRemoved;
};
