// The demo played from start to end as demo/WALKTHROUGH.md tells: watch
// the seagull flap its wings, walk round the crates, take the key, open the door with it, go through to the
// street, talk to the sailor and choose answers, save, walk to the street's
// right end so that the view scrolls, find the lighthouse keeper there, and
// load the savegame back (the shop window's movie and the chimney's smoke
// moving on the way). After each
// step the screen shows what the step must change, region by region.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/e2e/DemoScreenTest.h"
#include "tests/e2e/SoundCapture.h"
#include "tests/support/AudioCapture.h"

namespace {

// Regions of the 1280x720 screen.
constexpr TScreenRegion kCommandBar{0, 0, 1280, 96};  // the commands and the item window
constexpr TScreenRegion kScene{0, 96, 1280, 624};     // everything below the bar
constexpr TScreenRegion kDialog{40, 550, 340, 130};   // the three choices
constexpr TScreenRegion kSeagull{16, 497, 96, 76};    // the seagull on its bollard, wings up to down
constexpr TScreenRegion kKeeper{430, 420, 180, 200};
constexpr TScreenRegion kBoatPanel{1080, 96, 200, 56};  // the boat's Lua panel below the bar  // the keeper, at the street's right end
constexpr TScreenRegion kNotice{390, 150, 500, 400};  // the harbour notice, a Lua text scroll pane
// The street's house fronts between the chimney's smoke and the shop
// window: nothing there moves but the view.
constexpr TScreenRegion kStreetFronts{0, 180, 1280, 220};

// True once an X window is titled exactly `title` (the player's is the only
// one), waiting up to 10 s.
bool WindowTitled(const std::string& title) {
  const std::string search = "xdotool search --name '^" + title + "$' >/dev/null 2>&1";
  for (int i = 0; i < 200; ++i) {
    if (std::system(search.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class DemoPlayThrough : public TDemoScreenTest {
 protected:
  // The player's output goes to a wave file (OpenAL Soft's wave back end).
  void CaptureSound() {
    ASSERT_TRUE(WriteWaveBackEndConfig(home / "alsoft.conf", wave));
    playerEnvironment.push_back("ALSOFT_CONF=" + (home / "alsoft.conf"));
  }
  // The levels of `frequencies` in the last 250 ms window of the capture.
  std::vector<double> LastWindow(std::initializer_list<double> frequencies) {
    const e2e_sound::TCapture capture = e2e_sound::ReadCapture(wave);
    const std::vector<float> window = capture.Window(capture.Seconds() - 0.25, 0.25);
    std::vector<double> levels;
    for (double f : frequencies) levels.push_back(e2e_sound::Tone(window, f, capture.rate));
    return levels;
  }
  std::string wave = home / "capture.wav";

  // What `region` shows now, kept as Shown(name) to look at.
  static TScreenPicture Shot(const std::string& name, TScreenRegion region) {
    const TScreenPicture picture = TScreenPicture::Of(region);
    EXPECT_TRUE(picture.Keep(Shown(name))) << "the screen could not be read";
    return picture;
  }
  // True once `region` shows something other than `before` (an animation
  // that moves), within kSeeSeconds while the player runs; the change kept
  // as Shown(name). However slowly a loaded player draws, it moves on.
  bool SeeMoving(const std::string& name, TScreenRegion region, const TScreenPicture& before) {
    return WaitUntil([&] { return Shot(name, region) != before; }, kSeeSeconds);
  }
  // True once `region` has changed from `before` and then shown the same
  // picture for 1.5 s (a view that glided and stopped; under load the game
  // may draw only a few frames a second), within kSeeSeconds; the still
  // picture in `still`, kept as Shown(name).
  bool SeeMovingThenStill(const std::string& name, TScreenRegion region, const TScreenPicture& before,
                          TScreenPicture& still) {
    TScreenPicture last = before;
    auto since = Clock::now();
    return WaitUntil(
        [&] {
          const TScreenPicture now = TScreenPicture::Of(region);
          if (now != last) {
            last = now;
            since = Clock::now();
            return false;
          }
          if (now == before || Clock::now() - since < std::chrono::milliseconds(1500)) return false;
          still = now;
          return now.Keep(Shown(name));
        },
        kSeeSeconds);
  }
  // The shop window's looping movie: its picture changes (the stripes
  // drift once a second).
  void ExpectTheShopWindowMoving() {
    const TScreenRegion window{110, 400, 80, 56};
    EXPECT_TRUE(SeeMoving("shop_window_second", window, Shot("shop_window_first", window)))
        << "the shop window's movie moves";
  }
  // The chimney's smoke, a Lua particle system drawn in layer 0 (the view
  // at the street's left end): between two looks at the screen the picture
  // inside its box changes, the street round it (left, right and below; the
  // command bar is above) stays as it was.
  void ExpectTheSmokeRisingInsideItsBox() {
    const TScreenRegion box{520, 96, 105, 78};
    const TScreenRegion around[] = {{400, 96, 120, 160}, {625, 96, 120, 160}, {520, 174, 105, 82}};
    const TScreenPicture first = TScreenPicture::Of(kWholeScreen);
    TScreenPicture second;
    EXPECT_TRUE(WaitUntil(
        [&] {
          second = TScreenPicture::Of(kWholeScreen);
          return second.Cropped(box) != first.Cropped(box);
        },
        kSeeSeconds))
        << "the smoke rises";
    static_cast<void>(first.Cropped(box).Keep(Shown("smoke_first")));
    static_cast<void>(second.Cropped(box).Keep(Shown("smoke_second")));
    for (size_t i = 0; i < std::size(around); ++i) {
      const std::string name = "smoke_around_" + std::to_string(i);
      static_cast<void>(first.Cropped(around[i]).Keep(Shown(name + "_first")));
      static_cast<void>(second.Cropped(around[i]).Keep(Shown(name + "_second")));
      EXPECT_TRUE(first.Cropped(around[i]) == second.Cropped(around[i]))
          << "the street beside the smoke's box (" << around[i].Text() << ") stays as it was";
    }
  }

  // The levels of `frequencies` in the 250 ms window of the capture from
  // `from` seconds on (in steps of 125 ms) where the first is loudest.
  std::vector<double> Loudest(double from, std::initializer_list<double> frequencies) {
    const e2e_sound::TCapture capture = e2e_sound::ReadCapture(wave);
    std::vector<double> loudest;
    for (double t = std::max(0.0, from); t + 0.25 <= capture.Seconds(); t += 0.125) {
      const std::vector<float> window = capture.Window(t, 0.25);
      if (!loudest.empty() && e2e_sound::Tone(window, *frequencies.begin(), capture.rate) <= loudest[0]) continue;
      loudest.clear();
      for (double f : frequencies) loudest.push_back(e2e_sound::Tone(window, f, capture.rate));
    }
    return loudest;
  }
  // The seconds of the capture from `from` on in which `frequency` stands
  // 20 dB above `other`, counted in 125 ms steps of 250 ms windows.
  double SecondsDominating(double from, double frequency, double other) {
    const e2e_sound::TCapture capture = e2e_sound::ReadCapture(wave);
    double seconds = 0;
    for (double t = std::max(0.0, from); t + 0.25 <= capture.Seconds(); t += 0.125) {
      const std::vector<float> window = capture.Window(t, 0.25);
      const double level = e2e_sound::Tone(window, frequency, capture.rate);
      if (level > 0.01 && e2e_sound::Db(level, e2e_sound::Tone(window, other, capture.rate)) > 20.0) seconds += 0.125;
    }
    return seconds;
  }
  // Polls `done` every 100 ms for up to `seconds`, while the player runs.
  bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline && PlayerAlive()) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

TEST_F(DemoPlayThrough, FromTheHarbourThroughTheDoorToTheSailorSavingScrollingAndLoading) {
  CaptureSound();
  StartPlayer();

  // The harbour: the hero on the quay beside the key, Walk lit, no items.
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));
  ASSERT_TRUE(See("start_bar", kCommandBar, ERecord::AsLeft));
  // The demo's script names the window after the hero's scene.
  EXPECT_TRUE(WindowTitled("Harbour"));

  // Look at the boat twice: its Lua counts the looks and picks the line.
  LookAtTheBoatTwice();
  // L shows the boat's Lua panel (layer 1: a box and the count of looks)
  // and hides it again.
  Key("l");
  ASSERT_TRUE(See("boat_panel", kBoatPanel));
  Key("l");
  ASSERT_TRUE(See("boat_panel_hidden", kBoatPanel));
  // N opens the harbour notice over the scene (a Lua text scroll pane with
  // a scroll bar); the wheel scrolls its text three lines; a click on the
  // text closes it, and the hero stays where he is.
  Key("n");
  ASSERT_TRUE(See("notice_open", kNotice));
  Hover(600, 350);
  WheelDown();
  ASSERT_TRUE(See("notice_scrolled", kNotice));
  Click(600, 350);
  ASSERT_TRUE(See("notice_closed", kNotice));

  // The seagull on its bollard flaps its wings (a skeleton holding each of
  // four poses for 250 ms): its region shows the wings up, then down; under
  // the mouse its name follows the command.
  ASSERT_TRUE(See("seagull_wings_up", kSeagull, ERecord::AsLeft));
  ASSERT_TRUE(See("seagull_wings_down", kSeagull, ERecord::AsLeft));
  EXPECT_NE(ReadBytes(Shown("seagull_wings_up")), ReadBytes(Shown("seagull_wings_down"))) << "the wings moved";
  Hover(96, 557);
  ASSERT_TRUE(See("walk_seagull_text", {116, 525, 260, 66}));

  // Walking: to the right, then round the crates to their left.
  Click(900, 680);
  ASSERT_TRUE(See("walked_right", {800, 520, 200, 200}));
  Click(200, 615);
  ASSERT_TRUE(See("walked_round_the_crates", {120, 480, 820, 240}));
  // The harbour's music: its chord, 220 and 330 Hz, well above the street's.
  {
    const std::vector<double> level = LastWindow({220, 330, 262});
    EXPECT_GT(e2e_sound::Db(level[0], level[2]), 20.0) << level[0] << " " << level[2];
    EXPECT_GT(e2e_sound::Db(level[1], level[2]), 20.0) << level[1] << " " << level[2];
  }

  // Take, then the key: it goes from the quay into the first item slot.
  Click(480, 48);
  ASSERT_TRUE(See("take_lit", kCommandBar));
  Hover(558, 630);
  ASSERT_TRUE(See("take_key_text", {520, 600, 240, 70}));
  Click(558, 630);
  ASSERT_TRUE(See("key_taken_speech", {400, 495, 320, 40}));
  ASSERT_TRUE(See("key_in_the_item_window", kCommandBar, ERecord::AsLeft));
  ASSERT_TRUE(See("key_gone_from_the_quay", {480, 520, 220, 200}, ERecord::AsLeft));

  // Use, the key, the door: it opens and the key is used up.
  Click(660, 48);
  Click(830, 48);
  Hover(1100, 450);
  ASSERT_TRUE(See("use_key_with_door_text", {1000, 440, 280, 50}));
  const double beforeDoor = e2e_sound::ReadCapture(wave).Seconds();
  Click(1100, 450);
  ASSERT_TRUE(See("door_open_speech", {820, 410, 460, 35}));
  // The door's sound (a 1 kHz burst) in a 250 ms window after the click,
  // once the capture has it.
  {
    double loudest = 0, music = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const e2e_sound::TCapture capture = e2e_sound::ReadCapture(wave);
          for (double t = beforeDoor; t + 0.25 <= capture.Seconds(); t += 0.125)
            loudest = std::max(loudest, e2e_sound::Tone(capture.Window(t, 0.25), 1000, capture.rate));
          music = e2e_sound::Tone(capture.Window(beforeDoor - 0.25, 0.25), 1000, capture.rate);
          return e2e_sound::Db(loudest, music) > 20.0;
        },
        kSeeSeconds))
        << loudest << " " << music;
  }
  ASSERT_TRUE(See("door_open", {1040, 480, 140, 100}, ERecord::AsLeft));
  ASSERT_TRUE(See("key_used_up", kCommandBar, ERecord::AsLeft));

