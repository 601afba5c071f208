// Our raw inflation against zlib's on outside bytes: both must agree on
// success and, when they succeed, on every byte produced and the input
// taken. The first byte picks the output limit (small limits reach the
// "does not fit" answers).
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/RawInflate.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  const size_t limit = data[0] < 128 ? size_t(data[0]) * 4 : size_t(1) << 16;
  const uint8_t* in = data + 1;
  const size_t inSize = size - 1;

  std::vector<uint8_t> expected(limit + 1), got(limit + 1);
  z_stream s{};
  fuzz::Check(inflateInit2(&s, -MAX_WBITS) == Z_OK, "zlib set-up");
  s.next_in = const_cast<Bytef*>(in);
  s.avail_in = uInt(inSize);
  s.next_out = expected.data();
  s.avail_out = uInt(limit);
  const bool zlibOk = inflate(&s, Z_FINISH) == Z_STREAM_END;
  const size_t zlibProduced = limit - s.avail_out;
  const size_t zlibConsumed = inSize - s.avail_in;
  inflateEnd(&s);

  TRawInflateResult result;
  const bool ok = InflateRaw(in, inSize, got.data(), limit, result);
  fuzz::Check(ok == zlibOk, "same success as zlib");
  if (ok) {
    fuzz::Check(result.produced == zlibProduced, "same output size as zlib");
    fuzz::Check(result.consumed == zlibConsumed, "same input taken as zlib");
    fuzz::Check(std::memcmp(got.data(), expected.data(), zlibProduced) == 0, "same bytes as zlib");
  }
  return 0;
}
