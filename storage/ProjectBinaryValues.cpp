/*
 * Converts field values to and from a plain byte stream, choosing the layout by the field's kind.
 * WriteFieldValue appends a value to a TBinaryOut, and ReadFieldValue takes the same parts in the
 * same order from a TBinaryCursor, either into a slot or past it. The stream carries no kind tag,
 * so both sides must pass the same kind or all later reads fall out of step. The cursor may run
 * over data that is still arriving: TBinaryInflow hands over the current block and its byte total
 * under a mutex, and Refill waits there for more.
 */
#include "storage/internal/ProjectBinaryValues.h"

#include <cstring>
#include <string>

#include "database/FieldValue.h"
#include "foundation/PathText.h"
#include "foundation/CompactString.h"
#include "foundation/Sprite.h"

namespace pel_binary {

namespace {

// Smallest encoded size of one list item, used to bound counts.
constexpr uint64_t kStringMin = 4;
// 28 bytes: two empty strings, which are just their 4-byte lengths, and five integers. It must
// follow any change to WriteSprite.
constexpr uint64_t kSpriteMin = 4 + 4 + 4 + 4 + 4 + 4 + 4;
// 12 bytes: two empty strings and the language id.
constexpr uint64_t kTextLanguageMin = 4 + 4 + 4;

void WriteSprite(TBinaryOut& out, const TSprite& sprite) {
  out.String(sprite.GetPathUtf8());
  out.I32(sprite.GetPause());
  out.String(sprite.GetName());
  out.I32(sprite.GetPosition().x);
  out.I32(sprite.GetPosition().y);
  out.I32(sprite.GetTransparency());
  out.I32(sprite.GetTransparentColor());
}

// Two 4-byte integers and two flag bytes make 10 bytes. ReadLink takes a link back as one block of
// kLinkBytes, so the size and order here must agree with that constant and DecodeLink.
void WriteLink(TBinaryOut& out, const TLinkValue& value) {
  out.I32(value.link.objectId);
  out.I32(value.link.tableIndex);
  out.U8(value.IsAny() ? 1 : 0);
  out.U8(value.IsChild() ? 1 : 0);
}

// Reads every part into locals in WriteSprite's order before touching the sprite, so input that
// ends early leaves the sprite as it was.
bool ReadSprite(TBinaryCursor& in, TSprite& sprite) {
  TCompactString path, name;
  int32_t pause, x, y, mode, color;
  if (!in.String(path) || !in.I32(pause) || !in.String(name) || !in.I32(x) || !in.I32(y) ||
      !in.I32(mode) || !in.I32(color))
    return false;
  sprite.Clear();
  sprite.SetPath(path);
  sprite.SetPause(pause);
  sprite.SetName(name);
  sprite.SetPosition(TPoint(x, y));
  // The colour is kept whatever the mode, as it was written.
  sprite.SetColorKey(static_cast<uint32_t>(color));
  sprite.SetTransparency(mode, static_cast<uint32_t>(color));
  return true;
}

bool ReadLink(TBinaryCursor& in, TLinkValue& value, int32_t fieldId) {
  const uint8_t* p = in.Take(kLinkBytes);
  if (!p) return false;
  DecodeLink(p, fieldId, value);
  return true;
}

// Reads a count, then that many items of varying size. minItemSize bounds the count before memory
// is reserved for it. If an item fails, the list keeps its full new length, with the items after
// the failed one still default-made, so a caller must not use it after false.
template <typename T, typename ReadItem>
bool ReadList(TBinaryCursor& in, std::vector<T>& list, uint64_t minItemSize, ReadItem readItem) {
  int32_t count;
  if (!in.Count(minItemSize, count)) return false;
  list.clear();
  list.resize(static_cast<size_t>(count));
  for (T& item : list)
    if (!readItem(item)) return false;
  return true;
}

void DecodeRect(const uint8_t* p, TRect& r) {
  r.x = LoadI32(p);
  r.y = LoadI32(p + 4);
  r.width = LoadI32(p + 8);
  r.height = LoadI32(p + 12);
}

// Ints and floats: the four bytes as they are.
template <typename T>
void DecodeWord(const uint8_t* p, T& value) {
  static_assert(sizeof(T) == 4);
  // The bits go through an integer and memcpy, so no numeric conversion takes place: 0x3F800000
  // becomes the float 1.0, not 1065353216.0.
  const int32_t bits = LoadI32(p);
  std::memcpy(&value, &bits, 4);
}

// One branch per kind over a value of the slot's type; `slot` is never null
// here.
bool ReadInto(TBinaryCursor& in, void* slot, int32_t kind, int32_t fieldId) {
  // The casts are unchecked: the slot must hold a live object of exactly the type that belongs to
  // the kind. A false result can leave the slot partly changed; a point whose y is missing already
  // has its new x.
  switch (kind) {
    case eFieldBool: {
      // Goes through a byte so that any non-zero input becomes a proper true.
      uint8_t b;
      if (!in.U8(b)) return false;
      *static_cast<bool*>(slot) = b != 0;
      return true;
    }
    case eFieldInt:
      return in.I32(*static_cast<int32_t*>(slot));
    case eFieldString:
    case eFieldPath:
      return in.String(*static_cast<TCompactString*>(slot));
    case eFieldFloat:
      return in.Float(*static_cast<float*>(slot));
    case eFieldRectList:
      // 16 is the encoded size of one rect, the four integers DecodeRect loads.
      return ReadFixedList(in, *static_cast<TRectList*>(slot), 16, DecodeRect);
    case eFieldSpriteList:
      return ReadList(in, *static_cast<TSpriteList*>(slot), kSpriteMin,
                      [&](TSprite& s) { return ReadSprite(in, s); });
    case eFieldPointList:
      return ReadFixedList(in, *static_cast<TPointList*>(slot), 8, DecodePoint);
    case eFieldStringList:
    case eFieldPathList:
      return ReadList(in, *static_cast<TStringList*>(slot), kStringMin,
                      [&](TCompactString& s) { return in.String(s); });
    case eFieldIntList:
      return ReadFixedList(in, *static_cast<TIntList*>(slot), 4, DecodeWord<int32_t>);
    case eFieldFloatList:
      return ReadFixedList(in, *static_cast<TFloatList*>(slot), 4, DecodeWord<float>);
    case eFieldPoint: {
      auto& p = *static_cast<TPoint*>(slot);
      return in.I32(p.x) && in.I32(p.y);
    }
    case eFieldRect: {
      auto& r = *static_cast<TRect*>(slot);
      return in.I32(r.x) && in.I32(r.y) && in.I32(r.width) && in.I32(r.height);
    }
    case eFieldSprite:
      return ReadSprite(in, *static_cast<TSprite*>(slot));
    case eFieldLink:
      return ReadLink(in, *static_cast<TLinkValue*>(slot), fieldId);
    case eFieldLinkList:
      return ReadLinkList(in, *static_cast<TLinkList*>(slot), fieldId);
    case eFieldTextLanguageList:
      return ReadList(in, *static_cast<TTextLanguageList*>(slot), kTextLanguageMin,
                      [&](TextLanguageEntry& e) {
                        return in.String(e.text) && in.String(e.speechPath) && in.I32(e.languageId);
                      });
    case eFieldBoolList: {
      int32_t count;
      // Flags take one byte each in the stream but one bit each in memory, hence a minimum item
      // size of 1.
      if (!in.Count(1, count)) return false;
      // Rounds up to whole 32-bit words: 33 flags need 2 words, 0 flags need none.
      std::vector<uint32_t> words((static_cast<size_t>(count) + 31) / 32, 0u);
      for (int32_t i = 0; i < count; ++i) {
        uint8_t b;
        if (!in.U8(b)) return false;
        // Flag 37 lands in word 1 as bit 5. Only true flags need work because the words start at
        // zero.
        if (b) words[static_cast<size_t>(i) / 32] |= 1u << (i % 32);
      }
      // The exact count goes along because the words alone can't tell how many bits of the last
      // one are in use.
      static_cast<TBoolList*>(slot)->Assign(std::move(words), static_cast<uint64_t>(count));
      return true;
    }
    default:
      // Counts as success, since WriteFieldValue writes no bytes for such a kind either.
      return true;  // no encoding: nothing to read
  }
}

// A value read past: into a temporary of the kind's type.
bool Skip(TBinaryCursor& in, int32_t kind) {
  switch (kind) {
    case eFieldBool: {
      uint8_t b;
      return in.U8(b);
    }
    case eFieldInt:
    case eFieldFloat: {
      int32_t v;
      return in.I32(v);
    }
    case eFieldString:
    case eFieldPath:
      return in.SkipString();
    case eFieldPoint: {
      int32_t a, b;
      return in.I32(a) && in.I32(b);
    }
    case eFieldRect: {
      int32_t a, b, c, d;
      return in.I32(a) && in.I32(b) && in.I32(c) && in.I32(d);
    }
    default:
      break;
  }
  // Must come before the temporary is made: these kinds have no bytes in the stream, so the cursor
  // stays where it is.
  if (!IsEncodedKind(kind)) return true;
  alignas(16) unsigned char storage[128];
  // A kind whose value doesn't fit the buffer fails the read instead of being built past its end.
  if (static_cast<size_t>(FieldValueSize(kind)) > sizeof storage) return in.Fail();
  // ReadInto assigns to existing objects, so the raw storage needs a constructed value first. It
  // is destroyed whether or not the read succeeds, which releases what a half-read list holds.
  InitFieldValue(kind, storage);
  const bool ok = ReadInto(in, storage, kind, -1);
  DestroyFieldValue(kind, storage, nullptr);
  return ok;
}

}  // namespace

// A 4-byte length and then the bytes, with no terminator: "abc" takes 7 bytes, an empty text 4.
void TBinaryOut::String(const TCompactString& text) {
  const size_t n = text.GetSize();
  I32(static_cast<int32_t>(n));
  if (n) mBuffer.AppendBytes(text.CStr(), n);
}

// The byte count is the total so far, not the amount added, because WaitFor compares it with an
// absolute position. Block and count change under one lock so that a reader can't pair a new count
// with an old block.
void TBinaryInflow::Produced(const uint8_t* block, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mBlock = block;
    mBytes = bytes;
  }
  mChanged.notify_all();
}