  // Through the open door: the street, the hero at its left, the sailor.
  Click(1100, 450);
  ASSERT_TRUE(See("street_arrival", {0, 530, 1280, 190}));
  EXPECT_TRUE(WindowTitled("Street"));
  ExpectTheShopWindowMoving();
  ExpectTheSmokeRisingInsideItsBox();
  // The street's music once the cross-fade is over: 262 and 392 Hz, the
  // harbour's 220 Hz faded away.
  {
    std::vector<double> level;
    EXPECT_TRUE(WaitUntil(
        [&] {
          level = LastWindow({262, 392, 220});
          return e2e_sound::Db(level[0], level[2]) > 20.0 && e2e_sound::Db(level[1], level[2]) > 20.0;
        },
        kSeeSeconds))
        << level[0] << " " << level[1] << " " << level[2];
  }

  // Use the sailor: the hero walks up to him and the dialog's choices show.
  Click(660, 48);
  Hover(1000, 560);
  ASSERT_TRUE(See("use_sailor_text", {980, 540, 300, 50}));
  Click(1000, 560);
  ASSERT_TRUE(See("ahoy_speech", {880, 455, 240, 40}));
  NextState();
  ASSERT_TRUE(See("dialog_choices", kDialog));
  ASSERT_TRUE(See("beside_the_sailor", {860, 500, 180, 130}, ERecord::AsLeft));

