// Picture memory: sizes and their limits, memory blocks, row and texel
// access, hit masks, scaling and the rectangle helpers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/pictures/PictureMem.h"
#include "tests/media/PictureTestSupport.h"

using namespace picture_test;

namespace {
// ASSERT macros need a void function, so Create is checked with EXPECT here: a refused size marks
// the test as failed, yet the picture is still returned and the caller runs on.
TPictureMEM MakePicture(int32_t width, int32_t height, bool alpha) {
  TPictureMEM picture;
  picture.SetPath(TCompactString("pics/p.png"));
  picture.SetSize(width, height);
  EXPECT_TRUE(picture.Create(alpha));
  return picture;
}
}  // namespace

TEST(PictureMemory, CreateRefusesSizesOutsideTheLimits) {
  TLogLevelScope level(1);
  struct Case {
    int32_t width;
    int32_t height;
    bool accepted;
  };
  // The side limit of 100000 is inclusive, and sides within it can still fail on their product:
  // 100000 x 100000 texels of 4 bytes are 40 GB. For 46341 x 46341 the byte count is
  // 8,589,953,124, which would wrap to 18,532 in 32 bits and pass for a tiny picture.
  const Case cases[] = {{100000, 1, true},      {100001, 1, false}, {-1, 5, false},
                        {1, 100001, false},     {100000, 100000, false},
                        {46341, 46341, false},  // 8.6 GB: beyond 32 bits, refused not wrapped
                        {0, 0, true}};
  for (const Case& c : cases) {
    TLogCapture log;
    TPictureMEM picture;
    picture.SetPath(TCompactString("dir/big.png"));
    picture.SetSize(c.width, c.height);
    EXPECT_EQ(picture.Create(true), c.accepted) << c.width << "x" << c.height;
    if (!c.accepted) {
      // The path was set with a forward slash and is expected in the log with a backslash.
      EXPECT_NE(log.Text().find("Image size of dir\\big.png is invalid"), std::string::npos);
      EXPECT_EQ(picture.GetPixels(), nullptr);
    }
  }
}

TEST(PictureMemory, LowerLimitForFuzzing) {
  TLogLevelScope level(-1);
  // The limit is not tied to one picture, so it has to be put back below. The checks in between
  // are EXPECT, because a failing ASSERT would return early and leave 4000 bytes in force. 1000
  // texels of 4 bytes meet the limit exactly and pass; 1001 need 4004.
  SetPictureMemoryLimit(4000);
  EXPECT_TRUE(IsPictureSizeAllowed(1000, 1));
  EXPECT_FALSE(IsPictureSizeAllowed(1001, 1));
  TPictureMEM picture;
  picture.SetSize(1001, 1);
  EXPECT_FALSE(picture.Create(true));
  SetPictureMemoryLimit(kMaxPictureBytes);
  // The refused size was kept, so the same picture can be created once the limit allows it.
  EXPECT_TRUE(picture.Create(true));
}

TEST(PictureMemory, BlocksGrowInWholeMebibytes) {
  TTextureMemoryBlock block(3000000);
  ASSERT_EQ(block.capacity, 3000000);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  picture.SetSize(1000, 1000);  // 4,000,000 bytes
  ASSERT_TRUE(picture.Create(true));
  // 4,000,000 bytes do not fit the block's 3,000,000, so Create enlarges it to the next multiple
  // of 1,048,576, which is four times that number.
  EXPECT_EQ(block.capacity, 4194304);
  EXPECT_EQ(picture.GetPixels(), block.data);
  // An exact multiple stays as it is; the picture never frees the block.
  TTextureMemoryBlock exact;
  ASSERT_TRUE(exact.Reserve(2097152));
  EXPECT_EQ(exact.capacity, 2097152);
  picture.FreePixels();
  EXPECT_NE(block.data, nullptr);

  // A buffer never reaches past the block's end.
  TLogLevelScope quiet(-1);
  // 100 bytes are left behind the used part, while 10 x 10 texels of 4 bytes need 400.
  block.used = 4194304 - 100;
  picture.SetSize(10, 10);
  EXPECT_FALSE(picture.Create(true));
}

