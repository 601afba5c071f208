// The audio test support: the loopback capture renders what a source plays
// (a centred mono source alike on both sides, panned louder on its side),
// and the wave back-end configuration makes a separate process write its
// device output to a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/foundation/FileTestSupport.h"
#include "tests/support/AudioCapture.h"

namespace {

// One second of a 440 Hz sine at half scale, mono 16-bit.
std::vector<int16_t> Sine() {
  std::vector<int16_t> values(TAudioCapture::kRate);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 440 * double(i) / TAudioCapture::kRate));
  return values;
}

// Plays the sine from `x` (listener at the origin) and renders 0.5 s.
std::vector<float> PlayFrom(float x) {
  TAudioCapture capture;
  EXPECT_TRUE(capture.IsOpen());
  if (!capture.IsOpen()) return {};
  const std::vector<int16_t> sine = Sine();
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, sine.data(), static_cast<ALsizei>(sine.size() * 2), TAudioCapture::kRate);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSource3f(source, AL_POSITION, x, 0, x == 0 ? -1.0f : 0.0f);
  alSourcePlay(source);
  std::vector<float> out = capture.Render(TAudioCapture::kRate / 2);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  return out;
}

TEST(AudioCapture, LoopbackRendersWhatPlays) {
  const std::vector<float> centred = PlayFrom(0);
  const double left = ChannelRms(centred, 0);
  const double right = ChannelRms(centred, 1);
  EXPECT_GT(left, 0.05);
  EXPECT_NEAR(left, right, left * 0.01);
  // Against the same run again, not an absolute level.
  EXPECT_NEAR(ChannelRms(PlayFrom(0), 0), left, left * 0.001);
  const std::vector<float> onTheRight = PlayFrom(1);
  EXPECT_GT(ChannelRms(onTheRight, 1), 2 * ChannelRms(onTheRight, 0));
}

// Run by the test below in a process of its own, with ALSOFT_CONF set
// before OpenAL reads its configuration.
TEST(AudioCaptureChild, PlaysOnTheDefaultDevice) {
  if (!std::getenv("PEL_AUDIO_CAPTURE_CHILD")) GTEST_SKIP() << "run by AudioCapture.WaveBackEndConfig";
  ALCdevice* device = alcOpenDevice(nullptr);
  ASSERT_NE(device, nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  ASSERT_NE(context, nullptr);
  alcMakeContextCurrent(context);
  const std::vector<int16_t> sine = Sine();
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, sine.data(), static_cast<ALsizei>(sine.size() * 2 / 5), TAudioCapture::kRate);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcePlay(source);
  ALint state = AL_PLAYING;
  while (state == AL_PLAYING) alGetSourcei(source, AL_SOURCE_STATE, &state);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

TEST(AudioCapture, WaveBackEndConfig) {
  TTestTempDir dir;
  ASSERT_TRUE(WriteWaveBackEndConfig(dir / "alsoft.conf", dir / "out.wav"));
  const std::string command = "ALSOFT_CONF='" + (dir / "alsoft.conf") + "' PEL_AUDIO_CAPTURE_CHILD=1 /proc/" +
                              std::to_string(getpid()) +
                              "/exe --gtest_filter=AudioCaptureChild.PlaysOnTheDefaultDevice >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string wave = ReadBytes(dir / "out.wav");
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(wave.substr(8, 4), "WAVE");
}

}  // namespace
