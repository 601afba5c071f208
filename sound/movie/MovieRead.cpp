// The read thread, the stream choice, opening and closing streams, and the
// three decoder threads.
extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "foundation/Log.h"
#include "foundation/PasswordCipher.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"
#include "sound/FFmpegLock.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/internal/MovieLanguageTable.h"
#include "storage/File.h"

// FFmpeg refuses a file whose format is not named here, so OpenInput fails for it. A container
// must be added to this list before a movie may use it.
const char kMovieFormatWhitelist[] =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,mpeg,mpegts,mpegvideo,m4v,h264,hevc,ogg,flv,bink,smk,ivf,"
    "wav,mp3,aac,flac";
const char kMovieProtocolWhitelist[] = "file";

namespace {

// Compared with the sizes of all three packet queues added together. Above it the reader waits
// even when one stream is still short of packets.
constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
// Compared with "greater than", so a queue needs 21 packets before it counts as filled.
constexpr int kMinQueuedPackets = 20;
constexpr int kIoBufferBytes = 32 * 1024;
constexpr int kAudioOutputRate = 44100;
constexpr int kAudioBlockBytes = 1024;
// In seconds. A picture that is this far or further from the master clock is not dropped early,
// because such a gap points to clocks that do not match rather than to a slow decoder.
constexpr double kNoSyncThreshold = 10.0;
// The value FFmpeg puts into AVSubtitle.format for text; 0 there means bitmaps.
constexpr int kSubtitleText = 1;
// No single FFmpeg block may exceed this, process-wide (the FFmpeg sound
// source sets the same): a header may claim sizes it does not hold.
constexpr size_t kMaxFFmpegBlock = size_t(256) << 20;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::u16string Wide(const char* utf8) {
  std::u16string text;
  AssignFromUtf8(text, utf8);
  return text;
}

// Waits on the player's read-thread wake condition for up to 10 ms.
void WaitForWake(TMoviePlayer* player, std::mutex& waitLock) {
  // The mutex is local to the read thread, so no thread that signals can hold it and a signal sent
  // just before the wait is lost. The 10 ms limit bounds that loss. There is no predicate either:
  // callers simply make another pass and test their state again.
  std::unique_lock lock(waitLock);
  player->readWake.wait_for(lock, std::chrono::milliseconds(10));
}

// Threads take the priority of the thread that starts them, so this comes
// before any is started. On Linux the call sets the calling thread's alone.
void LowerThisThreadsPriority() {
#if defined(__linux__)
  // -1 is also a valid niceness, so only errno, cleared beforehand, tells a failure from a result.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  if (current == -1 && errno != 0) return;
  // The sum is capped at 19, the weakest priority Linux has: 0 becomes 5, and 17 becomes 19 rather
  // than 22.
  if (setpriority(PRIO_PROCESS, 0, std::min(current + kMovieDecodingNiceness, 19)) != 0)
    PEL_LOG_DEBUG(u"movie: the decoding threads keep the normal priority");
#endif
}

// A stream that is absent, closed or only a cover picture counts as satisfied. Otherwise its
// queue, which will not fill, would keep the reader going until the byte limit. The index test
// comes first because the stream pointer is null for an absent stream.
bool StreamHasEnoughPackets(const AVStream* stream, int streamIndex, const TMoviePacketQueue& queue) {
  return streamIndex < 0 || queue.Aborted() || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
         queue.Count() > kMinQueuedPackets;
}

bool IsAttachedPicture(const AVStream* stream) { return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC); }

// Chooses the last stream of the type whose language matches the setting.
void ChooseByLanguage(const AVFormatContext* input, AVMediaType type, const std::string& setting, int& chosen) {
  // An empty setting, like one that matches no stream, leaves the caller's choice alone: the best
  // stream for audio, -1 for subtitles.
  if (setting.empty()) return;
  const std::string wanted = setting.substr(0, 99);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (MovieStreamHasLanguage(input, static_cast<int>(i), type, wanted.c_str())) chosen = static_cast<int>(i);
  }
}

// A decoder that runs dry stores its packet serial in `finished`. That counts only while the queue
// still has this serial: one that finished at serial 1 is no longer done once a seek's flush
// marker has raised the queue to 2. The frames must also have been taken. Subtitles are not waited
// for.
bool AllDrained(TMoviePlayer* player) {
  const bool audioDone =
      player->audioStreamIndex < 0 ||
      (player->audioDecoder.finished == player->audioPackets.Serial() && player->sampleQueue.Remaining() == 0);
  const bool videoDone =
      player->videoStreamIndex < 0 ||
      (player->videoDecoder.finished == player->videoPackets.Serial() && player->pictureQueue.Remaining() == 0);
  return audioDone && videoDone;
}

