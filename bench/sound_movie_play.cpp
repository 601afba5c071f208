// MoviePlayRatio: a 10 s 1280x720 30 fps H.264 + AAC movie read, decoded and
// put on the screen as fast as it goes under Xvfb (Mesa llvmpipe): every
// picture allocated on the main thread, converted to colour on the decoder
// thread, uploaded and drawn (copied into the back buffer) through the
// renderer's video surface and presented, as the player presents each
// picture; every sample frame taken; against
// `ffmpeg -threads 0 -i FILE -pix_fmt rgb24 -f null -` on the same file,
// wall time, in the same run. Goal: at most 1.3.
//
// MovieRealTimeDrops: the same movie played once at its own pace, self-
// painting, through TPlayerMovie (no audio device: the samples are taken at
// the pace they would be heard); the late drops and pictures are reported
// as counters (the goal: no late drop).
extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchMovie.h"
#include "bench/BenchRatio.h"
#include "bench/LovePeer.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/PlayerMovie.h"

namespace {

const std::string& MoviePath() { return BenchMoviePath(); }

love_peer::TBenchWindow& Window() {
  static love_peer::TBenchWindow window;
  return window;
}

struct EngineMovie {
  EngineMovie() {
    MoviePath();
    Window();
  }
  void operator()() const {
    TGraphicsInterface* renderer = GetGraphicsInterface();
    auto player = std::make_unique<TMoviePlayer>();
    if (!renderer || !MoviePlayerStart(player.get(), MoviePath().c_str())) return;
    int pictures = 0;
    bool quit = false;
    while (!player->endOfFile && !quit) {
      TMovieEvent event;
      while (MoviePopEvent(player.get(), &event)) {
        if (event.type == kMovieEventAllocate) {
          MovieAllocPicture(player.get());
          const TMovieFrame* slot = player->pictureQueue.WriteSlot();
          if (!player->surface && slot->picture)
            player->surface = renderer->CreateVideoSurface(slot->width, slot->height, true);
        }
        quit |= event.type == kMovieEventQuit;
      }
      for (; player->pictureQueue.Remaining() > 0; ++pictures) {
        const TMovieFrame* picture = player->pictureQueue.Peek();
        if (picture->picture && player->surface) {
          renderer->BeginFrame(true, 0);
          const bool converted = picture->picture->format == AV_PIX_FMT_BGRA;
          if (converted) renderer->DrawVideoFrameBGRA(player->surface, picture->picture->data[0]);
          renderer->DrawVideoFrame(player->surface, converted ? nullptr : picture->picture->data[0], -1, -1, -2, -2,
                                   TColorBytes{255, 255, 255, 255});
          renderer->EndFrame(true, false);
        }
        player->pictureQueue.Next();
      }
      while (player->sampleQueue.Remaining() > 0) player->sampleQueue.Next();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MoviePlayerStop(player.get());
    if (player->surface) renderer->FreeVideoSurface(player->surface);
    if (pictures < 300) std::fprintf(stderr, "bench: only %d pictures\n", pictures);
    benchmark::DoNotOptimize(pictures);
  }
};

struct FfmpegRgbNull {
  void operator()() const {
    const std::string line =
        "ffmpeg -nostdin -loglevel error -threads 0 -i '" + MoviePath() + "' -pix_fmt rgb24 -f null -";
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
  }
};

void BM_MovieRealTimeDrops(benchmark::State& state) {
  MoviePath();
  if (!Window().Failure().empty()) {
    state.SkipWithError(Window().Failure().c_str());
    return;
  }
  int64_t late = 0, shown = 0;
  for (auto _ : state) {
    TPlayerMovie movie;
    movie.Init(true);
    if (!movie.Open(std::u16string(MoviePath().begin(), MoviePath().end()), {})) {
      state.SkipWithError("the movie did not open");
      return;
    }
    TMoviePlayer* player = movie.Player();
    int passes = 0;
    while (true) {
      late = player->lateDrops;
      if (!movie.Update()) break;
      ++passes;
    }
    shown = passes;
  }
  state.counters["late_drops"] = static_cast<double>(late);
  state.counters["passes"] = static_cast<double>(shown);
}

}  // namespace

PEL_BENCH_RATIO(MoviePlayRatio, 1.3, EngineMovie, FfmpegRgbNull)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_MovieRealTimeDrops)->Unit(benchmark::kMillisecond)->Iterations(1);
