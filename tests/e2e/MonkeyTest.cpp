// 300 random clicks and keys on the demo within 60 seconds: the player
// stays alive, keeps drawing, leaves no sanitizer report and quits cleanly
// on SIGTERM. The events come from a seed, printed with every failure;
// PEL_MONKEY_SEED=N replays a run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/DemoScreenTest.h"

namespace {

constexpr int kEvents = 300;
constexpr auto kEventSpacing = std::chrono::milliseconds(200);  // 300 in 60 s
constexpr int kEventsBetweenLooks = 30;

// Keys a player might press: the savegame menu's F5, the skip keys, the
// arrows that walk the hero, and keys bound to nothing.
const char* const kKeys[] = {"F5", "Escape", "space", "Return", "Left", "Right", "Up", "Down", "a", "x", "period",
                             "BackSpace"};

class DemoMonkey : public TDemoScreenTest {
 protected:
  static uint32_t Seed() {
    if (const char* given = std::getenv("PEL_MONKEY_SEED")) return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
  }
  // What the screen shows; false when it could not be read.
  static bool Look(std::vector<uint8_t>& screen) {
    screen = TScreenPicture::Of(kWholeScreen).rgb;
    return !screen.empty();
  }
  // xdotool arguments of one random event: mostly left clicks anywhere on
  // the screen, some right clicks, some keys.
  static std::string RandomEvent(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 9), x(0, 1279), y(0, 719);
    std::uniform_int_distribution<size_t> key(0, std::size(kKeys) - 1);
    const int k = kind(random);
    if (k >= 8) return std::string("key ") + kKeys[key(random)];
    const std::string move = "mousemove " + std::to_string(x(random)) + " " + std::to_string(y(random));
    return move + (k == 7 ? " click 3" : " click 1");
  }
};

TEST_F(DemoMonkey, ThreeHundredRandomEventsLeaveThePlayerAliveDrawingAndCleanOnSigterm) {
  const uint32_t seed = Seed();
  SCOPED_TRACE("PEL_MONKEY_SEED=" + std::to_string(seed));
  StartPlayer();
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));

  std::mt19937 random(seed);
  std::string events;
  std::vector<uint8_t> before;
  ASSERT_TRUE(Look(before));
  int looks = 0;
  int changedLooks = 0;
  const auto start = Clock::now();
  for (int i = 1; i <= kEvents; ++i) {
    const std::string event = RandomEvent(random);
    events += std::to_string(i) + ": " + event + "\n";
    Input(event);
    if (i % kEventsBetweenLooks == 0) {
      ASSERT_TRUE(PlayerAlive()) << "the player ended after event " << i << "\n" << events;
      std::vector<uint8_t> now;
      ASSERT_TRUE(Look(now));
      ++looks;
      if (now != before) ++changedLooks;
      before = now;
    }
    std::this_thread::sleep_until(start + i * kEventSpacing);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("seed %u: %d events in %.1f s, %d of %d looks found a new screen\n", seed, kEvents, seconds,
              changedLooks, looks);
  // How long the events took is printed, not asserted: on a loaded machine
  // the player is slower, and a test waits for events, not for a figure.
  // The screen changed between looks (the cursor the game draws moves at
  // least); a look or two may fall while a fade or a speech holds it.
  EXPECT_GE(changedLooks, looks - 2) << changedLooks << " of " << looks << " looks found a new screen\n" << events;

  // Still drawing at the end: the cursor follows the mouse again.
  bool drawing = false;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (int i = 0; !drawing && Clock::now() < deadline && PlayerAlive(); ++i) {
    Input(i % 2 ? "mousemove 300 300" : "mousemove 900 500");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<uint8_t> now;
    drawing = Look(now) && now != before;
    before = now;
  }
  EXPECT_TRUE(drawing) << "the screen stayed the same after the events\n" << events;
  ASSERT_TRUE(PlayerAlive()) << events;

  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "") << events;
}

}  // namespace
