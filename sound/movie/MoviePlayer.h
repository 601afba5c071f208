// The movie player: the state of one playing movie, its queues and clocks,
// and the threads that read and decode it.
//
// Threads of one player: "ffmpeg Read" (MovieReadThread) from
// MoviePlayerStart until MoviePlayerStop; one "ffmpeg Decoder" per opened
// stream (video, audio, subtitle), started and ended by the read thread.
// Pictures, sample frames and text subtitles leave the decoders through the
// three frame queues; the main thread takes them, answers the player's event
// stack (picture allocation, refresh, quit) and requests pauses and seeks.
//
// Ownership: the owner allocates the player (value-initialised), fills its
// settings (languages, loop) and calls MoviePlayerStart; MoviePlayerStop
// ends every thread and frees what the player holds; the owner then deletes
// it. A serial ties packets, frames and clocks to one stretch of playback:
// each seek queues the flush marker, which increments its queue's serial,
// and frames or clock values of an older serial are dropped or read as not
// a number.
//
// Locks: no two queue locks are held at once; the clocks and the event stack
// have locks of their own, taken alone; FFmpegLock is held around probing and
// around each stream open and close, which take queue locks inside it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class TFile;
struct SwsContext;
struct TVideoSurface;

// The engine file behind the custom I/O. A part file stored with its start
// enciphered is read through its first bytes, deciphered into `header` when
// the input opens; the file itself is only read.
struct TMovieInput {
  TFile* file = nullptr;  // owned by the player's input
  uint8_t header[300] = {};
  int headerBytes = 0;
};

struct TMoviePacketNode {
  AVPacket* packet = nullptr;  // owned, or the flush marker
  TMoviePacketNode* next = nullptr;
  int serial = 0;
};

// The process-wide flush marker: a packet whose data points at itself,
// recognised by its address, never duplicated or freed.
AVPacket* MovieFlushPacket();

// The demuxed packets of one stream kind. Closed (abort set) from Init until
// its decoder starts, and again from the decoder's abort.
class TMoviePacketQueue {
 public:
  void Init();
  // Takes over the packet's data (a counted reference); the packet is left
  // empty either way. 0 queued, -1 refused (aborted or out of memory).
  int Put(AVPacket* packet);
  // The end-of-stream marker: a packet without data for the stream.
  int PutEmpty(int streamIndex);
  void Flush();
  void Abort();
  // Clears the abort flag and queues the flush marker, under one lock.
  void Start();
  void Destroy();
  // Blocks until a packet is queued (1: the caller owns *packet unless it is
  // the flush marker) or the queue is aborted (-1). When the queue is empty
  // the caller's wake condition is signalled first.
  int Take(AVPacket** packet, int* serial, std::condition_variable* emptySignal);

  int Count() const;
  int Size() const;
  int Serial() const { return serial.load(); }
  bool Aborted() const { return abort.load() != 0; }

  // Read through the clocks' pointer and by the decoders without the lock.
  std::atomic<int> serial{0};
  std::atomic<int> abort{1};

 private:
  int PutLocked(AVPacket* packet);

  TMoviePacketNode* mFirst = nullptr;
  TMoviePacketNode* mLast = nullptr;
  int mCount = 0;
  int mSize = 0;
  mutable std::mutex mLock;
  std::condition_variable mCondition;
};

struct TMovieFrame {
  AVFrame* frame = nullptr;
  AVSubtitle subtitle{};
  int serial = 0;
  double pts = 0;
  double duration = 0;
  int64_t position = 0;
  AVFrame* picture = nullptr;  // planes on one picture buffer
  int pictureFormat = -1;
  int allocated = 0;
  int reallocate = 0;
  int width = 0;
  int height = 0;
  AVRational sampleAspectRatio{0, 1};
};

constexpr int kMovieFrameQueueSlots = 16;
constexpr double kMovieWriterSpinSeconds = 0.002;

class TMovieFrameQueue {
 public:
  // False when a frame cannot be allocated.
  bool Init(TMoviePacketQueue* packets, int maximum, bool keepLast);
  void Destroy();
  // A free slot; waits (1000 ms per wait) while the queue is full; null once
  // the packet queue is aborted. A writer whose last wait was shorter than
  // kMovieWriterSpinSeconds first yields its core in a loop for up to that
  // long: a core left idle for a moment can take long to wake (on virtual
  // machines), and the reader that frees the slot, or the display server it
  // waits on, would wait for it. After a longer wait (a movie played at its
  // own pace waits a picture's time) the next one sleeps at once.
  TMovieFrame* PeekWritable();
  void Push();
  // A slot not yet read; waits (10 ms per wait); null once aborted.
  TMovieFrame* PeekReadable();
  TMovieFrame* Peek();
  TMovieFrame* PeekLast();
  TMovieFrame* PeekNext();
  // The slot the writer fills next.
  TMovieFrame* WriteSlot();
  // Queued slots not yet shown.
  int Remaining() const;
  void Next();
  // Puts the picture shown last back at the head (a redisplay); whether
  // there was one.
  bool Rewind();
  void Signal();

