// The audio data sources: sample values of every WAVE layout from files the
// RIFF table writes, the factory's choice and its error messages, and seeking
// and lengths of every decoder on the same 1 s sine encoded at test time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/AudioDataSource.h"
#include "sound/AudioDataSources.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundengine;
using namespace soundtest;
using namespace std::string_literals;

namespace {

// One row pairs the options for the WAVE writer with the 16-bit values that reading must give and
// the format the source reports. The reported format may be a float one although the values are
// compared as 16-bit.
struct WaveCase {
  const char* options;
  std::vector<int16_t> values;
  int32_t channels;
  int32_t format;
};

TEST(AudioDataSourceWave, DecodesEveryLayoutTo16Bits) {
  // Worked through: 8-bit samples are unsigned around 0x80, so 0xFF gives 127 * 256 = 0x7F00 and
  // 0x00 gives -32768. The 24-bit bytes 12 34 56 are little-endian, 0x563412, and the upper 16
  // bits are 0x5634. Of 0x12345678 the upper half 0x1234 remains. Floats are scaled by 32767 and
  // cut off, so 0.5 gives 16383.
  const WaveCase cases[] = {
      {"--bits 8 --samples 0x80,0xFF,0x00", {0, 0x7F00, -32768}, 1, kFormatMono16},
      {"--bits 16 --channels 2 --samples 1,-2,300,-400", {1, -2, 300, -400}, 2, kFormatStereo16},
      {"--bits 24 --bytes 123456", {0x5634}, 1, kFormatMono16},
      {"--bits 32 --samples 0x12345678,-65536", {0x1234, -1}, 1, kFormatMonoFloat32},
      // Beyond +-1.0 the values are clipped, not wrapped.
      {"--float --channels 2 --samples 0.5,-1.0,2.0,-3.0", {16383, -32767, 32767, -32768}, 2, kFormatStereoFloat32},
      // A chunk of odd size between "fmt " and "data", with and without its pad byte.
      {"--odd-chunk --samples 7,-7", {7, -7}, 1, kFormatMono16},
      {"--odd-chunk --no-pad --samples 7,-7", {7, -7}, 1, kFormatMono16},
  };
  TTestTempDir dir;
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_TRUE(MakeWave(dir / "case.wav", c.options));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "case.wav");
    std::unique_ptr<AudioDataSource> source = CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The cast also yields null for a null source, so this line covers both a refused file and a
    // wrong decoder before the source is used.
    ASSERT_NE(dynamic_cast<AudioDataSourceWave*>(source.get()), nullptr);
    EXPECT_EQ(source->GetChannels(), c.channels);
    EXPECT_EQ(source->GetSampleRate(), 44100);
    EXPECT_EQ(source->GetOpenALFormat(), c.format);
    EXPECT_EQ(ReadAll(*source, 2), c.values);
  }
}

TEST(AudioDataSourceWave, DescribesAndReadsToTheEnd) {
  TTestTempDir dir;
  ASSERT_TRUE(MakeWave(dir / "stereo.wav", "--channels 2 --sine 440"));
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "stereo.wav");
  auto source = CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(source);
  // The bit rate is that of the raw samples: 44100 * 2 channels * 16 bits = 1,411,200 bits per
  // second.
  EXPECT_EQ(source->Describe(), "WAV 16-Bit Signed 44100Hz Channels:2 1.00s 1411kb/s");

  // Past the end only the remaining bytes, then nothing.
  ASSERT_TRUE(MakeWave(dir / "short.wav", "--samples 1,2,3"));
  bytes = ReadFileBytes(dir / "short.wav");
  source = CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(source);
  uint8_t buffer[100];
  // Three mono samples of 2 bytes make 6, although 100 are asked for. The end is reported as 0 and
  // is not final: after Seek(0) the same source delivers again.
  EXPECT_EQ(source->ReadPcm(buffer, sizeof buffer), 6);
  EXPECT_EQ(source->ReadPcm(buffer, sizeof buffer), 0);
  source->Seek(0);
  EXPECT_EQ(source->ReadPcm(buffer, 4), 4);
}

TEST(AudioDataSourceWave, HeaderWithoutTimeAnswersZero) {
  TTestTempDir dir;
  // Position and length are times, and a rate or channel count of zero leaves nothing to divide
  // by. The file is still accepted and its 4 bytes can be read, but both times stay 0.
  for (const char* options : {"--header-rate 0 --samples 1,2", "--header-channels 0 --samples 1,2"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(MakeWave(dir / "zero.wav", options));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "zero.wav");
    auto source = CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(source);
    uint8_t buffer[4];
    EXPECT_EQ(source->ReadPcm(buffer, sizeof buffer), 4);
    EXPECT_EQ(source->GetPosition(), 0);
    EXPECT_EQ(source->GetLength(), 0);
    EXPECT_FALSE(source->Describe().empty());
  }
}

