// TPictureStream: the bytes of one picture file as the decoders read them,
// from a TFile (a disk file, or a package entry from the entry's start and
// never past its end) or from a memory block the caller keeps alive. File
// reads go through a buffer, so byte-wise decoders make no system call per
// byte. With header deciphering on, bytes 16..23 come out deciphered (keyed
// with the file's base name) whichever reads cover them: package entries
// marked header-enciphered store a PNG's or WebP's size words that way.
//
// Offsets in messages are stream offsets (from the picture's first byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TFile;

class TPictureStream {
 public:
  // Reads `file` from its position 0. The file must outlive the stream.
  TPictureStream(TFile& file, bool decipherHeader);
  // Reads the caller's block; `name` is used in messages only.
  TPictureStream(const uint8_t* data, size_t size, std::u16string name);
  TPictureStream(const TPictureStream&) = delete;
  TPictureStream& operator=(const TPictureStream&) = delete;

  // Copies up to n bytes; fewer only at the end of the stream.
  size_t Read(void* out, size_t n);
  bool ReadByte(uint8_t& value) {
    if (mCursor == mEnd && !Refill()) return false;
    value = *mCursor++;
    return true;
  }
  // True when all n bytes could be read.
  bool ReadExact(void* out, size_t n) { return Read(out, n) == n; }
  bool Skip(uint64_t n) { return Seek(Tell() + n) && Tell() <= Length(); }
  // Positions past the end are allowed; reads there give nothing.
  bool Seek(uint64_t offset);
  uint64_t Tell() const { return mWindowStart + static_cast<uint64_t>(mCursor - mWindow); }
  uint64_t Length() const { return mLength; }
  bool AtEnd() const { return Tell() >= mLength; }
  // Further reads end at `length` (never beyond the real end).
  void Limit(uint64_t length) {
    if (length < mLength) mLength = length;
    if (mWindowStart + static_cast<uint64_t>(mEnd - mWindow) > mLength)
      mEnd = mWindow + (mLength > mWindowStart ? mLength - mWindowStart : 0);
    if (mCursor > mEnd) mCursor = mEnd;
  }

  // The whole stream: the caller's block itself for memory streams, else a
  // copy read into `storage`. Null when the file cannot be read whole.
  const uint8_t* ReadAll(std::vector<uint8_t>& storage, size_t& size);

  // The file name for messages (the entry path of a package entry).
  const std::u16string& GetName() const { return mName; }
  bool IsMemory() const { return mFile == nullptr; }
  // Whether the stream reads `file`.
  bool Reads(const TFile& file) const { return mFile == &file; }
  // False for a stream over a file that was not open.
  bool HasSource() const { return mHasSource; }

  // Logs (warning) "<kind> picture <name>: <what> at byte offset <n>" with
  // the current offset.
  void LogProblem(const char16_t* kind, const char16_t* what) const;

 private:
  bool Refill();
  // Puts the deciphered header bytes over the part of [offset, offset + n)
  // that covers bytes 16..23.
  void PatchHeader(uint8_t* data, uint64_t offset, size_t n) const;

  static constexpr size_t kBufferBytes = 65536;

  TFile* mFile = nullptr;
  std::u16string mName;
  uint64_t mLength = 0;
  // The window [mWindow, mEnd) holds stream bytes from mWindowStart.
  const uint8_t* mWindow = nullptr;
  const uint8_t* mCursor = nullptr;
  const uint8_t* mEnd = nullptr;
  uint64_t mWindowStart = 0;
  std::vector<uint8_t> mBuffer;
  bool mPatchHeader = false;
  bool mHasSource = true;
  uint8_t mPlainHeader[8] = {};
};
