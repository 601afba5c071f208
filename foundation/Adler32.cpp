#include "foundation/Adler32.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define PEL_ADLER32_X86 1
#endif

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes after which the sums, started below 2^16, still fit in 32
// bits: 255 n (n + 1) / 2 + (n + 1) (2^16 - 1) < 2^32.
constexpr size_t kMostUnreduced = 5552;

// The sums a (of the bytes) and b (of the running a's) over n bytes, n at
// most kMostUnreduced; both reduced at the end.
inline void AddBytes(uint32_t& a, uint32_t& b, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    a += p[i];
    b += a;
  }
  a %= kBase;
  b %= kBase;
}

uint32_t UpdatePlain(uint32_t a, uint32_t b, const uint8_t* p, size_t n) {
  while (n) {
    const size_t k = std::min(n, kMostUnreduced);
    AddBytes(a, b, p, k);
    p += k;
    n -= k;
  }
  return b << 16 | a;
}

#if PEL_ADLER32_X86
// A vector variant takes the bytes in blocks of B: over a block that starts
// with sums a and b, a grows by the byte sum and b by B a + the sum of
// byte j times (B - j). Within a run of blocks short enough for 32 bits the
// vectors keep per-lane parts of: the byte sums (s1), the weighted sums (s2)
// and the byte sums before each block (ps, worth B each in b). Every part is
// a sum of non-negative terms whose total fits in 32 bits, so lane sums in
// wrapping 32-bit arithmetic are exact.

inline uint32_t LaneSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Folds one run's parts into a and b (64-bit: b + B a blocks may pass 2^32).
inline void FoldRun(uint32_t& a, uint32_t& b, uint32_t blockBytes, size_t blocks, uint32_t s1, uint32_t s2) {
  const uint64_t newB = b + uint64_t(a) * blockBytes * blocks + s2;
  a = static_cast<uint32_t>((uint64_t(a) + s1) % kBase);
  b = static_cast<uint32_t>(newB % kBase);
}

// SSE2 (every x86-64): 32-byte blocks, bytes widened to 16 bits for the
// weighted sums.
uint32_t UpdateSse2(uint32_t a, uint32_t b, const uint8_t* p, size_t n) {
  constexpr size_t kBlock = 32;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i w1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i w2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= kBlock) {
    const size_t blocks = std::min(n / kBlock, kMostUnreduced / kBlock);
    n -= blocks * kBlock;
    __m128i ps = zero, s1 = zero, s2 = zero;
    for (size_t i = 0; i < blocks; ++i, p += kBlock) {
      const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      ps = _mm_add_epi32(ps, s1);
      s1 = _mm_add_epi32(s1, _mm_add_epi32(_mm_sad_epu8(x0, zero), _mm_sad_epu8(x1, zero)));
      const __m128i m0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x0, zero), w0),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(x0, zero), w1));
      const __m128i m1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x1, zero), w2),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(x1, zero), w3));
      s2 = _mm_add_epi32(s2, _mm_add_epi32(m0, m1));
    }
    s2 = _mm_add_epi32(s2, _mm_slli_epi32(ps, 5));
    FoldRun(a, b, kBlock, blocks, LaneSum(s1), LaneSum(s2));
  }
  if (n) AddBytes(a, b, p, n);
  return b << 16 | a;
}

// AVX2: 64-byte blocks; the weighted sums by multiply-add of the unsigned
// bytes with signed byte weights (pairs stay below 2^15: 255 (64 + 63)).
__attribute__((target("avx2"))) uint32_t UpdateAvx2(uint32_t a, uint32_t b, const uint8_t* p, size_t n) {
  constexpr size_t kBlock = 64;
  alignas(32) static constexpr int8_t kWeights[kBlock] = {
      64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
      42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
      20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i w0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWeights));
  const __m256i w1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWeights + 32));
  while (n >= kBlock) {
    const size_t blocks = std::min(n / kBlock, kMostUnreduced / kBlock);
    n -= blocks * kBlock;
    __m256i ps = zero, s1 = zero, s2a = zero, s2b = zero;
    for (size_t i = 0; i < blocks; ++i, p += kBlock) {
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      ps = _mm256_add_epi32(ps, s1);
      s1 = _mm256_add_epi32(s1, _mm256_add_epi64(_mm256_sad_epu8(x0, zero), _mm256_sad_epu8(x1, zero)));
      s2a = _mm256_add_epi32(s2a, _mm256_madd_epi16(_mm256_maddubs_epi16(x0, w0), ones));
      s2b = _mm256_add_epi32(s2b, _mm256_madd_epi16(_mm256_maddubs_epi16(x1, w1), ones));
    }
    const __m256i s2 = _mm256_add_epi32(_mm256_add_epi32(s2a, s2b), _mm256_slli_epi32(ps, 6));
    const __m128i s1Half = _mm_add_epi32(_mm256_castsi256_si128(s1), _mm256_extracti128_si256(s1, 1));
    const __m128i s2Half = _mm_add_epi32(_mm256_castsi256_si128(s2), _mm256_extracti128_si256(s2, 1));
    FoldRun(a, b, kBlock, blocks, LaneSum(s1Half), LaneSum(s2Half));
  }
  if (n) AddBytes(a, b, p, n);
  return b << 16 | a;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

using TUpdate = uint32_t (*)(uint32_t a, uint32_t b, const uint8_t* p, size_t n);

TUpdate VariantFunction(EAdler32Variant variant) {
  switch (variant) {
#if PEL_ADLER32_X86
    case EAdler32Variant::Sse2:
      return UpdateSse2;
    case EAdler32Variant::Avx2:
      return HasAvx2() ? UpdateAvx2 : nullptr;
#endif
    case EAdler32Variant::Plain:
      return UpdatePlain;
    default:
      return nullptr;
  }
}

TUpdate Widest() {
#if PEL_ADLER32_X86
  return HasAvx2() ? UpdateAvx2 : UpdateSse2;
#else
  return UpdatePlain;
#endif
}

uint32_t Run(TUpdate update, uint32_t adler, const void* data, size_t size) {
  if (size == 0) return adler;
  return update(adler & 0xFFFF, adler >> 16, static_cast<const uint8_t*>(data), size);
}

}  // namespace

uint32_t UpdateAdler32(uint32_t adler, const void* data, size_t size) {
  static const TUpdate widest = Widest();
  return Run(size < 64 ? UpdatePlain : widest, adler, data, size);
}

bool IsAdler32VariantAvailable(EAdler32Variant variant) { return VariantFunction(variant) != nullptr; }

uint32_t UpdateAdler32With(EAdler32Variant variant, uint32_t adler, const void* data, size_t size) {
  const TUpdate update = VariantFunction(variant);
  return update ? Run(update, adler, data, size) : 0;
}
