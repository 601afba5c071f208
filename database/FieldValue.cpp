/*
 * Works on stored field values when only a kind number and a raw slot address are known: layout,
 * construction, reset, copy, destruction, comparison, size estimate and text. WithKindType turns
 * the number into a C++ type for a generic lambda, while the size estimate and the text form have
 * switches of their own, so a new kind has to be added in several places. A slot must hold a
 * constructed value before it is reset, assigned, compared or destroyed, and is raw memory again
 * after its destruction. Links also have entries in the database's link table, so copying leaves
 * them alone and destruction may take those entries out. The last part supplies shared fall-back
 * values for fields that have no value.
 */
#include "database/FieldValue.h"

#include <array>
#include <cmath>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

// Writing past the end grows the list, even when the value is false. Index 40 on an empty list
// makes the count 41 and (41 + 31) / 32 = 2 words; the bit is then bit 40 % 32 = 8 of word 1.
void TBoolList::Set(uint64_t index, bool value) {
  if (index >= mBitCount) {
    mBitCount = index + 1;
    mWords.resize(static_cast<size_t>((mBitCount + 31) / 32), 0u);
  }
  const uint32_t mask = 1u << (index % 32);
  uint32_t& word = mWords[static_cast<size_t>(index / 32)];
  word = value ? (word | mask) : (word & ~mask);
}