// Builds a file head of an exact size: shorter text is filled up with zero bytes, longer text is
// cut off.
std::vector<uint8_t> Bytes(const std::string& text, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
  return bytes;
}

TEST(AudioDataSourceFactory, ChoosesByTheFirstBytesAndReportsErrors) {
  // The s suffix keeps the zero bytes inside the RIFF literals; a plain literal would end at the
  // first one. In the Ogg rows the codec's mark stands at offset 28, after "OggS" and 24 zero
  // bytes. "OggX" matches neither signature and so ends up with FFmpeg.
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;  // null: no line at all
  } cases[] = {
      {Bytes("RIFF\x10\0\0\0WAVEfmt "s, 29), nullptr},
      {Bytes("RIFF\x10\0\0\0WAVXfmt "s, 30), "Error: RIFF file but not a wave file"},
      {Bytes("RIFF\x10\0\0\0WAVE"s, 30), nullptr},  // no "fmt " chunk
      {Bytes(std::string("OggS") + std::string(24, '\0') + "OpusHead", 40), "Ogg/Opus failed"},
      {Bytes(std::string("OggS") + std::string(24, '\0') + "\x01vorbis", 40), "Ogg/Vorbis failed"},
      {Bytes("OggX and then some text that no demuxer takes", 60), "avformat_open_input failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "no message");
    // A new capture for each case keeps the messages apart, which matters for the rows that expect
    // an empty log.
    TLogCapture log(3);
    EXPECT_EQ(CreateAudioDataSource(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), nullptr);
    if (c.message)
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    else
      EXPECT_EQ(log.Text(), "");
  }
  EXPECT_EQ(CreateAudioDataSource(nullptr, 0), nullptr);
}

TEST(AudioDataSourceFactory, RefusesThreeChannels) {
  const TEncodedFixtures& files = TEncodedFixtures::Get();
  ASSERT_TRUE(files.ok);
  for (const char* name : {"three.ogg", "three.opus"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFileBytes(files / name);
    TLogCapture log(1);
    // The files are valid, so the refusal comes from the channel count alone, and it holds for
    // both Ogg decoders.
    EXPECT_EQ(CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size())), nullptr);
    EXPECT_TRUE(log.Contains("File contained more channels than we support (3).")) << log.Text();
  }
}

// The same 1 s sine, its amplitude rising linearly from 0 to 0.8, through
// every decoder.
struct DecoderCase {
  const char* file;
  // The name KindOf returns for the decoder the factory should choose.
  const char* kind;
  // The rate of the delivered samples. Opus decodes at 48000, and the FFmpeg source delivers 48000
  // for both of its files.
  int32_t rate;
};

const char* KindOf(const AudioDataSource& source) {
  if (dynamic_cast<const AudioDataSourceWave*>(&source)) return "wave";
  if (dynamic_cast<const AudioDataSourceOggVorbis*>(&source)) return "vorbis";
  if (dynamic_cast<const AudioDataSourceOggOpus*>(&source)) return "opus";
  if (dynamic_cast<const AudioDataSourceFFMPEG*>(&source)) return "ffmpeg";
  return "?";
}

