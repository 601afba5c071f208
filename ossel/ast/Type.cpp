/*
 * Gives type names one shared text each, and builds, prints, sizes, compares and substitutes the
 * type values made of them. Setting a name first looks in a small per-thread cache and takes the
 * lock of the process-wide table only on a miss. Both routes give the same pointer for the same
 * text, which is what lets two names be compared by pointer. The operations on types recurse
 * through the argument list, so a nested type is handled level by level. The constant types at the
 * end are built together on first use and handed out by reference.
 */
#include "ossel/ast/Type.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "foundation/WideString.h"
#include "ossel/ast/Definitions.h"

uint32_t NameHash(std::string_view key) { return HashNarrowBytes(key.data(), key.size()); }

namespace {

// Every name the process has set, each once, in an open-addressing table of
// {hash, text} slots (linear probing, at most half full): a look-up reads
// one slot line and the text it points to. Texts are never moved or freed,
// so the pool hands out stable references. Made on first use and never
// destroyed: names of process-wide objects may be read last of all.
class TPooledNameTable {
 public:
  // The hash must be computed the same way for equal texts, since it picks where probing starts
  // and is compared before the text. The reference stays valid after the lock is released, because
  // growing moves slots and not strings.
  const std::string& Intern(std::string_view text, size_t hash) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Growing before the probe guarantees a free slot, without which the loop below might not end.
    // With 4096 slots, the 2048th text still fits (2 * 2048 is not above 4096) and the next call
    // doubles the table.
    if (2 * (mCount + 1) > mSlots.size()) Grow();
    // Masking replaces a modulo only because the slot count is a power of two: 4096, then doubled.
    const size_t mask = mSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      TSlot& slot = mSlots[i];
      if (!slot.text) {
        slot.hash = hash;
        // The text pointer marks the slot as taken, so if this allocation throws, the slot still
        // counts as free and the count is unchanged.
        slot.text = new std::string(text);
        ++mCount;
        return *slot.text;
      }
      if (slot.hash == hash && *slot.text == text) return *slot.text;
    }
  }

 private:
  struct TSlot {
    size_t hash = 0;
    const std::string* text = nullptr;  // null: free
  };

  // Places the slots anew by their stored hashes, without reading a text. No comparison is needed,
  // as the texts are already distinct. The old table is replaced only at the end, so a failed
  // allocation leaves it whole.
  void Grow() {
    std::vector<TSlot> grown(mSlots.empty() ? 4096 : 2 * mSlots.size());
    const size_t mask = grown.size() - 1;
    for (const TSlot& slot : mSlots) {
      if (!slot.text) continue;
      size_t i = slot.hash & mask;
      while (grown[i].text) i = (i + 1) & mask;
      grown[i] = slot;
    }
    mSlots.swap(grown);
  }

  std::mutex mMutex;
  std::vector<TSlot> mSlots;
  size_t mCount = 0;
};

TPooledNameTable& PooledNames() {
  static auto* table = new TPooledNameTable;
  return *table;
}

}  // namespace

const std::string& PooledName::Intern(std::string_view text) {
  // The texts this thread set last, by hash: most names are set again and
  // again (a type or a variable in every use), and are found here without
  // the lock.
  constexpr size_t kRecent = 256;
  thread_local const std::string* recent[kRecent];
  const size_t hash = std::hash<std::string_view>()(text);
  const std::string*& slot = recent[hash % kRecent];
  // Different texts can fall on the same entry, so the text itself is compared. A miss overwrites
  // the entry, while the text it pointed to stays in the pool.
  if (slot && *slot == text) return *slot;
  const std::string& pooled = PooledNames().Intern(text, hash);
  slot = &pooled;
  return pooled;
}

bpType& bpType::operator=(bpType&& other) noexcept {
  // Without this test the clearing below would empty a type moved into itself.
  if (this == &other) return *this;
  kind = other.kind;
  classDef = other.classDef;
  record = other.record;
  isRef = other.isRef;
  arguments = std::move(other.arguments);
  name = std::move(other.name);
  other.arguments.clear();
  other.name.clear();
  return *this;
}

