// The movie player's queues and clocks, and its read and decoder threads on
// movies made by ffmpeg.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>
#include <algorithm>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <time.h>

#include "graphicslib/GraphicsInterface.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/internal/MovieLanguageTable.h"
#include "storage/File.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/MovieTestSupport.h"

using movietest::TMovieDriver;
using movietest::TMovieFixtures;
using movietest::TPlayerHolder;

namespace {

// The log level is set inside a static's initialiser, so it happens once, on the first call and
// before the fixtures are asked for. Callers may come here as often as they like.
const TMovieFixtures& Fixtures() {
  static const bool quiet = [] {
    // The variable goes through atoi, so text that is no number counts as 0, which is
    // AV_LOG_PANIC.
    av_log_set_level(getenv("PEL_AV_LOG") ? atoi(getenv("PEL_AV_LOG")) : AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
  const TMovieFixtures& fixtures = TMovieFixtures::Get();
  // EXPECT rather than ASSERT: the fatal form returns without a value and will not compile in a
  // function that returns one. The caller therefore goes on after a failure here.
  EXPECT_TRUE(fixtures.ok) << "ffmpeg could not make the test movies";
  return fixtures;
}

// Waits until the read thread has opened its streams (or ended): it opens
// them all before it reads the first packet.
bool WaitForStreams(TMovieDriver& driver) {
  // A quit ends the wait as well, and the answer is then still true. A movie that failed to open
  // shows up only in what the caller checks next.
  return driver.RunUntil([&] { return driver.pictures > 0 || driver.sampleSeconds > 0 || driver.quit; }, 5000);
}

// Follows one queue through its life: closed, started, filled, emptied by taking and by flushing,
// aborted. The steps build on each other, as the counts and serials expected later include what
// was put in earlier.
TEST(MovieQueues, PacketQueueSerialsAndAbort) {
  TMoviePacketQueue queue;
  queue.Init();
  AVPacket* packet = av_packet_alloc();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(queue.Put(MovieFlushPacket()), -1) << "a queue is closed until its decoder starts";
  queue.Start();
  // Starting the queue puts a flush marker in it, and a marker raises the serial. That is why the
  // serial is 1 before any data and why the marker is the first thing taken below.
  EXPECT_EQ(queue.Serial(), 1);
  ASSERT_EQ(av_new_packet(packet, 100), 0);
  EXPECT_EQ(queue.Put(packet), 0);
  EXPECT_EQ(packet->data, nullptr) << "the queue took the packet's data";
  EXPECT_EQ(queue.PutEmpty(3), 0);
  // The marker, the 100-byte packet and the empty one. Size counts a node for each of them besides
  // the data, so even packets without data add to it.
  EXPECT_EQ(queue.Count(), 3);
  EXPECT_EQ(queue.Size(), 100 + 3 * static_cast<int>(sizeof(TMoviePacketNode)));

  AVPacket* taken = nullptr;
  int serial = 0;
  ASSERT_EQ(queue.Take(&taken, &serial, nullptr), 1);
  EXPECT_EQ(taken, MovieFlushPacket());
  EXPECT_EQ(serial, 1);
  ASSERT_EQ(queue.Take(&taken, &serial, nullptr), 1);
  EXPECT_EQ(taken->size, 100);
  // A data packet belongs to whoever took it and is freed here. The marker taken before it is the
  // one shared object that MovieFlushPacket() returns, so it must not be freed.
  av_packet_free(&taken);
  queue.Put(MovieFlushPacket());
  EXPECT_EQ(queue.Serial(), 2);

  // The empty packet and the second marker are still queued at this point, so the flush has
  // something to remove.
  queue.Flush();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Size(), 0);
  // A taker blocked on the empty queue returns when it is aborted.
  auto blocked = std::async(std::launch::async, [&] { return queue.Take(&taken, &serial, nullptr); });
  // Gives the taker time to reach its wait. If the abort came first, the wake-up would go
  // untested.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Abort();
  EXPECT_EQ(blocked.get(), -1);
  ASSERT_EQ(av_new_packet(packet, 10), 0);
  // An aborted queue refuses packets just as one not yet started does.
  EXPECT_EQ(queue.Put(packet), -1);
  queue.Destroy();
  // Frees the packet and whatever data the refused Put left in it.
  av_packet_free(&packet);
}

// The queue has three slots and keeps the shown picture in one of them until the following picture
// is shown. A writer thus gets at most two pictures ahead.
TEST(MovieQueues, KeepLastHoldsTwoNewPicturesBehindTheShownOne) {
  TMoviePacketQueue packets;
  packets.Init();
  // The frame queue looks at its packet queue to learn of an abort, so the packet queue has to be
  // started before anyone asks for a slot.
  packets.Start();
  TMovieFrameQueue queue;
  ASSERT_TRUE(queue.Init(&packets, 3, true));
  for (int i = 0; i < 3; ++i) {
    // PeekWritable only hands out the slot; the picture counts once Push is called. The pts 0, 1
    // and 2 tell the pictures apart below.
    TMovieFrame* slot = queue.PeekWritable();
    ASSERT_NE(slot, nullptr);
    slot->pts = i;
    queue.Push();
  }
  EXPECT_EQ(queue.Remaining(), 3);
  queue.Next();  // the first picture is shown and stays
  // No slot came free: picture 0 still fills its own, while 1 and 2 are the ones left to show.
  EXPECT_EQ(queue.Remaining(), 2);
  EXPECT_EQ(queue.PeekLast()->pts, 0);
  EXPECT_EQ(queue.Peek()->pts, 1);

  // Full: a writer waits until the shown picture gives way.
  auto writer = std::async(std::launch::async, [&] { return queue.PeekWritable(); });
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Now picture 0 is let go and picture 1 becomes the shown one, which frees the slot the writer
  // is waiting for.
  queue.Next();
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_NE(writer.get(), nullptr);
  EXPECT_EQ(queue.PeekLast()->pts, 1);
  // Just picture 2. The writer holds the third slot but has not pushed it, so it does not count
  // yet.
  EXPECT_EQ(queue.Remaining(), 1);

  // An abort ends a writer's wait with nothing.
  queue.Push();
  // The push above filled the third slot again, so this writer has to wait too.
  auto aborted = std::async(std::launch::async, [&] { return queue.PeekWritable(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The order matters: the abort is recorded in the packet queue, and the signal then wakes the
  // writer on the frame queue to notice it. A signal sent first could find no abort and let the
  // writer go back to sleep.
  packets.Abort();
  queue.Signal();
  ASSERT_EQ(aborted.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_EQ(aborted.get(), nullptr);
  queue.Destroy();
  packets.Destroy();
}

namespace {

// The calling thread's processor time, in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

// A writer spins before it sleeps only while its waits are short: once it
// has waited a picture's time, the next wait costs it no processor time.
TEST(MovieQueues, WriterAfterALongWaitSleepsAtOnce) {
  TMoviePacketQueue packets;
  packets.Init();
  packets.Start();
  TMovieFrameQueue queue;
  // One slot and no picture kept back, so a single Push fills the queue and a single Next empties
  // it.
  ASSERT_TRUE(queue.Init(&packets, 1, false));
  ASSERT_NE(queue.PeekWritable(), nullptr);
  queue.Push();
  auto writer = std::async(std::launch::async, [&] {
    if (!queue.PeekWritable()) return -1.0;  // waits the first 100 ms
    queue.Push();
    // The clock counts the calling thread alone, so both readings have to be taken on the writer's
    // thread. The first is taken after the long wait, which leaves only the second wait in the
    // difference.
    const double before = ThreadCpuSeconds();
    if (!queue.PeekWritable()) return -1.0;  // and the next 100 ms
    return ThreadCpuSeconds() - before;
  });
  // Each round lets the writer wait about 100 ms and then frees the only slot, which ends one of
  // its two waits.
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    queue.Next();
  }
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const double cpu = writer.get();
  // The writer answers -1 when it got no slot, which would otherwise pass the upper limit below.
  EXPECT_GE(cpu, 0.0);
  // A writer that spun before sleeping would use up about the whole spin time. Half of it leaves
  // room for the cost of going to sleep and waking.
  EXPECT_LT(cpu, kMovieWriterSpinSeconds / 2);
  packets.Abort();
  queue.Destroy();
  packets.Destroy();
}

namespace {

// A frame of the format and size with its planes' rows padded as decoders
// leave them; null when it cannot be had.
AVFrame* NewVideoFrame(AVPixelFormat format, int width, int height) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // av_frame_free also sets the pointer to null, so a failed allocation returns null and leaks
  // nothing.
  if (av_frame_get_buffer(frame, 64) < 0) av_frame_free(&frame);
  return frame;
}

}  // namespace

// A decoded frame queued as a picture: planar YUV 4:2:0 (rows padded past
// their width, as decoders leave them) as the renderer's colours from the
// frame's own rows, other formats as 24-bit RGB; the buffer fits the kind.
TEST(MoviePictures, FramesConvertFromTheirPaddedRowsIntoBuffersOfTheirKind) {
  struct Case {
    AVPixelFormat format;
    int width, height;
    bool bgra;
  };
  // An even size, an odd one, a 4:2:0 frame one pixel wide and a 4:4:4 frame. The last two are
  // expected as RGB, so the width decides as well as the format.
  for (const Case c : {Case{AV_PIX_FMT_YUV420P, 18, 6, true}, Case{AV_PIX_FMT_YUVJ420P, 5, 3, true},
                       Case{AV_PIX_FMT_YUV420P, 1, 4, false}, Case{AV_PIX_FMT_YUV444P, 8, 4, false}}) {
    AVFrame* frame = NewVideoFrame(c.format, c.width, c.height);
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(frame->linesize[0], c.width) << "rows padded";
    // The frame's chroma planes round up: 5x3 has 3x2 samples in each. The renderer's layout built
    // further down rounds down and takes 2x1 of them.
    const int chromaWidth = c.format == AV_PIX_FMT_YUV444P ? c.width : (c.width + 1) / 2;
    const int chromaRows = c.format == AV_PIX_FMT_YUV444P ? c.height : (c.height + 1) / 2;
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane ? chromaWidth : c.width, h = plane ? chromaRows : c.height;
      // The value changes with column, row and plane, so a row read at the wrong stride or a
      // swapped plane changes the result. Large sums wrap round in the byte, which does no harm
      // here.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(40 + 17 * x + 29 * y + 61 * plane);
    }
    // The rows the renderer's layout would hold, without the padding.
    std::vector<uint8_t> planes;
    for (int y = 0; y < c.height; ++y)
      planes.insert(planes.end(), frame->data[0] + y * frame->linesize[0],
                    frame->data[0] + y * frame->linesize[0] + c.width);
    // For 5x3 this adds two bytes per chroma plane to the 15 of luma, 19 in all.
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < c.height / 2; ++y)
        planes.insert(planes.end(), frame->data[plane] + y * frame->linesize[plane],
                      frame->data[plane] + y * frame->linesize[plane] + c.width / 2);

    // A player without threads. Its picture queue needs just the started packet queue, whose
    // serial of 1 is the one passed with the frame.
    TMoviePlayer player;
    player.videoPackets.Init();
    player.videoPackets.Start();
    ASSERT_TRUE(player.pictureQueue.Init(&player.videoPackets, 3, true));
    // Queueing a picture waits until its buffer has been allocated in answer to an event. It runs
    // on a thread of its own while this one plays the main thread; called directly, it would wait
    // for an answer nobody gives.
    auto decoder = std::async(std::launch::async, [&] { return MovieQueuePicture(&player, frame, 0.0, 0.04, 0, 1); });
    while (decoder.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      TMovieEvent event;
      while (MoviePopEvent(&player, &event))
        if (event.type == kMovieEventAllocate) MovieAllocPicture(&player);
    }
    ASSERT_EQ(decoder.get(), 0);
    ASSERT_EQ(player.pictureQueue.Remaining(), 1);
    const AVFrame* picture = player.pictureQueue.Peek()->picture;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->format, c.bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB24) << c.width;
    // The picture's rows are packed without padding, which lets the whole buffer be compared in
    // one go below.
    EXPECT_EQ(picture->linesize[0], c.width * (c.bgra ? 4 : 3)) << c.width;
    if (c.bgra) {
      std::vector<uint8_t> expected(size_t(c.width) * c.height * 4);
      ConvertVideoPlanesToBgra(planes.data(), c.width, c.height, expected.data());
      EXPECT_EQ(std::vector<uint8_t>(picture->data[0], picture->data[0] + expected.size()), expected) << c.width;
    }
    // The picture queue was given a pointer to the packet queue, so the player is stopped before
    // that queue is destroyed.
    MoviePlayerStop(&player);
    player.videoPackets.Destroy();
    av_frame_free(&frame);
  }
}

// The scaler's writes into packed 24-bit rows end within the room a picture
// buffer keeps behind them, for frames as narrow as one pixel (where it
// writes the most past the rows) and of the usual widths.
TEST(MoviePictures, TheScalerWritesNoFurtherThanThePictureBufferKeeps) {
  struct Case {
    AVPixelFormat format;
    int width, height;
  };
  for (const Case c :
       {Case{AV_PIX_FMT_YUV420P, 1, 4}, Case{AV_PIX_FMT_YUV420P, 3, 2}, Case{AV_PIX_FMT_YUV444P, 8, 4},
        Case{AV_PIX_FMT_YUV444P, 5, 3}, Case{AV_PIX_FMT_YUV422P, 33, 7}, Case{AV_PIX_FMT_YUV420P, 640, 360}}) {
    AVFrame* frame = NewVideoFrame(c.format, c.width, c.height);
    ASSERT_NE(frame, nullptr);
    // Only 4:2:0 halves the rows of chroma; 4:2:2 and 4:4:4 keep one for each row of the picture.
    const int chromaRows = c.format == AV_PIX_FMT_YUV420P ? (c.height + 1) / 2 : c.height;
    // Fills the padding too, so a scaler that reads past the width finds defined bytes. Mid grey
    // comes out near 130, which cannot be mistaken for the 0xA5 (165) marker.
    for (int plane = 0; plane < 3; ++plane)
      std::fill_n(frame->data[plane], size_t(frame->linesize[plane]) * (plane ? chromaRows : c.height), 128);
    // With an alignment of 1 the rows are packed: 1x4 takes 12 bytes and 33x7 takes 693.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, c.width, c.height, 1);
    constexpr uint8_t kUntouched = 0xA5;
    // Four times the permitted room, so that a scaler that writes too far still hits this buffer
    // and is measured instead of damaging other memory.
    std::vector<uint8_t> buffer(size_t(size) + 4 * kMoviePictureOvershoot, kUntouched);
    uint8_t* rows[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(rows, strides, buffer.data(), AV_PIX_FMT_RGB24, c.width, c.height, 1);
    SwsContext* context = sws_getContext(c.width, c.height, c.format, c.width, c.height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    sws_scale(context, frame->data, frame->linesize, 0, c.height, rows, strides);
    sws_freeContext(context);
    // Walks back from the end to the last byte that was changed; `end` is then how far the scaler
    // wrote.
    size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == kUntouched) --end;
    EXPECT_LE(end, size_t(size) + kMoviePictureOvershoot) << c.width << "x" << c.height;
    av_frame_free(&frame);
  }
}

TEST(MovieClocks, SerialPauseSpeedAndSync) {
  // Plays the packet queue's serial. The clock keeps a pointer to it, so a change counts at the
  // next Get without the clock being told.
  std::atomic<int> queueSerial{0};
  TMovieClock clock;
  clock.Init(&queueSerial);
  EXPECT_TRUE(std::isnan(clock.Get())) << "not set yet";
  clock.Set(5.0, 0);
  // A clock runs on with real time after it is set, hence a tolerance and not an exact value.
  EXPECT_NEAR(clock.Get(), 5.0, 0.05);
  queueSerial = 1;  // a seek queued the flush marker
  EXPECT_TRUE(std::isnan(clock.Get())) << "no frame of the new serial yet";
  clock.Set(1.0, 1);
  EXPECT_NEAR(clock.Get(), 1.0, 0.05);

  clock.SetPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(clock.Get(), 1.0) << "a paused clock stands";
  clock.SetPaused(false);
  clock.Set(1.0, 1);
  clock.SetSpeed(0.0);
  // Near 1.0, and it stays there. The standing clock serves as the slave in the rest of the test.
  const double stopped = clock.Get();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NEAR(clock.Get(), stopped, 1e-3) << "speed 0 stands as well";

  TMovieClock external;
  // Without a queue there is no outside serial to make this clock stale. It is set with its own
  // serial below for the same reason.
  external.Init(nullptr);
  SyncClockToSlave(external, clock);
  EXPECT_NEAR(external.Get(), stopped, 0.05) << "an unset clock takes the slave's time";
  external.Set(stopped + 5.0, external.Serial());
  SyncClockToSlave(external, clock);
  EXPECT_NEAR(external.Get(), stopped + 5.0, 0.05) << "5 s apart is within the 10 s threshold";
  // 20 s apart is past the threshold, so the external clock gives up its own time: from about 21
  // it falls back to about 1.
  external.Set(stopped + 20.0, external.Serial());
  SyncClockToSlave(external, clock);
  EXPECT_NEAR(external.Get(), stopped, 0.05);
}

TEST(MovieEvents, StackIsNewestFirstAndHoldsTen) {
  TMoviePlayer player;
  for (int i = 0; i < kMovieEventStackSize; ++i) EXPECT_TRUE(MoviePushEvent(&player, {kMovieEventRefresh, &player}));
  // A full stack refuses the new event and keeps the old ones; the count of popped events below
  // shows that nothing was replaced.
  EXPECT_FALSE(MoviePushEvent(&player, {kMovieEventQuit, &player}));
  TMovieEvent event;
  int popped = 0;
  while (MoviePopEvent(&player, &event)) ++popped;
  EXPECT_EQ(popped, kMovieEventStackSize);
  MoviePushEvent(&player, {kMovieEventAllocate, &player});
  MoviePushEvent(&player, {kMovieEventQuit, &player});
  ASSERT_TRUE(MoviePopEvent(&player, &event));
  // The quit was pushed last and comes out before the allocation, so a quit need not wait behind
  // older events.
  EXPECT_EQ(event.type, kMovieEventQuit);
}

// The two-letter code and both three-letter codes lead to the same name. A code the table does not
// have comes back as it is.
TEST(MovieLanguages, NamesByEveryCode) {
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {
      {"ger", "German"},  {"deu", "German"}, {"de", "German"}, {"fre", "French"}, {"fra", "French"}, {"fr", "French"},
      {"eng", "English"}, {"en", "English"}, {"zun", "Zuni"},  {"xyz", "xyz"},    {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(MovieLanguageName(c.code), c.name) << c.code;
  // The first and last entries pin the ends of the table, so a wrong count or a lost end row shows
  // here.
  EXPECT_STREQ(kMovieLanguages[0].name, "Abkhazian");
  EXPECT_STREQ(kMovieLanguages[kMovieLanguageCount - 1].name, "Zuni");
  // Counts the entries with a second three-letter code, as German has "deu" beside "ger". ISO
  // 639-2 has 20 such languages.
  int terminology = 0;
  for (int i = 0; i < kMovieLanguageCount; ++i) terminology += kMovieLanguages[i].terminology != nullptr;
  EXPECT_EQ(terminology, 20);
}

TEST(MoviePlayerLanguages, AudioTrackByEachCodeOrTheBestStream) {
  const TMovieFixtures& fixtures = Fixtures();
  // The -2 stands for a setting that matches no track; it is replaced by the expected stream
  // below, so it is never compared itself.
  struct Case {
    const char* setting;
    int stream;
  } cases[] = {{"ger", 1}, {"deu", 1}, {"de", 1}, {"fre", 2}, {"en", 3}, {"xyz", -2}, {"", -2}};
  for (const Case& c : cases) {
    TPlayerHolder player(fixtures / "three.mkv", false, c.setting);
    ASSERT_TRUE(player.started);
    TMovieDriver driver(player.get());
    // The read thread chooses the streams, so their indexes mean nothing until it has got this
    // far.
    ASSERT_TRUE(WaitForStreams(driver)) << c.setting;
    // No match: the stream av_find_best_stream picks beside the video.
    const int expected = c.stream == -2 ? 1 : c.stream;
    EXPECT_EQ(player->audioStreamIndex, expected) << c.setting;
    EXPECT_EQ(player->subtitleStreamIndex, -1) << "no subtitle language set";
  }
}

TEST(MoviePlayerLanguages, SubtitlesOnlyThroughTheLanguageSetting) {
  const TMovieFixtures& fixtures = Fixtures();
  // The fourth argument is the subtitle language, which the test before leaves out and so gets no
  // subtitle stream.
  TPlayerHolder player(fixtures / "three.mkv", false, "ger", "eng");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(WaitForStreams(driver));
  EXPECT_EQ(player->subtitleStreamIndex, 4);
  ASSERT_TRUE(driver.RunUntil([&] { return player->subtitleQueue.Remaining() >= 2; }));
  // Peek leaves the entry in the queue, which goes on owning the subtitle; nothing is freed here.
  TMovieFrame* first = player->subtitleQueue.Peek();
  EXPECT_EQ(first->subtitle.format, 1) << "text";
  ASSERT_GE(first->subtitle.num_rects, 1u);
  ASSERT_NE(first->subtitle.rects[0]->ass, nullptr);
  // Searched for and not compared, since an ASS line carries other fields before its text.
  EXPECT_NE(std::string(first->subtitle.rects[0]->ass).find("Hello"), std::string::npos);
}

TEST(MoviePlayerPlayback, QueuesEveryPictureAndSampleThenReportsTheEnd) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "two.mkv");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  // Hold the last picture back: the end must wait for it.
  driver.pictureLimit = 49;
  // `finished` holds the serial for which a decoder has run dry, so it is compared with its
  // queue's present serial. Once both agree, the picture held back is all that can delay the end.
  ASSERT_TRUE(driver.RunUntil([&] {
    return driver.pictures == 49 && player->videoDecoder.finished == player->videoPackets.Serial() &&
           player->audioDecoder.finished == player->audioPackets.Serial();
  }));
  // The wait is meant to run out: for 100 ms no end may be reported while a picture is left.
  EXPECT_FALSE(driver.RunUntil([&] { return player->endOfFile != 0; }, 100));
  EXPECT_EQ(player->pictureQueue.Remaining(), 1);
  EXPECT_EQ(player->endOfFile, 0);
  driver.pictureLimit = 50;
  ASSERT_TRUE(driver.RunUntil([&] { return player->endOfFile != 0; }));
  EXPECT_EQ(driver.pictures, 50);
  // 50 pictures of 0.04 s each: the last starts at 49 * 0.04 = 1.96 and the movie lasts 2.0 s.
  EXPECT_NEAR(driver.lastPicturePts, 1.96, 0.005);
  EXPECT_NEAR(driver.sampleSeconds, 2.0, 0.05);
  EXPECT_FALSE(driver.endSeenWithFramesLeft);
  EXPECT_FALSE(driver.quit);
}

TEST(MoviePlayerPlayback, LoopRestartsAtTheBeginning) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "two.mkv", true);
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(driver.RunUntil([&] { return driver.pictures == 50; }));
  // All 50 pictures of the first round have been taken, so what is counted from here belongs to
  // the second.
  driver.MarkSeek();
  // Stops at an end of file too, so a loop that fails is reported by the check below without the
  // full wait.
  ASSERT_TRUE(driver.RunUntil([&] { return driver.picturesAfterSeek >= 5 || player->endOfFile; }));
  EXPECT_EQ(player->endOfFile, 0);
  EXPECT_NEAR(driver.firstPtsAfterSeek, 0.0, 0.005);
}

TEST(MoviePlayerPlayback, FrameSizeChangePlaysToTheEnd) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "sizes.ts");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(driver.RunUntil([&] { return player->endOfFile != 0 || driver.quit; }));
  EXPECT_FALSE(driver.quit);
  // A join costs a frame at a seam (ffprobe counts 73 pictures). The
  // buffers made for the first size are too small for the second.
  EXPECT_GE(driver.pictures, 72);
  EXPECT_EQ(player->width, 160);
  EXPECT_EQ(player->height, 120);
  EXPECT_LE(player->pictureBufferCount, kMovieMaxPictureBuffers);
}

