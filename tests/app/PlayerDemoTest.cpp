// The demo game played in the player on a 1280 × 720 X screen with xdotool,
// as the walkthrough plays it: a click on the quay walks the hero there, the
// door under the mouse is named and a click on it walks the hero to it, the
// game's F5 key action fades into the savegame menu, the cursor follows the
// mouse with the game's cursor pictures, and loading a savegame brings back
// the screen it was saved at. States are waited for by polling screen dumps
// (the ASan build on a loaded machine is slow); the mouse rests at kRest,
// in the sky, whenever the screen is compared.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/PlayerTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kRest[] = "100 300";
// The hero standing at (900, 680) facing right, kept cropped at this place.
constexpr char kWalkedRegion[] = "850,560,100,140";
// The hero at his start, and the quay he walks on with him; regions small
// enough that a hero more or less is far more than 1% of their pixels.
constexpr char kStartRegion[] = "600,490,80,130";
constexpr char kQuayRegion[] = "300,480,900,240";
// The cursor on the closed door with the door's name beside it, and the hero
// standing at the door with his back to the viewer.
constexpr char kDoorTextRegion[] = "1095,440,125,45";
constexpr char kAtDoorRegion[] = "1070,450,80,120";
// The savegame menu's Save, Load and Back buttons.
constexpr char kMenuButtonsRegion[] = "330,550,620,90";
// The cursor picture with its hot spot at the region's top-left corner.
constexpr int kCursorWidth = 28;
constexpr int kCursorHeight = 32;
constexpr int kWaitSeconds = 30;
constexpr int kStartSeconds = 60;

std::string CursorRegion(int x, int y) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(kCursorWidth) + "," +
         std::to_string(kCursorHeight);
}

class PlayerDemoTest : public player_test::TPlayerFixture {
 protected:
  // The demo started and its first scene shown, the mouse in the middle of
  // the screen where the X server puts it.
  void SetUp() override {
    std::string error;
    if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
    ASSERT_TRUE(fs::exists(DemoPackage())) << DemoPackage();
    player = Start({"-w", "-ll", "max", DemoPackage()});  // the clicks' lines are debug lines
    ASSERT_TRUE(WaitForScreen("start", Fixture("demo_first_scene.png"), "", kStartSeconds)) << AllLogs();
  }
  void TearDown() override {
    if (player <= 0) return;
    ::kill(player, SIGTERM);
    EXPECT_EQ(Wait(player), 0);
  }

  static void Xdo(const std::string& arguments) {
    EXPECT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
  }
  // A left click at (x, y) made as a person makes it: the mouse moved there,
  // a pause longer than a double click's, the button pressed and released.
  // Returns once the player has handled the click at that point (its log
  // line): the mouse events of one frame are handled as one, at the last
  // place the mouse went.
  void Click(int x, int y) {
    const std::string line = "Mouse event 4 at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    const auto count = [&] {
      const std::string log = AllLogs();
      size_t found = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
      return found;
    };
    const size_t before = count();
    Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Xdo("click 1");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (count() == before) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "no click handled at (" << x << ", " << y << ")";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string Dump(const std::string& name) {
    const std::string dump = home / (name + ".xwd");
    EXPECT_TRUE(DumpScreen(dump)) << "xwd (x11-apps) is needed";
    return dump;
  }
  // The screen dumped as `name` until it (or its region) matches the
  // reference, a kept PNG or an earlier dump; false after the time-out.
  bool WaitForScreen(const std::string& name, const std::string& reference, const std::string& region = "",
                     int seconds = kWaitSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string said;
    while (std::chrono::steady_clock::now() < end) {
      if (CompareScreen(Dump(name), home / (name + ".png"), reference, region, &said) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << name << " never matched " << reference << " " << region << ": " << said;
    return false;
  }
  // The screen dumped as `name` until two dumps 300 ms apart are the same.
  std::string WaitForStillScreen(const std::string& name) {
    const std::string dump = home / (name + ".xwd");
    std::string before;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Dump(name);
      const std::string now = FileBytes(dump);
      if (!now.empty() && now == before) return dump;
      before = now;
    }
    ADD_FAILURE() << "the screen never stood still";
    return dump;
  }
  int Compare(const std::string& dump, const std::string& reference, const std::string& region = "") {
    std::string said;
    const int result = CompareScreen(dump, dump + ".png", reference, region, &said);
    if (result > 1) ADD_FAILURE() << said;
    return result;
  }
  // The mean of a dump's pixel bytes: how bright the screen is (the unused
  // byte of each 32-bit pixel stays 0).
  static double MeanLevel(const std::string& dump) {
    const std::string bytes = FileBytes(dump);
    const auto word = [&bytes](size_t index) {
      uint32_t value = 0;
      for (size_t i = 0; i < 4 && index * 4 + i < bytes.size(); ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[index * 4 + i]);
      }
      return value;
    };
    const size_t pixels = static_cast<size_t>(word(0)) + static_cast<size_t>(word(19)) * 12;  // header, colours
    if (bytes.size() < 100 || pixels >= bytes.size()) return -1.0;
    double sum = 0.0;
    for (size_t i = pixels; i < bytes.size(); ++i) sum += static_cast<unsigned char>(bytes[i]);
    return sum / static_cast<double>(bytes.size() - pixels);
  }
  std::string SavegameFolder() const { return home / "data/Pellucine/Pellucine Demo/Savegames"; }

