// peltool movie FILE [--audio-language L] [--subtitle-language L] [--frames N]
//
// Opens a movie as the player does (its read thread, the stream choice with
// the language settings, a decoder thread per stream) and prints the chosen
// streams, each with its language tag ("-" for none, index -1 when there is
// no such stream):
//   video I
//   audio I LANG
//   subtitle I LANG
//   duration S
// then decodes N pictures (1 unless given; fewer when the movie ends first)
// and prints "pictures N WxH" with the size of the last one. A movie that
// does not open exits 1 with the player's log line on standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "Command.h"
#include "foundation/Log.h"
#include "sound/movie/MoviePlayer.h"

namespace {

constexpr int kTimeoutMs = 30000;

const char* LanguageOf(const TMoviePlayer& player, int streamIndex) {
  if (streamIndex < 0 || !player.input) return "-";
  const AVDictionaryEntry* entry = av_dict_get(player.input->streams[streamIndex]->metadata, "language", nullptr, 0);
  return entry && entry->value && *entry->value ? entry->value : "-";
}

// One pass of the main thread without drawing: answers the events and takes
// every queued picture and sample frame. False once the player quits.
struct TTaken {
  int pictures = 0;
  int samples = 0;
  int width = 0;
  int height = 0;
};

bool Pass(TMoviePlayer& player, TTaken& taken) {
  TMovieEvent event;
  bool quit = false;
  while (MoviePopEvent(&player, &event)) {
    if (event.type == kMovieEventAllocate) MovieAllocPicture(&player);
    if (event.type == kMovieEventQuit) quit = true;
  }
  while (player.pictureQueue.Remaining() > 0) {
    TMovieFrame* frame = player.pictureQueue.Peek();
    if (frame->serial == player.videoPackets.Serial()) {
      ++taken.pictures;
      taken.width = frame->width;
      taken.height = frame->height;
    }
    player.pictureQueue.Next();
  }
  for (; player.sampleQueue.Remaining() > 0; ++taken.samples) player.sampleQueue.Next();
  while (player.subtitleQueue.Remaining() > 0) player.subtitleQueue.Next();
  return !quit;
}

int RunMovie(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string audioLanguage, subtitleLanguage, frames = "1";
  TakeOption(args, "--audio-language", audioLanguage);
  TakeOption(args, "--subtitle-language", subtitleLanguage);
  TakeOption(args, "--frames", frames);
  const int wanted = std::atoi(frames.c_str());
  if (args.size() != 1 || wanted < 0) {
    std::fprintf(stderr, "usage: peltool movie FILE [--audio-language L] [--subtitle-language L] [--frames N]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);
  av_log_set_level(AV_LOG_ERROR);

  auto player = std::make_unique<TMoviePlayer>();
  player->audioLanguage = audioLanguage;
  player->subtitleLanguage = subtitleLanguage;
  if (!MoviePlayerStart(player.get(), args[0].c_str())) {
    std::fprintf(stderr, "peltool: cannot start the movie player (out of memory or threads)\n");
    return 1;
  }
  TTaken taken;
  bool running = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  // Every chosen stream is open once the first frame arrives: the read
  // thread opens them all before it reads a packet.
  while (running && taken.pictures + taken.samples == 0 && !player->endOfFile &&
         std::chrono::steady_clock::now() < deadline) {
    running = Pass(*player, taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!running || (player->videoStreamIndex < 0 && player->audioStreamIndex < 0)) {
    MoviePlayerStop(player.get());
    std::fprintf(stderr, "peltool: %s does not open as a movie (see the log line above)\n", args[0].c_str());
    return 1;
  }
  const int video = player->videoStreamIndex, audio = player->audioStreamIndex;
  const int subtitle = player->subtitleStreamIndex;
  std::fprintf(out, "video %d\n", video);
  std::fprintf(out, "audio %d %s\n", audio, LanguageOf(*player, audio));
  std::fprintf(out, "subtitle %d %s\n", subtitle, LanguageOf(*player, subtitle));
  const int64_t duration = player->input->duration;
  std::fprintf(out, "duration %.3f\n", duration > 0 ? static_cast<double>(duration) / AV_TIME_BASE : 0.0);
  while (running && taken.pictures < wanted && video >= 0 && !player->endOfFile &&
         std::chrono::steady_clock::now() < deadline) {
    running = Pass(*player, taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MoviePlayerStop(player.get());
  std::fprintf(out, "pictures %d %dx%d\n", std::min(taken.pictures, wanted), taken.width, taken.height);
  std::fflush(out);
  return 0;
}

PeltoolCommand movieCommand{"movie", "FILE [--audio-language L] [--subtitle-language L] [--frames N]", RunMovie};

}  // namespace
