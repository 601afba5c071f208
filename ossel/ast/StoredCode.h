// Stored Ossel code: the form in which a game's scripts and the built-in
// library reach the player.
//
//   field text   "#" + base64 (the built-in library blobs: the base64 alone)
//   base64       u32 LE length L of the blob, then a zlib stream of it
//   blob         0xFF, u32 LE format version (0-4; written as 4), then the
//                top-level nodes one after another; a blob under five bytes
//                or not starting with 0xFF is version 0 from byte 0
//   node         kind byte, then the kind's payload (INode::Serialize and
//                INode::Deserialize of each class); the byte 100 is "no node"
//
// Values are little-endian without padding: byte, int32, float, double,
// int64; a string is an int32 length and its bytes; lists of nodes and of
// strings carry a one-byte count; a type is its kind byte, its argument count
// byte, the arguments, its name and its reference flag.
//
// Reading bad input: every read is bounded by the blob; a read past its end,
// a negative or oversized length or count, an unknown kind byte (other than
// 100) or nesting deeper than kMaxNesting fails the read with the byte
// offset; the envelope's stated length is checked against a cap before
// anything is allocated. Writing refuses a list of more than 255 entries
// (the one-byte count cannot carry it) and writes nothing then.
//
// Trees read are owned by the caller; the writer reads the trees it is
// given and never changes them. Compiling thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/ShortBytes.h"
#include "ossel/ast/Node.h"
#include "ossel/ast/NodeFactory.h"

class ClassDef;
class EnumDef;
class ExtensionDef;

inline constexpr uint8_t kStoredHeaderByte = 0xFF;
inline constexpr uint32_t kStoredFormatVersion = 4;
inline constexpr uint8_t kNoNodeByte = 100;
inline constexpr size_t kStoredListLimit = 255;
inline constexpr size_t kMaxNesting = 1000;
inline constexpr uint32_t kMaxStoredCodeSize = 64u << 20;  // 64 MiB
inline constexpr uint32_t kMaxInflateRatio = 1032;         // zlib's largest ratio
// The names the reader keys by their bytes alone, and its table of them.
inline constexpr size_t kShortNameBytes = 12;
inline constexpr size_t kShortNameSlotBits = 12;

namespace stored_code_detail {

// A short name's key: the sixteen bytes from its length field on (the length
// and up to twelve bytes of text), with the bytes past the name masked off,
// as two words. The masks of each length, 1 to 12.
struct TShortNameMasks {
  uint64_t head[kShortNameBytes + 1];
  uint64_t tail[kShortNameBytes + 1];
};
inline constexpr TShortNameMasks kShortNameMasks = [] {
  TShortNameMasks masks{};
  for (size_t n = 1; n <= kShortNameBytes; ++n) {
    const size_t headBytes = 4 + std::min<size_t>(n, 4);
    const size_t tailBytes = n > 4 ? n - 4 : 0;
    masks.head[n] = headBytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * headBytes)) - 1;
    masks.tail[n] = tailBytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * tailBytes)) - 1;
  }
  return masks;
}();

inline size_t ShortNameSlot(uint64_t head, uint64_t tail) {
  const uint64_t h = (head ^ (tail * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> (64 - kShortNameSlotBits));
}

}  // namespace stored_code_detail

// The byte buffer of the stored-code operations: appended to when a tree is
// written, read over a blob (with its format version) when one is read.
class CodeBuffer {
 public:
  // A buffer to write into.
  CodeBuffer() = default;
  // A buffer that reads the blob (not copied; it must outlive the reads).
  CodeBuffer(const uint8_t* data, size_t size, uint32_t formatVersion);

  // Writing.
  void WriteByte(uint8_t value);
  void WriteFlag(bool value) { WriteByte(value ? 1 : 0); }
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteString(std::string_view text);
  void WriteStringList(const NodeVector<std::string>& list, const char* listName);
  void WriteType(const bpType* type);  // null: the empty type
  void WriteNode(INode* node);         // null: the no-node byte
  // The count byte of a list; a count above 255 fails the write.
  void WriteCount(size_t count, const char* listName);
  template <typename T>
  void WriteNodeList(const NodeList<T>& list, const char* listName) {
    WriteCount(list.size(), listName);
    for (const auto& node : list) WriteNode(node.get());
  }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  std::vector<uint8_t> TakeBytes() { return std::move(mBytes); }
  // The class being written, for the message of a refused list.
  const std::string* currentClass = nullptr;

