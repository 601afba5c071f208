// peltool sound IN OUT [--raw]
// peltool sound IN OUT --render [--pitch S] [--lpf A] [--hpf A] [--loops N]
//
// Decodes a sound file through the player's own decoders: the file's bytes
// go to CreateAudioDataSource, which picks the decoder by the first bytes
// (WAVE, Ogg Vorbis, Ogg Opus, or FFmpeg for the rest), and the PCM it
// delivers is written as a 16-bit WAVE file, or with --raw as the bare
// signed 16-bit little-endian values. Prints the decoder's Describe line
// (after decoding: the FFmpeg decoder settles its channel count at its first
// frame). A file that no decoder takes exits 1 with the decoder's log line
// on standard error and writes nothing.
//
// With --render the file plays through one source bus of the mixer graph
// instead (pitch in semitones, low-pass and high-pass amounts 0-100; --loops
// makes it loop N more times, 0 without end, cut after ten minutes) and the
// bus's 44100 Hz float stereo output is written as a 32-bit float WAVE.
// Prints the Describe line and the frames written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/Thread.h"
#include "sound/AudioDataSource.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"
#include "storage/MemoryFile.h"

namespace {

constexpr int32_t kReadBytes = 64 * 1024;

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

constexpr int32_t kRenderRate = 44100;
constexpr int32_t kRenderRequest = 2048;
constexpr size_t kMaxRenderValues = size_t(kRenderRate) * 2 * 600;

// The 44-byte header of 16-bit integer PCM, or 32-bit float.
std::vector<uint8_t> WaveHeader(int32_t channels, int32_t rate, uint32_t dataBytes, bool floats = false) {
  std::vector<uint8_t> header;
  const auto bytes = [&](const char* text) { header.insert(header.end(), text, text + 4); };
  const uint32_t width = floats ? 4 : 2;
  const uint32_t block = static_cast<uint32_t>(channels) * width;
  bytes("RIFF");
  PutU32(header, 36 + dataBytes);
  bytes("WAVE");
  bytes("fmt ");
  PutU32(header, 16);
  PutU16(header, floats ? 3 : 1);
  PutU16(header, static_cast<uint32_t>(channels));
  PutU32(header, static_cast<uint32_t>(rate));
  PutU32(header, static_cast<uint32_t>(rate) * block);
  PutU16(header, block);
  PutU16(header, width * 8);
  bytes("data");
  PutU32(header, dataBytes);
  return header;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  wxFile target;
  if (!target.OpenWithMode(EnginePathArgument(path), u"wb") ||
      target.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() || !target.Flush()) {
    std::fprintf(stderr, "peltool: cannot write %s (is its folder there and writable?)\n", path.c_str());
    return false;
  }
  return true;
}

bool ParseNumber(const std::string& text, float low, float high, float& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= low && v <= high)) return false;
  value = static_cast<float>(v);
  return true;
}

// One source bus of the mixer graph over the file, rendered to the end.
int RenderThroughBus(const std::string& in, const std::string& outPath, float pitch, float lpf, float hpf, int loops,
                     std::FILE* out) {
  soundengine::PrepareMixer();
  soundengine::AudioSourceBus bus;
  bus.SetSource(in);
  if (!bus.DataSource) {
    std::fprintf(stderr, "peltool: no decoder takes %s\n", in.c_str());
    return 1;
  }
  bus.Pitch = pitch;
  bus.Lpf = lpf;
  bus.Hpf = hpf;
  bus.Looping = loops >= 0;
  bus.Loops = loops > 0 ? loops : 0;
  std::vector<float> values;
  std::vector<float> block(kRenderRequest);
  {
    TMutexLocker lock(soundengine::RenderLock());
    while (values.size() < kMaxRenderValues) {
      const int32_t got = bus.Render(block.data(), kRenderRequest);
      values.insert(values.end(), block.begin(), block.begin() + got);
      if (got < kRenderRequest) break;
    }
  }
  const auto dataBytes = static_cast<uint32_t>(values.size() * sizeof(float));
  std::vector<uint8_t> bytes = WaveHeader(2, kRenderRate, dataBytes, true);
  const auto* raw = reinterpret_cast<const uint8_t*>(values.data());
  bytes.insert(bytes.end(), raw, raw + dataBytes);
  if (!WriteFile(outPath, bytes)) return 1;
  std::fprintf(out, "%s\n%zu frames\n", bus.GetDescription().c_str(), values.size() / 2);
  std::fflush(out);
  return 0;
}

int RunSound(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  const bool raw = TakeFlag(args, "--raw");
  const bool render = TakeFlag(args, "--render");
  std::string pitchText = "0", lpfText = "0", hpfText = "0", loopsText;
  TakeOption(args, "--pitch", pitchText);
  TakeOption(args, "--lpf", lpfText);
  TakeOption(args, "--hpf", hpfText);
  TakeOption(args, "--loops", loopsText);
  float pitch = 0, lpf = 0, hpf = 0, loops = -1;
  if (args.size() != 2 || (raw && render) || !ParseNumber(pitchText, -100, 100, pitch) ||
      !ParseNumber(lpfText, 0, 100, lpf) || !ParseNumber(hpfText, 0, 100, hpf) ||
      (!loopsText.empty() && !ParseNumber(loopsText, 0, 1000, loops))) {
    std::fprintf(stderr,
                 "usage: peltool sound IN OUT [--raw]\n"
                 "       peltool sound IN OUT --render [--pitch S] [--lpf A] [--hpf A] [--loops N]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);
  if (render) return RenderThroughBus(args[0], args[1], pitch, lpf, hpf, static_cast<int>(loops), out);

  TMemoryFile file;
  if (!file.LoadFromPath(EnginePathArgument(args[0])) || file.GetSize() <= 0) {
    std::fprintf(stderr, "peltool: cannot read %s (is the path right and the file not empty?)\n", args[0].c_str());
    return 1;
  }
  std::unique_ptr<soundengine::AudioDataSource> source =
      soundengine::CreateAudioDataSource(file.GetData(), file.GetSize());
  if (!source) {
    std::fprintf(stderr, "peltool: no decoder takes %s\n", args[0].c_str());
    return 1;
  }
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> buffer(kReadBytes);
  for (;;) {
    const int32_t got = source->ReadPcm(buffer.data(), kReadBytes);
    if (got < 0) {
      std::fprintf(stderr, "peltool: decoding %s failed (%d) after %zu bytes\n", args[0].c_str(), got, pcm.size());
      return 1;
    }
    if (got == 0) break;
    pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got);
  }

  std::vector<uint8_t> bytes;
  if (!raw) bytes = WaveHeader(source->GetChannels(), source->GetSampleRate(), static_cast<uint32_t>(pcm.size()));
  bytes.insert(bytes.end(), pcm.begin(), pcm.end());
  if (!WriteFile(args[1], bytes)) return 1;
  std::fprintf(out, "%s\n", source->Describe().c_str());
  std::fflush(out);
  return 0;
}

PeltoolCommand soundCommand{"sound", "IN OUT.wav [--raw | --render [--pitch S] [--lpf A] [--hpf A] [--loops N]]",
                            RunSound};

}  // namespace
