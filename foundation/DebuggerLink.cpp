#include "foundation/DebuggerLink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"

struct DebuggerLink::Connection {
  explicit Connection(int socketFd) : fd(socketFd) {}
  ~Connection() { ::close(fd); }
  int fd;
};

namespace {

void EndProcessOnLostLink(DebuggerLink&) {
  // The log file is flushed per line; standard output may still hold some.
  std::fflush(nullptr);
  std::_Exit(kDebuggerLinkLostExitCode);
}

void LogLinkText(int level, const std::string& text) {
  if (gLogLevel < level) return;
  std::u16string wide = FromUtf8(text);
  LogMessage(level, u"%s", wide.c_str());
}

// Sends all bytes, in calls of at most one chunk; false on a socket error.
bool SendAll(int fd, const char* data, size_t length, int flags, std::string& error) {
  while (length > 0) {
    size_t piece = length < kLinkChunkSize ? length : kLinkChunkSize;
    // MSG_NOSIGNAL: a tool that went away must give an error here, not a
    // SIGPIPE that silently kills the player.
    ssize_t sent = ::send(fd, data, piece, flags | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

DebuggerLink::DebuggerLink() : mLostHandler(&EndProcessOnLostLink) {}

DebuggerLink::~DebuggerLink() { Replace(nullptr); }

void DebuggerLink::Replace(Connection* next) {
  Connection* previous;
  {
    // Under the send mutex, so that no frame is half-way out on the old
    // connection when it is closed.
    TMutexLocker lock(mSendMutex);
    previous = mConnection.exchange(next, std::memory_order_acq_rel);
  }
  delete previous;
}

void DebuggerLink::Disconnect() { Replace(nullptr); }

bool DebuggerLink::Connect(const std::string& host, int32_t port) {
  mHost = host;
  mPort = port;

  std::string error;
  int fd = -1;
  if (host.empty() || port <= 0 || port > 65535) {
    error = "invalid address";
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", static_cast<int>(port));
    int rc = ::getaddrinfo(host.c_str(), service, &hints, &found);
    if (rc != 0) {
      error = ::gai_strerror(rc);
    } else {
      for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
          error = std::strerror(errno);
          continue;
        }
        int c;
        do {
          c = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        } while (c != 0 && errno == EINTR);
        if (c != 0) {
          error = std::strerror(errno);
          ::close(fd);
          fd = -1;
        }
      }
      ::freeaddrinfo(found);
    }
  }

  if (fd < 0) {
    Replace(nullptr);
    LogLinkText(2, error);
    return false;
  }
  // Log lines are small frames sent one by one; do not hold them back.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Replace(new Connection(fd));
  return true;
}

void DebuggerLink::AdoptSocket(int fd) {
  mReceiveBuffer.clear();
  Replace(new Connection(fd));
}

void DebuggerLink::Pump() {
  Connection* connection = mConnection.load(std::memory_order_acquire);
  if (!connection) return;

  char chunk[kLinkChunkSize];
  ssize_t got;
  do {
    got = ::recv(connection->fd, chunk, sizeof chunk, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    mReceiveBuffer.append(chunk, static_cast<size_t>(got));
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;

  std::string error = got == 0 ? std::string("closed") : std::string(std::strerror(errno));
  // One attempt to carry on over a new connection; the tool keeps its state,
  // so no new handshake follows.
  if (Connect(mHost, mPort)) return;
  if (gLogLevel >= 0) {
    std::u16string wide = FromUtf8(error);
    LogMessage(0, u"Developer link lost: %s", wide.c_str());
  }
  if (mLostHandler) mLostHandler(*this);
}

int32_t DebuggerLink::ReceiveMessage(std::string& payload) {
  Pump();
  if (mReceiveBuffer.size() < 8) return kLinkNoMessage;
  const auto* bytes = reinterpret_cast<const unsigned char*>(mReceiveBuffer.data());
  uint32_t length = static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
                    (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
  // Compared without adding to 8, which could wrap for a length near 2^32.
  if (mReceiveBuffer.size() - 8 < length) return kLinkNoMessage;
  uint32_t type = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                  (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
  payload.assign(mReceiveBuffer, 8, length);
  mReceiveBuffer.erase(0, 8 + static_cast<size_t>(length));
  return static_cast<int32_t>(type);
}

bool DebuggerLink::SendFrame(int32_t type, const void* data, size_t length, std::string& error) {
  if (length > 0xFFFFFFFFu) {
    error = "message too long";
    return false;
  }
  TMutexLocker lock(mSendMutex);
  Connection* connection = mConnection.load(std::memory_order_acquire);
  if (!connection) return true;  // dropped while we waited for the mutex

  uint32_t code = static_cast<uint32_t>(type);
  uint32_t size = static_cast<uint32_t>(length);
  char header[8] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                    static_cast<char>(code >> 8),  static_cast<char>(code),
                    static_cast<char>(size),       static_cast<char>(size >> 8),
                    static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  // MSG_MORE lets the header leave in the same packet as the payload.
  if (!SendAll(connection->fd, header, sizeof header, length > 0 ? MSG_MORE : 0, error)) return false;
  return SendAll(connection->fd, static_cast<const char*>(data), length, 0, error);
}

void DebuggerLink::SendMessage(int32_t type, std::string payload) {
  if (!IsConnected()) return;
  std::string error;
  // Logged only after the send mutex is released: the log takes its own
  // mutexes first, and taking them under the send mutex could deadlock.
  if (!SendFrame(type, payload.data(), payload.size(), error)) LogLinkText(0, error);
}

void DebuggerLink::SendCode(int32_t type) {
  if (!IsConnected()) return;
  std::string error;
  if (!SendFrame(type, nullptr, 0, error)) LogLinkText(0, error);
}

void DebuggerLink::SendData(int32_t type, const void* data, size_t length) {
  if (!IsConnected()) return;
  std::string error;
  SendFrame(type, data, length, error);
}

bool DebuggerHostFromOption(const std::u16string& value, std::string& host) {
  size_t colon = value.find(u':');
  if (colon == std::u16string::npos || colon == 0) return false;
  host = ToUtf8(std::u16string_view(value).substr(0, colon));
  return true;
}

DebuggerLink gDebuggerLink __attribute__((init_priority(102)));