namespace {

// The name and nice level of each thread of this process (Linux).
struct TThreadPriority {
  std::string name;
  int nice = 0;
};
// Lists the threads from /proc, where each has a directory with its name in `comm` and its numbers
// in `stat`.
std::vector<TThreadPriority> ThreadPriorities() {
  std::vector<TThreadPriority> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::ifstream stat(task.path() / "stat");
    TThreadPriority thread;
    std::string line;
    // A thread may end between being listed and being read; its files then give nothing and it is
    // left out.
    if (!std::getline(comm, thread.name) || !std::getline(stat, line)) continue;
    // After the name in parentheses come field 3 (the state) on; the nice
    // level is field 19.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // Reads 17 fields and keeps the last: the first turn takes the state, the turn with i = 19 the
    // nice level.
    for (int i = 3; i <= 19; ++i) fields >> field;
    // A line that was too short must be left out before std::stoi, which throws on text without a
    // number.
    if (!fields) continue;
    thread.nice = std::stoi(field);
    threads.push_back(thread);
  }
  return threads;
}

}  // namespace

TEST(MoviePlayerPlayback, DecodingThreadsRunBelowTheStartingThread) {
  const TMovieFixtures& fixtures = Fixtures();
  // getpriority may return -1 as a real priority, so only errno tells a failure, and it has to be
  // cleared first.
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  TPlayerHolder player(fixtures / "two.mkv");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  // A picture and a sample prove that both decoders are running before the threads are listed.
  ASSERT_TRUE(driver.RunUntil([&] { return driver.pictures >= 3 && driver.sampleSeconds > 0; }));
  int decoding = 0;
  for (const TThreadPriority& thread : ThreadPriorities()) {
    // Linux keeps 15 characters of a thread's name; "ffmpeg Decoder" has 14 and so can be compared
    // whole.
    if (thread.name != "ffmpeg Read" && thread.name != "ffmpeg Decoder") continue;
    ++decoding;
    // 19 is the lowest priority Linux has, so a starting thread already there gives its decoding
    // threads 19 as well.
    EXPECT_EQ(thread.nice, std::min(own + kMovieDecodingNiceness, 19)) << thread.name;
  }
  // The read thread, the video and the audio decoder at least.
  EXPECT_GE(decoding, 3);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own) << "the starting thread keeps its priority";
}

