// Direct access to one field of one object for per-frame paths: the address
// of the field's slot is looked up once and every read (or write) then goes
// to the stored value itself. Reads stay live: a write made in any way, with
// or without notification, is seen by the next read, and an emptied object
// (deleted meanwhile) reads as the typed getters answer for it. A field
// without a slot of its kind, or one of an older data version (its external
// block may be replaced), is not bound: the getter answers.
//
// The slot address stays valid while the object lives: an object's values
// sit in the allocation made with it, which never moves. Holders keep a
// reference to the object.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/Link.h"
#include "database/PellucineObject.h"

template <typename T>
class TDirectField {
 public:
  void Bind(const TPellucineObject& object, int32_t fieldId, int32_t kind) {
    mSlot = nullptr;
    const TTypeGroup* group = object.GetTypeGroup();
    const TFieldDescriptor* d = group ? group->FindField(fieldId) : nullptr;
    if (d && d->GetKind() == kind && !d->IsExternal()) mSlot = static_cast<T*>(object.GetFieldAddress(*d));
  }
  void Reset() { mSlot = nullptr; }
  // The slot, null when the getter answers.
  const T* Slot() const { return mSlot; }
  // For a holder that also writes the value itself (silently).
  T* MutableSlot() const { return mSlot; }

 private:
  T* mSlot = nullptr;
};

// `object` is the object the field was bound to.
inline int32_t ReadInt(const TPellucineObject& object, const TDirectField<int32_t>& field, int32_t fieldId) {
  if (object.IsEmpty()) return -1;
  const int32_t* slot = field.Slot();
  return slot ? *slot : object.GetInt(fieldId);
}
inline int32_t ReadLinkCount(const TPellucineObject& object, const TDirectField<TLinkList>& field, int32_t fieldId) {
  const TLinkList* slot = field.Slot();
  return slot && !object.IsEmpty() ? static_cast<int32_t>(slot->size()) : object.GetLinkCount(fieldId);
}
inline bool ReadBool(const TPellucineObject& object, const TDirectField<bool>& field, int32_t fieldId) {
  if (object.IsEmpty()) return false;
  const bool* slot = field.Slot();
  return slot ? *slot : object.GetBool(fieldId);
}

// Room for `count` entries in a link list, so that a writer that knows about
// how many it will append grows the list once; the value and the object are
// unchanged (nothing for a field without a slot of its kind).
inline void ReserveLinks(TPellucineObject& object, int32_t fieldId, size_t count) {
  TDirectField<TLinkList> field;
  field.Bind(object, fieldId, eFieldLinkList);
  if (TLinkList* list = field.MutableSlot()) list->reserve(count);
}
