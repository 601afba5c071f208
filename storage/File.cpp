/*
 * Serves reads, seeks and writes over a whole disk file or a bounded stretch of a container, with
 * both addressed as base plus position. An open first closes what was held, then sets mode, base,
 * position and length, and the transfer calls test the mode before they touch anything. Views over
 * a held container read at explicit offsets through one shared descriptor. Other files depend on
 * the low-level position, which has to equal base plus position whenever RawRead runs;
 * SyncRawPosition restores that after a jump.
 */
#include "storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/NetworkFile.h"
#include "foundation/PasswordCipher.h"
#include "foundation/PathText.h"

namespace {
constexpr uint32_t kCopyPiece = 8u * 1024u * 1024u;
constexpr size_t kMaxSystemTransfer = 0x40000000;
}  // namespace

std::shared_ptr<const TSharedReadFile> TSharedReadFile::Open(const std::u16string& path) {
  if (IsRemoteOpenPath(path)) return nullptr;
  const std::string systemPath = ToSystemPath(path);
  int fd;
  // A signal can interrupt the open before it completes; EINTR then means try again, not that the
  // file is missing.
  do {
    fd = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // Directories open for reading here but are no files.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, out of reach of make_shared. The object owns the descriptor from
  // here on, and its destructor closes it.
  return std::shared_ptr<const TSharedReadFile>(new TSharedReadFile(fd));
}

TSharedReadFile::~TSharedReadFile() { ::close(mDescriptor); }

// Loops because pread may deliver less than asked. A count of 0x50000000 is asked for as
// 0x40000000 and then the rest, each piece at offset + done. An interrupted call is repeated; the
// end of the file or another error stops the loop, and the bytes already read still count.
uint32_t TSharedReadFile::ReadAt(int64_t offset, void* buffer, uint32_t count) const {
  if (!buffer || offset < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min<size_t>(count - done, kMaxSystemTransfer);
    const ssize_t got = ::pread(mDescriptor, out + done, piece, static_cast<off_t>(offset + int64_t(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<uint32_t>(done);
}

int64_t TSharedReadFile::Length() const {
  struct stat st;
  if (::fstat(mDescriptor, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

TFile::~TFile() { Close(); }

void TFile::SetPath(std::u16string_view name) { AssignNormalizedPath(mEntryPath, name); }

bool TFile::OpenRead(std::u16string_view path) {
  Close();
  mFileName = path;
  if (!mFile.Open(mFileName, EFileOpenMode::Read)) return false;
  mMode = kReading;
  mBase = 0;
  mPosition = 0;
  mLength = mFile.Length();
  return true;
}

bool TFile::OpenInContainer(std::u16string_view containerPath, std::u16string_view password,
                            uint32_t offset, uint32_t length) {
  Close();
  mFileName = containerPath;
  mPassword = password;
  if (!mFile.Open(mFileName, EFileOpenMode::Read)) return false;
  StartView(offset, length, mFile.Length());
  return true;
}

bool TFile::OpenInContainer(std::shared_ptr<const TSharedReadFile> container, std::u16string_view containerPath,
                            std::u16string_view password, uint32_t offset, uint32_t length) {
  Close();
  mFileName = containerPath;
  mPassword = password;
  if (!container) return false;
  // Measured before the pointer is moved away. mShared is set only after the last check, since
  // IsOpened takes a set mShared for an open file.
  const int64_t fileLength = container->Length();
  if (fileLength < 0) return false;
  mShared = std::move(container);
  StartView(offset, length, fileLength);
  return true;
}

// Cuts the view to what the file holds: offset 900 and length 200 in a file of 1000 bytes give a
// length of 100. An offset past the end gives an empty view, not a negative length, which Read
// would take for unknown.
void TFile::StartView(uint32_t offset, uint32_t length, int64_t fileLength) {
  const int64_t available = std::max<int64_t>(0, fileLength - static_cast<int64_t>(offset));
  mMode = kReading;
  mBase = offset;
  mLength = std::min<int64_t>(length, available);
  mPosition = 0;
  SyncRawPosition();
}

bool TFile::OpenWrite(std::u16string_view path) {
  Close();
  mFileName = path;
  if (!mFile.Open(mFileName, EFileOpenMode::Write)) return false;
  mMode = kWriting;
  mBase = 0;
  mPosition = 0;
  mLength = -1;
  return true;
}

// Dropping mShared closes the descriptor only if no other view holds it. Names, flags, password
// and length keep their old values, so the mode is what tells a closed file.
void TFile::Close() {
  mShared.reset();
  if (mFile.IsOpened()) {
    if (mMode == kWriting) mFile.Flush();
    mFile.Close();
  }
  mMode = kClosed;
}

bool TFile::IsOpened() const { return mShared || mFile.IsOpened(); }

bool TFile::SyncRawPosition() {
  // A shared file has no position of its own: every read names its offset.
  if (mShared) return true;
  return mFile.Seek(mBase + mPosition, ESeekOrigin::Start);
}

// Leaves mPosition alone: the caller must add the count it gets, or the next shared read returns
// the same bytes again.
uint32_t TFile::RawRead(void* buffer, uint32_t n) {
  return mShared ? mShared->ReadAt(mBase + mPosition, buffer, n) : mFile.Read(buffer, n);
}

// Clamps the request to the view: at position 90 of 100, a request for 20 bytes becomes 10.
// Without this a view would run on into the next entry of the container.
uint32_t TFile::Read(void* buffer, uint32_t n) {
  if (mMode == kClosed || !IsOpened()) return 0;
  if (mLength != -1 && mPosition >= mLength) return 0;
  if (n == 0) return 0;
  // The unsigned comparison lets a length of -1 (unknown) never limit.
  if (static_cast<uint64_t>(mPosition) + n > static_cast<uint64_t>(mLength))
    n = static_cast<uint32_t>(mLength - mPosition);
  uint32_t got = RawRead(buffer, n);
  // The system position moved with the read, so base + position still
  // matches without another seek.
  mPosition += got;
  return got;
}

bool TFile::ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }

// The first byte is the high one: 0x12, 0x34 gives 0x1234. On a short read the value is untouched,
// but the position has moved past the byte that was read.
bool TFile::ReadU16BE(uint16_t& value) {
  uint8_t bytes[2];
  if (Read(bytes, 2) != 2) return false;
  value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  return true;
}

bool TFile::ReadU32BE(uint32_t& value) {
  uint8_t bytes[4];
  if (Read(bytes, 4) != 4) return false;
  value = ReadBigEndianU32(bytes);
  return true;
}

// With a known length the buffer is allocated once and filled in place; 20 MiB arrive as requests
// of 8, 8 and 4 MiB. With an unknown length there is nothing to allocate by, so pieces pass
// through a scratch block.
uint64_t TFile::ReadToBuffer(TMemoryBuffer& buffer, uint64_t limit) {
  buffer.Rewind();
  if (mMode == kClosed || !IsOpened()) return 0;
  const bool bounded = mLength >= 0;
  const uint64_t rest = bounded ? static_cast<uint64_t>(std::max<int64_t>(0, mLength - mPosition))
                                : UINT64_MAX;
  const uint64_t want = (limit == 0 || limit > rest) ? rest : limit;
  if (bounded && !buffer.Allocate(want)) return 0;

  uint64_t sum = 0;
  std::vector<uint8_t> scratch;
  while (sum < want) {
    const uint32_t request = static_cast<uint32_t>(std::min<uint64_t>(want - sum, kCopyPiece));
    uint32_t got;
    if (bounded) {
      got = RawRead(buffer.GetData() + sum, request);
    } else {
      // Length unknown: read in pieces and let the buffer grow.
      scratch.resize(kCopyPiece);
      got = RawRead(scratch.data(), request);
      if (got > 0) buffer.AppendBytes(scratch.data(), got);
    }
    if (got == 0) break;
    mPosition += got;
    sum += got;
  }
  // A read that ended early must not leave unfilled bytes counted as content.
  if (bounded) buffer.SetSize(sum);
  return sum;
}

bool TFile::Seek(int64_t offset, ESeekOrigin origin) {
  if (mMode == kClosed || !IsOpened()) return false;
  int64_t position = mPosition;
  switch (origin) {
    case ESeekOrigin::Start: position = offset; break;
    case ESeekOrigin::Current: position = mPosition + offset; break;
    case ESeekOrigin::End: {
      // While writing, the length is -1 and the end is measured from the file. The offset counts
      // backwards: 10 from the end of a 100-byte view is position 90. Positions beyond the end are
      // accepted here, and Read then returns 0 in a bounded view.
      const int64_t end = mLength >= 0 ? mLength : (mShared ? mShared->Length() : mFile.Length()) - mBase;
      position = end - offset;
      break;
    }
    default: break;
  }
  // A view must never read the container bytes before its start.
  if (position < 0) return false;
  mPosition = position;
  return SyncRawPosition();
}

bool TFile::Eof() {
  if (mMode == kClosed || !IsOpened()) return true;
  if (mLength != -1 && mPosition >= mLength) return true;
  // The view's length was fixed when it was opened; measuring again also reports the end if the
  // file has shrunk since. A failed query gives -1 and so counts as the end.
  if (mShared) return mBase + mPosition >= mShared->Length();
  return mFile.Eof();
}

uint64_t TFile::WriteBytes(const void* data, uint64_t count) {
  if (mMode != kWriting) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t written = 0;
  while (written < count) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - written, kCopyPiece));
    const uint32_t n = mFile.Write(bytes + written, piece);
    if (n == 0) break;
    written += n;
  }
  mPosition += static_cast<int64_t>(written);
  return written;
}

uint64_t TFile::WriteBuffer(const TMemoryBuffer& buffer, bool keepPosition) {
  const int64_t before = mPosition;
  const uint64_t written = WriteBytes(buffer.GetData(), buffer.GetSize());
  // Going back means that the next write overwrites the bytes just written.
  if (keepPosition) {
    mPosition = before;
    SyncRawPosition();
  }
  return written;
}

bool TFile::CopyToFile(std::u16string_view targetPath) {
  if (mMode != kReading || !IsOpened()) return false;
  mPosition = 0;
  SyncRawPosition();
  wxFile target;
  if (!target.Open(std::u16string(targetPath), EFileOpenMode::Write)) return false;
  // An empty view gives an empty piece, so the loop is skipped and the target is created with no
  // bytes.
  std::vector<uint8_t> piece(std::min<int64_t>(mLength >= 0 ? mLength : kCopyPiece, kCopyPiece));
  bool complete = true;
  while (!piece.empty()) {
    const uint32_t got = Read(piece.data(), static_cast<uint32_t>(piece.size()));
    if (got == 0) break;
    if (target.Write(piece.data(), got) != got) {
      complete = false;
      break;
    }
  }
  if (!target.Flush()) complete = false;
  target.Close();
  return complete;
}

TPedFile::~TPedFile() = default;

// Takes the four bytes from the current position, so call it right after opening. The rewind
// happens with or without a match, so that parsing starts at byte 0.
void TPedFile::DetectBinary() {
  if (mBinary) return;
  uint8_t magic[4];
  int got = 0;
  for (; got < 4; ++got) {
    if (Read(&magic[got], 1) != 1) break;
  }
  if (got == 4 && std::memcmp(magic, "PBIN", 4) == 0) mBinary = 1;
  if (IsOpened()) {
    mPosition = 0;
    SyncRawPosition();
  }
}

// The upper bound is exclusive: first 5 and end 8 accept 5, 6 and 7. The default version -1 fails
// for any first of 0 or more.
bool TPedFile::IsVersionInRange(int first, int end) const {
  const int version = mMode == kWriting ? mWriteVersion : mReadVersion;
  return first <= version && (version < end || end == -1);
}

bool TransformFileHeader(std::u16string_view path, std::u16string_view password) {
  // The low-level file opens either for reading or for writing (truncating);
  // this needs both without truncation, so it goes to the system directly.
  const std::string systemPath = ToSystemPath(path);
  const int fd = ::open(systemPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t header[kEncipheredStartBytes];
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(sizeof header)) {
    // Explicit offsets leave the descriptor's position at 0 and let the write loop below put the
    // bytes back where they came from. A file shorter than the block is transformed over the bytes
    // it has.
    const ssize_t n = ::pread(fd, header + got, sizeof header - static_cast<size_t>(got), got);
    if (n <= 0) break;
    got += n;
  }
  if (got <= 0) {
    ::close(fd);
    return false;
  }
  ApplyPasswordCipher(password, header, static_cast<size_t>(got), nullptr);
  ssize_t written = 0;
  while (written < got) {
    const ssize_t n = ::pwrite(fd, header + written, static_cast<size_t>(got - written), written);
    if (n <= 0) break;
    written += n;
  }
  // Close can still report a write error, so its result counts towards success.
  const bool closed = ::close(fd) == 0;
  return written == got && closed;
}

int64_t GetFileModificationTime(std::u16string_view path) {
  int64_t modification = 0;
  if (!GetFileTimes(std::u16string(path), nullptr, &modification, nullptr)) return 0;
  return modification;
}
