/*
 * Checks a packer that places rectangles in an area and keeps two ordered lists, one of free and
 * one of used rectangles. The small tests pin single rules with lists worked out by hand. The
 * larger ones send the same commits and frees to RectPacker and to TModelPacker, a plain list
 * version, and compare their lists as they go, order included. The packer alone searches for a
 * place; a found rectangle counts as taken only once it is committed, and a result of height 0
 * means that nothing fits.
 */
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
  // Splitting adds the strips above, below, left and right of the block in that order. Nothing is
  // left above y 0, so the strip below leads, and the two 3-wide columns tie at bottom edge 2.
  ASSERT_EQ(free, (Rects{{0, 6, 10, 4}, {0, 0, 3, 10}, {7, 0, 3, 10}}));
  EXPECT_EQ(packer.FindBottomLeft(3, 2), TRect(0, 0, 3, 2));
}

TEST(RectPacker, RotationFitsTheTurnedSize) {
  RectPacker packer(10, 5, true);
  // A height of 8 cannot fit in 5, so the request is turned, and the result carries the turned
  // width and height.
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

TEST(RectPacker, TheUsedListKeepsItsOrderWhateverIsFreedFirst) {
  RectPacker packer(64, 64, false);
  Rects placed;
  for (int32_t i = 0; i < 8; ++i) {
    placed.push_back(TRect(8 * i, 0, 8, 8));
    packer.CommitRect(placed.back());
  }
  // In placing order, without a look between the frees.
  packer.Free(placed[0]);
  packer.Free(placed[1]);
  packer.Free(placed[2]);
  EXPECT_EQ(packer.GetUsedRects(), Rects(placed.begin() + 3, placed.end()));
  packer.Free(placed[3]);
  packer.Free(placed[6]);  // from the middle
  packer.Free(placed[0]);  // freed already: nothing to remove
  packer.Free(placed[4]);
  packer.CommitRect(TRect(0, 32, 4, 4));
  EXPECT_EQ(packer.GetUsedRects(), (Rects{placed[5], placed[7], {0, 32, 4, 4}}));
  packer.Free(placed[5]);
  packer.Free(placed[7]);
  packer.Free(TRect(0, 32, 4, 4));
  EXPECT_TRUE(packer.GetUsedRects().empty());
  const Rects free = packer.GetFreeRects();
  packer.Free(placed[1]);  // an empty used list: nothing happens
  EXPECT_EQ(packer.GetFreeRects(), free);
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
  // An empty rectangle on the inner corner where both free rectangles meet the block. Merging it
  // has to come to an end, and the next free must still restore the full area.
  packer.Free(TRect(4, 4, 0, 0));
  packer.Free(TRect(0, 0, 4, 4));
  EXPECT_EQ(packer.FindBottomLeft(10, 10), TRect(0, 0, 10, 10));
}

}  // namespace

namespace {

// The packer's rules written out plainly, list scans only: the model that
// the indexed implementation must match rectangle for rectangle.
class TModelPacker {
 public:
  TModelPacker(int32_t w, int32_t h) { free.push_back(TRect(0, 0, w, h)); }

  void Commit(const TRect& u) {
    // Only the first n entries are split. The strips go behind them and cannot overlap u, so they
    // need no second look.
    size_t n = free.size();
    for (size_t i = 0; i < n;) {
      const TRect f = free[i];
      if (u.x >= f.x + f.width || u.x + u.width <= f.x || u.y >= f.y + f.height || u.y + u.height <= f.y) {
        ++i;
        continue;
      }
      // Each strip keeps the full width or height of f, so strips overlap. Cutting (0, 0, 4, 4)
      // out of a 10x10 area leaves (0, 4, 10, 6) and (4, 0, 6, 10), which share the lower right
      // 6x6.
      if (u.y > f.y) free.push_back(TRect(f.x, f.y, f.width, u.y - f.y));
      if (u.y + u.height < f.y + f.height)
        free.push_back(TRect(f.x, u.y + u.height, f.width, f.y + f.height - u.y - u.height));
      if (u.x > f.x) free.push_back(TRect(f.x, f.y, u.x - f.x, f.height));
      if (u.x + u.width < f.x + f.width)
        free.push_back(TRect(u.x + u.width, f.y, f.x + f.width - u.x - u.width, f.height));
      // The next entry slides into slot i, so i stays and the count of old entries drops.
      free.erase(free.begin() + std::ptrdiff_t(i));
      --n;
    }
    Prune(free);
    used.push_back(u);
  }

