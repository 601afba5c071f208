#include "foundation/MemoryBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Adler32.h"
#include "foundation/Log.h"
#include "foundation/PasswordCipher.h"
#include "foundation/TextConvert.h"

namespace {

constexpr uint64_t kGrowthSlack = 4 * 1024 * 1024;
// Far beyond any stored form; a request above it comes from a corrupt size
// field and is refused instead of being handed to the allocator.
constexpr uint64_t kLargestBlock = uint64_t(1) << 40;
// zlib's sizes are handled as 32-bit values by every stored form.
constexpr uint64_t kLargestZlibSize = 0x7FFFFFFF;
// Deflate cannot expand by more than 1032:1; an inflation never needs a
// block larger than this, whatever size the caller's header claims.
constexpr uint64_t kInflateRatio = 1040;
constexpr uint64_t kInflateOverhead = 4096;
// The output an inflation told of parts produces between two reports.
constexpr uint64_t kInflatePart = 256 * 1024;

void LogAllocationFailure(uint64_t bytes) {
  PEL_LOG_ERROR(u"TMemoryBuffer: cannot allocate %llu bytes", (unsigned long long)bytes);
}

uint8_t* NewBlock(uint64_t bytes) {
  if (bytes > kLargestBlock) return nullptr;
  return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : size_t(bytes)));
}

// The output limit actually worth allocating for inflating srcLength bytes.
uint64_t InflateBlockSize(uint64_t srcLength, uint64_t limit) {
  return std::min(limit, srcLength * kInflateRatio + kInflateOverhead);
}

// zlib's inflation of raw deflate data, one state per thread kept for every
// stream the thread inflates (a new state per stream would be allocated and
// set up each time).
class TRawInflater {
 public:
  TRawInflater() { mReady = inflateInit2(&mStream, -MAX_WBITS) == Z_OK; }
  ~TRawInflater() {
    if (mReady) inflateEnd(&mStream);
  }
  TRawInflater(const TRawInflater&) = delete;
  TRawInflater& operator=(const TRawInflater&) = delete;

  // Inflates src into dest up to the end of the deflate data; false unless
  // that end is reached within both. `consumed` counts the input taken.
  bool Run(const uint8_t* src, uint64_t srcLength, uint8_t* dest, uint64_t destLength, uint64_t& produced,
           uint64_t& consumed) {
    if (!mReady || inflateReset(&mStream) != Z_OK) return false;
    mStream.next_in = const_cast<Bytef*>(src);
    mStream.avail_in = uInt(srcLength);
    mStream.next_out = dest;
    mStream.avail_out = uInt(destLength);
    if (inflate(&mStream, Z_FINISH) != Z_STREAM_END) return false;
    produced = destLength - mStream.avail_out;
    consumed = srcLength - mStream.avail_in;
    return true;
  }

  // As Run, in parts of at most kInflatePart output bytes, each told to
  // `progress` and added to the Adler-32 sum `adler` once it is there.
  bool RunInParts(const uint8_t* src, uint64_t srcLength, uint8_t* dest, uint64_t destLength, uint64_t& produced,
                  uint64_t& consumed, TInflateProgress& progress, uint32_t& adler) {
    produced = 0;
    if (!mReady || inflateReset(&mStream) != Z_OK) return false;
    mStream.next_in = const_cast<Bytef*>(src);
    mStream.avail_in = uInt(srcLength);
    for (;;) {
      mStream.next_out = dest + produced;
      mStream.avail_out = uInt(std::min(destLength - produced, kInflatePart));
      // Without room left zlib still reaches the end of a stream that ends
      // there, and reports a buffer error for one that goes on.
      const int result = inflate(&mStream, Z_NO_FLUSH);
      const uint64_t before = produced;
      produced = uint64_t(mStream.next_out - dest);
      if (produced > before) {
        progress.Produced(dest, produced);
        adler = UpdateAdler32(adler, dest + before, size_t(produced - before));
      }
      if (result == Z_STREAM_END) break;
      if (result != Z_OK) return false;
    }
    consumed = srcLength - mStream.avail_in;
    return true;
  }

 private:
  z_stream mStream{};
  bool mReady = false;
};

