// Undoing the entry-flag transforms. TFile and TMemoryFile deliver the stored
// bytes; a reader that cares about a flag calls the matching helper here.
// The chunked form (kEntryChunked) has its own reader (ChunkedStream.h),
// which ReadEntrySource calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TFile;
class TMemoryBuffer;

// The key text of the picture-header transform: the base file name of the
// entry path or source path (no directory, nothing from the last ".").
std::u16string PictureHeaderKey(std::u16string_view path);
// Undoes (or applies: it is its own inverse) the picture-header transform on
// the first bytes of a PNG: bytes 16..23, keyed with `key`. A block shorter
// than 24 bytes is left alone.
void TransformPictureHeader(uint8_t* data, size_t size, std::u16string_view key);

// Where a ".tsv" companion starts: the position after the last zero byte of
// the block, found by scanning back from its end. False when the block has
// no zero byte. The source bytes are [0, sourceSize).
bool FindTsvCompanion(const uint8_t* data, size_t size, size_t& sourceSize,
                      size_t& companionOffset);

// Reads the whole entry behind `file` and undoes every transform its flags
// name, in the builder's reverse order: the chunked stream (kEntryChunked,
// see ChunkedStream.h), whole-stream decipherment and
// inflation (kEntryCompressed; the companion is not stored then), else the
// companion is split off (into `companion` when given) and the source
// deciphered whole or in its first 300 bytes with the file's password; last
// the picture header, keyed with `pictureKey`. False, with a log line, for a
// damaged chunked stream, a stream that does not inflate to the entry's source length,
// or a missing companion separator.
bool ReadEntrySource(TFile& file, TMemoryBuffer& source, std::u16string_view pictureKey,
                     TMemoryBuffer* companion = nullptr);
