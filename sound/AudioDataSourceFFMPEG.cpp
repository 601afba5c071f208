// Every format FFmpeg reads, decoded from memory: a custom I/O context over
// the bytes, the first audio stream, send/receive decoding and, when the
// frames are not already 48000 Hz signed 16-bit in the chosen layout, the
// resampler.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"
#include "sound/AudioDataSources.h"
#include "sound/FFmpegLock.h"

namespace soundengine {

namespace {

// FFmpeg needs a read buffer for custom I/O.
constexpr int kIoBufferBytes = 32 * 1024;
// The conversion buffer's first size; it grows to hold a whole converted
// frame, up to the cap (a frame beyond it is treated as a decoding error).
constexpr size_t kConvertBufferBytes = 8192;
constexpr size_t kMaxConvertBytes = size_t(16) << 20;
constexpr AVSampleFormat kOutputFormat = AV_SAMPLE_FMT_S16;
// The most audio decoded and dropped before a seek's target.
constexpr double kSeekPrerollMs = 200;
// The highest input rate resampled (sixteen times the output's).
constexpr int kMaxInputRate = 768000;
constexpr size_t kMaxFFmpegBlock = size_t(256) << 20;

int IoRead(void* opaque, uint8_t* out, int count) {
  return static_cast<AudioDataSourceFFMPEG*>(opaque)->ReadBytes(out, count);
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
  return static_cast<AudioDataSourceFFMPEG*>(opaque)->SeekBytes(offset, whence);
}

double ToMs(int64_t timestamp, AVRational timeBase) {
  return static_cast<double>(timestamp) * av_q2d(timeBase) * 1000.0;
}

const char* FormatName(int format) {
  const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
  return name ? name : "none";
}

}  // namespace

AudioDataSourceFFMPEG::AudioDataSourceFFMPEG() = default;

AudioDataSourceFFMPEG::~AudioDataSourceFFMPEG() {
  TMutexLocker lock(FFmpegLock());
  av_frame_free(&mFrame);
  avcodec_free_context(&mCodecContext);
  avformat_close_input(&mFormatContext);
  if (mIo) {
    av_freep(&mIo->buffer);
    avio_context_free(&mIo);
  }
  swr_free(&mResampler);
  av_packet_free(&mPacket);
}

int AudioDataSourceFFMPEG::ReadBytes(uint8_t* out, int count) {
  const int64_t from = std::max<int64_t>(mPosition, 0);
  const int64_t n = std::min<int64_t>(std::max(count, 0), mDataSize - from);
  if (n <= 0) return AVERROR_EOF;
  std::memcpy(out, mData + from, static_cast<size_t>(n));
  mPosition = from + n;
  return static_cast<int>(n);
}

int64_t AudioDataSourceFFMPEG::SeekBytes(int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return mDataSize;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      mPosition = offset;
      break;
    case SEEK_END:
      mPosition = mDataSize + offset;
      break;
    default:
      mPosition += offset;
      break;
  }
  mPosition = std::clamp<int64_t>(mPosition, 0, mDataSize);
  return mPosition;
}

