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
// engine's frame medians over the median of LÖVE's. Beside it each side's
// CPU time a frame over all its threads (llvmpipe draws on threads of its
// own), which a loaded machine disturbs less than the wall time.
//
// PEL_BENCH_PAIRS sets the pairs per repetition (default 5; bench/LovePeer.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/LovePeer.h"
#include "media/pictures/PictureIO.h"

namespace {

using love_peer::kHeight;
using love_peer::kWidth;
using love_peer::Median;

constexpr int kWarmup = 10;

const std::string kPeer = std::string(PEL_BENCH_PEERS) + "/sprites";

// The positions of bench/peers/sprites/main.lua.
float SpriteX(int i, int frame) { return float((i * 37 + frame * 3) % (kWidth - 32)); }
float SpriteY(int i, int frame) { return float((i * 53 + frame * 2) % (kHeight - 32)); }

// The frame count of one run: about two seconds of LÖVE's frames.
int FramesFor(int sprites) { return sprites >= 10000 ? 40 : sprites >= 1000 ? 150 : 400; }

// Runs the LÖVE peer and answers the median of its frame times (ms), and
// in `cpuMs` its CPU time a frame (ms); 0 and `error` when it could not be
// run.
double RunLove(int sprites, int frames, double& cpuMs, std::string& error) {
  double cpu = -1;
  const double median = Median(love_peer::RunLove(
      kPeer, {std::to_string(sprites), std::to_string(frames), std::to_string(kWarmup)}, frames, error, &cpu));
  cpuMs = cpu / double(frames);
  return median;
}

// The engine's side: the window and the pictures, kept for the whole
// program.
class TEngineFrames {
 public:
  static TEngineFrames& Get() {
    static TEngineFrames frames;
    return frames;
  }
  const std::string& Failure() const { return mWindow.Failure(); }

  // The median frame time (ms) of `frames` frames of `sprites` sprites;
  // answers in `mainCpuMs` the main thread's CPU time a frame and in
  // `cpuMs` the process's (ms).
  double Run(int sprites, int frames, double& mainCpuMs, double& cpuMs) {
    while (int(mPictures.size()) < sprites) mPictures.push_back(std::make_unique<TPictureIO>(*mPictures.front()));
    TGraphicsInterface& renderer = mWindow.Renderer();
    std::vector<double> times;
    double main0 = 0, process0 = 0;
    auto last = std::chrono::steady_clock::now();
    const TColorBytes white;
    for (int frame = 0; frame < kWarmup + frames; ++frame) {
      if (frame == kWarmup) {
        main0 = love_peer::ThreadCpuMs();
        process0 = love_peer::ProcessCpuMs();
      }
      SDL_PumpEvents();
      renderer.BeginFrame(true, 0, EFrameEnd::kComposed);
      for (int i = 0; i < sprites; ++i)
        mPictures[size_t(i)]->Draw(TMatrix3::Translation(SpriteX(i, frame), SpriteY(i, frame)), 1.0f, white, 1.0f,
                                   nullptr);
      renderer.EndFrame(false, true);
      renderer.Present();
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    mainCpuMs = (love_peer::ThreadCpuMs() - main0) / double(frames);
    cpuMs = (love_peer::ProcessCpuMs() - process0) / double(frames);
    return Median(times);
  }

 private:
  TEngineFrames() {
    if (!mWindow.Failure().empty()) return;
    auto first = std::make_unique<TPictureIO>();
    first->SetPath(TCompactString((kPeer + "/sprite.png").c_str()));
    if (!first->EnsureLoaded(0)) {
      mWindow.Fail("bench/peers/sprites/sprite.png did not load");
      return;
    }
    mPictures.push_back(std::move(first));
  }
  ~TEngineFrames() { mPictures.clear(); }

  love_peer::TBenchWindow mWindow;
  std::vector<std::unique_ptr<TPictureIO>> mPictures;
};

void BM_LovePeerRatio(benchmark::State& state, int sprites, double goal) {
  TEngineFrames& engine = TEngineFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  const int frames = FramesFor(sprites);
  std::vector<double> ours, theirs, oursMainCpu, oursCpu, theirsCpu;
  std::string error;
  auto runEngine = [&] {
    double mainCpu = 0, cpu = 0;
    ours.push_back(engine.Run(sprites, frames, mainCpu, cpu));
    oursMainCpu.push_back(mainCpu);
    oursCpu.push_back(cpu);
  };
  for (auto _ : state) {
    for (int pair = 0; pair < love_peer::Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      if (engineFirst) runEngine();
      double cpu = 0;
      const double love = RunLove(sprites, frames, cpu, error);
      if (love <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(love);
      theirsCpu.push_back(cpu);
      if (!engineFirst) runEngine();
    }
  }
  const double engineMs = Median(ours), loveMs = Median(theirs);
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["engine_main_thread_cpu_ms_per_frame"] = Median(oursMainCpu);
  state.counters["engine_cpu_ms_per_frame"] = Median(oursCpu);
  state.counters["love_ms_per_frame"] = loveMs;
  state.counters["love_cpu_ms_per_frame"] = Median(theirsCpu);
  state.counters["cpu_ratio"] = Median(theirsCpu) > 0 ? Median(oursCpu) / Median(theirsCpu) : 0;
  state.counters["ratio"] = loveMs > 0 ? engineMs / loveMs : 0;
  state.counters["goal"] = goal;
  state.SetLabel("goal: ratio <= " + std::to_string(goal).substr(0, 3) + " (engine / LÖVE 11.4 wall time a frame)");
}

BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_1000, 1000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_10000, 10000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, EmptyFrameRatio, 0, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
