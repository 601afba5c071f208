#include "storage/EntryTransforms.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PasswordCipher.h"
#include "foundation/PathText.h"
#include "storage/internal/ChunkedStream.h"
#include "storage/ComposedFileFlags.h"
#include "storage/File.h"

namespace {
// Deflate cannot expand data by more than about 1032:1, so a source length
// beyond that is a damaged directory; refusing it keeps a tiny entry from
// asking for gigabytes.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
constexpr size_t kPictureHeaderStart = 16;
constexpr size_t kPictureHeaderBytes = 8;
// The stored bytes of a compressed entry wait in a block per thread, kept
// between reads up to this size so that reading many entries allocates
// neither it nor (the caller's buffer being reused) the inflated block.
constexpr uint64_t kKeptStoredBytes = 16u << 20;

TMemoryBuffer& StoredBytes() {
  thread_local TMemoryBuffer stored;
  return stored;
}
}  // namespace

std::u16string PictureHeaderKey(std::u16string_view path) { return GetFileBaseName(path); }

void TransformPictureHeader(uint8_t* data, size_t size, std::u16string_view key) {
  if (size < kPictureHeaderStart + kPictureHeaderBytes) return;
  ApplyPasswordCipher(key, data + kPictureHeaderStart, kPictureHeaderBytes, nullptr);
}

bool FindTsvCompanion(const uint8_t* data, size_t size, size_t& sourceSize,
                      size_t& companionOffset) {
  for (size_t i = size; i > 0; --i) {
    if (data[i - 1] == 0) {
      sourceSize = i - 1;
      companionOffset = i;
      return true;
    }
  }
  return false;
}

bool ReadEntrySource(TFile& file, TMemoryBuffer& source, std::u16string_view pictureKey,
                     TMemoryBuffer* companion) {
  const int flags = file.GetFlags();
  const std::u16string& name = file.GetPath();
  file.Seek(0, ESeekOrigin::Start);
  if (companion) companion->Rewind();
  if (flags & kEntryChunked) {
    source.Rewind();
    if (!ReadChunkedStream(file, file.GetPassword(), source)) {
      PEL_LOG_ERROR(u"The chunked entry '%s' is damaged.", name.c_str());
      return false;
    }
  } else if (flags & kEntryCompressed) {
    // Read beside the caller's buffer and inflated into it.
    TMemoryBuffer& stored = StoredBytes();
    file.ReadToBuffer(stored, 0);
    if (flags & kEntryEnciphered) stored.Decipher(file.GetPassword());
    const int sourceLength = file.GetEntryWord();
    const bool inflated =
        sourceLength >= 0 &&
        static_cast<uint64_t>(sourceLength) <= stored.GetSize() * kMaxInflateRatio + kInflateSlack &&
        stored.Decompress(source, static_cast<uint64_t>(sourceLength)) &&
        source.GetSize() == static_cast<uint64_t>(sourceLength);
    if (stored.GetCapacity() > kKeptStoredBytes) {
      stored.Clear();
    } else {
      stored.Rewind();
    }
    if (!inflated) {
      source.Rewind();
      PEL_LOG_ERROR(u"The compressed entry '%s' is damaged.", name.c_str());
      return false;
    }
  } else {
    file.ReadToBuffer(source, 0);
  }

  if (flags & (kEntryChunked | kEntryCompressed)) {
    // Inflated (and deciphered) above.
  } else {
    size_t size = static_cast<size_t>(source.GetSize());
    if (flags & kEntryTsvCompanion) {
      size_t sourceSize = 0;
      size_t companionOffset = 0;
      if (!FindTsvCompanion(source.GetData(), size, sourceSize, companionOffset)) {
        PEL_LOG_ERROR(u"The entry '%s' lacks the separator of its companion file.", name.c_str());
        return false;
      }
      if (companion) companion->AppendBytes(source.GetData() + companionOffset, size - companionOffset);
      size = sourceSize;
      source.SetSize(size);
    }
    if (flags & kEntryEnciphered) {
      ApplyPasswordCipher(file.GetPassword(), source.GetData(), size, nullptr);
    } else if (flags & kEntryStartEnciphered) {
      ApplyPasswordCipher(file.GetPassword(), source.GetData(),
                          std::min<size_t>(size, kEncipheredStartBytes), nullptr);
    }
  }
  if (flags & kEntryPictureHeader)
    TransformPictureHeader(source.GetData(), static_cast<size_t>(source.GetSize()), pictureKey);
  return true;
}
