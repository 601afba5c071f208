// Video frames of the movie player: pictures converted already (4 bytes a
// pixel, the movie player's decoder converts planar YUV 4:2:0 with
// ConvertVideoPlanesToBgra) or packed RGB uploaded into a texture; planar
// YUV 4:2:0 handed over as planes converted on the GPU by "yuv.bin" when the
// picture is drawn (straight into the frame at its own size, else once into
// the surface's frame buffer). The frame buffer and the texture are drawn as
// one textured quad, or, at their own size on a frame drawn on the back
// buffer, copied into it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "graphicslib/GraphicsInterface.h"

namespace {

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

// "yuv.bin" per channel, scaled to bytes: a luma factor times Y, plus a
// term of the chroma samples (Cb = U / 255 - 0.5, Cr = V / 255 - 0.5).
constexpr double kRedBlueGain = 1.071134;
constexpr double kGreenGain = 1.062236;
constexpr float kLumaRedBlue = float(kRedBlueGain);
constexpr float kLumaGreen = float(kGreenGain);
constexpr float kRedV = float(1.403 * kRedBlueGain);
constexpr float kRed0 = float(-(0.5 * 1.403 + 0.06641) * kRedBlueGain * 255.0);
constexpr float kGreenU = float(-0.344 * kGreenGain);
constexpr float kGreenV = float(-0.714 * kGreenGain);
constexpr float kGreen0 = float((0.5 * 0.344 + 0.5 * 0.714 - 0.05859) * kGreenGain * 255.0);
constexpr float kBlueU = float(1.770 * kRedBlueGain);
constexpr float kBlue0 = float(-(0.5 * 1.770 + 0.06641) * kRedBlueGain * 255.0);

// Rounded to the nearest as the target stores colours, then clamped.
uint8_t ColorByte(float value) { return uint8_t(std::clamp(std::lrint(value), 0L, 255L)); }

void ConvertPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* out) {
  const float fy = float(y), fu = float(u), fv = float(v);
  const float red = fv * kRedV + kRed0;
  const float green = fu * kGreenU + fv * kGreenV + kGreen0;
  const float blue = fu * kBlueU + kBlue0;
  out[0] = ColorByte(fy * kLumaRedBlue + blue);
  out[1] = ColorByte(fy * kLumaGreen + green);
  out[2] = ColorByte(fy * kLumaRedBlue + red);
  out[3] = 255;
}

// One row from x on; pixel x takes the chroma sample its centre falls in.
void ConvertRowFrom(int32_t x, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t width,
                    uint8_t* out) {
  const int64_t chromaWidth = width / 2;
  for (; x < width; ++x) {
    const int64_t c = (int64_t(2) * x + 1) * chromaWidth / (int64_t(2) * width);
    ConvertPixel(luma[x], cb[c], cr[c], out + size_t(x) * 4);
  }
}

