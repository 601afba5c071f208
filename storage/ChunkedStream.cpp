#include "storage/internal/ChunkedStream.h"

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

bool WriteTerminator(TFile& target, uint64_t& written) {
  uint8_t record[kChunkHeaderBytes];
  PutU32BE(record, kChunkTerminator);
  PutU32BE(record + 4, 0);
  const uint64_t n = target.WriteBytes(record, sizeof record);
  written += n;
  return n == sizeof record;
}
}  // namespace

bool ReadChunkedStream(TFile& file, std::u16string_view password, TMemoryBuffer& text) {
  TMemoryBuffer record;
  for (;;) {
    const uint64_t got = file.ReadToBuffer(record, kChunkHeaderBytes);
    if (got == 0) return true;  // clean end after a complete record
    if (got < kChunkHeaderBytes) {
      PEL_LOG_ERROR(u"Invalid chunk, file is corrupt.");
      return false;
    }
    const uint32_t uncompressed = ReadBigEndianU32(record.GetData());
    const uint32_t stored = ReadBigEndianU32(record.GetData() + 4);
    if (uncompressed == kChunkTerminator) return true;
    if (stored > kChunkLargestStored) {
      PEL_LOG_ERROR(
          u"Invalid chunk size, compressed chunk size is %u, maximum chunk size is %u. File is "
          u"corrupt.",
          stored, kChunkLargestStored);
      return false;
    }
    // No writer makes pieces above 8 MiB; a larger claim is a damaged header
    // and must not decide how much memory the inflation asks for.
    if (uncompressed > kChunkSourceBytes) {
      PEL_LOG_ERROR(
          u"Invalid chunk size, uncompressed chunk size is %u, maximum chunk size is %u. File is "
          u"corrupt.",
          uncompressed, kChunkSourceBytes);
      return false;
    }
    // A limit of 0 would mean "the whole rest" to ReadToBuffer.
    uint64_t payload = 0;
    if (stored == 0)
      record.Rewind();
    else
      payload = file.ReadToBuffer(record, stored);
    if (payload < stored) {
      PEL_LOG_ERROR(
          u"Invalid chunk size, expected chunk size is %u, read chunk size is %u. File is corrupt.",
          stored, static_cast<uint32_t>(payload));
      return false;
    }
    if (file.IsEnciphered() && !record.Decipher(password)) {
      PEL_LOG_ERROR(u"Failed to read buffer of project file. File is corrupt.");
      return false;
    }
    if (!record.DecompressInPlace(uncompressed)) {
      PEL_LOG_ERROR(u"Failed to uncompress buffer of project file. File is corrupt.");
      return false;
    }
    text.AppendBytes(record.GetData(), static_cast<size_t>(record.GetSize()));
    if (text.HasFailed()) {
      PEL_LOG_ERROR(u"Failed to read buffer of project file. Not enough memory.");
      return false;
    }
  }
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

  TMemoryBuffer chunk;
  bool complete = true;
  while (!source.Eof()) {
    const uint64_t got = source.ReadToBuffer(chunk, kChunkSourceBytes);
    if (got == 0) break;
    if (sourceBytes) *sourceBytes += got;
    // Compress logs its own failure; the transform never fails.
    if (!chunk.Compress() || (encipher && !chunk.Encipher(password))) {
      complete = false;
      break;
    }
    uint8_t header[kChunkHeaderBytes];
    PutU32BE(header, static_cast<uint32_t>(got));
    PutU32BE(header + 4, static_cast<uint32_t>(chunk.GetSize()));
    const uint64_t headerWritten = target.WriteBytes(header, sizeof header);
    const uint64_t payloadWritten = headerWritten == sizeof header ? target.WriteBuffer(chunk, false) : 0;
    written += headerWritten + payloadWritten;
    if (headerWritten != sizeof header || payloadWritten != chunk.GetSize()) {
      complete = false;
      break;
    }
  }
  if (!WriteTerminator(target, written)) complete = false;
  source.Close();
  return complete;
}
