/*
 * Gives decoders one byte position over a file or a memory block by way of a window of bytes with
 * a cursor in it. Reads copy from the window; when it runs out, a file stream fills it again, or
 * reads large amounts straight into the caller's memory, while a memory stream has its whole block
 * as the window and simply ends. Seek moves the cursor or empties the window without touching the
 * file, so each file read first seeks to the position that Tell computes. Each path that reads the
 * file also puts the deciphered header bytes in place.
 */
#include "media/pictures/PictureStream.h"

#include <algorithm>

#include "foundation/Log.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"

namespace {
constexpr uint64_t kHeaderStart = 16;
constexpr uint64_t kHeaderBytes = 8;
}  // namespace

TPictureStream::TPictureStream(TFile& file, bool decipherHeader)
    : mFile(&file), mName(file.GetPath().empty() ? file.GetFileName() : file.GetPath()), mHasSource(file.IsOpened()) {
  const int64_t length = file.GetLength();
  mLength = length > 0 ? static_cast<uint64_t>(length) : 0;
  // A file shorter than 24 bytes, or one whose header cannot be read, is passed on as it is.
  if (decipherHeader && mLength >= kHeaderStart + kHeaderBytes && file.Seek(kHeaderStart, ESeekOrigin::Start) &&
      file.Read(mPlainHeader, kHeaderBytes) == kHeaderBytes) {
    // The transform works on a header that starts at byte 0, so the eight bytes are placed at
    // index 16 behind zeros.
    uint8_t head[kHeaderStart + kHeaderBytes] = {};
    std::memcpy(head + kHeaderStart, mPlainHeader, kHeaderBytes);
    TransformPictureHeader(head, sizeof head, PictureHeaderKey(file.GetPath()));
    std::memcpy(mPlainHeader, head + kHeaderStart, kHeaderBytes);
    mPatchHeader = true;
  }
  file.Seek(0, ESeekOrigin::Start);
  mBuffer.resize(kBufferBytes);
  // An empty window makes the first read fill the buffer.
  mWindow = mCursor = mEnd = mBuffer.data();
}

TPictureStream::TPictureStream(const uint8_t* data, size_t size, std::u16string name)
    : mName(std::move(name)), mLength(data ? size : 0) {
  mWindow = mCursor = data;
  mEnd = data ? data + size : data;
}

void TPictureStream::PatchHeader(uint8_t* data, uint64_t offset, size_t n) const {
  if (!mPatchHeader) return;
  // Copies only the overlap: for data that starts at offset 20, from is 20 and to is 24, so the
  // last four header bytes go to its front.
  const uint64_t from = std::max(offset, kHeaderStart);
  const uint64_t to = std::min(offset + n, kHeaderStart + kHeaderBytes);
  if (from >= to) return;
  std::memcpy(data + (from - offset), mPlainHeader + (from - kHeaderStart), to - from);
}

bool TPictureStream::Refill() {
  if (!mFile) return false;
  const uint64_t position = Tell();
  if (position >= mLength) return false;
  if (!mFile->Seek(static_cast<int64_t>(position), ESeekOrigin::Start)) return false;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferBytes, mLength - position));
  const size_t got = mFile->Read(mBuffer.data(), static_cast<uint32_t>(want));
  PatchHeader(mBuffer.data(), position, got);
  mWindowStart = position;
  mWindow = mCursor = mBuffer.data();
  mEnd = mWindow + got;
  return got > 0;
}

size_t TPictureStream::Read(void* out, size_t n) {
  auto* target = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    if (mCursor == mEnd) {
      // Large reads from a file skip the buffer.
      if (mFile && n - done >= kBufferBytes) {
        const uint64_t position = Tell();
        if (position >= mLength || !mFile->Seek(static_cast<int64_t>(position), ESeekOrigin::Start)) break;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, mLength - position));
        const size_t got = mFile->Read(target + done, static_cast<uint32_t>(want));
        PatchHeader(target + done, position, got);
        // Leaves an empty window just behind the bytes read, so that Tell stays right.
        mWindowStart = position + got;
        mWindow = mCursor = mEnd = mBuffer.data();
        done += got;
        if (got < want) break;
        continue;
      }
      if (!Refill()) break;
    }
    const size_t take = std::min(n - done, static_cast<size_t>(mEnd - mCursor));
    std::memcpy(target + done, mCursor, take);
    mCursor += take;
    done += take;
  }
  return done;
}

bool TPictureStream::Seek(uint64_t offset) {
  const uint64_t windowEnd = mWindowStart + static_cast<uint64_t>(mEnd - mWindow);
  if (!mFile) {
    // One window over the whole block; positions past it read nothing.
    if (offset <= mLength) {
      mWindowStart = 0;
      mCursor = mWindow + offset;
    } else {
      mCursor = mEnd;
      // Keeps Tell correct past the end: in a block of 100 bytes, Seek(130) sets the start to 30
      // and the cursor to the end, and 30 + 100 = 130.
      mWindowStart = offset - mLength;
    }
    return true;
  }
  if (offset >= mWindowStart && offset <= windowEnd) {
    mCursor = mWindow + (offset - mWindowStart);
    return true;
  }
  mWindowStart = offset;
  mWindow = mCursor = mEnd = mBuffer.data();
  return true;
}

const uint8_t* TPictureStream::ReadAll(std::vector<uint8_t>& storage, size_t& size) {
  if (!mFile) {
    size = static_cast<size_t>(mLength);
    // Leaves the position at the end, as reading a whole file does.
    Seek(mLength);
    return mWindow;
  }
  storage.resize(static_cast<size_t>(mLength));
  Seek(0);
  size = Read(storage.data(), storage.size());
  if (size != storage.size()) return nullptr;
  return storage.data();
}

void TPictureStream::LogProblem(const char16_t* kind, const char16_t* what) const {
  PEL_LOG_WARNING(u"%s picture %s: %s at byte offset %d", kind, mName.c_str(), what,
                  static_cast<int32_t>(Tell()));
}
