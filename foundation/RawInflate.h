// Inflation of raw deflate data (RFC 1951) in one call, from one block of
// memory into another: the memory buffer's zlib streams go through it. It
// accepts exactly what zlib's inflate accepts (every code, length and
// distance rule, a distance never reaching before the output's start) and
// is faster than it, decoding from a 64-bit bit buffer with two-level
// tables. Holds no state between calls; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct TRawInflateResult {
  size_t produced = 0;  // bytes written to the output
  size_t consumed = 0;  // input bytes up to the byte after the final block
};

// Inflates src[0, srcLength) into dest[0, destCapacity); true when the final
// block ends within both (bytes after it are not read). False for damaged
// data, data that ends early and output that does not fit; dest then holds
// whatever was written.
[[nodiscard]] bool InflateRaw(const uint8_t* src, size_t srcLength, uint8_t* dest, size_t destCapacity,
                              TRawInflateResult& result);
