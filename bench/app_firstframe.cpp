// Start-up time of the player, each side started as a new process,
// alternating, in the same run, on a private Xvfb with Mesa's llvmpipe:
//  - StartToFirstFrameRatio: from the start of `pelplayer -w demo.pel` to its
//    first presented frame (the "First frame presented" log line), against a
//    minimal SDL2 + OpenGL program that opens the same 1280×720 window and
//    presents one cleared frame (this program, started with
//    "--minimal-frame"); goal: at most 3×;
//  - StartToSceneFrameRatio: to the player's first presented frame of the
//    demo's scene (the "First scene frame presented" log line), against
//    LÖVE 11.4 starting a game of the same pictures (bench/peers/demo: it
//    loads every picture the demo's project names and its font, draws the
//    first scene and prints "first frame" once presented); goal: at most
//    1.5×.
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
#include "bench/LovePeer.h"
#include "tests/foundation/XvfbServer.h"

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

// The private X server of the run, started on first use; false (and the
// benchmark skipped) without one.
bool HaveDisplay(benchmark::State& state) {
  static TXvfbServer server;
  static std::string failure = [] {
    std::string error;
    const std::string program = TXvfbServer::FindProgram();
    if (program.empty()) return std::string("Xvfb is not installed (Debian package xvfb)");
    if (!server.Start(program, error, "1280x720x24")) return error;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return std::string();
  }();
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  return failure.empty();
}

// The player up to its log line `line`, then ended.
class TPlayerStart {
 public:
  TPlayerStart(benchmark::State& state, const char* line) : mLine(line) { HaveDisplay(state); }
  ~TPlayerStart() { std::remove(mLog.c_str()); }
  TPlayerStart(const TPlayerStart&) = delete;
  TPlayerStart& operator=(const TPlayerStart&) = delete;
  void operator()() {
    std::remove(mLog.c_str());
    const pid_t pid = Spawn({PEL_PELPLAYER, "-w", "-lf", mLog, PEL_DEMO_PACKAGE});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FileHas(mLog, mLine) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

 private:
  const char* mLine;
  std::string mLog = "/tmp/pel_bench_firstframe_" + std::to_string(getpid()) + ".log";
};
struct PlayerFirstFrame : TPlayerStart {
  explicit PlayerFirstFrame(benchmark::State& state) : TPlayerStart(state, "First frame presented") {}
};
struct PlayerFirstSceneFrame : TPlayerStart {
  explicit PlayerFirstSceneFrame(benchmark::State& state) : TPlayerStart(state, "First scene frame presented") {}
};

// LÖVE up to the line its peer game prints once the first frame is
// presented, then ended.
struct LoveFirstFrame {
  void operator()() {
    int out = -1;
    std::string error;
    const pid_t pid = love_peer::SpawnLove(std::string(PEL_BENCH_PEERS) + "/demo", {PEL_DEMO_SOURCE}, out, error);
    if (pid < 0) return;
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while (text.find("first frame\n") == std::string::npos && (got = read(out, buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(got));
    close(out);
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

PEL_BENCH_RATIO(StartToFirstFrameRatio, 3.0, PlayerFirstFrame, MinimalFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
PEL_BENCH_RATIO(StartToSceneFrameRatio, 1.5, PlayerFirstSceneFrame, LoveFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
