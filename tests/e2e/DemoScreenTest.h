// The demo game played in the player under its own Xvfb screen (1280x720),
// driven by xdotool as a person plays it: the player started on the packed
// demo, input sent to the screen, and the screen watched region by region.
//
// See() waits for a region of the screen to show a kept picture of
// tests/fixtures/e2e/ (within xwd_compare.py's tolerance), polling screen
// dumps until a generous time-out; what the screen showed is kept beside the
// test program (e2e/SUITE_NAME.png) to look at. With PEL_E2E_RECORD=1 in the
// environment a missing picture is made instead: See() waits until the
// region has changed (a step that leaves it as it is says so) and then holds
// still, and keeps it (look at every one before committing it; delete one to
// make it again, the steps before it checked as usual).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/PlayerTestSupport.h"

struct TScreenRegion {
  int x, y, width, height;
  std::string Text() const {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height);
  }
};

class TDemoScreenTest : public player_test::TPlayerFixture {
 protected:
  using Clock = std::chrono::steady_clock;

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
    if (Recording()) static_cast<void>(DumpScreen(BeforeStep()));
  }

  // The recording's cue: whether the step changes the region (the default)
  // or finds it as the step before left it.
  enum class ERecord { Changed, AsLeft };
  // True once `region` of the screen shows tests/fixtures/e2e/NAME.png;
  // false (with a failure that names the pictures) when it has not within
  // `seconds` or the player ended.
  bool See(const std::string& name, TScreenRegion region, ERecord record = ERecord::Changed, int seconds = 40) {
    const std::string reference = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/e2e/" + name + ".png";
    const std::string shown = Shown(name);
    const std::string dump = home / "screen.xwd";
    if (Recording() && !std::filesystem::exists(reference)) return Record(reference, shown, dump, region, record, seconds);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string said;
    int result = 2;
    while (Clock::now() < deadline && PlayerAlive()) {
      if (DumpScreen(dump)) result = CompareScreen(dump, shown, reference, region.Text(), &said);
      if (result == 0) return true;
      if (result == 2 && !std::filesystem::exists(reference)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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
    if (Recording()) static_cast<void>(DumpScreen(BeforeStep()));
    Input(arguments);
  }
  std::string BeforeStep() const { return home / "before.xwd"; }
  // The region once it has changed from what it showed first (unless it is
  // as the step before left it) and then held still over two dumps 400 ms
  // apart, kept as the reference.
  bool Record(const std::string& reference, const std::string& shown, const std::string& dump, TScreenRegion region,
              ERecord record, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    const auto crop = [&](const std::string& from) {
      static_cast<void>(CompareScreen(from, shown, "/nonexistent", region.Text()));
      return ReadBytes(shown);
    };
    const auto grab = [&] { return DumpScreen(dump) ? crop(dump) : std::string(); };
    const std::string first = std::filesystem::exists(BeforeStep()) ? crop(BeforeStep()) : grab();
    std::string previous = first;
    bool changed = record == ERecord::AsLeft;
    while (Clock::now() < deadline && PlayerAlive()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      const std::string now = grab();
      if (changed && now == previous) {
        std::filesystem::copy_file(shown, reference, std::filesystem::copy_options::overwrite_existing);
        std::printf("kept %s: look at it\n", reference.c_str());
        return true;
      }
      changed = changed || now != first;
      previous = now;
    }
    ADD_FAILURE() << reference << ": the region " << region.Text() << " did not change and hold still";
    return false;
  }

  Clock::time_point lastClick = Clock::now();
};
