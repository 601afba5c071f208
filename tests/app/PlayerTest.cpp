// The player program started as a child process: failures before the window,
// the log file option, and under Xvfb a whole run with its single-instance
// guard, a SIGTERM quit and the volumes written back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/StartupSettings.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/XvfbServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";

class PlayerTest : public ::testing::Test {
 protected:
  pid_t Start(const std::vector<std::string>& args, const std::string& program = PEL_PELPLAYER) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key == "XDG_CONFIG_HOME" || key == "XDG_DATA_HOME" || key == "ASAN_OPTIONS" || key == "HOME" ||
          key == "XDG_RUNTIME_DIR") {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + home.Path());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config"));
    env.push_back("XDG_DATA_HOME=" + (home / "data"));
    // A runtime folder of its own: the single-instance lock of one test does
    // not meet players of tests running in parallel.
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime"));
    env.push_back("PEL_NO_MESSAGE_BOXES=1");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X and D-Bus libraries keep what they allocate
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The exit code, or -1000 when the child did not end in time (it is killed).
  int Wait(pid_t pid, int seconds = 60) {
    for (int i = 0; i < seconds * 50; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1000;
  }
  // Every messages.log below the per-user folders, concatenated.
  std::string AllLogs() {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(home.Path())) {
      if (entry.path().filename() == "messages.log") text += ReadBytes(entry.path().string());
    }
    return text;
  }
  bool WaitForLog(const std::string& text, int seconds = 60) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (AllLogs().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Pack() {
    const std::string out = games / "demo.pel";
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                                "/tests/fixtures/make_pel3.py\" --pack \"" + out + "\" --password \"" +
                                ToUtf8(std::u16string(kDefaultPackagePassword)) + "\" \"" + kProject + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }

  TTestTempDir home;
  TTestTempDir games;
};

TEST_F(PlayerTest, MissingGameEndsWithMinusOne) {
  const std::string missing = games / "missing.pel";
  EXPECT_EQ(Wait(Start({"-w", missing})), 255);
  const std::string log = AllLogs();
  const size_t failed = log.find("Loading game from file '" + missing + "' failed!");
  EXPECT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("Init failed, could not load game", failed), std::string::npos);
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

// A click in the window reaches the game control's mouse handler through
// the main-loop iteration.
TEST_F(PlayerTest, AClickInTheWindowReachesTheMouseHandler) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const pid_t player = Start({"-w", Pack()});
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
// compared with the kept reference within a tolerance.
TEST_F(PlayerTest, DemoShowsItsLoadingScreen) {
  TXvfbServer xvfb;
  std::string error;
  const std::string program = TXvfbServer::FindProgram();
  if (program.empty() || !xvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const std::string demo = std::string(PEL_TEST_BINARY_DIR) + "/../demo/demo.pel";
  ASSERT_TRUE(fs::exists(demo)) << demo;

  const pid_t player = Start({"-w", demo});
  ASSERT_TRUE(WaitForLog("Time needed for loading game: ")) << AllLogs();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a few presented frames
  const std::string dump = home / "screen.xwd";
  const std::string shot = home / "screen.png";
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  EXPECT_EQ(std::system(("xwd -root -silent -display " + display + " -out \"" + dump + "\"").c_str()), 0)
      << "xwd (x11-apps) is needed";
  const std::string compare = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                              "/tests/fixtures/xwd_compare.py\" \"" + dump + "\" \"" + shot + "\" \"" +
                              PEL_TEST_SOURCE_DIR + "/tests/fixtures/loading_screen_320x240.png\"";
  EXPECT_EQ(std::system(compare.c_str()), 0) << "see " << shot;

  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

}  // namespace
