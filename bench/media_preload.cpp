// Background preloading: 300 PNG pictures (256 x 256, RGBA) decoded by the
// preload queue with 4 threads against 1 thread in the same run, alternating
// order (ratio = 4-thread time / 1-thread time; goal 0.4, a speed-up of at
// least 2.5 on 4 cores); and the main thread's time inside EnsureLoaded when
// it needs every picture in queue order while 4 threads decode. No renderer
// is installed: the work measured is the decoding and the hand-over.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Log.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"

namespace {

constexpr int kPictures = 300;
constexpr int kSide = 256;

struct TPictureSet {
  TPictureSet() {
    for (int i = 0; i < kPictures; ++i) {
      const std::string path = "/tmp/pel-bench-preload-" + std::to_string(i) + ".png";
      TPictureIO writer;
      writer.SetSize(kSide, kSide);
      if (!writer.Create(true)) continue;
      uint32_t noise = 7u + static_cast<uint32_t>(i);
      for (int y = 0; y < kSide; ++y) {
        uint8_t* p = writer.GetRow(y);
        for (int x = 0; x < kSide; ++x) {
          noise = noise * 1664525u + 1013904223u;
          p = writer.SetPixel(p, static_cast<uint8_t>(x + i), static_cast<uint8_t>(y),
                              static_cast<uint8_t>(noise >> 26), 255);
        }
      }
      (void)writer.SaveToFile(std::u16string(path.begin(), path.end()), false);
      auto picture = std::make_unique<TPictureIO>();
      picture->SetPath(TCompactString(path.c_str()));
      pictures.push_back(std::move(picture));
    }
  }
  std::vector<std::unique_ptr<TPictureIO>> pictures;
};

TPictureSet& Pictures() {
  SetLogLevel(-1);
  static TPictureSet set;
  return set;
}

// Queues every picture on `threads` preloaders and uploads until all are done.
void PreloadAll(int32_t threads) {
  TPreloadQueue queue;
  TProcessWide<TPreloadQueue>::Install(&queue);
  queue.StartThreads(threads, TPicturePreloader::kDefaultBlockSize);
  queue.Resume();
  auto& pictures = Pictures().pictures;
  for (auto& picture : pictures) queue.AddJob(picture.get());
  for (;;) {
    UploadFinishedPictures();
    bool done = true;
    for (auto& picture : pictures) done = done && picture->GetPreloadState() == 5;
    if (done) break;
    SDL_Delay(1);
  }
  queue.Shutdown();
  TProcessWide<TPreloadQueue>::Uninstall();
  for (auto& picture : pictures) picture->Unload();
}

// The pictures are written before anything is timed.
struct FourThreads {
  FourThreads() { Pictures(); }
  void operator()() { PreloadAll(4); }
};
struct OneThread {
  OneThread() { Pictures(); }
  void operator()() { PreloadAll(1); }
};

PEL_BENCH_RATIO(PreloadFourThreadsAgainstOne, 0.4, FourThreads, OneThread)->Unit(benchmark::kMillisecond);

void BM_EnsureLoadedWait(benchmark::State& state) {
  auto& pictures = Pictures().pictures;
  double waitedMs = 0;
  for (auto _ : state) {
    TPreloadQueue queue;
    TProcessWide<TPreloadQueue>::Install(&queue);
    queue.StartThreads(4, TPicturePreloader::kDefaultBlockSize);
    queue.Resume();
    for (auto& picture : pictures) queue.AddJob(picture.get());
    for (auto& picture : pictures) {
      const auto t0 = std::chrono::steady_clock::now();
      picture->EnsureLoaded(0);
      waitedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    queue.Shutdown();
    TProcessWide<TPreloadQueue>::Uninstall();
    for (auto& picture : pictures) picture->Unload();
  }
  state.counters["wait_ms"] = benchmark::Counter(waitedMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnsureLoadedWait)->Unit(benchmark::kMillisecond);

}  // namespace