TEST(MoviePlayerPlayback, SeekWhilePausedShowsOnePictureAndStaysPaused) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "two.mkv");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(driver.RunUntil([&] { return driver.pictures >= 5; }));
  MovieTogglePause(player.get());
  driver.MarkSeek();
  // The position is in microseconds, so this is 1.0 s, exactly where picture 25 of 0.04 s each
  // begins.
  MovieRequestSeek(player.get(), 1000000, 0, false);
  ASSERT_TRUE(driver.RunUntil([&] { return driver.picturesAfterSeek >= 1; }));
  // The condition never holds, so the driver simply runs for 200 ms more, time in which a second
  // picture would show up if the seek had ended the pause.
  driver.RunUntil([] { return false; }, 200);
  EXPECT_EQ(driver.picturesAfterSeek, 1);
  EXPECT_NEAR(driver.firstPtsAfterSeek, 1.0, 0.005);
  EXPECT_NE(player->paused, 0);
  EXPECT_TRUE(player->videoClock.Paused());
}

TEST(MoviePlayerPlayback, StoppingAPausedPlayerUnpausesIt) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "two.mkv");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(WaitForStreams(driver));
  MovieTogglePause(player.get());
  ASSERT_TRUE(player->audioClock.Paused());
  // The holder keeps the player after stopping it, so its fields can still be read below.
  player.Stop();
  EXPECT_EQ(player->paused, 0);
  EXPECT_FALSE(player->audioClock.Paused());
  EXPECT_FALSE(player->videoClock.Paused());
  EXPECT_FALSE(player->externalClock.Paused());
}

