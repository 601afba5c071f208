/*
 * Moves bytes between memory and one open file, which is either a POSIX descriptor or a file
 * served over the network link. Opening chooses between the two, and mIsRemote then tells the
 * later calls whether to use mRemote or mHandle. At most one of them is live, because opening
 * again closes the previous file first. ReadFileToString wraps the sequence of open, measure, read
 * and close for callers that just want the contents.
 */
#include "foundation/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "foundation/FileSystem.h"
#include "foundation/TextConvert.h"

namespace {

enum class TAccess { kRead, kWrite, kAppend };

// The last of the mode letters 'r', 'w' and 'a' wins; "b", "+" and anything
// else are ignored, so "r+b" reads only.
TAccess AccessOfMode(std::u16string_view mode) {
  TAccess access = TAccess::kRead;
  for (char16_t c : mode) {
    if (c == u'r') access = TAccess::kRead;
    else if (c == u'w') access = TAccess::kWrite;
    else if (c == u'a') access = TAccess::kAppend;
  }
  return access;
}

// Linux moves at most about 2 GiB per read or write call; a 32-bit count is
// completed with further calls.
constexpr size_t kMaxSystemTransfer = 0x40000000;

}  // namespace

wxFile::wxFile() = default;

wxFile::~wxFile() {
  if (IsOpened()) Close();
}

bool wxFile::Open(const std::u16string& path, EFileOpenMode mode) {
  switch (mode) {
    case EFileOpenMode::Read: return OpenWithMode(path, u"rb");
    case EFileOpenMode::Write: return OpenWithMode(path, u"wb");
    case EFileOpenMode::Update: break;
  }
  return OpenWithMode(path, u"r+b");
}

bool wxFile::OpenWithMode(const std::u16string& path, std::u16string_view mode) {
  // Closing first keeps a reused object from leaking its old descriptor. The remote state is reset
  // so that nothing of the earlier file survives a failed open.
  if (IsOpened()) Close();
  mRemote = TRemoteFile();
  mIsRemote = false;

  // A remote file can only be read, so a file opened for writing always goes
  // to the local disk.
  if (AccessOfMode(mode) == TAccess::kRead && IsRemoteOpenPath(path)) {
    // There is no second try on the local disk when the remote side cannot open the path.
    if (!RemoteOpen(path, mRemote)) {
      mRemote = TRemoteFile();
      mHandle = kInvalidHandle;
      return false;
    }
    mIsRemote = true;
    return true;
  }
  return OpenDisk(path, mode);
}

