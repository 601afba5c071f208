// Movie fixtures and a stand-in for the main thread. The movies are made
// once per test program by Debian's ffmpeg command line (lavfi testsrc and
// sine) in one temporary folder; TMovieDriver answers the player's events
// and takes its pictures and sample frames as the display and audio output
// would, without drawing or sound; TQueuedPlayer is a player without
// threads whose queues a test fills itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/movie/MoviePlayer.h"
#include "tests/sound/SoundTestSupport.h"

namespace movietest {

using soundtest::Quoted;
using soundtest::Run;

inline bool Ffmpeg(const std::string& arguments) { return Run("ffmpeg -nostdin -loglevel error -y " + arguments); }

// "two.mkv": 2 s, 320x240, 25 fps intra-only MPEG-4 with a 440 Hz sine;
// "three.mkv": 1 s of the same picture, three audio tracks tagged "ger",
// "fre" and "eng" (streams 1, 2, 3) and an English SRT track muxed as ASS;
// "subtitles.mkv": that subtitle track alone; "sizes.ts": 1 s at 160x120,
// 1 s at 320x240 and the first second again (transport streams joined), 25
// fps each.
class TMovieFixtures {
 public:
  static const TMovieFixtures& Get() {
    static TMovieFixtures fixtures;
    return fixtures;
  }
  std::string operator/(const std::string& name) const { return mDir / name; }
  bool ok = false;

 private:
  TMovieFixtures() {
    const std::string srt = mDir / "text.srt";
    FILE* file = std::fopen(srt.c_str(), "w");
    if (!file) return;
    std::fputs("1\n00:00:00,100 --> 00:00:00,600\nHello\n\n2\n00:00:00,600 --> 00:00:00,900\nWorld\n\n", file);
    std::fclose(file);
    const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25";
    ok = Ffmpeg(picture +
                ":duration=2 -f lavfi -i sine=frequency=440:duration=2 -c:v mpeg4 -g 1 -q:v 5 -c:a pcm_s16le " +
                Quoted(mDir / "two.mkv")) &&
         Ffmpeg(picture +
                ":duration=1 -f lavfi -i sine=frequency=300:duration=1 -f lavfi -i sine=frequency=500:duration=1 "
                "-f lavfi -i sine=frequency=700:duration=1 -i " +
                Quoted(srt) +
                " -map 0 -map 1 -map 2 -map 3 -map 4 -c:v mpeg4 -g 1 -c:a pcm_s16le -c:s ass "
                "-metadata:s:a:0 language=ger -metadata:s:a:1 language=fre -metadata:s:a:2 language=eng "
                "-metadata:s:s:0 language=eng " +
                Quoted(mDir / "three.mkv")) &&
         Ffmpeg("-i " + Quoted(srt) + " -c:s ass " + Quoted(mDir / "subtitles.mkv")) &&
         Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg2video -g 5 " + Quoted(mDir / "a.ts")) &&
         Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg2video -g 5 " + Quoted(mDir / "b.ts")) &&
         Join({mDir / "b.ts", mDir / "a.ts", mDir / "b.ts"}, mDir / "sizes.ts");
  }
  static bool Join(const std::vector<std::string>& parts, const std::string& out) {
    std::string bytes;
    for (const std::string& part : parts) bytes += ReadBytes(part);
    WriteBytes(out, bytes);
    return !bytes.empty() && ReadBytes(out).size() == bytes.size();
  }
  TTestTempDir mDir;
};

// Opens the movie path; each owner stops and frees it.
struct TPlayerHolder {
  explicit TPlayerHolder(const std::string& path, bool loop = false, std::string audioLanguage = {},
                         std::string subtitleLanguage = {})
      : player(std::make_unique<TMoviePlayer>()) {
    player->loop = loop;
    player->audioLanguage = std::move(audioLanguage);
    player->subtitleLanguage = std::move(subtitleLanguage);
    started = MoviePlayerStart(player.get(), path.c_str()) != nullptr;
  }
  ~TPlayerHolder() { Stop(); }
  void Stop() {
    if (!stopped) MoviePlayerStop(player.get());
    stopped = true;
  }
  TMoviePlayer* operator->() const { return player.get(); }
  TMoviePlayer* get() const { return player.get(); }
  std::unique_ptr<TMoviePlayer> player;
  bool started = false;
  bool stopped = false;
};

// One main-thread pass at a time: events, then every due picture and
// sample frame (no timing: whatever is queued is taken at once).
class TMovieDriver {
 public:
  explicit TMovieDriver(TMoviePlayer* player) : mPlayer(player) {}

