// The player's queues, clocks, decoders and event stack; its start, stop and
// pause.
#include "sound/movie/MoviePlayer.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <new>

#include "foundation/Log.h"

namespace {

// Seconds two clocks may differ before SyncClockToSlave moves one to the other.
constexpr double kNoSyncThreshold = 10.0;

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The name is set from inside the new thread, since NameThisThread names its caller. A thread the
// system refuses to create is reported as false instead of an exception.
bool StartThread(std::thread& thread, const char* name, int (*body)(TMoviePlayer*), TMoviePlayer* player) {
  try {
    thread = std::thread([=] {
      NameThisThread(name);
      body(player);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

// One shared packet, recognised by its address, marks a flush in the queues. Its data points to
// itself so that it does not look like an empty end-of-stream packet. It belongs to no queue, so
// whoever takes it must not free it.
AVPacket* MovieFlushPacket() {
  static AVPacket* const marker = [] {
    AVPacket* packet = av_packet_alloc();
    if (packet) packet->data = reinterpret_cast<uint8_t*>(packet);
    return packet;
  }();
  return marker;
}

// --- packet queue ---

void TMoviePacketQueue::Init() {
  Flush();
  serial = 0;
  // The queue begins aborted and refuses packets until Start clears this.
  abort = 1;
}

// The caller holds mLock. On success the queue owns the packet; on -1 it stays with the caller.
int TMoviePacketQueue::PutLocked(AVPacket* packet) {
  if (abort) return -1;
  auto* node = new (std::nothrow) TMoviePacketNode;
  if (!node) return -1;
  // Raised before the node is stamped, so the marker already carries the new serial, and so do the
  // packets behind it.
  if (packet == MovieFlushPacket()) ++serial;
  node->packet = packet;
  node->serial = serial;
  if (mLast)
    mLast->next = node;
  else
    mFirst = node;
  mLast = node;
  ++mCount;
  // The node's own size is counted too, so even empty packets add to the total. Take must subtract
  // exactly the same sum.
  mSize += (packet == MovieFlushPacket() ? 0 : packet->size) + static_cast<int>(sizeof(*node));
  mCondition.notify_one();
  return 0;
}

int TMoviePacketQueue::Put(AVPacket* packet) {
  // The marker is queued as it is: moving or unreferencing it would destroy the shared packet.
  if (packet == MovieFlushPacket()) {
    std::lock_guard lock(mLock);
    return PutLocked(packet);
  }
  // Counted data (and an end-of-stream packet, which must stay without
  // data) moves over; data the packet does not own is copied.
  AVPacket* own = av_packet_alloc();
  int result = -1;
  const bool copy = packet->data && !packet->buf;
  if (own && (!copy || av_packet_ref(own, packet) >= 0)) {
    if (!copy) av_packet_move_ref(own, packet);
    std::lock_guard lock(mLock);
    result = PutLocked(own);
  }
  // The caller's packet is left blank on success and on failure alike, so the caller has just the
  // shell to free.
  av_packet_unref(packet);
  if (result < 0) av_packet_free(&own);
  return result;
}

// A packet without data tells a decoder that the stream has ended and its delayed frames should
// come out. Put moves the contents to a packet of its own, so the shell is freed here.
int TMoviePacketQueue::PutEmpty(int streamIndex) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return -1;
  packet->stream_index = streamIndex;
  const int result = Put(packet);
  av_packet_free(&packet);
  return result;
}

void TMoviePacketQueue::Flush() {
  std::lock_guard lock(mLock);
  for (TMoviePacketNode* node = mFirst; node;) {
    TMoviePacketNode* next = node->next;
    // The marker is shared and outlives the queue. The serial is left unchanged; it is the next
    // marker that makes older frames outdated.
    if (node->packet != MovieFlushPacket()) av_packet_free(&node->packet);
    delete node;
    node = next;
  }
  mFirst = mLast = nullptr;
  mCount = 0;
  mSize = 0;
}

void TMoviePacketQueue::Abort() {
  std::lock_guard lock(mLock);
  abort = 1;
  mCondition.notify_all();
}

void TMoviePacketQueue::Start() {
  std::lock_guard lock(mLock);
  // Cleared first, because PutLocked refuses packets while the queue is aborted. The marker then
  // opens a new serial.
  abort = 0;
  PutLocked(MovieFlushPacket());
}

void TMoviePacketQueue::Destroy() { Flush(); }

int TMoviePacketQueue::Take(AVPacket** packet, int* packetSerial, std::condition_variable* emptySignal) {
  std::unique_lock lock(mLock);
  // Lets the thread that fills the queues know that this one has run dry, before the wait below
  // begins.
  if (!mFirst && emptySignal) emptySignal->notify_all();
  for (;;) {
    // Checked before the list, so an abort wins over packets still queued. Otherwise the call
    // blocks until a packet arrives and hands it over to the caller.
    if (abort) return -1;
    if (TMoviePacketNode* node = mFirst) {
      mFirst = node->next;
      if (!mFirst) mLast = nullptr;
      --mCount;
      mSize -= (node->packet == MovieFlushPacket() ? 0 : node->packet->size) + static_cast<int>(sizeof(*node));
      *packet = node->packet;
      if (packetSerial) *packetSerial = node->serial;
      delete node;
      return 1;
    }
    mCondition.wait(lock);
  }
}

int TMoviePacketQueue::Count() const {
  std::lock_guard lock(mLock);
  return mCount;
}

int TMoviePacketQueue::Size() const {
  std::lock_guard lock(mLock);
  return mSize;
}

// --- frame queue ---

bool TMovieFrameQueue::Init(TMoviePacketQueue* packets, int maximum, bool keepLast) {
  mPackets = packets;
  // The request is capped at the fixed number of slots, since the indices wrap at mMaximum.
  mMaximum = std::min(maximum, kMovieFrameQueueSlots);
  mKeepLast = keepLast;
  mReadIndex = mWriteIndex = mSize = mShown = 0;
  mWriterSpins = true;
  for (int i = 0; i < mMaximum; ++i) {
    // A frame left from an earlier Init is reused, not allocated again.
    if (!mSlots[i].frame && !(mSlots[i].frame = av_frame_alloc())) return false;
  }
  return true;
}

void TMovieFrameQueue::Destroy() {
  for (int i = 0; i < mMaximum; ++i) {
    TMovieFrame& slot = mSlots[i];
    av_frame_free(&slot.frame);
    avsubtitle_free(&slot.subtitle);
    // Frees the frame structure alone; its pixels belong to the player's pictureBuffers list,
    // which MoviePlayerStop frees.
    av_frame_free(&slot.picture);
  }
}

TMovieFrame* TMovieFrameQueue::PeekWritable() {
  const double start = MovieNow();
  bool waited = false;
  if (mWriterSpins) {
    // Short waits are spent spinning, with the lock released between checks so that the reader can
    // free a slot.
    while (MovieNow() - start < kMovieWriterSpinSeconds) {
      {
        std::lock_guard lock(mLock);
        if (mSize < mMaximum || mPackets->Aborted()) break;
      }
      waited = true;
      std::this_thread::yield();
    }
  }
  std::unique_lock lock(mLock);
  while (mSize >= mMaximum && !mPackets->Aborted()) {
    waited = true;
    mCondition.wait_for(lock, std::chrono::milliseconds(1000));
  }
  // The next call spins again only if this wait was short enough for spinning to have paid off;
  // after a long one it goes straight to the condition.
  if (waited) mWriterSpins = MovieNow() - start < kMovieWriterSpinSeconds;
  if (mPackets->Aborted()) return nullptr;
  // The slot is not visible to the reader until Push, so the writer can fill it without holding
  // the lock.
  return &mSlots[mWriteIndex];
}

void TMovieFrameQueue::Push() {
  std::lock_guard lock(mLock);
  if (++mWriteIndex == mMaximum) mWriteIndex = 0;
  ++mSize;
  mCondition.notify_all();
}

TMovieFrame* TMovieFrameQueue::PeekReadable() {
  // The mutex is released while waiting. The short timeout also notices an abort flag that was set
  // without a signal, as MoviePlayerStop does.
  std::unique_lock lock(mLock);
  while (mSize - mShown <= 0 && !mPackets->Aborted()) mCondition.wait_for(lock, std::chrono::milliseconds(10));
  if (mPackets->Aborted()) return nullptr;
  return &mSlots[(mReadIndex + mShown) % mMaximum];
}

TMovieFrame* TMovieFrameQueue::WriteSlot() {
  std::lock_guard lock(mLock);
  return &mSlots[mWriteIndex];
}

TMovieFrame* TMovieFrameQueue::Peek() {
  std::lock_guard lock(mLock);
  // Skips the kept frame when it has been shown: with three slots, read index 2 and mShown 1, the
  // result is slot 0.
  return &mSlots[(mReadIndex + mShown) % mMaximum];
}

TMovieFrame* TMovieFrameQueue::PeekLast() {
  std::lock_guard lock(mLock);
  // The frame shown last, or the same one as Peek if none has been shown yet.
  return &mSlots[mReadIndex];
}

TMovieFrame* TMovieFrameQueue::PeekNext() {
  std::lock_guard lock(mLock);
  return &mSlots[(mReadIndex + mShown + 1) % mMaximum];
}

int TMovieFrameQueue::Remaining() const {
  std::lock_guard lock(mLock);
  // The kept frame still occupies its slot but no longer counts as waiting.
  return mSize - mShown;
}

bool TMovieFrameQueue::Rewind() {
  std::lock_guard lock(mLock);
  const bool shown = mShown != 0;
  mShown = 0;
  return shown;
}

void TMovieFrameQueue::Next() {
  std::lock_guard lock(mLock);
  // The first call after Init or Rewind just marks the front frame as shown. Later calls release
  // it and mShown stays 1, so the frame behind it becomes the kept one.
  if (mKeepLast && !mShown) {
    mShown = 1;
    return;
  }
  if (mSize == 0) return;  // nothing queued: nothing to advance over
  TMovieFrame& slot = mSlots[mReadIndex];
  // The slot's converted picture is not released, so MovieQueuePicture can fill the same buffer
  // again.
  av_frame_unref(slot.frame);
  avsubtitle_free(&slot.subtitle);
  if (++mReadIndex == mMaximum) mReadIndex = 0;
  --mSize;
  mCondition.notify_all();
}

void TMovieFrameQueue::Signal() {
  std::lock_guard lock(mLock);
  mCondition.notify_all();
}

// --- clocks ---

double MovieNow() { return static_cast<double>(av_gettime_relative()) / 1000000.0; }

void TMovieClock::Init(const std::atomic<int>* queueSerial) {
  {
    std::lock_guard lock(mLock);
    mSpeed = 1.0;
    mPaused = false;
    mQueueSerial = queueSerial;
  }
  // Makes the clock read NaN until its first real time is set.
  Set(NAN, -1);
}

double TMovieClock::GetLocked() const {
  // After a flush the queue's serial moves on and this clock reads NaN until it is set with the
  // new one. A clock without a queue, such as the external one, skips the check.
  if (mQueueSerial && mQueueSerial->load() != mSerial) return NAN;
  if (mPaused) return mPts;
  const double now = MovieNow();
  // Works out as the set pts plus elapsed time multiplied by speed: pts 5.0 set 2 s ago at speed
  // 0.9 gives 5 + 2 - 0.2 = 6.8.
  return mDrift + now - (now - mLastUpdated) * (1.0 - mSpeed);
}

double TMovieClock::Get() const {
  std::lock_guard lock(mLock);
  return GetLocked();
}

void TMovieClock::SetAt(double pts, int serial, double time) {
  mPts = pts;
  mLastUpdated = time;
  mDrift = pts - time;
  mSerial = serial;
}

void TMovieClock::Set(double pts, int serial) {
  std::lock_guard lock(mLock);
  SetAt(pts, serial, MovieNow());
}

void TMovieClock::SetSpeed(double speed) {
  std::lock_guard lock(mLock);
  // The time reached at the old speed becomes the new starting point, so the change does not make
  // the clock jump.
  SetAt(GetLocked(), mSerial, MovieNow());
  mSpeed = speed;
}

void TMovieClock::SetPaused(bool paused) {
  std::lock_guard lock(mLock);
  // Just the flag changes. A paused clock reads the pts of its last Set, so MovieTogglePause
  // stores the current time before pausing.
  mPaused = paused;
}

bool TMovieClock::Paused() const {
  std::lock_guard lock(mLock);
  return mPaused;
}

int TMovieClock::Serial() const {
  std::lock_guard lock(mLock);
  return mSerial;
}

double TMovieClock::LastUpdated() const {
  std::lock_guard lock(mLock);
  return mLastUpdated;
}

void SyncClockToSlave(TMovieClock& clock, const TMovieClock& slave) {
  const double own = clock.Get();
  const double other = slave.Get();
  // An unset clock takes the slave's time at once, a running one only when they are more than 10 s
  // apart: 3.0 against 12.0 is left alone, 3.0 against 14.0 is moved.
  if (!std::isnan(other) && (std::isnan(own) || std::fabs(own - other) > kNoSyncThreshold))
    clock.Set(other, slave.Serial());
}

// The wish gives way when its stream is missing: video falls back to audio, and audio to the
// external clock.
EMovieSync MovieMasterSyncType(const TMoviePlayer* player) {
  if (player->masterSync == EMovieSync::Video)
    return player->videoStreamIndex >= 0 ? EMovieSync::Video : EMovieSync::Audio;
  if (player->masterSync == EMovieSync::Audio)
    return player->audioStreamIndex >= 0 ? EMovieSync::Audio : EMovieSync::External;
  return EMovieSync::External;
}

double MovieMasterClock(const TMoviePlayer* player) {
  switch (MovieMasterSyncType(player)) {
    case EMovieSync::Video:
      return player->videoClock.Get();
    case EMovieSync::Audio:
      return player->audioClock.Get();
    default:
      return player->externalClock.Get();
  }
}

// --- decoders ---

void MovieDecoderInit(TMovieDecoder& decoder, AVCodecContext* codec, TMoviePacketQueue& queue,
                      std::condition_variable& emptyQueueSignal) {
  av_packet_free(&decoder.packet);
  decoder.codec = codec;
  decoder.queue = &queue;
  decoder.emptyQueueSignal = &emptyQueueSignal;
  // Queue serials count up from 0, so -1 matches none of them and the first packet taken opens a
  // new sequence.
  decoder.packetSerial = -1;
  decoder.finished = 0;
  decoder.packetPending = false;
  decoder.startPts = AV_NOPTS_VALUE;
  decoder.startPtsTimeBase = AVRational{0, 1};
  decoder.nextPts = AV_NOPTS_VALUE;
  decoder.nextPtsTimeBase = AVRational{0, 1};
}

bool MovieDecoderStart(TMovieDecoder& decoder, int (*body)(TMoviePlayer*), TMoviePlayer* player) {
  // The queue must be started before the thread, or the decoder's first Take could find it still
  // aborted and give up.
  decoder.queue->Start();
  return StartThread(decoder.thread, "ffmpeg Decoder", body, player);
}

void MovieDecoderAbort(TMovieDecoder& decoder, TMovieFrameQueue& frames) {
  decoder.queue->Abort();
  // The decoder may be waiting for a free frame slot instead of a packet, so both queues are woken
  // before the join. Flushing waits until the thread has ended.
  frames.Signal();
  if (decoder.thread.joinable()) decoder.thread.join();
  decoder.queue->Flush();
}

// --- events ---

bool MoviePushEvent(TMoviePlayer* player, const TMovieEvent& event) {
  std::lock_guard lock(player->eventLock);
  // A full stack refuses the event. MovieQueuePicture treats that as a failure for its allocation
  // request.
  if (player->eventCount >= kMovieEventStackSize) return false;
  player->events[player->eventCount++] = event;
  return true;
}

bool MoviePopEvent(TMoviePlayer* player, TMovieEvent* event) {
  std::lock_guard lock(player->eventLock);
  if (player->eventCount == 0) return false;
  *event = player->events[--player->eventCount];
  return true;
}

// --- start, stop, pause ---

TMoviePlayer* MoviePlayerStart(TMoviePlayer* player, const char* fileName) {
  av_strlcpy(player->fileName, fileName ? fileName : "", sizeof(player->fileName));
  player->textureCreated = false;
  player->audioOutputStarted = false;
  const bool framesReady = player->pictureQueue.Init(&player->videoPackets, 3, true) &&
                           player->subtitleQueue.Init(&player->subtitlePackets, 16, false) &&
                           player->sampleQueue.Init(&player->audioPackets, 9, true);
  player->videoPackets.Init();
  player->audioPackets.Init();
  player->subtitlePackets.Init();
  player->videoClock.Init(&player->videoPackets.serial);
  player->audioClock.Init(&player->audioPackets.serial);
  player->externalClock.Init(nullptr);
  player->audioClockSerial = -1;
  // Checked after the queues and clocks are set up, so MoviePlayerStop has initialised state to
  // take down. A failure returns null but does not delete the player.
  if (!framesReady || !StartThread(player->readThread, "ffmpeg Read", MovieReadThread, player)) {
    MoviePlayerStop(player);
    return nullptr;
  }
  return player;
}

void MoviePlayerStop(TMoviePlayer* player) {
  if (player->readThread.joinable()) {
    if (player->paused) {
      MovieTogglePause(player);
      player->singleStep = 0;
    }
    player->abortRequest = 1;
    player->videoPackets.abort = 1;
    player->audioPackets.abort = 1;
    player->subtitlePackets.abort = 1;
    player->readWake.notify_all();  // rather than wait out its 10 ms
    // The threads must have ended before anything below is freed, because they use these queues
    // and buffers.
    player->readThread.join();
    if (player->audioOutputThread.joinable()) player->audioOutputThread.join();
  }
  // What the audio output thread read, now that it has ended.
  swr_free(&player->resampler);
  av_freep(&player->resampleBuffer);
  player->resampleBufferSize = 0;
  player->audioBuffer = nullptr;
  player->audioBufferSize = 0;
  av_channel_layout_uninit(&player->audioSource.layout);
  av_channel_layout_uninit(&player->audioTarget.layout);
  player->videoPackets.Destroy();
  player->audioPackets.Destroy();
  player->subtitlePackets.Destroy();
  // The buffers are freed through this list because the slots' frames do not own them;
  // pictureQueue.Destroy then frees the frames.
  for (int i = player->pictureBufferCount - 1; i >= 0; --i) av_freep(&player->pictureBuffers[i]);
  player->pictureBufferCount = 0;
  player->pictureQueue.Destroy();
  player->sampleQueue.Destroy();
  player->subtitleQueue.Destroy();
  sws_freeContext(player->conversion);
  // sws_freeContext leaves the pointer as it was, so it is cleared here and a second stop passes
  // null.
  player->conversion = nullptr;
}

void MovieTogglePause(TMoviePlayer* player) {
  if (player->paused) {
    // Moves the timer on by the time since the last clock update, so the pause is not taken for
    // lateness: updated at 100.0 and resumed at 130.0, it gains 30 s.
    player->frameTimer += MovieNow() - player->videoClock.LastUpdated();
    if (player->readPauseResult != AVERROR(ENOSYS)) player->videoClock.SetPaused(false);
    player->videoClock.Set(player->videoClock.Get(), player->videoClock.Serial());
  }
  // Must run before the paused flags change. When pausing it stores the running time as the value
  // to freeze; when resuming it restarts the frozen time from now.
  player->externalClock.Set(player->externalClock.Get(), player->externalClock.Serial());
  player->paused = !player->paused;
  const bool paused = player->paused != 0;
  player->audioClock.SetPaused(paused);
  player->videoClock.SetPaused(paused);
  player->externalClock.SetPaused(paused);
}

void MovieRequestSeek(TMoviePlayer* player, int64_t target, int64_t relative, bool byBytes) {
  // While a seek is pending, further requests are dropped and not queued.
  if (player->seekRequest) return;
  player->seekTarget = target;
  player->seekRelative = relative;
  player->seekFlags = byBytes ? AVSEEK_FLAG_BYTE : 0;
  // Raised after the target, relative distance and flags are stored, since it announces that they
  // are ready.
  player->seekRequest = 1;
  player->readWake.notify_all();
}
