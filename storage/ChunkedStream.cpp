#include "storage/internal/ChunkedStream.h"

#include <cstdarg>
#include <string>

#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "storage/File.h"

namespace {
void PutU32BE(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

// Writes one piece (header and compressed payload). A piece whose compressed
// form is larger than the reader accepts (data that does not compress) is
// written as two halves instead, down to pieces that fit.
bool WritePiece(TFile& target, const uint8_t* data, uint32_t size, std::u16string_view password, bool encipher,
                uint64_t& written) {
  TMemoryBuffer chunk;
  chunk.AppendBytes(data, size);
  // Compress logs its own failure; the transform never fails.
  if (chunk.HasFailed() || !chunk.Compress()) return false;
  if (chunk.GetSize() > kChunkLargestStored) {
    if (size < 2) return false;  // cannot happen: one byte compresses to a few
    const uint32_t half = size / 2;
    return WritePiece(target, data, half, password, encipher, written) &&
           WritePiece(target, data + half, size - half, password, encipher, written);
  }
  if (encipher && !chunk.Encipher(password)) return false;
  uint8_t header[kChunkHeaderBytes];
  PutU32BE(header, size);
  PutU32BE(header + 4, static_cast<uint32_t>(chunk.GetSize()));
  const uint64_t headerWritten = target.WriteBytes(header, sizeof header);
  const uint64_t payloadWritten = headerWritten == sizeof header ? target.WriteBuffer(chunk, false) : 0;
  written += headerWritten + payloadWritten;
  return headerWritten == sizeof header && payloadWritten == chunk.GetSize();
}

// One error of the reader: the message, then the file (the entry's key when
// it has one) and the byte offset of the record in it.
TError ChunkError(EErrorCode code, TFile& file, int64_t at, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string what = FormatStringV(format, args);
  va_end(args);
  const std::u16string& name = file.GetPath().empty() ? file.GetFileName() : file.GetPath();
  return TError(code, FormatString(u"%s File: %s Position: %lld", what.c_str(), name.c_str(), static_cast<long long>(at)));
}

bool WriteTerminator(TFile& target, uint64_t& written) {
  uint8_t record[kChunkHeaderBytes];
  PutU32BE(record, kChunkTerminator);
  PutU32BE(record + 4, 0);
  const uint64_t n = target.WriteBytes(record, sizeof record);
  written += n;
  return n == sizeof record;
}
}  // namespace

TResult<void> TryReadChunkedStream(TFile& file, std::u16string_view password, TMemoryBuffer& text) {
  TMemoryBuffer record;
  for (;;) {
    const int64_t at = file.Tell();
    const uint64_t got = file.ReadToBuffer(record, kChunkHeaderBytes);
    if (got == 0) return Success();  // clean end after a complete record
    if (got < kChunkHeaderBytes) {
      return ChunkError(EErrorCode::Truncated, file, at, u"Invalid chunk, file is corrupt.");
    }
    const uint32_t uncompressed = ReadBigEndianU32(record.GetData());
    const uint32_t stored = ReadBigEndianU32(record.GetData() + 4);
    if (uncompressed == kChunkTerminator) return Success();
    if (stored > kChunkLargestStored) {
      return ChunkError(EErrorCode::TooLarge, file, at,
          u"Invalid chunk size, compressed chunk size is %u, maximum chunk size is %u. File is "
          u"corrupt.",
          stored, kChunkLargestStored);
    }
    // No writer makes pieces above 8 MiB; a larger claim is a damaged header
    // and must not decide how much memory the inflation asks for.
    if (uncompressed > kChunkSourceBytes) {
      return ChunkError(EErrorCode::TooLarge, file, at,
          u"Invalid chunk size, uncompressed chunk size is %u, maximum chunk size is %u. File is "
          u"corrupt.",
          uncompressed, kChunkSourceBytes);
    }
    // A limit of 0 would mean "the whole rest" to ReadToBuffer.
    uint64_t payload = 0;
    if (stored == 0)
      record.Rewind();
    else
      payload = file.ReadToBuffer(record, stored);
    if (payload < stored) {
      return ChunkError(EErrorCode::Truncated, file, at,
          u"Invalid chunk size, expected chunk size is %u, read chunk size is %u. File is corrupt.",
          stored, static_cast<uint32_t>(payload));
    }
    if (file.IsEnciphered() && !record.Decipher(password)) {
      return ChunkError(EErrorCode::Corrupt, file, at, u"Failed to read buffer of project file. File is corrupt.");
    }
    if (!record.DecompressInPlace(uncompressed)) {
      return ChunkError(EErrorCode::Corrupt, file, at, u"Failed to uncompress buffer of project file. File is corrupt.");
    }
    text.AppendBytes(record.GetData(), static_cast<size_t>(record.GetSize()));
    if (text.HasFailed()) {
      return ChunkError(EErrorCode::TooLarge, file, at, u"Failed to read buffer of project file. Not enough memory.");
    }
  }
}

bool ReadChunkedStream(TFile& file, std::u16string_view password, TMemoryBuffer& text) {
  TResult<void> result = TryReadChunkedStream(file, password, text);
  if (!result) LogError(result.Error());
  return result.Ok();
}

bool ReadChunkedText(TFile& file, std::u16string_view password, TMemoryBuffer& text) {
  if (!ReadChunkedStream(file, password, text)) return false;
  text.AppendByte(0);
  return !text.HasFailed();
}

bool WriteChunkedStream(TFile& target, std::u16string_view sourcePath, std::u16string_view password,
                        bool encipher, uint64_t& written, uint64_t* sourceBytes) {
  written = 0;
  if (sourceBytes) *sourceBytes = 0;
  TFile source;
  if (!source.OpenRead(sourcePath)) return false;

  TMemoryBuffer piece;
  bool complete = true;
  while (!source.Eof()) {
    const uint64_t got = source.ReadToBuffer(piece, kChunkSourceBytes);
    if (got == 0) break;
    if (sourceBytes) *sourceBytes += got;
    if (!WritePiece(target, piece.GetData(), static_cast<uint32_t>(got), password, encipher, written)) {
      complete = false;
      break;
    }
  }
  if (!WriteTerminator(target, written)) complete = false;
  source.Close();
  return complete;
}
