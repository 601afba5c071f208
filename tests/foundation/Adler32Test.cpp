#include "foundation/Adler32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr EAdler32Variant kVariants[] = {EAdler32Variant::Plain, EAdler32Variant::Sse2, EAdler32Variant::Avx2};

uint32_t Zlib(uint32_t adler, const uint8_t* p, size_t n) {
  return uint32_t(adler32_z(adler, p, n));
}

std::vector<uint8_t> SeededBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Every variant, every length up to a few runs of blocks, at every offset
// within a vector (unaligned loads, and tails of every length).
TEST(Adler32Test, VariantsMatchZlibForEveryShortLengthAndOffset) {
  const auto bytes = SeededBytes(12000 + 64, 1);
  for (EAdler32Variant variant : kVariants) {
    if (!IsAdler32VariantAvailable(variant)) continue;
    for (size_t offset : {0u, 1u, 7u, 31u, 33u}) {
      for (size_t n = 0; n <= 12000; n += (n < 600 ? 1 : 37)) {
        const uint8_t* p = bytes.data() + offset;
        ASSERT_EQ(UpdateAdler32With(variant, kAdler32Start, p, n), Zlib(1, p, n))
            << "variant " << int(variant) << " offset " << offset << " length " << n;
      }
    }
  }
  EXPECT_EQ(UpdateAdler32(kAdler32Start, nullptr, 0), 1u);
}

// Large inputs: all 0xFF (the sums grow fastest, so a run too long for 32
// bits would show), random bytes, and a checksum continued piece by piece.
TEST(Adler32Test, LargeInputsAndContinuedChecksumsMatchZlib) {
  const std::vector<uint8_t> full(3 << 20, 0xFF);
  const auto random = SeededBytes(5 << 20, 2);
  for (EAdler32Variant variant : kVariants) {
    if (!IsAdler32VariantAvailable(variant)) continue;
    for (const auto* data : {&full, &random}) {
      const uint32_t whole = Zlib(1, data->data(), data->size());
      EXPECT_EQ(UpdateAdler32With(variant, kAdler32Start, data->data(), data->size()), whole);
      uint32_t pieces = kAdler32Start;
      size_t at = 0;
      for (size_t piece = 1; at < data->size(); piece = piece * 3 + 1) {
        const size_t n = std::min(piece, data->size() - at);
        pieces = UpdateAdler32With(variant, pieces, data->data() + at, n);
        at += n;
      }
      EXPECT_EQ(pieces, whole) << int(variant);
    }
  }
  EXPECT_EQ(UpdateAdler32(kAdler32Start, random.data(), random.size()), Zlib(1, random.data(), random.size()));
}

}  // namespace