  // Reading: each operation advances the position past what it read; after
  // a failure every read answers zero or empty and Failed() holds. The
  // checks of the common case are inline; a read that would pass the end
  // takes the out-of-line failure path.
  uint8_t ReadByte(size_t& position) {
    if (position < mLimit) [[likely]]
      return mData[position++];
    FailPastEnd(position, 1);
    return 0;
  }
  bool ReadFlag(size_t& position) { return ReadByte(position) != 0; }
  int32_t ReadInt32(size_t& position) { return ReadRaw<int32_t>(position); }
  // The int32 at `position` without reading past it; -1 where fewer than four
  // bytes are left (the read itself then fails as usual).
  int32_t PeekInt32(size_t position) const {
    if (position > mLimit || mLimit - position < sizeof(int32_t)) return -1;
    int32_t value;
    std::memcpy(&value, mData + position, sizeof value);
    return value;
  }
  int64_t ReadInt64(size_t& position) { return ReadRaw<int64_t>(position); }
  float ReadFloat(size_t& position) { return ReadRaw<float>(position); }
  double ReadDouble(size_t& position) { return ReadRaw<double>(position); }
  // The reads of strings, types and lists read over the value they are
  // given (a string's storage is reused, a list is emptied first).
  void ReadStringInto(size_t& position, std::string& text);
  void ReadStringInto(size_t& position, PooledName& name);
  void ReadStringListInto(size_t& position, NodeVector<std::string>& list) {
    if (!EmptyListInto(position, list.empty())) ReadStringsInto(position, list);
  }
  void ReadStringListInto(size_t& position, RareVector<std::string>& list) {
    NodeVector<std::string> read;
    ReadStringListInto(position, read);
    list = std::move(read);
  }
  // Reads a type over `type`: its kind, arguments, name and mark are
  // replaced, its links kept (a fresh node's are null).
  void ReadTypeInto(size_t& position, bpType& type);
  // A node, or null for the no-node byte (or after a failure). A failed read
  // has no bytes left (its limit is 0): this also ends every read of a node
  // after a failure.
  std::unique_ptr<INode> ReadNode(size_t& position) { return std::unique_ptr<INode>(ReadNodeRaw(position)); }
  // The steps of a node's reader (NodeFactory.h) around its payload: the
  // nesting of the node whose kind byte is at `start` (false, and the read
  // failed, past kMaxNesting), its end, and the failure of a node whose
  // payload could not be read.
  bool EnterNode(size_t start) {
    if (++mDepth > kMaxNesting) [[unlikely]] {
      FailNodeNesting(start);
      return false;
    }
    return true;
  }
  void LeaveNode() { --mDepth; }
  // EnterNode for a node whose payload holds neither nodes nor types: no read
  // below it looks at the nesting, so it is checked without being counted in
  // and out (LeaveNode is not called for it).
  bool EnterLeafNode(size_t start) {
    if (mDepth >= kMaxNesting) [[unlikely]]
      return EnterNode(start);
    return true;
  }
  [[gnu::cold, gnu::noinline]] void FailUnreadNode(size_t start, ENodeKind kind);
  // A node of the given class, or null; a node of another kind fails the
  // read (a field of a fixed class holds only that class).
  template <typename T>
  std::unique_ptr<T> ReadNodeOf(size_t& position, ENodeKind kind) {
    std::unique_ptr<INode> node = ReadNode(position);
    if (node && node->kind != kind) [[unlikely]] {
      FailKind(position, kind, node->kind);
      return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
  }
  // A list of nodes of the given class (see ReadNodeOf).
  template <typename T>
  void ReadNodeListInto(size_t& position, ENodeKind kind, NodeList<T>& list) {
    list.clear();
    const uint8_t count = ReadByte(position);
    if (count == 0 || !HasBytes(position, count)) return;  // each entry takes at least one byte
    // A failed read keeps the entries read until then, the failed one as
    // null.
    list.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
      list.emplace_back(ReadNodeOf<T>(position, kind));
      if (mFailed) [[unlikely]]
        return;
    }
  }
  // The same into a rare vector: an empty list over an empty one inline.
  template <typename T>
  void ReadNodeListInto(size_t& position, ENodeKind kind, RareVector<std::unique_ptr<T>>& list) {
    if (EmptyListInto(position, list.empty())) return;
    NodeList<T> read;
    ReadNodeListInto(position, kind, read);
    list = std::move(read);
  }
  // A list of nodes of any kind, null entries included.
  void ReadAnyNodeListInto(size_t& position, NodeList<>& list) {
    if (!EmptyListInto(position, list.empty())) ReadAnyNodesInto(position, list);
  }
  // Whether `count` more bytes lie at the position (fails the read if not).
  bool HasBytes(size_t position, uint64_t count) {
    if (position <= mLimit && count <= mLimit - position) [[likely]]
      return true;
    FailPastEnd(position, count);
    return false;
  }
  size_t Size() const { return mSize; }
  uint32_t Version() const { return mVersion; }

