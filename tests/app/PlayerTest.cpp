// The player program started as a child process: failures before the window,
// the log file option, and under Xvfb a whole run with its single-instance
// guard, a SIGTERM quit and the volumes written back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ios>
#include <map>
#include <sstream>
#include <thread>

#include "app/CommandLine.h"
#include "app/Player.h"
#include "game/StartupSettings.h"
#include "foundation/NamedMutex.h"
#include "foundation/TextConvert.h"
#include "tests/app/PlayerTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

namespace {

namespace fs = std::filesystem;

using player_test::kEventTimeoutSeconds;
using player_test::kProject;
// A savegame number with no file: the game start fails to load it and the
// game stays at its loading screen.
constexpr char kMissingSavegame[] = "97";
// How often a test looks through the process table for a player's children.
constexpr auto kProcessLookPeriod = std::chrono::milliseconds(100);

class PlayerTest : public player_test::TPlayerFixture {
 protected:
  // The CPU time (s) of the process, all its threads, from /proc, and the
  // wall time (s) of two seconds of it.
  static void IdleCpu(pid_t process, double& used, double& wall) {
    const std::string stat = "/proc/" + std::to_string(process) + "/stat";
    const auto cpuSeconds = [&stat] {
      const std::string text = ReadBytes(stat);
      const size_t close = text.rfind(')');
      if (close == std::string::npos) return 0.0;
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      long long user = 0, system = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) system = std::atoll(field.c_str());
      }
      return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    used = cpuSeconds() - before;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::string Pack() {
    const std::string out = games / "demo.pel";
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                                "/tests/fixtures/make_pel3.py\" --pack \"" + out + "\" --password \"" +
                                ToUtf8(std::u16string(kDefaultPackagePassword)) + "\" \"" + kProject + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }

  // The living descendants of `root` whose command name is `name` (zombies
  // that are ours are reaped and not counted).
  static std::vector<pid_t> ProcessesNamed(const std::string& name, pid_t root) {
    struct Entry {
      pid_t parent;
      std::string name;
      char state;
    };
    std::map<pid_t, Entry> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string id = entry.path().filename().string();
      if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process that ends while its stat is read fails the read (ESRCH),
      // which the stream reports by throwing: it is gone, not counted.
      std::string stat;
      try {
        stat = ReadBytes(entry.path().string() + "/stat");
      } catch (const std::ios_base::failure&) {
        continue;
      }
      const size_t open = stat.find('(');
      const size_t close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
      Entry e{static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)), stat.substr(open + 1, close - open - 1),
              stat[close + 2]};
      all[static_cast<pid_t>(std::stoi(id))] = e;
    }
    std::vector<pid_t> found;
    for (const auto& [pid, e] : all) {
      if (e.name != name) continue;
      bool below = false;
      for (pid_t up = e.parent; up > 1 && !below; up = all.count(up) ? all[up].parent : 0) below = up == root;
      if (!below) continue;
      if (e.state == 'Z') {
        if (e.parent == ::getpid()) ::waitpid(pid, nullptr, WNOHANG);
        continue;
      }
      found.push_back(pid);
    }
    return found;
  }

};

TEST_F(PlayerTest, MissingGameEndsWithMinusOne) {
  const std::string missing = games / "missing.pel";
  EXPECT_EQ(Wait(Start({"-w", missing})), 255);
  const std::string log = AllLogs();
  const size_t failed = log.find("Loading game from file '" + missing + "' failed!");
  EXPECT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("Init failed, could not load game", failed), std::string::npos);
}

// ---- what a new user meets first ----

TEST_F(PlayerTest, HelpListsEveryOptionAndEndsWithZero) {
  for (const char* ask : {"--help", "-h"}) {
    SCOPED_TRACE(ask);
    StartOptions options;
    options.out = home / "usage.txt";
    EXPECT_EQ(Wait(Start({"-w", ask}, options)), 0);
    const std::string usage = ReadBytes(options.out);
    EXPECT_EQ(usage.rfind("Usage: pelplayer [OPTION]... GAME\n", 0), 0u) << usage;
    for (const CmdLineEntryDesc* entry = CommandLineOptions; entry->kind != kCmdLineEnd; ++entry) {
      if (entry->kind == kCmdLineParam) continue;
      const std::string option = std::string("\n  -") + entry->shortName + (entry->kind == kCmdLineOption ? " VALUE " : " ");
      const size_t line = usage.find(option);
      EXPECT_NE(line, std::string::npos) << option;
      EXPECT_NE(usage.find(std::string(entry->longName) + ": " + entry->description, line), std::string::npos)
          << entry->shortName;
    }
    EXPECT_NE(usage.find("\n  -h, --help "), std::string::npos);
  }
  EXPECT_EQ(AllLogs(), "") << "asking for help starts nothing and empties no log";
}

