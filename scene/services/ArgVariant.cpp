/*
 * Keeps the heap values behind a tagged variant. Own reuses or makes a payload, Held reads one,
 * and WithPayloadType turns the run-time tag back into the C++ type needed to delete or copy the
 * untyped pointer. Tag and pointer must therefore always change together, as nothing else records
 * what the pointer is. The conversions build their result aside and replace the old value only
 * once it is complete.
 */
#include "scene/services/ArgVariant.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "database/PellucineObject.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptCommandService.h"

namespace {

// The neutral values the getters answer for a wrong tag.
struct TNeutralValues {
  // GetPoint and GetRect write their answers into these first two fields. The others are handed
  // out as they are and must keep their neutral state.
  TPoint point;
  TRect rect;
  std::u16string text;
  TSprite sprite;
  TPelObjRef object;
  TTextLanguage record;
  TIntList ints;
  TFloatList floats;
  TPointList points;
  TRectList rects;
  TStringList strings;
  TSpriteList sprites;
  TPellucineObjectList objects;
  TTextLanguageList records;
  TBoolList bools;
};
TNeutralValues& Neutral() { return TProcessWide<TNeutralValues>::Instance(); }

// Calls `f` with a null pointer of the payload type of a heap tag; false
// for the inline tags.
template <typename F>
bool WithPayloadType(TArgVariant::EType type, F&& f) {
  // The pointer only carries a type and must not be dereferenced. A new heap tag needs a case
  // here, or FreeHeap would not delete its value and CopyTo would not copy it. Texts and paths
  // share a type, as do their lists.
  switch (type) {
    case TArgVariant::kString:
    case TArgVariant::kPath:
      f(static_cast<std::u16string*>(nullptr));
      return true;
    case TArgVariant::kSprite:
      f(static_cast<TSprite*>(nullptr));
      return true;
    case TArgVariant::kObject:
      f(static_cast<TPelObjRef*>(nullptr));
      return true;
    case TArgVariant::kText:
      f(static_cast<TTextLanguage*>(nullptr));
      return true;
    case TArgVariant::kIntList:
      f(static_cast<TIntList*>(nullptr));
      return true;
    case TArgVariant::kFloatList:
      f(static_cast<TFloatList*>(nullptr));
      return true;
    case TArgVariant::kPointList:
      f(static_cast<TPointList*>(nullptr));
      return true;
    case TArgVariant::kRectList:
      f(static_cast<TRectList*>(nullptr));
      return true;
    case TArgVariant::kStringList:
    case TArgVariant::kPathList:
      f(static_cast<TStringList*>(nullptr));
      return true;
    case TArgVariant::kSpriteList:
      f(static_cast<TSpriteList*>(nullptr));
      return true;
    case TArgVariant::kObjectList:
      f(static_cast<TPellucineObjectList*>(nullptr));
      return true;
    case TArgVariant::kTextList:
      f(static_cast<TTextLanguageList*>(nullptr));
      return true;
    case TArgVariant::kBoolList:
      f(static_cast<TBoolList*>(nullptr));
      return true;
    default:
      return false;
  }
}

constexpr std::u16string_view kPathPrefix = u"pelpath:";

// Cuts the prefix once and only in this exact case: "pelpath:a/b" becomes "a/b", while
// "Pelpath:a/b" stays.
std::u16string WithoutPathPrefix(const std::u16string& text) {
  if (text.size() >= kPathPrefix.size() && std::u16string_view(text).substr(0, kPathPrefix.size()) == kPathPrefix)
    return text.substr(kPathPrefix.size());
  return text;
}

// The any-object for its link text "(-2,-2)", else resolved as an object
// path (warnings on).
bool ResolveObjectText(const std::u16string& text, TPelObjRef& object) {
  int table = 0;
  int id = 0;
  // Other number pairs, such as "(-1,-1)", also scan as two numbers but go on to the path
  // resolver.
  if (std::sscanf(ToUtf8(text).c_str(), "(%d,%d)", &table, &id) == 2 && table == -2 && id == -2) {
    object = ScriptCommands().GetAnyObject();
    return true;
  }
  return ScriptCommands().ResolveObjectPath(text, object, false);
}

}  // namespace