TEST(PictureMemory, RowsAndTexels) {
  TPictureMEM picture = MakePicture(4, 10, true);
  uint8_t* top = picture.GetRow(0);
  picture.SetLayout(true, true);
  // Bottom-up layout changes the address and moves no bytes: row 0 of ten becomes the tenth stored
  // row. Row numbers outside 0 to 9 give null.
  EXPECT_EQ(picture.GetRow(0), top + 9 * picture.GetRowBytes());
  EXPECT_EQ(picture.GetRow(10), nullptr);
  EXPECT_EQ(picture.GetRow(-1), nullptr);
  picture.SetLayout(true, false);

  uint8_t* p = picture.GetRow(2) + 4;
  EXPECT_EQ(picture.SetPixel(p, 10, 20, 30, 40), p + 4);
  // Colours are packed with blue in the high byte and red in the low one, whatever the buffer's
  // order. The factor 0.5 scales each channel, and a point outside the picture reads as white,
  // here x = 4 in a width of 4.
  EXPECT_EQ(picture.GetColorAt(TPoint(1, 2)), 30u * 65536 + 20 * 256 + 10);
  EXPECT_EQ(picture.GetColorAt(TPoint(1, 2), 0.5f), 15u * 65536 + 10 * 256 + 5);
  EXPECT_EQ(picture.GetColorAt(TPoint(4, 2)), 0xFFFFFFu);
  EXPECT_EQ(picture.GetAlphaAt(TPoint(1, 2)), 40);
  EXPECT_EQ(picture.SetPixel(nullptr, 1, 2, 3, 4), nullptr);

  // A blue-first buffer holding 30, 20, 10 gives the same colour.
  picture.SetLayout(false, false);
  // p still points at texel (1, 2), as SetLayout changes how the bytes are read and not where they
  // lie.
  p[0] = 30;
  p[1] = 20;
  p[2] = 10;
  EXPECT_EQ(picture.GetColorAt(TPoint(1, 2)), 30u * 65536 + 20 * 256 + 10);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  picture.GetPixel(p, r, g, b, a);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(b, 30);

  // Three bytes per texel: SetPixel writes no alpha.
  TPictureMEM rgb = MakePicture(2, 1, false);
  uint8_t* q = rgb.GetRow(0);
  // Byte 3 is the first byte of the second texel, so a stray alpha write would damage the
  // neighbour.
  q[3] = 99;
  EXPECT_EQ(rgb.SetPixel(q, 1, 2, 3, 4), q + 3);
  EXPECT_EQ(q[3], 99);

  TPictureMEM empty;
  EXPECT_EQ(empty.GetColorAt(TPoint(0, 0)), 0xFFFFFFu);
  EXPECT_EQ(empty.GetRow(0), nullptr);
  EXPECT_EQ(empty.GetByteSize(), 0u);
}

TEST(PictureMemory, CopiesOwnTheirPixels) {
  TTextureMemoryBlock block(1 << 20);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  picture.SetSize(3, 3);
  ASSERT_TRUE(picture.Create(true));
  picture.SetPixel(picture.GetRow(1), 7, 8, 9, 10);
  TPictureMEM copy(picture);
  ASSERT_NE(copy.GetPixels(), nullptr);
  EXPECT_NE(copy.GetPixels(), picture.GetPixels());
  // A copy gets a buffer of its own and drops the link to the block, so its pixels do not depend
  // on the block's lifetime.
  EXPECT_EQ(copy.GetPixelMemory(), nullptr);
  EXPECT_EQ(copy.GetColorAt(TPoint(0, 1)), 9u * 65536 + 8 * 256 + 7);
  TPictureMEM moved(std::move(copy));
  EXPECT_EQ(copy.GetPixels(), nullptr);
  EXPECT_EQ(moved.GetColorAt(TPoint(0, 1)), 9u * 65536 + 8 * 256 + 7);
}

