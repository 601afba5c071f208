// Audio output: the thread "ffmpeg AL" feeds the movie's own OpenAL source
// from the sample queue, in two alternating 4096-byte blocks of 16-bit
// samples at 44100 Hz; the time of the sound being heard drives the audio
// clock.
#include <AL/al.h>
#include <AL/alc.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "sound/movie/MoviePlayer.h"
#include "sound/movie/MovieSettings.h"

namespace {

constexpr int kOutputBlockBytes = 4096;
constexpr int kOutputRate = 44100;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Aborted(const TMoviePlayer* player) { return player->abortRequest.load() != 0; }

// The frame's channel layout, or the default one of its channel count.
void FrameLayout(const AVFrame* frame, AVChannelLayout* layout) {
  if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(layout, &frame->ch_layout);
  else
    av_channel_layout_default(layout, frame->ch_layout.nb_channels);
}

bool SameSource(const TMovieStreamParams& source, const AVFrame* frame, const AVChannelLayout& layout) {
  return frame->format == source.format && frame->sample_rate == source.rate &&
         av_channel_layout_compare(&layout, &source.layout) == 0;
}

// The next unread sample frame of the current serial; null when none comes
// within 10 ms (or the queue is aborted). Marks an audio-only movie drained
// once its decoder has finished and every frame is taken.
TMovieFrame* NextSampleFrame(TMoviePlayer* player) {
  TMovieFrameQueue& samples = player->sampleQueue;
  for (int waited = 0;; ++waited) {
    if (Aborted(player) || samples.Packets()->Aborted()) return nullptr;
    if (samples.Remaining() > 0) {
      TMovieFrame* frame = samples.Peek();
      // Frames of another serial are dropped without a sleep, so stale sound is skipped at once.
      if (frame->serial == player->audioPackets.Serial()) return frame;
      samples.Next();
      continue;
    }
    // Reached only when the queue was found empty. A movie with video does not set the flag here,
    // and its output goes on with silence.
    if (player->audioDecoder.finished == player->audioPackets.Serial() && player->videoStreamIndex < 0) {
      player->audioInputDone = true;
      return nullptr;
    }
    if (waited >= 10) return nullptr;
    Sleep(1);
  }
}

}  // namespace

// Puts one frame, in the target format, at audioData and answers its size in bytes, or a negative
// value when there is nothing to play. The slot stays in the queue while its data is read; each
// exit after that releases it once, so a frame that fails is not met again.
int MovieDecodeAudio(TMoviePlayer* player) {
  if (player->paused || Aborted(player)) return -1;
  TMovieFrame* slot = NextSampleFrame(player);
  if (!slot) return -1;
  AVFrame* frame = slot->frame;
  const double pts = slot->pts;
  const int serial = slot->serial;
  const int dataSize = av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples,
                                                  static_cast<AVSampleFormat>(frame->format), 1);
  AVChannelLayout layout{};
  FrameLayout(frame, &layout);
  TMovieStreamParams& source = player->audioSource;
  TMovieStreamParams& target = player->audioTarget;
  int result = -1;
  if (dataSize < 0 || frame->sample_rate <= 0) {
    player->sampleQueue.Next();
    av_channel_layout_uninit(&layout);
    return -1;
  }
  // The converter is kept while frames stay alike. It is made anew when their format changes, or
  // when none exists and the frame differs from the target, as after a failed attempt.
  if (!SameSource(source, frame, layout) || (player->resampler == nullptr && !SameSource(target, frame, layout))) {
    swr_free(&player->resampler);
    // Any format the resampler takes is converted, packed or planar.
    if (swr_alloc_set_opts2(&player->resampler, &target.layout, target.format, target.rate, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(player->resampler) < 0) {
      av_log(nullptr, AV_LOG_ERROR,
             "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!\n",
             frame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)),
             frame->ch_layout.nb_channels, target.rate, av_get_sample_fmt_name(target.format), target.channels);
      swr_free(&player->resampler);
      player->sampleQueue.Next();
      av_channel_layout_uninit(&layout);
      return -1;
    }
    // Recorded only after success, so that a failure leaves the old values and the next such frame
    // tries again.
    av_channel_layout_uninit(&source.layout);
    av_channel_layout_copy(&source.layout, &layout);
    source.rate = frame->sample_rate;
    source.format = static_cast<AVSampleFormat>(frame->format);
    source.channels = layout.nb_channels;
  }
  av_channel_layout_uninit(&layout);
  if (player->resampler) {
    // 1024 samples from 48000 Hz to 44100 Hz give 940 + 256 = 1196. The margin leaves room for
    // samples the converter still holds; the 64-bit product keeps long frames from overflowing.
    const int outCount = static_cast<int>(int64_t(frame->nb_samples) * target.rate / frame->sample_rate) + 256;
    const int outSize = av_samples_get_buffer_size(nullptr, target.channels, outCount, target.format, 0);
    if (outSize < 0) {
      av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
      player->sampleQueue.Next();
      return -1;
    }
    av_fast_malloc(&player->resampleBuffer, &player->resampleBufferSize, static_cast<size_t>(outSize));
    if (!player->resampleBuffer) {
      player->sampleQueue.Next();
      return -12;
    }
    uint8_t* out = player->resampleBuffer;
    const int converted = swr_convert(player->resampler, &out, outCount,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
      av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
      player->sampleQueue.Next();
      return -1;
    }
    // A full buffer may mean that output is still held back in the converter, so it is started
    // afresh. The samples already converted are used all the same.
    if (converted == outCount) {
      av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
      if (swr_init(player->resampler) < 0) swr_free(&player->resampler);
    }
    player->audioData = player->resampleBuffer;
    result = converted * target.channels * av_get_bytes_per_sample(target.format);
  } else {
    // The frame's bytes are copied out before the slot is released.
    av_fast_malloc(&player->resampleBuffer, &player->resampleBufferSize, static_cast<size_t>(dataSize));
    if (!player->resampleBuffer) {
      player->sampleQueue.Next();
      return -12;
    }
    // No converter at this point means the frame already matches the target in format, rate and
    // layout.
    std::memcpy(player->resampleBuffer, frame->data[0], static_cast<size_t>(dataSize));
    player->audioData = player->resampleBuffer;
    result = dataSize;
  }
  // The time is that of the frame's end, not its start: pts 2.0 with 1024 samples at 48000 Hz
  // gives about 2.0213.
  player->audioClockPts = std::isnan(pts) ? NAN : pts + double(frame->nb_samples) / frame->sample_rate;
  player->audioClockSerial = serial;
  player->sampleQueue.Next();
  return result;
}

