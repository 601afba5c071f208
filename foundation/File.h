// wxFile: the engine's one low-level file object. A disk file is read and
// written without buffering of its own (one system call per Read or Write);
// in network-file mode a relative path opened for reading is served by the
// development tool instead (see NetworkFile.h). Nothing here logs or throws:
// failures come back as false or a count of 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NetworkFile.h"

enum class EFileOpenMode : int {
  Read = 1,    // "rb"
  Write = 2,   // "wb": created or emptied
  Update = 3,  // "r+b"
};
// Where a Seek offset counts from.
enum class ESeekOrigin : int { Start = 0, Current = 1, End = 2 };

class wxFile {
 public:
  wxFile();
  virtual ~wxFile();
  wxFile(const wxFile&) = delete;
  wxFile& operator=(const wxFile&) = delete;

  [[nodiscard]] bool OpenForRead(const std::u16string& path) { return Open(path, EFileOpenMode::Read); }
  [[nodiscard]] bool Open(const std::u16string& path, EFileOpenMode mode);
  // The last of the letters 'r' (existing file, read), 'w' (create or empty,
  // write) and 'a' (create when missing, append) decides; others are ignored.
  [[nodiscard]] bool OpenWithMode(const std::u16string& path, std::u16string_view mode);
  void Close();

  // Bytes moved; 0 at the end of the file and on any failure.
  uint32_t Read(void* buffer, uint32_t count);
  uint32_t Write(const void* data, uint32_t count);
  // The text as UTF-8.
  uint32_t WriteText(std::u16string_view text);
  // The text as UTF-8, then CR LF; the sum of both counts.
  uint32_t WriteLine(std::u16string_view text);

  // False when the system refuses the move (a remote position is never
  // refused; reads outside the file return 0).
  bool Seek(int64_t offset, ESeekOrigin origin);
  int64_t Tell();
  // Measured each time for a disk file; never moves the position.
  int64_t Length();
  // True also when the file cannot be queried.
  bool Eof();
  // Pushes written data to the device; false when that fails.
  bool Flush();
  bool IsOpened() const;
  bool IsRemote() const { return mIsRemote; }

  static bool Exists(const std::u16string& path);

 private:
  static constexpr int kNeverOpened = -2;
  static constexpr int kInvalidHandle = -1;

  bool OpenDisk(const std::u16string& path, std::u16string_view mode);

  int mHandle = kNeverOpened;
  TRemoteFile mRemote;
  bool mIsRemote = false;
  bool mIsMemory = false;  // reserved
};

uint32_t FileRead(wxFile& file, void* buffer, uint32_t count);

// The whole file (disk or remote) as raw bytes; empty when it is missing,
// empty or too large to hold in memory.
std::string ReadFileToString(const std::string& utf8Path);