TEST(AudioDataSources, DecodeSeekAndMeasureTheSameSine) {
  const TEncodedFixtures& files = TEncodedFixtures::Get();
  ASSERT_TRUE(files.ok);
  const DecoderCase cases[] = {{"ramp.wav", "wave", 44100},
                               {"ramp.ogg", "vorbis", 44100},
                               {"ramp.opus", "opus", 48000},
                               {"ramp.mp3", "ffmpeg", 48000},
                               {"ramp.flac", "ffmpeg", 48000}};
  for (const DecoderCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadFileBytes(files / c.file);
    auto source = CreateAudioDataSource(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(source);
    EXPECT_STREQ(KindOf(*source), c.kind);
    EXPECT_EQ(source->GetSampleRate(), c.rate);
    EXPECT_NEAR(static_cast<double>(source->GetLength()), 1000, 30);
    EXPECT_FALSE(source->Describe().empty());

    // All of it: one second at the delivered rate, mono (FFmpeg decides so
    // at its first frame), the ramp rising.
    const std::vector<int16_t> all = ReadAll(*source, 3000);
    EXPECT_EQ(source->GetChannels(), 1);
    EXPECT_NEAR(static_cast<double>(all.size()), c.rate, c.rate * 0.01);
    // Turns seconds into an index. The sound is mono, so one value is one point in time: 0.02 s is
    // 882 values at 44100 and 960 at 48000.
    const auto at = [&](double seconds) { return static_cast<size_t>(seconds * c.rate); };
    const size_t window = at(0.02);
    // Because the sine gets louder steadily, loudness tells the time. The slope is the gain in RMS
    // per second, taken between 0.4 s and 0.6 s. It has to be clearly above zero, as it is a
    // divisor below.
    const double slope = (Rms(all, 1, at(0.6), window) - Rms(all, 1, at(0.4), window)) / 0.2;
    ASSERT_GT(slope, 0.2);

    // From the middle: the position and what follows are those of 0.5 s
    // (measured from 10 ms on: lossy decoders start again softly).
    source->Seek(500);
    EXPECT_NEAR(static_cast<double>(source->GetPosition()), 500, 30);
    // Reading stops after about 40 ms, enough for the window from 10 to 30 ms, and it moves the
    // position from 500 to about 540.
    const std::vector<int16_t> after = ReadAll(*source, 3000, at(0.04));
    ASSERT_GE(after.size(), at(0.04));
    // 10 ms after the seek should sound like 510 ms in the full run. Dividing the difference in
    // loudness by the slope gives the error in seconds, so a seek that lands 50 ms late gives 0.05
    // and fails the limit of 0.03.
    const double offset = (Rms(after, 1, at(0.01), window) - Rms(all, 1, at(0.51), window)) / slope;
    EXPECT_NEAR(offset, 0, 0.03);
    EXPECT_NEAR(static_cast<double>(source->GetPosition()), 540, 30);

    // Back to the start, as looping does.
    source->Seek(0);
    EXPECT_NEAR(static_cast<double>(ReadAll(*source, 3000).size()), static_cast<double>(all.size()), c.rate * 0.01);
  }
}

TEST(AudioDataSourceFFMPEG, ReportsMonoAfterTheFirstRead) {
  const TEncodedFixtures& files = TEncodedFixtures::Get();
  ASSERT_TRUE(files.ok);
  const std::vector<uint8_t> bytes = ReadFileBytes(files / "ramp.mp3");
  AudioDataSourceFFMPEG source;
  ASSERT_TRUE(source.Open(bytes.data(), static_cast<int64_t>(bytes.size())));
  // Before the first read the source answers two channels and no format. The real values are known
  // once a frame is decoded, so a caller has to ask for them after reading.
  EXPECT_EQ(source.GetChannels(), 2);
  EXPECT_EQ(source.GetOpenALFormat(), kFormatNone);
  uint8_t buffer[64];
  EXPECT_EQ(source.ReadPcm(buffer, sizeof buffer), 64);
  EXPECT_EQ(source.GetChannels(), 1);
  EXPECT_EQ(source.GetSampleRate(), 48000);
  EXPECT_EQ(source.GetOpenALFormat(), kFormatMono16);
  EXPECT_EQ(source.Describe().rfind("mp3", 0), 0u) << source.Describe();
}

TEST(AudioDataSourceFFMPEG, MemoryCallbacksSeekFromTheEndAndReportTheEnd) {
  const TEncodedFixtures& files = TEncodedFixtures::Get();
  ASSERT_TRUE(files.ok);
  const std::vector<uint8_t> bytes = ReadFileBytes(files / "ramp.flac");
  const auto size = static_cast<int64_t>(bytes.size());
  AudioDataSourceFFMPEG source;
  ASSERT_TRUE(source.Open(bytes.data(), size));
  // FFmpeg asks for the size of the stream through the seek callback, with this value in place of
  // an origin.
  EXPECT_EQ(source.SeekBytes(0, 0x10000 /* AVSEEK_SIZE */), size);
  // The seeks build on each other: 10 before the end, then 4 forward gives size - 6. A target
  // before the start ends at 0 instead of failing.
  EXPECT_EQ(source.SeekBytes(-10, SEEK_END), size - 10);
  EXPECT_EQ(source.SeekBytes(4, SEEK_CUR), size - 6);
  EXPECT_EQ(source.SeekBytes(-1, SEEK_SET), 0);
  source.SeekBytes(-2, SEEK_END);
  uint8_t buffer[8];
  // Two bytes are left, so a request for 8 returns 2, and the second of them is the last byte of
  // the file.
  EXPECT_EQ(source.ReadBytes(buffer, 8), 2);
  EXPECT_EQ(buffer[1], bytes.back());
  // FFmpeg expects a negative code at the end of the data, so a result of 0 would not do here.
  EXPECT_LT(source.ReadBytes(buffer, 8), 0);  // the end of the file, not an empty read
}

}  // namespace
