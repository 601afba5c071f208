// Shared by the benchmarks that run against LÖVE 11.4 (Debian's
// `love`, run as a reference program, never linked): a private Xvfb with
// Mesa's llvmpipe, a 1280 × 720 window without vsync opened as the player
// opens it with the GL back end and the renderer installed over it, and the
// run of a peer game of bench/peers/ that prints its frame times.
#pragma once

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/foundation/XvfbServer.h"

extern char** environ;

namespace love_peer {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
// The calling thread's CPU time, and the whole process's over all its
// threads (llvmpipe draws on threads of its own), in ms.
inline double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// PEL_BENCH_PAIRS: the engine/LÖVE pairs per repetition (default 5).
inline int Pairs() {
  const char* text = std::getenv("PEL_BENCH_PAIRS");
  const int pairs = text ? std::atoi(text) : 5;
  return std::max(pairs, 1);
}

// Starts `love GAME ARGS...` with its standard output on a pipe whose
// reading end goes to `out` (its errors are dropped); -1 and `error` when it
// could not be started.
inline pid_t SpawnLove(const std::string& game, const std::vector<std::string>& args, int& out, std::string& error) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    return -1;
  }
  std::vector<const char*> argv{"love", game.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "love", &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    error = "LÖVE is not installed (Debian package love; scripts/setup.sh installs it)";
    return -1;
  }
  out = fds[0];
  return pid;
}

// Runs `love GAME ARGS...` and answers the numbers it printed, one a line,
// and in `cpuMs` (when given) the CPU time of the "cpu" line after them;
// empty and `error` when it could not be run or printed other than
// `expected` numbers.
inline std::vector<double> RunLove(const std::string& game, const std::vector<std::string>& args, int expected,
                                   std::string& error, double* cpuMs = nullptr) {
  int out = -1;
  const pid_t pid = SpawnLove(game, args, out, error);
  if (pid < 0) return {};
  std::string command = "love " + game;
  for (const std::string& a : args) command += " " + a;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<double> values;
  std::istringstream lines(text);
  for (double t = 0; lines >> t;) values.push_back(t);
  lines.clear();
  std::string word;
  double cpu = -1;
  if (!(lines >> word >> cpu) || word != "cpu") cpu = -1;
  if (cpuMs) *cpuMs = cpu;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || int(values.size()) != expected || (cpuMs && cpu < 0)) {
    error = "the LÖVE peer failed (run: " + command + ")";
    return {};
  }
  return values;
}

// The engine's window on a private Xvfb: the GL back end and the renderer
// installed process-wide, kept for the whole program. Failure() names what
// did not start.
class TBenchWindow {
 public:
  TBenchWindow() {
    SetLogLevel(-1);  // the log goes to standard output, where the results go
    const std::string program = TXvfbServer::FindProgram();
    if (program.empty()) {
      mFailure = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    if (!mServer.Start(program, mFailure, "1280x720x24")) return;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      mFailure = std::string("SDL video failed: ") + SDL_GetError();
      return;
    }
    // As the player opens its window.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    mWindow = SDL_CreateWindow("pellucine bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    mContext = mWindow ? SDL_GL_CreateContext(mWindow) : nullptr;
    if (!mContext) {
      mFailure = std::string("no OpenGL window: ") + SDL_GetError();
      return;
    }
    TProcessWide<TGraphicsSubSystem>::Install(std::make_unique<TGraphicsSubSystemGL>());
    SetMainWindow(mWindow);
    mRenderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(kWidth, kHeight));
    TProcessWide<TGraphicsInterface>::Install(mRenderer.get());
    TSize render(kWidth, kHeight);
    TRect viewport;
    if (!mRenderer->Init(TSize(kWidth, kHeight), render, viewport)) {
      mFailure = "the renderer did not initialise";
      return;
    }
    SDL_GL_SetSwapInterval(0);
    GetGraphicsSubSystem()->SetSize(kWidth, kHeight, false);
  }
  // The owner releases its pictures first (ReleasePictures).
  ~TBenchWindow() {
    if (mRenderer) mRenderer->GetSpriteCache().Clear();
    TProcessWide<TGraphicsInterface>::Uninstall();
    mRenderer.reset();
    TProcessWide<TGraphicsSubSystem>::Uninstall();
    if (mContext) SDL_GL_DeleteContext(mContext);
    if (mWindow) SDL_DestroyWindow(mWindow);
    SDL_Quit();
    mServer.Stop();
  }
  TBenchWindow(const TBenchWindow&) = delete;
  TBenchWindow& operator=(const TBenchWindow&) = delete;

  const std::string& Failure() const { return mFailure; }
  void Fail(std::string failure) { mFailure = std::move(failure); }
  TGraphicsInterface& Renderer() { return *mRenderer; }

 private:
  TXvfbServer mServer;
  std::string mFailure;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  std::unique_ptr<TGraphicsInterface> mRenderer;
};

}  // namespace love_peer
