// The chunked compressed stream of container entries that carry
// kEntryChunked. It lets the builder compress a source of any size in bounded
// memory and the loader rebuild the text piece by piece.
//
// Records, integers unsigned 32-bit big-endian:
//   uncompressed size, stored size, then `stored size` bytes: the zlib stream
//   of the piece, password-transformed on its own (from key byte 0) when the
//   entry is enciphered.
// The stream ends with the terminator record FF EE FF EE 00 00 00 00, or
// cleanly at the end of the data right after a complete record.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/Error.h"

class TFile;
class TMemoryBuffer;

// Source bytes per record on the writing side; every record but the last
// holds exactly this many.
inline constexpr uint32_t kChunkSourceBytes = 0x800000;
// The largest payload the reader accepts. The writer does not check it:
// 8 MiB of poorly compressible source can give a stream the reader refuses.
inline constexpr uint32_t kChunkLargestStored = 0x200000;
inline constexpr uint32_t kChunkTerminator = 0xFFEEFFEE;
inline constexpr uint32_t kChunkHeaderBytes = 8;

// Reads the stream from the file's position and appends the inflated pieces
// to `text`, in order. The pieces are deciphered with `password` when the
// file carries kEntryEnciphered. Sizes are checked before anything is
// allocated: a payload above kChunkLargestStored and an uncompressed size
// above kChunkSourceBytes are refused. On failure the error says why, with
// the file (the entry's key when it has one) and the byte offset of the
// broken record ("... File: %s Position: %lld"): Truncated, TooLarge or
// Corrupt; the text appended so far stays. Not logged here.
[[nodiscard]] TResult<void> TryReadChunkedStream(TFile& file, std::u16string_view password, TMemoryBuffer& text);
// TryReadChunkedStream with its error logged (level 0); false on failure.
[[nodiscard]] bool ReadChunkedStream(TFile& file, std::u16string_view password, TMemoryBuffer& text);

// The project-text form: ReadChunkedStream, then one zero byte so that the
// text is terminated for the parser.
[[nodiscard]] bool ReadChunkedText(TFile& file, std::u16string_view password, TMemoryBuffer& text);

// Writes the source file as a chunked stream at the target's position (the
// target is open for writing). `written` is set to the bytes written
// (headers, payloads, terminator), `sourceBytes` (when given) to the source
// bytes read. A source that cannot be opened gives false with nothing
// written; a piece that cannot be compressed or written gives false after
// the terminator, so that a reader stops there.
[[nodiscard]] bool WriteChunkedStream(TFile& target, std::u16string_view sourcePath, std::u16string_view password,
                        bool encipher, uint64_t& written, uint64_t* sourceBytes = nullptr);
