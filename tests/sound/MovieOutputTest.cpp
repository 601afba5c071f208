// The movie object, its audio output on the OpenAL loopback device, the
// subtitle text and the player's events. No renderer is installed: pictures
// are taken and timed as on screen, nothing is drawn.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/PasswordCipher.h"
#include "sound/SoundInterface.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/MovieSettings.h"
#include "sound/movie/PlayerMovie.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/MovieTestSupport.h"
#include "tests/support/AudioCapture.h"

namespace {

using movietest::Ffmpeg;
using movietest::QueuePicture;
using movietest::Quoted;
using movietest::TQueuedPlayer;

// Audio-only and audio-and-picture movies of a 1000 Hz tone (0.6 s).
class TAudioFixtures {
 public:
  // The first caller runs the encodes; later tests in the same process reuse the files and the
  // stored `ok`, so a failed encode shows up in every test that asserts it.
  static const TAudioFixtures& Get() {
    static TAudioFixtures fixtures;
    return fixtures;
  }
  std::u16string operator/(const std::string& name) const { return mDir.Wide(name); }
  bool ok = false;

 private:
  TAudioFixtures() {
    // Ends at `sample_rate=`, so whatever is appended has to start with the rate's digits, as in
    // "48000 -ac 2".
    const std::string tone = "-f lavfi -i sine=frequency=1000:duration=0.6:sample_rate=";
    // The chain stops at the first command that fails, so `ok` is true only when all five files
    // were made.
    ok = Ffmpeg(tone + "48000 -ac 2 -c:a aac " + Quoted(mDir / "fltp48.mkv")) &&
         Ffmpeg(tone + "48000 -ac 6 -c:a aac " + Quoted(mDir / "surround.mkv")) &&
         Ffmpeg(tone + "44100 -ac 1 -c:a pcm_s16le " + Quoted(mDir / "mono.mkv")) &&
         Ffmpeg(tone + "44100 -ac 2 -c:a pcm_s16le " + Quoted(mDir / "s16.mkv")) &&
         Ffmpeg(
             "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i "
             "sine=frequency=1000:duration=3 -c:v mpeg4 -g 1 -c:a pcm_s16le " +
             Quoted(mDir / "picture.mkv"));
  }
  TTestTempDir mDir;
};

// One captured stretch, split from interleaved stereo. `left` and `right` have equal lengths;
// `ended` tells that Update() returned false during it.
struct TPlayed {
  std::vector<float> left;
  std::vector<float> right;
  bool ended = false;
};

// Renders the loopback mix on a thread of its own, at about real time, as a
// device would, while the movie runs its passes (self-painting) until it
// ends or `ms` have passed.
TPlayed Play(TAudioCapture& capture, TPlayerMovie& movie, int ms, const std::function<void()>& eachPass = {}) {
  TPlayed played;
  // The two threads share `played` without a lock: the device thread appends to `left` and
  // `right`, this thread sets `ended`, and nobody reads the samples before the join. Only `stop`
  // is read and written concurrently, hence the atomic.
  std::atomic<bool> stop{false};
  std::thread device([&] {
    while (!stop) {
      // A 200th of a second of sound, followed by the matching 5 ms sleep. Rendering time comes on
      // top, so the device runs slightly slower than real time.
      const std::vector<float> mix = capture.Render(TAudioCapture::kRate / 200);
      for (size_t k = 0; k + 1 < mix.size(); k += 2) {
        played.left.push_back(mix[k]);
        played.right.push_back(mix[k + 1]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (eachPass) eachPass();
    // After Update() has returned false it isn't called again, but the loop still runs out the
    // full `ms`, so the capture includes what follows the end.
    if (!played.ended && !movie.Update()) played.ended = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Has to come before the join, which would otherwise wait forever on the device loop.
  stop = true;
  device.join();
  return played;
}

// Largest absolute sample in [from, to), with `to` cut to the capture's size. An empty range gives
// 0.
float Peak(const std::vector<float>& samples, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// The tone's frequency from the spans between rising zero crossings (a
// crossing of the tone, not of the noise around silence, is steep), those
// over 1.5 times the median left out: a machine too busy to feed the device
// in time leaves gaps of silence in the capture, which a count over the
// sounding part would take for a lower tone, while a wrong rate moves every
// span.
double Frequency(const std::vector<float>& samples) {
  std::vector<size_t> spans;
  // 0 stands for "no crossing yet": the first crossing only marks a start, and spans are counted
  // from the second on.
  size_t last = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    // At 44100 samples a second a 1000 Hz sine climbs by about 0.14 of its amplitude per sample at
    // zero, so the 0.002 step accepts tones louder than roughly 0.014 and passes over fainter
    // noise.
    if (samples[i - 1] < 0 && samples[i] >= 0 && samples[i] - samples[i - 1] > 0.002f) {
      if (last) spans.push_back(i - last);
      last = i;
    }
  }
  if (spans.empty()) return 0.0;
  std::vector<size_t> sorted = spans;
  // Puts just the middle element in place, which is enough for the median; with an even count it
  // is the upper of the two middle ones.
  std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
  const double median = double(sorted[sorted.size() / 2]);
  double sum = 0;
  size_t counted = 0;
  for (const size_t span : spans) {
    // Spans of 44, 44, 44, 45 and 300 have median 44 and limit 66, so 300 is left out; the other
    // four sum to 177, and 44100 * 4 / 177 gives about 997 Hz. The median passes its own limit, so
    // `counted` is at least 1 and `sum` isn't zero.
    if (double(span) > 1.5 * median) continue;
    sum += double(span);
    ++counted;
  }
  return double(TAudioCapture::kRate) * double(counted) / sum;
}

// Init() has to precede Open(), which returns false on a movie without a player. A failed open
// destroys the movie and returns nullptr, so callers assert the result before using it.
std::unique_ptr<TPlayerMovie> OpenMovie(const std::u16string& path) {
  auto movie = std::make_unique<TPlayerMovie>();
  movie->Init(true);
  TMovieOpenOptions options;
  if (!movie->Open(path, options)) return nullptr;
  return movie;
}

// Movie sound tests with a loopback capture per test. The movie settings are shared by the whole
// process, so SetUp puts the ones these tests depend on into a known state.
class MovieAudioOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure or a skip in SetUp keeps the test body from running, so the bodies can take
    // the fixture files and the open device for granted.
    ASSERT_TRUE(TAudioFixtures::Get().ok);
    if (!capture.IsOpen()) GTEST_SKIP() << "no OpenAL Soft loopback device";
    MovieSettings().soundPaused = false;
    MovieSettings().volume = 100;
  }
  // Runs even when a test leaves early, so a pause set there can't silence the tests after it.
  void TearDown() override { MovieSettings().soundPaused = false; }
  TAudioCapture capture;
};

TEST_F(MovieAudioOutput, EveryTrackPlaysAt44100AndEndsWithItsSamples) {
  struct TCase {
    const char* file;
    bool stereo;
    bool resampled;
  };
  // The two 48000 Hz files need the resampler; the two 16-bit files at 44100 Hz do without, the
  // mono one included.
  for (const TCase& c : {TCase{"fltp48.mkv", true, true}, TCase{"surround.mkv", true, true},
                         TCase{"mono.mkv", false, false}, TCase{"s16.mkv", true, false}}) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<TPlayerMovie> movie = OpenMovie(TAudioFixtures::Get() / c.file);
    ASSERT_NE(movie, nullptr);
    TMoviePlayer* player = movie->Player();
    // Collected while the movie plays, because Player() is nullptr once the movie has ended and
    // the resampler can't be looked up then.
    bool resampled = false;
    const TPlayed played = Play(capture, *movie, 1500, [&] {
      if (movie->Player()) resampled = resampled || movie->Player()->resampler != nullptr;
    });
    (void)player;
    EXPECT_TRUE(played.ended) << "an audio-only movie ends at the end of its samples";
    // A 48000 Hz file played unconverted at 44100 would sound at 1000 * 44100 / 48000 = 919 Hz,
    // and the reverse mistake at 1088 Hz; both lie well outside the tolerance of 30.
    EXPECT_NEAR(Frequency(played.left), 1000.0, 30.0) << "played at another rate: 1088 or 919";
    EXPECT_GT(Peak(played.left, 0, played.left.size()), 0.02f);
    EXPECT_GT(Peak(played.right, 0, played.right.size()), 0.02f) << "both channels carry the tone";
    EXPECT_EQ(resampled, c.resampled);
    movie->Close();
  }
}

TEST_F(MovieAudioOutput, PausedSoundIsSilentWhileThePicturesGoOn) {
  std::unique_ptr<TPlayerMovie> movie = OpenMovie(TAudioFixtures::Get() / "picture.mkv");
  ASSERT_NE(movie, nullptr);
  // The pointer stays usable through the test: the four plays add up to 1.4 s of a 3 s movie, so
  // the movie doesn't reach its end and lose its player.
  TMoviePlayer* player = movie->Player();
  const TPlayed before = Play(capture, *movie, 400);
  // Only the second half is measured, which leaves out the silence before the sound starts.
  ASSERT_GT(Peak(before.left, before.left.size() / 2, before.left.size()), 0.05f);
  MovieSettings().soundPaused = true;
  const double clockBefore = player->videoClock.Get();
  const TPlayed paused = Play(capture, *movie, 400);
  // The first half may still hold tone from before the pause, so silence is asked of the second
  // half alone.
  EXPECT_LT(Peak(paused.left, paused.left.size() / 2, paused.left.size()), 1e-4f);
  EXPECT_GT(player->videoClock.Get(), clockBefore + 0.1) << "the pictures go on";
  MovieSettings().soundPaused = false;

  // A paused movie plays silence; resumed, the tone comes back at once.
  movie->Pause();
  // The repeated call checks that Pause() sets a state and doesn't toggle it; the doubled Resume()
  // below does the same for the other direction.
  movie->Pause();
  EXPECT_TRUE(player->paused);
  const TPlayed pausedMovie = Play(capture, *movie, 300);
  EXPECT_LT(Peak(pausedMovie.left, pausedMovie.left.size() / 2, pausedMovie.left.size()), 1e-4f);
  movie->Resume();
  movie->Resume();
  EXPECT_FALSE(player->paused);
  const TPlayed resumed = Play(capture, *movie, 300);
  EXPECT_GT(Peak(resumed.left, resumed.left.size() / 3, resumed.left.size()), 0.05f);
  movie->Close();
}

TEST(MovieSubtitles, DialogueTextsLoseTheirFieldsTagsAndEscapes) {
  struct TCase {
    const char* ass;
    bool found;
    const char* text;
  };
  // The text starts after the ninth comma, so later commas belong to it ("Two, three"), and a line
  // with fewer makes the whole call return false, even after a good line. \N and \n break the
  // line, \h is a space, and other escapes vanish. Braces nest: in "b{x{y}z}c\q}d" the tag ends at
  // the second closing brace, and the stray one after \q is dropped, which leaves "bcd". A line
  // break at the very end is trimmed.
  const TCase cases[] = {
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}Hello\\Nworld", true, "Hello\nworld"},
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,Hello", false, ""},
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\r\n"
       "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Two, three\\n",
       true, "One\nTwo, three"},
      {"Dialogue: 0,0,0,Default,,0,0,0,,a\\hb{x{y}z}c\\q}d", true, "a bcd"},
      {"0,0,Default,,0,0,0,,No dialogue", false, ""},
      {"Dialogue: 0,0,0,Default,,0,0,0,,ok\nDialogue: 0,0,0,Default,,0,0,0", false, ""},
  };
  for (const TCase& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(MovieSubtitleText(c.ass, text), c.found) << c.ass;
    // The text is compared only on success; what a failed call leaves in it isn't checked.
    if (c.found) {
      EXPECT_EQ(text, c.text) << c.ass;
    }
  }
}

// Subtitle frames as the subtitle decoder queues them.
void QueueSubtitle(TMoviePlayer& player, double pts, uint32_t startMs, uint32_t endMs, int serial) {
  TMovieFrame* slot = player.subtitleQueue.PeekWritable();
  ASSERT_NE(slot, nullptr);
  slot->pts = pts;
  slot->serial = serial;
  // Both times are milliseconds counted from `pts`, which is in seconds: pts 1.0 with an end of
  // 500 goes at 1.5.
  slot->subtitle.start_display_time = startMs;
  slot->subtitle.end_display_time = endMs;
  player.subtitleQueue.Push();
}

TEST(MovieVideoRefresh, LatePicturesDropOnlyWithALaterOneAndNoStep) {
  TQueuedPlayer queued;
  TMoviePlayer& player = queued.player;
  const int serial = player.videoPackets.Serial();
  QueuePicture(player, 0.0, serial);
  double remaining = 1;
  MovieVideoRefresh(&player, &remaining);  // the first picture shows
  // Two more pictures, both long overdue: the earlier one is dropped.
  QueuePicture(player, 0.04, serial);
  QueuePicture(player, 0.08, serial);
  // The pictures are 0.04 s apart, so 0.09 s of lateness covers both gaps (0.08 s) and makes even
  // the second one due.
  player.frameTimer = MovieNow() - 0.09;  // late, yet within the catch-up bound
  MovieVideoRefresh(&player, &remaining);
  EXPECT_EQ(player.lateDrops, 1);
  // At most 100 passes of 5 ms, so a picture that doesn't show fails the test after about half a
  // second instead of hanging it.
  for (int i = 0; i < 100 && player.pictureQueue.Remaining() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MovieVideoRefresh(&player, &remaining);
  }
  // Remaining() counts pictures still waiting; the one on show isn't included.
  ASSERT_EQ(player.pictureQueue.Remaining(), 0);
  EXPECT_EQ(player.lateDrops, 1) << "the last one is shown in time";
  // A late picture alone is shown, not dropped; and a single step keeps one.
  QueuePicture(player, 0.12, serial);
  player.frameTimer = MovieNow() - 0.09;  // late, yet within the catch-up bound
  MovieVideoRefresh(&player, &remaining);
  EXPECT_EQ(player.lateDrops, 1);
  QueuePicture(player, 0.16, serial);
  QueuePicture(player, 0.20, serial);
  // Same lateness and same pair of pictures as in the first drop above, so the step alone accounts
  // for the unchanged count.
  player.singleStep = 1;
  player.frameTimer = MovieNow() - 0.09;  // late, yet within the catch-up bound
  MovieVideoRefresh(&player, &remaining);
  EXPECT_EQ(player.lateDrops, 1);
  EXPECT_TRUE(player.paused) << "a single step pauses after its picture";
}

TEST(MovieVideoRefresh, PausedPassesRedrawTheSamePictureWithoutTheClocks) {
  TQueuedPlayer queued;
  TMoviePlayer& player = queued.player;
  const int serial = player.videoPackets.Serial();
  QueuePicture(player, 0.0, serial);
  QueuePicture(player, 0.04, serial);
  double remaining = 1;
  MovieVideoRefresh(&player, &remaining);
  MovieTogglePause(&player);
  const double clock = player.videoClock.Get();
  // Checked apart from the comparison at the end, because NaN is unequal to itself and would fail
  // there with a misleading message.
  ASSERT_FALSE(std::isnan(clock));
  for (int pass = 0; pass < 3; ++pass) {
    // Set again before each pass, so that all three are asked to redraw.
    player.forceRefresh = 1;
    MovieVideoRefresh(&player, &remaining);
    EXPECT_EQ(player.pictureQueue.Remaining(), 1) << "the next picture waits";
    EXPECT_EQ(player.pictureQueue.PeekLast()->pts, 0.0) << "the shown picture stays";
  }
  // Exact equality is meant: a paused clock must not follow the wall time that passes between the
  // two readings.
  EXPECT_EQ(player.videoClock.Get(), clock);
}

TEST(MovieVideoRefresh, SubtitlesShowFromTheirStartAndGoAfterTheirEnd) {
  TQueuedPlayer queued;
  TMoviePlayer& player = queued.player;
  const int serial = player.videoPackets.Serial();
  // A serial one below the queue's current one marks the entry as stale, so it has to go although
  // its times match those of the valid entry behind it.
  QueueSubtitle(player, 1.0, 0, 500, player.subtitlePackets.Serial() - 1);  // of an older stretch
  QueueSubtitle(player, 1.0, 0, 500, player.subtitlePackets.Serial());
  double remaining = 1;
  // 1.2 lies inside the subtitle's span of 1.0 to 1.5; the next picture at 1.6 lies past it.
  QueuePicture(player, 1.2, serial);
  MovieVideoRefresh(&player, &remaining);
  EXPECT_EQ(player.subtitleQueue.Remaining(), 1) << "the stale one went, the due one stays";
  QueuePicture(player, 1.6, serial);
  // The second picture would be due 0.4 s after the first; moving the timer back a second makes it
  // due in this pass, without a wait.
  player.frameTimer = MovieNow() - 1;
  MovieVideoRefresh(&player, &remaining);
  EXPECT_EQ(player.subtitleQueue.Remaining(), 0) << "gone after its end";
}

TEST(MovieObject, WithoutAPlayerEveryOperationDoesNothing) {
  TPlayerMovie movie;
  SDL_Event escape{};
  escape.type = SDL_KEYUP;
  escape.key.keysym.sym = SDLK_ESCAPE;
  EXPECT_FALSE(movie.Draw(0, 0, 10, 10));
  EXPECT_FALSE(movie.Update());
  EXPECT_FALSE(movie.HandleEvent(escape));
  movie.Pause();
  movie.Resume();
  movie.Seek(3);
  EXPECT_EQ(movie.GetTime(), 0.0f);
  EXPECT_EQ(movie.GetDuration(), 0.0f);
  EXPECT_EQ(movie.GetWidth(), 0);
  EXPECT_FALSE(movie.IsLooping());
  EXPECT_FALSE(movie.GetBlendFlag());
  EXPECT_FALSE(movie.Open(u"/nonexistent/movie.mkv", {})) << "no player to open";
  // From here on there is a player, so the next Open() fails because of the missing file, and that
  // failure takes the player away again.
  ASSERT_TRUE(movie.Init(false));
  TLogCapture log;
  EXPECT_FALSE(movie.Open(u"/nonexistent/movie.mkv", {})) << "false when nothing plays";
  EXPECT_EQ(movie.Player(), nullptr);
  EXPECT_EQ(movie.GetWidth(), 0);
}

TEST(MovieObject, TheOpenListHoldsAMovieFromConstructionToClose) {
  // Counts and positions are taken relative to this, so entries already in the list don't disturb
  // the test.
  const size_t before = MovieOpenList().size();
  auto first = std::make_unique<TPlayerMovie>();
  {
    TPlayerMovie second;
    ASSERT_EQ(MovieOpenList().size(), before + 2);
    EXPECT_EQ(MovieOpenList()[before], first.get());
    EXPECT_EQ(MovieOpenList()[before + 1], &second);
  }
  EXPECT_EQ(MovieOpenList().size(), before + 1) << "the destructor leaves the list";
  // Close() takes the movie off the list while the object still lives; its destructor then runs on
  // a closed movie.
  first->Close();
  EXPECT_EQ(MovieOpenList().size(), before);
}

TEST(MovieObject, SeekDurationPauseAndKeys) {
  ASSERT_TRUE(TAudioFixtures::Get().ok);
  std::unique_ptr<TPlayerMovie> movie = OpenMovie(TAudioFixtures::Get() / "picture.mkv");
  ASSERT_NE(movie, nullptr);
  TMoviePlayer* player = movie->Player();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(movie->Update());
  EXPECT_EQ(movie->GetWidth(), 160);
  EXPECT_NEAR(movie->GetDuration(), 3.0f, 0.05f);
  EXPECT_FALSE(std::isnan(movie->GetTime()));
  movie->Seek(2.0f);
  const int64_t target = player->seekTarget;
  // The target is in microseconds: 2.0 s becomes 2000000.
  EXPECT_EQ(target, 2000000);
  // The reader thread may have done the first seek already: the pending mark
  // is set again (the reader then seeks to the same place once more), so the
  // second seek always meets a seek that is not done.
  player->seekRequest = 1;
  movie->Seek(0.5f);
  EXPECT_EQ(player->seekTarget, target) << "a second seek before the first is done is ignored";

  SDL_Event key{};
  key.type = SDL_KEYUP;
  key.key.keysym.sym = SDLK_SPACE;
  // A forbidden pause still consumes the key, so the return value alone doesn't tell whether the
  // movie paused.
  MovieSettings().pauseAllowed = false;
  EXPECT_TRUE(movie->HandleEvent(key)) << "consumed";
  EXPECT_FALSE(player->paused);
  MovieSettings().pauseAllowed = true;
  EXPECT_TRUE(movie->HandleEvent(key));
  EXPECT_TRUE(player->paused);
  EXPECT_TRUE(movie->HandleEvent(key));
  EXPECT_FALSE(player->paused);
  key.key.keysym.sym = SDLK_a;
  EXPECT_FALSE(movie->HandleEvent(key));

  // Played to its end, the duration reads 0 once the end of the file is set.
  bool ended = false;
  // After the seek about 1 s of movie is left. The loop doesn't sleep, so its pace comes from
  // Update(), and 400 passes bound it. `ended` stops it before `player` is read again, since the
  // last Update() leaves the movie without a player.
  for (int i = 0; i < 400 && !ended; ++i) {
    if (player->endOfFile) {
      EXPECT_EQ(movie->GetDuration(), 0.0f);
    }
    ended = !movie->Update();
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(movie->Player(), nullptr);
}

TEST(MovieObject, EscapeEndsTheMovie) {
  ASSERT_TRUE(TAudioFixtures::Get().ok);
  std::unique_ptr<TPlayerMovie> movie = OpenMovie(TAudioFixtures::Get() / "picture.mkv");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Update());
  SDL_Event key{};
  key.type = SDL_KEYUP;
  key.key.keysym.sym = SDLK_ESCAPE;
  EXPECT_TRUE(movie->HandleEvent(key));
  // The key is consumed first; the end is reported by the next Update(), after which the player is
  // gone.
  EXPECT_FALSE(movie->Update());
  EXPECT_EQ(movie->Player(), nullptr);
}

TEST(MovieObject, AnEncipheredStartIsReadDecipheredAndTheFileStaysAsItIs) {
  ASSERT_TRUE(TAudioFixtures::Get().ok);
  TTestTempDir dir;
  const std::string plain = ReadBytes(movietest::TMovieFixtures::Get() / "two.mkv");
  // Guarantees that the 300 bytes enciphered below lie inside the file.
  ASSERT_GT(plain.size(), 300u);
  std::string stored = plain;
  // Enciphers the first 300 bytes of the copy in place; the rest stays plain, and `plain` keeps
  // the original.
  ApplyPasswordCipher(u"test movie", reinterpret_cast<uint8_t*>(stored.data()), 300, nullptr);
  WriteBytes(dir / "movies.pv001", stored);
  auto player = std::make_unique<TMoviePlayer>();
  // Has to be set before the start, which already reads the file's head.
  player->headerPassword = u"test movie";
  ASSERT_TRUE(MoviePlayerStart(player.get(), (dir / "movies.pv001").c_str()));
  movietest::TMovieDriver driver(player.get());
  // Ten pictures show that the deciphered head and the plain remainder fit together as one
  // readable movie.
  EXPECT_TRUE(driver.RunUntil([&] { return driver.pictures >= 10; }));
  EXPECT_EQ(ReadBytes(dir / "movies.pv001"), stored) << "while it plays";
  MoviePlayerStop(player.get());
  EXPECT_EQ(ReadBytes(dir / "movies.pv001"), stored) << "after it stopped";
}

}  // namespace

