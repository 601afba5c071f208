// Picture decoding and saving against the plain reference libraries, in the
// same run with alternating order: PNG decode of a photo-like and a UI-like
// 1920x1080 picture through TPicturePNG (the game-sprite path: transparency
// 2, premultiplied) and through plain libpng; saving a 1920x1080 screenshot;
// WebP, JPEG and GIF decoding through our classes against plain libwebp,
// libjpeg-turbo and giflib (each reading the same file).
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/pictures/PictureIO.h"
#include "media/pictures/PictureGIF.h"
#include "media/pictures/PictureJPG.h"
#include "media/pictures/PicturePNG.h"
#include "media/pictures/PictureWebP.h"
#include "storage/File.h"

namespace {

// Each benchmark writes or prepares its input before the timing starts, then hands two callables,
// ours and the plain library's, to RunRatio, which times them in turn and reports the quotient.
// The decoders all work from a file in /tmp that is removed once RunRatio returns. Pixels come
// from MakePixels at this one size, which the encoders, buffers and strides below take for
// granted. Any failure that is checked aborts the process, so a broken decode cannot pass for a
// fast one.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::string TempPath(const char* name) { return std::string("/tmp/pel-bench-") + name; }

// Smooth gradients with grain (photo-like, RGB) or flat panels with soft
// edges and transparency (UI-like, RGBA).
std::vector<uint8_t> MakePixels(bool ui) {
  // Rows are packed without padding, 5760 bytes for RGB and 7680 for RGBA; the encoders below are
  // given strides that rely on this.
  const int channels = ui ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * channels);
  // The fixed seed gives the same pixels in every run, so file sizes and timings stay comparable.
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * kWidth + x) * channels;
      noise = noise * 1664525u + 1013904223u;
      if (!ui) {
        // The top four bits give 0..15, so the grain is -8..7. The high bits are used because the
        // low bits of such a generator repeat after short periods.
        const int grain = static_cast<int>(noise >> 28) - 8;
        p[0] = static_cast<uint8_t>(std::clamp(128 + static_cast<int>(100 * std::sin(x * 0.004 + y * 0.002)) + grain, 0, 255));
        // The clamp matters at the ends of the ramp: x = 0 with grain -8 gives -8, and x = 1919
        // gives 254 + 7 = 261; without it both would wrap around in the byte.
        p[1] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + grain, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight - grain, 0, 255));
      } else {
        // The picture is an 8 x 8 grid of 240 x 135 cells. Cells whose column plus row is a
        // multiple of 3 are gaps, so (0,0) is a gap while (1,0) and (2,0) are panels.
        const bool panel = (x / 240 + y / 135) % 3 != 0;
        // Distance to the nearest border of the cell, 0 on the border itself. Times 32 it becomes
        // alpha: 0, 32, 64 up to 224 at distance 7, then 256 capped to 255 from distance 8 on.
        const int edge = std::min({x % 240, 239 - x % 240, y % 135, 134 - y % 135});
        p[0] = panel ? 40 : 200;
        p[1] = panel ? 60 : 180;
        p[2] = panel ? 90 : 20;
        p[3] = panel ? static_cast<uint8_t>(std::min(255, edge * 32)) : 0;
      }
    }
  }
  return pixels;
}

// Serves twice: it makes the input of BM_DecodePng outside the timing, and it is the timed
// reference of BM_SaveScreenshotPng, so a change of its settings also moves that ratio.
void WritePlainPng(const std::string& path, const std::vector<uint8_t>& pixels, bool alpha) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was passed, so libpng reports errors by jumping back here; this has to be set
  // before the calls that follow.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(kWidth) * (alpha ? 4 : 3);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + y * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Plain libpng into an RGBA buffer, as a careful caller would write it.
void DecodePlainPng(const std::string& path, std::vector<uint8_t>& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, file);
  png_read_info(png, info);
  // These four requests bring different PNG layouts to 8-bit RGBA: palettes and low depths are
  // expanded, 16 bits reduced, grey turned into RGB, and an opaque alpha added where there is
  // none. The photo thus grows from 3 to 4 bytes a pixel, while the UI picture keeps its own
  // alpha.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Must follow the requests above and precede png_get_rowbytes: it makes the row size that of the
  // converted rows, 7680 for the photo instead of the 5760 in the file. Otherwise the buffer would
  // be too small.
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The caller keeps this vector between iterations, so after the first decode the resize finds
  // the memory already there. The row pointers below stay valid because nothing resizes it
  // afterwards.
  out.resize(rowBytes * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
}