bpType bpType::FromKind(ETypeKind kind) {
  bpType type;
  type.kind = kind;
  return type;
}

bpType bpType::ObjectType(std::string_view name, int32_t mode) {
  bpType type;
  type.kind = ETypeKind::Object;
  type.name = name;
  type.isRef = mode == 1 ? 1 : 0;
  return type;
}

bpType bpType::WithArgument(ETypeKind kind, bpType argument) {
  bpType type = FromKind(kind);
  type.arguments.push_back(std::move(argument));
  return type;
}

bpType bpType::WithTwoArguments(ETypeKind kind, bpType first, bpType second) {
  bpType type = FromKind(kind);
  // Makes one block of the right size; otherwise the list would start with room for one and move
  // to a second block.
  type.arguments.reserve(2);
  type.arguments.push_back(std::move(first));
  type.arguments.push_back(std::move(second));
  return type;
}

bpType bpType::WithThreeArguments(ETypeKind kind, bpType first, bpType second, bpType third) {
  bpType type = FromKind(kind);
  type.arguments.reserve(3);
  type.arguments.push_back(std::move(first));
  type.arguments.push_back(std::move(second));
  type.arguments.push_back(std::move(third));
  return type;
}

// The bucket count must not be zero. Argument hashes are summed, so two types that differ only in
// argument order share a bucket and must be told apart by Equals. The reference mark is left out,
// as it is there.
uint32_t bpType::Hash(const bpType& type, uint32_t bucketCount) {
  uint32_t h =
      static_cast<uint32_t>(type.arguments.size()) + static_cast<uint32_t>(type.kind) * 23054u + NameHash(type.name);
  for (const bpType& argument : type.arguments) h += NameHash(argument.name) + static_cast<uint32_t>(argument.kind);
  return h % bucketCount;
}

namespace {

// The source keyword of each built-in kind; empty where the text comes from
// the name or a format, or where the kind has none.
constexpr std::array<const char*, kTypeKindCount> kKeywords = {
    "void", "<>", "<>", "any", "bool", "int", "char", "float", "double", "long", "",    "string",
    "",     "",   "",   "",    "",     "",    "",     "range", "",       "",     "byte"};

// Guards the tables indexed by kind, since a kind read from stored code may be any number.
bool InTable(ETypeKind kind) { return static_cast<int32_t>(kind) >= 0 && static_cast<int32_t>(kind) < kTypeKindCount; }

// Calls back into GetName for each argument, so nesting prints in full: an object type "Map" with
// int and string gives "Map<int,string>", without a space.
std::string JoinArguments(const TypeArgumentList& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ',';
    text += arguments[i].GetName(false);
  }
  return text;
}

}  // namespace

std::string bpType::GetName(bool withoutRef) const {
  const std::string ref = isRef && !withoutRef ? "ref " : "";
  switch (kind) {
    case ETypeKind::Object: {
      std::string text = ref;
      text += name == "null" ? std::string_view("object") : std::string_view(name);
      if (!arguments.empty()) text += "<" + JoinArguments(arguments) + ">";
      return text;
    }
    case ETypeKind::Struct:
      return arguments.empty() ? name.str() : name + "<" + JoinArguments(arguments) + ">";
    case ETypeKind::Native:
      return name;
    case ETypeKind::Array:
      // The element prints itself first, so an array of int arrays gives "int[][]". Without
      // exactly one argument there is no element to name, and the plain word stands in.
      return arguments.size() == 1 ? ref + arguments[0].GetName(false) + "[]" : std::string("Array");
    case ETypeKind::FuncPtr:
      return ref + "FuncPtr<" + JoinArguments(arguments) + ">";
    case ETypeKind::MemFuncPtr:
      return ref + "MemFuncPtr<" + JoinArguments(arguments) + ">";
    case ETypeKind::Closure:
      return ref + "Func<" + JoinArguments(arguments) + ">";
    case ETypeKind::TypeValue:
      // The type it stands for: its one argument when it has one, else its name.
      return "Class<" + (arguments.size() == 1 ? arguments[0].GetName(false) : name) + ">";
    case ETypeKind::Enum:
      return ref + name;
    default:
      if (!InTable(kind) || kind == ETypeKind::Unnamed15) return ref;
      return ref + kKeywords[static_cast<size_t>(kind)];
  }
}

