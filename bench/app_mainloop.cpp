// One pass of the game control's per-frame update with 1,000 running tweens
// and timers (500 looping variable tweens over mixed easing curves, 500
// timers that do not expire), against a plain loop that advances the same
// values directly. Both run in every iteration, in alternating order;
// ratio = update time / plain loop time. Goal: 2 or less.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/GameControl.h"
#include "game/Tween.h"
#include "bench/BenchRatio.h"
#include "foundation/Services.h"

namespace {

constexpr int kTweens = 500;
constexpr int kTimers = 500;
constexpr int32_t kFrameMs = 16;

class TStepClock final : public TFrameClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 1000;
};

// The same work without the game control: tween values and timer counts.
struct TPlainLoop {
  struct Value {
    double elapsed = 0, duration = 0, from = 0, to = 0, current = 0;
    EasingFunction easing = nullptr;
  };
  std::vector<Value> values;
  std::vector<double> delays;
  double sink = 0;

  TPlainLoop() {
    for (int i = 0; i < kTweens; ++i) {
      values.push_back(Value{0, 500.0 + i, 0, 100.0 + i, 0, EasingFunctionByNumber(i % kEasingCount)});
    }
    delays.assign(kTimers, 1e18);
  }
  void Frame() {
    for (Value& v : values) {
      const double step = kFrameMs < v.duration - v.elapsed ? kFrameMs : v.duration - v.elapsed;
      v.elapsed += step;
      v.current = v.from + (v.to - v.from) * v.easing(v.elapsed / v.duration);
      if (v.elapsed >= v.duration) {
        std::swap(v.from, v.to);
        v.elapsed = 0;
      }
      sink += v.current;
    }
    for (double& delay : delays) {
      delay -= kFrameMs;
      if (delay <= 0) sink += 1;
    }
    benchmark::DoNotOptimize(sink);
  }
};

struct TEngineLoop {
  TStepClock clock;
  TServices mSaved;
  std::unique_ptr<THGameControl> control;

  TEngineLoop() {
    mSaved = GetServices();
    TServices services = mSaved;
    services.frameClock = &clock;
    InstallServices(services);
    control = std::make_unique<THGameControl>();
    for (int i = 0; i < kTweens; ++i) {
      TTween tween;
      tween.Init(0.0, 100.0 + i, 500.0 + i, EasingFunctionByNumber(i % kEasingCount), true, true);
      control->AddVariableTween(tween, "value" + std::to_string(i));
    }
    for (int i = 0; i < kTimers; ++i) control->AddDelayedScript(1e18, "noop()");
    control->MainLoop();
  }
  ~TEngineLoop() {
    control.reset();
    InstallServices(mSaved);
  }
  void Frame() {
    clock.now += kFrameMs;
    control->MainLoop();
    benchmark::ClobberMemory();
  }
};

// BM_RatioAlternating calls them as functions.
struct TEngineFrame : TEngineLoop {
  void operator()() { Frame(); }
};
struct TPlainFrame : TPlainLoop {
  void operator()() { Frame(); }
};

void BM_MainLoopRatio(benchmark::State& state) { BM_RatioAlternating<TEngineFrame, TPlainFrame>(state, 2.0); }
BENCHMARK(BM_MainLoopRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