// Compares bit by bit up to the count rather than whole words, so what the last word holds beyond
// the count does not make two lists differ.
bool TBoolList::Equals(const TBoolList& other) const {
  if (mBitCount != other.mBitCount) return false;
  for (uint64_t i = 0; i < mBitCount; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

void TBoolList::Assign(std::vector<uint32_t> words, uint64_t bitCount) {
  mWords = std::move(words);
  // Never let the count claim bits that no word holds.
  const uint64_t capacity = static_cast<uint64_t>(mWords.size()) * 32;
  // With two words the capacity is 64: a count of 70 is cut to 64, a count of 40 stays 40.
  mBitCount = bitCount < capacity ? bitCount : capacity;
}

namespace {

template <typename T>
struct TypeTag {
  using type = T;
};
// Stands for numbers without a value type, such as 5 and 19. Lambdas that touch a slot must rule
// it out with if constexpr, or they would be compiled for a type that no slot holds.
struct NoKind {};

// Calls f with the C++ type that holds values of `kind`.
template <typename F>
constexpr decltype(auto) WithKindType(int32_t kind, F&& f) {
  // The result type is deduced from all the returns together, so f must return the same type for
  // every tag; lambdas whose branches differ need an explicit return type. Path shares the type of
  // String, and PathList that of StringList.
  switch (kind) {
    case eFieldBool: return f(TypeTag<bool>{});
    case eFieldInt: return f(TypeTag<int32_t>{});
    case eFieldString:
    case eFieldPath: return f(TypeTag<TCompactString>{});
    case eFieldFloat: return f(TypeTag<float>{});
    case eFieldRectList: return f(TypeTag<TRectList>{});
    case eFieldSpriteList: return f(TypeTag<TSpriteList>{});
    case eFieldPointList: return f(TypeTag<TPointList>{});
    case eFieldStringList:
    case eFieldPathList: return f(TypeTag<TStringList>{});
    case eFieldIntList: return f(TypeTag<TIntList>{});
    case eFieldFloatList: return f(TypeTag<TFloatList>{});
    case eFieldPoint: return f(TypeTag<TPoint>{});
    case eFieldRect: return f(TypeTag<TRect>{});
    case eFieldSprite: return f(TypeTag<TSprite>{});
    case eFieldLink: return f(TypeTag<TLinkValue>{});
    case eFieldLinkList: return f(TypeTag<TLinkList>{});
    case eFieldTextLanguageList: return f(TypeTag<TTextLanguageList>{});
    case eFieldBoolList: return f(TypeTag<TBoolList>{});
    default: return f(TypeTag<NoKind>{});
  }
}

template <typename Tag>
constexpr bool IsNoKind = std::is_same_v<typename Tag::type, NoKind>;

template <typename T>
T& At(void* slot) {
  // The value was made by placement new in raw bytes, so std::launder is needed to reach it
  // through the slot's address. T must be exactly the type that WithKindType gives for the slot's
  // kind.
  return *std::launder(static_cast<T*>(slot));
}
template <typename T>
const T& At(const void* slot) {
  return *std::launder(static_cast<const T*>(slot));
}

// Element rules shared by single values and list entries.
bool Same(bool a, bool b) { return a == b; }
bool Same(int32_t a, int32_t b) { return a == b; }
// NaN equals nothing, itself included, so a field holding NaN is reported as different on each
// comparison.
bool Same(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }
bool Same(const TCompactString& a, const TCompactString& b) { return TCompactString::Equals(a, b); }
bool Same(const TPoint& a, const TPoint& b) { return a == b; }
bool Same(const TRect& a, const TRect& b) { return a == b; }
bool Same(const TSprite& a, const TSprite& b) { return a.Equals(b); }
bool Same(const TLinkValue& a, const TLinkValue& b) { return a.Equals(b); }
bool Same(const TBoolList& a, const TBoolList& b) { return a.Equals(b); }
// Text-language lists are not compared at all: two of them count as different even when their
// contents match, so a caller sees a change each time.
bool Same(const TTextLanguageList&, const TTextLanguageList&) { return false; }
// Order does not matter here, unlike in the other lists: [A, B] equals [B, A]. Each entry of a is
// searched for in b, so the cost grows with the product of the two lengths.
bool Same(const TLinkList& a, const TLinkList& b) {
  if (a.size() != b.size()) return false;
  for (const TLinkValue& entry : a) {
    bool found = false;
    for (const TLinkValue& other : b)
      if (entry.Equals(other)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}
// Entry by entry, in order. The element overloads must stay declared above this template: for
// plain types such as int32_t and float, a later one would not be found.
template <typename E>
bool Same(const std::vector<E>& a, const std::vector<E>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

// Covers the types without an overload below, such as bool, which becomes false, and lists, which
// become empty. Numbers, points and rectangles are reset to -1 instead, so a type that needs
// another empty value must get its own overload.
template <typename T>
void Reset(T& value) {
  value = T{};
}
void Reset(int32_t& value) { value = -1; }
void Reset(float& value) { value = -1.0f; }
void Reset(TPoint& value) { value = TPoint(-1, -1); }
void Reset(TRect& value) { value = TRect(-1, -1, -1, -1); }
void Reset(TSprite& value) { value.Clear(); }
void Reset(TCompactString& value) { value.Clear(); }
void Reset(TBoolList& value) { value.Clear(); }

int64_t TextSize(const TCompactString& s) { return static_cast<int64_t>(s.GetSize()); }

void AppendSeparated(std::u16string& out, const std::u16string& item, bool first) {
  if (!first) out += u", ";
  out += item;
}

// Gives empty text both without a database and when the link leads to no object, so callers cannot
// tell these cases from an object with an empty name.
std::u16string LinkedName(const TLink& link, const TPellucine* database) {
  const TPellucineObject* object = database ? database->GetObject(link) : nullptr;
  return object ? object->GetName().ToWString() : std::u16string();
}

}  // namespace

namespace {

struct TKindLayout {
  int32_t size;
  int32_t alignment;
};

// Slot sizes and alignments by kind number, read on every field access.
template <int32_t Kind>
constexpr TKindLayout LayoutOf() {
  return WithKindType(Kind, [](auto tag) -> TKindLayout {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, NoKind>)
      return {0, 1};
    else
      return {static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(alignof(T))};
  });
}

// Builds the table at compile time with the kind number as index; numbers that are no kinds keep
// their place with size 0 and alignment 1, so later kinds do not shift.
template <int32_t... Kinds>
constexpr auto MakeLayouts(std::integer_sequence<int32_t, Kinds...>) {
  return std::array<TKindLayout, sizeof...(Kinds)>{LayoutOf<Kinds>()...};
}

// The sequence runs from 0 to 20, which gives 21 entries. BoolList has the highest number; a kind
// numbered above it needs this bound raised, or it would be answered as size 0.
constexpr auto kLayouts = MakeLayouts(std::make_integer_sequence<int32_t, eFieldBoolList + 1>());

}  // namespace

int32_t FieldValueSize(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(kLayouts.size()) ? kLayouts[static_cast<size_t>(kind)].size
                                                                   : 0;
}

// Unknown numbers, including the -1 of an unset descriptor, give 1 rather than 0, so that rounding
// an offset up to the alignment does not divide by zero.
int32_t FieldValueAlignment(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(kLayouts.size())
             ? kLayouts[static_cast<size_t>(kind)].alignment
             : 1;
}

// Read from the type itself: a value owns something exactly when its destructor is not trivial.
// Numbers that are no kinds answer false.
bool FieldValueOwnsMemory(int32_t kind) {
  return WithKindType(kind, [](auto tag) {
    using T = typename decltype(tag)::type;
    return !std::is_trivially_destructible_v<T>;
  });
}

// Numbers that are no kinds answer true, because NoKind is an empty struct; a true answer
// therefore does not prove that the kind exists.
bool FieldValueIsTriviallyCopyable(int32_t kind) {
  return WithKindType(kind, [](auto tag) {
    using T = typename decltype(tag)::type;
    return std::is_trivially_copyable_v<T>;
  });
}

// The constructed kinds whose empty value is the zero pattern.
template <typename T>
constexpr bool kZeroBytesAreInitial = false;
// Holds only as long as an empty TLinkList consists of zero bytes. If its members change so that
// this no longer applies, the specialization must go.
template <>
constexpr bool kZeroBytesAreInitial<TLinkList> = true;

// False for int and float as well, since their initial value is -1 and not the zero pattern.
bool FieldValueStartsAsZeroBytes(int32_t kind) {
  return WithKindType(kind, [](auto tag) {
    using T = typename decltype(tag)::type;
    return kZeroBytesAreInitial<T>;
  });
}

// The single-value kinds a new object's block takes by copying bytes; a
// change that gave one of them a constructor with effects must move it to
// the constructed kinds.
static_assert(std::is_trivially_copyable_v<bool> && std::is_trivially_copyable_v<int32_t> &&
                  std::is_trivially_copyable_v<float> && std::is_trivially_copyable_v<TPoint> &&
                  std::is_trivially_copyable_v<TRect>,
              "plain field kinds are copied from the initial block as bytes");

// Constructs without destroying what was there, so the slot must be raw memory or already
// destroyed; otherwise an old list or string would leak. For a slot in use, ResetFieldValue is the
// right call.
void InitFieldValue(int32_t kind, void* slot) {
  if (!slot) return;
  WithKindType(kind, [slot](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<T, NoKind>) {
      T* value = new (slot) T();
      // T() leaves 0 in an int or float, while an unset number reads as -1 in this database, as it
      // does after a reset.
      if constexpr (std::is_same_v<T, int32_t>) *value = -1;
      if constexpr (std::is_same_v<T, float>) *value = -1.0f;
      (void)value;
    }
  });
}

void ResetFieldValue(int32_t kind, void* slot) {
  if (!slot) return;
  WithKindType(kind, [slot](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<T, NoKind>) Reset(At<T>(slot));
  });
}

void CopyFieldValue(int32_t kind, void* slot, const void* source) {
  // Link kinds are silently skipped: a plain assignment would change the value without changing
  // the link table. The rest is an assignment, so the target slot must already be constructed.
  if (!slot || !source || slot == source || IsLinkFieldKind(kind)) return;
  WithKindType(kind, [slot, source](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<T, NoKind>) At<T>(slot) = At<T>(source);
  });
}

// The links must be taken out of the table before the destructor runs, as their targets are read
// from the slot. Without an owner or database, or while the database is clearing, only the value
// itself is destroyed.
void DestroyFieldValue(int32_t kind, void* slot, const TPellucineObject* owner) {
  if (!slot) return;
  if (IsLinkFieldKind(kind)) {
    TPellucine* database = owner ? owner->GetDatabase() : nullptr;
    if (database && !database->IsClearing()) {
      const TLink from = owner->GetIdLink();
      auto forget = [&](const TLinkValue& value) {
        // Empty links and child links are passed over; for the others the table entry is named by
        // owner, target and the field id stored in the value.
        if (!value.link.IsEmpty() && !value.IsChild())
          database->RemoveLink(from, value.link, value.fieldId);
      };
      if (kind == eFieldLink)
        forget(At<TLinkValue>(slot));
      else
        for (const TLinkValue& value : At<TLinkList>(slot)) forget(value);
    }
  }
  WithKindType(kind, [slot](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<T, NoKind>) At<T>(slot).~T();
  });
}