  // The lock and condition the picture allocation handshake waits on.
  std::mutex& Lock() { return mLock; }
  std::condition_variable& Condition() { return mCondition; }
  TMoviePacketQueue* Packets() const { return mPackets; }

 private:
  TMovieFrame mSlots[kMovieFrameQueueSlots];
  int mReadIndex = 0;
  int mWriteIndex = 0;
  int mSize = 0;
  int mMaximum = 0;
  bool mKeepLast = false;
  int mShown = 0;
  // The writer's own: whether its last wait was short.
  bool mWriterSpins = true;
  mutable std::mutex mLock;
  std::condition_variable mCondition;
  TMoviePacketQueue* mPackets = nullptr;
};

// System time of every clock and timer, in seconds.
double MovieNow();

class TMovieClock {
 public:
  // queueSerial null: the clock watches its own serial (it is never stale).
  void Init(const std::atomic<int>* queueSerial);
  double Get() const;
  void Set(double pts, int serial);
  void SetSpeed(double speed);
  void SetPaused(bool paused);
  bool Paused() const;
  int Serial() const;
  double LastUpdated() const;

 private:
  void SetAt(double pts, int serial, double time);
  double GetLocked() const;

  double mPts = 0;
  double mDrift = 0;
  double mLastUpdated = 0;
  double mSpeed = 1.0;
  int mSerial = -1;
  bool mPaused = false;
  const std::atomic<int>* mQueueSerial = nullptr;
  mutable std::mutex mLock;
};

// When the slave's time is a number and the clock's is not or differs by
// more than 10 s, the clock takes the slave's time and serial.
void SyncClockToSlave(TMovieClock& clock, const TMovieClock& slave);

struct TMoviePlayer;

struct TMovieDecoder {
  AVPacket* packet = nullptr;  // the current packet
  TMoviePacketQueue* queue = nullptr;
  AVCodecContext* codec = nullptr;
  int packetSerial = -1;
  std::atomic<int> finished{0};  // the packet serial at which it drained
  bool packetPending = false;
  std::condition_variable* emptyQueueSignal = nullptr;
  int64_t startPts = AV_NOPTS_VALUE;
  AVRational startPtsTimeBase{0, 1};
  int64_t nextPts = AV_NOPTS_VALUE;
  AVRational nextPtsTimeBase{0, 1};
  std::thread thread;
};

void MovieDecoderInit(TMovieDecoder& decoder, AVCodecContext* codec, TMoviePacketQueue& queue,
                      std::condition_variable& emptyQueueSignal);
// Opens the queue and starts the thread "ffmpeg Decoder" on body; false when
// the thread cannot be made.
bool MovieDecoderStart(TMovieDecoder& decoder, int (*body)(TMoviePlayer*), TMoviePlayer* player);
void MovieDecoderAbort(TMovieDecoder& decoder, TMovieFrameQueue& frames);

enum : int {
  kMovieEventAllocate = 0x8000,
  kMovieEventRefresh = 0x8001,
  kMovieEventQuit = 0x8002,
};
constexpr int kMovieEventStackSize = 10;

struct TMovieEvent {
  int type = 0;
  TMoviePlayer* player = nullptr;
};

enum class EMovieSync : int { Audio = 0, Video = 1, External = 2 };

struct TMovieStreamParams {
  int rate = 0;
  int channels = 0;
  AVChannelLayout layout{};
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  int frameBytes = 0;
  int bytesPerSecond = 0;
};

constexpr int kMovieMaxPictureBuffers = 4;
// The room a picture buffer keeps behind its packed rows: the scaler writes
// its rows in vector-sized blocks, past the end of the last row (a frame one
// pixel wide takes 8 bytes at a time into rows of 3).
constexpr int kMoviePictureOvershoot = 64;

// What the owner calls after each displayed picture: the interfaces over
// the movie, then the developer windows (an empty call is not made).
struct TMovieOutput {
  std::function<void()> drawInterfaces;
  std::function<void()> updateDebugWindows;
};

struct TMoviePlayer {
  // Settings the owner fills before the start.
  std::string audioLanguage;     // UTF-8; empty: the best stream
  std::string subtitleLanguage;  // UTF-8; empty: no subtitles
  std::atomic<bool> loop{false};