// Fills one OpenAL buffer with `length` bytes and sets the audio clock. What is left of a piece
// waits in audioData for the next call: pieces of 3760 bytes fill the first 4096-byte block as
// 3760 + 336, and 3424 remain. False means an abort; the buffer then has no new data and must not
// be queued.
bool MovieFillAudioBuffer(TMoviePlayer* player, int length, unsigned buffer) {
  player->outputBlockIndex ^= 1;
  uint8_t* block = player->outputBlocks[player->outputBlockIndex];
  const TMovieStreamParams& target = player->audioTarget;
  int filled = 0;
  while (filled < length && !Aborted(player)) {
    if (player->audioReadIndex >= player->audioDataSize) {
      const int size = MovieDecodeAudio(player);
      // A pause, a failure or a late frame becomes silence, cut to whole sample frames so that the
      // channels stay aligned; audioClockPts does not advance for it. A size of 0 copies nothing,
      // and the loop decodes again.
      if (size < 0) {
        player->audioData = player->silence;
        player->audioDataSize = static_cast<int>(sizeof player->silence) / target.frameBytes * target.frameBytes;
      } else {
        player->audioDataSize = size;
      }
      player->audioReadIndex = 0;
    }
    const int count = std::min(length - filled, player->audioDataSize - player->audioReadIndex);
    std::memcpy(block + filled, player->audioData + player->audioReadIndex, static_cast<size_t>(count));
    filled += count;
    player->audioReadIndex += count;
  }
  if (Aborted(player)) return false;
  const int remaining = player->audioDataSize - player->audioReadIndex;
  // For 16-bit stereo at 44100 Hz with 3424 bytes remaining, the clock is set (8192 + 3424) /
  // 176400, about 66 ms, before the end of the decoded piece. An unknown time leaves it alone.
  if (!std::isnan(player->audioClockPts)) {
    // Both queued blocks and the rest of the piece are not heard yet.
    player->audioClock.Set(player->audioClockPts - double(2 * kOutputBlockBytes + remaining) / target.bytesPerSecond,
                           player->audioClockSerial);
    SyncClockToSlave(player->externalClock, player->audioClock);
  }
  // OpenAL copies the block, so its memory can be reused. Any channel count but one is passed as
  // stereo, so the target must be 16-bit mono or stereo at kOutputRate.
  alBufferData(buffer, target.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, length, kOutputRate);
  return true;
}