// On failure the block and count from the last Produced call stay in place. Setting mClosed
// releases waiting readers in both cases, so this must be called on error paths too, or a reader
// short of data waits forever.
void TBinaryInflow::Close(bool ok, const uint8_t* block, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (ok) {
      mBlock = block;
      mBytes = bytes;
    }
    mClosed = true;
    mFailed = !ok;
  }
  mChanged.notify_all();
}

// Blocks until the total reaches the requested number or the inflow is closed. The result can
// therefore be smaller than requested after a close, and callers must check it.
uint64_t TBinaryInflow::WaitFor(uint64_t bytes, const uint8_t*& block) {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [&] { return mClosed || mBytes >= bytes; });
  block = mBlock;
  return mBytes;
}

bool TBinaryInflow::Failed() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFailed;
}

// Asks for an absolute total: at position 100 with n = 8 it waits for 108 bytes. It also replaces
// mData, so pointers taken from the earlier block shouldn't be kept across a call.
bool TBinaryCursor::Refill(uint64_t n) {
  if (!mInflow) return false;
  // No wrap-around: n is at most 2^31 items of a few bytes.
  mSize = mInflow->WaitFor(mPosition + n, mData);
  // After a close the total may fall short: 104 bytes at position 100 leave 4, too few for 8.
  return mSize - mPosition >= n;
}