// T must be the type WithPayloadType names for the tag: the cast here and the later delete rely on
// it. A changed tag frees the old value, so an argument that may point into this variant has to be
// copied before the call.
template <typename T>
T& TArgVariant::Own(EType type) {
  if (mType != type || !mHeap) {
    Clear();
    mHeap = new T();
    // Set after the allocation, so that a failing new leaves an empty variant and not a tag with a
    // wrong pointer.
    mType = type;
  }
  return *static_cast<T*>(mHeap);
}

// This variant must hold no heap value, or its pointer would be lost; the move constructor starts
// empty and the move assignment clears first. The other variant ends with tag 0 and no pointer, so
// the value has one owner.
void TArgVariant::Take(TArgVariant& other) noexcept {
  mType = other.mType;
  mSlot = other.mSlot;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mHeap = std::exchange(other.mHeap, nullptr);
  other.mType = kEmpty;
}

void TArgVariant::FreeHeap() {
  void* heap = std::exchange(mHeap, nullptr);
  // Needs the old tag to find the type, which is why Clear calls this before it resets mType.
  // Deleting through a void pointer would not run the destructor.
  WithPayloadType(mType, [heap](auto* kind) { delete static_cast<decltype(kind)>(heap); });
}

// Giving a variant its own GetPoint result works: that reference leads to the shared record, not
// to the slot cleared here.
void TArgVariant::SetPoint(const TPoint& value) {
  Reset(kPoint);
  mSlot.xy[0] = value.x;
  mSlot.xy[1] = value.y;
}
// The slot has room for two integers, so the size goes into separate fields.
void TArgVariant::SetRect(const TRect& value) {
  Reset(kRect);
  mSlot.xy[0] = value.x;
  mSlot.xy[1] = value.y;
  mWidth = value.width;
  mHeight = value.height;
}
void TArgVariant::SetString(const std::u16string& value) {
  std::u16string copy = value;  // `value` may be this variant's own text
  Own<std::u16string>(kString) = std::move(copy);
}
void TArgVariant::SetPath(const std::u16string& value) {
  std::u16string path = WithoutPathPrefix(value);
  Own<std::u16string>(kPath) = std::move(path);
}
void TArgVariant::SetSprite(const TSprite& value) {
  if (Held<TSprite>(kSprite) == &value) return;
  // Copied before Clear, so a failing copy leaves the old value in place, and a sprite from this
  // variant's own list is still alive while it is read.
  auto copy = std::make_unique<TSprite>(value);
  Clear();
  mHeap = copy.release();
  mType = kSprite;
}
void TArgVariant::SetObjectPtr(const TPelObjRef& object) {
  if (mType == kObject && mHeap) {
    *static_cast<TPelObjRef*>(mHeap) = object;
    return;
  }
  TPelObjRef copy = object;
  Own<TPelObjRef>(kObject) = std::move(copy);
}
void TArgVariant::SetObject(TPellucineObject* object) {
  // The handle takes its reference before Clear drops the old one, so an object held only by this
  // variant survives being set again.
  TPelObjRef handle = TPelObjRef::FromPointer(object);
  Clear();
  Own<TPelObjRef>(kObject) = std::move(handle);
}
void TArgVariant::SetText(const TTextLanguage& value) {
  TTextLanguage copy = value;
  Own<TTextLanguage>(kText) = std::move(copy);
}

// The list setters: in place when the tag matches; a list given to itself
// stays as it is.
#define PEL_ARG_LIST_SETTER(Name, Type, Tag) \
  void TArgVariant::Name(const Type& list) { \
    if (Held<Type>(Tag) == &list) return;    \
    Own<Type>(Tag) = list;                   \
  }
PEL_ARG_LIST_SETTER(SetIntList, TIntList, kIntList)
PEL_ARG_LIST_SETTER(SetFloatList, TFloatList, kFloatList)
PEL_ARG_LIST_SETTER(SetPointList, TPointList, kPointList)
PEL_ARG_LIST_SETTER(SetRectList, TRectList, kRectList)
PEL_ARG_LIST_SETTER(SetStringList, TStringList, kStringList)
PEL_ARG_LIST_SETTER(SetPathList, TStringList, kPathList)
PEL_ARG_LIST_SETTER(SetSpriteList, TSpriteList, kSpriteList)
PEL_ARG_LIST_SETTER(SetTextList, TTextLanguageList, kTextList)
#undef PEL_ARG_LIST_SETTER

