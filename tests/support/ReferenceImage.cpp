/*
 * Writes and reads 8-bit PNG pictures through libpng and compares a drawn picture with a kept one.
 * ExpectMatchesReference drives the rest: it writes the drawn pixels, reads the reference back in
 * the same channel count, counts the samples that are too far off, and only when there are too
 * many builds and writes a difference picture. The functions share no state; pixels pass between
 * them as tightly packed byte vectors without row padding.
 */
#include "tests/support/ReferenceImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace reference_image {

namespace {

struct TFileCloser {
  // The unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

// "dir/name.png" -> "dir/name.diff.png".
std::string DifferencePath(const std::string& written) {
  // The last dot counts only when it comes after the last slash. In "shots.v2/door" the dot is at
  // 5 and the slash at 8, so the suffix is appended: "shots.v2/door.diff.png".
  const size_t slash = written.find_last_of('/');
  const size_t dot = written.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return written + ".diff.png";
  return written.substr(0, dot) + ".diff" + written.substr(dot);
}

}  // namespace

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height, int channels) {
  // The exact size is checked before the file is opened, because the row pointers below are
  // computed from width, height and channels and would otherwise run past the vector. Multiplying
  // as size_t keeps large pictures from overflowing int.
  if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
      pixels.size() != size_t(width) * size_t(height) * size_t(channels))
    return false;
  TFilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  // Everything with a destructor lives before the jump point: libpng's error
  // jump does not unwind.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(pixels.data() + size_t(y) * size_t(width) * size_t(channels));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The first pass returns 0 and goes on; a libpng error in any later call comes back here with a
  // non-zero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

TImage ReadPng(const std::string& path, int channels) {
  TImage out;
  if (channels != 3 && channels != 4) return out;
  TFilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return out;
  std::vector<png_bytep> rows;  // before the jump point, as in WritePng
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return TImage();
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // These hold the picture's own size, so the caller has to compare it with the size it expects.
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  out.channels = channels;
  // Whatever the stored layout, these steps lead to 8-bit RGB or RGBA: palettes and low bit depths
  // are expanded, 16-bit samples cut to 8 and grey spread over three channels. The filler adds
  // alpha 255 only where the picture has none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (channels == 4)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  else
    png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  // Applies the transformations to the info struct, so that the row size asked for next is the
  // converted one.
  png_read_update_info(png, info);
  // Guards the buffer sized below: at width 80 and 4 channels a row must be exactly 320 bytes, or
  // libpng would write beyond it.
  if (png_get_rowbytes(png, info) != size_t(out.width) * size_t(channels)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return TImage();
  }
  out.pixels.resize(size_t(out.width) * size_t(out.height) * size_t(channels));
  rows.resize(size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    rows[size_t(y)] = out.pixels.data() + size_t(y) * size_t(out.width) * size_t(channels);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Set only after the whole picture has been read, so every earlier return leaves it false.
  out.ok = true;
  return out;
}

size_t CountFarSamples(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int level) {
  size_t far = 0;
  // Widening to int keeps the subtraction from wrapping. The limit itself is allowed: at level 24,
  // 100 against 124 is not counted, 100 against 125 is.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) far += std::abs(int(a[i]) - int(b[i])) > level;
  return far;
}

std::vector<uint8_t> DifferencePicture(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& reference,
                                       int channels, int level) {
  const size_t count = std::min(drawn.size(), reference.size()) / size_t(channels);
  std::vector<uint8_t> rgb(count * 3);
  for (size_t p = 0; p < count; ++p) {
    const uint8_t* d = &drawn[p * size_t(channels)];
    const uint8_t* r = &reference[p * size_t(channels)];
    int worst = 0;
    // Alpha takes part here when there are 4 channels, though the grey below leaves it out.
    for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(int(d[c]) - int(r[c])));
    uint8_t* out = &rgb[p * 3];
    if (worst > level) {
      // Runs from 128 up: a difference of 25 gives 140, one of 255 gives 255.
      out[0] = uint8_t(std::min(255, 128 + worst / 2));
      out[1] = 0;
      out[2] = 0;
    } else {
      // The weights 3, 6 and 1 add up to 10, so dividing by 40 leaves a quarter of the brightness.
      // White becomes 63, well below the darkest red of 128.
      const uint8_t grey = uint8_t((int(d[0]) * 3 + int(d[1]) * 6 + int(d[2])) / 40);
      out[0] = out[1] = out[2] = grey;
    }
  }
  return rgb;
}

void ExpectMatchesReference(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                            const std::string& written, const std::string& reference, TTolerance tolerance) {
  ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * size_t(channels)) << written;
  // Written before the reference is read, so a missing reference still leaves a picture to look
  // at.
  ASSERT_TRUE(WritePng(written, pixels, width, height, channels)) << "cannot write " << written;
  const TImage kept = ReadPng(reference, channels);
  ASSERT_TRUE(kept.ok) << "no reference picture " << reference << "; look at " << written
                       << " and keep it there once it is right";
  ASSERT_EQ(kept.width, width) << reference;
  ASSERT_EQ(kept.height, height) << reference;
  const size_t far = CountFarSamples(pixels, kept.pixels, tolerance.level);
  if (far <= tolerance.maxFarSamples) return;
  const std::string diff = DifferencePath(written);
  // Three channels even for RGBA input, since DifferencePicture returns RGB.
  const bool diffWritten =
      WritePng(diff, DifferencePicture(pixels, kept.pixels, channels, tolerance.level), width, height, 3);
  ADD_FAILURE() << far << " samples differ by more than " << tolerance.level << " (at most " << tolerance.maxFarSamples
                << " may): compare " << written << " with " << reference
                << (diffWritten ? "; the differences are red in " + diff
                                : "; the difference picture could not be written to " + diff);
}

}  // namespace reference_image