bool AudioDataSourceFFMPEG::Open(const uint8_t* bytes, int64_t size) {
  TMutexLocker lock(FFmpegLock());
  // Some demuxers allocate what a header claims before they read it (a
  // WavPack header asking for 1.9 GB of extradata): no single FFmpeg block
  // may exceed this, process-wide.
  [[maybe_unused]] static const bool limited = [] {
    av_max_alloc(kMaxFFmpegBlock);
    return true;
  }();
  mData = bytes;
  mDataSize = std::max<int64_t>(size, 0);
  mPosition = 0;
  mStreamIndex = 0;
  mPacket = av_packet_alloc();
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (ioBuffer) mIo = avio_alloc_context(ioBuffer, kIoBufferBytes, 0, this, IoRead, nullptr, IoSeek);
  if (!mIo) av_free(ioBuffer);
  mFormatContext = mPacket && mIo ? avformat_alloc_context() : nullptr;
  if (!mFormatContext) {
    PEL_LOG_ERROR(u"Could not allocate context (ffmpeg)");
    return false;
  }
  mFormatContext->pb = mIo;
  mFormatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&mFormatContext, "", nullptr, nullptr) < 0) {
    PEL_LOG_WARNING(u"avformat_open_input failed");
    return false;  // the context is freed by the failed call
  }
  avformat_find_stream_info(mFormatContext, nullptr);
  AVStream* stream = nullptr;
  for (unsigned i = 0; i < mFormatContext->nb_streams; ++i) {
    if (mFormatContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      mStreamIndex = static_cast<int32_t>(i);
      stream = mFormatContext->streams[i];
      break;
    }
  }
  if (!stream) {
    PEL_LOG_WARNING(u"no audio stream found");
    return false;
  }
  mCodec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!mCodec) {
    PEL_LOG_ERROR(u"Codec not found");
    return false;
  }
  mCodecContext = avcodec_alloc_context3(mCodec);
  if (!mCodecContext || avcodec_parameters_to_context(mCodecContext, stream->codecpar) < 0 ||
      (mCodecContext->pkt_timebase = stream->time_base, avcodec_open2(mCodecContext, mCodec, nullptr) < 0)) {
    PEL_LOG_ERROR(u"Could not open codec");
    return false;
  }
  mOutputChannels = 2;
  mChannels = 2;
  mSampleRate = kOutputRate;
  mBytesPerSample = 2;
  mFormat = kFormatNone;
  if (stream->start_time != AV_NOPTS_VALUE) mStartMs = ToMs(stream->start_time, stream->time_base);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(mCodec->id);
  if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS)) {
    const AVCodecParameters* parameters = stream->codecpar;
    const double frameMs = parameters->frame_size > 0 && parameters->sample_rate > 0
                               ? 1000.0 * parameters->frame_size / parameters->sample_rate
                               : kSeekPrerollMs / 2;
    const double prerollMs = parameters->seek_preroll > 0 && parameters->sample_rate > 0
                                 ? 1000.0 * parameters->seek_preroll / parameters->sample_rate
                                 : 0;
    mSeekPrerollMs = std::min(std::max(2 * frameMs, prerollMs), kSeekPrerollMs);
  }
  mPendingStartMs = mStartMs;
  return true;
}

void AudioDataSourceFFMPEG::DecideOutput(const AVFrame& frame) {
  const int channels = frame.ch_layout.nb_channels;
  if (channels == 1) {
    mFormat = kFormatMono16;
    mOutputChannels = 1;
    mChannels = 1;
    mOutputLayoutMask = AV_CH_LAYOUT_MONO;
  } else {
    mFormat = kFormatStereo16;
    mOutputChannels = 2;
    mOutputLayoutMask = channels == 2 ? AV_CH_LAYOUT_STEREO : AV_CH_LAYOUT_STEREO_DOWNMIX;
  }
  mOutputDecided = true;
}

