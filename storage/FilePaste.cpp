// The writing side of container entries: TFile::PasteData and
// TFile::PasteFile append one entry at the position of a file open for
// writing, applying the transforms its flags name.
#include <algorithm>

#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PasswordCipher.h"
#include "foundation/PathText.h"
#include "storage/internal/ChunkedStream.h"
#include "storage/File.h"

namespace {
constexpr uint64_t kPastePiece = 8u * 1024u * 1024u;

// Copies the rest of `source` behind the target's position in 8 MiB pieces;
// the count copied goes to `copied`. False when a write falls short.
bool CopyRest(TFile& source, TFile& target, uint64_t& copied) {
  copied = 0;
  TMemoryBuffer piece;
  while (!source.Eof()) {
    const uint64_t got = source.ReadToBuffer(piece, kPastePiece);
    if (got == 0) break;
    const uint64_t written = target.WriteBuffer(piece, false);
    copied += written;
    if (written != got) return false;
  }
  return true;
}
}  // namespace

bool TFile::PasteData(const TMemoryBuffer& buffer, std::u16string_view password, int flags,
                      uint64_t& storedSize) {
  storedSize = 0;
  if (mMode != kWriting) return false;
  if (!(flags & (kEntryCompressed | kEntryEnciphered))) {
    storedSize = WriteBuffer(buffer, false);
    return storedSize == buffer.GetSize();
  }
  // The caller's buffer stays as it is: a build that is run again must not
  // compress or encipher it a second time.
  TMemoryBuffer stored;
  stored.AppendBytes(buffer.GetData(), static_cast<size_t>(buffer.GetSize()));
  if (stored.HasFailed()) return false;
  if ((flags & kEntryCompressed) && !stored.Compress()) return false;
  if (flags & kEntryEnciphered) stored.Encipher(password);
  storedSize = WriteBuffer(stored, false);
  return storedSize == stored.GetSize();
}

bool TFile::PasteFile(std::u16string_view sourcePath, std::u16string_view password, int flags,
                      uint64_t& storedSize, uint64_t* sourceSize) {
  storedSize = 0;
  if (sourceSize) *sourceSize = 0;
  if (mMode != kWriting) return false;
  if (flags & kEntryChunked)
    return WriteChunkedStream(*this, sourcePath, password, (flags & kEntryEnciphered) != 0,
                              storedSize, sourceSize);

  TFile source;
  if (!source.OpenRead(sourcePath)) return false;

  if (flags & kEntryCompressed) {
    // The whole file in one zlib stream; no companion in this form.
    TMemoryBuffer whole;
    const uint64_t got = source.ReadToBuffer(whole, 0);
    source.Close();
    if (sourceSize) *sourceSize = got;
    if (!whole.Compress()) return false;
    if (flags & kEntryEnciphered) whole.Encipher(password);
    storedSize = WriteBuffer(whole, false);
    return storedSize == whole.GetSize();
  }

  // Stored as it is, piece by piece. Each piece is transformed from key byte
  // 0; the pieces are multiples of 16 bytes but the last, so the key stream
  // runs on unbroken.
  TMemoryBuffer piece;
  uint64_t done = 0;
  while (!source.Eof()) {
    const uint64_t got = source.ReadToBuffer(piece, kPastePiece);
    if (got == 0) break;
    if (flags & kEntryEnciphered) {
      piece.Encipher(password);
    } else if ((flags & kEntryStartEnciphered) && done < kEncipheredStartBytes) {
      const uint64_t covered = std::min<uint64_t>(got, kEncipheredStartBytes - done);
      ApplyPasswordCipher(password, piece.GetData(), static_cast<size_t>(covered), nullptr);
    }
    const uint64_t written = WriteBuffer(piece, false);
    done += written;
    if (written != got) {
      storedSize = done;
      return false;
    }
  }
  source.Close();

  if (flags & kEntryTsvCompanion) {
    // A zero byte, then the companion; a missing companion counts 0 bytes.
    const uint8_t separator = 0;
    if (WriteBytes(&separator, 1) != 1) {
      storedSize = done;
      return false;
    }
    ++done;
    std::u16string companionPath(sourcePath);
    companionPath += u".tsv";
    NormalizePath(companionPath);
    TFile companion;
    if (companion.OpenRead(companionPath)) {
      uint64_t copied = 0;
      const bool complete = CopyRest(companion, *this, copied);
      done += copied;
      if (!complete) {
        storedSize = done;
        return false;
      }
    }
  }
  storedSize = done;
  if (sourceSize) *sourceSize = done;
  return true;
}
