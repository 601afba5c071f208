// Direct reads of the few fields the per-frame pass reads of every waiting
// action: the address of each field's slot in its object is looked up once
// (when the action's part list is read, or when the run starts) and every
// read then loads the stored value itself. The reads stay live: a write made
// in any way, with or without notification, is seen by the next read, and an
// emptied object (deleted meanwhile) reads as the typed getters answer for
// it. A field without an inline slot of its kind takes the getter.
//
// The slot addresses stay valid while the object lives: an object's values
// sit in the allocation made with it, which never moves. Holders keep a
// reference to the object (the run's part list, the run's ActiveAction).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "database/FieldIds.h"
#include "database/Link.h"
#include "database/PellucineObject.h"

// One field of one object.
template <typename T>
class TDirectField {
 public:
  void Bind(const TPellucineObject& object, int32_t fieldId, int32_t kind) {
    mSlot = nullptr;
    const TTypeGroup* group = object.GetTypeGroup();
    const TFieldDescriptor* d = group ? group->FindField(fieldId) : nullptr;
    // External fields live in a block that may be replaced: not kept.
    if (d && d->GetKind() == kind && !d->IsExternal()) mSlot = static_cast<const T*>(object.GetFieldAddress(*d));
  }
  void Reset() { mSlot = nullptr; }
  // The slot, null when the getter answers.
  const T* Slot() const { return mSlot; }

 private:
  const T* mSlot = nullptr;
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

// The fields of one action part that the interpreter and the waiting
// commands read on every frame.
class TPartFields {
 public:
  explicit TPartFields(TPellucineObject& part) : mPart(&part) {
    mCommand.Bind(part, fid::ActionPartCommand, eFieldInt);
    mDisabled.Bind(part, fid::ActionPartDisabled, eFieldBool);
    mInt.Bind(part, fid::ActionPartInt, eFieldInt);
    mAltInt.Bind(part, fid::ActionPartAltInt, eFieldInt);
    mAltInt2.Bind(part, fid::ActionPartAltInt2, eFieldInt);
    mLink.Bind(part, fid::ActionPartLink, eFieldLink);
  }

  TPellucineObject& Part() const { return *mPart; }

  int32_t Command() const { return ReadInt(*mPart, mCommand, fid::ActionPartCommand); }
  bool Disabled() const { return ReadBool(*mPart, mDisabled, fid::ActionPartDisabled); }
  int32_t Int() const { return ReadInt(*mPart, mInt, fid::ActionPartInt); }
  int32_t AltInt() const { return ReadInt(*mPart, mAltInt, fid::ActionPartAltInt); }
  int32_t AltInt2() const { return ReadInt(*mPart, mAltInt2, fid::ActionPartAltInt2); }
  // The object in Link as GetLinkedObject answers it; an empty link is
  // answered without the database's lookup.
  TPellucineObject* LinkedObject() const {
    const TLinkValue* value = mLink.Slot();
    if (value && !mPart->IsEmpty() && !value->IsAny() && value->link.IsEmpty()) return nullptr;
    return mPart->GetLinkedObject(fid::ActionPartLink);
  }

 private:
  TPellucineObject* mPart;  // held by the run's part list
  TDirectField<int32_t> mCommand;
  TDirectField<bool> mDisabled;
  TDirectField<int32_t> mInt;
  TDirectField<int32_t> mAltInt;
  TDirectField<int32_t> mAltInt2;
  TDirectField<TLinkValue> mLink;
};
