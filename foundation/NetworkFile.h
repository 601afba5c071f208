// Network-file mode: while the game is developed, relative paths are read
// from the development tool's copy of the project over the developer link.
//
// Requests (payload text, numbers in decimal):
//   "OPEN"  "<utf8 byte count>;<path>;"  -> "<id>;<length>;[content]", empty: not available
//   "READ"  "<id>;<position>;<count>;"   -> the bytes, possibly none
//   "CLOS"  "<id>"                        (no reply)
//   "EXIS"  "<utf8 byte count>;<path>;"  -> non-empty: the path exists
// Each exchange holds the network-file lock throughout, so a request and its
// reply never interleave with another thread's. Writing is never remote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What a wxFile holds while it is a remote file.
struct TRemoteFile {
  uint32_t id = 0;
  int64_t length = -1;
  int64_t position = 0;
  // The whole file when the open reply carried it; reads are then local.
  std::unique_ptr<uint8_t[]> content;
};

bool IsNetworkFileLinkConnected();
// Whether an open of `path` goes to the tool: the link is connected, the
// network option is on and the path does not name a place on this machine's
// file system by itself (IsRootedPath).
bool IsRemoteOpenPath(const std::u16string& path);

// The "OPEN" exchange. On success `file` holds id, length, position 0 and
// the content when it came along (content shorter than announced shortens
// the length to what arrived). False when the tool has no such file or does
// not answer in time.
bool RemoteOpen(const std::u16string& path, TRemoteFile& file);
// From the content when present, else one "READ" exchange; bytes moved.
uint32_t RemoteRead(TRemoteFile& file, void* buffer, uint32_t count);
// Sends "CLOS" and forgets the id (the content stays until the next open).
void RemoteClose(TRemoteFile& file);
// The tool's answer for a relative path, asked once per path and run; a
// rooted path is tested on the disk.
bool RemoteFileExists(const std::u16string& path);

// How long one exchange waits for its reply before it gives up and reports
// failure (the developer link's reply timeout). Generous by default: the
// tool may be busy loading a big project.
inline constexpr uint32_t kDefaultNetworkFileTimeoutMs = 120000;
void SetNetworkFileTimeout(uint32_t milliseconds);
uint32_t GetNetworkFileTimeout();
// Forgets every cached existence answer (tests; a new link).
void ClearRemoteExistenceCache();