void RequestRestart(TMoviePlayer* player) { MovieRequestSeek(player, 0, 0, false); }

void PerformSeek(TMoviePlayer* player) {
  AVFormatContext* input = player->input;
  const int64_t target = player->seekTarget;
  const int64_t relative = player->seekRelative;
  // The bounds keep a relative seek from landing back where it started. With target 30000000 and
  // relative +10000000 the start was 20000000, so the minimum is 20000002 and the maximum is open.
  // A backward seek mirrors this, and a relative of 0 leaves both ends open.
  const int64_t minimum = relative > 0 ? target - relative + 2 : std::numeric_limits<int64_t>::min();
  const int64_t maximum = relative < 0 ? target - relative - 2 : std::numeric_limits<int64_t>::max();
  const int flags = player->seekFlags;
  if (avformat_seek_file(input, -1, minimum, target, maximum, flags) < 0) {
    PEL_LOG_ERROR(u"%s: error while seeking", Wide(input->url ? input->url : "").c_str());
  } else {
    // In each queue the old packets go first and the marker follows, since a flush after the
    // marker would discard it. The marker raises the serial, which makes frames already decoded
    // stale and tells the decoder to reset its codec. After a failed seek the queues stay as they
    // are and playback goes on.
    if (player->audioStreamIndex >= 0) {
      player->audioPackets.Flush();
      player->audioPackets.Put(MovieFlushPacket());
    }
    if (player->subtitleStreamIndex >= 0) {
      player->subtitlePackets.Flush();
      player->subtitlePackets.Put(MovieFlushPacket());
    }
    if (player->videoStreamIndex >= 0) {
      player->videoPackets.Flush();
      player->videoPackets.Put(MovieFlushPacket());
    }
    // A byte target says nothing about time, so the clock becomes not a number; a time target is
    // converted from microseconds to seconds.
    player->externalClock.Set((flags & AVSEEK_FLAG_BYTE) ? NAN : static_cast<double>(target) / 1000000.0, 0);
  }
  // Cleared after a failed seek too, or the loop would repeat it on every pass.
  player->seekRequest = 0;
  // The flush has also thrown away a cover picture, so ReadLoop has to queue it again.
  player->attachmentRequest = 1;
  player->endOfFile = 0;
  // Lets the end-of-stream packets be queued once more, for the new serial. Without them the
  // decoders would not drain and the end would not be noticed after a seek.
  player->inputEnded = false;
  if (player->paused) {
    // One picture of the new position, then paused again.
    player->singleStep = 1;
    MovieTogglePause(player);
  }
}

