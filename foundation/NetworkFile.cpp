/*
 * Reads files that a tool at the other end of the developer link provides, using one text frame
 * per request. RemoteOpen fills a TRemoteFile, RemoteRead takes bytes from its content or asks for
 * them at its position, and RemoteClose gives its id back. Exchange is the shared send-and-wait
 * step and runs under TLinkExchangeLock, so that one request's reply is not taken by another
 * thread. Answers about existence are kept in a cache shared by all threads.
 */
#include "foundation/NetworkFile.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "foundation/AppOptions.h"
#include "foundation/DebuggerLink.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"

namespace {

constexpr int32_t kOpenType = LinkType("OPEN");
constexpr int32_t kReadType = LinkType("READ");
constexpr int32_t kCloseType = LinkType("CLOS");
constexpr int32_t kExistsType = LinkType("EXIS");

// SetNetworkFileTimeout and GetNetworkFileTimeout go straight to the link, so the two published
// defaults must agree.
static_assert(kDefaultNetworkFileTimeoutMs == kDefaultLinkReplyTimeoutMs);

// Answers of the tool to "EXIS", for the whole run. Guarded by
// NetworkFileMutex.
std::unordered_map<std::string, bool>& RemoteExistenceCache() {
  // 1024 is the initial bucket count, not a limit. Use the returned reference only while the mutex
  // is held.
  static std::unordered_map<std::string, bool> cache(1024);
  return cache;
}

enum class TWait { kReply, kTimeout, kLinkDown };

// Sends one request and waits for the reply of the same type; frames of any
// other type that arrive meanwhile are dropped. The caller holds the
// exchange lock.
TWait Exchange(int32_t type, const std::u16string& request, std::string& reply) {
  gDebuggerLink.SendMessage(type, ToUtf8(request));
  const auto start = std::chrono::steady_clock::now();
  // Read once per exchange: a changed timeout applies from the next request.
  const auto limit = std::chrono::milliseconds(gDebuggerLink.GetReplyTimeoutMs());
  for (;;) {
    std::string payload;
    const int32_t got = gDebuggerLink.ReceiveMessage(payload);
    if (got == type) {
      reply = std::move(payload);
      return TWait::kReply;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Tested after each poll, so even a timeout of 0 polls once, and before the drop below, so a
    // stream of other frames cannot prolong the wait.
    if (waited >= limit) return TWait::kTimeout;
    if (got != kLinkNoMessage) continue;  // another kind of message: dropped
    if (!gDebuggerLink.IsConnected()) return TWait::kLinkDown;
    // Replies normally come within a few milliseconds; after that stop
    // spinning and let the processor rest between polls.
    if (waited < std::chrono::milliseconds(5)) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Called after the exchange lock is released: LogMessage takes NetworkFileMutex inside LogMutex,
// and logging under the lock would reverse that order.
void LogWaitFailure(TWait result, const char16_t* request, const std::u16string& what) {
  if (result == TWait::kTimeout) {
    PEL_LOG_ERROR(u"Network file %s: no reply for %s within %d ms", request, what.c_str(),
                  static_cast<int32_t>(gDebuggerLink.GetReplyTimeoutMs()));
  } else if (result == TWait::kLinkDown) {
    PEL_LOG_ERROR(u"Network file %s: developer link closed while waiting for %s", request, what.c_str());
  }
}

// Decimal digits (an optional '-') before the next ';' at `pos`; moves past
// the ';'. False when there is no such field.
bool ParseIntField(const std::string& text, size_t& pos, int64_t& value) {
  // For "12;3400;abc", the first call gives 12 and moves `pos` to 3, the second gives 3400 and
  // moves it to 8, where the content starts. On failure `pos` and `value` are unchanged.
  const size_t end = text.find(';', pos);
  if (end == std::string::npos || end == pos) return false;
  size_t i = pos;
  bool negative = false;
  if (text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == end) return false;
  int64_t result = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    // Tested before multiplying, so the next step cannot overflow. The bound is slightly strict:
    // 9223372036854775800 and above are refused although the last few would fit.
    if (result > (INT64_MAX - 9) / 10) return false;
    result = result * 10 + (c - '0');
  }
  value = negative ? -result : result;
  pos = end + 1;
  return true;
}

// The length counts UTF-8 bytes, the form Exchange sends, not char16_t units: u"ü.ped" gives
// "6;ü.ped;". With it a path may itself contain ';'.
std::u16string PathRequest(const std::u16string& path) {
  const std::string utf8 = ToUtf8(path);
  return FormatString(u"%d;%s;", static_cast<int32_t>(utf8.size()), path.c_str());
}

}  // namespace

bool IsNetworkFileLinkConnected() { return gDebuggerLink.IsConnected(); }

bool IsRemoteOpenPath(const std::u16string& path) {
  return NetworkFileOption() && gDebuggerLink.IsConnected() && !IsRootedPath(path);
}

bool RemoteOpen(const std::u16string& path, TRemoteFile& file) {
  std::string reply;
  TWait result;
  {
    TLinkExchangeLock lock;
    result = Exchange(kOpenType, PathRequest(path), reply);
  }
  if (result != TWait::kReply) {
    LogWaitFailure(result, u"OPEN", path);
    return false;
  }
  // An empty reply means the file was not opened; this is not logged as an error.
  if (reply.empty()) return false;

  size_t pos = 0;
  int64_t id = 0;
  int64_t length = 0;
  if (!ParseIntField(reply, pos, id) || !ParseIntField(reply, pos, length) || length < 0) {
    PEL_LOG_ERROR(u"Network file OPEN: malformed reply for %s", path.c_str());
    return false;
  }
  // A negative id survives the narrowing: -1 is stored as 4294967295 and goes out as -1 again in
  // READ and CLOS.
  file.id = static_cast<uint32_t>(id);
  file.length = length;
  file.position = 0;
  file.content.reset();
  // Bytes after the second ';' are the file's content, and later reads need no link. Without them
  // `content` stays null and each read is an exchange.
  if (pos < reply.size()) {
    // The content must not promise more than arrived.
    const int64_t arrived = static_cast<int64_t>(reply.size() - pos);
    if (arrived < file.length) {
      PEL_LOG_WARNING(u"Network file OPEN: %s announced %lld bytes but sent %lld", path.c_str(),
                      static_cast<long long>(file.length), static_cast<long long>(arrived));
      file.length = arrived;
    }
    // Bytes beyond the announced length are ignored: "7;5;abcdefgh" keeps "abcde".
    file.content = std::make_unique<uint8_t[]>(static_cast<size_t>(file.length));
    std::memcpy(file.content.get(), reply.data() + pos, static_cast<size_t>(file.length));
  }
  return true;
}

// Returns the bytes copied and advances `position` by that many. 0 stands for the end of the file
// as well as for a failed exchange.
uint32_t RemoteRead(TRemoteFile& file, void* buffer, uint32_t count) {
  if (count == 0 || !buffer) return 0;
  if (file.content) {
    if (file.position < 0 || file.position >= file.length) return 0;
    const int64_t available = file.length - file.position;
    const uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
    std::memcpy(buffer, file.content.get() + file.position, n);
    file.position += n;
    return n;
  }

  std::string reply;
  TWait result;
  {
    TLinkExchangeLock lock;
    result = Exchange(kReadType,
                      FormatString(u"%d;%lld;%u;", static_cast<int32_t>(file.id),
                                   static_cast<long long>(file.position), count),
                      reply);
  }
  if (result != TWait::kReply) {
    LogWaitFailure(result, u"READ", FormatString(u"file %d", static_cast<int32_t>(file.id)));
    return 0;
  }
  // A reply longer than `count` is cut, so the caller's buffer is never overrun.
  const uint32_t n = reply.size() < count ? static_cast<uint32_t>(reply.size()) : count;
  std::memcpy(buffer, reply.data(), n);
  file.position += n;
  return n;
}

void RemoteClose(TRemoteFile& file) {
  {
    TLinkExchangeLock lock;
    // No reply is awaited. Only the id is reset afterwards; content and position stay.
    gDebuggerLink.SendMessage(kCloseType, ToUtf8(FormatString(u"%d", static_cast<int32_t>(file.id))));
  }
  file.id = 0;
}

bool RemoteFileExists(const std::u16string& path) {
  const std::string key = ToUtf8(path);
  {
    TMutexLocker lock(NetworkFileMutex);
    auto& cache = RemoteExistenceCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // Rooted paths are answered by the local disk and never enter the cache, so their answer is
  // always current.
  if (IsRootedPath(path)) return DiskFileExists(path);

  std::string reply;
  TWait result;
  {
    TLinkExchangeLock lock;
    auto& cache = RemoteExistenceCache();
    // Another thread may have asked meanwhile.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    result = Exchange(kExistsType, PathRequest(path), reply);
    // Both answers are kept, an empty reply meaning "no": a file that appears later stays missing
    // here until ClearRemoteExistenceCache.
    if (result == TWait::kReply) cache[key] = !reply.empty();
  }
  if (result != TWait::kReply) {
    // Not cached: the next question may get an answer.
    LogWaitFailure(result, u"EXIS", path);
    return false;
  }
  return !reply.empty();
}

void SetNetworkFileTimeout(uint32_t milliseconds) { gDebuggerLink.SetReplyTimeoutMs(milliseconds); }
uint32_t GetNetworkFileTimeout() { return gDebuggerLink.GetReplyTimeoutMs(); }

void ClearRemoteExistenceCache() {
  TMutexLocker lock(NetworkFileMutex);
  RemoteExistenceCache().clear();
}
