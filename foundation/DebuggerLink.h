// The one TCP connection from the player to the development tool. The player
// is always the client and connects only to the host it was given; it never
// listens.
//
// Frame (both directions, no padding or checksum):
//   4 bytes  type: four ASCII letters in reading order ("LOGM" is L,O,G,M)
//   4 bytes  payload length, least significant byte first
//   n bytes  payload
//
// Sends may come from any thread; the send mutex keeps each frame whole on
// the wire. Receiving takes no lock of its own: whoever exchanges a request
// and its answer holds LinkMutex (better: TLinkExchangeLock) throughout.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Thread.h"

// The type code of a four-letter message name: LinkType("INIT").
constexpr int32_t LinkType(const char (&name)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(name[3])));
}

inline constexpr int32_t kLinkNoMessage = -1;
inline constexpr int32_t kDebuggerLinkPort = 40001;
inline constexpr size_t kLinkChunkSize = 8192;
// Exit code of the process when the link breaks and cannot be re-made. Not 0:
// a lost link is a failure, not the tool asking the game to end.
inline constexpr int kDebuggerLinkLostExitCode = 3;
// How long a request over the link waits for its reply by default. Generous:
// the tool may be busy loading a big project.
inline constexpr uint32_t kDefaultLinkReplyTimeoutMs = 120000;

class DebuggerLink {
 public:
  // Called after a broken link could not be re-made (the error is already
  // logged). The default ends the process with kDebuggerLinkLostExitCode.
  using LostHandler = void (*)(DebuggerLink& link);

  DebuggerLink();
  ~DebuggerLink();
  DebuggerLink(const DebuggerLink&) = delete;
  DebuggerLink& operator=(const DebuggerLink&) = delete;

  // Connects (blocking) to host:port, host a dotted IPv4 address or a name.
  // On failure logs the error text as information, is left unconnected and
  // returns false. A previous connection is replaced and closed.
  bool Connect(const std::string& host, int32_t port);
  // Takes over a socket that is already connected (one end of a socket pair
  // in tests and fuzz targets) in place of the current connection. The
  // receive buffer starts empty; host and port stay, so a break re-makes the
  // link only where Connect had been called.
  void AdoptSocket(int fd);
  bool IsConnected() const { return mConnection.load(std::memory_order_acquire) != nullptr; }

  // Takes at most one complete frame: returns its type and sets `payload`
  // (empty for a frame of length 0), or kLinkNoMessage when none is complete.
  // Never waits. A broken connection is re-made once; when that fails the
  // lost handler runs.
  int32_t ReceiveMessage(std::string& payload);
  // Moves what has arrived (at most one chunk) into the receive buffer.
  void Pump();

  // Send one frame; nothing happens when not connected. SendMessage and
  // SendCode log a socket failure as an error; SendData logs nothing (the
  // logger sends its lines with it).
  void SendMessage(int32_t type, std::string payload);
  void SendCode(int32_t type);
  void SendData(int32_t type, const void* data, size_t length);

  // Closes the connection (sends are dropped afterwards); the receive buffer
  // keeps what it held.
  void Disconnect();

  void SetLostHandler(LostHandler handler) { mLostHandler = handler; }
  // How long whoever exchanges a request waits for its reply before it gives
  // up (any thread reads it).
  void SetReplyTimeoutMs(uint32_t milliseconds) { mReplyTimeoutMs.store(milliseconds, std::memory_order_relaxed); }
  uint32_t GetReplyTimeoutMs() const { return mReplyTimeoutMs.load(std::memory_order_relaxed); }
  const std::string& Host() const { return mHost; }
  int32_t Port() const { return mPort; }
  size_t BufferedBytes() const { return mReceiveBuffer.size(); }

 private:
  struct Connection;

  // Returns false and fills `error` when a part failed.
  bool SendFrame(int32_t type, const void* data, size_t length, std::string& error);
  void Replace(Connection* next);

  std::string mReceiveBuffer;
  TMutex mSendMutex;
  std::atomic<Connection*> mConnection{nullptr};
  std::string mHost;
  int32_t mPort = 0;
  LostHandler mLostHandler;
  std::atomic<uint32_t> mReplyTimeoutMs{kDefaultLinkReplyTimeoutMs};
};

// The process-wide link, constructed before ordinary static objects.
extern DebuggerLink gDebuggerLink;

// The lock of request/answer exchanges over the link is the network-file lock.
inline TMutex& LinkMutex = NetworkFileMutex;

// The host named by the start-up option `deb`: the text before the first
// ':' (the port given after it is ignored; the link always uses 40001).
// False, and `host` untouched, when the value has no ':' or nothing before it.
bool DebuggerHostFromOption(const std::u16string& value, std::string& host);