TEST_F(PlayerTest, WithoutAGameFileItSaysSoAndHowToGiveOne) {
  StartOptions options;
  options.err = home / "err.txt";
  EXPECT_EQ(Wait(Start({"-w"}, options)), 255);
  const std::string log = AllLogs();
  EXPECT_NE(log.find("No game file was given."), std::string::npos) << log;
  EXPECT_NE(log.find("Start the player with the game file on its command line:\n  pelplayer [OPTION]... GAME\n"),
            std::string::npos);
  EXPECT_EQ(log.find("corrupted"), std::string::npos);
  EXPECT_EQ(log.find("Loading game from file"), std::string::npos);
  EXPECT_NE(ReadBytes(options.err).find("Usage: pelplayer [OPTION]... GAME\n"), std::string::npos);
}

TEST_F(PlayerTest, WithoutADisplayItSaysNoDisplayCouldBeOpened) {
  StartOptions options;
  options.unset = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
  EXPECT_EQ(Wait(Start({"-w", games / "missing.pel"}, options)), 255);
  const std::string log = AllLogs();
  EXPECT_NE(log.find("No display could be opened (DISPLAY is not set, WAYLAND_DISPLAY is not set)."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Init failed"), std::string::npos);
  EXPECT_EQ(log.find("Loading game from file"), std::string::npos);
}

// A game given by a relative path: every message shows Linux paths, the log
// a message names exists, and the game's log begins with the lines written
// before its folder was known.
TEST_F(PlayerTest, MessagesShowLinuxPathsAndTheGamesLogHoldsTheFirstLines) {
  WriteBytes(games / "small.ped", ReadBytes(kProject));
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // no window can open: the start fails after the preload
  const std::string relative = fs::relative(fs::path(games / "small.ped")).string();
  ASSERT_EQ(relative.find('/') != std::string::npos && relative[0] != '/', true) << relative;
  StartOptions options;
  options.out = home / "out.txt";
  EXPECT_EQ(Wait(Start({"-w", relative}, options)), 255);
  const std::string shown = ReadBytes(options.out);
  EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
  const size_t gamePath = shown.find("m_gamePath: /");
  ASSERT_NE(gamePath, std::string::npos) << shown;
  const size_t pathBegin = gamePath + std::string("m_gamePath: ").size();
  EXPECT_EQ(fs::path(shown.substr(pathBegin, shown.find('\n', pathBegin) - pathBegin)).lexically_normal(),
            fs::absolute(fs::path(games / "small.ped")).lexically_normal());

  const size_t named = shown.find("\nThe log is ");
  ASSERT_NE(named, std::string::npos) << shown;
  const size_t begin = named + std::string("\nThe log is ").size();
  const std::string logPath = shown.substr(begin, shown.find('\n', begin) - begin);
  ASSERT_TRUE(fs::is_regular_file(logPath)) << logPath;
  EXPECT_EQ(logPath.rfind(home / "data", 0), 0u) << "the game's own log: " << logPath;
  const std::string gameLog = ReadBytes(logPath);
  const size_t first = gameLog.find("m_gamePath: ");
  EXPECT_NE(first, std::string::npos) << gameLog;
  EXPECT_LT(first, gameLog.find("Time needed for preloading game: "));
  EXPECT_NE(gameLog.find("Init failed, could not load game"), std::string::npos);
}

// A save-path override holds the game's log: it begins with the lines
// written before the game was opened too.
TEST_F(PlayerTest, ASavePathHoldsTheWholeLog) {
  WriteBytes(games / "small.ped", ReadBytes(kProject));
  const std::string saves = home / "saves";
  EXPECT_EQ(Wait(Start({"-w", "-sp", saves, games / "small.ped"})), 255);
  const std::string log = ReadBytes(saves + "/messages.log");
  const size_t first = log.find("Serialization finished. Needed time: ");  // the preload's, before the move
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, log.find("Time needed for preloading game: "));
  EXPECT_NE(log.find("Init failed, could not load game"), std::string::npos);
}

// The refused second instance shows its box through a stand-in for zenity
// (the program SDL runs for the box) that stays until it is ended; SIGTERM
// ends the player and the box, and no process of either is left.
TEST_F(PlayerTest, ASecondInstanceEndsWithItsBoxOnSigtermAndLeavesNoProcess) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  fs::create_directories(home / "bin");
  WriteBytes(home / "bin/zenity", "#!/bin/sh\nexec sleep 300\n");
  fs::permissions(home / "bin/zenity", fs::perms::owner_all);
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // what the player leaves behind becomes ours

  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  TNamedMutex held = CreateNamedMutex(SingleInstanceName(PEL_PELPLAYER));
  ASSERT_TRUE(held.IsOpen());
  ASSERT_FALSE(held.AlreadyExists());

  StartOptions options;
  options.messageBoxes = true;
  options.unset = {"PATH"};
  options.extra = {"PATH=" + (home / "bin") + ":/usr/bin:/bin"};
  const pid_t player = Start({"-w", games / "any.pel"}, options);
  // The box is waited for, not timed: the time-out only guards against a
  // box that never comes (an ASan player on two loaded cores is slow). Each
  // look reads every process's stat: looked for calmly, so that the test
  // takes little of the cores the player needs.
  bool shown = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kEventTimeoutSeconds);
  while (!shown && std::chrono::steady_clock::now() < giveUp) {
    shown = !ProcessesNamed("sleep", player).empty();
    if (!shown) std::this_thread::sleep_for(kProcessLookPeriod);
  }
  EXPECT_TRUE(shown) << AllLogs();
  EXPECT_NE(AllLogs().find("Application is already running!"), std::string::npos);
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player, kEventTimeoutSeconds), 255);
  // The box's processes end with the player's; what is left was handed to us.
  std::vector<pid_t> left;
  const auto allGone = std::chrono::steady_clock::now() + std::chrono::seconds(kEventTimeoutSeconds);
  do {
    left = ProcessesNamed("sleep", ::getpid());
    const std::vector<pid_t> players = ProcessesNamed("pelplayer", ::getpid());
    left.insert(left.end(), players.begin(), players.end());
    if (!left.empty()) std::this_thread::sleep_for(kProcessLookPeriod);
  } while (!left.empty() && std::chrono::steady_clock::now() < allGone);
  EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the player";
  for (pid_t pid : left) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  held.Close();
  ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST_F(PlayerTest, LogFileOptionTakesEveryLineAndTheLogNeverMoves) {
  WriteBytes(games / "small.ped", ReadBytes(kProject));
  const std::string logFile = games / "run.log";
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // no window can open: the start fails after the preload
  EXPECT_EQ(Wait(Start({"-w", "-lf", logFile, games / "small.ped"})), 255);
  const std::string log = ReadBytes(logFile);
  EXPECT_NE(log.find("Time needed for preloading game: "), std::string::npos) << log;
  EXPECT_NE(log.find("Init failed, could not load game"), std::string::npos);
  EXPECT_EQ(AllLogs().find("Time needed for preloading game"), std::string::npos);
}