// The read loop; answers 0 when aborted, a negative FFmpeg error when it
// cannot go on.
int ReadLoop(TMoviePlayer* player, std::mutex& waitLock) {
  AVFormatContext* input = player->input;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return AVERROR(ENOMEM);
  int result = 0;
  for (;;) {
    if (player->abortRequest) break;
    // Reacts to a change of the pause state, so the input is told once per change and not on every
    // pass.
    if (player->paused != player->lastPaused) {
      player->lastPaused = player->paused;
      if (player->lastPaused)
        player->readPauseResult = av_read_pause(input);
      else
        av_read_play(input);
    }
    if (player->seekRequest) PerformSeek(player);
    if (player->attachmentRequest) {
      AVStream* video = player->videoStream;
      if (player->videoStreamIndex >= 0 && IsAttachedPicture(video)) {
        AVPacket* copy = av_packet_alloc();
        // Put empties the packet it is given, while the stream's cover picture is needed again
        // after each seek. So a new reference is queued and the stream keeps its own.
        if (!copy || (result = av_packet_ref(copy, &video->attached_pic)) < 0) {
          av_packet_free(&copy);
          // When the allocation itself failed, `result` has not been set to an error yet. It must
          // be negative here, because MovieReadThread sends the quit event only for a nonzero
          // result.
          if (result >= 0) result = AVERROR(ENOMEM);
          break;
        }
        player->videoPackets.Put(copy);
        av_packet_free(&copy);
        // One picture is all this stream gives, so the end marker follows at once and makes the
        // decoder hand it out and drain.
        player->videoPackets.PutEmpty(player->videoStreamIndex);
      }
      player->attachmentRequest = 0;
    }
    const int queued = player->audioPackets.Size() + player->videoPackets.Size() + player->subtitlePackets.Size();
    // Reading pauses when the queues hold too many bytes together or when every stream has enough
    // packets. A decoder that finds its queue empty signals the wake condition and so cuts the
    // wait short.
    if (!player->realTime &&
        (queued > kMaxQueueBytes ||
         (StreamHasEnoughPackets(player->audioStream, player->audioStreamIndex, player->audioPackets) &&
          StreamHasEnoughPackets(player->videoStream, player->videoStreamIndex, player->videoPackets) &&
          StreamHasEnoughPackets(player->subtitleStream, player->subtitleStreamIndex, player->subtitlePackets)))) {
      WaitForWake(player, waitLock);
      continue;
    }
    if (!player->paused && AllDrained(player) && player->loop && !player->seekRequest) {
      // This only files the request; the seek runs at the top of the next pass. A packet still
      // read below belongs to the old stretch and is flushed or outdated by its serial.
      RequestRestart(player);
    }
    const int read = av_read_frame(input, packet);
    if (read >= 0) {
      player->endOfFile = 0;
      player->inputEnded = false;
      // Put leaves the packet empty whether or not it was accepted, so the same packet serves the
      // next read; only the last branch has to release it. Packets of a cover picture's stream end
      // there too, because the picture is queued through attachmentRequest.
      if (packet->stream_index == player->audioStreamIndex) {
        player->audioPackets.Put(packet);
      } else if (packet->stream_index == player->videoStreamIndex && !IsAttachedPicture(player->videoStream)) {
        player->videoPackets.Put(packet);
      } else if (packet->stream_index == player->subtitleStreamIndex) {
        player->subtitlePackets.Put(packet);
      } else {
        av_packet_unref(packet);
      }
    } else {
      // `inputEnded` makes this happen once per stretch, although reads keep failing at the end.
      // The avio_feof test covers demuxers that report the end of the file as some other error.
      if ((read == AVERROR_EOF || avio_feof(input->pb)) && !player->inputEnded) {
        if (player->videoStreamIndex >= 0) player->videoPackets.PutEmpty(player->videoStreamIndex);
        if (player->audioStreamIndex >= 0) player->audioPackets.PutEmpty(player->audioStreamIndex);
        if (player->subtitleStreamIndex >= 0) player->subtitlePackets.PutEmpty(player->subtitleStreamIndex);
        player->inputEnded = true;
      } else if (!(input->pb && input->pb->error)) {
        WaitForWake(player, waitLock);
      }
    }
    // At the end of the input: wait for the decoders and the frame queues to
    // run dry, then restart or report the end.
    if (read < 0 && player->inputEnded) {
      SleepMs(2);
      // While a decoder or frame queue still holds something, AllDrained is false and the loop is
      // left at once, to be reached again after the next failed read. Once all is drained, the
      // thread stays here and reports the end every millisecond until it is aborted, quit or
      // paused.
      while (!player->quitRequested && !player->paused) {
        if (player->abortRequest || !AllDrained(player)) break;
        if (player->loop) {
          RequestRestart(player);
          break;
        }
        player->endOfFile = 1;
        SleepMs(1);
      }
    }
    if (read < 0) SleepMs(1);
  }
  av_packet_free(&packet);
  return result;
}

void CloseInput(TMoviePlayer* player) {
  // The format context goes first, since it may still use the I/O while closing. Being marked as
  // custom, that I/O is not freed with it. The buffer is freed through inputIo because FFmpeg may
  // have replaced the one allocated in OpenInput. The input file goes last, as the I/O callbacks
  // read from it. Each step copes with an OpenInput that stopped halfway.
  if (player->input) {
    avformat_close_input(&player->input);
  }
  if (player->inputIo) {
    av_freep(&player->inputIo->buffer);
    avio_context_free(&player->inputIo);
  }
  if (player->inputFile) delete player->inputFile->file;
  delete player->inputFile;
  player->inputFile = nullptr;
}