#if defined(__x86_64__)
// Eight pixels of even-width rows at a time, with the arithmetic of
// ConvertPixel in the same order (the same results): one row, or two rows
// of the same chroma samples (second luma row and output not null).
int32_t ConvertRowsSse2(int32_t x, const uint8_t* luma, const uint8_t* secondLuma, const uint8_t* cb,
                        const uint8_t* cr, int32_t width, uint8_t* out, uint8_t* secondOut) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi8(char(0xFF));
  const __m128 lumaRedBlue = _mm_set1_ps(kLumaRedBlue), lumaGreen = _mm_set1_ps(kLumaGreen);
  const __m128 redV = _mm_set1_ps(kRedV), red0 = _mm_set1_ps(kRed0);
  const __m128 greenU = _mm_set1_ps(kGreenU), greenV = _mm_set1_ps(kGreenV), green0 = _mm_set1_ps(kGreen0);
  const __m128 blueU = _mm_set1_ps(kBlueU), blue0 = _mm_set1_ps(kBlue0);
  auto floats4 = [&](const uint8_t* p) {
    int32_t bytes;
    std::memcpy(&bytes, p, 4);
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
  };
  for (; x + 8 <= width; x += 8) {
    const __m128 u = floats4(cb + x / 2), v = floats4(cr + x / 2);
    const __m128 red = _mm_add_ps(_mm_mul_ps(v, redV), red0);
    const __m128 green = _mm_add_ps(_mm_add_ps(_mm_mul_ps(u, greenU), _mm_mul_ps(v, greenV)), green0);
    const __m128 blue = _mm_add_ps(_mm_mul_ps(u, blueU), blue0);
    // Each chroma term serves two neighbouring pixels.
    const __m128 reds[2] = {_mm_unpacklo_ps(red, red), _mm_unpackhi_ps(red, red)};
    const __m128 greens[2] = {_mm_unpacklo_ps(green, green), _mm_unpackhi_ps(green, green)};
    const __m128 blues[2] = {_mm_unpacklo_ps(blue, blue), _mm_unpackhi_ps(blue, blue)};
    auto row = [&](const uint8_t* from, uint8_t* to) {
      const __m128i y16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + x)), zero);
      const __m128 y[2] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(y16, zero)),
                           _mm_cvtepi32_ps(_mm_unpackhi_epi16(y16, zero))};
      __m128i r[2], g[2], b[2];
      for (int half = 0; half < 2; ++half) {
        const __m128 yrb = _mm_mul_ps(y[half], lumaRedBlue);
        r[half] = _mm_cvtps_epi32(_mm_add_ps(yrb, reds[half]));
        g[half] = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(y[half], lumaGreen), greens[half]));
        b[half] = _mm_cvtps_epi32(_mm_add_ps(yrb, blues[half]));
      }
      // Saturated to 16 bits, then to bytes: the clamp.
      const __m128i r8 = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), zero);
      const __m128i g8 = _mm_packus_epi16(_mm_packs_epi32(g[0], g[1]), zero);
      const __m128i b8 = _mm_packus_epi16(_mm_packs_epi32(b[0], b[1]), zero);
      const __m128i bg = _mm_unpacklo_epi8(b8, g8);
      const __m128i ra = _mm_unpacklo_epi8(r8, alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size_t(x) * 4), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size_t(x) * 4 + 16), _mm_unpackhi_epi16(bg, ra));
    };
    row(luma, out);
    if (secondOut) row(secondLuma, secondOut);
  }
  return x;
}

// The same with AVX2, sixteen pixels at a time (helpers inlined into it, as
// they need its instructions).
#define PEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

