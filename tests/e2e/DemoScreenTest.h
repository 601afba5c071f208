// The demo game played in the player under its own Xvfb screen (1280x720),
// driven by xdotool as a person plays it: the player started on the packed
// demo, input sent to the screen, and the screen watched region by region.
//
// See() waits for a region of the screen to show a kept picture of
// tests/fixtures/e2e/ (within xwd_compare.py's tolerance), looking at the
// screen every 50 ms until a generous time-out; what the screen showed is
// kept beside the test program (e2e/SUITE_NAME.png) to look at. The test
// reads the screen itself (a few milliseconds a look, no process spawned),
// so a line or a picture that shows for a second is seen however loaded the
// machine is. With PEL_E2E_RECORD=1 in the environment a missing picture is
// made instead: See() waits until the region has changed (a step that leaves
// it as it is says so) and then holds still, and keeps it (look at every one
// before committing it; delete one to make it again, the steps before it
// checked as usual).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/PlayerTestSupport.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WindowPicture.h"

struct TScreenRegion {
  int x, y, width, height;
  std::string Text() const {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height);
  }
};

// The test's X screen, as StartDemoScreen makes it.
constexpr TScreenRegion kWholeScreen{0, 0, 1280, 720};

// What a region of the screen showed: RGB bytes, top row first (empty when
// the screen could not be read).
struct TScreenPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  static TScreenPicture Of(TScreenRegion region) {
    return {region.width, region.height, ScreenPicture(region.x, region.y, region.width, region.height)};
  }
  // `region` of this picture of the whole screen (or of a reference as
  // large as it); itself otherwise.
  TScreenPicture Cropped(TScreenRegion region) const {
    if (width != kWholeScreen.width || height != kWholeScreen.height || rgb.empty()) return *this;
    TScreenPicture part{region.width, region.height, {}};
    part.rgb.reserve(size_t(region.width) * size_t(region.height) * 3);
    for (int row = 0; row < region.height; ++row) {
      const auto begin = rgb.begin() + (ptrdiff_t(region.y + row) * width + region.x) * 3;
      part.rgb.insert(part.rgb.end(), begin, begin + ptrdiff_t(region.width) * 3);
    }
    return part;
  }
  bool operator==(const TScreenPicture&) const = default;
  // Kept as the PNG `path` (to look at, or as a reference).
  bool Keep(const std::string& path) const {
    return !rgb.empty() && reference_image::WritePng(path, rgb, width, height, 3);
  }
};

// Whether `shown` matches `reference` within xwd_compare.py's tolerance (the
// mean absolute difference of the samples at most 6, no more than 1 % of the
// pixels off by more than 64 in a sample); `said` tells how far apart they are.
inline bool ShowsReference(const TScreenPicture& shown, const TScreenPicture& reference, std::string& said) {
  if (shown.rgb.empty()) return said = "the screen could not be read", false;
  if (shown.width != reference.width || shown.height != reference.height) {
    said = "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", reference " +
           std::to_string(reference.width) + "x" + std::to_string(reference.height);
    return false;
  }
  if (shown.rgb == reference.rgb) return said = "no difference", true;
  uint64_t difference = 0;
  size_t far = 0;
  for (size_t i = 0; i + 2 < shown.rgb.size(); i += 3) {
    int most = 0;
    for (size_t c = i; c < i + 3; ++c) {
      const int d = std::abs(int(shown.rgb[c]) - int(reference.rgb[c]));
      difference += uint64_t(d);
      most = std::max(most, d);
    }
    if (most > 64) ++far;
  }
  const double mean = double(difference) / double(shown.rgb.size());
  char text[96];
  std::snprintf(text, sizeof text, "mean difference %.2f (tolerance 6.00), %zu pixels far off", mean, far);
  said = text;
  return mean <= 6.0 && far <= size_t(shown.width) * size_t(shown.height) / 100;
}

class TDemoScreenTest : public player_test::TPlayerFixture {
 protected:
  using Clock = std::chrono::steady_clock;
  // How long a step may take to show. A loaded machine slows the game
  // itself, not only its drawing: a frame of 300 ms or more counts as
  // 50 ms of game time, so a walk down the street that takes 4 s on a free
  // machine took over 40 s beside a full build.
  static constexpr int kSeeSeconds = 120;

  void SetUp() override {
    std::string error;
    if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
    if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(std::filesystem::exists(DemoPackage())) << DemoPackage();
    std::filesystem::create_directories(Shots());
    // The pointer where the player's window does not meet it first.
    Input("mousemove 640 360");
  }
  void TearDown() override {
    if (player > 0) {
      ::kill(player, SIGKILL);
      ::waitpid(player, nullptr, 0);
    }
  }

