// The fields of an action part that the per-frame pass reads of every
// waiting action, bound when the action's part list is read (see
// database/DirectField.h). Main thread only.
#pragma once

#include <cstdint>

#include "database/DirectField.h"
#include "database/FieldIds.h"
#include "database/Link.h"
#include "database/PellucineObject.h"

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