void TArgVariant::SetObjectList(const TPellucineObjectList& list) {
  if (Held<TPellucineObjectList>(kObjectList) == &list) return;
  Own<TPellucineObjectList>(kObjectList).Assign(list);
}
void TArgVariant::SetBoolList(const TBoolList& list) {
  if (Held<TBoolList>(kBoolList) == &list) return;
  Own<TBoolList>(kBoolList) = list;
}

// A value of another tag is dropped, not taken into the list: appending 7 to a variant holding the
// integer 5 gives a list with just 7.
void TArgVariant::AppendInt(int32_t value) { Own<TIntList>(kIntList).push_back(value); }
void TArgVariant::AppendFloat(float value) { Own<TFloatList>(kFloatList).push_back(value); }
void TArgVariant::AppendPoint(const TPoint& value) { Own<TPointList>(kPointList).push_back(value); }
void TArgVariant::AppendRect(const TRect& value) { Own<TRectList>(kRectList).push_back(value); }
void TArgVariant::AppendString(const std::u16string& value) {
  // Made before Own, which may free the text that value refers to. The path, sprite and object
  // versions below copy first for the same reason.
  TCompactString entry(value);
  Own<TStringList>(kStringList).push_back(std::move(entry));
}
void TArgVariant::AppendPath(const std::u16string& value) {
  TCompactString entry(WithoutPathPrefix(value));
  Own<TStringList>(kPathList).push_back(std::move(entry));
}
void TArgVariant::AppendSprite(const TSprite& value) {
  TSprite copy = value;
  Own<TSpriteList>(kSpriteList).push_back(std::move(copy));
}
void TArgVariant::AppendObject(const TPelObjRef& object) {
  if (object.IsEmpty()) return;
  TPelObjRef held = object;
  Own<TPellucineObjectList>(kObjectList).Add(held.Get());
}
void TArgVariant::AppendBool(bool value) { Own<TBoolList>(kBoolList).Push(value); }

// Two calls in one expression give the same record, so comparing the points of two variants
// directly would compare the record with itself. One of them has to be copied first.
const TPoint& TArgVariant::GetPoint() const {
  TPoint& record = Neutral().point;
  record = mType == kPoint ? TPoint(mSlot.xy[0], mSlot.xy[1]) : TPoint(-1, -1);
  return record;
}
const TRect& TArgVariant::GetRect() const {
  TRect& record = Neutral().rect;
  record = mType == kRect ? TRect(mSlot.xy[0], mSlot.xy[1], mWidth, mHeight) : TRect();
  return record;
}

// Held answers null both for another tag and for a tag without a value, so both cases lead to the
// neutral value.
#define PEL_ARG_GETTER(Name, Type, Tag, Fallback) \
  const Type& TArgVariant::Name() const {         \
    const Type* held = Held<Type>(Tag);           \
    return held ? *held : Neutral().Fallback;     \
  }
PEL_ARG_GETTER(GetString, std::u16string, kString, text)
PEL_ARG_GETTER(GetPath, std::u16string, kPath, text)
PEL_ARG_GETTER(GetSprite, TSprite, kSprite, sprite)
PEL_ARG_GETTER(GetText, TTextLanguage, kText, record)
PEL_ARG_GETTER(GetIntList, TIntList, kIntList, ints)
PEL_ARG_GETTER(GetFloatList, TFloatList, kFloatList, floats)
PEL_ARG_GETTER(GetPointList, TPointList, kPointList, points)
PEL_ARG_GETTER(GetRectList, TRectList, kRectList, rects)
PEL_ARG_GETTER(GetStringList, TStringList, kStringList, strings)
PEL_ARG_GETTER(GetPathList, TStringList, kPathList, strings)
PEL_ARG_GETTER(GetSpriteList, TSpriteList, kSpriteList, sprites)
PEL_ARG_GETTER(GetObjectList, TPellucineObjectList, kObjectList, objects)
PEL_ARG_GETTER(GetTextList, TTextLanguageList, kTextList, records)
PEL_ARG_GETTER(GetBoolList, TBoolList, kBoolList, bools)
#undef PEL_ARG_GETTER

const TPelObjRef& TArgVariant::NoObject() { return Neutral().object; }