  // Failure (reading or writing): the first one is kept.
  void Fail(size_t offset, std::string message);
  bool Failed() const { return mFailed; }
  const std::string& Failure() const { return mFailure; }
  size_t FailureOffset() const { return mFailureOffset; }

 private:
  template <typename T>
  T ReadRaw(size_t& position) {
    T value{};
    if (sizeof(T) <= mLimit && position <= mLimit - sizeof(T)) [[likely]] {
      // Little-endian on every platform this program builds for.
      std::memcpy(&value, mData + position, sizeof(T));
      position += sizeof(T);
    } else {
      FailPastEnd(position, sizeof(T));
    }
    return value;
  }
  // The failure of a read past the end (or of any read after a failure).
  [[gnu::cold, gnu::noinline]] void FailPastEnd(size_t position, uint64_t count);
  [[gnu::cold, gnu::noinline]] void FailKind(size_t position, ENodeKind expected, ENodeKind found);
  [[gnu::cold, gnu::noinline]] void FailUnknownKind(size_t start, uint8_t kindByte);
  [[gnu::cold, gnu::noinline]] void FailNodeNesting(size_t start);
  void Append(const void* data, size_t size);
  // Most lists of a fresh node are empty: an empty list read over an empty
  // one takes its count byte inline (true then) and no call. The reads of the
  // other lists.
  bool EmptyListInto(size_t& position, bool listEmpty) {
    if (listEmpty && position < mLimit && mData[position] == 0) {
      ++position;
      return true;
    }
    return false;
  }
  void ReadStringsInto(size_t& position, NodeVector<std::string>& list);
  void ReadAnyNodesInto(size_t& position, NodeList<>& list);
  // Any other type than ReadTypeInto's usual one.
  void ReadTypeWithArgumentsInto(size_t& position, bpType& type);
  // ReadNode's node, owned by the caller.
  INode* ReadNodeRaw(size_t& position) {
    if (position >= mLimit) [[unlikely]] {
      FailPastEnd(position, 1);
      return nullptr;
    }
    const uint8_t kindByte = mData[position++];
    if (kindByte < kNodeKindCount) [[likely]]
      return kNodeReaders[kindByte](*this, position);
    if (kindByte != kNoNodeByte) [[unlikely]]
      FailUnknownKind(position - 1, kindByte);
    return nullptr;
  }
  // A name too long for the short names' table, or near the blob's end.
  void ReadLongNameInto(size_t& position, PooledName& name);

  std::vector<uint8_t> mBytes;
  const uint8_t* mData = nullptr;
  size_t mSize = 0;
  // The end reads may reach: the blob's size, zero after a failure (so that
  // every later read fails on the same check).
  size_t mLimit = 0;
  uint32_t mVersion = kStoredFormatVersion;
  size_t mDepth = 0;
  bool mFailed = false;
  std::string mFailure;
  size_t mFailureOffset = 0;
  // The names this read has set, by the hash of their text (one per slot,
  // the last one wins): a blob repeats its names (a type or a variable in
  // every use), and each is looked up in the process's pool about once. A
  // slot keeps the first bytes of its name beside it, so that a short name
  // is matched without reading the pool's text.
  static constexpr size_t kSlotNameBytes = 20;
  struct TNameSlot {
    PooledName name;
    uint32_t size = 0;  // 0: empty (an empty name is never looked up)
    char bytes[kSlotNameBytes] = {};
  };
  std::vector<TNameSlot> mNames;
  // The names of up to twelve bytes, the most of a blob's, by their key
  // (StoredCode.cpp): the length field and the name's bytes as two words,
  // so that a slot matches with two compares and no read of the name.
  struct TShortNameSlot {
    uint64_t head = 0;  // 0: empty (no name of length 0 is kept)
    uint64_t tail = 0;
    PooledName name;
  };
  std::unique_ptr<TShortNameSlot[]> mShortNames;  // made on the first short name
  // Reads a short name not in its slot at `index` yet: the slot is set from
  // the pool (the table made first if need be).
  [[gnu::noinline]] void FillShortNameInto(size_t& position, PooledName& name, size_t index, uint64_t head,
                                           uint64_t tail);
  // The empty name, set without a look at the pool's empty text.
  PooledName mNoName;
};

