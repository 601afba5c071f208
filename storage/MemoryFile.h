// TMemoryFile: the whole content of one file in memory, for loaders that hand
// a complete file to a decoder or interpreter. It owns its bytes (a
// TMemoryBuffer) and is move-only: a new memory file is empty and the bytes go
// with it. Container entries arrive as stored (no decompression, no
// decipherment); no terminating zero is added.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/MemoryBuffer.h"

class TMemoryFile {
 public:
  TMemoryFile() = default;
  TMemoryFile(TMemoryFile&&) noexcept = default;
  TMemoryFile& operator=(TMemoryFile&&) noexcept = default;
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  // Frees the bytes: no buffer, size 0. For a memory file that is reused.
  void Free() { mBytes.Clear(); }
  // Logs "Accessing buffer of memory file but buffer does not exist" and
  // returns null when there is no buffer.
  uint8_t* GetBuffer();
  // The bytes without the log line; null when there is no buffer.
  uint8_t* GetData() { return mBytes.GetData(); }
  const uint8_t* GetData() const { return mBytes.GetData(); }
  // Valid bytes (files of 2 GiB or more cannot be held).
  int32_t GetSize() const { return static_cast<int32_t>(mBytes.GetSize()); }
  // Makes room for exactly n valid bytes (an existing block that is large
  // enough is kept). False, with the memory file emptied, when the memory
  // cannot be had or n is negative.
  bool Reserve(int32_t n);
  // An ordinary path is read from disk, a container key as the entry's stored
  // bytes. A read that falls short gives true with an empty memory file:
  // callers test GetSize. A missing file or container leaves the memory file
  // as it was.
  [[nodiscard]] bool LoadFromPath(std::u16string_view pathOrKey);

 private:
  TMemoryBuffer mBytes;
};