int32_t bpType::GetSize() const {
  switch (kind) {
    case ETypeKind::Void:
    case ETypeKind::Infer:
    case ETypeKind::Placeholder:
    case ETypeKind::Unnamed15:
      return 0;
    case ETypeKind::Bool:
    case ETypeKind::Int:
    case ETypeKind::Char:
    case ETypeKind::Float:
    case ETypeKind::Enum:
      return 4;
    case ETypeKind::String:
      return 32;
    case ETypeKind::Struct:
      // The size is known only once resolution has linked the class; before that a struct counts
      // as 0 bytes.
      return classDef ? classDef->valueSize : 0;
    case ETypeKind::Range:
      return 16;
    case ETypeKind::Byte:
      return 1;
    default:
      return InTable(kind) ? 8 : 0;
  }
}

// Class links are not compared, so a type equals its resolved copy. The "null" rule runs one way:
// "object" equals an other side named "null", but not the reverse, so the order of the operands
// matters.
bool bpType::Equals(const bpType& other) const {
  if (kind != other.kind || arguments.size() != other.arguments.size()) return false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!arguments[i].Equals(other.arguments[i])) return false;
  }
  if (kind == ETypeKind::Object || kind == ETypeKind::Struct || kind == ETypeKind::Native) {
    return name == other.name || (other.name == "null" && name == "object");
  }
  return true;
}

// With T standing for int, "List<T>" becomes "List<int>" and "ref T" becomes "ref int". The first
// matching parameter wins, and names or types without a partner are ignored.
bpType bpType::Substitute(const std::vector<std::string>& parameterNames,
                          const std::vector<bpType>& argumentTypes) const {
  if (kind == ETypeKind::Object || kind == ETypeKind::Struct) {
    const size_t count = std::min(parameterNames.size(), argumentTypes.size());
    for (size_t i = 0; i < count; ++i) {
      if (parameterNames[i] != name) continue;
      // The replacement is taken whole, links included, and is not substituted again, so a
      // parameter name occurring inside it stays as it is.
      bpType copy = argumentTypes[i];
      // The mark is only added: an argument type that carries its own keeps it even where the
      // parameter was written without one.
      if (isRef) copy.isRef = 1;
      return copy;
    }
  }
  bpType copy;
  copy.kind = kind;
  copy.name = name;
  copy.isRef = isRef;
  copy.arguments.reserve(arguments.size());
  for (const bpType& argument : arguments) copy.arguments.push_back(argument.Substitute(parameterNames, argumentTypes));
  return copy;
}

namespace {

struct TSharedTypes {
  std::array<bpType, kTypeKindCount> byKind;
  bpType null = bpType::ObjectType("null", 0);
  bpType wideString;
  TSharedTypes() {
    // Each entry's position equals its kind number, which lets SharedType index directly.
    for (int32_t k = 0; k < kTypeKindCount; ++k) byKind[static_cast<size_t>(k)].kind = static_cast<ETypeKind>(k);
    wideString.kind = ETypeKind::Struct;
    wideString.name = "wstring";
  }
};

const TSharedTypes& Shared() {
  static const TSharedTypes types;
  return types;
}

}  // namespace

const bpType& EmptyType() { return Shared().byKind[0]; }

// A kind outside the table gets the void type. Object, struct and other named kinds come back
// without a name.
const bpType& SharedType(ETypeKind kind) {
  return InTable(kind) ? Shared().byKind[static_cast<size_t>(kind)] : EmptyType();
}

const bpType& NullType() { return Shared().null; }

// No class is linked here, so GetSize of this type gives 0.
const bpType& WideStringType() { return Shared().wideString; }
