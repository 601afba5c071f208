// peltool sound: an 8-bit WAVE the RIFF table writes, decoded through the
// tool to raw PCM and to a 16-bit WAVE, and a file no decoder takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/foundation/FileTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

namespace {

using storage_test::Quoted;

int RunSound(const std::string& arguments, std::string& out, std::string& err) {
  return storage_test::RunCommand(Quoted(PEL_PELTOOL) + " sound " + arguments, out, err);
}

TEST(PeltoolSound, DecodesAnEightBitWave) {
  TTestTempDir dir;
  const std::string in = dir / "eight.wav";
  // The 8-bit samples are unsigned with silence at 0x80: the three values are silence, the highest
  // and the lowest.
  ASSERT_EQ(std::system((Quoted(PEL_PYTHON) + " " +
                         Quoted(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/make_wave.py") + " " + Quoted(in) +
                         " --bits 8 --samples 0x80,0xFF,0x00")
                            .c_str()),
            0);
  std::string out, err;
  ASSERT_EQ(RunSound(Quoted(in) + " " + Quoted(dir / "eight.raw") + " --raw", out, err), 0) << err;
  // Three samples at 44100 Hz last far less than a hundredth of a second, hence 0.00s.
  EXPECT_EQ(out, "WAV 8-Bit Signed 44100Hz Channels:1 0.00s 0kb/s\n");
  // 0, 0x7F00 and -32768, little-endian.
  EXPECT_EQ(ReadBytes(dir / "eight.raw"), std::string("\x00\x00\x00\x7F\x00\x80", 6));

  ASSERT_EQ(RunSound(Quoted(in) + " " + Quoted(dir / "eight16.wav"), out, err), 0) << err;
  const std::string wave = ReadBytes(dir / "eight16.wav");
  // A header of 44 bytes and three samples of two bytes.
  ASSERT_EQ(wave.size(), 44u + 6u);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  // Starts at 8 to pass over the size field between "RIFF" and "WAVE".
  EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wave.substr(34, 2), std::string("\x10\x00", 2));  // 16 bits
  EXPECT_EQ(wave.substr(44), std::string("\x00\x00\x00\x7F\x00\x80", 6));

  // Back through the tool: the 16-bit file decodes to the same values.
  ASSERT_EQ(RunSound(Quoted(dir / "eight16.wav") + " " + Quoted(dir / "again.raw") + " --raw", out, err), 0) << err;
  EXPECT_EQ(out, "WAV 16-Bit Signed 44100Hz Channels:1 0.00s 0kb/s\n");
  EXPECT_EQ(ReadBytes(dir / "again.raw"), ReadBytes(dir / "eight.raw"));
}

TEST(PeltoolSound, RefusesWhatNoDecoderTakes) {
  TTestTempDir dir;
  // Begins like a RIFF file but says WAVX where WAVE belongs. The explicit 53 keeps the text after
  // the embedded zeros.
  WriteBytes(dir / "text.wav", std::string("RIFF\x10\0\0\0WAVXfmt and some more bytes to be long enough", 53));
  std::string out, err;
  EXPECT_EQ(RunSound(Quoted(dir / "text.wav") + " " + Quoted(dir / "out.wav"), out, err), 1);
  EXPECT_NE(err.find("Error: RIFF file but not a wave file"), std::string::npos) << err;
  EXPECT_NE(err.find("no decoder takes"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  EXPECT_EQ(RunSound(Quoted(dir / "missing.wav") + " " + Quoted(dir / "out.wav"), out, err), 1);
  // A missing argument ends with 2, a file that cannot be decoded with 1.
  EXPECT_EQ(RunSound("only-one", out, err), 2);
}

}  // namespace

namespace {

// The frames of a 32-bit float stereo WAVE the tool wrote.
size_t FloatFrames(const std::string& wave) {
  // Byte 20 holds the format tag, where 3 means float samples. The size is tested first, so that
  // byte exists; 0 for anything else makes the callers' comparisons fail.
  if (wave.size() < 44 || wave.substr(0, 4) != "RIFF" || wave[20] != 3) return 0;
  // Past the 44-byte header a frame is two channels of four bytes.
  return (wave.size() - 44) / 8;
}

TEST(PeltoolSound, RendersThroughASourceBus) {
  TTestTempDir dir;
  const std::string in = dir / "sine.wav";
  ASSERT_EQ(std::system((Quoted(PEL_PYTHON) + " " +
                         Quoted(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/make_wave.py") + " " + Quoted(in) +
                         " --sine 440")
                            .c_str()),
            0);
  std::string out, err;
  ASSERT_EQ(RunSound(Quoted(in) + " " + Quoted(dir / "up.wav") + " --render --pitch 12", out, err), 0) << err;
  EXPECT_NE(out.find("WAV 16-Bit Signed 44100Hz Channels:1 1.00s"), std::string::npos) << out;
  // Twelve semitones up is twice the speed, so one second of 44100 frames shrinks to 22050.
  EXPECT_NEAR(static_cast<double>(FloatFrames(ReadBytes(dir / "up.wav"))), 22050, 1);
  ASSERT_EQ(RunSound(Quoted(in) + " " + Quoted(dir / "three.wav") + " --render --loops 2", out, err), 0) << err;
  // Two loops are repeats after the first pass, so the sound plays three times.
  EXPECT_NEAR(static_cast<double>(FloatFrames(ReadBytes(dir / "three.wav"))), 3 * 44100, 1);
  // A filter value of 101 is refused as a bad argument, with exit code 2.
  EXPECT_EQ(RunSound(Quoted(in) + " " + Quoted(dir / "x.wav") + " --render --lpf 101", out, err), 2);
}

}  // namespace