TEST(PictureMemory, HitMask) {
  std::vector<uint8_t> mask;
  int32_t rowBytes = 0;
  // 5 x 5: one byte per mask row, two rows; only (0,0), (4,0), (0,4), (4,4) count.
  TPictureMEM picture = MakePicture(5, 5, true);
  for (int y = 0; y < 5; ++y) {
    uint8_t* p = picture.GetRow(y);
    for (int x = 0; x < 5; ++x) p = picture.SetPixel(p, 0, 0, 0, 255);
  }
  // 16 bytes are four texels. An alpha of 126 already counts as transparent, and a transparent
  // sample sets its bit in the mask.
  picture.SetPixel(picture.GetRow(4) + 16, 0, 0, 0, 126);  // (4,4) transparent
  picture.SetPixel(picture.GetRow(1) + 4, 0, 0, 0, 0);     // not sampled
  ASSERT_TRUE(picture.BuildHitMask(0, TSprite::eTransparencyAlpha, mask, rowBytes));
  EXPECT_EQ(rowBytes, 1);
  ASSERT_EQ(mask.size(), 2u);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask[1], 2);  // bit 1: the second block of the second row

  // Colour key, compared in the buffer's order.
  picture.SetPixel(picture.GetRow(0), 255, 0, 128, 255);
  // 0x8000FF is blue 128, green 0 and red 255, which matches the texel just written at (0,0).
  ASSERT_TRUE(picture.BuildHitMask(0x8000FF, TSprite::eTransparencyColorKey, mask, rowBytes));
  EXPECT_EQ(mask[0], 1);

  TPictureMEM wide = MakePicture(33, 1, true);
  ASSERT_TRUE(wide.BuildHitMask(0, TSprite::eTransparencyColorKey, mask, rowBytes));
  // 33 texels make nine blocks of four, the last one partial, and nine bits need a second byte.
  EXPECT_EQ(rowBytes, 2);

  TPictureMEM rgb = MakePicture(4, 4, false);
  // Without an alpha channel there is nothing to test in alpha mode, so the call fails; the colour
  // key works on three-byte texels too.
  EXPECT_FALSE(rgb.BuildHitMask(0, TSprite::eTransparencyAlpha, mask, rowBytes));
  EXPECT_TRUE(rgb.BuildHitMask(0, TSprite::eTransparencyColorKey, mask, rowBytes));
}

TEST(PictureMemory, ScaleKeepsTheLastSourceRow) {
  // A 4 x 8 picture, black except for its last row, scaled to the same
  // size: the last row must come out white (dropping it stretches the rest).
  TPictureMEM source = MakePicture(4, 8, true);
  for (int y = 0; y < 8; ++y) {
    uint8_t* p = source.GetRow(y);
    const uint8_t v = y == 7 ? 255 : 0;
    for (int x = 0; x < 4; ++x) p = source.SetPixel(p, v, v, v, 255);
  }
  TPictureMEM scaled;
  ASSERT_TRUE(scaled.ScaleFrom(source, TSize(4, 8), true, false));
  EXPECT_EQ(scaled.GetPixelWidth(), 4);
  EXPECT_EQ(scaled.GetBytesPerTexel(), 4);
  EXPECT_TRUE(scaled.HasAlpha());
  EXPECT_GE(scaled.GetRow(7)[0], 250);
  // Row 5 must stay black, which shows that the white row is not spread upwards. The margins of 5
  // levels leave room for filter rounding.
  EXPECT_LE(scaled.GetRow(5)[0], 5);

  TPictureMEM half;
  ASSERT_TRUE(half.ScaleFrom(source, TSize(2, 4), true, true));
  EXPECT_TRUE(half.IsBottomUp());
  // Halving blends source rows 6 and 7, black and white, into roughly 127, so 100 is a loose lower
  // bound.
  EXPECT_GE(half.GetRow(0)[0], 100);  // the buffer keeps its order: stored row 3 is now row 0
}

TEST(PictureMemory, ScaleToNothingFails) {
  TLogLevelScope level(0);
  TLogCapture log;
  TPictureMEM source = MakePicture(4, 4, true);
  TPictureMEM scaled;
  EXPECT_FALSE(scaled.ScaleFrom(source, TSize(0, 0), true, false));
  // The refused size of 0 reads back as a width of 1.
  EXPECT_EQ(scaled.GetWidth(), 1);
  EXPECT_NE(log.Text().find("Cannot initialize the conversion context"), std::string::npos);
}