  // An answer: the sailor replies and the choices come back; Goodbye ends it.
  Click(120, 575);
  ASSERT_TRUE(See("who_are_you_speech", {800, 460, 200, 40}));
  NextState();
  ASSERT_TRUE(See("sailor_answer", {740, 455, 530, 40}));
  NextState();
  ASSERT_TRUE(See("dialog_choices_again", kDialog));
  Click(120, 655);
  ASSERT_TRUE(See("goodbye_speech", {820, 460, 160, 40}));
  NextState();
  ASSERT_TRUE(See("fair_winds_speech", {920, 455, 160, 40}));
  NextState();
  ASSERT_TRUE(See("dialog_over", {0, 540, 400, 180}));

  // F5, the first slot (a golden frame marks it), Save: back on the street,
  // the savegame written.
  Key("F5");
  ASSERT_TRUE(See("menu", {300, 40, 680, 600}));
  Click(640, 205);
  ASSERT_TRUE(See("first_slot_marked", {500, 100, 280, 460}));
  Click(420, 595);
  ASSERT_TRUE(See("saved_street", kScene));
  EXPECT_TRUE(std::filesystem::exists(home / "data/Pellucine/Pellucine Demo/Savegames/savegame00.dat"));

  // Near the right edge the view follows the hero, and walks to the right
  // take it to the street's end. Where a glide stops depends on the frames
  // the player draws meanwhile (the view's target follows the hero until he
  // is inside the dead zone, checked once a frame; a loaded player's frames
  // are few and its game clock slow), so it takes one walk on a free
  // machine and up to four under load. The house fronts, where only the
  // view moves anything, are checked: each walk moves them and they come to
  // rest, at last at the street's end. Then the hero walks back a little,
  // to a place of his own clear of the keeper and his name.
  TScreenPicture fronts = Shot("saved_fronts", kStreetFronts);
  const TScreenPicture rightEnd = Kept("street_right_end_fronts", kStreetFronts);
  std::string said;
  for (int walk = 1; walk <= 4 && !ShowsReference(fronts, rightEnd, said); ++walk) {
    Click(1250, 690);
    ASSERT_TRUE(SeeMovingThenStill("street_scrolled_fronts", kStreetFronts, fronts, fronts))
        << "walk " << walk << ": the view scrolled";
  }
  ASSERT_TRUE(See("street_right_end_fronts", kStreetFronts, ERecord::AsLeft));
  Click(900, 690);

