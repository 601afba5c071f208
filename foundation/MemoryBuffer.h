// The growable byte block through which every stored form passes: binary and
// chunked project data, container directories and entries, the XML writers'
// text. Typed appends are big-endian. Besides appending it offers three
// whole-content transforms: zlib compression, inflation and the password
// cipher. A zlib stream carries no size of its own: callers store the
// uncompressed size beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Told of each part of an inflation's output as it arrives, for a reader on
// another thread that works through the data meanwhile.
class TInflateProgress {
 public:
  // `block` receives the whole output and keeps its address; its first
  // `bytes` bytes are final.
  virtual void Produced(const uint8_t* block, uint64_t bytes) = 0;

 protected:
  ~TInflateProgress() = default;
};

class TMemoryBuffer {
 public:
  TMemoryBuffer() = default;
  ~TMemoryBuffer();
  TMemoryBuffer(const TMemoryBuffer&) = delete;
  TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;
  TMemoryBuffer(TMemoryBuffer&& other) noexcept;
  TMemoryBuffer& operator=(TMemoryBuffer&& other) noexcept;

  uint8_t* GetData() { return mData; }
  const uint8_t* GetData() const { return mData; }
  uint64_t GetSize() const { return mSize; }
  uint64_t GetCapacity() const { return mCapacity; }

  // After writing straight into the block from Allocate. A size above the
  // capacity is refused with a log line.
  bool SetSize(uint64_t size);
  // Size 0; the block stays for reuse.
  void Rewind() {
    mSize = 0;
    mFailed = false;
  }
  void Empty() { Rewind(); }
  // Drops the content and makes sure the block holds n bytes (a smaller
  // block is replaced by one of exactly n bytes). False when that fails.
  bool Allocate(uint64_t n);
  bool Reset(uint64_t n) { return Allocate(n); }
  // Keeps the content and makes sure the block holds n bytes.
  bool Reserve(uint64_t n);
  // Frees the block: data null, size 0, capacity 0.
  void Clear();
  void Release() { Clear(); }

  // Appends return the buffer for chaining. The first growth gives 4 MiB of
  // room beyond the content; later ones at least double the block, so a
  // large document is not copied over and over.
  TMemoryBuffer& AppendByte(int value) {
    if (mData && mSize < mCapacity) {
      mData[mSize++] = uint8_t(value);
      return *this;
    }
    return AppendByteGrowing(value);
  }
  TMemoryBuffer& AppendU16BE(int value);
  TMemoryBuffer& AppendU32BE(uint32_t value);
  TMemoryBuffer& AppendBytes(const void* data, size_t count) {
    // The writers append many short runs: the common case stays inline.
    if (mData && count <= mCapacity - mSize) {
      if (count) std::memcpy(mData + mSize, data, count);
      mSize += count;
      return *this;
    }
    return AppendBytesGrowing(data, count);
  }
  // The bytes before the NUL, no terminator.
  TMemoryBuffer& AppendCString(const char* text);
  TMemoryBuffer& AppendCStr(const char* text) { return AppendCString(text); }
  // The UTF-8 form up to its first zero byte, no terminator, no length.
  TMemoryBuffer& AppendString(std::u16string_view text);
  // The UTF-8 byte length as 16 bits (its low 16 bits), then the bytes.
  TMemoryBuffer& AppendStringWithLength(std::u16string_view text);

  // True once an append or reservation could not get memory since the
  // content was last dropped; the bytes of that append are missing. Writers
  // test it before they report success.
  bool HasFailed() const { return mFailed; }

  // Replaces the content by its zlib stream (default level). Contents of
  // 2 GiB or more are refused. On failure logs, keeps the content, false.
  bool Compress();
  // Inflates the content into target, at most n bytes; the target's size is
  // the number produced.
  bool Decompress(TMemoryBuffer& target, uint64_t n) const;
  // Replaces the content by its inflated form of at most n bytes; on failure
  // (corrupt stream, more than n bytes) logs and keeps the content.
  // With `progress`, each part of the output is told to it once it is there.
  // The checksum is checked only at the end: the parts told are inflated
  // bytes of the stream, not yet known to be the stored ones. Once a part
  // has been told the block stays the content, at its address, even when the
  // inflation then fails (holding the bytes produced).
  bool DecompressInPlace(uint64_t n, TInflateProgress* progress = nullptr);

  // The password transform of the whole content (its own inverse). The
  // counter, when given, carries the key position across pieces. Always true.
  bool Encipher(std::u16string_view password, uint64_t* counter = nullptr);
  bool Decipher(std::u16string_view password, uint64_t* counter = nullptr);

 private:
  // Makes room for `count` more bytes; false (and the failed flag) when the
  // memory cannot be had.
  bool MakeRoom(uint64_t count, uint64_t slack);
  TMemoryBuffer& AppendByteGrowing(int value);
  TMemoryBuffer& AppendBytesGrowing(const void* data, size_t count);
  bool ReplaceBlock(uint64_t capacity, bool keepContent);
  void TakeBlock(uint8_t* block, uint64_t size, uint64_t capacity);

  uint8_t* mData = nullptr;
  uint64_t mSize = 0;
  uint64_t mCapacity = 0;
  bool mFailed = false;
};

// An unsigned 32-bit value from four bytes, the first most significant.
inline uint32_t ReadBigEndianU32(const void* bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