PEL_AVX2 __m256 Floats8(const uint8_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Sixteen colour values saturated to 16 bits (packing works per 128-bit
// lane: the quarters are put back in order), then clamped to bytes.
PEL_AVX2 __m256i ColorWords(__m256i first, __m256i second) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
  return _mm256_min_epi16(_mm256_max_epi16(packed, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// Sixteen pixels of a row from the chroma terms of their two halves.
PEL_AVX2 void ConvertSixteenAvx2(const uint8_t* luma, const __m256 (&reds)[2], const __m256 (&greens)[2],
                                 const __m256 (&blues)[2], uint8_t* out) {
  const __m256 lumaRedBlue = _mm256_set1_ps(kLumaRedBlue), lumaGreen = _mm256_set1_ps(kLumaGreen);
  __m256i r[2], g[2], b[2];
  for (int half = 0; half < 2; ++half) {
    const __m256 y = Floats8(luma + half * 8);
    const __m256 yrb = _mm256_mul_ps(y, lumaRedBlue);
    r[half] = _mm256_cvtps_epi32(_mm256_add_ps(yrb, reds[half]));
    g[half] = _mm256_cvtps_epi32(_mm256_add_ps(_mm256_mul_ps(y, lumaGreen), greens[half]));
    b[half] = _mm256_cvtps_epi32(_mm256_add_ps(yrb, blues[half]));
  }
  const __m256i bg = _mm256_or_si256(ColorWords(b[0], b[1]), _mm256_slli_epi16(ColorWords(g[0], g[1]), 8));
  const __m256i ra = _mm256_or_si256(ColorWords(r[0], r[1]), _mm256_set1_epi16(int16_t(0xFF00)));
  const __m256i first = _mm256_unpacklo_epi16(bg, ra);   // pixels 0-3 and 8-11
  const __m256i second = _mm256_unpackhi_epi16(bg, ra);  // pixels 4-7 and 12-15
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

__attribute__((target("avx2"))) int32_t ConvertRowsAvx2(int32_t x, const uint8_t* luma, const uint8_t* secondLuma,
                                                        const uint8_t* cb, const uint8_t* cr, int32_t width,
                                                        uint8_t* out, uint8_t* secondOut) {
  const __m256 redV = _mm256_set1_ps(kRedV), red0 = _mm256_set1_ps(kRed0);
  const __m256 greenU = _mm256_set1_ps(kGreenU), greenV = _mm256_set1_ps(kGreenV), green0 = _mm256_set1_ps(kGreen0);
  const __m256 blueU = _mm256_set1_ps(kBlueU), blue0 = _mm256_set1_ps(kBlue0);
  const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  for (; x + 16 <= width; x += 16) {
    const __m256 u = Floats8(cb + x / 2), v = Floats8(cr + x / 2);
    const __m256 red = _mm256_add_ps(_mm256_mul_ps(v, redV), red0);
    const __m256 green = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u, greenU), _mm256_mul_ps(v, greenV)), green0);
    const __m256 blue = _mm256_add_ps(_mm256_mul_ps(u, blueU), blue0);
    // Each chroma term serves two neighbouring pixels.
    const __m256 reds[2] = {_mm256_permutevar8x32_ps(red, firstHalf), _mm256_permutevar8x32_ps(red, secondHalf)};
    const __m256 greens[2] = {_mm256_permutevar8x32_ps(green, firstHalf),
                              _mm256_permutevar8x32_ps(green, secondHalf)};
    const __m256 blues[2] = {_mm256_permutevar8x32_ps(blue, firstHalf), _mm256_permutevar8x32_ps(blue, secondHalf)};
    ConvertSixteenAvx2(luma + x, reds, greens, blues, out + size_t(x) * 4);
    if (secondOut) ConvertSixteenAvx2(secondLuma + x, reds, greens, blues, secondOut + size_t(x) * 4);
  }
  return x;
}
#undef PEL_AVX2

// With AVX-512, thirty-two pixels at a time; each colour value is clamped
// in its own 32-bit lane and the four bytes of a pixel are put together in
// it (the same results as the narrower forms). AVX-512 has fused multiply-
// adds, which round once where ConvertPixel rounds twice: GCC must not
// contract the products and sums into them. Its headers' placeholder
// vectors trip its uninitialised-value warnings.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define PEL_AVX512 __attribute__((target("avx512f"), always_inline)) inline

PEL_AVX512 __m512 Floats16(const uint8_t* p) {
  return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

PEL_AVX512 __m512i ColorLanes(__m512 value) {
  const __m512i rounded = _mm512_cvtps_epi32(value);
  return _mm512_min_epi32(_mm512_max_epi32(rounded, _mm512_setzero_si512()), _mm512_set1_epi32(255));
}

// Sixteen pixels of a row from the chroma terms of each of them.
PEL_AVX512 void ConvertSixteenAvx512(const uint8_t* luma, __m512 red, __m512 green, __m512 blue, uint8_t* out) {
  const __m512 y = Floats16(luma);
  const __m512 yrb = _mm512_mul_ps(y, _mm512_set1_ps(kLumaRedBlue));
  const __m512i b = ColorLanes(_mm512_add_ps(yrb, blue));
  const __m512i g = ColorLanes(_mm512_add_ps(_mm512_mul_ps(y, _mm512_set1_ps(kLumaGreen)), green));
  const __m512i r = ColorLanes(_mm512_add_ps(yrb, red));
  // Blue | green << 8 | (red | opaque alpha) << 16.
  const __m512i ra = _mm512_or_si512(r, _mm512_set1_epi32(0xFF00));
  const __m512i pixels = _mm512_ternarylogic_epi32(b, _mm512_slli_epi32(g, 8), _mm512_slli_epi32(ra, 16), 0xFE);
  _mm512_storeu_si512(out, pixels);
}

__attribute__((target("avx512f"))) int32_t ConvertRowsAvx512(const uint8_t* luma, const uint8_t* secondLuma,
                                                            const uint8_t* cb, const uint8_t* cr, int32_t width,
                                                            uint8_t* out, uint8_t* secondOut) {
  const __m512 redV = _mm512_set1_ps(kRedV), red0 = _mm512_set1_ps(kRed0);
  const __m512 greenU = _mm512_set1_ps(kGreenU), greenV = _mm512_set1_ps(kGreenV), green0 = _mm512_set1_ps(kGreen0);
  const __m512 blueU = _mm512_set1_ps(kBlueU), blue0 = _mm512_set1_ps(kBlue0);
  const __m512i firstHalf = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i secondHalf = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m512 u = Floats16(cb + x / 2), v = Floats16(cr + x / 2);
    const __m512 red = _mm512_add_ps(_mm512_mul_ps(v, redV), red0);
    const __m512 green = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(u, greenU), _mm512_mul_ps(v, greenV)), green0);
    const __m512 blue = _mm512_add_ps(_mm512_mul_ps(u, blueU), blue0);
    // Each chroma term serves two neighbouring pixels.
    const __m512 reds[2] = {_mm512_permutexvar_ps(firstHalf, red), _mm512_permutexvar_ps(secondHalf, red)};
    const __m512 greens[2] = {_mm512_permutexvar_ps(firstHalf, green), _mm512_permutexvar_ps(secondHalf, green)};
    const __m512 blues[2] = {_mm512_permutexvar_ps(firstHalf, blue), _mm512_permutexvar_ps(secondHalf, blue)};
    for (int half = 0; half < 2; ++half) {
      const int32_t at = x + half * 16;
      ConvertSixteenAvx512(luma + at, reds[half], greens[half], blues[half], out + size_t(at) * 4);
      if (secondOut)
        ConvertSixteenAvx512(secondLuma + at, reds[half], greens[half], blues[half], secondOut + size_t(at) * 4);
    }
  }
  return x;
}
#undef PEL_AVX512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}
#endif

}  // namespace