  TXvfbServer xvfb;
  pid_t player = -1;
};

// A left click on the quay sends the hero walking: he leaves his place and
// stands at the clicked point, facing the way he walked.
TEST_F(PlayerDemoTest, ALeftClickOnTheQuayWalksTheHeroThere) {
  const std::string start = home / "start.xwd";
  ASSERT_EQ(Compare(start, Fixture("demo_hero_walked_region.png"), kWalkedRegion), 1) << "nobody stands there yet";
  Click(900, 680);
  Xdo(std::string("mousemove ") + kRest);
  EXPECT_TRUE(WaitForScreen("walked", Fixture("demo_hero_walked_region.png"), kWalkedRegion));
  // His place at the start is bare quay now.
  EXPECT_EQ(Compare(home / "walked.xwd", start, kStartRegion), 1);
}

// With Walk, the standard command, active, the mouse on the door shows the
// command and the door's name ("Walk Door") at the cursor; a click there
// sends the hero to the door, where he turns to it.
TEST_F(PlayerDemoTest, HoveringTheDoorNamesItAndAWalkClickSendsTheHeroThere) {
  const std::string start = home / "start.xwd";
  ASSERT_EQ(Compare(start, Fixture("demo_door_action_text.png"), kDoorTextRegion), 1) << "no text before the hover";
  Xdo("mousemove 1100 450");
  EXPECT_TRUE(WaitForScreen("door", Fixture("demo_door_action_text.png"), kDoorTextRegion));
  Click(1100, 450);
  Xdo(std::string("mousemove ") + kRest);
  EXPECT_TRUE(WaitForScreen("at_door", Fixture("demo_hero_at_door.png"), kAtDoorRegion));
  EXPECT_EQ(Compare(home / "at_door.xwd", start, kStartRegion), 1) << "he left his place";
}

// F5 is bound in the demo to the action that shows the savegame menu. The
// change of scene fades: the screen passes through pictures that are
// neither the harbour nor the menu (darkened towards black) before the
// menu stands.
TEST_F(PlayerDemoTest, TheF5KeyRunsItsActionAndTheSceneChangeFades) {
  Xdo(std::string("mousemove ") + kRest);
  const std::string harbour = WaitForStillScreen("harbour");
  Xdo("key F5");
  // Every dump that differs from the one before is kept, until the screen
  // has not changed for three seconds.
  std::vector<std::string> kept;
  std::string last = FileBytes(harbour);
  auto still = std::chrono::steady_clock::now();
  const auto end = still + std::chrono::seconds(kWaitSeconds);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const std::string dump = Dump("fade" + std::to_string(i));
    std::string bytes = FileBytes(dump);
    if (bytes == last) {
      fs::remove(dump);
      if (!kept.empty() && std::chrono::steady_clock::now() - still > std::chrono::seconds(3)) break;
      continue;
    }
    kept.push_back(dump);
    last = std::move(bytes);
    still = std::chrono::steady_clock::now();
  }
  ASSERT_FALSE(kept.empty()) << "F5 changed nothing on the screen";
  EXPECT_EQ(Compare(kept.back(), Fixture("demo_savegame_menu.png")), 0) << "the menu stands at the end";
  // A picture of the fade is neither scene and darker than both.
  const double darkest = std::min(MeanLevel(harbour), MeanLevel(kept.back()));
  bool fading = false;
  for (size_t i = 0; i + 1 < kept.size() && !fading; ++i) {
    fading = MeanLevel(kept[i]) < darkest && Compare(kept[i], harbour) == 1 &&
             Compare(kept[i], Fixture("demo_savegame_menu.png")) == 1;
  }
  EXPECT_TRUE(fading) << kept.size() << " pictures, none between the two scenes";
}