  // The lighthouse keeper at the street's far end, a 3D figure: drawn, his
  // idle animation moving between two screenshots, his name under the
  // cursor.
  ASSERT_TRUE(See("keeper", kKeeper, ERecord::AsLeft));
  EXPECT_TRUE(SeeMoving("keeper_second", kKeeper, Shot("keeper_first", kKeeper))) << "the keeper's idle animation moves";
  Hover(555, 540);
  ASSERT_TRUE(See("keeper_name_text", {575, 522, 250, 40}));

  // F5, the first slot (showing the savegame's snapshot, no slot marked
  // until the click), Load: the street as it was saved, view and hero.
  Key("F5");
  ASSERT_TRUE(See("menu_with_savegame", {300, 40, 680, 600}));
  Click(640, 205);
  ASSERT_TRUE(See("savegame_slot_marked", {500, 100, 280, 460}));
  Click(640, 595);
  ASSERT_TRUE(See("loaded_street", kScene));

  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

// The first look at the boat plays its movie full screen: the player's
// input opening it (its log line) is the cue to pause it with space, so that
// its 4 s test card is on screen however slowly the screen is read; resumed
// for a second, its 880 Hz tone fills the capture (the harbour's music
// paused meanwhile). Paused again, the card stays: the movie has not ended,
// and Escape ends it at once: the harbour again, and the hero's line. Each step waits for what
// the player shows or plays, never for a span of time, so a slow machine
// reads the same.
TEST_F(DemoPlayThrough, TheBoatsMovieShowsItsCardAndToneAndEscapeEndsIt) {
  CaptureSound();
  StartPlayer();
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));
  const std::string opened = "from 'movies\\boat.mpg'";
  ASSERT_EQ(ReadBytes(Errors()).find(opened), std::string::npos);
  Click(300, 48);
  Click(640, 430);
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(Errors()).find(opened) != std::string::npos; }, 60))
      << "the boat's movie did not open";
  Key("space");
  ASSERT_TRUE(See("boat_movie_card", {160, 90, 960, 540}));
  // Resumed for a second and paused again, both keys sent by one xdotool
  // run: how much of the movie plays does not hang on how fast this test
  // gets to send the second key.
  const double resumed = e2e_sound::ReadCapture(wave).Seconds();
  Input("key space sleep 1 key space");
  // Its tone, 20 dB above the harbour's chord.
  ASSERT_TRUE(WaitUntil([&] { return SecondsDominating(resumed, 880, 220) >= 0.25; }, 60))
      << "no 880 Hz in the capture after the movie resumed";
  ASSERT_TRUE(See("boat_movie_card", {160, 90, 960, 540})) << "the movie ended before it was paused again";
  Key("Escape");
  ASSERT_TRUE(See("boat_first_look", {240, 420, 800, 90}));
  const std::vector<double> tone = Loudest(resumed, {880, 220, 330});
  ASSERT_EQ(tone.size(), 3u);
  EXPECT_GT(e2e_sound::Db(tone[0], tone[1]), 20.0) << tone[0] << " " << tone[1];
  EXPECT_GT(e2e_sound::Db(tone[0], tone[2]), 20.0) << tone[0] << " " << tone[2];
  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

