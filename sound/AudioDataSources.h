// The four decoders behind CreateAudioDataSource (sound/AudioDataSource.h):
// our own RIFF/WAVE reader, Ogg Vorbis through vorbisfile, Ogg Opus through
// opusfile, and FFmpeg for every other format. Declared here for the tests
// and tools that open one kind directly; the decoder libraries' headers stay
// inside the .cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/AudioDataSource.h"

struct OggVorbis_File;
struct OggOpusFile;
struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace soundengine {

// RIFF/WAVE with 8-, 16-, 24- or 32-bit integer or 32-bit float samples.
class AudioDataSourceWave : public AudioDataSource {
 public:
  bool Open(const uint8_t* bytes, int64_t size) override;
  int32_t Seek(int64_t ms) override;
  int64_t GetPosition() override;
  int64_t GetLength() override;
  int32_t ReadPcm(uint8_t* buffer, int32_t bytes) override;
  std::string Describe() override;

  bool IsFloat() const { return mFloat; }

 private:
  bool mFloat = false;
};

class AudioDataSourceOggVorbis : public AudioDataSource {
 public:
  AudioDataSourceOggVorbis();
  ~AudioDataSourceOggVorbis() override;
  bool Open(const uint8_t* bytes, int64_t size) override;
  int32_t Seek(int64_t ms) override;
  int64_t GetPosition() override;
  int64_t GetLength() override;
  int32_t ReadPcm(uint8_t* buffer, int32_t bytes) override;
  std::string Describe() override;

  // The memory callbacks of vorbisfile (public for the C callbacks only).
  size_t ReadBytes(void* out, size_t itemSize, size_t count);
  int SeekBytes(int64_t offset, int whence);
  long TellBytes() const { return static_cast<long>(mPosition); }

 private:
  std::unique_ptr<OggVorbis_File> mFile;
  bool mOpened = false;
};

class AudioDataSourceOggOpus : public AudioDataSource {
 public:
  ~AudioDataSourceOggOpus() override;
  bool Open(const uint8_t* bytes, int64_t size) override;
  int32_t Seek(int64_t ms) override;
  int64_t GetPosition() override;
  int64_t GetLength() override;
  int32_t ReadPcm(uint8_t* buffer, int32_t bytes) override;
  std::string Describe() override;

 private:
  OggOpusFile* mFile = nullptr;
};

// Any format FFmpeg reads; the first audio stream, delivered at 48000 Hz in
// one channel (a mono stream) or two (everything else, downmixed), decided
// at the first decoded frame.
class AudioDataSourceFFMPEG : public AudioDataSource {
 public:
  AudioDataSourceFFMPEG();
  ~AudioDataSourceFFMPEG() override;
  bool Open(const uint8_t* bytes, int64_t size) override;
  int32_t Seek(int64_t ms) override;
  int64_t GetPosition() override;
  int64_t GetLength() override;
  int32_t ReadPcm(uint8_t* buffer, int32_t bytes) override;
  std::string Describe() override;

  // The memory callbacks of the I/O context (public for the C callbacks only).
  int ReadBytes(uint8_t* out, int count);
  int64_t SeekBytes(int64_t offset, int whence);

  static constexpr int32_t kOutputRate = 48000;

 private:
  // Decodes the next frame into the pending bytes: 1 with a frame, 0 at the
  // end of the stream, negative on an error (logged).
  int32_t DecodeNextFrame();
  void DecideOutput(const AVFrame& frame);
  int32_t ConvertFrame(const AVFrame& frame);
  int32_t OutputBytesPerFrame() const { return mOutputChannels * 2; }
  // The play time of a count of output bytes, in ms.
  double PendingMs(int32_t bytes) const;

  AVFormatContext* mFormatContext = nullptr;
  AVCodecContext* mCodecContext = nullptr;
  const AVCodec* mCodec = nullptr;
  AVIOContext* mIo = nullptr;
  AVPacket* mPacket = nullptr;
  AVFrame* mFrame = nullptr;
  SwrContext* mResampler = nullptr;
  struct TResamplerInput {
    int format = -1;
    int rate = 0;
    int channels = 0;
    uint64_t mask = 0;
  } mResamplerInput;
  int32_t mStreamIndex = 0;
  int32_t mOutputChannels = 2;
  uint64_t mOutputLayoutMask = 0;  // FFmpeg channel mask, once decided
  bool mOutputDecided = false;
  bool mEnded = false;
  bool mFlushPending = false;  // a seek moved the demuxer; the decoder still holds the old audio
  double mSeekPrerollMs = 0;   // how far before a seek's target decoding starts
  // Decoded bytes not yet handed out: in mConverted, or in the frame itself
  // when it needs no conversion.
  std::vector<uint8_t> mConverted;
  const uint8_t* mPending = nullptr;
  int32_t mPendingSize = 0;
  int32_t mPendingUsed = 0;
  // Time of the first pending byte, and after a seek the time from which
  // decoded audio is delivered (earlier samples are dropped), in ms.
  // Times are those of the stream; mStartMs is its first time.
  double mStartMs = 0;
  double mPendingStartMs = 0;
  double mSkipUntilMs = -1;
};

}  // namespace soundengine