// Header and load through one of our formats, as TPictureIO does it.
template <typename Format>
void DecodeEngine(const std::string& path, TPictureMEM& picture) {
  // Opening the file is part of the timed work, as it is in the references. Widening the path byte
  // by byte is right for ASCII, which is what TempPath yields here.
  TFile file;
  if (!file.Open(std::u16string(path.begin(), path.end()))) std::abort();
  Format format;
  int32_t w = 0, h = 0;
  // The header supplies the size, so it has to be read before the picture can be sized and
  // created; Load runs only if Create succeeded.
  if (!format.ReadHeader(file, w, h)) std::abort();
  picture.SetSize(w, h);
  if (!picture.Create(true) || !format.Load(file, picture)) std::abort();
  format.Close();
}

// Called inside the timed WebP and JPEG references, since our side reads the file in every run
// too. The size comes from seeking to the end, hence the rewind before reading.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) std::abort();
  std::fseek(file, 0, SEEK_END);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
  return bytes;
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

// Runs both in every iteration, swapping which goes first, and reports the
// ratio engine/reference beside its goal.
template <typename Engine, typename Reference>
void RunRatio(benchmark::State& state, Engine engine, Reference reference, const char* goal) {
  using Clock = std::chrono::steady_clock;
  double engineNs = 0;
  double referenceNs = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      // With engineFirst true, pass 0 runs the engine and pass 1 the reference; with it false,
      // pass 0 compares true to false and runs the reference, leaving the engine for pass 1. Both
      // therefore run once per iteration.
      const bool runEngine = (i == 0) == engineFirst;
      const auto t0 = Clock::now();
      if (runEngine) engine(); else reference();
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      (runEngine ? engineNs : referenceNs) += ns;
    }
    engineFirst = !engineFirst;
  }
  // The sums are nanoseconds over all iterations; dividing by 1e6 gives milliseconds and
  // kAvgIterations divides by the iteration count. The time the library itself prints covers both
  // sides together.
  state.counters["engine_ms"] = benchmark::Counter(engineNs / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["reference_ms"] = benchmark::Counter(referenceNs / 1e6, benchmark::Counter::kAvgIterations);
  // A quotient of the totals, so the iteration count cancels out: 240 ms against 200 ms gives 1.2.
  // The goal is only a label; exceeding it fails nothing.
  state.counters["ratio"] = referenceNs > 0 ? engineNs / referenceNs : 0;
  state.SetLabel(goal);
}

void BM_DecodePng(benchmark::State& state) {
  const bool ui = state.range(0) != 0;
  const std::string path = TempPath(ui ? "ui.png" : "photo.png");
  WritePlainPng(path, MakePixels(ui), ui);
  // Declared before the picture that is given its address, so it is destroyed after it. The other
  // decode benchmarks keep the same order.
  TTextureMemoryBlock block(1 << 20);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  picture.SetTransparency(TSprite::eTransparencyAlpha, 0);
  std::vector<uint8_t> plain;
  RunRatio(
      state, [&] { DecodeEngine<TPicturePNG>(path, picture); }, [&] { DecodePlainPng(path, plain); },
      "goal: ratio <= 1.2");
  std::remove(path.c_str());
}
BENCHMARK(BM_DecodePng)->Arg(0)->Arg(1)->ArgName("ui")->Unit(benchmark::kMillisecond);

void BM_SaveScreenshotPng(benchmark::State& state) {
  const std::vector<uint8_t> pixels = MakePixels(false);
  TPictureIO picture;
  picture.SetSize(kWidth, kHeight);
  if (!picture.Create(false)) std::abort();
  // One copy of 1920 x 1080 x 3 bytes, which relies on the picture's rows lying one after another
  // in the order MakePixels uses.
  std::copy(pixels.begin(), pixels.end(), picture.GetPixels());
  const std::string ours = TempPath("shot-engine.png");
  const std::string plain = TempPath("shot-plain.png");
  const std::u16string oursWide(ours.begin(), ours.end());
  RunRatio(
      state, [&] { if (!picture.SaveToFile(oursWide, false)) std::abort(); },
      [&] { WritePlainPng(plain, pixels, false); }, "goal: ratio <= 1.2");
  std::remove(ours.c_str());
  std::remove(plain.c_str());
}
BENCHMARK(BM_SaveScreenshotPng)->Unit(benchmark::kMillisecond);