// A Use clicked while the hero speaks runs to its end: Look at the key in
// the item window, and while he still says its line, Use the key on the
// door. The line ends while he walks; he walks on, and the door opens.
TEST_F(DemoPlayThrough, AUseClickedWhileTheHeroSpeaksOpensTheDoorAfterTheLineEnds) {
  StartPlayer();
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));
  Click(480, 48);
  Click(558, 630);
  ASSERT_TRUE(See("key_in_the_item_window", kCommandBar));
  Click(300, 48);
  Click(830, 48);
  const auto lineStart = Clock::now();
  ASSERT_TRUE(See("key_look_speech", {200, 495, 720, 40}));
  Click(660, 48);
  Click(830, 48);
  Hover(1100, 450);
  // The line (42 letters) runs for about 5.5 s, the walk to the door about
  // 2.5 s: clicked 3 s into the line, the walk outlasts it.
  std::this_thread::sleep_until(lineStart + std::chrono::seconds(3));
  Click(1100, 450);
  ASSERT_TRUE(See("door_open", {1040, 480, 140, 100}));
  ASSERT_TRUE(See("key_used_up", kCommandBar, ERecord::AsLeft));
  // The action text kept inside the screen at its right edge keeps its
  // last letter and that letter's outline.
  Hover(1100, 450);
  ASSERT_TRUE(See("walk_open_door_text", {1000, 440, 280, 50}));
  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