TEST_F(PlayerTest, RunsUnderXvfbOnceQuitsOnSigtermWritesTheVolumesAndReportsACrash) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const std::string package = Pack();

  const pid_t first = Start({"-w", package});
  ASSERT_TRUE(WaitForLog("Time needed for loading game: ")) << AllLogs();
  const std::string log = AllLogs();
  EXPECT_NE(log.find("Using GL Subsystem as fallback"), std::string::npos);
  EXPECT_NE(log.find("Time needed for preloading game: "), std::string::npos);

  // A second start of the same program by the same user is refused.
  EXPECT_EQ(Wait(Start({"-w", package})), 255);
  EXPECT_TRUE(WaitForLog("Application is already running!"));

  // A copy in another folder is another program and starts; a fake updater
  // next to it records the crash report it is handed on a SIGSEGV.
  const std::string copy = home / "elsewhere/pelplayer";
  fs::create_directories(home / "elsewhere");
  fs::copy_file(PEL_PELPLAYER, copy);
  fs::permissions(copy, fs::perms::owner_all);
  WriteBytes(home / "elsewhere/updater", "#!/bin/sh\necho \"$1\" > \"" + (home / "updater.out") + "\"\n");
  fs::permissions(home / "elsewhere/updater", fs::perms::owner_all);
  // Controller mappings in the per-user configuration folder (the log's
  // folder) are added once the game runs.
  std::string userFolder;
  for (const auto& entry : fs::recursive_directory_iterator(home.Path())) {
    if (entry.path().filename() == "messages.log") userFolder = entry.path().parent_path().string();
  }
  ASSERT_FALSE(userFolder.empty());
  WriteBytes(userFolder + "/gamecontrollerdb.txt", "# no mappings\n");
  const std::string copyLog = home / "copy.log";
  const pid_t other = Start({"-w", "-lf", copyLog, package}, copy);
  for (int i = 0; i < 1200 && ReadBytes(copyLog).find("Added Controller mappings from File ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string copyText = ReadBytes(copyLog);
  const size_t mappings = copyText.find("Added Controller mappings from File ");
  EXPECT_NE(mappings, std::string::npos) << copyText;
  EXPECT_EQ(copyText.find("gamecontrollerdb.txt", mappings), copyText.find('\n', mappings) - 20);
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the copy ended early";
  ::kill(other, SIGSEGV);
  int status = 0;
  ::waitpid(other, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  EXPECT_NE(ReadBytes(copyLog).find("Abnormal program termination. Saved dump file to '"), std::string::npos);
  for (int i = 0; i < 250 && ReadBytes(home / "updater.out").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string report = ReadBytes(home / "updater.out");
  EXPECT_NE(report.find("pnplayer.dmp"), std::string::npos) << report;
  if (report.size() > 1) {
    EXPECT_NE(ReadBytes(report.substr(0, report.size() - 1)).find("SIGSEGV"), std::string::npos);
  }

  ::kill(first, SIGTERM);
  EXPECT_EQ(Wait(first), 0);
  bool volumes = false;
  for (const auto& entry : fs::recursive_directory_iterator(home.Path())) {
    if (entry.path().filename() == "config.ini") {
      volumes = ReadBytes(entry.path().string()).find("GlobalVolume = 100\r\n") != std::string::npos;
    }
  }
  EXPECT_TRUE(volumes);
}

// Under Xvfb the buffer swap does not wait for a display refresh; the loop
// is paced instead, and the idle player costs a small share of one core: its
// CPU time (all threads, the software rasteriser's too) over two seconds of
// the loading screen in a small window, from /proc.
TEST_F(PlayerTest, TheIdlePlayersLoopCostsASmallShareOfACore) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const pid_t player = Start({"-w", "-r", "320x240", Pack()});
  ASSERT_TRUE(WaitForLog("First frame presented")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the start
  double used = 0, wall = 0;
  IdleCpu(player, used, wall);
  EXPECT_LT(used / wall, 0.5) << used << " s of CPU in " << wall << " s";
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// The demo's loading screen at 1280 × 720, left alone after loading: its
// frames draw nothing new, and the idle player stays well under half a core.
// The demo goes on to its first scene; started with a savegame that cannot
// be read (kMissingSavegame) it stays at its loading screen.
TEST_F(PlayerTest, TheIdleDemoAt1280x720CostsASmallShareOfACore) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  const std::string demo = DemoPackage();
  ASSERT_TRUE(fs::exists(demo)) << demo;
  const pid_t player = Start({"-w", "-r", "1280x720", "-s", kMissingSavegame, demo});
  ASSERT_TRUE(WaitForLog("Time needed for loading game: ")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double used = 0, wall = 0;
  IdleCpu(player, used, wall);
  EXPECT_LT(used / wall, 0.25) << used << " s of CPU in " << wall << " s";
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// The X display goes away under a running game (its seagull's skeleton
// playing): the player logs the loss and ends with status 1 at once. Xlib's
// own exit() ran the exit handlers, which deleted the skeleton cache before
// the running animations that release into it (a use after free).
TEST_F(PlayerTest, LosingTheDisplayEndsThePlayerAtOnceWithoutItsExitHandlers) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  const std::string demo = DemoPackage();
  ASSERT_TRUE(fs::exists(demo)) << demo;
  StartOptions options;
  options.err = home / "err.txt";
  const pid_t player = Start({"-w", demo}, options);
  ASSERT_TRUE(WaitForLog("First scene frame presented")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  xvfb.Stop();
  EXPECT_EQ(Wait(player), 1);
  const std::string err = ReadBytes(options.err);
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
  EXPECT_TRUE(WaitForLog("The connection to the X display was lost; the player ends.")) << AllLogs();
}

// A click in the window reaches the game control's mouse handler through
// the main-loop iteration.
TEST_F(PlayerTest, AClickInTheWindowReachesTheMouseHandler) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const pid_t player = Start({"-w", "-ll", "max", Pack()});  // the click's line is a debug line
  ASSERT_TRUE(WaitForLog("Time needed for loading game: ")) << AllLogs();
  // The window opens centred: the middle of the screen lies inside it.
  const std::string click =
      "xdotool mousemove $(xdotool getdisplaygeometry | awk '{print int($1/2), int($2/2)}') click 1";
  bool reached = false;
  for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
    EXPECT_EQ(std::system(click.c_str()), 0);
    // Press and release arrive in one iteration: only the release code (2 or 4) is dispatched.
    for (int i = 0; i < 40 && !reached; ++i) {
      const std::string log = AllLogs();
      reached = log.find("Mouse event 4 at (") != std::string::npos ||
                log.find("Mouse event 2 at (") != std::string::npos;
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_TRUE(reached) << AllLogs();
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}


// The demo's loading screen as X shows it: a dump of the 320×240 screen is
// compared with the kept reference within a tolerance (the game kept at its
// loading screen by a savegame that cannot be read).
TEST_F(PlayerTest, DemoShowsItsLoadingScreen) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const std::string demo = std::string(PEL_TEST_BINARY_DIR) + "/../demo/demo.pel";
  ASSERT_TRUE(fs::exists(demo)) << demo;

  const pid_t player = Start({"-w", "-s", kMissingSavegame, demo});
  ASSERT_TRUE(WaitForLog("Time needed for loading game: ")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a few presented frames
  const std::string dump = home / "screen.xwd";
  const std::string shot = home / "screen.png";
  EXPECT_TRUE(DumpScreen(dump)) << "xwd (x11-apps) is needed";
  std::string said;
  EXPECT_EQ(CompareScreen(dump, shot, Fixture("loading_screen_320x240.png"), "", &said), 0) << said;
  // The start-up timing's line for the scene: no scene frame yet.
  EXPECT_EQ(AllLogs().find("First scene frame presented"), std::string::npos);

  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// The demo's first scene as X shows it after loading: the loading screen is
// gone, a region of the screen is the background picture's own pixels
// (kept cropped from demo/gfx/harbour.png), and the region with the scene's
// boat matches the kept screenshot.
TEST_F(PlayerTest, DemoShowsItsFirstSceneWithItsObject) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  const std::string demo = DemoPackage();
  ASSERT_TRUE(fs::exists(demo)) << demo;

  const pid_t player = Start({"-w", demo});
  // The scene's first frame, not only the end of the load: on a loaded
  // machine the scene may come well after it.
  ASSERT_TRUE(WaitForLog("First scene frame presented")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a few presented frames
  const std::string dump = home / "scene.xwd";
  EXPECT_TRUE(DumpScreen(dump)) << "xwd (x11-apps) is needed";
  std::string said;
  EXPECT_EQ(CompareScreen(dump, home / "scene_background.png", Fixture("demo_harbour_background_region.png"),
                          "0,300,400,200", &said),
            0)
      << said;
  EXPECT_EQ(CompareScreen(dump, home / "scene_boat.png", Fixture("demo_harbour_boat_region.png"), "480,360,320,130",
                          &said),
            0)
      << said;
  // The start-up timing's line for the scene comes after the first frame's.
  const std::string log = AllLogs();
  EXPECT_LT(log.find("First frame presented"), log.find("First scene frame presented"));

  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// Once the player presents the demo's first scene, it shows it whole: the
// loading screen is gone and the screen is the kept picture of the harbour
// with its boat and the hero's command interface, its first command lit.
TEST_F(PlayerTest, DemoShowsItsFirstSceneWhole) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  const std::string demo = DemoPackage();
  ASSERT_TRUE(fs::exists(demo)) << demo;
  const std::string dump = home / "first.xwd";
  const std::string shot = home / "first.png";

  // The screen is dumped (quick) once the main loop presented the scene; the
  // comparison (slow) comes after. How long the start takes is a benchmark's
  // figure (bench/app_firstframe.cpp), not this test's.
  const pid_t player = Start({"-w", demo});
  ASSERT_TRUE(WaitForLog("First scene frame presented", kEventTimeoutSeconds)) << AllLogs();
  bool dumped = false;
  for (int i = 0; i < 50 && !dumped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dumped = DumpScreen(dump);
  }
  ASSERT_TRUE(dumped) << "the screen could not be dumped\n" << AllLogs();
  std::string said;
  EXPECT_EQ(CompareScreen(dump, shot, Fixture("demo_first_scene.png"), "", &said), 0)
      << "not the first scene: " << said;
  EXPECT_EQ(AllLogs().find("cannot be set up"), std::string::npos);

  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// The demo's package with 4 KiB in its middle changed, copied alone to a
// folder of its own (where the pictures it names are not beside it): the
// player says in a box that the game file is damaged or incomplete, how
// many files it could not read and what to do, and the game goes on (it
// showed a black screen without a word before).
TEST_F(PlayerTest, ADamagedPackageIsNamedInABoxAndThePlayerGoesOn) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ASSERT_TRUE(fs::exists(DemoPackage())) << DemoPackage();
  std::string bytes = ReadBytes(DemoPackage());
  ASSERT_GT(bytes.size(), 16384u);
  for (size_t i = 0; i < 4096; ++i) bytes[bytes.size() / 2 + i] = static_cast<char>(i * 37 + 11);
  fs::create_directories(home / "game");
  const std::string damaged = home / "game/demo.pel";
  WriteBytes(damaged, bytes);

  const pid_t player = Start({"-w", damaged});
  ASSERT_TRUE(WaitForLog("Message box \"Damaged game file\": The game file " + damaged +
                             " is damaged or incomplete: ",
                         kEventTimeoutSeconds))
      << AllLogs();
  const std::string log = AllLogs();
  EXPECT_NE(log.find("Get the game file again"), std::string::npos) << log;
  EXPECT_EQ(log.find("Message box", log.find("Message box") + 1), std::string::npos) << "one box";
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

// A game without characters is refused by its set-up: the line says why
// and the player ends with -1.
TEST_F(PlayerTest, AGameWithoutCharactersEndsWithMinusOne) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string project = ReadBytes(kProject);
  const std::string firstCharacter = "<GameFirstCharacter parentLink=\"F\" id=\"1\" tableId=\"0\" LinkAny=\"F\"/>";
  const std::string firstIsAScene = "<GameFirstCharacter parentLink=\"F\" id=\"1\" tableId=\"4\" LinkAny=\"F\"/>";
  ASSERT_NE(project.find(firstCharacter), std::string::npos);
  project.replace(project.find(firstCharacter), firstCharacter.size(), firstIsAScene);
  const size_t begin = project.find("<Characters ");
  const size_t end = project.find("</Characters>") + std::string("</Characters>").size();
  ASSERT_NE(begin, std::string::npos);
  project.erase(begin, end - begin);
  WriteBytes(games / "nobody.ped", project);

  EXPECT_EQ(Wait(Start({"-w", games / "nobody.ped"})), 255);
  const std::string log = AllLogs();
  const size_t refused = log.find("There must be at least one character for a valid game.");
  EXPECT_NE(refused, std::string::npos) << log;
  EXPECT_NE(log.find("Failed to initialize game.", refused), std::string::npos) << log;
}

}  // namespace

namespace {

// The player runs game scripts in the C++ build of Lua only (a Lua error
// unwinds our frames), with LuaSocket linked in: no other Lua library and no
// LuaSocket shared library is needed at run time.
TEST(PlayerLibraries, NeedsOnlyTheCxxBuildOfLua) {
  std::string out, err;
  ASSERT_EQ(storage_test::RunCommand("ldd \"" + std::string(PEL_PELPLAYER) + "\"", out, err), 0) << err;
  EXPECT_NE(out.find("liblua5.3-c++.so.0"), std::string::npos) << out;
  EXPECT_EQ(out.find("liblua5.3.so"), std::string::npos) << out;
  EXPECT_EQ(out.find("socket"), std::string::npos) << out;
  EXPECT_EQ(out.find("mime"), std::string::npos) << out;
}

}  // namespace