void BM_DecodeWebP(benchmark::State& state) {
  const std::vector<uint8_t> rgb = MakePixels(false);
  uint8_t* encoded = nullptr;
  // Lossy at quality 85. The library allocates the output, which is why WebPFree releases it once
  // the file is written.
  const size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 85, &encoded);
  const std::string path = TempPath("photo.webp");
  WriteWhole(path, encoded, size);
  WebPFree(encoded);
  TTextureMemoryBlock block(1 << 20);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  picture.SetTransparency(TSprite::eTransparencyAlpha, 0);
  std::vector<uint8_t> plain(static_cast<size_t>(kWidth) * kHeight * 4);
  RunRatio(
      state, [&] { DecodeEngine<TPictureWebP>(path, picture); },
      [&] {
        const std::vector<uint8_t> bytes = ReadWhole(path);
        // Needs the full 1920 x 1080 x 4 bytes with a stride of 7680; a null result means failure.
        if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), plain.data(), plain.size(), kWidth * 4))
          std::abort();
      },
      "goal: ratio <= 1.2");
  std::remove(path.c_str());
}
BENCHMARK(BM_DecodeWebP)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  const bool progressive = state.range(0) != 0;
  const std::vector<uint8_t> rgb = MakePixels(false);
  tjhandle compressor = tjInitCompress();
  // A null buffer with size 0 makes TurboJPEG allocate the output itself, to be released with
  // tjFree. The pitch of 0 in the calls below means tightly packed rows.
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  tjCompress2(compressor, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &encoded, &size, TJSAMP_420, 85,
              progressive ? TJFLAG_PROGRESSIVE : 0);
  const std::string path = TempPath(progressive ? "prog.jpg" : "base.jpg");
  WriteWhole(path, encoded, size);
  tjFree(encoded);
  tjDestroy(compressor);
  TTextureMemoryBlock block(1 << 20);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  std::vector<uint8_t> plain(static_cast<size_t>(kWidth) * kHeight * 4);
  // Created once outside the timing and reused by every reference run.
  tjhandle decompressor = tjInitDecompress();
  RunRatio(
      state, [&] { DecodeEngine<TPictureJPG>(path, picture); },
      [&] {
        const std::vector<uint8_t> bytes = ReadWhole(path);
        if (tjDecompress2(decompressor, bytes.data(), bytes.size(), plain.data(), kWidth, 0, kHeight,
                          TJPF_RGBA, 0) != 0)
          std::abort();
      },
      "goal: ratio <= 1.2");
  tjDestroy(decompressor);
  std::remove(path.c_str());
}
BENCHMARK(BM_DecodeJpeg)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

void BM_DecodeGif(benchmark::State& state) {
  // 256 colours: the photo's pixels reduced to 3-3-2 bits.
  const std::vector<uint8_t> rgb = MakePixels(false);
  const std::string path = TempPath("photo.gif");
  int error = 0;
  GifFileType* out = EGifOpenFileName(path.c_str(), false, &error);
  std::vector<GifColorType> colors(256);
  // The palette index holds bits rrrgggbb. Red and green steps of 36 reach 252 and blue steps of
  // 85 reach 255; index 204 has the parts 6, 3 and 0 and gives (216, 108, 0).
  for (int i = 0; i < 256; ++i)
    colors[i] = {static_cast<GifByteType>((i >> 5) * 36), static_cast<GifByteType>(((i >> 2) & 7) * 36),
                 static_cast<GifByteType>((i & 3) * 85)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  // giflib wants this order: screen, image, then the lines from top to bottom. The image passes no
  // colour map of its own and so uses the screen's.
  EGifPutScreenDesc(out, kWidth, kHeight, 8, 0, map);
  EGifPutImageDesc(out, 0, 0, kWidth, kHeight, false, nullptr);
  std::vector<GifPixelType> line(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
      // Must match the palette's bit layout above: (200, 100, 50) gives 6 << 5 | 3 << 2 | 0 = 204.
      line[x] = static_cast<GifPixelType>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
    }
    EGifPutLine(out, line.data(), kWidth);
  }
  // Closing completes the file, so it has to happen before the first decode.
  EGifCloseFile(out, &error);
  GifFreeMapObject(map);
  TTextureMemoryBlock block(1 << 20);
  TPictureMEM picture;
  picture.SetPixelMemory(&block);
  RunRatio(
      state, [&] { DecodeEngine<TPictureGIF>(path, picture); },
      [&] {
        int e = 0;
        GifFileType* in = DGifOpenFileName(path.c_str(), &e);
        // DGifSlurp decodes the whole file into memory as palette indices, without turning them
        // into RGBA; DGifCloseFile frees that memory within the timed part.
        if (!in || DGifSlurp(in) != GIF_OK) std::abort();
        DGifCloseFile(in, &e);
      },
      "goal: ratio <= 1.5");
  std::remove(path.c_str());
}
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);

}  // namespace