  // Flags and threads.
  bool textureCreated = false;
  bool audioOutputStarted = false;
  std::thread readThread;
  std::thread audioOutputThread;
  std::atomic<int> abortRequest{0};
  std::atomic<int> forceRefresh{0};
  std::atomic<int> paused{0};
  int lastPaused = 0;
  std::atomic<int> attachmentRequest{0};
  std::atomic<int> seekRequest{0};
  std::atomic<int> seekFlags{0};
  std::atomic<int64_t> seekTarget{0};
  std::atomic<int64_t> seekRelative{0};
  std::atomic<int> readPauseResult{0};
  // Decided when the input opens: seeks go by bytes for formats with
  // timestamp discontinuities (other than Ogg).
  bool seekByBytes = false;

  AVFormatContext* input = nullptr;
  TMovieInput* inputFile = nullptr;
  AVIOContext* inputIo = nullptr;
  bool realTime = false;
  // Read thread only: the end-of-stream packets are queued for this stretch.
  bool inputEnded = false;

  TMovieClock audioClock;
  TMovieClock videoClock;
  TMovieClock externalClock;

  TMovieDecoder audioDecoder;
  TMovieDecoder videoDecoder;
  TMovieDecoder subtitleDecoder;

  TMovieFrameQueue pictureQueue;
  TMovieFrameQueue subtitleQueue;
  TMovieFrameQueue sampleQueue;

  // Audio.
  std::atomic<int> audioStreamIndex{-1};
  EMovieSync masterSync = EMovieSync::Audio;
  double audioClockPts = 0;
  int audioClockSerial = -1;
  AVStream* audioStream = nullptr;
  TMoviePacketQueue audioPackets;
  int audioBlockSize = 0;
  uint8_t* audioBuffer = nullptr;
  uint8_t* resampleBuffer = nullptr;
  unsigned resampleBufferSize = 0;
  unsigned audioBufferSize = 0;
  unsigned audioBufferIndex = 0;
  TMovieStreamParams audioSource;
  TMovieStreamParams audioTarget;
  struct SwrContext* resampler = nullptr;
  std::atomic<int> earlyDrops{0};
  std::atomic<int> lateDrops{0};
  int displayMode = 0;

  // Subtitles.
  std::atomic<int> subtitleStreamIndex{-1};
  AVStream* subtitleStream = nullptr;
  TMoviePacketQueue subtitlePackets;

  // Video.
  std::atomic<double> frameTimer{0};  // the read thread's pause toggle of a seek moves it too
  std::atomic<int> videoStreamIndex{-1};
  AVStream* videoStream = nullptr;
  TMoviePacketQueue videoPackets;
  double maxFrameDuration = 0;
  SwsContext* conversion = nullptr;
  std::atomic<int> endOfFile{0};
  // Set once the read thread has opened the streams it plays.
  std::atomic<bool> streamsOpened{false};
  std::atomic<int64_t> duration{AV_NOPTS_VALUE};  // microseconds, once the input is open

  char fileName[1024] = {};

  // Picture.
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  std::atomic<int> singleStep{0};
  int lastVideoStream = -1;
  int lastAudioStream = -1;
  int lastSubtitleStream = -1;
  std::condition_variable readWake;

  // Client.
  std::atomic<int> renderWidth{0};
  std::atomic<int> renderHeight{0};
  uint8_t* pictureBuffers[kMovieMaxPictureBuffers] = {};
  int pictureBufferCount = 0;
  std::atomic<bool> quitRequested{false};
  std::mutex eventLock;
  int eventCount = 0;
  TMovieEvent events[kMovieEventStackSize];

  // Output (main thread, but for the audio output thread's own group).
  // The first bytes of a part file stored with its start enciphered,
  // deciphered into memory when the input opens; the file is never written.
  std::u16string headerPassword;  // empty: the file is read as it is
  TMovieOutput output;
  TVideoSurface* surface = nullptr;
  bool drawnByClient = false;
  bool drawnThisPass = false;
  float drawX = -1.0f;
  float drawY = -1.0f;
  float drawWidth = -2.0f;
  float drawHeight = -2.0f;
  int blendMode = 0;
  uint8_t color[4] = {255, 255, 255, 255};
  int lastRenderWidth = -1;
  int lastRenderHeight = -1;
  bool redisplay = false;
  // Audio output thread: the current piece of output-format audio.
  const uint8_t* audioData = nullptr;
  int audioDataSize = 0;
  int audioReadIndex = 0;
  uint8_t silence[512] = {};
  uint8_t* outputBlocks[2] = {};
  int outputBlockIndex = 0;
  bool audioInputDone = false;  // an audio-only movie's last frame is taken
  // Set by the output thread when it ends (an audio-only movie: after its
  // last sample was heard).
  std::atomic<bool> audioDrained{false};
};