// One-shot inflation of the zlib stream src into dest; the produced count in
// produced. Accepts exactly what zlib's uncompress accepts: the two header
// bytes (deflate, a window of at most 32 KiB, no preset dictionary, the
// check bits), the deflate data within both lengths, then its Adler-32 in
// four big-endian bytes; bytes after those are ignored. The header and the
// checksum are checked here, so zlib inflates raw data and the checksum is
// the vector one.
bool Inflate(const uint8_t* src, uint64_t srcLength, uint8_t* dest, uint64_t destLength,
             uint64_t& produced, TInflateProgress* progress = nullptr) {
  if (destLength == 0) {
    // uncompress inflates into a byte of its own here (and accepts a stream
    // of one byte as one of none): left to it.
    static const uint8_t kNothing = 0;
    uLongf outLength = 0;
    if (uncompress(dest, &outLength, src ? src : &kNothing, uLong(srcLength)) != Z_OK) return false;
    produced = outLength;
    return true;
  }
  constexpr uint64_t kHeaderBytes = 2, kTrailerBytes = 4;
  if (!src || srcLength < kHeaderBytes) return false;
  const uint32_t method = src[0], flags = src[1];
  const bool headerValid = (method << 8 | flags) % 31 == 0 && (method & 0x0F) == Z_DEFLATED &&
                           (method >> 4) + 8 <= MAX_WBITS && !(flags & 0x20);
  if (!headerValid) return false;
  thread_local TRawInflater inflater;
  uint64_t consumed = 0;
  uint32_t adler = kAdler32Start;
  if (progress) {
    if (!inflater.RunInParts(src + kHeaderBytes, srcLength - kHeaderBytes, dest, destLength, produced, consumed,
                             *progress, adler))
      return false;
  } else {
    if (!inflater.Run(src + kHeaderBytes, srcLength - kHeaderBytes, dest, destLength, produced, consumed))
      return false;
    adler = UpdateAdler32(kAdler32Start, dest, size_t(produced));
  }
  const uint64_t trailerAt = kHeaderBytes + consumed;
  return srcLength - trailerAt >= kTrailerBytes && ReadBigEndianU32(src + trailerAt) == adler;
}

}  // namespace

TMemoryBuffer::~TMemoryBuffer() { std::free(mData); }

TMemoryBuffer::TMemoryBuffer(TMemoryBuffer&& other) noexcept
    : mData(other.mData), mSize(other.mSize), mCapacity(other.mCapacity), mFailed(other.mFailed) {
  other.mData = nullptr;
  other.mSize = other.mCapacity = 0;
  other.mFailed = false;
}

TMemoryBuffer& TMemoryBuffer::operator=(TMemoryBuffer&& other) noexcept {
  if (this != &other) {
    std::free(mData);
    mData = other.mData;
    mSize = other.mSize;
    mCapacity = other.mCapacity;
    mFailed = other.mFailed;
    other.mData = nullptr;
    other.mSize = other.mCapacity = 0;
    other.mFailed = false;
  }
  return *this;
}

bool TMemoryBuffer::SetSize(uint64_t size) {
  if (!mData || size > mCapacity) {
    PEL_LOG_ERROR(u"TMemoryBuffer::SetSize: size %llu exceeds the capacity %llu",
                  (unsigned long long)size, (unsigned long long)mCapacity);
    return false;
  }
  mSize = size;
  return true;
}

void TMemoryBuffer::TakeBlock(uint8_t* block, uint64_t size, uint64_t capacity) {
  std::free(mData);
  mData = block;
  mSize = size;
  mCapacity = capacity;
}

bool TMemoryBuffer::ReplaceBlock(uint64_t capacity, bool keepContent) {
  uint8_t* block = NewBlock(capacity);
  if (!block) {
    LogAllocationFailure(capacity);
    mFailed = true;
    return false;
  }
  const uint64_t kept = keepContent ? mSize : 0;
  if (kept) std::memcpy(block, mData, size_t(kept));
  TakeBlock(block, kept, capacity);
  return true;
}

bool TMemoryBuffer::Allocate(uint64_t n) {
  Rewind();
  if (mData && mCapacity >= n) return true;
  return ReplaceBlock(n, false);
}

bool TMemoryBuffer::Reserve(uint64_t n) {
  if (mData && mCapacity >= n) return true;
  return ReplaceBlock(n, true);
}

void TMemoryBuffer::Clear() {
  std::free(mData);
  mData = nullptr;
  mSize = mCapacity = 0;
  mFailed = false;
}

bool TMemoryBuffer::MakeRoom(uint64_t count, uint64_t slack) {
  if (mData && count <= mCapacity - mSize) return true;
  if (count > kLargestBlock - mSize - slack) {
    LogAllocationFailure(count);
    mFailed = true;
    return false;
  }
  const uint64_t wanted = std::max(mSize + count + slack, std::min(mCapacity * 2, kLargestBlock));
  uint8_t* block = static_cast<uint8_t*>(std::realloc(mData, size_t(wanted)));
  if (!block) {
    LogAllocationFailure(wanted);
    mFailed = true;
    return false;
  }
  mData = block;
  mCapacity = wanted;
  return true;
}

