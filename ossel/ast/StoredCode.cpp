/*
 * Turns trees of nodes into the stored byte form and back, and wraps those bytes in a compressed
 * base64 envelope. On the way out WriteStoredBlob has the nodes serialise themselves into a
 * CodeBuffer, and EncodeStoredEnvelope packs the bytes. On the way in DecodeStoredCodeField takes
 * off the mark, DecodeStoredEnvelope inflates the text, and ReadStoredBlob sorts the top-level
 * nodes by kind. A failure is sticky: reads and writes after it may go on harmlessly, so the
 * buffer needs asking only before a result is used. Each write has a matching read, and the two
 * must change together.
 */
#include "ossel/ast/StoredCode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/Base64.h"
#include "foundation/ShortBytes.h"
#include "foundation/TextConvert.h"
#include "foundation/WholeInflate.h"
#include "ossel/ast/NodeFactory.h"
#include "ossel/ast/Nodes.h"

CodeBuffer::CodeBuffer(const uint8_t* data, size_t size, uint32_t formatVersion)
    : mData(data), mSize(size), mLimit(size), mVersion(formatVersion) {}

void CodeBuffer::Append(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
}

void CodeBuffer::WriteByte(uint8_t value) { mBytes.push_back(value); }

void CodeBuffer::WriteInt32(int32_t value) {
  // Shifts work on the unsigned value, and the lowest byte goes first: -2 is written as FE FF FF
  // FF.
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  Append(bytes, 4);
}

void CodeBuffer::WriteInt64(int64_t value) {
  const uint64_t v = static_cast<uint64_t>(value);
  // The low half goes first, so the eight bytes are little-endian as a whole: 0x0000000100000002
  // gives 02 00 00 00 01 00 00 00.
  WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v)));
  WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

void CodeBuffer::WriteFloat(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  WriteInt32(static_cast<int32_t>(bits));
}

void CodeBuffer::WriteDouble(double value) {
  int64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  WriteInt64(bits);
}

void CodeBuffer::WriteString(std::string_view text) {
  WriteInt32(static_cast<int32_t>(text.size()));
  Append(text.data(), text.size());
}

void CodeBuffer::WriteCount(size_t count, const char* listName) {
  // After a refusal the count byte is still written, cut to its low eight bits (256 becomes 0),
  // and writing goes on. That does no harm because WriteStoredBlob drops the bytes of a failed
  // buffer. The test of mFailed spares building a message that Fail would ignore.
  if (count > kStoredListLimit && !mFailed) {
    std::string where = currentClass ? "class \"" + *currentClass + "\"" : std::string("the module");
    Fail(mBytes.size(), where + ": the list " + listName + " holds " + std::to_string(count) +
                            " entries, more than the 255 the stored form can carry");
  }
  WriteByte(static_cast<uint8_t>(count));
}

void CodeBuffer::WriteStringList(const NodeVector<std::string>& list, const char* listName) {
  WriteCount(list.size(), listName);
  for (const std::string& text : list) WriteString(text);
}

// The order here is the one ReadTypeWithArgumentsInto expects. The class and record links are
// addresses and are not written. An empty type takes seven bytes: kind, count, four for the name's
// length, and the reference mark.
void CodeBuffer::WriteType(const bpType* type) {
  if (!type) {
    WriteType(&EmptyType());
    return;
  }
  WriteByte(static_cast<uint8_t>(static_cast<uint32_t>(type->kind)));
  WriteCount(type->arguments.size(), "of type arguments");
  for (const bpType& argument : type->arguments) WriteType(&argument);
  WriteString(type->name);
  WriteByte(type->isRef);
}

void CodeBuffer::WriteNode(INode* node) {
  if (node) {
    // The node writes its own kind byte ahead of its payload; nothing is put before it here.
    node->Serialize(*this);
  } else {
    WriteByte(kNoNodeByte);
  }
}

void CodeBuffer::Fail(size_t offset, std::string message) {
  // Later failures mostly follow from the first, so its message and offset are the ones kept. Only
  // reads look at mLimit; a failed writer still appends.
  if (mFailed) return;
  mFailed = true;
  mLimit = 0;
  mFailure = std::move(message);
  mFailureOffset = offset;
}

