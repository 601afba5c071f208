// The shared comparison with kept pictures (tests/support/ReferenceImage.h):
// what it passes, what it fails, and the difference picture it leaves.
#include "tests/support/ReferenceImage.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/foundation/FileTestSupport.h"

using namespace reference_image;

namespace {

// Width and height differ, so a mix-up of the two shows.
constexpr int kW = 4;
constexpr int kH = 3;

// A 4x3 picture of distinct samples.
std::vector<uint8_t> Picture(int channels) {
  std::vector<uint8_t> pixels(size_t(kW) * kH * size_t(channels));
  // Four channels make 48 samples, and the last is 20 + 47 * 5 = 255, so no value wraps and all
  // are distinct.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(20 + i * 5);
  return pixels;
}

TEST(ReferenceImage, PngRoundTripKeepsEverySample) {
  TTestTempDir temp;
  for (int channels : {3, 4}) {
    const std::vector<uint8_t> pixels = Picture(channels);
    const std::string path = temp / ("p" + std::to_string(channels) + ".png");
    ASSERT_TRUE(WritePng(path, pixels, kW, kH, channels));
    const TImage back = ReadPng(path, channels);
    ASSERT_TRUE(back.ok) << channels;
    EXPECT_EQ(back.width, kW);
    EXPECT_EQ(back.height, kH);
    EXPECT_EQ(back.pixels, pixels) << channels;
  }
  // RGBA read as RGB drops the alpha; RGB read as RGBA is opaque.
  const TImage rgb = ReadPng(temp / "p4.png", 3);
  ASSERT_TRUE(rgb.ok);
  // Sample 3 is the first of the second pixel, which stands at index 4 in the RGBA original.
  EXPECT_EQ(rgb.pixels[3], Picture(4)[4]);
  const TImage rgba = ReadPng(temp / "p3.png", 4);
  ASSERT_TRUE(rgba.ok);
  EXPECT_EQ(rgba.pixels[3], 255);
  EXPECT_EQ(rgba.pixels[4], Picture(3)[3]);
}

TEST(ReferenceImage, UnreadableInputIsRefused) {
  TTestTempDir temp;
  EXPECT_FALSE(ReadPng(temp / "missing.png", 3).ok);
  // The length is given because the text holds zero bytes, at which the string would otherwise
  // end. The file stops after the signature and the start of the IHDR chunk, before its data.
  WriteBytes(temp / "short.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  EXPECT_FALSE(ReadPng(temp / "short.png", 3).ok);
  EXPECT_FALSE(WritePng(temp / "wrong.png", Picture(3), kW, kH + 1, 3));  // too few samples
  // The 24 samples fit 4x3 with two channels, so it is the channel count that is refused.
  EXPECT_FALSE(WritePng(temp / "two.png", Picture(2), kW, kH, 2));
}

TEST(ReferenceImage, DifferencesWithinTheToleranceCount) {
  const std::vector<uint8_t> a = Picture(3);
  std::vector<uint8_t> b = a;
  b[0] += 3;
  b[5] += 9;
  b[7] -= 9;
  // A sample counts only when it differs by more than the level, in either direction: of 3, 9 and
  // 9, level 3 leaves two.
  EXPECT_EQ(CountFarSamples(a, b, 2), 3u);
  EXPECT_EQ(CountFarSamples(a, b, 3), 2u);
  EXPECT_EQ(CountFarSamples(a, b, 9), 0u);
  EXPECT_EQ(RasterTolerance(1000).maxFarSamples, 1u);  // fewer than 1 in 500
  EXPECT_EQ(RasterTolerance(100).maxFarSamples, 0u);
}

TEST(ReferenceImage, AMatchWithinTheToleranceWritesNoDifferencePicture) {
  TTestTempDir temp;
  std::vector<uint8_t> drawn = Picture(3);
  ASSERT_TRUE(WritePng(temp / "kept.png", drawn, kW, kH, 3));
  drawn[4] += 2;
  // Sample 4 is off by exactly the level of 2, so it passes although no far sample is allowed.
  ExpectMatchesReference(drawn, kW, kH, 3, temp / "drawn.png", temp / "kept.png", {.level = 2, .maxFarSamples = 0});
  EXPECT_TRUE(std::filesystem::exists(temp / "drawn.png"));
  EXPECT_FALSE(std::filesystem::exists(temp / "drawn.diff.png"));
}

// Globals: a statement checked for a fatal or non-fatal failure may not use
// the test's locals.
std::string gDir;

void CompareWithAnOffPixel() {
  std::vector<uint8_t> drawn = Picture(4);
  ASSERT_TRUE(WritePng(gDir + "/kept.png", drawn, kW, kH, 4));
  // Index 25 goes from 145 to 185: one far sample at level 8, and no wrap.
  drawn[(size_t(1) * kW + 2) * 4 + 1] += 40;  // pixel (2, 1), green
  ExpectMatchesReference(drawn, kW, kH, 4, gDir + "/drawn.png", gDir + "/kept.png", {.level = 8, .maxFarSamples = 0});
}

void CompareWithNoReference() {
  ExpectMatchesReference(Picture(3), kW, kH, 3, gDir + "/drawn.png", gDir + "/none.png", {});
}

TEST(ReferenceImage, AMismatchFailsAndMarksTheOffPixelsRed) {
  TTestTempDir temp;
  gDir = temp.Path();
  // Passes only if the statement raises exactly one failure, non-fatal and with this text. A
  // failed ASSERT while writing the kept picture would be fatal and so fail here.
  EXPECT_NONFATAL_FAILURE(CompareWithAnOffPixel(), "1 samples differ by more than 8");
  const TImage diff = ReadPng(temp / "drawn.diff.png", 3);
  ASSERT_TRUE(diff.ok);
  ASSERT_EQ(diff.width, kW);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &diff.pixels[(size_t(y) * kW + size_t(x)) * 3];
      if (x == 2 && y == 1) {
        EXPECT_EQ(p[0], 148);  // 128 + 40 / 2
        EXPECT_EQ(p[1], 0);
      } else {
        EXPECT_EQ(p[0], p[1]) << x << "," << y;  // grey
        EXPECT_EQ(p[1], p[2]) << x << "," << y;
        EXPECT_LT(p[0], 64) << x << "," << y;  // dimmed
      }
    }
}

TEST(ReferenceImage, AMissingReferenceFailsAndNamesTheDrawnPicture) {
  TTestTempDir temp;
  gDir = temp.Path();
  // The comparison has to stop with a fatal failure, but only after it has written the drawn
  // picture.
  EXPECT_FATAL_FAILURE(CompareWithNoReference(), "drawn.png and keep it there");
  EXPECT_TRUE(std::filesystem::exists(temp / "drawn.png"));
}

}  // namespace
