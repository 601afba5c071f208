// Reads and compares of short byte ranges (names, keys) a word at a time,
// without a call: the readers of names and the look-ups keyed by them use
// these instead of memcmp, which costs a call for a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The word of type T (uint32_t, uint64_t) at p, at any alignment.
template <typename T>
inline T LoadWord(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Whether the n bytes at a and at b are the same. Every read stays inside
// the two ranges: eight bytes at a time from the front, the last eight
// ending at the range's end (overlapping); below eight, two overlapping
// four-byte words or single bytes.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (LoadWord<uint64_t>(a + i) != LoadWord<uint64_t>(b + i)) return false;
    return LoadWord<uint64_t>(a + n - 8) == LoadWord<uint64_t>(b + n - 8);
  }
  if (n >= 4)
    return LoadWord<uint32_t>(a) == LoadWord<uint32_t>(b) &&
           LoadWord<uint32_t>(a + n - 4) == LoadWord<uint32_t>(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