// The text is located by position rather than pointer, which keeps its meaning when Refill changes
// mData. An empty text clears the target, so a reused string doesn't keep its old content.
bool TBinaryCursor::String(TCompactString& out) {
  uint64_t at;
  int32_t n;
  if (!StringBytes(at, n)) return false;
  if (n == 0)
    out.Clear();
  else
    out.Assign(BytesAt(at), n);
  return true;
}

bool TBinaryCursor::SkipString() {
  int32_t n;
  if (!I32(n)) return false;
  // The sign is tested before the cast, as -1 would turn into a huge unsigned length.
  if (n < 0 || !Has(static_cast<uint64_t>(n))) return Fail();
  mPosition += static_cast<uint64_t>(n);
  return true;
}

// Relies on the order of the enum values. A kind added inside either range counts as encoded and
// needs a case in both ReadInto and WriteFieldValue.
bool IsEncodedKind(int32_t kind) {
  return (kind >= eFieldBool && kind <= eFieldFloat) ||
         (kind >= eFieldRectList && kind <= eFieldTextLanguageList) || kind == eFieldBoolList;
}

// Leaves at once when there is no backslash, so the usual path costs one scan and no copy.
void ForwardSlashStoredPath(TCompactString& path) {
  if (!path.IsSet() || !std::memchr(path.CStr(), '\\', path.GetSize())) return;
  std::string text(path.CStr(), path.GetSize());
  ToForwardSlashes(text);
  path.Assign(text.data(), static_cast<int32_t>(text.size()));
}

