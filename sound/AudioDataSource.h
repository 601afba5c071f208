// Audio data sources: decoders of one sound file that lies whole in memory,
// delivering interleaved signed 16-bit little-endian PCM.
//
// CreateAudioDataSource looks at the first bytes and opens the matching
// decoder: "OggS" with the letter "O" at offset 28 (the first packet's
// "OpusHead") is Ogg Opus, any other "OggS" Ogg Vorbis, "RIFF" our own
// RIFF/WAVE reader, everything else goes to FFmpeg.
//
// Ownership: a data source never owns the bytes it decodes. The memory file
// (from the sound data cache, sound/graph/SoundDataCache.h) must outlive it;
// the source bus that plays it destroys the source before it releases the
// file.
//
// Threads: one source is used by one thread at a time (the audio thread
// reads, the main thread seeks and asks for the position, both under the
// sound item lock). Opening and destroying FFmpeg sources take FFmpegLock
// (sound/FFmpegLock.h), which the movie player shares.
//
// The concrete decoders are declared in sound/AudioDataSources.h; their
// library headers stay inside their .cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace soundengine {

// OpenAL buffer formats of the decoded PCM.
inline constexpr int32_t kFormatMono16 = 0x1101;
inline constexpr int32_t kFormatStereo16 = 0x1103;
inline constexpr int32_t kFormatMonoFloat32 = 0x10010;
inline constexpr int32_t kFormatStereoFloat32 = 0x10011;
inline constexpr int32_t kFormatNone = -1;

// The 16-bit OpenAL format for a channel count: 1 and 2 are fixed, 4, 6, 7
// and 8 come from alGetEnumValue ("AL_FORMAT_QUAD16", "AL_FORMAT_51CHN16",
// "AL_FORMAT_61CHN16", "AL_FORMAT_71CHN16"); any other count is kFormatNone.
int32_t OpenALFormatForChannels(int32_t channels);

class AudioDataSource {
 public:
  AudioDataSource() = default;
  virtual ~AudioDataSource() = default;
  AudioDataSource(const AudioDataSource&) = delete;
  AudioDataSource& operator=(const AudioDataSource&) = delete;

  // Opens the decoder on the bytes, which must stay valid while the source
  // lives. False, with the decoder's message logged, when they do not decode.
  [[nodiscard]] virtual bool Open(const uint8_t* bytes, int64_t size) = 0;
  // Moves to a position in milliseconds; answers 0.
  virtual int32_t Seek(int64_t ms) = 0;
  virtual int64_t GetPosition() = 0;
  virtual int64_t GetLength() = 0;
  // Fills up to `bytes` (an even count) bytes of PCM; answers the bytes
  // written, 0 at the end, negative on a decoder error.
  virtual int32_t ReadPcm(uint8_t* buffer, int32_t bytes) = 0;
  // One line for the developer tools (codec, rate, channels, length).
  virtual std::string Describe() = 0;

  int32_t GetChannels() const { return mChannels; }
  int32_t GetSampleRate() const { return mSampleRate; }
  int32_t GetOpenALFormat() const { return mFormat; }
  int32_t GetBytesPerSample() const { return mBytesPerSample; }

 protected:
  int64_t mDataSize = 0;
  int64_t mPosition = 0;
  int32_t mChannels = 0;
  int32_t mSampleRate = 0;
  int32_t mFormat = kFormatNone;
  const uint8_t* mData = nullptr;
  int32_t mBytesPerSample = 0;
};

// The decoder for the bytes, opened; null when none accepts them.
std::unique_ptr<AudioDataSource> CreateAudioDataSource(const uint8_t* bytes, int64_t size);

}  // namespace soundengine
