// Reference pictures of the screen tests, shared by every test program that
// draws (the library pel_test_support, built over libpng).
//
// A test draws, reads the pixels back and calls ExpectMatchesReference: the
// drawn picture is always written beside the test binary (to look at), then
// compared sample by sample with the picture kept under tests/fixtures/ within
// a tolerance. On a mismatch a difference picture is written next to the drawn
// one ("NAME.diff.png": the drawn picture dimmed to grey, every pixel with a
// sample beyond the tolerance in red, brighter the further off) and the
// failure names all three files. A missing reference fails with the path of
// the drawn picture to look at and keep.
//
// Pixels are 8-bit, top row first, 3 (RGB) or 4 (RGBA) samples per pixel; a
// kept picture of any PNG layout is read into the same samples. Main thread
// of a test only; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference_image {

struct TImage {
  bool ok = false;
  int width = 0;
  int height = 0;
  int channels = 0;  // 3 or 4
  std::vector<uint8_t> pixels;
};

// How far a drawn picture may stray: no more than `maxFarSamples` samples may
// differ from the reference by more than `level`.
struct TTolerance {
  int level = 0;
  size_t maxFarSamples = 0;
};

// Pictures drawn through a rasteriser (text, sprites): fewer than 1 in 500
// samples may differ by more than 24 levels (rasteriser versions move an edge
// a little).
inline TTolerance RasterTolerance(size_t samples) { return {24, samples >= 500 ? samples / 500 - 1 : 0}; }

// Writes 8-bit RGB or RGBA rows as a PNG; false when the file cannot be written.
[[nodiscard]] bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
                            int channels);

// Reads a PNG of any colour type and depth as 8-bit samples, `channels` (3 or
// 4) per pixel (alpha dropped or made opaque); ok is false when it cannot.
TImage ReadPng(const std::string& path, int channels);

// The number of samples of `a` differing from `b` by more than `level`, and
// the difference picture of the two as RGB rows. Both have the same size.
size_t CountFarSamples(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int level);
std::vector<uint8_t> DifferencePicture(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& reference,
                                       int channels, int level);

// Writes `pixels` to `written`, compares them with the PNG `reference` within
// the tolerance and reports through GoogleTest (fatal on a missing or
// differently sized reference, non-fatal on a mismatch), writing the
// difference picture beside `written` on a mismatch.
void ExpectMatchesReference(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                            const std::string& written, const std::string& reference, TTolerance tolerance);

}  // namespace reference_image
