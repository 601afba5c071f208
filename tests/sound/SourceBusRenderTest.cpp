// The source bus render: the step from rate and pitch, exact values at pitch
// 0, pitch and rate through the 12-bit step, mono to both channels or one
// value a frame, the pitch clamp, looping counts, and a six-channel source
// down-mixed to stereo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "sound/AudioDataSource.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/SoundDataCache.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundengine;
using namespace soundtest;

namespace {

constexpr float kScale = 3.0518509e-5f;

class SourceBusRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareMixer(); }
  // A 16-bit WAVE of the given values; the bus playing it.
  std::unique_ptr<AudioSourceBus> Bus(const std::vector<int>& values, const std::string& options = "") {
    std::string list;
    for (int v : values) list += (list.empty() ? "" : ",") + std::to_string(v);
    const std::string path = mDir / ("s" + std::to_string(mFiles++) + ".wav");
    EXPECT_TRUE(MakeWave(path, "--samples=" + list + " " + options));
    auto bus = std::make_unique<AudioSourceBus>();
    bus->SetSource(path);
    EXPECT_NE(bus->DataSource, nullptr);
    return bus;
  }
  // Renders in requests of `request` values until a short answer or `limit`
  // values; answers everything rendered.
  static std::vector<float> RenderAll(AudioBus& bus, int32_t request, size_t limit = 1 << 20) {
    std::vector<float> all, block(static_cast<size_t>(request));
    while (all.size() < limit) {
      const int32_t got = bus.Render(block.data(), request);
      all.insert(all.end(), block.begin(), block.begin() + got);
      if (got < request) break;
    }
    return all;
  }
  TProcessWideScope<SoundDataCache> mCache;
  TTestTempDir mDir;
  int mFiles = 0;
};

std::vector<int> Ramp(int n, int start = -3000, int by = 7) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + by * i;
  return v;
}

TEST_F(SourceBusRenderTest, PitchZeroGivesTheValuesExactly) {
  const std::vector<int> in = Ramp(3000);
  auto bus = Bus(in);
  const std::vector<float> out = RenderAll(*bus, 2048);
  ASSERT_GE(out.size(), 2 * in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[2 * i], in[i] * kScale) << i;  // mono to both channels
    ASSERT_EQ(out[2 * i + 1], in[i] * kScale) << i;
  }
  EXPECT_FLOAT_EQ(bus->PitchRatio, 1.0f);
}

TEST_F(SourceBusRenderTest, PitchAndRateSetTheStep) {
  const std::vector<int> in = Ramp(4000);
  // Pitch 12: ratio 1.99994, step 8192: every second source value.
  auto up = Bus(in);
  up->Pitch = 12;
  std::vector<float> out = RenderAll(*up, 1024);
  EXPECT_NEAR(up->PitchRatio, 1.99994f, 0.00001f);
  ASSERT_GE(out.size(), in.size());
  for (size_t k = 0; k < in.size() / 2 - 1; ++k) ASSERT_EQ(out[2 * k], in[2 * k] * kScale) << k;
  // 22050 Hz: step 2048, two output frames per source frame.
  auto slow = Bus(in, "--rate 22050");
  out = RenderAll(*slow, 2048);
  ASSERT_GE(out.size(), 4 * (in.size() - 1));
  for (size_t k = 0; k + 1 < in.size(); ++k) {
    ASSERT_EQ(out[4 * k], in[k] * kScale) << k;
    ASSERT_FLOAT_EQ(out[4 * k + 2], (in[k] * kScale + in[k + 1] * kScale) / 2) << k;
  }
  // A ratio below 0.01 is clamped and written back.
  auto low = Bus(in);
  low->Pitch = -100;
  float block[64];
  EXPECT_EQ(low->Render(block, 64), 64);
  EXPECT_FLOAT_EQ(low->PitchRatio, 0.01f);
}