void CodeBuffer::FailPastEnd(size_t position, uint64_t count) {
  // Every read after a failure lands here because the limit is zero, so this returns before any
  // text is built.
  if (mFailed) return;
  Fail(position, "the blob ends before " + std::to_string(count) + " more bytes");
}

void CodeBuffer::FailKind(size_t position, ENodeKind expected, ENodeKind found) {
  // ReadNodeOf calls this after the wrong node was read, so the offset reported is where that node
  // ended, not its kind byte.
  Fail(position, std::string("expected a ") + NodeKindName(expected) + ", found a " + NodeKindName(found));
}

namespace {

// The failures of the reads of nodes and types, kept off their common path.
[[gnu::cold, gnu::noinline]] void FailNesting(CodeBuffer& buffer, size_t offset, const char* what) {
  buffer.Fail(offset, std::string(what) + " nested deeper than " + std::to_string(kMaxNesting));
}

[[gnu::cold, gnu::noinline]] void FailNegativeLength(CodeBuffer& buffer, size_t offset, int32_t length) {
  buffer.Fail(offset, "a negative string length " + std::to_string(length));
}

}  // namespace

void CodeBuffer::FailUnknownKind(size_t start, uint8_t kindByte) {
  Fail(start, "an unknown node kind " + std::to_string(kindByte));
}

void CodeBuffer::FailNodeNesting(size_t start) {
  FailNesting(*this, start, "nodes");
  // EnterNode had already counted this node in. Taking it out again means that an EnterNode
  // answering false leaves the depth as it was.
  --mDepth;
}

void CodeBuffer::FailUnreadNode(size_t start, ENodeKind kind) {
  // A payload read that failed has left a more exact message, which stays.
  if (!mFailed) Fail(start, std::string("a ") + NodeKindName(kind) + " that could not be read");
}

void CodeBuffer::ReadStringInto(size_t& position, std::string& text) {
  // ReadInt32 moves the position, so the start is kept for a failure to point at the length field.
  const size_t start = position;
  const int32_t length = ReadInt32(position);
  if (length < 0) [[unlikely]] {
    FailNegativeLength(*this, start, length);
    return;
  }
  // A length that could not be read also arrives as 0, so the text ends up empty then.
  if (length == 0) {  // most names of types: no call into the string's assignment
    text.clear();
    return;
  }
  // The length is checked against the bytes left before the text grows, so a length of 1,000 with
  // ten bytes left allocates nothing.
  if (!HasBytes(position, static_cast<uint64_t>(length))) return;
  text.assign(reinterpret_cast<const char*>(mData + position), static_cast<size_t>(length));
  position += static_cast<size_t>(length);
}

namespace {

// A quick hash of a name's bytes (names are short): its first, middle and
// last eight bytes (overlapping; fewer for a name under eight) with its
// length. Two names alike in those bytes share a slot and take turns in it.
size_t NameSlotHash(const char* p, size_t n) {
  uint64_t a = 0;
  uint64_t b = 0;
  if (n >= 8) {
    // The three words stay inside the name: for ten bytes they start at 0, 1 (10 / 2 - 4) and 2.
    // At eight bytes all three start at 0.
    a = LoadWord<uint64_t>(p) ^ (LoadWord<uint64_t>(p + n / 2 - 4) >> 7);
    b = LoadWord<uint64_t>(p + n - 8);
  } else if (n >= 4) {
    a = LoadWord<uint32_t>(p);
    b = LoadWord<uint32_t>(p + n - 4);
  } else {
    // Needs at least one byte, which holds because ReadLongNameInto handles the empty name first.
    // One byte is taken three times; two bytes give the indexes 0, 1, 1.
    a = uint64_t{static_cast<uint8_t>(p[0])} | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
        uint64_t{static_cast<uint8_t>(p[n - 1])} << 16;
  }
  uint64_t h = (a ^ n) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 32) ^ b) * 0xFF51AFD7ED558CCDull;
  // The caller keeps only the low twelve bits, so the high bits, where a multiplication mixes
  // best, are folded down.
  return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

