// Shared by the fuzz targets. Every target is built twice: with libFuzzer's
// own main for fuzzing (scripts/fuzz.sh), and into the replay program of the
// ordinary test run, where all targets live in one executable. So a target
// keeps everything but its entry point in an anonymous namespace, and what
// it shares goes here, inline.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DebuggerLink.h"
#include "foundation/Log.h"

namespace fuzz {

// Once per process: warnings and errors are still formatted (their code
// paths are part of every reader), but standard output, where the log
// writes, goes to /dev/null unless PEL_FUZZ_VERBOSE is set.
inline void Setup() {
  static const bool done = [] {
    SetLogLevel(1);
    if (!std::getenv("PEL_FUZZ_VERBOSE")) {
      if (!std::freopen("/dev/null", "w", stdout)) std::perror("fuzz: /dev/null");
    }
    return true;
  }();
  (void)done;
}

// A file of this process for readers that only read from disk; removed at
// exit. `name` keeps the files of one process's targets apart.
class TScratchFile {
 public:
  explicit TScratchFile(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    mPath = std::string(dir && *dir ? dir : "/tmp") + "/pel-fuzz-" + std::to_string(::getpid()) + "-" + name;
  }
  ~TScratchFile() { std::remove(mPath.c_str()); }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // Replaces the content; false when the file cannot be written.
  bool Write(const uint8_t* data, size_t size) const {
    std::FILE* f = std::fopen(mPath.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

// The input as what a peer sent over a socket pair before it closed its
// sending side: Take() hands over the other end (to be adopted by the
// reader), which finds the bytes and then the end of the stream.
class TSocketPairInput {
 public:
  // Inputs up to this size fit the socket's buffer in one write.
  static constexpr size_t kLargest = 100000;

  TSocketPairInput(const uint8_t* data, size_t size) {
    if (size > kLargest || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mEnds) != 0) return;
    const int buffer = 1 << 20;
    ::setsockopt(mEnds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (size > 0 && ::send(mEnds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return;
    ::shutdown(mEnds[1], SHUT_WR);
    mReady = true;
  }
  ~TSocketPairInput() {
    for (int fd : mEnds) {
      if (fd >= 0) ::close(fd);
    }
  }
  TSocketPairInput(const TSocketPairInput&) = delete;
  TSocketPairInput& operator=(const TSocketPairInput&) = delete;

  bool Ready() const { return mReady; }
  // The reading end, now owned by the caller.
  int Take() {
    const int fd = mEnds[0];
    mEnds[0] = -1;
    return fd;
  }

 private:
  int mEnds[2] = {-1, -1};
  bool mReady = false;
};

// The lost-link handler of the link targets: the default one ends the
// process, and a link over a closed socket pair is always lost at the end.
inline void KeepProcessOnLostLink(DebuggerLink&) {}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fault the target itself detects (a round trip that does not give the
// input back): abort, so that the fuzzer keeps the input.
inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The numbers of a line, at most `count`, each clamped to the int32 range.
inline std::vector<int32_t> Numbers(std::string_view line, size_t count) {
  std::vector<int32_t> numbers;
  const std::string text(line);
  const char* at = text.c_str();
  while (*at && numbers.size() < count) {
    char* end = nullptr;
    const long long value = std::strtoll(at, &end, 10);
    if (end == at) {
      ++at;
      continue;
    }
    numbers.push_back(static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value));
    at = end;
  }
  return numbers;
}

}  // namespace fuzz
