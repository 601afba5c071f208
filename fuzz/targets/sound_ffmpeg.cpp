// The FFmpeg decoder's memory source over outside bytes: probing, stream
// choice and decoder opening through the custom I/O, decoding (with the
// resampler where the stream is not 48000 Hz 16-bit), a seek and decoding
// again. Reads never exceed what was asked.
extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sound/AudioDataSources.h"

namespace {

// Decoded output per pass; a tiny input may describe a long stream.
constexpr int64_t kMaxBytesOut = 1 << 21;

void ReadSome(soundengine::AudioDataSource& source) {
  std::vector<uint8_t> buffer(6000);
  for (int64_t total = 0; total < kMaxBytesOut;) {
    const int32_t got = source.ReadPcm(buffer.data(), static_cast<int32_t>(buffer.size()));
    fuzz::Check((got <= static_cast<int32_t>(buffer.size()) && got % 2 == 0) || got < 0,
                "a read delivers whole values within the request");
    if (got <= 0) break;
    total += got;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  soundengine::AudioDataSourceFFMPEG source;
  if (!source.Open(data, static_cast<int64_t>(size))) return 0;
  ReadSome(source);
  fuzz::Check(source.GetChannels() == 1 || source.GetChannels() == 2, "one or two channels out");
  source.Seek(size > 0 ? data[0] * 3 : 0);
  ReadSome(source);
  (void)source.GetPosition();
  (void)source.GetLength();
  (void)source.Describe();
  return 0;
}
