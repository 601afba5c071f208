// The movie player's input over outside bytes: the engine file behind the
// custom I/O, probing within the container whitelist, the stream choice
// (with language settings), the decoder threads and the read loop to the end
// of the input, with a main-thread stand-in that answers the picture
// allocations and takes every frame. Each input gets a bounded time before
// the player is stopped, as a movie closed while it plays.
extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "fuzz/FuzzSupport.h"
#include "sound/movie/MoviePlayer.h"

namespace {

constexpr auto kPlayTime = std::chrono::milliseconds(300);

// Takes whatever the threads made; false once the player asks to quit.
bool Pass(TMoviePlayer& player) {
  TMovieEvent event;
  bool quit = false;
  while (MoviePopEvent(&player, &event)) {
    fuzz::Check(event.player == &player, "an event names its player");
    if (event.type == kMovieEventAllocate) MovieAllocPicture(&player);
    if (event.type == kMovieEventQuit) quit = true;
  }
  while (player.pictureQueue.Remaining() > 0) {
    const TMovieFrame* frame = player.pictureQueue.Peek();
    fuzz::Check(!frame->picture || (frame->width > 0 && frame->height > 0), "a picture has a size");
    player.pictureQueue.Next();
  }
  while (player.sampleQueue.Remaining() > 0) player.sampleQueue.Next();
  while (player.subtitleQueue.Remaining() > 0) player.subtitleQueue.Next();
  return !quit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  static const fuzz::TScratchFile file("movie");
  if (!file.Write(data, size)) return 0;
  auto player = std::make_unique<TMoviePlayer>();
  // The first byte picks the language settings, so that the choice runs too.
  player->audioLanguage = size > 0 && (data[0] & 1) ? "deu" : "";
  player->subtitleLanguage = size > 0 && (data[0] & 2) ? "en" : "";
  if (!MoviePlayerStart(player.get(), file.Path().c_str())) return 0;
  const auto end = std::chrono::steady_clock::now() + kPlayTime;
  while (std::chrono::steady_clock::now() < end && Pass(*player) && !player->endOfFile)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  MoviePlayerStop(player.get());
  return 0;
}