TEST_F(SourceBusRenderTest, OneValueStandAloneAndStereo) {
  auto bus = Bus(Ramp(100));
  float one[1] = {5.0f};
  EXPECT_EQ(bus->Render(one, 1), 1);
  EXPECT_EQ(one[0], 0.0f);

  auto standAlone = Bus(Ramp(3000));
  standAlone->StandAlone = true;
  std::vector<float> out(512);
  EXPECT_EQ(standAlone->Render(out.data(), 512), 256);  // one value a frame
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], (-3000 + 7 * i) * kScale);

  auto stereo = Bus({10, -20, 30, -40, 50, -60, 70, -80}, "--channels 2");
  EXPECT_EQ(stereo->GetLeafChannels(), 2);
  const std::vector<float> both = RenderAll(*stereo, 4);
  ASSERT_GE(both.size(), 6u);
  EXPECT_EQ(both[0], 10 * kScale);
  EXPECT_EQ(both[1], -20 * kScale);
  EXPECT_EQ(both[4], 50 * kScale);
  EXPECT_EQ(both[5], -60 * kScale);

  AudioSourceBus empty;
  EXPECT_EQ(empty.Render(out.data(), 512), 0);  // no source

  // A file no decoder takes: a line naming it, and a bus without a decoder.
  WriteBytes(mDir / "text.wav", "RIFF and then not a wave at all, but long enough");
  TLogCapture log(1);
  AudioSourceBus broken;
  broken.SetSource(mDir / "text.wav");
  EXPECT_EQ(broken.DataSource, nullptr);
  EXPECT_TRUE(log.Contains("Error: RIFF file but not a wave file")) << log.Text();
  EXPECT_TRUE(log.Contains("Sound file '" + (mDir / "text.wav") + "' could not be decoded")) << log.Text();
  EXPECT_EQ(broken.Render(out.data(), 512), 0);
}

TEST_F(SourceBusRenderTest, LoopsCountRestarts) {
  const std::vector<int> in = Ramp(1000, 1, 3);
  auto twice = Bus(in);
  twice->Looping = true;
  twice->Loops = 2;
  const std::vector<float> out = RenderAll(*twice, 2048);
  // Three passes of the data, then nothing.
  ASSERT_GE(out.size(), 2 * 3 * in.size());
  EXPECT_LE(out.size(), 2 * (3 * in.size() + 2));
  for (size_t pass = 0; pass < 3; ++pass)
    for (size_t i : {size_t(0), size_t(1), in.size() - 1})
      ASSERT_EQ(out[2 * (pass * in.size() + i)], in[i] * kScale) << pass << " " << i;
  EXPECT_EQ(twice->LoopCount, 2);

  auto endless = Bus(in);
  endless->Looping = true;
  const std::vector<float> long_ = RenderAll(*endless, 2048, 2 * 10 * in.size() + 4096);
  EXPECT_GT(long_.size(), 2 * 10 * in.size());
  EXPECT_EQ(long_[2 * 10 * in.size()], in[0] * kScale);
}

TEST_F(SourceBusRenderTest, RawReadLoopsLikeThePcmRead) {
  auto bus = Bus({1, -2, 3});
  bus->Looping = true;
  bus->Loops = 1;
  uint8_t bytes[32];
  // Two passes of three values, then nothing more.
  EXPECT_EQ(bus->ReadFloat(bytes, sizeof bytes), 12);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 0xFE);
  EXPECT_EQ(bytes[6], 1);  // the second pass
  EXPECT_EQ(bus->LoopCount, 1);
  EXPECT_EQ(bus->ReadFloat(bytes, sizeof bytes), 0);
}

TEST_F(SourceBusRenderTest, SixChannelsDownMixToStereo) {
  const std::string wave = mDir / "six.wav";
  const std::string ogg = mDir / "six.ogg";
  ASSERT_TRUE(MakeWave(wave, "--sine 440 --channels 6 --seconds 0.3"));
  ASSERT_TRUE(soundtest::Run("oggenc -Q -o '" + ogg + "' '" + wave + "'"));
  for (const std::string& path : {wave, ogg}) {
    SCOPED_TRACE(path);
    AudioSourceBus bus;
    bus.SetSource(path);
    ASSERT_NE(bus.DataSource, nullptr);
    EXPECT_EQ(bus.DataSource->GetChannels(), 6);
    EXPECT_EQ(bus.GetLeafChannels(), 2);
    const std::vector<float> out = RenderAll(bus, 2048);
    EXPECT_NEAR(static_cast<double>(out.size()), 2 * 0.3 * 44100, 2 * 0.3 * 44100 * 0.02);
    double peak = 0;
    for (float v : out) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(double(v)));
    }
    // Every channel carries the same sine: the normalised mix keeps its level.
    EXPECT_NEAR(peak, 0.8, 0.05);
  }
}

}  // namespace
