// Inflating a whole zlib stream at once, for readers that hold all of it.
#pragma once

#include <cstddef>

// Inflates the whole zlib stream at `in` into `out` in one call, its Adler-32
// checked (several times faster than zlib's inflate on whole buffers; bytes
// after the stream are not read). With `produced` null the stream must make
// exactly `outSize` bytes; with it, at most that many, their number stored
// there. False for any other stream, which zlib's inflate can then read again
// to tell what is wrong with it.
bool InflateZlibWhole(const void* in, size_t inSize, void* out, size_t outSize, size_t* produced = nullptr);
