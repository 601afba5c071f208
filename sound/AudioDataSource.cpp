// The decoder factory and the OpenAL format table.
#include "sound/AudioDataSource.h"

#include <AL/al.h>

#include <cstring>

#include "sound/AudioDataSources.h"

namespace soundengine {

int32_t OpenALFormatForChannels(int32_t channels) {
  switch (channels) {
    case 1:
      return kFormatMono16;
    case 2:
      return kFormatStereo16;
    case 4:
      return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
      return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
      return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
      return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
      return kFormatNone;
  }
}

namespace {

bool StartsWith(const uint8_t* bytes, int64_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return bytes && size >= static_cast<int64_t>(n) && std::memcmp(bytes, magic, n) == 0;
}

// Byte 28 of an Ogg stream is the first letter of the first packet: "O" of
// "OpusHead", or 0x01 of a Vorbis identification header.
constexpr int64_t kOggFirstPacketOffset = 28;

}  // namespace

std::unique_ptr<AudioDataSource> CreateAudioDataSource(const uint8_t* bytes, int64_t size) {
  std::unique_ptr<AudioDataSource> source;
  if (StartsWith(bytes, size, "OggS")) {
    if (size > kOggFirstPacketOffset && bytes[kOggFirstPacketOffset] == 'O')
      source = std::make_unique<AudioDataSourceOggOpus>();
    else
      source = std::make_unique<AudioDataSourceOggVorbis>();
  } else if (StartsWith(bytes, size, "RIFF")) {
    source = std::make_unique<AudioDataSourceWave>();
  } else {
    source = std::make_unique<AudioDataSourceFFMPEG>();
  }
  if (!source->Open(bytes, size)) return nullptr;
  return source;
}

}  // namespace soundengine
