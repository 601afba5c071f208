// Shared helpers of the picture tests: fixture files written with the
// reference C libraries (never with our own writers), reading files back
// through them, and small pixel utilities.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/pictures/PictureIO.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/support/WideText.h"

namespace picture_test {

// A PNG written straight with libpng. `samples` holds the rows as the
// colour type and bit depth store them (16-bit samples big-endian, packed
// sub-byte pixels), rowBytes each.
struct PngFixture {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<uint8_t> samples;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
  bool hasKeyColor = false;           // tRNS of a grey or RGB image
  png_color_16 keyColor = {};

  size_t RowBytes() const {
    int channels = 1;
    if (colorType == PNG_COLOR_TYPE_RGB) channels = 3;
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    return (static_cast<size_t>(width) * channels * bitDepth + 7) / 8;
  }
};

inline bool WritePngWithLibpng(const std::string& path, const PngFixture& f) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty())
    png_set_PLTE(png, info, const_cast<png_colorp>(f.palette.data()), static_cast<int>(f.palette.size()));
  if (!f.paletteAlpha.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(f.paletteAlpha.data()),
                 static_cast<int>(f.paletteAlpha.size()), nullptr);
  if (f.hasKeyColor) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&f.keyColor));
  png_write_info(png, info);
  std::vector<png_bytep> rows(static_cast<size_t>(f.height));
  for (int y = 0; y < f.height; ++y)
    rows[y] = const_cast<png_bytep>(f.samples.data() + static_cast<size_t>(y) * f.RowBytes());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

// A file read back with libpng as 8-bit RGBA (tRNS expanded), with what
// its header said.
struct PngReadBack {
  bool ok = false;
  int width = 0;
  int height = 0;
  int colorType = -1;
  int paletteEntries = 0;
  bool hasTransparency = false;
  std::vector<std::pair<std::string, std::string>> texts;  // key, text
  std::vector<int> textCompression;
  std::vector<uint8_t> rgba;
};

inline PngReadBack ReadPngWithLibpng(const std::string& path) {
  PngReadBack out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    out.ok = false;
    return out;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.colorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  if (png_get_PLTE(png, info, &palette, &out.paletteEntries) == 0) out.paletteEntries = 0;
  out.hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    out.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
    out.textCompression.push_back(texts[i].compression);
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) rows[y] = out.rgba.data() + static_cast<size_t>(y) * out.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  out.ok = true;
  return out;
}

// Deterministic bytes for fixtures.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x >> 7);
  }
  return bytes;
}

// An 8-bit RGBA PNG of that size filled with PatternBytes(seed).
inline PngFixture Rgba8(int width, int height, uint32_t seed) {
  PngFixture f;
  f.width = width;
  f.height = height;
  f.samples = PatternBytes(f.RowBytes() * static_cast<size_t>(height), seed);
  return f;
}

// Decodes a file through TPictureIO (header, buffer, load) in a transparency
// mode; its texel bytes, empty when the picture cannot be read.
inline std::vector<uint8_t> DecodePicture(const std::string& path, int32_t mode, uint32_t key = 0,
                                          bool premultiply = false, float scale = 1.0f,
                                          int32_t* width = nullptr, int32_t* height = nullptr) {
  TPictureIO picture;
  picture.SetPath(TCompactString(path.c_str()));
  picture.SetTransparency(mode, key);
  picture.SetPremultiply(premultiply);
  picture.SetScale(scale);
  if (!picture.ReadImage()) return {};
  if (width) *width = picture.GetPixelWidth();
  if (height) *height = picture.GetPixelHeight();
  const uint8_t* p = picture.GetPixels();
  return std::vector<uint8_t>(p, p + picture.GetByteSize());
}

// The error of decoding the file as ReadImage does, not logged; a default
// (None) error when it decodes.
inline TError ReadImageError(const std::string& path, int32_t mode) {
  TPictureIO picture;
  picture.SetPath(TCompactString(path.c_str()));
  picture.SetTransparency(mode, 0);
  TResult<void> result = picture.TryReadImage();
  return result ? TError() : result.Error();
}

using test_text::Wide;

}  // namespace picture_test