TEST(PictureMemory, IntersectRects) {
  struct Case {
    TRect a, b, out;
    bool overlap;
  };
  // The origin is the larger left and top edge, even without overlap. Rectangles that only touch
  // do not overlap, and both sizes are then zeroed: in the second case the heights alone would
  // share 5 rows, yet the height is 0.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 0}, false},
      {{-5, -5, 10, 10}, {0, 0, 2, 20}, {0, 0, 2, 5}, true},
      {{0, 0, 4, 4}, {1, 1, 1, 1}, {1, 1, 1, 1}, true},
      {{0, 0, 4, 4}, {0, 8, 4, 4}, {0, 8, 0, 0}, false},
  };
  for (const Case& c : cases) {
    TRect out;
    EXPECT_EQ(IntersectRects(out, c.a, c.b), c.overlap);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.width, c.out.width);
    EXPECT_EQ(out.height, c.out.height);
  }
}

TEST(PictureMemory, CubicBSplineWeight) {
  EXPECT_NEAR(CubicBSplineWeight(0), 4.0f / 6, 1e-6);
  EXPECT_NEAR(CubicBSplineWeight(1), 1.0f / 6, 1e-6);
  EXPECT_NEAR(CubicBSplineWeight(-1), 1.0f / 6, 1e-6);
  EXPECT_NEAR(CubicBSplineWeight(2), 0, 1e-6);
  // For |x| below 1 the weight is (3|x|^3 - 6x^2 + 4) / 6, so 0.5 gives 2.875 / 6 = 23/48. At
  // whole offsets the weights 1/6, 4/6 and 1/6 add up to 1.
  EXPECT_NEAR(CubicBSplineWeight(0.5f), 23.0f / 48, 1e-6);
}

TEST(PictureMemory, PremultiplyIsExactFloor) {
  // All 65536 pairs are tried, since a shortcut can miss by one: 255 * 255 >> 8 is 254, where the
  // division gives 255.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a = 0; a < 256; ++a) ASSERT_EQ(PremultiplyChannel(c, a), c * a / 255) << c << " " << a;
}

TEST(PictureMemory, CopyRectWithColorKeyAndClipping) {
  TPictureMEM source = MakePicture(4, 4, false);
  for (int y = 0; y < 4; ++y) {
    uint8_t* p = source.GetRow(y);
    for (int x = 0; x < 4; ++x) p = source.SetPixel(p, x == y ? 255 : 1, 0, 255, 0);
  }
  TPictureMEM target;
  target.SetColorKey(0xFF00FF);
  target.SetSize(3, 3);
  ASSERT_TRUE(target.Create(true));
  // The rectangle -1, -1, 0, 0 stands for the whole source here. Shifting by -1 cuts off source
  // column 0, and source row 3 falls below the 3 x 3 target. So (0,1) receives the key texel
  // (1,1), and (0,0) receives (1,0), which is red 1 and blue 255.
  target.CopyRect(source, TRect(-1, -1, 0, 0), TPoint(-1, 0));
  // Source column 1.. lands at target column 0..; the diagonal is the key.
  EXPECT_EQ(target.GetAlphaAt(TPoint(0, 1)), 0);
  EXPECT_EQ(target.GetAlphaAt(TPoint(0, 0)), 255);
  EXPECT_EQ(target.GetColorAt(TPoint(0, 0)), 0xFF0001u);

  TPictureMEM part;
  ASSERT_TRUE(part.CreateFromPicture(source, TRect(1, 1, 2, 2)));
  EXPECT_EQ(part.GetPixelWidth(), 2);
  // No colour key is set on part, so the key-coloured diagonal is copied like any other colour.
  EXPECT_EQ(part.GetColorAt(TPoint(0, 0)), 0xFF00FFu);
  TPictureMEM filled;
  // The 1 x 1 piece lands on the last texel of the 3 x 2 picture; the rest keeps the fill colour.
  ASSERT_TRUE(filled.CreateFilled(source, TRect(0, 0, 1, 1), TSize(3, 2), TPoint(2, 1), 0x010203));
  EXPECT_EQ(filled.GetColorAt(TPoint(0, 0)), 0x010203u);
  EXPECT_EQ(filled.GetColorAt(TPoint(2, 1)), 0xFF00FFu);
}