TEST(MovieInput, FileCallbacksSeekFromEveryOriginAndAnswerEof) {
  TTestTempDir dir;
  WriteBytes(dir / "data.bin", std::string(100, 'x'));
  TFile file;
  ASSERT_TRUE(file.Open(dir.Wide("data.bin")));
  TMovieInput input{&file};
  // AVSEEK_SIZE asks for the length of the file and is not a position to go to.
  EXPECT_EQ(MovieFileSeek(&input, 0, AVSEEK_SIZE), 100);
  EXPECT_EQ(MovieFileSeek(&input, 30, SEEK_SET), 30);
  EXPECT_EQ(MovieFileSeek(&input, 5, SEEK_CUR), 35);
  EXPECT_EQ(MovieFileSeek(&input, -10, SEEK_END), 90);
  // AVSEEK_FORCE is a flag added to the origin and has to be taken off before the origin is told.
  // The answer is the same as without it.
  EXPECT_EQ(MovieFileSeek(&input, -10, SEEK_END | AVSEEK_FORCE), 90);
  EXPECT_LT(MovieFileSeek(&input, -200, SEEK_CUR), 0) << "before the start";
  // 90 - 200 lies before the start; the refused seek leaves the position where it was.
  EXPECT_EQ(file.Tell(), 90);
  uint8_t buffer[64];
  // From 90 on only 10 of the 100 bytes are left, so the read is short. The end is reported by the
  // next read, as AVERROR_EOF and not as 0.
  EXPECT_EQ(MovieFileRead(&input, buffer, 64), 10);
  EXPECT_EQ(MovieFileRead(&input, buffer, 64), AVERROR_EOF);
}

