// MovieDecodeRatio: a 10 s 1280x720 30 fps H.264 + AAC movie (made by
// ffmpeg from lavfi testsrc and sine) read and decoded through the movie
// player's read and decoder threads, every picture and sample frame taken
// as soon as it is queued (no display timing), against
// `ffmpeg -threads 0 -i FILE -f null -` on the same file, wall time, in the
// same run. Goal: at most 1.1.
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
#include "sound/movie/MoviePlayer.h"

namespace {

const std::string& MoviePath() { return BenchMoviePath(); }

struct EngineMovie {
  EngineMovie() { MoviePath(); }  // made before the timing starts
  void operator()() const {
    auto player = std::make_unique<TMoviePlayer>();
    if (!MoviePlayerStart(player.get(), MoviePath().c_str())) return;
    int pictures = 0;
    bool quit = false;
    while (!player->endOfFile && !quit) {
      TMovieEvent event;
      while (MoviePopEvent(player.get(), &event)) {
        if (event.type == kMovieEventAllocate) MovieAllocPicture(player.get());
        quit |= event.type == kMovieEventQuit;
      }
      for (; player->pictureQueue.Remaining() > 0; ++pictures) player->pictureQueue.Next();
      while (player->sampleQueue.Remaining() > 0) player->sampleQueue.Next();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MoviePlayerStop(player.get());
    if (pictures < 300) std::fprintf(stderr, "bench: only %d pictures\n", pictures);
    benchmark::DoNotOptimize(pictures);
  }
};

struct FfmpegNull {
  void operator()() const {
    const std::string line = "ffmpeg -nostdin -loglevel error -threads 0 -i '" + MoviePath() + "' -f null -";
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
  }
};

}  // namespace

PEL_BENCH_RATIO(MovieDecodeRatio, 1.1, EngineMovie, FfmpegNull)->Unit(benchmark::kMillisecond)->Iterations(4);
