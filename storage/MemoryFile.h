// TMemoryFile: the whole content of one file in memory, for loaders that hand
// a complete file to a decoder or interpreter. A plain record: call Init
// before use and Free when done, on every path. Container entries arrive as
// stored (no decompression, no decipherment); no terminating zero is added.
#pragma once

#include <cstdint>
#include <string_view>

struct TMemoryFile {
  uint8_t* buffer;  // owned; null when empty
  int32_t length;   // valid bytes (files of 2 GiB or more cannot be held)

  TMemoryFile& Init();
  // Frees the buffer; buffer null, length 0.
  void Free();
  void FreeBuffer() { Free(); }
  // Logs "Accessing buffer of memory file but buffer does not exist" and
  // returns null when there is no buffer.
  uint8_t* GetBuffer();
  int32_t GetSize() const { return length; }
  // Makes room for exactly n valid bytes (an existing buffer that is large
  // enough is kept). False, with the memory file emptied, when the memory
  // cannot be had or n is negative.
  bool Reserve(int32_t n);
  // An ordinary path is read from disk, a container key as the entry's stored
  // bytes. A read that falls short gives true with an empty memory file:
  // callers test GetSize. The memory file should be empty on entry.
  [[nodiscard]] bool LoadFromPath(std::u16string_view pathOrKey);
};

// The second form of Init: clears the record and returns 0.
int InitMemoryFile(TMemoryFile& memory);