bool wxFile::OpenDisk(const std::u16string& path, std::u16string_view mode) {
  int flags = O_CLOEXEC;
  switch (AccessOfMode(mode)) {
    case TAccess::kRead: flags |= O_RDONLY; break;
    case TAccess::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case TAccess::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  const std::string systemPath = ToSystemPath(path);
  int fd;
  do {
    fd = ::open(systemPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    // Directories open for reading here but are no files.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = kInvalidHandle;
    }
  }
  // A failed open stores kInvalidHandle, not kNeverOpened. The class tests only the sign, so both
  // mean closed.
  mHandle = fd >= 0 ? fd : kInvalidHandle;
  return mHandle >= 0;
}

void wxFile::Close() {
  if (mIsRemote) {
    RemoteClose(mRemote);
    mIsRemote = false;
    return;
  }
  if (mHandle >= 0) {
    ::close(mHandle);
    mHandle = kInvalidHandle;
  }
}

uint32_t wxFile::Read(void* buffer, uint32_t count) {
  if (mIsRemote) return RemoteRead(mRemote, buffer, count);
  if (mHandle < 0 || !buffer) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  // A request for 0x60000000 bytes takes two calls, 0x40000000 and then 0x20000000. An error after
  // some progress still returns the bytes already stored.
  while (done < count) {
    const size_t piece = std::min<size_t>(count - done, kMaxSystemTransfer);
    const ssize_t got = ::read(mHandle, out + done, piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < piece) break;  // end of file
  }
  return static_cast<uint32_t>(done);
}

uint32_t wxFile::Write(const void* data, uint32_t count) {
  if (mIsRemote || mHandle < 0 || (!data && count > 0)) return 0;
  const auto* in = static_cast<const char*>(data);
  size_t done = 0;
  // Unlike in Read, a short transfer does not end the loop; the rest is offered again. A result
  // below count means that part of the data was not written.
  while (done < count) {
    const size_t piece = std::min<size_t>(count - done, kMaxSystemTransfer);
    const ssize_t put = ::write(mHandle, in + done, piece);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return static_cast<uint32_t>(done);
}

uint32_t wxFile::WriteText(std::u16string_view text) {
  if (mIsRemote) return 0;
  std::string utf8;
  ToUtf8String(text, utf8);
  return Write(utf8.data(), static_cast<uint32_t>(utf8.size()));
}

uint32_t wxFile::WriteLine(std::u16string_view text) {
  if (mIsRemote) return 0;
  std::string utf8;
  ToUtf8String(text, utf8);
  // An empty line skips the first Write and returns 2 for the CR LF alone; "ab" returns 4.
  const uint32_t body = utf8.empty() ? 0 : Write(utf8.data(), static_cast<uint32_t>(utf8.size()));
  return body + Write("\r\n", 2);
}

bool wxFile::Seek(int64_t offset, ESeekOrigin origin) {
  if (mIsRemote) {
    // Only the stored position changes. With a length of 100, an offset of -10 from End gives 90.
    if (origin == ESeekOrigin::Start) mRemote.position = offset;
    else if (origin == ESeekOrigin::Current) mRemote.position += offset;
    else if (origin == ESeekOrigin::End) mRemote.position = mRemote.length + offset;
    return true;
  }
  if (mHandle < 0) return false;
  const int whence = origin == ESeekOrigin::Start ? SEEK_SET : origin == ESeekOrigin::End ? SEEK_END : SEEK_CUR;
  return ::lseek(mHandle, static_cast<off_t>(offset), whence) >= 0;
}

int64_t wxFile::Tell() {
  if (mIsRemote) return mRemote.position;
  if (mHandle < 0) return -1;
  return static_cast<int64_t>(::lseek(mHandle, 0, SEEK_CUR));
}

int64_t wxFile::Length() {
  // A remote file with a negative length falls through and gives -1, as its mHandle is negative
  // too.
  if (mIsRemote && mRemote.length >= 0) return mRemote.length;
  if (mHandle < 0) return -1;
  struct stat st;
  if (::fstat(mHandle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool wxFile::Eof() {
  if (mIsRemote) return mRemote.position >= mRemote.length;
  if (mHandle < 0) return true;
  // A move of 0 reads the position without changing it. The end is reported as soon as the last
  // byte has been read, with no failed read needed first.
  const off_t position = ::lseek(mHandle, 0, SEEK_CUR);
  struct stat st;
  if (position < 0 || ::fstat(mHandle, &st) != 0) return true;
  return position == st.st_size;
}

bool wxFile::Flush() {
  if (mIsRemote) return true;
  if (mHandle < 0) return false;
  // fsync gives EINVAL or EROFS for descriptors that cannot be synchronised, such as a pipe; these
  // count as success.
  return ::fsync(mHandle) == 0 || errno == EINVAL || errno == EROFS;
}

bool wxFile::IsOpened() const { return mIsRemote || mHandle >= 0; }

bool wxFile::Exists(const std::u16string& path) { return FileExists(path); }

uint32_t FileRead(wxFile& file, void* buffer, uint32_t count) { return file.Read(buffer, count); }

std::string ReadFileToString(const std::string& utf8Path) {
  std::u16string path;
  AssignFromUtf8(path, utf8Path.c_str());
  wxFile file;
  if (!file.OpenWithMode(path, u"rb")) return std::string();
  const int64_t length = file.Length();
  // Also stops a length of -1, which the cast to size_t below would turn into a huge number.
  if (length <= 0) return std::string();

  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::exception&) {
    return std::string();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t piece = std::min<size_t>(bytes.size() - done, 0xFFFFFFFFu);
    const uint32_t got = file.Read(bytes.data() + done, static_cast<uint32_t>(piece));
    if (got == 0) break;
    done += got;
  }
  // Cuts off the unread tail when the file shrank after it was measured or a read failed, so the
  // string holds no padding zeros.
  bytes.resize(done);
  return bytes;
}