void CodeBuffer::FillShortNameInto(size_t& position, PooledName& name, size_t index, uint64_t head, uint64_t tail) {
  // The 4,096 slots start with a head of 0. A real key never has that, since its head contains a
  // length of at least 1.
  if (!mShortNames) mShortNames = std::make_unique<TShortNameSlot[]>(size_t{1} << kShortNameSlotBits);
  // The low half of the head is the length field. No bounds check is needed: the caller found
  // sixteen bytes from the position on, and the length field with the longest short name takes 4 +
  // 12. A name of three bytes moves the position by 7.
  const size_t length = static_cast<uint32_t>(head);
  TShortNameSlot& slot = mShortNames[index];
  slot.name = PooledName(std::string_view(reinterpret_cast<const char*>(mData + position + 4), length));
  slot.head = head;
  slot.tail = tail;
  name = slot.name;
  position += 4 + length;
}

void CodeBuffer::ReadLongNameInto(size_t& position, PooledName& name) {
  const size_t start = position;
  const int32_t length = ReadInt32(position);
  // This is also the way out when the length itself could not be read, as ReadInt32 answers 0
  // then.
  if (length == 0) {  // most names of types
    name.clear();
    return;
  }
  if (length < 0 || !HasBytes(position, static_cast<uint64_t>(length))) [[unlikely]] {
    if (length < 0) FailNegativeLength(*this, start, length);
    name.clear();
    return;
  }
  // The name in its slot, or the pool's (then kept in the slot).
  constexpr size_t kNameSlots = 4096;
  if (mNames.empty()) mNames.resize(kNameSlots);
  const char* text = reinterpret_cast<const char*>(mData + position);
  const size_t size = static_cast<size_t>(length);
  // The mask picks a slot only because the number of slots is a power of two.
  TNameSlot& slot = mNames[NameSlotHash(text, size) & (kNameSlots - 1)];
  // An unused slot has size 0 and cannot match, as the size here is at least 1. Names of up to 20
  // bytes are compared with the slot's own copy, longer ones with the pool's text.
  if (slot.size != size || !SameBytes(size <= kSlotNameBytes ? slot.bytes : slot.name.data(), text, size)) {
    slot.name = PooledName(std::string_view(text, size));
    slot.size = static_cast<uint32_t>(size);
    // For a longer name only the first 20 bytes are kept, and the comparison above does not use
    // them.
    std::memcpy(slot.bytes, text, std::min(size, kSlotNameBytes));
  }
  name = slot.name;
  position += size;
}

void CodeBuffer::ReadStringsInto(size_t& position, NodeVector<std::string>& list) {
  list.clear();
  const uint8_t count = ReadByte(position);
  // Each string takes at least the four bytes of its length, so a count of 3 needs 12 bytes.
  // Checking first keeps a false count from sizing the list.
  if (count == 0 || !HasBytes(position, uint64_t{count} * 4)) return;
  list.resize(count);
  for (std::string& text : list) {
    // The list was sized beforehand, so after a failure it still has `count` entries, the unread
    // ones empty. Node lists differ: they end at the entry that failed.
    if (mFailed) break;
    ReadStringInto(position, text);
  }
}

// The short path does not count itself into the nesting, but it must still test it: with the depth
// at 1,000 the type goes to ReadTypeWithArgumentsInto, which counts to 1,001 and fails.
void CodeBuffer::ReadTypeInto(size_t& position, bpType& type) {
  // The usual type, without arguments, read over one without them.
  if (mDepth < kMaxNesting && position <= mLimit && mLimit - position >= 2 && mData[position + 1] == 0 &&
      type.arguments.empty()) {
    type.kind = static_cast<ETypeKind>(mData[position]);
    // Passes the kind byte and the zero argument count, both already checked to be within the
    // limit.
    position += 2;
    ReadStringInto(position, type.name);
    type.isRef = ReadByte(position);
    return;
  }
  ReadTypeWithArgumentsInto(position, type);
}

