// Field kinds and the per-kind operations on a value slot whose kind is known
// only at run time: construct, reset, copy, destroy, compare, measure, render
// as text, checked typed access, and the project-file attribute and element
// forms. None of them knows which object or field a slot belongs to; callers
// pass the kind (from the field's descriptor) and the slot address.
//
// Each slot holds a properly constructed C++ value of its kind, placed at an
// offset aligned for that type (see FieldValueAlignment). The stored formats
// never depend on those in-memory offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/FieldKinds.h"
#include "database/Link.h"
#include "database/LinkList.h"
#include "foundation/CompactString.h"
#include "foundation/Geometry.h"
#include "foundation/Sprite.h"

class TPellucine;
class TPellucineObject;
class TProjectFileWriter;
class TTypeGroup;

// FieldKind: database/FieldKinds.h.

inline bool IsStringFieldKind(int32_t kind) { return kind == eFieldString || kind == eFieldPath; }
inline bool IsLinkFieldKind(int32_t kind) { return kind == eFieldLink || kind == eFieldLinkList; }

// One entry of a text-language list: a text in one language with its speech
// file.
struct TextLanguageEntry {
  TCompactString text;
  TCompactString speechPath;
  int32_t languageId = -1;  // id of a Languages object
};

// Packed bits: bit i is bit (i mod 32) of word i / 32.
class TBoolList {
 public:
  uint64_t GetBitCount() const { return mBitCount; }
  bool IsEmpty() const { return mBitCount == 0; }
  // False for a position at or beyond the bit count.
  bool Get(uint64_t index) const {
    return index < mBitCount && ((mWords[index / 32] >> (index % 32)) & 1u) != 0;
  }
  // Grows the list when needed; new bits are false.
  void Set(uint64_t index, bool value);
  void Push(bool value) { Set(mBitCount, value); }
  void Clear() {
    mWords.clear();
    mBitCount = 0;
  }
  bool Equals(const TBoolList& other) const;
  const std::vector<uint32_t>& GetWords() const { return mWords; }
  // Takes words and count as stored; bits beyond the count are ignored.
  void Assign(std::vector<uint32_t> words, uint64_t bitCount);

 private:
  std::vector<uint32_t> mWords;
  uint64_t mBitCount = 0;
};

using TRectList = std::vector<TRect>;
using TSpriteList = std::vector<TSprite>;
using TIntList = std::vector<int32_t>;
using TFloatList = std::vector<float>;
using TStringList = std::vector<TCompactString>;
// TLinkList: database/LinkList.h.
using TTextLanguageList = std::vector<TextLanguageEntry>;
// TPointList comes with the geometry types.

// Slot size in bytes; 0 for numbers that are not kinds.
int32_t FieldValueSize(int32_t kind);
// Alignment the slot's offset must have (1 for numbers that are not kinds).
int32_t FieldValueAlignment(int32_t kind);

// True for the kinds whose values hold memory outside their slot (strings,
// sprites, every list): only those need DestroyFieldValue to free anything.
bool FieldValueOwnsMemory(int32_t kind);
// Values of the kind are plain bytes (bool, int, float, point, rect, ...): a
// copy of an initialised slot's bytes is an initialised slot. Values of the
// other kinds (strings, lists, sprites) are constructed in place.
bool FieldValueIsTriviallyCopyable(int32_t kind);
// Of the constructed kinds, those whose initial value is all-zero bytes (the
// link list): a zeroed slot already holds it, no constructor need run.
bool FieldValueStartsAsZeroBytes(int32_t kind);

