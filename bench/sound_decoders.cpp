// The sound decoders against the libraries underneath them, on files encoded
// when the program starts (ffmpeg and oggenc; a 440 Hz tone under pink
// noise, stereo), decoded from memory in 8 KiB reads.
//
// VorbisDecodeRatio: 60 s of 44100 Hz Vorbis through AudioDataSourceOggVorbis
// (open, read to the end) against an ov_open_callbacks + ov_read loop over
// the same bytes. Goal: ratio <= 1.05.
//
// Mp3DecodeRatio: 60 s of 48000 Hz MP3 through AudioDataSourceFFMPEG (open,
// read to the end: 16-bit output through the resampler's format conversion)
// against a plain libavformat + libavcodec send/receive loop over the same
// bytes, which leaves the frames as decoded. Goal: ratio <= 1.1.
// Mp3Resampled44100Ratio: the same at 44100 Hz, where the source also
// resamples to 48000 Hz. No goal: it shows what resampling costs.
//
// Mp3SeekRatio: a seek to 3:00 in a 4-minute MP3 (Seek) against
// av_seek_frame on the same file, both opened beforehand. Goal: ratio <= 2.
// Mp3SeekAndReadRatio: the same followed by the first 8 KiB of audio (the
// source decodes from a little before 3:00 and drops what precedes it)
// against av_seek_frame and decoding the first frame. No goal.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "sound/AudioDataSources.h"

namespace {

constexpr int32_t kReadBytes = 8192;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Files {
  std::vector<uint8_t> vorbis, mp3, mp3At44100, longMp3;
  static const Files& Get() {
    static const Files files;
    return files;
  }

 private:
  Files() {
    av_log_set_level(AV_LOG_ERROR);
    const std::string dir = (std::filesystem::temp_directory_path() / "pel-bench-sound").string();
    std::filesystem::create_directories(dir);
    const auto encode = [&](int seconds, int rate, const std::string& args, const std::string& name) {
      const std::string source = "-f lavfi -i \"sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                 ":duration=" + std::to_string(seconds) + "\" -f lavfi -i \"anoisesrc=color=pink:" +
                                 "amplitude=0.1:sample_rate=" + std::to_string(rate) +
                                 ":duration=" + std::to_string(seconds) + "\" -filter_complex amix=inputs=2 -ac 2 ";
      const std::string line = "ffmpeg -nostdin -loglevel error -y " + source + args + " '" + dir + "/" + name + "'";
      if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
      return ReadFile(dir + "/" + name);
    };
    encode(60, 44100, "", "vorbis.wav");
    const std::string ogg = "oggenc -Q -o '" + dir + "/vorbis.ogg' '" + dir + "/vorbis.wav'";
    if (std::system(ogg.c_str()) != 0) std::fprintf(stderr, "bench: oggenc failed\n");
    vorbis = ReadFile(dir + "/vorbis.ogg");
    mp3 = encode(60, 48000, "-b:a 192k", "music48.mp3");
    mp3At44100 = encode(60, 44100, "-b:a 192k", "music44.mp3");
    longMp3 = encode(240, 44100, "-b:a 192k", "long.mp3");
  }
};

// Decodes the whole source from the start.
template <typename Source>
int64_t DecodeAll(const std::vector<uint8_t>& bytes) {
  Source source;
  if (!source.Open(bytes.data(), static_cast<int64_t>(bytes.size()))) return -1;
  std::vector<uint8_t> buffer(kReadBytes);
  int64_t total = 0;
  for (int32_t got; (got = source.ReadPcm(buffer.data(), kReadBytes)) > 0;) total += got;
  return total;
}

// --- Vorbis: the same memory callbacks, the plain vorbisfile loop. ---

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

size_t MemRead(void* out, size_t size, size_t count, void* opaque) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const size_t n = std::min(count * size, r->bytes->size() - r->position);
  std::memcpy(out, r->bytes->data() + r->position, n);
  r->position += n;
  return size ? n / size : 0;
}
int MemSeek(void* opaque, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(r->position) : int64_t(r->bytes->size());
  r->position = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, int64_t(r->bytes->size())));
  return 0;
}
long MemTell(void* opaque) { return static_cast<long>(static_cast<MemoryReader*>(opaque)->position); }

struct EngineVorbis {
  EngineVorbis() { Files::Get(); }  // encoded before the timing starts
  void operator()() { benchmark::DoNotOptimize(DecodeAll<soundengine::AudioDataSourceOggVorbis>(Files::Get().vorbis)); }
};

struct PlainVorbis {
  PlainVorbis() { Files::Get(); }  // encoded before the timing starts
  void operator()() {
    MemoryReader reader{&Files::Get().vorbis};
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) < 0) return;
    std::vector<char> buffer(kReadBytes);
    int section = 0;
    int64_t total = 0;
    for (long got; (got = ov_read(&file, buffer.data(), kReadBytes, 0, 2, 1, &section)) > 0;) total += got;
    benchmark::DoNotOptimize(total);
    ov_clear(&file);
  }
};