void CodeBuffer::ReadTypeWithArgumentsInto(size_t& position, bpType& type) {
  if (++mDepth > kMaxNesting) [[unlikely]] {
    FailNesting(*this, position, "types");
    --mDepth;
    return;
  }
  type.kind = static_cast<ETypeKind>(ReadByte(position));
  const uint8_t count = ReadByte(position);
  // Arguments are dropped before resizing so that the new ones start fresh, without names or links
  // left over from the type read over.
  type.arguments.clear();
  if (count > 0 && HasBytes(position, uint64_t{count} * 7)) {  // a type takes at least seven bytes
    type.arguments.resize(count);
    for (bpType& argument : type.arguments) {
      if (mFailed) break;
      ReadTypeInto(position, argument);
    }
  }
  // Reached after a failed argument too; both reads then answer empty and zero, and the depth is
  // still counted back.
  ReadStringInto(position, type.name);
  type.isRef = ReadByte(position);
  --mDepth;
}

void CodeBuffer::ReadAnyNodesInto(size_t& position, NodeList<>& list) {
  list.clear();
  const uint8_t count = ReadByte(position);
  // One byte per entry is the least a list can take, since a missing node is a single byte.
  if (count == 0 || !HasBytes(position, count)) return;
  // As ReadNodeListInto: a failed read keeps what it read.
  list.reserve(count);
  for (uint8_t i = 0; i < count; ++i) {
    // A no-node byte becomes a null entry, so the other nodes keep their places in the list.
    list.emplace_back(ReadNodeRaw(position));
    if (mFailed) [[unlikely]]
      return;
  }
}

// These are defined here because the header only forward-declares the node classes, and destroying
// the lists' nodes needs the complete classes.
StoredModule::StoredModule() = default;
StoredModule::StoredModule(StoredModule&&) noexcept = default;
StoredModule& StoredModule::operator=(StoredModule&&) noexcept = default;
StoredModule::~StoredModule() = default;

namespace {

std::u16string Wide(std::string_view text) { return FromUtf8(text); }

TError StoredError(EErrorCode code, std::string_view sourceName, const std::string& message) {
  return TError(code, Wide(std::string("stored code ") + std::string(sourceName) + ": " + message));
}

}  // namespace

TResult<StoredModule> ReadStoredBlob(const uint8_t* data, size_t size, std::string_view sourceName) {
  StoredModule module;
  size_t position = 0;
  if (size >= 5 && data[0] == kStoredHeaderByte) {
    uint32_t version = 0;
    std::memcpy(&version, data + 1, 4);
    module.version = version;
    position = 5;
  }
  // Refused before any node is read. An accepted version goes into the buffer, where the nodes'
  // readers can ask for it.
  if (module.version > kStoredFormatVersion) {
    return StoredError(EErrorCode::Unsupported, sourceName,
                       "format version " + std::to_string(module.version) + " is newer than this player reads (" +
                           std::to_string(kStoredFormatVersion) + "); update the player");
  }
  CodeBuffer buffer(data, size, module.version);
  while (position < size) {
    const size_t start = position;
    // Within a tree byte 100 stands for a null child, but at top level it is refused, so it cannot
    // bring a null node to the switch below.
    if (data[position] == kNoNodeByte || data[position] >= kNodeKindCount) {
      buffer.Fail(start, "kind byte " + std::to_string(data[position]) + " at top level is no node");
      break;
    }
    std::unique_ptr<INode> node = buffer.ReadNode(position);
    // Must come before the node's kind is looked at, as a failed read can give null.
    if (buffer.Failed()) break;
    switch (node->kind) {
      case ENodeKind::ClassDef:
        // The kind vouches for the cast, and release() hands the node over to the list.
        module.classes.emplace_back(static_cast<ClassDef*>(node.release()));
        break;
      case ENodeKind::ExtensionDef:
        module.extensions.emplace_back(static_cast<ExtensionDef*>(node.release()));
        break;
      case ENodeKind::EnumDef:
        module.enumerations.emplace_back(static_cast<EnumDef*>(node.release()));
        break;
      default:
        module.others.push_back(std::move(node));
        break;
    }
  }
  if (buffer.Failed()) {
    // The code depends on the wording in FailPastEnd: if that message no longer begins this way, a
    // cut-off blob is reported as Corrupt instead of Truncated.
    const EErrorCode code = buffer.Failure().starts_with("the blob ends") ? EErrorCode::Truncated : EErrorCode::Corrupt;
    return StoredError(code, sourceName, buffer.Failure() + " at byte " + std::to_string(buffer.FailureOffset()));
  }
  return module;
}

