// Our own RIFF/WAVE reader: a chunk walk to "fmt " and "data", then the PCM
// converted sample by sample to signed 16 bits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "sound/AudioDataSources.h"

namespace soundengine {

namespace {

// Shorter buffers are not taken for wave files at all (no message).
constexpr int64_t kMinWaveBytes = 30;
constexpr int64_t kChunkHeaderBytes = 8;
constexpr int64_t kFmtFieldsEnd = 24;  // bits per sample at +22, two bytes
constexpr uint16_t kFormatTagFloat = 3;
// A seek beyond this (about 31 years) is taken as this.
constexpr int64_t kMaxSeekMs = int64_t(1) << 40;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Walks the chunks from `offset` to the first one named `id`; with `pad`, an
// odd-sized chunk is followed by its pad byte. `next` is where the chunk
// after the found one starts.
bool FindChunk(const uint8_t* bytes, int64_t size, int64_t offset, const char* id, bool pad, int64_t& found,
               int64_t& next) {
  while (offset >= 0 && offset + kChunkHeaderBytes <= size) {
    const int64_t chunkSize = U32(bytes + offset + 4);
    const int64_t after = offset + kChunkHeaderBytes + chunkSize + (pad ? (chunkSize & 1) : 0);
    if (std::memcmp(bytes + offset, id, 4) == 0) {
      found = offset;
      next = after;
      return true;
    }
    offset = after;
  }
  return false;
}

struct WaveLayout {
  int64_t fmt = 0;
  int64_t data = 0;
};

bool WalkChunks(const uint8_t* bytes, int64_t size, bool pad, WaveLayout& layout) {
  int64_t afterFmt = 0;
  int64_t ignored = 0;
  if (!FindChunk(bytes, size, 12, "fmt ", pad, layout.fmt, afterFmt)) return false;
  if (layout.fmt + kFmtFieldsEnd > size) return false;
  return FindChunk(bytes, size, afterFmt, "data", pad, layout.data, ignored);
}

void PutSample(uint8_t* out, int32_t value) {
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  out[0] = static_cast<uint8_t>(v & 0xFF);
  out[1] = static_cast<uint8_t>(v >> 8);
}

// Float samples beyond +-1.0 are clipped rather than wrapped.
int32_t FloatToSample(float value) {
  if (!(value == value)) return 0;  // NaN
  const float scaled = value * 32767.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int32_t>(scaled);
}

}  // namespace

bool AudioDataSourceWave::Open(const uint8_t* bytes, int64_t size) {
  if (!bytes || size < kMinWaveBytes) return false;
  if (std::memcmp(bytes, "RIFF", 4) != 0) {
    PEL_LOG_ERROR(u"Error: not a RIFF file");
    return false;
  }
  if (std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    PEL_LOG_ERROR(u"Error: RIFF file but not a wave file");
    return false;
  }
  // Chunks of odd size are followed by a pad byte; files from writers that
  // leave the pad out still open through the walk without it.
  WaveLayout layout;
  if (!WalkChunks(bytes, size, true, layout) && !WalkChunks(bytes, size, false, layout)) return false;

  const uint8_t* fmt = bytes + layout.fmt;
  const uint16_t tag = U16(fmt + 8);
  mChannels = U16(fmt + 10);
  mSampleRate = static_cast<int32_t>(std::min<uint32_t>(U32(fmt + 12), INT32_MAX));
  mBytesPerSample = U16(fmt + 22) / 8;
  mFloat = tag == kFormatTagFloat;

  const int64_t start = layout.data + kChunkHeaderBytes;
  mData = bytes + start;
  mDataSize = std::min<int64_t>(U32(bytes + layout.data + 4), size - start);
  mPosition = 0;
  if (mBytesPerSample == 4 && (mChannels == 1 || mChannels == 2))
    mFormat = mChannels == 1 ? kFormatMonoFloat32 : kFormatStereoFloat32;
  else
    mFormat = OpenALFormatForChannels(mChannels);
  return true;
}

int32_t AudioDataSourceWave::ReadPcm(uint8_t* buffer, int32_t bytes) {
  const int32_t width = mBytesPerSample;
  if (width < 1 || width > 4 || !buffer || bytes <= 0) return 0;
  const int64_t remaining = std::max<int64_t>((mDataSize - mPosition) / width, 0);
  const int64_t samples = std::min<int64_t>(bytes / 2, remaining);
  const uint8_t* in = mData + mPosition;
  if (width == 2) {
    // Already signed 16-bit little-endian.
    std::memcpy(buffer, in, static_cast<size_t>(samples) * 2);
    mPosition += samples * 2;
    return static_cast<int32_t>(samples * 2);
  }
  for (int64_t i = 0; i < samples; ++i, in += width) {
    int32_t value = 0;
    switch (width) {
      case 1:
        value = (in[0] ^ 0x80) << 8;
        break;
      case 2:
        value = static_cast<int16_t>(U16(in));
        break;
      case 3:
        value = static_cast<int16_t>(U16(in + 1));
        break;
      default:
        if (mFloat) {
          float f;
          std::memcpy(&f, in, 4);
          value = FloatToSample(f);
        } else {
          value = static_cast<int16_t>(U16(in + 2));
        }
        break;
    }
    PutSample(buffer + 2 * i, value);
  }
  mPosition += samples * width;
  return static_cast<int32_t>(samples * 2);
}

int32_t AudioDataSourceWave::Seek(int64_t ms) {
  const int64_t clamped = std::clamp<int64_t>(ms, 0, kMaxSeekMs);
  mPosition = clamped * mSampleRate / 1000 * mBytesPerSample * mChannels;
  return 0;
}

// A header with a rate, channel count or width of 0 has no time at all.
int64_t AudioDataSourceWave::GetPosition() {
  if (mSampleRate == 0 || mChannels == 0 || mBytesPerSample == 0) return 0;
  return mPosition * 1000 / mSampleRate / mChannels / mBytesPerSample;
}

int64_t AudioDataSourceWave::GetLength() {
  if (mSampleRate == 0 || mChannels == 0 || mBytesPerSample == 0) return 0;
  return mDataSize * 1000 / mSampleRate / mChannels / mBytesPerSample;
}

std::string AudioDataSourceWave::Describe() {
  const double seconds = static_cast<double>(GetLength()) / 1000.0;
  const int kbps = seconds > 0 ? static_cast<int>(static_cast<double>(mDataSize) / seconds / 1000.0 * 8.0) : 0;
  char text[160];
  std::snprintf(text, sizeof text, "WAV %d-Bit %s %dHz Channels:%d %.2fs %dkb/s", mBytesPerSample * 8,
                mFloat ? "Float" : "Signed", mSampleRate, mChannels, seconds, kbps);
  return text;
}

}  // namespace soundengine
