/*
 * Inflates one complete zlib buffer through libdeflate, with a decompressor allocated and freed
 * inside each call; a failed allocation returns false just as a bad stream does.
 */
#include "foundation/WholeInflate.h"

#include <libdeflate.h>

#include <cstdint>

bool InflateZlibWhole(const void* in, size_t inSize, void* out, size_t outSize, size_t* produced) {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return false;
  uint8_t probe = 0;  // libdeflate takes no null output, even for no bytes
  const libdeflate_result result =
      libdeflate_zlib_decompress(inflater, in, inSize, outSize > 0 ? out : &probe, outSize, produced);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS;
}