void ConvertVideoPlanesToBgra(const uint8_t* planes, int32_t width, int32_t height, uint8_t* bgra) {
  if (!planes || width < 2 || height < 2) return;
  const uint8_t* cb = planes + size_t(width) * size_t(height);
  const uint8_t* cr = cb + size_t(width / 2) * size_t(height / 2);
  ConvertVideoPlanesToBgra(planes, width, cb, width / 2, cr, width / 2, width, height, bgra);
}

void ConvertVideoPlanesToBgra(const uint8_t* lumaPlane, int32_t lumaStride, const uint8_t* cbPlane,
                              int32_t cbStride, const uint8_t* crPlane, int32_t crStride, int32_t width,
                              int32_t height, uint8_t* bgra) {
  if (!lumaPlane || !cbPlane || !crPlane || !bgra || width < 2 || height < 2) return;
  const int32_t chromaRows = height / 2;
  for (int32_t row = 0; row < height;) {
    const int64_t chromaRow = (int64_t(2) * row + 1) * chromaRows / (int64_t(2) * height);
    // The next row on the same chroma samples goes along (the even heights).
    const bool pair =
        row + 1 < height && (int64_t(2) * (row + 1) + 1) * chromaRows / (int64_t(2) * height) == chromaRow;
    const uint8_t* luma = lumaPlane + ptrdiff_t(row) * lumaStride;
    const uint8_t* cb = cbPlane + ptrdiff_t(chromaRow) * cbStride;
    const uint8_t* cr = crPlane + ptrdiff_t(chromaRow) * crStride;
    uint8_t* out = bgra + size_t(row) * size_t(width) * 4;
    const uint8_t* secondLuma = pair ? luma + lumaStride : nullptr;
    uint8_t* secondOut = pair ? out + size_t(width) * 4 : nullptr;
    int32_t x = 0;
#if defined(__x86_64__)
    if (width % 2 == 0) {
      if (HasAvx512()) x = ConvertRowsAvx512(luma, secondLuma, cb, cr, width, out, secondOut);
      if (HasAvx2()) x = ConvertRowsAvx2(x, luma, secondLuma, cb, cr, width, out, secondOut);
      x = ConvertRowsSse2(x, luma, secondLuma, cb, cr, width, out, secondOut);
    }
#endif
    ConvertRowFrom(x, luma, cb, cr, width, out);
    if (pair) ConvertRowFrom(x, secondLuma, cb, cr, width, secondOut);
    row += pair ? 2 : 1;
  }
}

