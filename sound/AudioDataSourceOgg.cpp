// Ogg Vorbis through vorbisfile over memory callbacks, and Ogg Opus through
// opusfile's own memory reader.
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "sound/AudioDataSources.h"

namespace soundengine {

namespace {

constexpr int32_t kOpusRate = 48000;

// The source handed back by vorbisfile is the this pointer given to ov_open_callbacks, so the
// object must stay at its address while the stream is open.
size_t VorbisRead(void* out, size_t itemSize, size_t count, void* source) {
  return static_cast<AudioDataSourceOggVorbis*>(source)->ReadBytes(out, itemSize, count);
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence) {
  if (!source) return -1;
  return static_cast<AudioDataSourceOggVorbis*>(source)->SeekBytes(offset, whence);
}

// Nothing is released here, because the source is the decoder object itself, which is still in use
// or being destroyed when vorbisfile closes it.
int VorbisClose(void*) { return 1; }

long VorbisTell(void* source) { return static_cast<AudioDataSourceOggVorbis*>(source)->TellBytes(); }

bool AcceptChannels(int32_t channels, int32_t& format) {
  format = OpenALFormatForChannels(channels);
  if (format != kFormatNone) return true;
  PEL_LOG_ERROR(u"File contained more channels than we support (%d).", static_cast<int>(channels));
  return false;
}

}  // namespace

// --- Ogg Vorbis ---

AudioDataSourceOggVorbis::AudioDataSourceOggVorbis() : mFile(std::make_unique<OggVorbis_File>()) {
  std::memset(mFile.get(), 0, sizeof(OggVorbis_File));
}

AudioDataSourceOggVorbis::~AudioDataSourceOggVorbis() {
  // ov_clear runs only for a file that opened; after a failed ov_open_callbacks vorbisfile has
  // already cleaned up the structure.
  if (mOpened) ov_clear(mFile.get());
}

size_t AudioDataSourceOggVorbis::ReadBytes(void* out, size_t itemSize, size_t count) {
  if (itemSize == 0 || mPosition >= mDataSize) return 0;
  // Only whole items are copied, and the item count is returned as fread does: with 10 bytes left,
  // an item size of 4 and a count of 5, 2 items go out and mPosition moves by 8.
  const size_t items = std::min<size_t>(count, static_cast<size_t>(mDataSize - mPosition) / itemSize);
  std::memcpy(out, mData + mPosition, items * itemSize);
  mPosition += static_cast<int64_t>(items * itemSize);
  return items;
}

int AudioDataSourceOggVorbis::SeekBytes(int64_t offset, int whence) {
  int64_t target = offset;
  if (whence == SEEK_CUR) target = mPosition + offset;
  if (whence == SEEK_END) target = mDataSize + offset;
  // Targets outside the data land on its nearest end instead of failing. SEEK_END with offset 0
  // gives mDataSize, which is how vorbisfile learns the length through TellBytes.
  mPosition = std::clamp<int64_t>(target, 0, mDataSize);
  return 0;
}

bool AudioDataSourceOggVorbis::Open(const uint8_t* bytes, int64_t size) {
  // The bytes are borrowed, not copied, so they must outlive every read and seek.
  mData = bytes;
  mDataSize = size;
  mPosition = 0;
  mBytesPerSample = 2;
  const ov_callbacks callbacks{VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
  // No initial bytes: vorbisfile reads the headers through the callbacks
  // instead of copying the whole file into its sync buffer first.
  if (ov_open_callbacks(this, mFile.get(), nullptr, 0, callbacks) < 0) {
    PEL_LOG_ERROR(u"Ogg/Vorbis failed");
    return false;
  }
  // Set before the remaining checks so that the destructor still calls ov_clear when Open returns
  // false below.
  mOpened = true;
  const vorbis_info* info = ov_info(mFile.get(), -1);
  if (!info) {
    PEL_LOG_ERROR(u"Ogg/Vorbis failed");
    return false;
  }
  mChannels = info->channels;
  mSampleRate = static_cast<int32_t>(info->rate);
  return AcceptChannels(mChannels, mFormat);
}

int32_t AudioDataSourceOggVorbis::ReadPcm(uint8_t* buffer, int32_t bytes) {
  if (!mOpened) return 0;
  int32_t filled = 0;
  int section = 0;
  while (filled < bytes) {
    // One call yields at most one decoded packet, hence the loop. The arguments 0, 2, 1 ask for
    // little-endian, 16-bit, signed samples.
    const long got = ov_read(mFile.get(), reinterpret_cast<char*>(buffer + filled), bytes - filled, 0, 2, 1, &section);
    if (got < 0) return static_cast<int32_t>(got);
    if (got == 0) break;
    filled += static_cast<int32_t>(got);
  }
  return filled;
}

int32_t AudioDataSourceOggVorbis::Seek(int64_t ms) {
  // Milliseconds become sample frames: 1500 ms at 44100 Hz is frame 66150. Negative times go to
  // the start.
  if (mOpened && mSampleRate > 0) ov_pcm_seek(mFile.get(), std::max<int64_t>(ms, 0) * mSampleRate / 1000);
  return 0;
}

int64_t AudioDataSourceOggVorbis::GetPosition() {
  if (!mOpened || mSampleRate <= 0) return 0;
  return ov_pcm_tell(mFile.get()) * 1000 / mSampleRate;
}

int64_t AudioDataSourceOggVorbis::GetLength() {
  if (!mOpened || mSampleRate <= 0) return 1;
  return ov_pcm_total(mFile.get(), 0) * 1000 / mSampleRate;
}

std::string AudioDataSourceOggVorbis::Describe() {
  const vorbis_info* info = mOpened ? ov_info(mFile.get(), -1) : nullptr;
  if (!info) return std::string();
  char text[200];
  const int n = std::snprintf(text, sizeof text, "OGG Vorbis V%d %dHz %d Channels %.2fs Bitrate: ", info->version,
                              static_cast<int>(info->rate), info->channels, static_cast<double>(GetLength()) / 1000.0);
  // snprintf returns the length it wanted, not what fit, and a negative value on error; clamping
  // to 0..199 keeps the second write inside text.
  const size_t at = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
  if (info->bitrate_nominal > 0)
    std::snprintf(text + at, sizeof text - at, "%dkb/s", static_cast<int>(info->bitrate_nominal / 1024));
  else
    std::snprintf(text + at, sizeof text - at, "VBR: %dkb/s-%dkb/s", static_cast<int>(info->bitrate_upper / 1024),
                  static_cast<int>(info->bitrate_lower / 1024));
  return text;
}

// --- Ogg Opus ---

AudioDataSourceOggOpus::~AudioDataSourceOggOpus() {
  if (mFile) op_free(mFile);
}

bool AudioDataSourceOggOpus::Open(const uint8_t* bytes, int64_t size) {
  int error = 0;
  // A negative size becomes 0 instead of wrapping to a huge size_t. opusfile reads the caller's
  // memory in place, so it must stay valid until op_free.
  mFile = op_open_memory(bytes, static_cast<size_t>(std::max<int64_t>(size, 0)), &error);
  if (!mFile || error != 0) {
    PEL_LOG_ERROR(u"Ogg/Opus failed");
    return false;
  }
  mChannels = op_channel_count(mFile, -1);
  if (!AcceptChannels(mChannels, mFormat)) return false;
  // opusfile decodes to 48 kHz whatever rate the source was recorded at.
  mSampleRate = kOpusRate;
  mBytesPerSample = 2;
  return true;
}

int32_t AudioDataSourceOggOpus::ReadPcm(uint8_t* buffer, int32_t bytes) {
  if (!mFile) return 0;
  int32_t filled = 0;
  while (filled < bytes) {
    // Values are 16-bit; the buffer is not necessarily aligned for them.
    opus_int16* out = reinterpret_cast<opus_int16*>(buffer + filled);
    // The capacity is counted in 16-bit values over all channels, but the result is per channel:
    // 960 stereo samples add 960 * 2 * 2 = 3840 bytes to filled.
    const int samples = op_read(mFile, out, (bytes - filled) / 2, nullptr);
    if (samples < 0) {
      PEL_LOG_ERROR(u"Ogg/Opus decode error: Error %d ()", samples);
      return samples;
    }
    if (samples == 0) break;
    filled += samples * mChannels * 2;
  }
  return filled;
}

int32_t AudioDataSourceOggOpus::Seek(int64_t ms) {
  // There are 48 samples per millisecond, so 1500 ms is sample 72000.
  if (mFile) op_pcm_seek(mFile, std::max<int64_t>(ms, 0) * (kOpusRate / 1000));
  return 0;
}

int64_t AudioDataSourceOggOpus::GetPosition() { return mFile ? op_pcm_tell(mFile) / (kOpusRate / 1000) : 0; }

int64_t AudioDataSourceOggOpus::GetLength() {
  if (!mFile) return 1;
  return static_cast<int32_t>(op_pcm_total(mFile, 0)) / (kOpusRate / 1000);
}

std::string AudioDataSourceOggOpus::Describe() {
  if (!mFile) return std::string();
  char text[160];
  std::snprintf(text, sizeof text, "OGG Opus %dHz %d Channels %.2fs Bitrate: %dkb/s", mSampleRate, mChannels,
                static_cast<double>(GetLength()) / 1000.0, static_cast<int>(op_bitrate(mFile, 0) / 1000));
  return text;
}

}  // namespace soundengine