// The cursor is drawn where the mouse is, with the demo's cursor pictures:
// the white arrow over the sky, the yellow one (the active form) over the
// boat, an object of the scene.
TEST_F(PlayerDemoTest, TheCursorFollowsTheMouseWithTheGamesCursorPicture) {
  Xdo("mousemove 200 150");
  EXPECT_TRUE(WaitForScreen("sky", Fixture("demo_cursor_sky.png"), CursorRegion(200, 150)));
  Xdo("mousemove 400 250");
  EXPECT_TRUE(WaitForScreen("moved", Fixture("demo_cursor_sky.png"), CursorRegion(400, 250)));
  EXPECT_EQ(Compare(home / "moved.xwd", Fixture("demo_cursor_sky.png"), CursorRegion(200, 150)), 1)
      << "the arrow left its first place";
  Xdo("mousemove 640 430");
  EXPECT_TRUE(WaitForScreen("boat", Fixture("demo_cursor_boat.png"), CursorRegion(640, 430)));
}

// Saved from the menu, moved on, loaded from the menu: the screen is the one
// at the time of saving, the hero back at his place.
TEST_F(PlayerDemoTest, LoadingASavegameBringsBackTheScreenOfItsSaving) {
  // The menu stands once its buttons show (a slot with a savegame shows its
  // snapshot and name, so the slots are left out).
  const auto openMenu = [this](const std::string& name) {
    Xdo(std::string("mousemove ") + kRest);
    Xdo("key F5");
    return WaitForScreen(name, Fixture("demo_savegame_menu.png"), kMenuButtonsRegion);
  };
  ASSERT_TRUE(openMenu("menu"));
  Click(640, 205);  // the first slot
  Click(420, 595);  // Save
  Xdo(std::string("mousemove ") + kRest);
  // Back in the harbour: the hero and the quay as at the start.
  ASSERT_TRUE(WaitForScreen("back", Fixture("demo_first_scene.png"), kQuayRegion));
  EXPECT_TRUE(fs::exists(SavegameFolder() + "/savegame00.dat"));
  const std::string saved = WaitForStillScreen("saved");

  Click(900, 680);
  Xdo(std::string("mousemove ") + kRest);
  ASSERT_TRUE(WaitForScreen("walked", Fixture("demo_hero_walked_region.png"), kWalkedRegion));
  const std::string moved = WaitForStillScreen("moved");
  EXPECT_EQ(Compare(moved, saved, kQuayRegion), 1);

  ASSERT_TRUE(openMenu("menu_again"));
  Click(640, 205);  // the first slot
  Click(640, 595);  // Load
  Xdo(std::string("mousemove ") + kRest);
  EXPECT_TRUE(WaitForScreen("loaded", saved, kQuayRegion));
  // The mouse's moves during the change of scene are dropped: the cursor
  // comes back to the mouse with its next move.
  Xdo("mousemove 101 301");
  Xdo(std::string("mousemove ") + kRest);
  EXPECT_TRUE(WaitForScreen("loaded", saved)) << "the whole screen";
  EXPECT_EQ(Compare(home / "loaded.xwd", saved, kStartRegion), 0) << "the hero at his place";
}

// A save the player's savegame folder cannot take (a file stands where the
// folder would be made, which no rights get round) says so in the player's
// message box (logged here, where the boxes are off) with the file and the
// reason, and the game goes on: the harbour comes back.
TEST_F(PlayerDemoTest, ASaveThatCannotBeWrittenSaysSoAndTheGameGoesOn) {
  fs::remove_all(SavegameFolder());
  { std::ofstream(SavegameFolder()) << "not a folder"; }
  Xdo(std::string("mousemove ") + kRest);
  Xdo("key F5");
  ASSERT_TRUE(WaitForScreen("menu", Fixture("demo_savegame_menu.png"), kMenuButtonsRegion));
  Click(640, 205);  // the first slot
  Click(420, 595);  // Save
  Xdo(std::string("mousemove ") + kRest);
  const std::string box = "Message box \"The game was not saved\": The savegame " + SavegameFolder() +
                          "/savegame00.dat could not be written: the folder " + SavegameFolder() +
                          " could not be made.\nThe savegame saved there before is kept. The game goes on.";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (AllLogs().find(box) == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(AllLogs().find(box), std::string::npos) << AllLogs();
  EXPECT_TRUE(WaitForScreen("back", Fixture("demo_first_scene.png"), kQuayRegion));
  EXPECT_TRUE(fs::is_regular_file(SavegameFolder()));
}

}  // namespace
