// Start-up time of the player: from the start of `pelplayer -w demo.pel` to
// its first presented frame (the "First frame presented" log line), against a
// minimal SDL2 + OpenGL program that opens the same 1280×720 window and
// presents one cleared frame (this program, started with "--minimal-frame").
// Both are started as new processes, alternating, in the same run. Run under
// an X server (DISPLAY set; Xvfb with LIBGL_ALWAYS_SOFTWARE=1 works). Goal:
// at most 3×.
#include <SDL.h>
#include <SDL_opengl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"

extern char** environ;

namespace {
std::string gSelf;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool FileHas(const std::string& path, const char* text) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str().find(text) != std::string::npos;
}

// The player up to its first presented frame, then ended.
struct PlayerFirstFrame {
  std::string log = "/tmp/pel_bench_firstframe_" + std::to_string(getpid()) + ".log";
  void operator()() {
    std::remove(log.c_str());
    const pid_t pid = Spawn({PEL_PELPLAYER, "-w", "-lf", log, PEL_DEMO_PACKAGE});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FileHas(log, "First frame presented") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// The minimal program: started, window, one cleared frame presented, ended.
struct MinimalFirstFrame {
  void operator()() {
    const pid_t pid = Spawn({gSelf, "--minimal-frame"});
    ::waitpid(pid, nullptr, 0);
  }
};

int MinimalFrame() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
  if (!window) return 1;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetSwapInterval(1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  glFinish();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// Runs the minimal program when asked to, before the benchmark library
// sees the command line.
[[maybe_unused]] const bool kMinimalRun = [] {
  std::ifstream cmdline("/proc/self/cmdline");
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  gSelf = all.substr(0, all.find('\0'));
  if (all.find("--minimal-frame") != std::string::npos) std::_Exit(MinimalFrame());
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) gSelf.assign(path, static_cast<size_t>(n));
  return true;
}();
}  // namespace

PEL_BENCH_RATIO(StartToFirstFrame, 3.0, PlayerFirstFrame, MinimalFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