  bool takePictures = true;
  bool takeSamples = true;
  int pictureLimit = 1 << 30;  // pictures are taken up to this count
  int pictures = 0;            // pictures of the current serial shown
  int picturesAfterSeek = 0;   // of a serial newer than the one at the last MarkSeek
  double lastPicturePts = NAN;
  double firstPtsAfterSeek = NAN;
  double sampleSeconds = 0;
  bool quit = false;
  bool endSeenWithFramesLeft = false;

  void MarkSeek() {
    mSeekSerial = mPlayer->videoPackets.Serial();
    picturesAfterSeek = 0;
    firstPtsAfterSeek = NAN;
  }

  void Pass() {
    TMovieEvent event;
    while (MoviePopEvent(mPlayer, &event)) {
      if (event.type == kMovieEventAllocate) MovieAllocPicture(mPlayer);
      if (event.type == kMovieEventQuit) quit = true;
    }
    if (takePictures && !mPlayer->paused) TakePictures();
    if (takeSamples) {
      while (mPlayer->sampleQueue.Remaining() > 0) {
        TMovieFrame* frame = mPlayer->sampleQueue.Peek();
        if (frame->serial == mPlayer->audioPackets.Serial()) sampleSeconds += frame->duration;
        mPlayer->sampleQueue.Next();
      }
    }
    if (mPlayer->endOfFile && (mPlayer->pictureQueue.Remaining() > 0 || mPlayer->sampleQueue.Remaining() > 0))
      endSeenWithFramesLeft = true;
  }

  // Passes until the condition holds or the time is up (false).
  template <typename Condition>
  bool RunUntil(Condition condition, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      Pass();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  void TakePictures() {
    TMovieFrameQueue& queue = mPlayer->pictureQueue;
    while (queue.Remaining() > 0 && !mPlayer->paused && pictures < pictureLimit) {
      TMovieFrame* frame = queue.Peek();
      if (frame->serial == mPlayer->videoPackets.Serial()) {
        ++pictures;
        lastPicturePts = frame->pts;
        if (frame->serial > mSeekSerial) {
          if (picturesAfterSeek++ == 0) firstPtsAfterSeek = frame->pts;
        }
        queue.Next();
        // A single step shows one picture, then pauses again.
        if (mPlayer->singleStep && !mPlayer->paused) {
          MovieTogglePause(mPlayer);
          mPlayer->singleStep = 0;
        }
      } else {
        queue.Next();  // of an older stretch: never shown
      }
    }
  }

  TMoviePlayer* mPlayer;
  int mSeekSerial = 1 << 30;
};

// A picture as the video decoder queues it (without a picture frame).
inline void QueuePicture(TMoviePlayer& player, double pts, int serial) {
  TMovieFrame* slot = player.pictureQueue.PeekWritable();
  ASSERT_NE(slot, nullptr);
  slot->pts = pts;
  slot->duration = 0.04;
  slot->serial = serial;
  player.pictureQueue.Push();
}

// A player with open picture and subtitle queues and no threads, timed by
// its video clock.
struct TQueuedPlayer {
  TQueuedPlayer() {
    player.videoPackets.Init();
    player.subtitlePackets.Init();
    player.videoPackets.Start();
    player.subtitlePackets.Start();
    EXPECT_TRUE(player.pictureQueue.Init(&player.videoPackets, 3, true));
    EXPECT_TRUE(player.subtitleQueue.Init(&player.subtitlePackets, 16, false));
    player.videoClock.Init(&player.videoPackets.serial);
    player.externalClock.Init(nullptr);
    player.videoStreamIndex = 0;
    player.subtitleStreamIndex = 1;
    player.masterSync = EMovieSync::External;
    player.maxFrameDuration = 3600;
    player.streamsOpened = true;
    player.frameTimer = MovieNow() - 0.05;  // the first picture is due
  }
  ~TQueuedPlayer() { MoviePlayerStop(&player); }
  TMoviePlayer player;
};

}  // namespace movietest