TEST(MoviePlayerFailures, BadInputLogsAndPushesQuit) {
  const TMovieFixtures& fixtures = Fixtures();
  // A concatenation list would open other files: not a movie container.
  TTestTempDir dir;
  // The list names a movie that exists and plays, so the failure can only come from refusing the
  // list itself.
  WriteBytes(dir / "list.ffconcat", "ffconcat version 1.0\nfile '" + (fixtures / "two.mkv") + "'\n");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {fixtures / "missing.mkv", "Could not open file "},
      {fixtures / "subtitles.mkv", ": could not open codecs"},
      {fixtures / "text.srt", "Could not open video file '"},
      {dir / "list.ffconcat", "Could not open video file '"},
  };
  for (const Case& c : cases) {
    // Made before the player, whose read thread may log its failure as soon as it runs.
    TLogCapture log(1);
    TPlayerHolder player(c.path);
    // Starting succeeds even for a missing file. The file is opened on the read thread, which
    // reports a failure through the log and a quit event.
    ASSERT_TRUE(player.started);
    TMovieDriver driver(player.get());
    EXPECT_TRUE(driver.RunUntil([&] { return driver.quit; }, 5000)) << c.path;
    EXPECT_TRUE(log.Contains(c.message)) << c.path << ": " << log.Text();
  }
}