void TGraphicsInterface::FitVideo(TVideoSurface& s) const {
  const float rw = float(GetRenderWidth());
  const float rh = float(GetRenderHeight());
  const float w = float(std::max(s.width, 1));
  const float h = float(std::max(s.height, 1));
  if (rh >= rw / w * h) {
    s.x0 = 0.0f;
    s.x1 = rw;
    s.y0 = (rh - rw / w * h) * 0.5f;
    s.y1 = rh - s.y0;
  } else {
    s.x0 = (rw - rh / h * w) * 0.5f;
    s.y0 = 0.0f;
    s.x1 = rw - s.x0;
    s.y1 = rh;
  }
}

TVideoSurface* TGraphicsInterface::CreateVideoSurface(int32_t width, int32_t height, bool fit) {
  ForeignDraw();
  auto* surface = new TVideoSurface;
  surface->width = width;
  surface->height = height;
  surface->fit = fit;
  if (fit) {
    FitVideo(*surface);
  } else {
    surface->x0 = float(GetRenderWidth() / 2 - width / 2);
    surface->y0 = float(GetRenderHeight() / 2 - height / 2);
    surface->x1 = surface->x0 + float(width);
    surface->y1 = surface->y0 + float(height);
  }
  return surface;
}

void TGraphicsInterface::FreeVideoSurface(TVideoSurface* surface) {
  FlushPending();
  delete surface;
}

void TGraphicsInterface::DrawVideoFrameYUV(TVideoSurface* surface, const uint8_t* planes) {
  // Only takes the planes: what the frame draws into, and so how they are
  // converted, is decided by the draw.
  FlushPending();
  if (!surface || !planes || !Backend() || surface->width <= 0 || surface->height <= 0) return;
  const size_t w = size_t(surface->width);
  const size_t h = size_t(surface->height);
  surface->planes.assign(planes, planes + w * h + 2 * (w / 2) * (h / 2));
  surface->planesInTextures = false;
  surface->planesInBgra = false;
  surface->rgbTexture.reset();
  surface->conversionPending = true;
}

void TGraphicsInterface::DrawVideoFrameBGRA(TVideoSurface* surface, const uint8_t* bgra) {
  FlushPending();
  TGraphicsSubSystem* backend = Backend();
  if (!surface || !bgra || !backend || surface->width <= 0 || surface->height <= 0) return;
  if (!surface->rgbTexture) {
    surface->rgbTexture = backend->NewTexture();
    surface->rgbTexture->Create(false, false, false, false, kChannelsRGBA, surface->width, surface->height);
  }
  surface->rgbTexture->UploadBgra(bgra);
}

void TGraphicsInterface::UploadVideoPlanes(TVideoSurface& surface) {
  TGraphicsSubSystem* backend = Backend();
  if (surface.planesInTextures || surface.planes.empty() || !backend) return;
  surface.planesInTextures = true;
  const int32_t w = surface.width;
  const int32_t h = surface.height;
  const int32_t chromaWidth = w / 2;
  const int32_t chromaRows = h / 2;
  auto make = [&](std::unique_ptr<TTexture>& texture, int32_t tw, int32_t th) {
    if (texture || tw <= 0 || th <= 0) return;
    texture = backend->NewTexture();
    texture->Create(true, true, false, false, kChannelsLuminance, tw, th);
  };
  make(surface.y, w, h);
  make(surface.cb, chromaWidth, chromaRows);
  make(surface.cr, chromaWidth, chromaRows);
  // One byte a texel: the planes' rows are the textures' rows, uploaded
  // where they lie.
  const uint8_t* planes = surface.planes.data();
  const size_t lumaBytes = size_t(w) * size_t(h);
  const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaRows);
  if (surface.y) surface.y->Upload(planes);
  if (surface.cb) surface.cb->Upload(planes + lumaBytes);
  if (surface.cr) surface.cr->Upload(planes + lumaBytes + chromaBytes);
}