TMemoryBuffer& TMemoryBuffer::AppendByteGrowing(int value) {
  if (MakeRoom(1, kGrowthSlack - 1)) mData[mSize++] = uint8_t(value);
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendU16BE(int value) {
  if (MakeRoom(2, kGrowthSlack - 2)) {
    mData[mSize++] = uint8_t(value >> 8);
    mData[mSize++] = uint8_t(value);
  }
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendU32BE(uint32_t value) {
  if (MakeRoom(4, kGrowthSlack - 4)) {
    mData[mSize++] = uint8_t(value >> 24);
    mData[mSize++] = uint8_t(value >> 16);
    mData[mSize++] = uint8_t(value >> 8);
    mData[mSize++] = uint8_t(value);
  }
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendBytesGrowing(const void* data, size_t count) {
  if (count == 0) return *this;
  if (MakeRoom(count, kGrowthSlack)) {
    std::memcpy(mData + mSize, data, count);
    mSize += count;
  }
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendCString(const char* text) {
  if (text) AppendBytes(text, std::strlen(text));
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendString(std::u16string_view text) {
  if (text.empty()) return *this;
  // Converted straight into the block: no temporary string per append.
  const int32_t units = int32_t(std::min<size_t>(text.size(), 0x7FFFFFFF));
  const int32_t needed = Utf16ToUtf8(0, text.data(), units, nullptr, 0);
  if (needed <= 0 || !MakeRoom(uint64_t(needed), kGrowthSlack)) return *this;
  char* out = reinterpret_cast<char*>(mData + mSize);
  const int32_t written = Utf16ToUtf8(0, text.data(), units, out, needed);
  if (written <= 0) return *this;
  const void* zero = std::memchr(out, 0, size_t(written));
  mSize += zero ? uint64_t(static_cast<const char*>(zero) - out) : uint64_t(written);
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendStringWithLength(std::u16string_view text) {
  std::string utf8 = ToUtf8(text);
  const size_t zero = utf8.find('\0');
  if (zero != std::string::npos) utf8.resize(zero);
  // The length field has 16 bits: a longer text would make the reader take
  // its tail for the following values. It is cut at a character boundary.
  if (utf8.size() > 0xFFFF) {
    size_t cut = 0xFFFF;
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80) --cut;
    PEL_LOG_WARNING(u"TMemoryBuffer::AppendStringWithLength: text of %llu bytes cut to %llu",
                    (unsigned long long)utf8.size(), (unsigned long long)cut);
    utf8.resize(cut);
  }
  AppendU16BE(int(utf8.size()));
  return AppendBytes(utf8.data(), utf8.size());
}

bool TMemoryBuffer::Compress() {
  const uint64_t n = mSize;
  const uint64_t bound = n <= kLargestZlibSize ? compressBound(uLong(n)) : 0;
  uint8_t* block = n <= kLargestZlibSize ? NewBlock(bound) : nullptr;
  uLongf outLength = uLongf(bound);
  static const uint8_t kNothing = 0;
  if (!block || compress2(block, &outLength, mData ? mData : &kNothing, uLong(n),
                          Z_DEFAULT_COMPRESSION) != Z_OK) {
    PEL_LOG_ERROR(u"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", int32_t(n),
                  int32_t(bound));
    std::free(block);
    return false;
  }
  TakeBlock(block, outLength, bound);
  return true;
}

bool TMemoryBuffer::Decompress(TMemoryBuffer& target, uint64_t n) const {
  const uint64_t blockSize = InflateBlockSize(mSize, n);
  bool ok = n <= kLargestZlibSize && mSize <= kLargestZlibSize &&
            (target.mData && target.mCapacity >= blockSize ? (target.mSize = 0, true)
                                                            : target.Allocate(blockSize));
  uint64_t produced = 0;
  ok = ok && Inflate(mData, mSize, target.mData, blockSize, produced);
  if (!ok) {
    PEL_LOG_ERROR(u"TMemoryBuffer::Decompress failed (srclen: %d, destlen: %d)", int32_t(mSize),
                  int32_t(n));
    return false;
  }
  target.mSize = produced;
  return true;
}

bool TMemoryBuffer::DecompressInPlace(uint64_t n, TInflateProgress* progress) {
  const uint64_t blockSize = InflateBlockSize(mSize, n);
  uint8_t* block = n <= kLargestZlibSize && mSize <= kLargestZlibSize ? NewBlock(blockSize) : nullptr;
  uint64_t produced = 0;
  const bool inflated = block && Inflate(mData, mSize, block, blockSize, produced, progress);
  if (!inflated)
    PEL_LOG_ERROR(u"TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", int32_t(mSize), int32_t(n));
  // A block told of stays: its reader may still be at work in it.
  if (inflated || (block && progress && produced > 0)) {
    TakeBlock(block, produced, blockSize);
  } else {
    std::free(block);
  }
  return inflated;
}

bool TMemoryBuffer::Encipher(std::u16string_view password, uint64_t* counter) {
  ApplyPasswordCipher(password, mData, size_t(mSize), counter);
  return true;
}

bool TMemoryBuffer::Decipher(std::u16string_view password, uint64_t* counter) {
  return Encipher(password, counter);
}