inline void CodeBuffer::ReadStringInto(size_t& position, PooledName& name) {
  // The usual name: up to twelve bytes, with sixteen bytes of the blob left
  // from its length on; its two key words find it in this read's table of
  // short names, filled from the pool on a name's first use. The other cases
  // are calls at the end, so that this path saves no registers.
  const size_t start = position;
  if (start > mLimit || mLimit - start < 16) [[unlikely]]
    return ReadLongNameInto(position, name);
  const char* at = reinterpret_cast<const char*>(mData + start);
  uint64_t head = LoadWord<uint64_t>(at);
  const uint32_t length = static_cast<uint32_t>(head);
  if (length == 0) {  // most names of types
    position = start + 4;
    name = mNoName;
    return;
  }
  if (length > kShortNameBytes) return ReadLongNameInto(position, name);
  head &= stored_code_detail::kShortNameMasks.head[length];
  const uint64_t tail = LoadWord<uint64_t>(at + 8) & stored_code_detail::kShortNameMasks.tail[length];
  const size_t index = stored_code_detail::ShortNameSlot(head, tail);
  const TShortNameSlot* slots = mShortNames.get();
  if (!slots || slots[index].head != head || slots[index].tail != tail) [[unlikely]]
    return FillShortNameInto(position, name, index, head, tail);
  name = slots[index].name;
  position = start + 4 + length;
}

// The top-level definitions of a blob, in reading order.
struct StoredModule {
  uint32_t version = 0;
  NodeList<ClassDef> classes;
  NodeList<ExtensionDef> extensions;
  NodeList<EnumDef> enumerations;
  // The other top-level nodes, in blob order: read and kept for tools; the
  // game-script loader does not use them.
  NodeList<> others;

  StoredModule();
  StoredModule(StoredModule&&) noexcept;
  StoredModule& operator=(StoredModule&&) noexcept;
  ~StoredModule();
};

// Reads an uncompressed blob; `sourceName` names it in the error.
TResult<StoredModule> ReadStoredBlob(const uint8_t* data, size_t size, std::string_view sourceName);

// Whether a class is one the analysis generates for closures ("ScopeNode…")
// or coroutines ("StateMachine…"), which stored code leaves out.
bool IsGeneratedClassName(std::string_view name);

// The uncompressed blob of a module: the header, then its non-class
// definitions, then its classes (generated "ScopeNode…" and
// "StateMachine…" classes left out).
TResult<std::vector<uint8_t>> WriteStoredBlob(const std::vector<INode*>& definitions,
                                              const std::vector<ClassDef*>& classes);

// An allocator whose value-initialising construct default-initialises, so
// that resizing a byte vector leaves the new bytes as they are instead of
// zeroing them.
template <class T>
struct TNoFillAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TNoFillAllocator<U>;
  };
  TNoFillAllocator() = default;
  template <class U>
  TNoFillAllocator(const TNoFillAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// A decoded blob: sized from the envelope's stated length and then inflated
// over whole, so its bytes are never zeroed first.
using TStoredBlob = std::vector<uint8_t, TNoFillAllocator<uint8_t>>;

// The envelope: base64 of the length and the zlib stream, without "#".
std::string EncodeStoredEnvelope(const std::vector<uint8_t>& blob);
// The blob inside an envelope's base64 text (without "#"). The stated length
// is capped at 64 MiB and at 1,032 times the compressed size.
TResult<TStoredBlob> DecodeStoredEnvelope(std::string_view base64Text, std::string_view sourceName);

// Writes a module as envelope text (without "#").
TResult<std::string> WriteStoredModule(const std::vector<INode*>& definitions, const std::vector<ClassDef*>& classes);

// The decoding steps of the game-script loader for one text field: a text
// that does not begin with "#" holds no stored code (an empty blob, no
// error); otherwise the envelope after the "#" is decoded, and a failure is
// reported as "decompressing code failed".
TResult<TStoredBlob> DecodeStoredCodeField(std::string_view fieldText, std::string_view sourceName);