void TGraphicsInterface::DrawVideoPlanes(TVideoSurface& surface, const TMatrix4& projection, const float (&v)[16]) {
  TGraphicsSubSystem* backend = Backend();
  auto& yuv = mPrograms[size_t(kProgramYuv)];
  if (!yuv) {
    yuv = backend->NewShader();
    static_cast<void>(yuv->LoadByName(ProgramName(kProgramYuv)));
  }
  yuv->Use();
  yuv->SetInt("texy", 0);
  yuv->SetInt("texu", 1);
  yuv->SetInt("texv", 2);
  surface.y->Bind(0);
  surface.cb->Bind(1);
  surface.cr->Bind(2);
  yuv->SetMat4("mvp_mat", projection);
  NextVertexBuffer()->Upload(sizeof v, v);
  backend->SetVertexAttributes(TVertexAttribute{yuv->GetAttributeLocation("texcoord"), 8, 16, 2, 4, true},
                               TVertexAttribute{yuv->GetAttributeLocation("position"), 0, 16, 2, 4, true});
  mQuadIndexBuffer->Bind();
  backend->DrawIndexedTriangles(0, 6);
  backend->UnbindTexture(0);
  backend->UnbindTexture(1);
  backend->UnbindTexture(2);
}

void TGraphicsInterface::DrawVideoFrame(TVideoSurface* surface, const uint8_t* rgb, float x, float y, float w,
                                        float h, TColorBytes color) {
  FlushPending();
  TGraphicsSubSystem* backend = Backend();
  if (!surface || !backend) return;
  // Letterboxed into the render size as it is now (it may have changed).
  if (surface->fit) FitVideo(*surface);
  float x0 = surface->x0, y0 = surface->y0, x1 = surface->x1, y1 = surface->y1;
  if (x != -1.0f) {
    x0 = x;
    y0 = y;
  }
  if (w == -1.0f) {
    x1 = x0 + float(surface->width);
    y1 = y0 + float(surface->height);
  } else if (w != -2.0f) {
    x1 = x0 + w;
    y1 = y0 + h;
  }
  const bool planes =
      !rgb && !surface->rgbTexture && !surface->planes.empty() && surface->width >= 2 && surface->height >= 2;
  // Untinted at its own size, on pixel centres: converted straight into the
  // frame, which gives what the frame buffer drawn there would.
  const bool white = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
  const bool ownSize = x1 - x0 == float(surface->width) && y1 - y0 == float(surface->height) &&
                       x0 == std::floor(x0) && y0 == std::floor(y0) && !mSurfaceProjection &&
                       GetRenderWidth() == Current().textureWidth && GetRenderHeight() == Current().textureHeight;
  // The picture's colours are opaque: this blend leaves them as they are.
  const bool opaqueBlend =
      backend->blendSource == kBlendOne &&
      (backend->blendDestination == kBlendZero || backend->blendDestination == kBlendInvSrcAlpha) &&
      (backend->blendSourceAlpha == 0 || backend->blendSourceAlpha == kBlendOne);
  if (mDirectUndecided) {
    // Converted over the whole render area with a blend that leaves the
    // opaque colours as they are: the frame stays on the back buffer, with
    // no clear and no copy of a render target.
    const bool covers = x0 <= 0.0f && y0 <= 0.0f && x1 >= float(GetRenderWidth()) && y1 >= float(GetRenderHeight());
    const bool picture = planes || rgb || surface->rgbTexture;
    KeepOrLeaveBackBuffer(picture && white && ownSize && covers && opaqueBlend);
  }
  // On the back buffer an opaque picture at its own size is copied in as it
  // is: a software rasteriser shades it at many times the cost.
  const bool copy = white && ownSize && mDirect && opaqueBlend;
  if (planes && white && ownSize) {
    if (copy) {
      if (!surface->planesInBgra) {
        surface->bgra.resize(size_t(surface->width) * size_t(surface->height) * 4);
        ConvertVideoPlanesToBgra(surface->planes.data(), surface->width, surface->height, surface->bgra.data());
        if (!surface->converted) {
          surface->converted = backend->NewTexture();
          surface->converted->Create(true, true, false, false, kChannelsRGBA, surface->width, surface->height);
        }
        surface->converted->UploadBgra(surface->bgra.data());
        surface->planesInBgra = true;
      }
      if (backend->CopyTextureToBackBuffer(surface->converted.get(), int32_t(x0), int32_t(y0))) return;
    }
    UploadVideoPlanes(*surface);
    const float v[16] = {x0, y0, 0.0f, 0.0f, x1, y0, 1.0f, 0.0f, x1, y1, 1.0f, 1.0f, x0, y1, 0.0f, 1.0f};
    DrawVideoPlanes(*surface, mProjection, v);
    return;
  }
  if (planes && (surface->conversionPending || !surface->framebuffer)) {
    UploadVideoPlanes(*surface);
    TFramebuffer* previous = backend->GetRenderTarget();
    const int32_t w = surface->width;
    const int32_t h = surface->height;
    if (!surface->framebuffer) {
      surface->framebuffer = backend->NewFramebuffer();
      surface->framebuffer->Create(false, false, false, w, h);
    }
    surface->framebuffer->Bind();
    const float fw = float(w), fh = float(h);
    const bool up = backend->upsideDown;
    const float v[16] = {0, 0, 0, up ? 0.0f : 1.0f, fw, 0, 1, up ? 0.0f : 1.0f,
                         fw, fh, 1, up ? 1.0f : 0.0f, 0, fh, 0, up ? 1.0f : 0.0f};
    TMatrix4 m;
    MatrixOrtho(m, 0.0f, fw, fh, 0.0f);
    // Over transparent black every blend of the picture (its source factor
    // is one) leaves the converted colours, opaque.
    backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    backend->Clear(false);
    DrawVideoPlanes(*surface, m, v);
    backend->SetClearColor(mClear[0], mClear[1], mClear[2], 0.0f);
    surface->conversionPending = false;
    if (previous)
      previous->Bind();
    else
      backend->BindBackBuffer();
  }
  if (rgb && surface->width > 0 && surface->height > 0) {
    if (!surface->rgbTexture) {
      surface->rgbTexture = backend->NewTexture();
      surface->rgbTexture->Create(false, false, false, false, kChannelsRGBA, surface->width, surface->height);
    }
    // 3 bytes per pixel in, 4 channels in the texture.
    const size_t pixels = size_t(surface->width) * size_t(surface->height);
    surface->staging.resize(std::max(surface->staging.size(), pixels * 4));
    for (size_t i = 0; i < pixels; ++i) {
      surface->staging[i * 4 + 0] = rgb[i * 3 + 0];
      surface->staging[i * 4 + 1] = rgb[i * 3 + 1];
      surface->staging[i * 4 + 2] = rgb[i * 3 + 2];
      surface->staging[i * 4 + 3] = 255;
    }
    surface->rgbTexture->Upload(surface->staging.data());
  }
  if (surface->rgbTexture && copy &&
      backend->CopyTextureToBackBuffer(surface->rgbTexture.get(), int32_t(x0), int32_t(y0)))
    return;
  if (surface->rgbTexture)
    surface->rgbTexture->Bind(0);
  else if (surface->framebuffer)
    surface->framebuffer->BindColorTexture(0);
  else
    return;
  TShader* shader = Program(kProgramTextured);
  if (!shader) return;
  shader->Use();
  const float a = color.a / 255.0f;
  shader->SetVec4("color", color.r / 255.0f * a, color.g / 255.0f * a, color.b / 255.0f * a, a);
  shader->SetInt("texel", 0);
  const float v[16] = {x0, y0, 0, 0, x1, y0, surface->tu1, 0, x1, y1, surface->tu1, surface->tv1,
                       x0, y1, 0, surface->tv1};
  NextVertexBuffer()->Upload(sizeof v, v);
  SetLayoutPositionUv(shader);
  mQuadIndexBuffer->Bind();
  backend->DrawIndexedTriangles(0, 6);
}
