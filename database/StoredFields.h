// Visiting the stored value of a field with its type: the project readers and
// writers reach a field's value through VisitStoredField, which looks up the
// slot once and hands it to the visitor typed by the descriptor's kind. The
// visitor is a template argument (usually a generic lambda), so the switch on
// the kind is the only dispatch; there is no virtual call on the load path.
#pragma once

#include <cstdint>

#include "database/FieldDescriptor.h"
#include "database/FieldKinds.h"
#include "database/FieldValue.h"
#include "database/PellucineObject.h"

// The value type a slot of each kind holds; kinds outside PEL_FIELD_KINDS
// have none (void).
template <int32_t Kind>
struct TFieldValueOf {
  using Type = void;
};
#define PEL_FIELD_VALUE_OF(Kind, ValueType) \
  template <>                               \
  struct TFieldValueOf<Kind> {              \
    using Type = ValueType;                 \
  };
PEL_FIELD_VALUE_OF(eFieldBool, bool)
PEL_FIELD_VALUE_OF(eFieldInt, int32_t)
PEL_FIELD_VALUE_OF(eFieldString, TCompactString)
PEL_FIELD_VALUE_OF(eFieldPath, TCompactString)
PEL_FIELD_VALUE_OF(eFieldFloat, float)
PEL_FIELD_VALUE_OF(eFieldRectList, TRectList)
PEL_FIELD_VALUE_OF(eFieldSpriteList, TSpriteList)
PEL_FIELD_VALUE_OF(eFieldPointList, TPointList)
PEL_FIELD_VALUE_OF(eFieldStringList, TStringList)
PEL_FIELD_VALUE_OF(eFieldIntList, TIntList)
PEL_FIELD_VALUE_OF(eFieldPathList, TStringList)
PEL_FIELD_VALUE_OF(eFieldFloatList, TFloatList)
PEL_FIELD_VALUE_OF(eFieldPoint, TPoint)
PEL_FIELD_VALUE_OF(eFieldRect, TRect)
PEL_FIELD_VALUE_OF(eFieldSprite, TSprite)
PEL_FIELD_VALUE_OF(eFieldLink, TLinkValue)
PEL_FIELD_VALUE_OF(eFieldLinkList, TLinkList)
PEL_FIELD_VALUE_OF(eFieldTextLanguageList, TTextLanguageList)
PEL_FIELD_VALUE_OF(eFieldBoolList, TBoolList)
#undef PEL_FIELD_VALUE_OF

// The value of one field inside one object, typed by the kind; null when the
// object keeps no storage for the field. kKind is -1 for a descriptor whose
// kind is none of the list (its value is then untyped).
template <int32_t Kind>
struct TFieldSlot {
  using Value = typename TFieldValueOf<Kind>::Type;
  static constexpr int32_t kKind = Kind;
  Value* value = nullptr;
  explicit operator bool() const { return value != nullptr; }
};

// Calls visitor(d, TFieldSlot<kind>) with the slot of the field `d` describes
// in `object` (a null object gives a null slot, for data that is read past).
// The slot is writable: readers fill it, and the writers normalise paths in
// place before writing them.
template <class Visitor>
inline void VisitStoredField(const TPellucineObject* object, const TFieldDescriptor& d, Visitor&& visitor) {
  void* raw = object ? object->GetFieldAddress(d) : nullptr;
  switch (d.GetKind()) {
#define PEL_VISIT_KIND(Name, number)                                          \
  case eField##Name:                                                          \
    visitor(d, TFieldSlot<eField##Name>{static_cast<TFieldValueOf<eField##Name>::Type*>(raw)}); \
    return;
    PEL_FIELD_KINDS(PEL_VISIT_KIND)
#undef PEL_VISIT_KIND
    default:
      visitor(d, TFieldSlot<-1>{raw});
      return;
  }
}
