// Sound fixtures of the decoder, cache and tool tests: WAVs from the RIFF
// table (tests/fixtures/make_wave.py), and Vorbis, Opus, MP3 and FLAC files
// encoded from them at test time with oggenc, opusenc and ffmpeg. Made once
// per test program in one temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/AudioDataSource.h"
#include "tests/foundation/FileTestSupport.h"

namespace soundtest {

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Writes OUT with make_wave.py and the given options; false when it failed.
inline bool MakeWave(const std::string& out, const std::string& options) {
  return Run(std::string(PEL_PYTHON) + " " + Quoted(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/make_wave.py") +
             " " + Quoted(out) + " " + options);
}

// The shared folder of encoded fixtures: "ramp.wav" (1 s, 44100 Hz mono, a
// 440 Hz sine whose amplitude rises from 0 to 0.8 of full scale), and it as
// "ramp.ogg", "ramp.opus", "ramp.mp3", "ramp.flac"; "three.wav" (3 channels)
// as "three.ogg" and "three.opus".
class TEncodedFixtures {
 public:
  static const TEncodedFixtures& Get() {
    static TEncodedFixtures fixtures;
    return fixtures;
  }
  std::string operator/(const std::string& name) const { return mDir / name; }
  bool ok = false;

 private:
  TEncodedFixtures() {
    const std::string ramp = mDir / "ramp.wav";
    const std::string three = mDir / "three.wav";
    ok = MakeWave(ramp, "--sine 440 --ramp") && MakeWave(three, "--sine 440 --channels 3 --seconds 0.5") &&
         Run("oggenc -Q -o " + Quoted(mDir / "ramp.ogg") + " " + Quoted(ramp)) &&
         Run("opusenc --quiet " + Quoted(ramp) + " " + Quoted(mDir / "ramp.opus")) &&
         Run("ffmpeg -nostdin -loglevel error -y -i " + Quoted(ramp) + " -b:a 128k " + Quoted(mDir / "ramp.mp3")) &&
         Run("ffmpeg -nostdin -loglevel error -y -i " + Quoted(ramp) + " " + Quoted(mDir / "ramp.flac")) &&
         Run("oggenc -Q -o " + Quoted(mDir / "three.ogg") + " " + Quoted(three)) &&
         Run("opusenc --quiet " + Quoted(three) + " " + Quoted(mDir / "three.opus"));
  }
  TTestTempDir mDir;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string text = ReadBytes(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Everything the source delivers, as 16-bit values, read in pieces of
// `chunkBytes`; stops at 0, a negative answer, or `maxValues`.
inline std::vector<int16_t> ReadAll(soundengine::AudioDataSource& source, int32_t chunkBytes = 4096,
                                    size_t maxValues = 1 << 24) {
  std::vector<int16_t> values;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunkBytes));
  while (values.size() < maxValues) {
    const int32_t got = source.ReadPcm(buffer.data(), chunkBytes);
    if (got <= 0) break;
    for (int32_t i = 0; i + 1 < got; i += 2)
      values.push_back(
          static_cast<int16_t>(buffer[static_cast<size_t>(i)] | (buffer[static_cast<size_t>(i) + 1] << 8)));
  }
  return values;
}

// The RMS of channel 0 over `frames` frames, as a share of full scale.
inline double Rms(const std::vector<int16_t>& values, int32_t channels, size_t firstFrame, size_t frames) {
  double sum = 0;
  size_t n = 0;
  for (size_t f = firstFrame; f < firstFrame + frames && f * channels < values.size(); ++f, ++n) {
    const double v = values[f * static_cast<size_t>(channels)] / 32768.0;
    sum += v * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

}  // namespace soundtest
