// The player started with -ns plays nothing: what OpenAL Soft's wave back
// end captures while the harbour (and its music) is shown is silence.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/e2e/DemoScreenTest.h"
#include "tests/e2e/SoundCapture.h"
#include "tests/support/AudioCapture.h"

namespace {

class DemoSoundOff : public TDemoScreenTest {};

TEST_F(DemoSoundOff, NoSoundsGivesASilentCapture) {
  const std::string wave = home / "capture.wav";
  ASSERT_TRUE(WriteWaveBackEndConfig(home / "alsoft.conf", wave));
  StartOptions options;
  options.err = Errors();
  options.extra = {"ALSOFT_CONF=" + (home / "alsoft.conf")};
  player = Start({"-w", "-r", "1280x720", "-ns", DemoPackage()}, options);
  ASSERT_GT(player, 0);
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const e2e_sound::TCapture capture = e2e_sound::ReadCapture(wave);
  EXPECT_GT(capture.Seconds(), 0.5) << "the device was written";
  float loudest = 0;
  for (float v : capture.left) loudest = std::max(loudest, std::fabs(v));
  EXPECT_LT(loudest, 1e-4f);
  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

}  // namespace