// A null slot writes nothing, not even a placeholder, whereas ReadFieldValue with a null slot
// still consumes a value. The caller has to know by other means which values are present.
void WriteFieldValue(TBinaryOut& out, const void* slot, int32_t kind) {
  if (!slot) return;
  switch (kind) {
    case eFieldBool:
      out.U8(*static_cast<const bool*>(slot) ? 1 : 0);
      break;
    case eFieldInt:
      out.I32(*static_cast<const int32_t*>(slot));
      break;
    case eFieldString:
      out.String(*static_cast<const TCompactString*>(slot));
      break;
    case eFieldPath: {
      // A stored path with "\\" left (a slot not in the database) is written
      // with "/" all the same.
      const auto& path = *static_cast<const TCompactString*>(slot);
      if (path.IsSet() && std::memchr(path.CStr(), '\\', path.GetSize())) {
        // The slot is const, so the slashes are changed in a copy, made only when a backslash was
        // found.
        TCompactString slashed = path;
        ForwardSlashStoredPath(slashed);
        out.String(slashed);
      } else {
        out.String(path);
      }
      break;
    }
    case eFieldFloat:
      out.Float(*static_cast<const float*>(slot));
      break;
    case eFieldRectList: {
      const auto& list = *static_cast<const TRectList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TRect& r : list) {
        out.I32(r.x);
        out.I32(r.y);
        out.I32(r.width);
        out.I32(r.height);
      }
      break;
    }
    case eFieldSpriteList: {
      const auto& list = *static_cast<const TSpriteList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TSprite& s : list) WriteSprite(out, s);
      break;
    }
    case eFieldPointList: {
      const auto& list = *static_cast<const TPointList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TPoint& p : list) {
        out.I32(p.x);
        out.I32(p.y);
      }
      break;
    }
    case eFieldStringList:
    case eFieldPathList: {
      const auto& list = *static_cast<const TStringList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TCompactString& s : list) out.String(s);
      break;
    }
    case eFieldIntList: {
      const auto& list = *static_cast<const TIntList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (int32_t v : list) out.I32(v);
      break;
    }
    case eFieldFloatList: {
      const auto& list = *static_cast<const TFloatList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (float v : list) out.Float(v);
      break;
    }
    case eFieldPoint: {
      const auto& p = *static_cast<const TPoint*>(slot);
      out.I32(p.x);
      out.I32(p.y);
      break;
    }
    case eFieldRect: {
      const auto& r = *static_cast<const TRect*>(slot);
      out.I32(r.x);
      out.I32(r.y);
      out.I32(r.width);
      out.I32(r.height);
      break;
    }
    case eFieldSprite:
      WriteSprite(out, *static_cast<const TSprite*>(slot));
      break;
    case eFieldLink:
      WriteLink(out, *static_cast<const TLinkValue*>(slot));
      break;
    case eFieldLinkList: {
      const auto& list = *static_cast<const TLinkList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TLinkValue& v : list) WriteLink(out, v);
      break;
    }
    case eFieldTextLanguageList: {
      const auto& list = *static_cast<const TTextLanguageList*>(slot);
      out.I32(static_cast<int32_t>(list.size()));
      for (const TextLanguageEntry& e : list) {
        out.String(e.text);
        out.String(e.speechPath);
        out.I32(e.languageId);
      }
      break;
    }
    case eFieldBoolList: {
      const auto& list = *static_cast<const TBoolList*>(slot);
      const uint64_t n = list.GetBitCount();
      out.I32(static_cast<int32_t>(n));
      // One byte per flag, so 10 flags take 14 bytes with the count; ReadInto packs them into
      // words again.
      for (uint64_t i = 0; i < n; ++i) out.U8(list.Get(i) ? 1 : 0);
      break;
    }
    default:
      break;
  }
}

// Once the cursor has failed, later calls return false without reading, so a run of fields can't
// resume at a wrong position. A null slot means the value is read past to reach the next one.
bool ReadFieldValue(TBinaryCursor& in, void* slot, int32_t kind, int32_t fieldId) {
  if (in.Failed()) return false;
  return slot ? ReadInto(in, slot, kind, fieldId) : Skip(in, kind);
}

}  // namespace pel_binary