bool IsGeneratedClassName(std::string_view name) {
  // Only the start of the name counts, so "StateMachineDoor" is taken for a generated class too.
  return name.starts_with("ScopeNode") || name.starts_with("StateMachine");
}

TResult<std::vector<uint8_t>> WriteStoredBlob(const std::vector<INode*>& definitions,
                                              const std::vector<ClassDef*>& classes) {
  CodeBuffer buffer;
  buffer.WriteByte(kStoredHeaderByte);
  buffer.WriteInt32(static_cast<int32_t>(kStoredFormatVersion));
  for (INode* definition : definitions) {
    // Null entries are skipped rather than written as no-node bytes, which ReadStoredBlob refuses
    // at top level. No count is written either: the blob's end closes the sequence.
    if (definition) definition->Serialize(buffer);
  }
  for (ClassDef* cls : classes) {
    if (cls && !IsGeneratedClassName(cls->name)) cls->Serialize(buffer);
  }
  // One check at the end covers every write before it; the partly wrong bytes go with the buffer.
  if (buffer.Failed()) {
    return TError(EErrorCode::TooLarge, Wide("stored code not written: " + buffer.Failure()));
  }
  return buffer.TakeBytes();
}

std::string EncodeStoredEnvelope(const std::vector<uint8_t>& blob) {
  const uLong size = static_cast<uLong>(blob.size());
  // compressBound gives zlib's worst case for this size, so data that does not shrink still fits
  // after the four length bytes.
  std::vector<uint8_t> packed(4 + compressBound(size));
  const uint32_t length = static_cast<uint32_t>(blob.size());
  std::memcpy(packed.data(), &length, 4);
  // Goes in as the room available and comes back as the bytes used, which is why only 4 +
  // packedSize bytes are encoded.
  uLongf packedSize = static_cast<uLongf>(packed.size() - 4);
  if (compress(packed.data() + 4, &packedSize, blob.data(), size) != Z_OK) return {};
  return Base64Encode(packed.data(), static_cast<uint32_t>(4 + packedSize));
}

namespace {

// Whether the text is base64 through and through: every character before at
// most two closing "=" is of the alphabet, and padding comes only at the end
// of a whole group. `used` is what Base64DecodeInto decoded.
bool IsWholeBase64Text(std::string_view text, size_t used) {
  size_t end = text.size();
  size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  // "QUI=" has its end at 3 and four characters in all, so it passes if 3 were used. "QUI==" has
  // the same end but five characters, and is refused. Text without padding may have any length the
  // decoder used up.
  return used == end && (padding == 0 || text.size() % 4 == 0);
}

}  // namespace