// --- MP3: a plain demux and decode loop over the same bytes. ---

int AvRead(void* opaque, uint8_t* out, int count) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const size_t n = std::min(static_cast<size_t>(count), r->bytes->size() - r->position);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(out, r->bytes->data() + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}
int64_t AvSeek(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(r->bytes->size());
  MemSeek(opaque, offset, whence & ~AVSEEK_FORCE);
  return static_cast<int64_t>(r->position);
}

// An opened file: the demuxer over memory and the decoder of its audio.
struct PlainMp3 {
  explicit PlainMp3(const std::vector<uint8_t>& bytes) : reader{&bytes} {
    io = avio_alloc_context(static_cast<unsigned char*>(av_malloc(32768)), 32768, 0, &reader, AvRead, nullptr, AvSeek);
    format = avformat_alloc_context();
    format->pb = io;
    if (avformat_open_input(&format, "", nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format, nullptr);
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    decoder->pkt_timebase = format->streams[stream]->time_base;
    avcodec_open2(decoder, codec, nullptr);
  }
  ~PlainMp3() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  // Decodes frames until `limit` of them or the end; answers the samples.
  int64_t Decode(int64_t limit) {
    int64_t samples = 0;
    int64_t frames = 0;
    while (frames < limit) {
      const int received = avcodec_receive_frame(decoder, frame);
      if (received == 0) {
        samples += frame->nb_samples;
        ++frames;
        continue;
      }
      if (received != AVERROR(EAGAIN)) break;
      int read;
      while ((read = av_read_frame(format, packet)) >= 0 && packet->stream_index != stream) av_packet_unref(packet);
      avcodec_send_packet(decoder, read < 0 ? nullptr : packet);
      av_packet_unref(packet);
    }
    return samples;
  }
  MemoryReader reader;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;
};

struct EngineMp3 {
  EngineMp3() { Files::Get(); }  // encoded before the timing starts
  void operator()() { benchmark::DoNotOptimize(DecodeAll<soundengine::AudioDataSourceFFMPEG>(Files::Get().mp3)); }
};
struct ReferenceMp3 {
  ReferenceMp3() { Files::Get(); }  // encoded before the timing starts
  void operator()() { benchmark::DoNotOptimize(PlainMp3(Files::Get().mp3).Decode(INT64_MAX)); }
};
struct EngineMp3At44100 {
  EngineMp3At44100() { Files::Get(); }  // encoded before the timing starts
  void operator()() {
    benchmark::DoNotOptimize(DecodeAll<soundengine::AudioDataSourceFFMPEG>(Files::Get().mp3At44100));
  }
};
struct ReferenceMp3At44100 {
  ReferenceMp3At44100() { Files::Get(); }  // encoded before the timing starts
  void operator()() { benchmark::DoNotOptimize(PlainMp3(Files::Get().mp3At44100).Decode(INT64_MAX)); }
};

constexpr int64_t kSeekMs = 180000;

struct EngineSeek {
  EngineSeek() { opened = source.Open(Files::Get().longMp3.data(), int64_t(Files::Get().longMp3.size())); }
  void operator()() {
    if (opened) source.Seek(kSeekMs);
  }
  soundengine::AudioDataSourceFFMPEG source;
  bool opened = false;
};
struct ReferenceSeek {
  void operator()() {
    const AVStream* s = plain.format->streams[plain.stream];
    av_seek_frame(plain.format, plain.stream, av_rescale_q(kSeekMs, AVRational{1, 1000}, s->time_base),
                  AVSEEK_FLAG_BACKWARD);
  }
  PlainMp3 plain{Files::Get().longMp3};
};
struct EngineSeekAndRead : EngineSeek {
  void operator()() {
    EngineSeek::operator()();
    benchmark::DoNotOptimize(source.ReadPcm(buffer, kReadBytes));
  }
  uint8_t buffer[kReadBytes];
};
struct ReferenceSeekAndRead : ReferenceSeek {
  void operator()() {
    ReferenceSeek::operator()();
    avcodec_flush_buffers(plain.decoder);
    benchmark::DoNotOptimize(plain.Decode(1));
  }
};

}  // namespace

PEL_BENCH_RATIO(VorbisDecodeRatio, 1.05, EngineVorbis, PlainVorbis)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(Mp3DecodeRatio, 1.1, EngineMp3, ReferenceMp3)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(Mp3Resampled44100Ratio, 0, EngineMp3At44100, ReferenceMp3At44100)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(Mp3SeekRatio, 2.0, EngineSeek, ReferenceSeek)->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(Mp3SeekAndReadRatio, 0, EngineSeekAndRead, ReferenceSeekAndRead)->Unit(benchmark::kMicrosecond);