// Starts the read thread on fileName (UTF-8, an engine path or a package
// key); null when the player cannot start (nothing is left running).
TMoviePlayer* MoviePlayerStart(TMoviePlayer* player, const char* fileName);
void MoviePlayerStop(TMoviePlayer* player);
void MovieTogglePause(TMoviePlayer* player);
// Requests a seek by time (microseconds) and wakes the read thread; nothing
// while one is pending.
void MovieRequestSeek(TMoviePlayer* player, int64_t target, int64_t relative, bool byBytes);

EMovieSync MovieMasterSyncType(const TMoviePlayer* player);
double MovieMasterClock(const TMoviePlayer* player);

// False when the stack is full.
bool MoviePushEvent(TMoviePlayer* player, const TMovieEvent& event);
bool MoviePopEvent(TMoviePlayer* player, TMovieEvent* event);

// Reading and decoding.
// The read thread and every thread it starts (the decoders, and the codecs'
// own threads) run this many scheduling steps (nice levels) below the
// thread that started the player: they work ahead into the queues, while
// the thread that shows the pictures, and the display server it waits on,
// must get a core as soon as they wake.
constexpr int kMovieDecodingNiceness = 5;
int MovieReadThread(TMoviePlayer* player);
// Over a TMovieInput.
int MovieFileRead(void* input, uint8_t* buffer, int size);
int64_t MovieFileSeek(void* input, int64_t offset, int whence);
int MovieInterruptCallback(void* player);
int MovieOpenStream(TMoviePlayer* player, int streamIndex);
void MovieCloseStream(TMoviePlayer* player, int streamIndex);
int MovieDecodeFrame(TMoviePlayer* player, TMovieDecoder& decoder, AVFrame* frame, AVSubtitle* subtitle);
int MovieVideoThread(TMoviePlayer* player);
int MovieAudioThread(TMoviePlayer* player);
int MovieSubtitleThread(TMoviePlayer* player);
// The English name of a language code (ISO 639-2/B, 639-1 or 639-2/T); the
// code itself when no row has it.
const char* MovieLanguageName(const char* code);
bool MovieStreamHasLanguage(const AVFormatContext* input, int streamIndex, AVMediaType mediaType, const char* wanted);
// The container formats a movie may be in, and the protocols its input may
// open (no network protocol).
extern const char kMovieFormatWhitelist[];
extern const char kMovieProtocolWhitelist[];

// Pictures (video decoder thread): queues a decoded frame as a picture,
// after the main thread has allocated its slot; planar YUV 4:2:0 frames are
// converted to the renderer's colours (4 bytes a pixel), others to 24-bit
// RGB. 0 queued or dropped, -1 stop.
int MovieQueuePicture(TMoviePlayer* player, AVFrame* frame, double pts, double duration, int64_t position, int serial);
// Main thread, on an allocation event: gives the slot at the picture queue's
// write index a picture buffer of the slot's size and kind (the picture
// frame's format: AV_PIX_FMT_BGRA for converted planar YUV 4:2:0, else
// AV_PIX_FMT_RGB24).
void MovieAllocPicture(TMoviePlayer* player);

// Video output, subtitles and events (main thread).
// One pass: events, the refresh and the drawing; false once the movie has
// ended or quit (the caller then closes it). draw: the client draws the
// movie into its own frame (never waits); else each picture is a frame of
// its own and the pass waits for the next one.
bool MovieUpdatePass(TMoviePlayer* player, bool draw);
void MovieVideoRefresh(TMoviePlayer* player, double* remainingTime);
void MovieVideoDisplay(TMoviePlayer* player);
double MovieFrameDuration(const TMoviePlayer* player, const TMovieFrame* picture, const TMovieFrame* next);
void MovieShowSubtitle(TMoviePlayer* player, const AVSubtitleRect* rectangle);
// The plain text of the dialogue lines of an ASS event text (UTF-8), lines
// joined by '\n'; false when there is no dialogue or a line has fewer than
// nine commas.
bool MovieSubtitleText(std::string_view ass, std::string& text);
// True when the player took the event.
bool MovieHandleEvent(TMoviePlayer* player, const union SDL_Event& event);

// Audio output (thread "ffmpeg AL"): the movie's own OpenAL source fed with
// 16-bit samples at 44100 Hz from the sample queue.
int MovieAudioOutputThread(TMoviePlayer* player);
// Starts the thread once (main thread); false when it cannot be made.
bool MovieStartAudioOutput(TMoviePlayer* player);
bool MovieFillAudioBuffer(TMoviePlayer* player, int length, unsigned buffer);
int MovieDecodeAudio(TMoviePlayer* player);