// The demo with its Lua (demo/scripts, made by tools/demo/make_scripts.py)
// beside its package, where the game's load looks for them: controller.lua's
// key "h" and its boat that sails once looked at, the plugin's action part
// on the door, and the scripts' look counter and the boat's place through a
// savegame: look twice, save, look again, load, look: the line counts 3
// looks, not 4.
TEST_F(DemoPlayThrough, TheDemosLuaSpeaksSailsKnocksAndKeepsItsCountInASavegame) {
  const std::filesystem::path folder = home / "game";
  std::filesystem::copy(std::string(PEL_TEST_SOURCE_DIR) + "/demo/scripts", folder,
                        std::filesystem::copy_options::recursive);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(DemoPackage()).parent_path())) {
    std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
  }
  package = (folder / "demo.pel").string();
  StartPlayer();
  ASSERT_TRUE(See("start_quay", {500, 480, 200, 180}));
  const TScreenRegion speech{240, 420, 800, 90};
  const TScreenRegion sail{380, 385, 520, 40};  // the boat's mast and sail, above any line
  Hover(640, 200);
  ASSERT_TRUE(See("lua_boat_at_anchor", sail, ERecord::AsLeft));
  Key("h");
  ASSERT_TRUE(See("lua_hello", speech));

  // Look at the boat where it lies (x), the line seen until it is gone;
  // `count`, when given, is the picture of the line's number alone (a
  // tolerance that takes a whole line would let one digit pass for another).
  const auto look = [&](const std::string& line, int x, const std::string& count = "") {
    Click(300, 48);
    Click(x, 430);
    ASSERT_TRUE(See(line, speech));
    if (!count.empty()) {
      ASSERT_TRUE(See(count, {770, 448, 26, 36}, ERecord::AsLeft));
    }
    Hover(640, 200);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(See("lua_speech_over", speech, ERecord::AsLeft));
  };
  // The boat sails 120 pixels off while the hero speaks, and stays there.
  look("lua_boat_first_look", 640);
  Hover(640, 200);
  ASSERT_TRUE(See("lua_boat_sailed", sail, ERecord::AsLeft));
  EXPECT_NE(ReadBytes(Shown("lua_boat_at_anchor")), ReadBytes(Shown("lua_boat_sailed"))) << "the boat moved";
  look("lua_boat_second_look", 520);

  Key("F5");
  ASSERT_TRUE(See("menu", {300, 40, 680, 600}));
  Click(640, 205);
  ASSERT_TRUE(See("first_slot_marked", {500, 100, 280, 460}));
  Click(420, 595);
  Hover(640, 200);
  ASSERT_TRUE(See("lua_boat_sailed", sail));
  EXPECT_TRUE(std::filesystem::exists(home / "data/Pellucine/Pellucine Demo/Savegames/savegame00.dat"));
  look("lua_boat_third_look", 520, "lua_count_3");

  Key("F5");
  ASSERT_TRUE(See("lua_menu_with_savegame", {300, 40, 680, 600}));
  Click(640, 205);
  Click(640, 595);
  Hover(640, 200);
  ASSERT_TRUE(See("lua_speech_over", speech));
  ASSERT_TRUE(See("lua_boat_sailed", sail));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the load's last frames take no clicks
  look("lua_boat_third_look", 520, "lua_count_3");

  // The door without the key: the plugin's Knock, then the line it picks.
  Click(660, 48);
  Click(1100, 450);
  ASSERT_TRUE(See("lua_knock_speech", {820, 410, 460, 35}));

  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

}  // namespace