namespace {

// Each open movie has SDL ignore window-manager and user events; they come
// back when the last movie closes, whichever closes first (a shop window's
// movie closing while a full-screen one plays).
TEST(MovieObject, TheEventStatesComeBackWhenTheLastMovieCloses) {
  ASSERT_TRUE(TAudioFixtures::Get().ok);
  // Needs every earlier movie to be closed; one still open would keep user events ignored.
  // SDL_QUERY reads a state without changing it.
  ASSERT_EQ(SDL_EventState(SDL_USEREVENT, SDL_QUERY), SDL_ENABLE);
  // SDL keeps this event type disabled by default, so the state found here is remembered and
  // compared at the end instead of being assumed enabled.
  const uint8_t system = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
  std::unique_ptr<TPlayerMovie> first = OpenMovie(TAudioFixtures::Get() / "picture.mkv");
  ASSERT_NE(first, nullptr);
  std::unique_ptr<TPlayerMovie> second = OpenMovie(TAudioFixtures::Get() / "picture.mkv");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(SDL_EventState(SDL_USEREVENT, SDL_QUERY), SDL_IGNORE);
  // Closing in opening order is the telling case: if each movie restored the state it had found,
  // the first would enable user events here while the second still plays, and the second would
  // later put back "ignored".
  first->Close();
  EXPECT_EQ(SDL_EventState(SDL_USEREVENT, SDL_QUERY), SDL_IGNORE) << "while the second plays";
  EXPECT_EQ(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY), SDL_IGNORE);
  second->Close();
  EXPECT_EQ(SDL_EventState(SDL_USEREVENT, SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY), system);
}

}  // namespace
