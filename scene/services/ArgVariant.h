// TArgVariant: the tagged value that script calls pass in and out (hook
// arguments and results, script-command arguments and the command result).
// The script-command layer builds on it; the scene runtime and the actions
// fill and read it when they call the script hooks through the Lua host's
// seam. A result variant's type, preset with Reset, says what the caller
// expects back.
//
// The variant owns its value. Tags 1 to 5 are inline (no allocation); the
// others keep their value on the heap, and a variant may be "typed but
// empty" (Reset to a heap tag: the tag without a value), which every getter
// treats like a wrong tag and PushToLua pushes nothing for. Getters never
// fail and never convert: a wrong tag gives a neutral value (false, 0, the
// point (-1, -1), empty texts and lists). GetPoint and GetRect answer one
// process-wide record each, overwritten by the next call: copy at once.
// List setters and SetObjectPtr reuse the held payload when the tag already
// matches.
//
// Main thread only (the neutral records are shared).
#pragma once

#include <cstdint>
#include <string>

#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TPellucineObject;
class TPellucineObjectList;
class TSprite;

// The text record: a text, its speech file and the language id (-1 none).
using TTextLanguage = TextLanguageEntry;

class TArgVariant {
 public:
  // The tags; 21 and 22 are never stored (argument syntaxes only).
  enum EType : int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt = 2,
    kFloat = 3,
    kPoint = 4,
    kRect = 5,
    kString = 6,
    kPath = 7,
    kSprite = 8,
    kObject = 9,
    kText = 10,
    kIntList = 11,
    kFloatList = 12,
    kPointList = 13,
    kRectList = 14,
    kStringList = 15,
    kPathList = 16,
    kSpriteList = 17,
    kObjectList = 18,
    kTextList = 19,
    kBoolList = 20,
    kVariant = 21,
    kTable = 22,
  };
  using EArgType = EType;

  TArgVariant() = default;
  ~TArgVariant() { Clear(); }
  TArgVariant(const TArgVariant& other) { other.CopyTo(*this); }
  TArgVariant& operator=(const TArgVariant& other) {
    if (this != &other) other.CopyTo(*this);
    return *this;
  }
  TArgVariant(TArgVariant&& other) noexcept { Take(other); }
  TArgVariant& operator=(TArgVariant&& other) noexcept {
    if (this != &other) {
      Clear();
      Take(other);
    }
    return *this;
  }

  EType GetType() const { return mType; }
  // True for a heap tag without its value.
  bool IsTypedButEmpty() const { return mType >= kString && mType <= kBoolList && !mHeap; }

  // Frees the value; tag 0.
  void Clear() {
    if (mHeap) FreeHeap();
    mType = kEmpty;
    mSlot.number = 0.0;
    mWidth = 0;
    mHeight = 0;
  }
  // The tag with a zero value (false, 0, (0, 0), typed but empty for the
  // heap tags); 0, 21, 22 and unknown tags leave tag 0.
  void Reset(int32_t type) {
    Clear();
    if (type > kEmpty && type <= kBoolList) mType = static_cast<EType>(type);
  }

  // A variant already of the tag only takes the value (an inline tag holds
  // nothing else).
  void SetBool(bool value) {
    if (mType != kBool) Reset(kBool);
    mSlot.boolean = value;
  }
  void SetInt(int32_t value) {
    if (mType != kInt) Reset(kInt);
    mSlot.integer = value;
  }
  void SetFloat(double value) {
    if (mType != kFloat) Reset(kFloat);
    mSlot.number = value;
  }
  void SetPoint(const TPoint& value);
  void SetRect(const TRect& value);
  void SetString(const std::u16string& value);
  // A leading "pelpath:" (exactly so) is cut.
  void SetPath(const std::u16string& value);
  void SetSprite(const TSprite& value);
  // Assigns in place when the variant already holds an object handle.
  void SetObjectPtr(const TPelObjRef& object);
  // A new handle adding a reference; null gives an empty handle.
  void SetObject(TPellucineObject* object);
  void SetText(const TTextLanguage& value);
  void SetIntList(const TIntList& list);
  void SetFloatList(const TFloatList& list);
  void SetPointList(const TPointList& list);
  void SetRectList(const TRectList& list);
  void SetStringList(const TStringList& list);
  // The entries as they are (no prefix is cut).
  void SetPathList(const TStringList& list);
  void SetSpriteList(const TSpriteList& list);
  void SetObjectList(const TPellucineObjectList& list);
  void SetTextList(const TTextLanguageList& list);
  void SetBoolList(const TBoolList& list);

  // One element more; a variant holding no list of that tag becomes an
  // empty one first.
  void AppendInt(int32_t value);
  void AppendFloat(float value);
  void AppendPoint(const TPoint& value);
  void AppendRect(const TRect& value);
  void AppendString(const std::u16string& value);
  void AppendPath(const std::u16string& value);
  void AppendSprite(const TSprite& value);
  // An empty handle appends nothing.
  void AppendObject(const TPelObjRef& object);
  void AppendBool(bool value);

  bool GetBool() const { return mType == kBool && mSlot.boolean; }
  int32_t GetInt() const { return mType == kInt ? mSlot.integer : 0; }
  // The double narrowed to a float.
  float GetFloat() const { return mType == kFloat ? static_cast<float>(mSlot.number) : 0.0f; }
  // The double itself (the command layer's numbers).
  double GetDouble() const { return mType == kFloat ? mSlot.number : 0.0; }
  const TPoint& GetPoint() const;
  const TRect& GetRect() const;
  const std::u16string& GetString() const;
  const std::u16string& GetPath() const;
  const TSprite& GetSprite() const;
  // A new handle (a reference more); empty for another tag.
  TPelObjRef GetObjectPtr() const;
  // The held handle itself; an empty one for another tag.
  const TPelObjRef& GetObject() const {
    const TPelObjRef* held = Held<TPelObjRef>(kObject);
    return held ? *held : NoObject();
  }
  const TTextLanguage& GetText() const;
  const TIntList& GetIntList() const;
  const TFloatList& GetFloatList() const;
  const TPointList& GetPointList() const;
  const TRectList& GetRectList() const;
  const TStringList& GetStringList() const;
  const TStringList& GetPathList() const;
  const TSpriteList& GetSpriteList() const;
  const TPellucineObjectList& GetObjectList() const;
  const TTextLanguageList& GetTextList() const;
  const TBoolList& GetBoolList() const;

  // float -> int, truncated toward zero.
  bool ConvertFloatToInt();
  // float list -> int list, each truncated toward zero; a float list
  // without value and tag 0 give an empty int list.
  bool ConvertToIntList();
  // string -> object: "(-2,-2)" is the any-object, anything else an object
  // path (through the script-command seam, warnings on; "(-1,-1)" gives an
  // empty handle). A string without value and tag 0 give an empty handle.
  // False, unchanged, when the path does not resolve.
  bool ConvertToObject();
  // string list -> object list, each entry as ConvertToObject resolves it;
  // an entry naming no object ("(-1,-1)") is kept as a null entry, which
  // every reader of the list skips. The first failure leaves the variant
  // unchanged.
  bool ConvertToObjectList();

  // Makes `target` a deep copy (typed but empty stays so).
  void CopyTo(TArgVariant& target) const;
  // Pushes the value onto the one Lua state (through the Lua host's seam):
  // one value, or nothing for tags 0, 21, 22 and typed but empty ones.
  void PushToLua() const;

 private:
  template <typename T>
  const T* Held(EType type) const {
    return mType == type ? static_cast<const T*>(mHeap) : nullptr;
  }
  // The payload of `type`, made (cleared variant, new value) unless the
  // variant already holds one of that tag.
  template <typename T>
  T& Own(EType type);
  void Take(TArgVariant& other) noexcept;
  // The empty handle GetObject answers for another tag.
  static const TPelObjRef& NoObject();
  void FreeHeap();

  EType mType = kEmpty;
  union {
    bool boolean;
    int32_t integer;
    double number;
    int32_t xy[2];
  } mSlot{.number = 0.0};
  // The rect's width and height.
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  void* mHeap = nullptr;
};