// Answers 0 or a negative value. On failure the I/O context and the input file stay on the player,
// and MovieReadThread frees them through CloseInput, which it calls whatever the result.
int OpenInput(TMoviePlayer* player) {
  {
    TMutexLocker lock(FFmpegLock());
    // A static initialiser runs once per process, so later players do not set the limit again.
    [[maybe_unused]] static const bool limited = [] {
      av_max_alloc(kMaxFFmpegBlock);
      return true;
    }();
  }
  std::u16string path = Wide(player->fileName);
  NormalizePath(path);
  const std::u16string name = Wide(player->fileName);
  player->inputFile = new TMovieInput;
  player->inputFile->file = new TFile;
  const bool opened = player->inputFile->file->Open(path);
  if (opened && !player->headerPassword.empty()) {
    // Deciphered here, in memory: the part file on disk stays as it is.
    TMovieInput& in = *player->inputFile;
    // A file shorter than the header gives fewer bytes, and headerBytes records how many are
    // valid. MovieFileRead relies on it to replace no more than that.
    in.headerBytes = static_cast<int>(in.file->Read(in.header, sizeof in.header));
    ApplyPasswordCipher(player->headerPassword, in.header, static_cast<size_t>(in.headerBytes), nullptr);
    // The read above moved the position, and FFmpeg expects to begin at the first byte.
    in.file->Seek(0, ESeekOrigin::Start);
  }
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (ioBuffer)
    player->inputIo =
        avio_alloc_context(ioBuffer, kIoBufferBytes, 0, player->inputFile, MovieFileRead, nullptr, MovieFileSeek);
  // Once the I/O context exists the buffer belongs to it, so it is freed here only when the
  // context could not be made.
  if (!player->inputIo) av_free(ioBuffer);
  AVFormatContext* input = player->inputIo ? avformat_alloc_context() : nullptr;
  if (!input) {
    PEL_LOG_ERROR(u"Could not allocate context (ffmpeg)");
    return AVERROR(ENOMEM);
  }
  input->pb = player->inputIo;
  input->flags |= AVFMT_FLAG_CUSTOM_IO;
  input->interrupt_callback.callback = MovieInterruptCallback;
  input->interrupt_callback.opaque = player;
  // The context frees these strings together with itself, so it needs heap copies and not the
  // constants.
  input->format_whitelist = av_strdup(kMovieFormatWhitelist);
  input->protocol_whitelist = av_strdup(kMovieProtocolWhitelist);
  if (!opened) {
    // The context has not been stored in the player yet, so CloseInput would not find it.
    avformat_free_context(input);
    PEL_LOG_ERROR(u"Could not open file %s", name.c_str());
    return AVERROR(EINVAL);
  }
  if (avformat_open_input(&input, "", nullptr, nullptr) < 0) {
    PEL_LOG_WARNING(u"Could not open video file '%s'", name.c_str());
    return -1;  // the failed call freed the context
  }
  player->input = input;
  av_format_inject_global_side_data(input);
  {
    TMutexLocker lock(FFmpegLock());
    if (avformat_find_stream_info(input, nullptr) < 0) {
      PEL_LOG_ERROR(u"Could not find codec parameters '%s'", name.c_str());
      return -1;
    }
  }
  // Probing may have read up to the end of a short file; the leftover flag is cleared before
  // playback starts reading.
  input->pb->eof_reached = 0;
  player->duration = input->duration;
  const bool discontinuous = (input->iformat->flags & AVFMT_TS_DISCONT) != 0;
  player->seekByBytes = discontinuous && std::strcmp(input->iformat->name, "ogg") != 0;
  player->maxFrameDuration = discontinuous ? 10.0 : 3600.0;
  player->realTime = !std::strcmp(input->iformat->name, "rtp") || !std::strcmp(input->iformat->name, "rtsp") ||
                     !std::strcmp(input->iformat->name, "sdp");
  av_dump_format(input, 0, player->fileName, 0);
  // Every stream starts out discarded, and MovieOpenStream re-enables the ones that are played.
  // The demuxer can then skip the rest instead of handing over packets nobody takes.
  for (unsigned i = 0; i < input->nb_streams; ++i) input->streams[i]->discard = AVDISCARD_ALL;
  return 0;
}

int ReadThreadBody(TMoviePlayer* player, std::mutex& waitLock) {
  // Set before anything can fail, because MovieReadThread looks at these indices to decide which
  // streams to close.
  player->videoStreamIndex = player->audioStreamIndex = player->subtitleStreamIndex = -1;
  player->lastVideoStream = player->lastAudioStream = player->lastSubtitleStream = -1;
  player->endOfFile = 0;
  int result = OpenInput(player);
  if (result < 0) return result;
  AVFormatContext* input = player->input;
  int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Passing the video stream makes FFmpeg prefer audio of the same programme. Each search answers
  // a negative error when there is no such stream, hence the tests for 0 or more below.
  int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  int subtitle = -1;
  ChooseByLanguage(input, AVMEDIA_TYPE_AUDIO, player->audioLanguage, audio);
  ChooseByLanguage(input, AVMEDIA_TYPE_SUBTITLE, player->subtitleLanguage, subtitle);
  player->displayMode = 0;
  if (audio >= 0) MovieOpenStream(player, audio);
  if (video >= 0) MovieOpenStream(player, video);
  if (subtitle >= 0) MovieOpenStream(player, subtitle);
  player->streamsOpened = true;
  // The results of the opens are not looked at: an index that is still -1 shows that a stream
  // failed. Either picture or sound alone is enough to play.
  if (player->videoStreamIndex < 0 && player->audioStreamIndex < 0) {
    PEL_LOG_ERROR(u"%s: could not open codecs", Wide(player->fileName).c_str());
    return -1;
  }
  return ReadLoop(player, waitLock);
}

}  // namespace

