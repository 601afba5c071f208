// The byte level of the binary project form "PBIN": its constants, a
// little-endian appender over a memory buffer, a bounds-checked read cursor
// and the per-kind encodings of field values. Everything that reads from a
// file checks against what remains before it allocates, so a damaged count
// or size fails the read instead of asking for gigabytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "database/FieldIds.h"
#include "database/Link.h"
#include "database/LinkList.h"
#include "foundation/Geometry.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/XmlNames.h"

class TCompactString;

namespace pel_binary {

inline constexpr char kMagic[4] = {'P', 'B', 'I', 'N'};
inline constexpr uint32_t kHeaderSize = 16;
// Begins the header values and every table section.
inline constexpr int32_t kSectionMarker = 0x06054AB6;

// Name ids of the schema tree.
inline constexpr int32_t kNameItem = eXMLName_name;
inline constexpr int32_t kIdItem = eXMLName_id;
inline constexpr int32_t kOrderItem = eXMLName_order;
inline constexpr int32_t kVersionItem = eXMLName_version;
inline constexpr int32_t kProjectTypeItem = eXMLName_projectType;
inline constexpr int32_t kRevisionItem = eXMLName_revision;
inline constexpr int32_t kLastModifiedItem = eXMLName_lastModified;
inline constexpr int32_t kRootNode = fid::PellucineAdventure;
inline constexpr int32_t kGameNode = fid::Game;
inline constexpr int32_t kMaxNodeId = fid::PellucineAdventureMax - 1;
inline constexpr int32_t kMaxChildren = 999;

// The encoded size of one link value: object id, table, any and parent bytes.
inline constexpr uint64_t kLinkBytes = 4 + 4 + 1 + 1;

// A little-endian 32-bit value from four bytes.
inline int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// One encoded link value (kLinkBytes at p) into `out`, with `fieldId` as its
// field. Member by member: a whole value built aside and copied in makes
// the copy's load wait on the narrower stores that built it.
inline void DecodeLink(const uint8_t* p, int32_t fieldId, TLinkValue& out) {
  out.link.objectId = LoadI32(p);
  out.link.tableIndex = LoadI32(p + 4);
  out.fieldId = static_cast<int16_t>(fieldId);
  out.flags = static_cast<uint8_t>((p[9] ? TLinkValue::kChild : 0) | (p[8] ? TLinkValue::kAny : 0));
}

// One encoded point (two words at p).
inline void DecodePoint(const uint8_t* p, TPoint& point) {
  point.x = LoadI32(p);
  point.y = LoadI32(p + 4);
}

// Appends little-endian values to a buffer (the buffer's own typed appends
// are big-endian).
class TBinaryOut {
 public:
  explicit TBinaryOut(TMemoryBuffer& buffer) : mBuffer(buffer) {}

  void U8(uint8_t value) { mBuffer.AppendByte(value); }
  void I16(int32_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(uint32_t(value) >> 8)};
    mBuffer.AppendBytes(b, 2);
  }
  void I32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    mBuffer.AppendBytes(b, 4);
  }
  void U32(uint32_t value) { I32(static_cast<int32_t>(value)); }
  void Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
  }
  // int32 byte size including the terminating zero (0 for an empty text),
  // then the bytes with the zero.
  void String(const TCompactString& text);
  TMemoryBuffer& Buffer() { return mBuffer; }

 private:
  TMemoryBuffer& mBuffer;
};

// The data as the reading thread inflates it, for the walk that reads it
// meanwhile: the walk's cursor waits here for bytes not there yet. The
// reading thread tells of each part and closes the inflow once done, failed
// or not; until then the bytes told stay where they are.
class TBinaryInflow final : public TInflateProgress {
 public:
  // The reading thread: the first `bytes` of `block` are there.
  void Produced(const uint8_t* block, uint64_t bytes) override;
  // The reading thread is done: with `ok` the data is `bytes` at `block`;
  // otherwise what was told stays all there is.
  void Close(bool ok, const uint8_t* block, uint64_t bytes);
  // Waits until at least `bytes` are there or the inflow is closed; the
  // block and the bytes there (fewer than asked only once closed).
  uint64_t WaitFor(uint64_t bytes, const uint8_t*& block);
  // Closed without the whole data.
  bool Failed();

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  const uint8_t* mBlock = nullptr;
  uint64_t mBytes = 0;
  bool mClosed = false;
  bool mFailed = false;
};

// Reads little-endian values from a block; every read past the end fails and
// leaves the cursor failed. Over an inflow the end is the end of the bytes
// there so far: a read beyond it waits for more before it fails.
class TBinaryCursor {
 public:
  TBinaryCursor(const uint8_t* data, uint64_t size) : mData(data), mSize(size) {}
  explicit TBinaryCursor(TBinaryInflow& inflow) : mData(nullptr), mSize(0), mInflow(&inflow) {}