TPelObjRef TArgVariant::GetObjectPtr() const { return GetObject(); }

bool TArgVariant::ConvertFloatToInt() {
  if (mType != kFloat) return false;
  const double number = mSlot.number;
  // Truncated toward zero; beyond the int range (and NaN) saturated.
  int32_t value = 0;
  // The range is checked before the cast, because casting a double outside it is undefined in C++.
  // -3.7 gives -3 and 3e9 gives INT32_MAX; NaN fails all three tests and stays 0.
  if (number >= 2147483647.0) {
    value = INT32_MAX;
  } else if (number <= -2147483648.0) {
    value = INT32_MIN;
  } else if (number == number) {
    value = static_cast<int32_t>(number);
  }
  SetInt(value);
  return true;
}

bool TArgVariant::ConvertToIntList() {
  if (mType != kFloatList && mType != kEmpty) return false;
  TIntList ints;
  if (const TFloatList* floats = Held<TFloatList>(kFloatList)) {
    ints.reserve(floats->size());
    for (float value : *floats) {
      // Goes through a temporary variant so that list entries follow the same rule as single
      // numbers: 1.9 and -1.9 become 1 and -1.
      TArgVariant number;
      number.SetFloat(value);
      number.ConvertFloatToInt();
      ints.push_back(number.GetInt());
    }
  }
  Clear();
  Own<TIntList>(kIntList) = std::move(ints);
  return true;
}

bool TArgVariant::ConvertToObject() {
  // A path is refused, although its payload has the same type as a string.
  if (mType != kString && mType != kEmpty) return false;
  TPelObjRef object;
  if (const std::u16string* text = Held<std::u16string>(kString)) {
    // Returns before Clear, so the text survives a failure.
    if (!ResolveObjectText(*text, object)) return false;
  }
  Clear();
  Own<TPelObjRef>(kObject) = std::move(object);
  return true;
}

bool TArgVariant::ConvertToObjectList() {
  if (mType != kStringList && mType != kEmpty) return false;
  TPellucineObjectList objects;
  if (const TStringList* texts = Held<TStringList>(kStringList)) {
    for (const TCompactString& entry : *texts) {
      TPelObjRef object;
      // Results gather in a local list, so one bad entry discards them all and leaves the texts as
      // they were.
      if (!ResolveObjectText(entry.ToWString(), object)) return false;
      objects.AddNullable(object.Get(), true);
    }
  }
  Clear();
  Own<TPellucineObjectList>(kObjectList).Assign(objects);
  return true;
}

void TArgVariant::CopyTo(TArgVariant& target) const {
  if (&target == this) return;
  // Inline tags are copied field by field. Tags beyond the last heap tag have no value to copy and
  // leave the target empty.
  if (mType <= kRect || mType > kBoolList) {
    target.Clear();
    if (mType > kBoolList) return;
    target.mType = mType;
    target.mSlot = mSlot;
    target.mWidth = mWidth;
    target.mHeight = mHeight;
    return;
  }
  if (!mHeap) {
    target.Reset(mType);
    return;
  }
  // These types go through their setters, which handle the copying each of them needs.
  switch (mType) {
    case kObject:
      target.SetObjectPtr(*static_cast<const TPelObjRef*>(mHeap));
      return;
    case kObjectList:
      target.SetObjectList(*static_cast<const TPellucineObjectList*>(mHeap));
      return;
    case kSprite:
      target.SetSprite(*static_cast<const TSprite*>(mHeap));
      return;
    case kBoolList:
      target.SetBoolList(*static_cast<const TBoolList*>(mHeap));
      return;
    default:
      break;
  }
  // Strings, the text record and the other lists: assigned in place when
  // the target holds the same tag.
  const EType type = mType;
  const void* heap = mHeap;
  WithPayloadType(type, [&](auto* kind) {
    using T = std::remove_pointer_t<decltype(kind)>;
    // The lambda is compiled for every payload type, so the check keeps types without copy
    // assignment from breaking the build. Such a type needs its own case in the switch above, or
    // nothing would be copied for it.
    if constexpr (std::is_copy_assignable_v<T>) target.Own<T>(type) = *static_cast<const T*>(heap);
  });
}

void TArgVariant::PushToLua() const { LuaHost().PushArgVariant(*this); }
