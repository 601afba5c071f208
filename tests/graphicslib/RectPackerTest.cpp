#include "graphicslib/texture/RectPacker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rects = std::vector<TRect>;

TEST(RectPacker, CommitSplitsIntoMaximalFreeRectangles) {
  RectPacker packer(10, 10, false);
  packer.CommitRect(TRect(0, 0, 4, 4));
  EXPECT_EQ(packer.GetFreeRects(), (Rects{{0, 4, 10, 6}, {4, 0, 6, 10}}));
  EXPECT_EQ(packer.GetUsedRects(), (Rects{{0, 0, 4, 4}}));

  // The rectangle at y 4 would end at 10; the one at y 0 ends at 6 and wins.
  int32_t top = 0;
  int32_t x = 0;
  EXPECT_EQ(packer.FindBottomLeft(6, 6, top, x), TRect(4, 0, 6, 6));
  EXPECT_EQ(top, 6);
  EXPECT_EQ(x, 4);
}

TEST(RectPacker, FreeMergesTheAreaBack) {
  RectPacker packer(10, 10, false);
  packer.CommitRect(TRect(0, 0, 4, 4));
  packer.Free(TRect(0, 0, 4, 4));
  EXPECT_EQ(packer.GetFreeRects(), (Rects{{0, 0, 10, 10}}));
  EXPECT_TRUE(packer.GetUsedRects().empty());
}

TEST(RectPacker, FreeOfManyPlacementsRestoresTheWholeArea) {
  RectPacker packer(64, 64, false);
  Rects placed;
  for (int i = 0; i < 40; ++i) {
    TRect r = packer.FindBottomLeft(5 + i % 7, 4 + i % 5);
    if (r.height == 0) break;
    packer.CommitRect(r);
    placed.push_back(r);
  }
  ASSERT_GT(placed.size(), 20u);
  for (const TRect& r : placed) packer.Free(r);
  EXPECT_TRUE(packer.GetUsedRects().empty());
  // Merging only joins rectangles along full sides, so the free list may stay
  // in several pieces, but every texel is covered by one of them again.
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      bool covered = false;
      for (const TRect& f : packer.GetFreeRects()) {
        covered = covered || (x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height);
      }
      ASSERT_TRUE(covered) << x << "," << y;
    }
  }
}

TEST(RectPacker, TiesGoToSmallerXThenEarlierRectangle) {
  RectPacker packer(10, 10, false);
  // Free list after this: (0,0,3,10), (7,0,3,10) for a 3-wide request and
  // (0, 6, 10, 4) below the block.
  packer.CommitRect(TRect(3, 0, 4, 6));
  const Rects& free = packer.GetFreeRects();
  ASSERT_EQ(free, (Rects{{0, 6, 10, 4}, {0, 0, 3, 10}, {7, 0, 3, 10}}));
  EXPECT_EQ(packer.FindBottomLeft(3, 2), TRect(0, 0, 3, 2));
}

TEST(RectPacker, RotationFitsTheTurnedSize) {
  RectPacker packer(10, 5, true);
  EXPECT_EQ(packer.FindBottomLeft(4, 8), TRect(0, 0, 8, 4));
  RectPacker plain(10, 5, false);
  EXPECT_EQ(plain.FindBottomLeft(4, 8), TRect());
}

TEST(RectPacker, CommitOutsideEveryFreeRectangleOnlyRecordsIt) {
  RectPacker packer(10, 10, false);
  packer.CommitRect(TRect(20, 20, 5, 5));
  EXPECT_EQ(packer.GetFreeRects(), (Rects{{0, 0, 10, 10}}));
  EXPECT_EQ(packer.GetUsedRects(), (Rects{{20, 20, 5, 5}}));
}

TEST(RectPacker, FreeWithoutCommitsAndAfterResetChangesNothing) {
  RectPacker packer(10, 10, false);
  packer.Free(TRect(2, 2, 3, 3));
  EXPECT_EQ(packer.GetFreeRects(), (Rects{{0, 0, 10, 10}}));

  packer.CommitRect(TRect(0, 0, 4, 4));
  packer.Reset();
  packer.Free(TRect(0, 0, 4, 4));
  EXPECT_TRUE(packer.GetFreeRects().empty());
  EXPECT_EQ(packer.FindBottomLeft(1, 1), TRect());

  packer.Init(8, 8, false);
  EXPECT_EQ(packer.GetFreeRects(), (Rects{{0, 0, 8, 8}}));
}

TEST(RectPacker, FullAreaLeavesNoRoom) {
  RectPacker packer(4, 4, false);
  packer.CommitRect(TRect(0, 0, 4, 4));
  EXPECT_TRUE(packer.GetFreeRects().empty());
  EXPECT_EQ(packer.FindBottomLeft(1, 1).height, 0);
}

TEST(RectPacker, ZeroSizedFreeDoesNotHang) {
  RectPacker packer(10, 10, false);
  packer.CommitRect(TRect(0, 0, 4, 4));
  packer.Free(TRect(4, 4, 0, 0));
  packer.Free(TRect(0, 0, 4, 4));
  EXPECT_EQ(packer.FindBottomLeft(10, 10), TRect(0, 0, 10, 10));
}

}  // namespace
