// The RIFF/WAVE reader over outside bytes: open, read everything in pieces
// whose size the input chooses, seek, read again, and the time and text
// queries. Reads never exceed what was asked, and always deliver whole
// 16-bit values.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sound/AudioDataSources.h"

namespace {

constexpr int64_t kMaxBytesOut = 1 << 22;

void ReadSome(soundengine::AudioDataSource& source, int32_t piece) {
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  for (int64_t total = 0; total < kMaxBytesOut;) {
    const int32_t got = source.ReadPcm(buffer.data(), piece);
    fuzz::Check(got >= 0 && got <= piece && got % 2 == 0, "a read delivers whole values within the request");
    if (got == 0) break;
    total += got;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  soundengine::AudioDataSourceWave source;
  if (!source.Open(data, static_cast<int64_t>(size))) return 0;
  const int32_t piece = 2 * (1 + (size ? data[size - 1] : 0));
  ReadSome(source, piece);
  fuzz::Check(source.GetPosition() >= 0 && source.GetLength() >= 0, "times are not negative");
  source.Seek(size > 20 ? data[20] * 7 : 0);
  ReadSome(source, piece + 2);
  source.Seek(-5);
  fuzz::Check(source.GetPosition() == 0, "a seek before the start goes to the start");
  (void)source.Describe();
  return 0;
}