// Under TSan too: stopping while the threads wait anywhere.
TEST(MoviePlayerThreads, StopReturnsPromptlyWhereverTheThreadsWait) {
  const TMovieFixtures& fixtures = Fixtures();
  std::vector<double> stops;
  for (int i = 0; i < 50; ++i) {
    TPlayerHolder player(fixtures / "two.mkv");
    ASSERT_TRUE(player.started);
    TMovieDriver driver(player.get());
    driver.takePictures = false;
    // Only the second kind of round takes samples, so there the sound goes on while the pictures
    // are stuck.
    driver.takeSamples = (i % 3) == 1;
    switch (i % 3) {
      case 0:  // the picture allocation is never answered
        // The driver is not run at all here, so nobody handles the player's events while its
        // threads get going.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        break;
      case 1:  // full picture queue, samples taken
        driver.RunUntil([&] { return player->pictureQueue.Remaining() == 3; }, 3000);
        break;
      default:  // everything full
        driver.RunUntil([&] { return player->pictureQueue.Remaining() == 3 && player->sampleQueue.Remaining() == 9; },
                        3000);
        break;
    }
    const auto start = std::chrono::steady_clock::now();
    player.Stop();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    stops.push_back(ms);
  }
  // A thread left behind in a frame queue's wait would cost its 1000 ms
  // time-out: that is what the slowest stop is held against (a loaded machine
  // under TSan took 547 ms for a stop that left nothing behind).
  std::sort(stops.begin(), stops.end());
  // The median shows what a usual stop costs and is not upset by a few slow ones; the limit on the
  // slowest is the loose one below.
  EXPECT_LT(stops[stops.size() / 2], 100.0);
  EXPECT_LT(stops.back(), 1000.0);
}

TEST(MoviePlayerThreads, StopAfterTheEndWithDrainedDecoders) {
  const TMovieFixtures& fixtures = Fixtures();
  TPlayerHolder player(fixtures / "two.mkv");
  ASSERT_TRUE(player.started);
  TMovieDriver driver(player.get());
  ASSERT_TRUE(driver.RunUntil([&] { return player->endOfFile != 0; }));
  // The decoders wait on empty packet queues now.
  const auto start = std::chrono::steady_clock::now();
  player.Stop();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Shorter than the limit for the slowest stop above: the movie has ended, so the decoders need
  // only be woken from their waits.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 100);
}

}  // namespace