void DestroyOwningFieldValues(const TTypeGroup& group, uint8_t* block, size_t capacity,
                              const TPellucineObject* owner) {
  // Link lists leave the link table only while the database stays.
  const TPellucine* database = owner ? owner->GetDatabase() : nullptr;
  // Worked out once for the whole block, as the owner and its database are the same for each slot.
  const bool linksStay = database && !database->IsClearing();
  for (const TTypeGroup::TOwnedSlot& s : group.GetOwningSlots()) {
    // A block can be shorter than the group's layout. With a capacity of 112, a slot ending at 120
    // is not inside the block, and destroying it would touch foreign memory.
    if (s.end > capacity) continue;
    void* slot = block + s.offset;
    // The commonest kinds in place, the rest through the kind table.
    if (s.kind == eFieldLinkList && !linksStay) {
      At<TLinkList>(slot).~TLinkList();
      continue;
    }
    if (s.kind == eFieldPointList) {
      At<TPointList>(slot).~TPointList();
      continue;
    }
    if (s.kind == eFieldString || s.kind == eFieldPath) {
      At<TCompactString>(slot).~TCompactString();
      continue;
    }
    // Reached by link kinds only while the table must be kept in step; DestroyFieldValue then
    // removes the entries and also runs the destructor, so the slot must not fall through to the
    // code below.
    if (linksStay && IsLinkFieldKind(s.kind)) {
      DestroyFieldValue(s.kind, slot, owner);
      continue;
    }
    WithKindType(s.kind, [slot](auto tag) {
      using T = typename decltype(tag)::type;
      if constexpr (!std::is_trivially_destructible_v<T>) At<T>(slot).~T();
    });
  }
}