  // Gathers the free rectangles connected to r, grows them and r over one another, and appends the
  // survivors at the end. A rectangle that is not in the used list is still merged as long as that
  // list is not empty.
  void Free(const TRect& r) {
    if (used.empty()) return;
    for (size_t i = 0; i < used.size(); ++i) {
      if (used[i] == r) {
        used.erase(used.begin() + std::ptrdiff_t(i));
        break;
      }
    }
    std::vector<TRect> l;
    auto move = [&](const TRect& g) {
      bool moved = false;
      for (size_t i = 0; i < free.size();) {
        if (Touch(free[i], g)) {
          l.push_back(free[i]);
          free.erase(free.begin() + std::ptrdiff_t(i));
          moved = true;
        } else {
          ++i;
        }
      }
      return moved;
    };
    move(r);
    for (bool moved = true; moved;) {
      moved = false;
      // l grows during the pass, so its size is read again each time, and the entry is copied
      // before move appends to l. The call stands before || because the other order would skip it
      // once moved is true.
      for (size_t g = 0; g < l.size(); ++g) moved = move(TRect(l[g])) || moved;
    }
    l.push_back(r);
    // Repeats until a whole pass changes nothing. When (0, 0, 4, 4) is freed in a 10x10 area, it
    // grows down over (0, 4, 10, 6) to (0, 0, 4, 10), then right over (4, 0, 6, 10) to (0, 0, 10,
    // 10); Prune then drops the other two.
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t p = 0; p < l.size(); ++p) {
        for (size_t q = 0; q < l.size(); ++q) {
          if (p == q) continue;
          TRect& a = l[p];
          const TRect& b = l[q];
          // a can grow up or down across b only if b covers its whole x range; sy is the same for
          // left and right. b itself stays as it is.
          const bool sx = b.x <= a.x && a.x + a.width <= b.x + b.width;
          const bool sy = b.y <= a.y && a.y + a.height <= b.y + b.height;
          TRect g = a;
          if (sx && b.y + b.height == a.y) g = TRect(a.x, b.y, a.width, a.y + a.height - b.y);
          else if (sx && b.y == a.y + a.height) g = TRect(a.x, a.y, a.width, b.y + b.height - a.y);
          else if (sy && b.x + b.width == a.x) g = TRect(b.x, a.y, a.x + a.width - b.x, a.height);
          else if (sy && b.x == a.x + a.width) g = TRect(a.x, a.y, b.x + b.width - a.x, a.height);
          // A b without height lying on a's top edge yields g equal to a. Taking that for a change
          // would keep the outer loop running forever.
          if (g != a) {
            a = g;
            changed = true;
          }
        }
      }
    }
    // Pruning l alone is enough: what stayed in free touches nothing in l, so neither can contain
    // the other.
    Prune(l);
    free.insert(free.end(), l.begin(), l.end());
  }

  std::vector<TRect> free;
  std::vector<TRect> used;

 private:
  // Shared edges count as inside, so two equal rectangles each lie inside the other.
  static bool Inside(const TRect& a, const TRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
  }
  // Edges and corners count: (0, 0, 4, 4) touches (4, 4, 2, 2).
  static bool Touch(const TRect& a, const TRect& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
  }
  // Removes each rectangle lying inside another; of two equal ones the earlier goes, which decides
  // the order left behind.
  static void Prune(std::vector<TRect>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (Inside(list[i], list[j])) {
          list.erase(list.begin() + std::ptrdiff_t(i));
          // At i 0 this wraps around, and the loop's ++i brings it back to 0; the break keeps the
          // wrapped index from being used.
          --i;
          break;
        }
        if (Inside(list[j], list[i])) {
          list.erase(list.begin() + std::ptrdiff_t(j));
          --j;
        }
      }
    }
  }
};

TEST(RectPacker, MatchesThePlainRulesOverRandomPlacementsAndFrees) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // The arithmetic wraps at 32 bits. The low bits of such a generator repeat after few steps, so
    // they are shifted out.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 6; ++round) {
    const int32_t size = 48 + 16 * round;
    RectPacker packer(size, size, round % 2 == 1);
    TModelPacker model(size, size);
    for (int step = 0; step < 300; ++step) {
      if (!model.used.empty() && next(3) == 0) {
        const TRect r = model.used[next(uint32_t(model.used.size()))];
        packer.Free(r);
        model.Free(r);
      } else {
        // Only the packer searches; the model takes over its choice, so these comparisons cover
        // the lists and not the search.
        const TRect r = packer.FindBottomLeft(1 + int32_t(next(9)), 1 + int32_t(next(9)));
        if (r.height == 0) continue;
        packer.CommitRect(r);
        model.Commit(r);
      }
      ASSERT_EQ(packer.GetFreeRects(), model.free) << "round " << round << " step " << step;
      ASSERT_EQ(packer.GetUsedRects(), model.used) << "round " << round << " step " << step;
    }
  }
}