// Constructs the initial value in raw storage (point (0,0), rect zeros, int
// -1, float -1.0, everything else empty).
void InitFieldValue(int32_t kind, void* slot);
// Sets a live value to the reset value (point and rect -1s, int -1, float
// -1.0, strings "", containers emptied).
void ResetFieldValue(int32_t kind, void* slot);
// Deep copy of a value of the same kind; a string may go into a path slot and
// the reverse. Links are never copied here: they change only through the
// link operations, which keep the link table in step.
void CopyFieldValue(int32_t kind, void* slot, const void* source);
// Ends the value's life. For links (not while the database is clearing) the
// link-table records of the owner's plain links are removed first.
void DestroyFieldValue(int32_t kind, void* slot, const TPellucineObject* owner);
// DestroyFieldValue for each of the group's owning values (strings, sprites,
// lists) in the owner's inline block of `capacity` bytes, skipping those an
// older, shorter block lacks: one call for all of an object's values, as an
// emptying walk over a whole table makes it.
void DestroyOwningFieldValues(const TTypeGroup& group, uint8_t* block, size_t capacity,
                              const TPellucineObject* owner);

// 0 when equal, 1 when different. NaN differs from everything, itself too;
// link lists compare as sets; text-language lists always differ.
int32_t FieldValuesDiffer(int32_t kind, const void* a, const void* b);
// The same against a plain value of the kind: 0 equal, -1 different.
int32_t FieldValueDiffers(int32_t kind, const void* slot, const void* value);

// Bytes the value holds outside its slot (statistics).
int64_t FieldValueMemorySize(int32_t kind, const void* slot, const TPellucine* database);
// The value as text; links show the linked objects' names.
std::u16string FieldValueToText(int32_t kind, const void* slot, const TPellucine* database);

// Checked typed access. A null slot (a field the object does not have) logs
// "value for <kind> is NULL" at info level and answers a process-wide
// fall-back that is reset on every such call, so a write through it never
// reaches a later read.
// The logged fall-backs behind the accessors.
namespace pel_field_fallback {
bool& Bool();
int32_t& Int();
float& Float();
TCompactString& String();
TCompactString& Path();
TPoint& Point();
TRect& Rect();
TSprite& Sprite();
TLinkValue& Link();
TLinkList& LinkList();
TRectList& RectList();
TSpriteList& SpriteList();
TPointList& PointList();
TStringList& StringList();
TIntList& IntList();
TStringList& PathList();
TFloatList& FloatList();
TTextLanguageList& TextLanguageList();
TBoolList& BoolList();
}  // namespace pel_field_fallback

inline bool& AsBoolValue(void* slot) {
  return slot ? *static_cast<bool*>(slot) : pel_field_fallback::Bool();
}
inline int32_t& AsIntValue(void* slot) {
  return slot ? *static_cast<int32_t*>(slot) : pel_field_fallback::Int();
}
inline float& AsFloatValue(void* slot) {
  return slot ? *static_cast<float*>(slot) : pel_field_fallback::Float();
}
inline TCompactString& AsStringValue(void* slot) {
  return slot ? *static_cast<TCompactString*>(slot) : pel_field_fallback::String();
}
inline TCompactString& AsPathValue(void* slot) {
  return slot ? *static_cast<TCompactString*>(slot) : pel_field_fallback::Path();
}
inline TPoint& AsPointValue(void* slot) {
  return slot ? *static_cast<TPoint*>(slot) : pel_field_fallback::Point();
}
inline TRect& AsRectValue(void* slot) {
  return slot ? *static_cast<TRect*>(slot) : pel_field_fallback::Rect();
}
inline TSprite& AsSpriteValue(void* slot) {
  return slot ? *static_cast<TSprite*>(slot) : pel_field_fallback::Sprite();
}
inline TLinkValue& AsLinkValue(void* slot) {
  return slot ? *static_cast<TLinkValue*>(slot) : pel_field_fallback::Link();
}
inline TLinkList& AsLinkListValue(void* slot) {
  return slot ? *static_cast<TLinkList*>(slot) : pel_field_fallback::LinkList();
}
inline TRectList& AsRectListValue(void* slot) {
  return slot ? *static_cast<TRectList*>(slot) : pel_field_fallback::RectList();
}
inline TSpriteList& AsSpriteListValue(void* slot) {
  return slot ? *static_cast<TSpriteList*>(slot) : pel_field_fallback::SpriteList();
}
inline TPointList& AsPointListValue(void* slot) {
  return slot ? *static_cast<TPointList*>(slot) : pel_field_fallback::PointList();
}
inline TStringList& AsStringListValue(void* slot) {
  return slot ? *static_cast<TStringList*>(slot) : pel_field_fallback::StringList();
}
inline TIntList& AsIntListValue(void* slot) {
  return slot ? *static_cast<TIntList*>(slot) : pel_field_fallback::IntList();
}
inline TStringList& AsPathListValue(void* slot) {
  return slot ? *static_cast<TStringList*>(slot) : pel_field_fallback::PathList();
}
inline TFloatList& AsFloatListValue(void* slot) {
  return slot ? *static_cast<TFloatList*>(slot) : pel_field_fallback::FloatList();
}
inline TTextLanguageList& AsTextLanguageListValue(void* slot) {
  return slot ? *static_cast<TTextLanguageList*>(slot) : pel_field_fallback::TextLanguageList();
}
inline TBoolList& AsBoolListValue(void* slot) {
  return slot ? *static_cast<TBoolList*>(slot) : pel_field_fallback::BoolList();
}