int32_t FieldValuesDiffer(int32_t kind, const void* a, const void* b) {
  // A missing value differs from everything, even from another missing one.
  if (!a || !b) return 1;
  return WithKindType(kind, [a, b](auto tag) -> int32_t {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, NoKind>)
      return 1;
    else
      return Same(At<T>(a), At<T>(b)) ? 0 : 1;
  });
}

// The same test with another result convention: -1 for different, 0 for equal. Test against 0, not
// for a positive number.
int32_t FieldValueDiffers(int32_t kind, const void* slot, const void* value) {
  return FieldValuesDiffer(kind, slot, value) ? -1 : 0;
}

// An estimate of what a value holds beyond its slot, using fixed weights per entry and ignoring
// spare capacity. Kinds stored wholly in the slot, such as int or rect, give 0.
int64_t FieldValueMemorySize(int32_t kind, const void* slot, const TPellucine*) {
  if (!slot) return 0;
  switch (kind) {
    case eFieldString:
    case eFieldPath: return TextSize(At<TCompactString>(slot));
    case eFieldRectList: return static_cast<int64_t>(At<TRectList>(slot).size() * 16);
    case eFieldPointList: return static_cast<int64_t>(At<TPointList>(slot).size() * 8);
    case eFieldIntList: return static_cast<int64_t>(At<TIntList>(slot).size() * 4);
    case eFieldFloatList: return static_cast<int64_t>(At<TFloatList>(slot).size() * 4);
    case eFieldStringList:
    case eFieldPathList: {
      int64_t sum = 0;
      // Two strings of sizes 3 and 5 count as 3 + 16 + 5 + 16 = 40.
      for (const TCompactString& s : At<TStringList>(slot)) sum += TextSize(s) + 16;
      return sum;
    }
    case eFieldSpriteList: {
      int64_t sum = 0;
      for (const TSprite& s : At<TSpriteList>(slot))
        sum += TextSize(s.GetName()) + TextSize(s.GetPathUtf8()) + 80;
      return sum;
    }
    case eFieldSprite: {
      const TSprite& s = At<TSprite>(slot);
      // Without the 80 that a list entry adds, since a single sprite's body lies in the slot
      // itself.
      return TextSize(s.GetName()) + TextSize(s.GetPathUtf8());
    }
    case eFieldLinkList: return static_cast<int64_t>(At<TLinkList>(slot).size() * 12);
    case eFieldTextLanguageList: {
      int64_t sum = 0;
      for (const TextLanguageEntry& e : At<TTextLanguageList>(slot))
        sum += TextSize(e.text) + TextSize(e.speechPath) + 40;
      return sum;
    }
    case eFieldBoolList: return static_cast<int64_t>(At<TBoolList>(slot).GetBitCount());
    default: return 0;
  }
}

