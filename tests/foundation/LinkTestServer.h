// A development-tool stand-in for tests: a listener on 127.0.0.1 (an
// ephemeral port) and bounded-time reads and writes on accepted sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

// Waits that normally end at once; generous so that a loaded machine (tests
// in parallel under the sanitizers) never turns a slow peer into a failure.
constexpr int kLinkTestWaitMs = 30000;

class TLinkTestServer {
 public:
  TLinkTestServer() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen, 8) != 0)
      return;
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
  }
  ~TLinkTestServer() {
    CloseListener();
    CloseClient();
  }

  int Port() const { return mPort; }
  bool Ok() const { return mPort > 0; }

  // Accepts one connection within the time limit; returns false on time-out.
  bool Accept(int timeoutMs = kLinkTestWaitMs) {
    pollfd p{mListen, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    CloseClient();
    mClient = ::accept4(mListen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    mPeerAddress = ntohl(peer.sin_addr.s_addr);
    return mClient >= 0;
  }
  uint32_t PeerAddress() const { return mPeerAddress; }

  // Reads exactly n bytes, waiting at most timeoutMs in all.
  bool Read(size_t n, std::string& out, int timeoutMs = kLinkTestWaitMs) {
    out.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[65536];
    while (out.size() < n) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{mClient, POLLIN, 0};
      if (::poll(&p, 1, left) != 1) return false;
      size_t want = n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk;
      ssize_t got = ::recv(mClient, chunk, want, 0);
      if (got <= 0) return false;
      out.append(chunk, static_cast<size_t>(got));
    }
    return true;
  }
  // True when nothing arrives within the time (the peer sent nothing more).
  bool Silent(int timeoutMs) {
    pollfd p{mClient, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 0;
  }
  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t sent = ::send(mClient, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<size_t>(sent);
    }
    return true;
  }

  void CloseClient() {
    if (mClient >= 0) ::close(mClient);
    mClient = -1;
  }
  void CloseListener() {
    if (mListen >= 0) ::close(mListen);
    mListen = -1;
  }

  // A frame as the tool writes it.
  static std::string Frame(const char type[5], const std::string& payload) {
    std::string f(type, 4);
    uint32_t n = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) f += static_cast<char>((n >> (8 * i)) & 0xFF);
    return f + payload;
  }

 private:
  int mListen = -1;
  int mClient = -1;
  int mPort = 0;
  uint32_t mPeerAddress = 0;
};