  // Starts the player on the demo, its standard error kept to be read.
  void StartPlayer() {
    StartOptions options;
    options.err = Errors();
    options.extra = playerEnvironment;
    player = Start({"-w", "-r", "1280x720", package.empty() ? DemoPackage() : package}, options);
    ASSERT_GT(player, 0);
  }
  // SIGTERM ends the player with exit status 0.
  void QuitPlayer() {
    ASSERT_GT(player, 0);
    ::kill(player, SIGTERM);
    const int status = Wait(player, 60);
    player = -1;
    EXPECT_EQ(status, 0) << "after SIGTERM (-2000: killed by a signal, -1000: did not end)";
  }
  bool PlayerAlive() const { return player > 0 && ::waitpid(player, nullptr, WNOHANG) == 0; }
  std::string Errors() const { return home / "stderr.txt"; }
  // The sanitizers' reports in the player's standard error: empty when none.
  std::string SanitizerReports() const {
    const std::string text = ReadBytes(Errors());
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"}) {
      if (text.find(mark) != std::string::npos) return text;
    }
    return {};
  }

  // xdotool with these arguments on the test's screen.
  static void Input(const std::string& arguments) {
    EXPECT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
  }
  // A left click at (x, y) of the screen (the window fills it). Two clicks
  // in quick succession are a double click: the next one waits until the
  // previous one is 600 ms old.
  void Click(int x, int y) {
    std::this_thread::sleep_until(lastClick + std::chrono::milliseconds(600));
    Step("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    lastClick = Clock::now();
  }
  void Hover(int x, int y) { Step("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
  void Key(const std::string& name) { Step("key " + name); }
  // One notch of the wheel toward the user, where the mouse is.
  void WheelDown() { Step("click 5"); }
  // What the screen shows from here on is the next state of the step, with
  // no input (a speech that follows another); a recording takes the screen
  // until now as what the region showed first.
  void NextState() {
    if (Recording()) beforeStep = TScreenPicture::Of(kWholeScreen);
  }

  // The recording's cue: whether the step changes the region (the default)
  // or finds it as the step before left it.
  enum class ERecord { Changed, AsLeft };
  // True once `region` of the screen shows tests/fixtures/e2e/NAME.png;
  // false (with a failure that names the pictures) when it has not within
  // `seconds` or the player ended.
  bool See(const std::string& name, TScreenRegion region, ERecord record = ERecord::Changed,
           int seconds = kSeeSeconds) {
    const std::string reference = Reference(name);
    const std::string shown = Shown(name);
    if (Recording() && !std::filesystem::exists(reference)) return Record(reference, shown, region, record, seconds);
    const TScreenPicture expected = Kept(name, region);
    if (expected.rgb.empty()) {
      ADD_FAILURE() << name << ": " << reference << " cannot be read (PEL_E2E_RECORD=1 makes a missing one)";
      return false;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string said = "the screen was not read";
    TScreenPicture now;
    while (Clock::now() < deadline && PlayerAlive()) {
      now = TScreenPicture::Of(region);
      if (ShowsReference(now, expected, said)) {
        static_cast<void>(now.Keep(shown));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    static_cast<void>(now.Keep(shown));
    ADD_FAILURE() << name << ": region " << region.Text() << " does not show " << reference << " (" << said
                  << "); the screen showed " << shown << (PlayerAlive() ? "" : "; the player has ended");
    return false;
  }

  // Look at the boat twice (its Lua handler picks the line and counts the
  // looks), each line seen until it is gone and the command is Walk again.
  void LookAtTheBoatTwice() {
    const TScreenRegion speech{240, 420, 800, 90};
    Click(300, 48);
    Click(640, 430);
    ASSERT_TRUE(See("boat_first_look", speech));
    NextState();
    ASSERT_TRUE(See("boat_look_over", speech));
    Click(300, 48);
    Click(640, 430);
    ASSERT_TRUE(See("boat_second_look", speech));
    NextState();
    ASSERT_TRUE(See("boat_look_over", speech));
    EXPECT_NE(ReadBytes(Shown("boat_first_look")), ReadBytes(Shown("boat_second_look"))) << "the line changed";
  }

  // `region` of the kept picture tests/fixtures/e2e/NAME.png; empty when
  // it cannot be read.
  static TScreenPicture Kept(const std::string& name, TScreenRegion region) {
    const reference_image::TImage kept = reference_image::ReadPng(Reference(name), 3);
    if (!kept.ok) return {};
    return TScreenPicture{kept.width, kept.height, kept.pixels}.Cropped(region);
  }
  static std::string Reference(const std::string& name) {
    return std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/e2e/" + name + ".png";
  }
  // Where See(name) kept what the screen showed.
  static std::string Shown(const std::string& name) {
    return Shots() + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" + name + ".png";
  }

  TXvfbServer xvfb;
  pid_t player = -1;
  std::vector<std::string> playerEnvironment;  // KEY=VALUE entries StartPlayer adds
  std::string package;                         // the game the player opens; empty: the demo

 private:
  static std::string Shots() { return std::string(PEL_TEST_BINARY_DIR) + "/e2e/"; }
  static bool Recording() { return std::getenv("PEL_E2E_RECORD") != nullptr; }
  // An input of a step; a recording keeps the screen from before it, what
  // the region showed first.
  void Step(const std::string& arguments) {
    if (Recording()) beforeStep = TScreenPicture::Of(kWholeScreen);
    Input(arguments);
  }
  // The region once it has changed from what it showed first (unless it is
  // as the step before left it) and then held still over two looks 400 ms
  // apart, kept as the reference.
  bool Record(const std::string& reference, const std::string& shown, TScreenRegion region, ERecord record,
              int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    const TScreenPicture first = beforeStep.rgb.empty() ? TScreenPicture::Of(region) : beforeStep.Cropped(region);
    TScreenPicture previous = first;
    bool changed = record == ERecord::AsLeft;
    while (Clock::now() < deadline && PlayerAlive()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      const TScreenPicture now = TScreenPicture::Of(region);
      if (changed && now == previous && !now.rgb.empty()) {
        static_cast<void>(now.Keep(shown));
        static_cast<void>(now.Keep(reference));
        std::printf("kept %s: look at it\n", reference.c_str());
        return true;
      }
      changed = changed || now != first;
      previous = now;
    }
    ADD_FAILURE() << reference << ": the region " << region.Text() << " did not change and hold still";
    return false;
  }

  TScreenPicture beforeStep;  // the whole screen before the last step, while recording
  Clock::time_point lastClick = Clock::now();
};