std::u16string FieldValueToText(int32_t kind, const void* slot, const TPellucine* database) {
  if (!slot) return std::u16string();
  std::u16string out;
  switch (kind) {
    case eFieldBool: return At<bool>(slot) ? u"true" : u"false";
    case eFieldInt: return FormatString(u"%d", At<int32_t>(slot));
    case eFieldString:
    case eFieldPath: return At<TCompactString>(slot).ToWString();
    // Six decimals here but two in float lists: 1.5 reads "1.500000" alone and "1.50" as a list
    // entry.
    case eFieldFloat: return FormatString(u"%f", static_cast<double>(At<float>(slot)));
    case eFieldPoint: {
      const TPoint& p = At<TPoint>(slot);
      return FormatString(u"%d,%d", p.x, p.y);
    }
    case eFieldRect: {
      const TRect& r = At<TRect>(slot);
      return FormatString(u"%d,%d-%d,%d", r.x, r.y, r.GetRight(), r.GetBottom());
    }
    case eFieldSprite: return At<TSprite>(slot).ToLuaString();
    case eFieldLink: {
      const TLinkValue& v = At<TLinkValue>(slot);
      // Tested before the empty check, so a value that is both reads "[any]".
      if (v.IsAny()) return u"[any]";
      if (v.link.IsEmpty()) return u"[empty]";
      return LinkedName(v.link, database);
    }
    case eFieldRectList: {
      bool first = true;
      for (const TRect& r : At<TRectList>(slot)) {
        AppendSeparated(out, FormatString(u"(%d,%d)-(%d,%d)", r.x, r.y, r.GetRight(), r.GetBottom()),
                        first);
        first = false;
      }
      return out;
    }
    case eFieldSpriteList: {
      bool first = true;
      for (const TSprite& s : At<TSpriteList>(slot)) {
        AppendSeparated(out, s.ToLuaString(), first);
        first = false;
      }
      return out;
    }
    case eFieldPointList: {
      bool first = true;
      for (const TPoint& p : At<TPointList>(slot)) {
        AppendSeparated(out, FormatString(u"(%d,%d)", p.x, p.y), first);
        first = false;
      }
      return out;
    }
    case eFieldStringList:
    case eFieldPathList: {
      bool first = true;
      for (const TCompactString& s : At<TStringList>(slot)) {
        AppendSeparated(out, s.ToWString(), first);
        first = false;
      }
      return out;
    }
    case eFieldIntList: {
      bool first = true;
      for (int32_t v : At<TIntList>(slot)) {
        AppendSeparated(out, FormatString(u"%d", v), first);
        first = false;
      }
      return out;
    }
    case eFieldFloatList: {
      bool first = true;
      for (float v : At<TFloatList>(slot)) {
        AppendSeparated(out, FormatString(u"%.2f", static_cast<double>(v)), first);
        first = false;
      }
      return out;
    }
    case eFieldLinkList: {
      bool first = true;
      for (const TLinkValue& v : At<TLinkList>(slot)) {
        // Names stand on separate lines instead of being joined by commas. A link that leads to no
        // object still takes a line, which stays blank.
        if (!first) out += u"\n";
        first = false;
        out += v.link.IsEmpty() ? std::u16string(u"[empty]") : LinkedName(v.link, database);
      }
      return out;
    }
    case eFieldBoolList: {
      const TBoolList& bits = At<TBoolList>(slot);
      for (uint64_t i = 0; i < bits.GetBitCount(); ++i)
        AppendSeparated(out, bits.Get(i) ? u"true" : u"false", i == 0);
      return out;
    }
    default: return out;  // text-language lists and numbers that are no kinds
  }
}