TResult<TStoredBlob> DecodeStoredEnvelope(std::string_view base64Text, std::string_view sourceName) {
  // One pass decodes the text and finds the first character that is not
  // base64; nothing is inflated from a text that is not base64 throughout.
  const std::unique_ptr<uint8_t[]> packed(new uint8_t[Base64DecodedBound(base64Text.size())]);
  size_t used = 0;
  const size_t packedSize = Base64DecodeInto(base64Text, packed.get(), &used);
  if (!IsWholeBase64Text(base64Text, used)) {
    return StoredError(EErrorCode::BadFormat, sourceName, "the text is not base64");
  }
  // Guards both the copy of the length and the subtraction below, which would wrap.
  if (packedSize < 4) return StoredError(EErrorCode::Truncated, sourceName, "no length before the zlib stream");
  uint32_t length = 0;
  std::memcpy(&length, packed.get(), 4);
  const uint64_t compressedSize = packedSize - 4;
  // Ten compressed bytes allow a stated length of up to 10,320. The product is made in 64 bits, so
  // it does not wrap, and the test comes before the blob is allocated.
  if (length > kMaxStoredCodeSize || length > compressedSize * kMaxInflateRatio) {
    return StoredError(EErrorCode::TooLarge, sourceName,
                       "a stated length of " + std::to_string(length) + " bytes for " + std::to_string(compressedSize) +
                           " compressed bytes (at most 64 MiB and 1,032 times the compressed size)");
  }
  // The bytes are not set yet; the blob is returned only once the inflated size has matched the
  // length.
  TStoredBlob blob(length);
  // A stream that makes at most 64 MiB is far shorter than zlib's 32-bit
  // input count, so a longer input is cut there (it fails as broken).
  const uint64_t inflatedFrom = std::min<uint64_t>(compressedSize, UINT32_MAX);
  // Most streams inflate whole at once; zlib reads any other again to tell
  // what is wrong with it.
  if (InflateZlibWhole(packed.get() + 4, inflatedFrom, blob.data(), blob.size())) return blob;
  // Zeroed fields make zlib use its own allocation functions. This pass starts over from the
  // beginning of the stream and writes over whatever the first attempt left.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return StoredError(EErrorCode::Internal, sourceName, "zlib could not start inflating");
  }
  // Any other stream inflates straight into the blob, sized from the stated
  // length, until it fails.
  uint8_t probe = 0;
  stream.next_in = packed.get() + 4;
  stream.avail_in = static_cast<uInt>(inflatedFrom);
  // An empty vector may have a null data pointer, which inflate refuses as output even with no
  // room asked for, so a length of 0 points at the probe.
  stream.next_out = length > 0 ? blob.data() : &probe;
  stream.avail_out = length;
  int status = inflate(&stream, Z_FINISH);
  bool overlong = false;
  if ((status == Z_OK || status == Z_BUF_ERROR) && stream.avail_out == 0) {
    // The blob is full before the stream's end: one byte past the stated
    // length tells an overlong stream from a truncated one.
    stream.next_out = &probe;
    stream.avail_out = 1;
    status = inflate(&stream, Z_FINISH);
    // With 100 bytes stated, a stream of 101 fills the probe and leaves no room. A stream of
    // exactly 100 whose end was not yet read finishes here with the probe untouched.
    overlong = stream.avail_out == 0;
  }
  const uint64_t inflated = stream.total_out;
  inflateEnd(&stream);
  // Comes before the tests of the status: a stream just one byte too long can end properly in the
  // probe, and its status would look like success.
  if (overlong) {
    return StoredError(EErrorCode::Corrupt, sourceName,
                       "the zlib stream holds more than the stated " + std::to_string(length) + " bytes");
  }
  if (status == Z_BUF_ERROR) {
    // No progress was possible: the input ran out before the stream's end.
    if (inflated < length) {
      return StoredError(EErrorCode::Corrupt, sourceName,
                         "the stated length " + std::to_string(length) + " is larger than the " +
                             std::to_string(inflated) + " bytes inflated");
    }
    return StoredError(EErrorCode::Corrupt, sourceName, "the zlib stream is broken (it ends early)");
  }
  if (status != Z_STREAM_END) {
    return StoredError(EErrorCode::Corrupt, sourceName,
                       std::string("the zlib stream is broken (") + zError(status) + ")");
  }
  // The stream ended properly but short, for example 80 bytes where 100 were stated. More than
  // stated is impossible here, as an overlong stream has already returned.
  if (inflated != length) {
    return StoredError(EErrorCode::Corrupt, sourceName,
                       "the stated length " + std::to_string(length) + " is larger than the " +
                           std::to_string(inflated) + " bytes inflated");
  }
  return blob;
}

TResult<std::string> WriteStoredModule(const std::vector<INode*>& definitions, const std::vector<ClassDef*>& classes) {
  TResult<std::vector<uint8_t>> blob = WriteStoredBlob(definitions, classes);
  if (!blob) return blob.TakeError();
  return EncodeStoredEnvelope(*blob);
}

TResult<TStoredBlob> DecodeStoredCodeField(std::string_view fieldText, std::string_view sourceName) {
  if (fieldText.empty() || fieldText.front() != '#') return TStoredBlob();
  TResult<TStoredBlob> blob = DecodeStoredEnvelope(fieldText.substr(1), sourceName);
  if (!blob) {
    TError inner = blob.TakeError();
    // Read before the error is moved from. The wrapped error keeps this code, so a caller can
    // still tell a truncated field from one that is too large.
    const EErrorCode code = inner.Code();
    return std::move(inner).Wrap(code, u"decompressing code failed");
  }
  return blob;
}
