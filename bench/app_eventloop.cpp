// One main-loop iteration that takes 100 queued events (motion, buttons,
// wheel, keys) with a target that does nothing, against SDL's own pump of
// the same events (SDL_PumpEvents and SDL_PollEvent until empty). Both push
// their events first and run in every iteration, in alternating order;
// ratio = iteration time / pump time. Goal: 2 or less.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/MainLoopIteration.h"
#include "bench/BenchRatio.h"

namespace {

constexpr int kEvents = 100;

class TIdleTarget final : public TMainLoopTarget {
 public:
  TSize GameSize() override { return TSize(640, 480); }
  TRect Viewport() override { return TRect(0, 0, 1280, 960); }
  int32_t HoldTime() override { return 500; }
  void Shutdown() override {}
};

std::vector<SDL_Event> MakeEvents() {
  std::vector<SDL_Event> events;
  for (int i = 0; i < kEvents; ++i) {
    SDL_Event event{};
    switch (i % 5) {
      case 0:
      case 1:
        event.type = SDL_MOUSEMOTION;
        event.motion.x = (i * 37) % 1400;
        event.motion.y = (i * 53) % 1000;
        break;
      case 2:
        event.type = (i / 5) % 2 ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = 1;
        break;
      case 3:
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = (i / 5) % 2 ? 1 : -1;
        break;
      default:
        event.type = (i / 5) % 2 ? SDL_KEYUP : SDL_KEYDOWN;
        event.key.keysym.sym = SDLK_a;
        break;
    }
    events.push_back(event);
  }
  return events;
}

struct TSdl {
  TSdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
  }
  TIdleTarget target;
  TProcessWideScope<TMainLoop> loop{&target};
  std::vector<SDL_Event> events = MakeEvents();
  void PushAll() {
    for (SDL_Event& event : events) SDL_PushEvent(&event);
  }
};
TSdl& Sdl() {
  static TSdl sdl;
  return sdl;
}

struct TIteration {
  void operator()() {
    Sdl().PushAll();
    MainLoopIteration();
    benchmark::DoNotOptimize(MainLoopState().mousePosition);
  }
};

struct TSdlPump {
  void operator()() {
    Sdl().PushAll();
    SDL_PumpEvents();
    SDL_Event event;
    int32_t sum = 0;
    while (SDL_PollEvent(&event)) sum += static_cast<int32_t>(event.type);
    benchmark::DoNotOptimize(sum);
  }
};

}  // namespace

PEL_BENCH_RATIO(MainLoopIteration100Events, 2.0, TIteration, TSdlPump)->Unit(benchmark::kMicrosecond);