// ---- checked accessors ------------------------------------------------------

namespace {

template <typename T>
T& Fallback(const char16_t* kindName) {
  // The fall-back is reset on every use: whatever a caller wrote through an
  // earlier fall-back must not show up as the value of another missing field.
  static T value;
  PEL_LOG_INFO(u"value for %s is NULL", kindName);
  Reset(value);
  return value;
}

// Bool, int and float fall-backs are 0 rather than the reset value.
template <typename T>
T& ZeroFallback(const char16_t* kindName) {
  static T value;
  PEL_LOG_INFO(u"value for %s is NULL", kindName);
  value = T{};
  return value;
}

}  // namespace

namespace pel_field_fallback {

// Missing numbers thus read as 0, whereas a field that exists but was not set holds -1.
bool& Bool() { return ZeroFallback<bool>(u"bool"); }
int32_t& Int() { return ZeroFallback<int32_t>(u"int"); }
float& Float() { return ZeroFallback<float>(u"float"); }
TCompactString& String() { return Fallback<TCompactString>(u"string"); }
TCompactString& Path() {
  // A separate object from the string fall-back, as both may be held at
  // the same time.
  static TCompactString value;
  PEL_LOG_INFO(u"value for %s is NULL", u"path");
  value.Clear();
  return value;
}
// Points and rectangles also take the value-initialized form here, not the -1 coordinates that
// ResetFieldValue writes.
TPoint& Point() { return ZeroFallback<TPoint>(u"point"); }
TRect& Rect() { return ZeroFallback<TRect>(u"rect"); }
TSprite& Sprite() { return Fallback<TSprite>(u"sprite"); }
TLinkValue& Link() { return Fallback<TLinkValue>(u"TLink"); }
TLinkList& LinkList() { return Fallback<TLinkList>(u"list"); }
TRectList& RectList() { return Fallback<TRectList>(u"list"); }
TSpriteList& SpriteList() { return Fallback<TSpriteList>(u"list"); }
TPointList& PointList() { return Fallback<TPointList>(u"list"); }
TStringList& StringList() { return Fallback<TStringList>(u"list"); }
TIntList& IntList() { return Fallback<TIntList>(u"list"); }
TStringList& PathList() {
  // Kept apart from the string-list fall-back, which has the same type: through Fallback both
  // would be one object, and fetching one would clear the other.
  static TStringList value;
  PEL_LOG_INFO(u"value for %s is NULL", u"list");
  value = TStringList{};
  return value;
}
TFloatList& FloatList() { return Fallback<TFloatList>(u"list"); }
TTextLanguageList& TextLanguageList() { return Fallback<TTextLanguageList>(u"list"); }
TBoolList& BoolList() { return Fallback<TBoolList>(u"list"); }

}  // namespace pel_field_fallback
