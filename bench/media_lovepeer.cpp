// Whole frames against LÖVE 11.4 (Debian's `love`, run as a reference
// program, never linked): moving 32 × 32 sprites drawn the way a game draws
// them (TPictureIO::Draw with the object's transform), 1,000 and 10,000 a
// frame, and the empty frame. Both sides open a 1280 × 720 window without
// vsync on one private Xvfb with Mesa's llvmpipe, clear to black, draw the
// same picture (bench/peers/sprites/sprite.png) at the same positions and
// present (the engine's frames are begun as composed, as they end composed);
// each reports the wall time from one present to the next. The
// engine runs in this process, LÖVE as bench/peers/sprites; the two take
// turns (the order swapped every pair) and the ratio is the median of the
// engine's frame medians over the median of LÖVE's.
//
// PEL_BENCH_PAIRS sets the pairs per repetition (default 5).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Services.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "media/pictures/PictureIO.h"
#include "tests/foundation/XvfbServer.h"

extern char** environ;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmup = 10;

const std::string kPeer = std::string(PEL_BENCH_PEERS) + "/sprites";

// The positions of bench/peers/sprites/main.lua.
float SpriteX(int i, int frame) { return float((i * 37 + frame * 3) % (kWidth - 32)); }
float SpriteY(int i, int frame) { return float((i * 53 + frame * 2) % (kHeight - 32)); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int Pairs() {
  const char* text = std::getenv("PEL_BENCH_PAIRS");
  const int pairs = text ? std::atoi(text) : 5;
  return std::max(pairs, 1);
}

// The frame count of one run: about two seconds of LÖVE's frames.
int FramesFor(int sprites) { return sprites >= 10000 ? 40 : sprites >= 1000 ? 150 : 400; }

// Runs the LÖVE peer and answers the median of its frame times (ms); 0 and
// `error` when it could not be run.
double RunLove(int sprites, int frames, std::string& error) {
  int out[2];
  if (pipe(out) != 0) {
    error = "pipe failed";
    return 0;
  }
  const std::string a = std::to_string(sprites), b = std::to_string(frames), c = std::to_string(kWarmup);
  const char* argv[] = {"love", kPeer.c_str(), a.c_str(), b.c_str(), c.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "love", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    error = "LÖVE is not installed (Debian package love; scripts/setup.sh installs it)";
    return 0;
  }
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<double> times;
  std::istringstream lines(text);
  for (double t = 0; lines >> t;) times.push_back(t);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || int(times.size()) != frames) {
    error = "the LÖVE peer failed (run: love " + kPeer + " " + a + " " + b + " " + c + ")";
    return 0;
  }
  return Median(times);
}

// The engine's side: a window, the GL back end, the renderer and the
// pictures, kept for the whole program.
class TEngineFrames {
 public:
  static TEngineFrames& Get() {
    static TEngineFrames frames;
    return frames;
  }
  const std::string& Failure() const { return mFailure; }

  // The median frame time (ms) of `frames` frames of `sprites` sprites; adds
  // the main thread's CPU time of the run (ms) to `cpuMs`.
  double Run(int sprites, int frames, double& cpuMs) {
    while (int(mPictures.size()) < sprites) mPictures.push_back(std::make_unique<TPictureIO>(*mPictures.front()));
    std::vector<double> times;
    const double cpu0 = ThreadCpuMs();
    auto last = std::chrono::steady_clock::now();
    const TColorBytes white;
    for (int frame = 0; frame < kWarmup + frames; ++frame) {
      SDL_PumpEvents();
      mRenderer->BeginFrame(true, 0, EFrameEnd::kComposed);
      for (int i = 0; i < sprites; ++i)
        mPictures[size_t(i)]->Draw(TMatrix3::Translation(SpriteX(i, frame), SpriteY(i, frame)), 1.0f, white, 1.0f,
                                   nullptr);
      mRenderer->EndFrame(false, true);
      mRenderer->Present();
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    cpuMs += (ThreadCpuMs() - cpu0) / double(kWarmup + frames);
    return Median(times);
  }

 private:
  TEngineFrames() {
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
    TServices services = GetServices();
    services.rendererHooks.mainWindow = mWindow;
    InstallServices(services);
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
    auto first = std::make_unique<TPictureIO>();
    first->SetPath(TCompactString((kPeer + "/sprite.png").c_str()));
    if (!first->EnsureLoaded(0)) {
      mFailure = "bench/peers/sprites/sprite.png did not load";
      return;
    }
    mPictures.push_back(std::move(first));
  }

  ~TEngineFrames() {
    mPictures.clear();
    if (mRenderer) mRenderer->GetSpriteCache().Clear();
    TProcessWide<TGraphicsInterface>::Uninstall();
    mRenderer.reset();
    TProcessWide<TGraphicsSubSystem>::Uninstall();
    if (mContext) SDL_GL_DeleteContext(mContext);
    if (mWindow) SDL_DestroyWindow(mWindow);
    SDL_Quit();
    mServer.Stop();
  }

  TXvfbServer mServer;
  std::string mFailure;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  std::unique_ptr<TGraphicsInterface> mRenderer;
  std::vector<std::unique_ptr<TPictureIO>> mPictures;
};

void BM_LovePeerRatio(benchmark::State& state, int sprites, double goal) {
  TEngineFrames& engine = TEngineFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  const int frames = FramesFor(sprites);
  std::vector<double> ours, theirs;
  double cpuMs = 0;
  std::string error;
  for (auto _ : state) {
    for (int pair = 0; pair < Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      if (engineFirst) ours.push_back(engine.Run(sprites, frames, cpuMs));
      const double love = RunLove(sprites, frames, error);
      if (love <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(love);
      if (!engineFirst) ours.push_back(engine.Run(sprites, frames, cpuMs));
    }
  }
  const double engineMs = Median(ours), loveMs = Median(theirs);
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["engine_main_thread_cpu_ms_per_frame"] = ours.empty() ? 0 : cpuMs / double(ours.size());
  state.counters["love_ms_per_frame"] = loveMs;
  state.counters["ratio"] = loveMs > 0 ? engineMs / loveMs : 0;
  state.counters["goal"] = goal;
  state.SetLabel("goal: ratio <= " + std::to_string(goal).substr(0, 3) + " (engine / LÖVE 11.4 wall time a frame)");
}

BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_1000, 1000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_10000, 10000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, EmptyFrameRatio, 0, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