int MovieAudioOutputThread(TMoviePlayer* player) {
  ALuint source = 0;
  ALuint buffers[2] = {};
  alGenSources(1, &source);
  alGenBuffers(2, buffers);
  // Placed at the listener with no rolloff, the sound does not change as the listener moves.
  alSourcef(source, AL_PITCH, 1.0f);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  alSource3f(source, AL_DIRECTION, 0, 0, 0);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  player->outputBlocks[0] = static_cast<uint8_t*>(av_malloc(kOutputBlockBytes));
  player->outputBlocks[1] = static_cast<uint8_t*>(av_malloc(kOutputBlockBytes));
  player->outputBlockIndex = 0;
  player->audioData = nullptr;
  player->audioDataSize = player->audioReadIndex = 0;
  player->audioInputDone = false;
  const bool ready = player->outputBlocks[0] && player->outputBlocks[1];
  while (ready && player->audioStreamIndex < 0 && player->videoStreamIndex >= 0 && !Aborted(player)) Sleep(1);
  TMovieSettings& settings = MovieSettings();
  bool started = false;
  // Both buffers are filled before play starts, so that one can be refilled while the other is
  // heard. Without an audio stream, or after an abort, the loop below is skipped.
  if (ready && player->audioStreamIndex >= 0 && MovieFillAudioBuffer(player, kOutputBlockBytes, buffers[0]) &&
      MovieFillAudioBuffer(player, kOutputBlockBytes, buffers[1])) {
    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    started = true;
  }
  // Without an audio device the blocks are taken at the pace they would be
  // heard, so that the clock runs and the movie reaches its end.
  const bool deviceless = alcGetCurrentContext() == nullptr;
  const double blockSeconds = double(kOutputBlockBytes) / std::max(1, player->audioTarget.bytesPerSecond);
  double lastFill = MovieNow();
  while (started && player->audioStreamIndex >= 0 && !Aborted(player)) {
    alSourcef(source, AL_GAIN, settings.soundPaused ? 0.0f : float(settings.volume.load()) / 100.0f);
    ALint processed = 0;
    if (deviceless) {
      const double now = MovieNow();
      processed = std::min(2, static_cast<int>((now - lastFill) / blockSeconds));
      // After 30 ms one 23.2 ms block is due, and the other 6.8 ms count towards the next. When
      // two are due, further backlog is dropped.
      if (processed > 0) lastFill = processed == 2 ? now : lastFill + blockSeconds;
    } else {
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    }
    // Read once, before the refills: the fill that finds the end may still hold sound, so its
    // block is queued and this pass does not end the loop. From the next pass on nothing is
    // refilled and the queue plays out.
    const bool drained = player->audioInputDone;
    for (; processed > 0 && !Aborted(player) && !drained; --processed) {
      ALuint buffer = 0;
      // A buffer must leave the queue before its data can be replaced.
      alSourceUnqueueBuffers(source, 1, &buffer);
      if (MovieFillAudioBuffer(player, kOutputBlockBytes, buffer)) alSourceQueueBuffers(source, 1, &buffer);
    }
    ALint state = deviceless && !drained ? AL_PLAYING : AL_STOPPED;
    if (!deviceless) alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
      if (drained) break;  // the last samples are heard
      // The source ran dry before a refill came; newly queued blocks do not restart it by
      // themselves.
      alSourcePlay(source);
    }
    Sleep(5);
  }
  // Set also when playback never started or was aborted, so it does not prove that all samples
  // were heard.
  player->audioDrained = true;
  alSourceStop(source);
  // The buffers are detached first, as OpenAL does not delete one that is still in use.
  alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(2, buffers);
  av_freep(&player->outputBlocks[0]);
  av_freep(&player->outputBlocks[1]);
  return 0;
}

// The flag is set only once the thread exists, so a failed start can be tried again. The thread
// holds the bare pointer, so the player must outlive it.
bool MovieStartAudioOutput(TMoviePlayer* player) {
  if (player->audioOutputStarted) return true;
  try {
    player->audioOutputThread = std::thread([player] {
      pthread_setname_np(pthread_self(), "ffmpeg AL");
      MovieAudioOutputThread(player);
    });
  } catch (const std::system_error&) {
    return false;
  }
  player->audioOutputStarted = true;
  return true;
}