int MovieFileRead(void* input, uint8_t* buffer, int size) {
  if (size <= 0) return 0;
  auto* in = static_cast<TMovieInput*>(input);
  // Taken before the read, which moves the position.
  const int64_t at = in->file->Tell();
  const uint32_t read = in->file->Read(buffer, static_cast<uint32_t>(size));
  // The deciphered start replaces what the file holds there.
  if (at < in->headerBytes && read > 0) {
    // Only the overlap with the header is replaced. With 300 header bytes, a read of 32768 bytes
    // at position 200 gets its first 100 bytes from the header and keeps the rest as read.
    const int64_t count = std::min<int64_t>(in->headerBytes - at, read);
    std::memcpy(buffer, in->header + at, static_cast<size_t>(count));
  }
  // FFmpeg wants the end reported as AVERROR_EOF and not as a count of 0.
  return read > 0 ? static_cast<int>(read) : AVERROR_EOF;
}

int64_t MovieFileSeek(void* input, int64_t offset, int whence) {
  TFile* in = static_cast<TMovieInput*>(input)->file;
  // With this flag FFmpeg asks for the file's size, and the position must not move.
  if (whence & AVSEEK_SIZE) return in->GetLength();
  int64_t target = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      target = in->Tell() + offset;
      break;
    case SEEK_END:
      if (in->GetLength() < 0) return AVERROR(ENOSYS);
      target = in->GetLength() + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0 || !in->Seek(target, ESeekOrigin::Start)) return AVERROR(EINVAL);
  return in->Tell();
}

// Nonzero makes FFmpeg give up a blocking operation, so that an abort does not have to wait for it
// to complete.
int MovieInterruptCallback(void* player) { return static_cast<TMoviePlayer*>(player)->abortRequest.load(); }

int MovieReadThread(TMoviePlayer* player) {
  LowerThisThreadsPriority();
  std::mutex waitLock;
  const int result = ReadThreadBody(player, waitLock);
  // The streams are closed before the input: their decoder threads use the format context, and
  // MovieCloseStream looks the stream up in it.
  if (player->audioStreamIndex >= 0) MovieCloseStream(player, player->audioStreamIndex);
  if (player->videoStreamIndex >= 0) MovieCloseStream(player, player->videoStreamIndex);
  if (player->subtitleStreamIndex >= 0) MovieCloseStream(player, player->subtitleStreamIndex);
  CloseInput(player);
  // ReadLoop answers 0 after an abort, so a requested stop sends no quit event; a failed open or a
  // read loop that broke off does.
  if (result != 0) MoviePushEvent(player, TMovieEvent{kMovieEventQuit, player});
  return 0;
}