  uint64_t Position() const { return mPosition; }
  bool Failed() const { return mFailed; }
  // Whether the cursor failed because its inflow did (the reading thread
  // logged why).
  bool InflowFailed() const { return mInflow && mInflow->Failed(); }
  // Marks the cursor failed; returns false for the caller to pass on.
  bool Fail() {
    mFailed = true;
    return false;
  }
  // Whether n more bytes are there (waiting for an inflow to bring them).
  bool Has(uint64_t n) { return mSize - mPosition >= n || Refill(n); }

  // The next n bytes, checked once for the whole value; null (cursor
  // failed) when fewer remain.
  const uint8_t* Take(uint64_t n) {
    if (mFailed || !Has(n)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = mData + mPosition;
    mPosition += n;
    return p;
  }
  // As Take, but null without failing the cursor when fewer remain.
  const uint8_t* TakeIfThere(uint64_t n) {
    if (mFailed || !Has(n)) return nullptr;
    const uint8_t* p = mData + mPosition;
    mPosition += n;
    return p;
  }
  bool U8(uint8_t& out) {
    if (mFailed || !Has(1)) return Fail();
    out = mData[mPosition++];
    return true;
  }
  bool I16(int32_t& out) {
    if (mFailed || !Has(2)) return Fail();
    const uint8_t* p = mData + mPosition;
    out = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
    mPosition += 2;
    return true;
  }
  bool I32(int32_t& out) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    out = LoadI32(p);
    return true;
  }
  bool Float(float& out) {
    int32_t bits;
    if (!I32(bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
  }
  // Reads a list count and checks that the items it announces, at least
  // `minItemSize` bytes each, fit in what remains.
  bool Count(uint64_t minItemSize, int32_t& out) {
    if (!I32(out)) return false;
    if (out < 0 || !Has(static_cast<uint64_t>(out) * (minItemSize ? minItemSize : 1))) return Fail();
    return true;
  }
  // A string value; only a text whose last byte is the zero is accepted.
  bool String(TCompactString& out);
  // A string value checked as String checks it and passed: where its bytes
  // start and how many there are (with the zero; 0 for an empty text).
  bool StringBytes(uint64_t& at, int32_t& n) {
    if (!I32(n)) return false;
    if (n < 0 || !Has(static_cast<uint64_t>(n))) return Fail();
    at = mPosition;
    if (n > 0 && mData[mPosition + static_cast<uint64_t>(n) - 1] != 0) return Fail();
    mPosition += static_cast<uint64_t>(n);
    return true;
  }
  // The bytes at a position already passed (the data may have moved since
  // it was read; a position keeps its bytes).
  const char* BytesAt(uint64_t at) const { return reinterpret_cast<const char*>(mData + at); }
  bool SkipString();

 private:
  // Waits for n bytes after the position from the inflow, if any.
  bool Refill(uint64_t n);

  const uint8_t* mData;
  uint64_t mSize;
  uint64_t mPosition = 0;
  bool mFailed = false;
  TBinaryInflow* mInflow = nullptr;
};

// A list of items of one fixed encoded size: once the count is checked
// against what remains, every item is there, and is decoded unchecked by
// decode(bytes, item). Inlined where it is used: most lists are empty, and
// reading one is then its count's check alone.
template <typename List, typename Decode>
[[gnu::always_inline]] inline bool ReadFixedList(TBinaryCursor& in, List& list, uint64_t itemBytes,
                                              Decode decode) {
  int32_t count;
  if (!in.Count(itemBytes, count)) return false;
  list.clear();
  if (count == 0) return true;  // most lists are empty: the count alone
  const uint8_t* p = in.Take(static_cast<uint64_t>(count) * itemBytes);
  list.resize(static_cast<size_t>(count));
  for (auto& item : list) {
    decode(p, item);
    p += itemBytes;
  }
  return true;
}

// A link list: the count, then the links, each taking `fieldId`.
inline bool ReadLinkList(TBinaryCursor& in, TLinkList& list, int32_t fieldId) {
  return ReadFixedList(in, list, kLinkBytes, [fieldId](const uint8_t* p, TLinkValue& v) { DecodeLink(p, fieldId, v); });
}

// The encoding of one value of a field kind (kinds without an encoding write
// nothing). Path values are written with every "\" as "/".
void WriteFieldValue(TBinaryOut& out, const void* slot, int32_t kind);
// Every "\" of a stored path becomes "/" in place (the binary writer does
// it in the database itself before it writes the value).
void ForwardSlashStoredPath(TCompactString& path);
// Reads one value into the slot; a null slot reads the value past. Link
// values take `fieldId` as their field id. False (cursor failed) on a read
// past the end or a count larger than the rest of the data could hold.
bool ReadFieldValue(TBinaryCursor& in, void* slot, int32_t kind, int32_t fieldId);
// Whether the kind has an encoding at all.
bool IsEncodedKind(int32_t kind);

}  // namespace pel_binary
