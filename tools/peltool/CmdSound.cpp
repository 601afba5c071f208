// peltool sound IN OUT [--raw]
//
// Decodes a sound file through the player's own decoders: the file's bytes
// go to CreateAudioDataSource, which picks the decoder by the first bytes
// (WAVE, Ogg Vorbis, Ogg Opus, or FFmpeg for the rest), and the PCM it
// delivers is written as a 16-bit WAVE file, or with --raw as the bare
// signed 16-bit little-endian values. Prints the decoder's Describe line
// (after decoding: the FFmpeg decoder settles its channel count at its first
// frame). A file that no decoder takes exits 1 with the decoder's log line
// on standard error and writes nothing.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "sound/AudioDataSource.h"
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

// The 44-byte header of 16-bit integer PCM.
std::vector<uint8_t> WaveHeader(int32_t channels, int32_t rate, uint32_t dataBytes) {
  std::vector<uint8_t> header;
  const auto bytes = [&](const char* text) { header.insert(header.end(), text, text + 4); };
  const uint32_t block = static_cast<uint32_t>(channels) * 2;
  bytes("RIFF");
  PutU32(header, 36 + dataBytes);
  bytes("WAVE");
  bytes("fmt ");
  PutU32(header, 16);
  PutU16(header, 1);
  PutU16(header, static_cast<uint32_t>(channels));
  PutU32(header, static_cast<uint32_t>(rate));
  PutU32(header, static_cast<uint32_t>(rate) * block);
  PutU16(header, block);
  PutU16(header, 16);
  bytes("data");
  PutU32(header, dataBytes);
  return header;
}

int RunSound(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  const bool raw = TakeFlag(args, "--raw");
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: peltool sound IN OUT [--raw]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);

  TMemoryFile file;
  if (!file.LoadFromPath(EnginePathArgument(args[0])) || file.GetSize() <= 0) {
    std::fprintf(stderr, "peltool: cannot read %s (is the path right and the file not empty?)\n", args[0].c_str());
    return 1;
  }
  std::unique_ptr<soundengine::AudioDataSource> source = soundengine::CreateAudioDataSource(file.GetData(), file.GetSize());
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
  wxFile target;
  if (!target.OpenWithMode(EnginePathArgument(args[1]), u"wb") ||
      target.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() || !target.Flush()) {
    std::fprintf(stderr, "peltool: cannot write %s (is its folder there and writable?)\n", args[1].c_str());
    return 1;
  }
  std::fprintf(out, "%s\n", source->Describe().c_str());
  std::fflush(out);
  return 0;
}

PeltoolCommand soundCommand{"sound", "IN OUT.wav [--raw]", RunSound};

}  // namespace
