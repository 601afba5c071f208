// Test helper: a private Xvfb server for tests that need an X display (the
// system clipboard). Xvfb picks a free display itself (-displayfd), so
// parallel test runs never collide; the server is killed when the helper goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

class TXvfbServer {
 public:
  TXvfbServer() = default;
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;
  ~TXvfbServer() { Stop(); }

  // The Xvfb program, or empty when it is not installed.
  static std::string FindProgram() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  // Starts the server and waits (at most 60 s: it starts slowly on a loaded
  // machine) until it names its display.
  // On success DISPLAY is set to it; `error` tells what went wrong otherwise.
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH of screen 0.
  bool Start(const std::string& program, std::string& error, const std::string& screen = "320x240x24") {
    int fds[2];
    if (pipe(fds) != 0) {
      error = "pipe failed";
      return false;
    }
    const std::string fdText = std::to_string(fds[1]);
    const char* argv[] = {program.c_str(), "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                          "-screen", "0", screen.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&mPid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      mPid = -1;
      error = "could not start " + program;
      return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[32];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
      error = "Xvfb did not report a display within 60 s";
      Stop();
      return false;
    }
    const char* old = std::getenv("DISPLAY");
    mHadDisplay = old != nullptr;
    if (old) mOldDisplay = old;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    mDisplaySet = true;
    return true;
  }

  void Stop() {
    if (mDisplaySet) {
      if (mHadDisplay)
        setenv("DISPLAY", mOldDisplay.c_str(), 1);
      else
        unsetenv("DISPLAY");
      mDisplaySet = false;
    }
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    for (int i = 0; i < 100; ++i) {  // up to 2 s, then kill hard
      if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
        mPid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

 private:
  pid_t mPid = -1;
  bool mDisplaySet = false;
  bool mHadDisplay = false;
  std::string mOldDisplay;
};

// Runs a test body with a private X display and SDL's video subsystem on the
// x11 driver; the environment is restored afterwards.
class TVideoDriverScope {
 public:
  TVideoDriverScope() {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    mHad = old != nullptr;
    if (old) mOld = old;
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  ~TVideoDriverScope() {
    if (mHad)
      setenv("SDL_VIDEODRIVER", mOld.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
  }
  TVideoDriverScope(const TVideoDriverScope&) = delete;
  TVideoDriverScope& operator=(const TVideoDriverScope&) = delete;

 private:
  bool mHad = false;
  std::string mOld;
};