// Answers -1 on failure, the audio block size for audio and 0 otherwise. A codec that will not
// open also answers 0, so success is to be read from the player's stream index, which is set only
// after the codec has opened.
int MovieOpenStream(TMoviePlayer* player, int streamIndex) {
  TMutexLocker lock(FFmpegLock());
  AVFormatContext* input = player->input;
  if (streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams)) return -1;
  AVStream* stream = input->streams[streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  switch (parameters->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      player->lastVideoStream = streamIndex;
      break;
    case AVMEDIA_TYPE_AUDIO:
      player->lastAudioStream = streamIndex;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      player->lastSubtitleStream = streamIndex;
      break;
    default:
      break;
  }
  if (!codec) {
    PEL_LOG_ERROR(u"No codec could be found with id %d\n", static_cast<int>(parameters->codec_id));
    return -1;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return -1;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "threads", "auto", 0);
  // The comma expression sets the time base after the parameters are copied and before the codec
  // opens. MovieDecodeFrame converts audio timestamps from it.
  const bool opened =
      avcodec_parameters_to_context(context, parameters) >= 0 &&
      (context->pkt_timebase = stream->time_base, context->lowres = 0, avcodec_open2(context, codec, &options) >= 0);
  av_dict_free(&options);
  if (!opened) {
    avcodec_free_context(&context);
    return 0;
  }
  player->endOfFile = 0;
  stream->discard = AVDISCARD_DEFAULT;
  switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      // The stream and the decoder must be in place before the thread starts, since
      // MovieVideoThread reads them straight away.
      player->videoStream = stream;
      MovieDecoderInit(player->videoDecoder, context, player->videoPackets, player->readWake);
      player->videoStreamIndex = streamIndex;
      if (!MovieDecoderStart(player->videoDecoder, MovieVideoThread, player)) break;
      // Requested only now because the queue refuses packets until MovieDecoderStart has opened
      // it.
      player->attachmentRequest = 1;
      return 0;
    case AVMEDIA_TYPE_AUDIO: {
      TMovieStreamParams& target = player->audioTarget;
      av_channel_layout_uninit(&target.layout);
      const AVChannelLayout& layout = context->ch_layout;
      // More than two channels are mixed down to stereo, so 5.1 sound leaves as 2 channels, while
      // mono stays mono. A channel count without a known order gets the default layout for that
      // count, and no channels at all means stereo.
      if (layout.nb_channels > 2)
        av_channel_layout_from_mask(&target.layout, AV_CH_LAYOUT_STEREO_DOWNMIX);
      else if (layout.nb_channels > 0 && layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&target.layout, &layout);
      else if (layout.nb_channels > 0)
        av_channel_layout_default(&target.layout, layout.nb_channels);
      else
        av_channel_layout_from_mask(&target.layout, AV_CH_LAYOUT_STEREO);
      target.channels = target.layout.nb_channels;
      target.format = AV_SAMPLE_FMT_S16;
      target.rate = kAudioOutputRate;
      // Stereo at 16 bits gives 4 bytes a frame and, at 44100 Hz, 176400 bytes a second.
      target.frameBytes = av_samples_get_buffer_size(nullptr, target.channels, 1, target.format, 1);
      target.bytesPerSecond = av_samples_get_buffer_size(nullptr, target.channels, target.rate, target.format, 1);
      if (target.frameBytes <= 0 || target.bytesPerSecond <= 0) {
        PEL_LOG_ERROR(u"av_samples_get_buffer_size failed");
        avcodec_free_context(&context);
        return -1;
      }
      player->audioBlockSize = kAudioBlockBytes;
      av_channel_layout_uninit(&player->audioSource.layout);
      player->audioSource = target;
      // The assignment above also copied the layout's internal pointer, if it has one. Blanking it
      // and copying properly gives each layout its own storage, so that freeing one leaves the
      // other intact.
      player->audioSource.layout = AVChannelLayout{};
      av_channel_layout_copy(&player->audioSource.layout, &target.layout);
      player->audioBufferSize = 0;
      player->audioBufferIndex = 0;
      player->audioStream = stream;
      MovieDecoderInit(player->audioDecoder, context, player->audioPackets, player->readWake);
      // For formats that lack these ways of seeking, the stream's start time is kept. The decoder
      // takes it as the next timestamp at every flush marker, which gives frames without a time of
      // their own a place to count from.
      if ((input->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
          !input->iformat->read_seek) {
        player->audioDecoder.startPts = stream->start_time;
        player->audioDecoder.startPtsTimeBase = stream->time_base;
      }
      player->audioStreamIndex = streamIndex;
      if (!MovieDecoderStart(player->audioDecoder, MovieAudioThread, player)) break;
      return kAudioBlockBytes;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      player->subtitleStream = stream;
      MovieDecoderInit(player->subtitleDecoder, context, player->subtitlePackets, player->readWake);
      player->subtitleStreamIndex = streamIndex;
      if (!MovieDecoderStart(player->subtitleDecoder, MovieSubtitleThread, player)) break;
      return 0;
    default:
      avcodec_free_context(&context);
      stream->discard = AVDISCARD_ALL;
      return 0;
  }
  // The decoder thread could not be made: the stream stays unused (the
  // lock is recursive).
  MovieCloseStream(player, streamIndex);
  return -1;
}

void MovieCloseStream(TMoviePlayer* player, int streamIndex) {
  TMutexLocker lock(FFmpegLock());
  AVFormatContext* input = player->input;
  if (!input || streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams)) return;
  AVStream* stream = input->streams[streamIndex];
  TMovieDecoder* decoder = nullptr;
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      decoder = &player->videoDecoder;
      // The decoder is stopped first: its thread uses the stream, the packet and the codec that
      // are cleared or freed below.
      MovieDecoderAbort(*decoder, player->pictureQueue);
      player->videoStream = nullptr;
      player->videoStreamIndex = -1;
      break;
    case AVMEDIA_TYPE_AUDIO:
      decoder = &player->audioDecoder;
      MovieDecoderAbort(*decoder, player->sampleQueue);
      // The resampler, its buffer and the layouts stay for the audio output
      // thread, which may still read them: MoviePlayerStop frees them.
      player->audioStream = nullptr;
      player->audioStreamIndex = -1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      decoder = &player->subtitleDecoder;
      MovieDecoderAbort(*decoder, player->subtitleQueue);
      player->subtitleStream = nullptr;
      player->subtitleStreamIndex = -1;
      break;
    default:
      return;
  }
  av_packet_free(&decoder->packet);
  stream->discard = AVDISCARD_ALL;
  avcodec_free_context(&decoder->codec);
}

