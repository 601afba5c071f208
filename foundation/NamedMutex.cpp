#include "foundation/NamedMutex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/TextConvert.h"

namespace {

// A directory is usable for our lock files only when it is ours alone:
// otherwise another user could hold or replace the lock file.
bool IsPrivateDirectory(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateDirectory(runtime)) return runtime;
  char dir[64];
  std::snprintf(dir, sizeof dir, "/tmp/pellucine-%u", static_cast<unsigned>(geteuid()));
  mkdir(dir, 0700);  // fails harmlessly when it exists; checked below
  return IsPrivateDirectory(dir) ? std::string(dir) : std::string();
}

// Names may hold any text (Windows-style names often contain '\'); every
// byte outside a safe set is written as %XX so that distinct names never
// share a file. Very long names keep a prefix and a hash of the whole.
std::string EncodeName(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.';
    if (safe) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  constexpr size_t kMaxEncoded = 180;
  if (out.size() > kMaxEncoded) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : utf8) hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    out.resize(kMaxEncoded - 17);
    out += suffix;
  }
  return out;
}

}  // namespace

std::string NamedMutexPath(const std::u16string& name) {
  std::string dir = LockDirectory();
  if (dir.empty()) return std::string();
  return dir + "/pellucine-" + EncodeName(ToUtf8(name)) + ".lock";
}

TNamedMutex::~TNamedMutex() { Close(); }

TNamedMutex::TNamedMutex(TNamedMutex&& other) noexcept : mFd(other.mFd), mErrorCode(other.mErrorCode) {
  other.mFd = -1;
}

TNamedMutex& TNamedMutex::operator=(TNamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    mFd = other.mFd;
    mErrorCode = other.mErrorCode;
    other.mFd = -1;
  }
  return *this;
}

void TNamedMutex::Close() {
  // The file itself stays: removing it would let a third process lock a new
  // file of the same name while a second one still holds the old one.
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

TNamedMutex CreateNamedMutex(const std::u16string& name) {
  TNamedMutex result;
  std::string path = NamedMutexPath(name);
  if (path.empty()) {
    result.mErrorCode = EACCES;
    return result;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    result.mErrorCode = static_cast<uint32_t>(errno);
    return result;
  }
  result.mFd = fd;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    result.mErrorCode = 0;
  } else if (errno == EWOULDBLOCK) {
    result.mErrorCode = TNamedMutex::kErrorAlreadyExists;
  } else {
    result.mErrorCode = static_cast<uint32_t>(errno);
    result.Close();
  }
  return result;
}