// Thousands of short seeded sequences on small areas, where rectangles meet
// and grow along one another most often: growth passes after the first must
// look at every rectangle a change can reach, as the plain rules do.
TEST(RectPacker, MatchesThePlainRulesOverThousandsOfSeededSequences) {
  for (uint32_t sequence = 0; sequence < 2000; ++sequence) {
    uint32_t seed = sequence * 2654435761u + 1;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    };
    const int32_t width = 12 + int32_t(next(24));
    const int32_t height = 12 + int32_t(next(24));
    RectPacker packer(width, height, sequence % 3 == 0);
    TModelPacker model(width, height);
    for (int step = 0; step < 40; ++step) {
      if (!model.used.empty() && next(5) < 2) {
        const TRect r = model.used[next(uint32_t(model.used.size()))];
        packer.Free(r);
        model.Free(r);
      } else {
        const TRect r = packer.FindBottomLeft(1 + int32_t(next(6)), 1 + int32_t(next(6)));
        if (r.height == 0) continue;
        packer.CommitRect(r);
        model.Commit(r);
      }
      ASSERT_EQ(packer.GetFreeRects(), model.free) << "sequence " << sequence << " step " << step;
      ASSERT_EQ(packer.GetUsedRects(), model.used) << "sequence " << sequence << " step " << step;
    }
  }
}

void GiveBackAFilledArea(RectPacker& packer, TModelPacker& model);

// A texture filled with glyph-sized places and given back place by place,
// with a new place now and then: long runs of frees over large connected free
// areas, as a glyph texture sees them.
TEST(RectPacker, MatchesThePlainRulesWhenAFilledAreaIsGivenBack) {
  // With rows of bits throughout, and with a limit that the free list
  // passes on the way (lists from then on).
  for (size_t limit : {size_t(8192), size_t(128)}) {
    SCOPED_TRACE(limit);
    RectPacker packer(96, 96, false);
    packer.SetBitRowLimit(limit);
    TModelPacker model(96, 96);
    GiveBackAFilledArea(packer, model);
    // An ASSERT in the helper returns from the helper only; without this the next limit would
    // still run.
    if (HasFatalFailure()) return;
  }
}

void GiveBackAFilledArea(RectPacker& packer, TModelPacker& model) {
  std::vector<TRect> placed;
  for (int i = 0; i < 400; ++i) {
    // The factors pair widths with heights in a cycle of six: 3x4, 4x9, 5x8, 6x7, 7x6, 8x5.
    const TRect r = packer.FindBottomLeft(3 + (i * 7) % 6, 4 + (i * 5) % 6);
    if (r.height == 0) break;
    packer.CommitRect(r);
    model.Commit(r);
    placed.push_back(r);
  }
  ASSERT_GT(placed.size(), 150u);
  ASSERT_EQ(packer.GetFreeRects(), model.free);
  for (size_t i = 0; i < placed.size(); ++i) {
    packer.Free(placed[i]);
    model.Free(placed[i]);
    ASSERT_EQ(packer.GetFreeRects(), model.free) << "free " << i;
    if (i % 5 == 4) {
      // These places are not added to placed, so they stay used to the end and break up the free
      // space that later frees join.
      const TRect r = packer.FindBottomLeft(4, 5);
      if (r.height == 0) continue;
      packer.CommitRect(r);
      model.Commit(r);
      ASSERT_EQ(packer.GetFreeRects(), model.free) << "place after free " << i;
    }
  }
  ASSERT_EQ(packer.GetUsedRects(), model.used);
}

}  // namespace

namespace {

// Rectangles given back that reach past the area (texture memory commits its
// own rectangles, one pixel larger than the page) are found by their
// neighbours like any other, before and after the packer was started again.
TEST(RectPacker, MatchesThePlainRulesForRectanglesPastTheArea) {
  // The first rectangle covers the whole area, so the free list is empty from then on and the
  // others are only recorded. Freed in reverse, they build the free list from pieces outside or
  // across the border.
  const Rects steps = {{0, 0, 21, 21}, {-3, 5, 6, 4}, {15, 15, 8, 9}, {18, -2, 5, 30}, {30, 30, 4, 4}};
  for (int restart = 0; restart < 2; ++restart) {
    RectPacker packer(20, 20, false);
    if (restart == 1) {
      packer.CommitRect(TRect(2, 2, 3, 3));
      packer.Free(TRect(2, 2, 3, 3));
      packer.Init(20, 20, false);
    }
    TModelPacker model(20, 20);
    for (const TRect& r : steps) {
      packer.CommitRect(r);
      model.Commit(r);
      ASSERT_EQ(packer.GetFreeRects(), model.free);
    }
    for (size_t i = steps.size(); i-- > 0;) {
      packer.Free(steps[i]);
      model.Free(steps[i]);
      ASSERT_EQ(packer.GetFreeRects(), model.free) << "restart " << restart << " free " << i;
    }
  }
}

}  // namespace