// Makes the pending bytes from the frame in mFrame; 0 on success, negative
// when it cannot be converted (logged).
int32_t AudioDataSourceFFMPEG::ConvertFrame(const AVFrame& frame) {
  if (!mOutputDecided) DecideOutput(frame);
  const int channels = frame.ch_layout.nb_channels;
  AVChannelLayout layout{};
  if (frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && channels > 0)
    av_channel_layout_copy(&layout, &frame.ch_layout);
  else
    av_channel_layout_default(&layout, channels);
  AVChannelLayout output{};
  av_channel_layout_from_mask(&output, mOutputLayoutMask);
  const bool same = frame.format == kOutputFormat && frame.sample_rate == kOutputRate &&
                    av_channel_layout_compare(&layout, &output) == 0;
  // A stream may change its format between frames (a chained file, a
  // broken one): the resampler is made again for the new input rather than
  // fed planes it was not made for.
  const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  const bool sameInput = mResampler && frame.format == mResamplerInput.format &&
                         frame.sample_rate == mResamplerInput.rate && channels == mResamplerInput.channels &&
                         mask == mResamplerInput.mask;
  if (mResampler && !sameInput) swr_free(&mResampler);
  if (!same && !mResampler) {
    mResamplerInput = TResamplerInput{frame.format, frame.sample_rate, channels, mask};
    // The resampler's filter grows with the rate ratio: a header claiming
    // hundreds of megahertz would have it take gigabytes.
    const bool rateUsable = frame.sample_rate > 0 && frame.sample_rate <= kMaxInputRate;
    if (!rateUsable ||
        swr_alloc_set_opts2(&mResampler, &output, kOutputFormat, kOutputRate, &layout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0 ||
        swr_init(mResampler) < 0) {
      swr_free(&mResampler);
      PEL_LOG_ERROR(
          u"Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
          u"channels!",
          frame.sample_rate, FromUtf8(FormatName(frame.format)).c_str(), channels, kOutputRate,
          FromUtf8(FormatName(kOutputFormat)).c_str(), mOutputChannels);
      av_channel_layout_uninit(&layout);
      return -1;
    }
  }
  av_channel_layout_uninit(&layout);

  const int32_t frameBytes = OutputBytesPerFrame();
  if (!mResampler) {
    const int size = av_samples_get_buffer_size(nullptr, mOutputChannels, frame.nb_samples, kOutputFormat, 1);
    mPending = frame.data[0];
    mPendingSize = std::max(size, 0);
    mPendingUsed = 0;
    return 0;
  }
  // The whole converted frame is taken out of the resampler: room for the
  // upper bound of what this frame gives, and whatever still remains after
  // that is drained into the buffer as well.
  const int bound = swr_get_out_samples(mResampler, frame.nb_samples);
  const size_t need = static_cast<size_t>(std::max(bound, 0)) * static_cast<size_t>(frameBytes);
  if (need > kMaxConvertBytes) {
    PEL_LOG_ERROR(u"Error while decoding audio file.");
    return -1;
  }
  if (mConverted.size() < std::max(need, kConvertBufferBytes)) mConverted.resize(std::max(need, kConvertBufferBytes));
  size_t filled = 0;
  const uint8_t** in = const_cast<const uint8_t**>(frame.extended_data);
  int inCount = frame.nb_samples;
  for (;;) {
    uint8_t* out = mConverted.data() + filled;
    const int room = static_cast<int>((mConverted.size() - filled) / frameBytes);
    const int got = swr_convert(mResampler, &out, room, in, inCount);
    if (got < 0) {
      std::fputs("swr_convert() failed\n", stderr);
      PEL_LOG_ERROR(u"swr_convert() failed");
      return -2;
    }
    filled += static_cast<size_t>(got) * frameBytes;
    inCount = 0;
    if (got < room || mConverted.size() >= kMaxConvertBytes) break;
    mConverted.resize(std::min(mConverted.size() * 2, kMaxConvertBytes));
  }
  mPending = mConverted.data();
  mPendingSize = static_cast<int32_t>(filled);
  mPendingUsed = 0;
  return 0;
}

int32_t AudioDataSourceFFMPEG::DecodeNextFrame() {
  if (!mFrame) mFrame = av_frame_alloc();
  if (!mFrame) {
    PEL_LOG_ERROR(u"Could not allocate audio frame");
    return -1;
  }
  if (mFlushPending) {
    avcodec_flush_buffers(mCodecContext);
    mFlushPending = false;
  }
  for (;;) {
    av_frame_unref(mFrame);
    int result = avcodec_receive_frame(mCodecContext, mFrame);
    if (result == 0) return 1;
    if (result == AVERROR_EOF) {
      mEnded = true;
      return 0;
    }
    if (result != AVERROR(EAGAIN)) {
      PEL_LOG_ERROR(u"Error while decoding audio file.");
      return result;
    }
    // The decoder wants input: the next packet of our stream, or at the end
    // of the file the signal to give out what it still holds.
    for (;;) {
      result = av_read_frame(mFormatContext, mPacket);
      if (result < 0 || mPacket->stream_index == mStreamIndex) break;
      av_packet_unref(mPacket);
    }
    result = result < 0 ? avcodec_send_packet(mCodecContext, nullptr) : avcodec_send_packet(mCodecContext, mPacket);
    av_packet_unref(mPacket);
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
      PEL_LOG_ERROR(u"Error while decoding audio file.");
      return result;
    }
  }
}

