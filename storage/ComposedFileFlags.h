// Flags of a container entry. The file classes hand the stored bytes over
// unchanged; each reader tests the flags that concern it and undoes those
// transforms itself (see EntryTransforms.h), the builder applies them.
#pragma once

#include <cstdint>

enum ComposedFileFlags : uint32_t {
  kEntryCompressed = 0x01,      // one zlib stream of the whole source
  kEntryEnciphered = 0x02,      // password transform with the container password
  kEntryStartEnciphered = 0x04,  // only the first 300 bytes are transformed
  kEntryPictureHeader = 0x08,   // PNG bytes 16..23 keyed with the base file name
  kEntryChunked = 0x10,         // chunked compressed stream
  kEntryLengthFromFile = 0x20,  // builder only, never stored
  kEntryTsvCompanion = 0x40,    // zero byte + the ".tsv" companion follow the source
};

// Bytes at the start of a file that kEntryStartEnciphered covers.
inline constexpr uint32_t kEncipheredStartBytes = 300;
