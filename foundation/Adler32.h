// The Adler-32 checksum of zlib streams (RFC 1950), computed with vector
// instructions: the inflation checks a stream's trailer with it instead of
// zlib's own byte loop. The widest variant the processor offers is chosen on
// the first call (AVX2, else SSE2 on x86-64; plain code elsewhere). Safe to
// call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The start value of a checksum (that of no bytes).
inline constexpr uint32_t kAdler32Start = 1;

// The checksum `adler` (kAdler32Start or an earlier result) continued over
// `size` bytes; `data` may be null when size is 0. Equals zlib's
// adler32(adler, data, size).
[[nodiscard]] uint32_t UpdateAdler32(uint32_t adler, const void* data, size_t size);

// The variants, for tests that compare them all on one machine.
enum class EAdler32Variant { Plain, Sse2, Avx2 };
// Whether this processor (and build) runs the variant.
bool IsAdler32VariantAvailable(EAdler32Variant variant);
// UpdateAdler32 by the given variant, which must be available.
[[nodiscard]] uint32_t UpdateAdler32With(EAdler32Variant variant, uint32_t adler, const void* data, size_t size);