int32_t AudioDataSourceFFMPEG::ReadPcm(uint8_t* buffer, int32_t bytes) {
  if (!mCodecContext || !buffer) return 0;
  int32_t filled = 0;
  for (;;) {
    const int32_t available = mPendingSize - mPendingUsed;
    if (available > 0) {
      const int32_t n = std::min(available, bytes - filled) & ~1;
      if (n > 0) {
        std::memcpy(buffer + filled, mPending + mPendingUsed, static_cast<size_t>(n));
        mPendingUsed += n;
        filled += n;
      }
    }
    if (bytes - filled < 2 || mEnded) return filled;
    // Everything pending is handed out: on to the next frame.
    const double previousEnd = mPendingStartMs + PendingMs(mPendingSize);
    const int32_t decoded = DecodeNextFrame();
    if (decoded < 0) return decoded;
    if (decoded == 0) return filled;
    const AVStream* stream = mFormatContext->streams[mStreamIndex];
    const int64_t timestamp = mFrame->best_effort_timestamp;
    const bool timed = timestamp != AV_NOPTS_VALUE;
    const int32_t converted = ConvertFrame(*mFrame);
    if (converted == -1) return -1;
    if (converted < 0) return filled;
    mPendingStartMs = timed ? ToMs(timestamp, stream->time_base) : previousEnd;
    if (mSkipUntilMs >= 0) {
      // After a seek the demuxer lands at or before the asked time: the
      // audio before it is dropped.
      const double skipMs = timed ? mSkipUntilMs - mPendingStartMs : 0;
      const int64_t skipBytes = static_cast<int64_t>(skipMs * kOutputRate / 1000.0) * OutputBytesPerFrame();
      if (skipBytes >= mPendingSize) {
        mPendingUsed = mPendingSize;
        continue;
      }
      if (skipBytes > 0) {
        mPendingUsed = static_cast<int32_t>(skipBytes);
        mPendingStartMs = mSkipUntilMs - PendingMs(mPendingUsed);
      }
      mSkipUntilMs = -1;
    }
  }
}

double AudioDataSourceFFMPEG::PendingMs(int32_t bytes) const {
  return static_cast<double>(bytes / OutputBytesPerFrame()) * 1000.0 / kOutputRate;
}

int32_t AudioDataSourceFFMPEG::Seek(int64_t ms) {
  if (!mFormatContext || !mCodecContext) return 0;
  const AVStream* stream = mFormatContext->streams[mStreamIndex];
  const double targetMs = mStartMs + static_cast<double>(std::max<int64_t>(ms, 0));
  // Lossy decoders need the frames before the target to decode it (an MP3's
  // bit reservoir, overlapping transforms): the demuxer goes there, the read
  // drops them.
  const double landMs = std::max(targetMs - mSeekPrerollMs, mStartMs);
  const int64_t timestamp = av_rescale_q(static_cast<int64_t>(landMs), AVRational{1, 1000}, stream->time_base);
  av_seek_frame(mFormatContext, mStreamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
  // The decoder is flushed before it next decodes: seeks in a row (a script
  // placing a sound before it plays) flush once.
  mFlushPending = true;
  mPending = nullptr;
  mPendingSize = 0;
  mPendingUsed = 0;
  mPendingStartMs = targetMs;
  mSkipUntilMs = targetMs;
  mEnded = false;
  return 0;
}

int64_t AudioDataSourceFFMPEG::GetPosition() {
  if (!mFormatContext) return 0;
  const double at = mSkipUntilMs >= 0 ? mSkipUntilMs : mPendingStartMs + PendingMs(mPendingUsed);
  return std::max<int64_t>(static_cast<int64_t>(at - mStartMs), 0);
}

// The container's duration counts from time 0; a stream that starts later
// (an MP3's encoder delay) plays for that much less.
int64_t AudioDataSourceFFMPEG::GetLength() {
  if (!mFormatContext) return 1;
  if (mFormatContext->duration <= 0) return 0;
  const int64_t start = mFormatContext->start_time > 0 ? mFormatContext->start_time : 0;
  return std::max<int64_t>(mFormatContext->duration - start, 0) / 1000;
}

std::string AudioDataSourceFFMPEG::Describe() {
  if (!mFormatContext || !mCodec) return std::string();
  char text[200];
  std::snprintf(text, sizeof text, "%s %dHz %d Channels %.2fs", mCodec->name, mSampleRate, mChannels,
                static_cast<double>(GetLength()) / 1000.0);
  return text;
}

}  // namespace soundengine