// Answers 1 with a frame or subtitle, 0 when the stream has drained, and -1 when the queue is
// aborted. It asks the codec for output first and feeds it a packet only when it has none to give.
int MovieDecodeFrame(TMoviePlayer* player, TMovieDecoder& decoder, AVFrame* frame, AVSubtitle* subtitle) {
  (void)player;
  TMoviePacketQueue& queue = *decoder.queue;
  AVCodecContext* codec = decoder.codec;
  int result = AVERROR(EAGAIN);
  for (;;) {
    // After a seek the serials differ, and what the codec still holds is from the old position, so
    // it is not asked for. A new decoder starts at -1 and thus goes straight to the queue for its
    // first flush marker.
    if (queue.Serial() == decoder.packetSerial) {
      do {
        if (queue.Aborted()) return -1;
        switch (codec->codec_type) {
          case AVMEDIA_TYPE_VIDEO:
            result = avcodec_receive_frame(codec, frame);
            if (result >= 0) frame->pts = frame->best_effort_timestamp;
            break;
          case AVMEDIA_TYPE_AUDIO:
            result = avcodec_receive_frame(codec, frame);
            if (result >= 0) {
              const AVRational timeBase{1, frame->sample_rate > 0 ? frame->sample_rate : 1};
              // Audio times are converted to counts of samples: 500 at a time base of 1/1000
              // becomes 24000 at 48000 Hz. With 1024 samples in the frame, 25024 is kept as the
              // time for a following frame that has none.
              if (frame->pts != AV_NOPTS_VALUE)
                frame->pts = av_rescale_q(frame->pts, codec->pkt_timebase, timeBase);
              else if (decoder.nextPts != AV_NOPTS_VALUE)
                frame->pts = av_rescale_q(decoder.nextPts, decoder.nextPtsTimeBase, timeBase);
              if (frame->pts != AV_NOPTS_VALUE) {
                decoder.nextPts = frame->pts + frame->nb_samples;
                decoder.nextPtsTimeBase = timeBase;
              }
            }
            break;
          // Subtitles have no receive call; `result` is still AVERROR(EAGAIN), which ends the loop
          // and leads on to the packets.
          default:
            break;
        }
        if (result == AVERROR_EOF) {
          // AllDrained compares this with the queue's serial. The codec is reset because a drained
          // one takes no more packets, and a seek may bring some.
          decoder.finished = decoder.packetSerial;
          avcodec_flush_buffers(codec);
          return 0;
        }
        if (result >= 0) return 1;
      } while (result != AVERROR(EAGAIN));
    }
    for (;;) {
      if (!decoder.packetPending) {
        AVPacket* taken = nullptr;
        int serial = 0;
        if (queue.Take(&taken, &serial, decoder.emptyQueueSignal) < 0) return -1;
        // The marker is shared by the whole process and must not be freed or kept as the current
        // packet. It starts a new stretch: the serial is taken over, the codec emptied, and
        // `finished` and the predicted time go back to their starting values.
        if (taken == MovieFlushPacket()) {
          decoder.packetSerial = serial;
          avcodec_flush_buffers(codec);
          decoder.finished = 0;
          decoder.nextPts = decoder.startPts;
          decoder.nextPtsTimeBase = decoder.startPtsTimeBase;
          continue;
        }
        av_packet_free(&decoder.packet);
        decoder.packet = taken;
        decoder.packetSerial = serial;
      }
      decoder.packetPending = false;
      // Packets queued before a seek are dropped here, and the search goes on until one carries
      // the queue's current serial.
      if (queue.Serial() == decoder.packetSerial) break;
      av_packet_free(&decoder.packet);
    }
    AVPacket* packet = decoder.packet;
    if (codec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      int got = 0;
      result = avcodec_decode_subtitle2(codec, subtitle, &got, packet);
      if (result < 0) {
        result = AVERROR(EAGAIN);
      } else {
        // An empty packet drains the subtitle codec one subtitle at a time, so it is kept and sent
        // again until nothing comes out, which then counts as the end. A decoding error only skips
        // its packet.
        if (got && !packet->data) decoder.packetPending = true;  // drain further
        result = got ? 0 : (packet->data ? AVERROR(EAGAIN) : AVERROR_EOF);
      }
      if (!decoder.packetPending) av_packet_free(&decoder.packet);
      if (result >= 0) return 1;
      if (result == AVERROR_EOF) {
        decoder.finished = decoder.packetSerial;
        return 0;
      }
    } else {
      // The empty end-of-stream packet puts the codec into draining, and the receive call reports
      // the end later. A packet refused with an error other than AVERROR(EAGAIN) is dropped, and
      // decoding goes on with the next.
      const int sent = avcodec_send_packet(codec, packet);
      if (sent == AVERROR(EAGAIN)) {
        decoder.packetPending = true;  // the decoder has frames to give first
      } else {
        av_packet_free(&decoder.packet);
      }
    }
  }
}