// Kinds 0-4 as an attribute named by the field id; other kinds are ignored.
void WriteFieldAttribute(TProjectFileWriter& writer, int32_t kind, int32_t fieldId,
                         const void* slot);
// Kinds 6-18 and 20 as an element named by the field id; kinds 0-4 are
// ignored. Always true.
bool WriteFieldElement(TProjectFileWriter& writer, int32_t kind, int32_t fieldId,
                       const void* slot);
// Parses attribute text [begin, end) into a slot of kinds 0-4: bool is true
// only for "T" or "t", int reads an optional '-' and digits without
// validation, a path's "\" become "/".
void ReadFieldAttribute(const char* begin, const char* end, int32_t kind, void* slot);

// The typed setters that data objects and object handles both offer, as
// X(Name, value parameter type): each is
// `bool Name(int32_t fieldId, Type value, ENotifyMode notifyMode)`.
#define PEL_TYPED_SETTERS(X) PEL_TYPED_SCALAR_SETTERS(X) PEL_TYPED_VALUE_SETTERS(X)
#define PEL_TYPED_SCALAR_SETTERS(X)           \
  X(SetBool, bool)                            \
  X(SetInt, int32_t)                          \
  X(SetFloat, float)
#define PEL_TYPED_VALUE_SETTERS(X)            \
  X(SetString, const std::u16string&)         \
  X(SetString, const TCompactString&)         \
  X(SetPath, const std::u16string&)           \
  X(SetPoint, const TPoint&)                  \
  X(SetRect, const TRect&)                    \
  X(SetSprite, const TSprite&)                \
  X(SetBoolList, const TBoolList&)            \
  X(SetIntList, const TIntList&)              \
  X(SetFloatList, const TFloatList&)          \
  X(SetPointList, const TPointList&)          \
  X(SetRectList, const TRectList&)            \
  X(SetStringList, const TStringList&)        \
  X(SetPathList, const TStringList&)          \
  X(SetSpriteList, const TSpriteList&)        \
  X(SetTextLanguages, const TTextLanguageList&)
#define PEL_DECLARE_TYPED_SETTER(Name, Type) bool Name(int32_t fieldId, Type value, ENotifyMode notifyMode);

// The list getters of objects (and of the handles that forward to them): name,
// list type, type of the count answered. Each copies into `out` and answers
// the count (the bit count for bool lists).
#define PEL_TYPED_LIST_GETTERS(X)            \
  X(GetBoolList, TBoolList, int64_t)         \
  X(GetIntList, TIntList, int32_t)           \
  X(GetFloatList, TFloatList, int32_t)       \
  X(GetPointList, TPointList, int32_t)       \
  X(GetRectList, TRectList, int32_t)         \
  X(GetStringList, TStringList, int32_t)     \
  X(GetPathList, TStringList, int32_t)       \
  X(GetSpriteList, TSpriteList, int32_t)     \
  X(GetTextLanguages, TTextLanguageList, int32_t)
#define PEL_DECLARE_LIST_GETTER(Name, List, Count) Count Name(int32_t fieldId, List& out) const;
