// Shared by the tests that run the player program as a child process
// (PlayerTest, PlayerDemoTest): its start with per-user folders of its own,
// waiting for its end and for its log lines, the demo's X screen and package,
// and dumps of the X screen compared by tests/fixtures/xwd_compare.py.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/XvfbServer.h"

extern char** environ;

namespace player_test {

// The small game of the player tests.
inline const std::string kProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";
// How long a test waits for an event of the player before it gives up:
// generous, for an ASan player on two loaded cores.
inline constexpr int kEventTimeoutSeconds = 120;

class TPlayerFixture : public ::testing::Test {
 protected:
  struct StartOptions {
    std::string program = PEL_PELPLAYER;
    std::vector<std::string> unset;  // variables of ours the player does not get
    std::vector<std::string> extra;  // KEY=VALUE entries added
    bool messageBoxes = false;
    std::string out = "/dev/null";  // the player's standard output
    std::string err;                // its standard error; empty: ours
    std::string cwd;                // its working directory; empty: ours
  };
  pid_t Start(const std::vector<std::string>& args, const std::string& program = PEL_PELPLAYER) {
    StartOptions options;
    options.program = program;
    return Start(args, options);
  }
  pid_t Start(const std::vector<std::string>& args, const StartOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key == "XDG_CONFIG_HOME" || key == "XDG_DATA_HOME" || key == "ASAN_OPTIONS" || key == "HOME" ||
          key == "XDG_RUNTIME_DIR" || std::find(options.unset.begin(), options.unset.end(), key) != options.unset.end()) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + home.Path());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config"));
    env.push_back("XDG_DATA_HOME=" + (home / "data"));
    // A runtime folder of its own: the single-instance lock of one test does
    // not meet players of tests running in parallel.
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime"));
    if (!options.messageBoxes) env.push_back("PEL_NO_MESSAGE_BOXES=1");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X and D-Bus libraries keep what they allocate
    // The tests that mean no display say so; the others start SDL without one.
    if (!std::getenv("SDL_VIDEODRIVER") && options.unset.empty()) env.push_back("SDL_VIDEODRIVER=dummy");
    env.insert(env.end(), options.extra.begin(), options.extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText = {options.program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.err.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), envp.data());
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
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

  // A 1280x720 X screen, as the demo's window needs, with SDL told to use
  // it; false when no X server could be started.
  static bool StartDemoScreen(TXvfbServer& xvfb, std::string& error) {
    const std::string program = TXvfbServer::FindProgram();
    if (program.empty() || !xvfb.Start(program, error, "1280x720x24")) return false;
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
  }
  static std::string DemoPackage() { return std::string(PEL_TEST_BINARY_DIR) + "/../demo/demo.pel"; }
  static std::string Fixture(const std::string& name) {
    return std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/" + name;
  }

  // The whole X screen dumped to `dump` (xwd, of x11-apps). Spawned rather
  // than run through a shell: a fork of the large sanitized test program
  // costs more than the dump, and the fade tests dump as fast as they can.
  static bool DumpScreen(const std::string& dump) {
    const char* display = std::getenv("DISPLAY");
    std::vector<std::string> argvText = {"xwd", "-root", "-silent", "-display", display ? display : "", "-out", dump};
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The bytes of a file, read in one piece.
  static std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fseek(file, 0, SEEK_END);
      const long size = std::ftell(file);
      std::fseek(file, 0, SEEK_SET);
      if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      }
      std::fclose(file);
    }
    return bytes;
  }
  // The exit code of xwd_compare.py: 0 when the dump (or its region
  // "X,Y,W,H") matches the reference, a kept PNG or another dump; 1 when it
  // differs; 2 on unreadable input. The dump's part is written to `shot`;
  // what the script says goes to `said`.
  static int CompareScreen(const std::string& dump, const std::string& shot, const std::string& reference,
                           const std::string& region = "", std::string* said = nullptr) {
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + Fixture("xwd_compare.py") + "\" \"" +
                                dump + "\" \"" + shot + "\" \"" + reference + "\"" +
                                (region.empty() ? "" : " --region " + region) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int status = ::pclose(pipe);
    if (said) *said = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TTestTempDir home;
  TTestTempDir games;
};

}  // namespace player_test