int MovieVideoThread(TMoviePlayer* player) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return AVERROR(ENOMEM);
  AVStream* stream = player->videoStream;
  const AVRational timeBase = stream->time_base;
  const AVRational frameRate = av_guess_frame_rate(player->input, stream, nullptr);
  for (;;) {
    const int got = MovieDecodeFrame(player, player->videoDecoder, frame, nullptr);
    if (got < 0) break;
    if (got == 0) continue;
    const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : av_q2d(timeBase) * static_cast<double>(frame->pts);
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(player->input, stream, frame);
    if (MovieMasterSyncType(player) != EMovieSync::Video && frame->pts != AV_NOPTS_VALUE) {
      const double diff = pts - MovieMasterClock(player);
      // A late picture is dropped before the cost of converting it, but only if the video clock is
      // on the same serial and more packets are waiting, so the last picture is kept. At 4.9 s
      // against a master clock of 5.0 s it goes; against 20 s the gap exceeds the threshold and it
      // stays. A clock that is not a number drops nothing.
      if (!std::isnan(diff) && std::fabs(diff) < kNoSyncThreshold && diff < 0 &&
          player->videoDecoder.packetSerial == player->videoClock.Serial() && player->videoPackets.Count() > 0) {
        ++player->earlyDrops;
        av_frame_unref(frame);
        continue;
      }
    }
    // The inverse of the frame rate: 25/1 gives 0.04 s. An unknown rate gives 0.
    const double duration = frameRate.num && frameRate.den ? av_q2d(AVRational{frameRate.den, frameRate.num}) : 0;
    const int queued =
        MovieQueuePicture(player, frame, pts, duration, frame->pkt_pos, player->videoDecoder.packetSerial);
    av_frame_unref(frame);
    if (queued < 0) break;
  }
  av_frame_free(&frame);
  return 0;
}

int MovieAudioThread(TMoviePlayer* player) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return AVERROR(ENOMEM);
  for (;;) {
    const int got = MovieDecodeFrame(player, player->audioDecoder, frame, nullptr);
    if (got < 0) break;
    if (got == 0) continue;
    TMovieFrame* slot = player->sampleQueue.PeekWritable();
    if (!slot) break;
    // A missing rate counts as 1 to avoid dividing by zero; MovieDecodeFrame does the same, so
    // both use one time base.
    const double rate = frame->sample_rate > 0 ? frame->sample_rate : 1;
    slot->pts = frame->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(frame->pts) / rate;
    slot->position = frame->pkt_pos;
    slot->serial = player->audioDecoder.packetSerial;
    slot->duration = frame->nb_samples / rate;
    // Moves the samples into the slot without copying and leaves `frame` empty for the next round,
    // so everything needed from it has to be read before this.
    av_frame_move_ref(slot->frame, frame);
    player->sampleQueue.Push();
  }
  av_frame_free(&frame);
  return 0;
}

int MovieSubtitleThread(TMoviePlayer* player) {
  for (;;) {
    // The slot is taken before decoding because the subtitle is decoded straight into it. Without
    // a Push the same slot is handed out again, which is how drained rounds and bitmap subtitles
    // leave no gap.
    TMovieFrame* slot = player->subtitleQueue.PeekWritable();
    if (!slot) break;
    const int got = MovieDecodeFrame(player, player->subtitleDecoder, nullptr, &slot->subtitle);
    if (got < 0) break;
    if (got == 0) continue;
    if (slot->subtitle.format == kSubtitleText) {
      // FFmpeg gives subtitle times in microseconds; a missing one becomes 0.
      slot->pts = slot->subtitle.pts != AV_NOPTS_VALUE ? static_cast<double>(slot->subtitle.pts) / 1000000.0 : 0;
      slot->serial = player->subtitleDecoder.packetSerial;
      player->subtitleQueue.Push();
    } else {
      avsubtitle_free(&slot->subtitle);
    }
  }
  return 0;
}

const char* MovieLanguageName(const char* code) {
  if (!code) return "";
  const char* name = code;
  for (int i = 0; i < kMovieLanguageCount; ++i) {
    const TMovieLanguage& row = kMovieLanguages[i];
    // The search does not stop at a match, so the last matching row wins. Without one the caller's
    // own pointer is returned and lives only as long as that string.
    if (!std::strcmp(row.bibliographic, code) || (row.iso6391 && !std::strcmp(row.iso6391, code)) ||
        (row.terminology && !std::strcmp(row.terminology, code)))
      name = row.name;
  }
  return name;
}

bool MovieStreamHasLanguage(const AVFormatContext* input, int streamIndex, AVMediaType mediaType, const char* wanted) {
  if (!input || streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams) || !wanted) return false;
  const AVStream* stream = input->streams[streamIndex];
  if (!stream->codecpar || stream->codecpar->codec_type != mediaType) return false;
  const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "language", nullptr, 0);
  if (!entry || !entry->value) return false;
  // Both sides are turned into names first, so "ger", "deu" and "de" match each other when the
  // table lists them. A code it lacks stands for itself and matches only the identical text, case
  // included.
  return !std::strcmp(MovieLanguageName(entry->value), MovieLanguageName(wanted));
}
