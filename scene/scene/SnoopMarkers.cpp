/*
 * Runs one fade shared by all snoop markers. Show sets its direction, start and length and creates
 * the RSnoop records when fading in; Update turns the elapsed time into one alpha for all records
 * and removes them after a fade out has reached its target. No objects are kept between calls, so
 * the caller passes the current ones each time.
 */
#include "scene/scene/SnoopMarkers.h"

#include <algorithm>
#include <vector>

#include "database/FieldIds.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/Object.h"
#include "scene/registry/Registry.h"

// Resets the fade's fields only; RSnoop records in the registry are not touched.
void TSnoopMarkers::Reset() { *this = TSnoopMarkers(); }

void TSnoopMarkers::Show(bool show, int32_t duration, std::span<const std::unique_ptr<TObject>> objects) {
  // Measured against the old duration, so it must be taken before mDuration is overwritten. A
  // duration of 0 counts as finished.
  const float progress = mDuration != 0 ? static_cast<float>(mElapsed) / static_cast<float>(mDuration) : 1.0f;
  // A fade reversed half-way starts from where it stood.
  const bool reversing = mElapsed < mDuration;
  if (!show) {
    if (mState != kFadingIn && mState != kShown) return;
    mStart = 1.0f;
    mTarget = 0.0f;
    mDuration = duration;
    if (mState == kFadingIn && reversing) {
      // A fade in of 400 ms stopped after 100 stands at 0.25; hiding over 200 ms then starts at
      // 0.25 and takes 50 ms.
      mStart = progress;
      mDuration = static_cast<int32_t>(static_cast<float>(duration) * progress);
    }
    mState = kFadingOut;
    mElapsed = 0;
    return;
  }
  if (mState != kHidden && mState != kFadingOut) return;
  mStart = 0.0f;
  mTarget = 1.0f;
  mDuration = duration;
  if (mState == kFadingOut && reversing) {
    // A full fade out stopped after a quarter stands at 0.75, and the missing 0.25 takes a quarter
    // of the new duration.
    mStart = 1.0f - progress;
    mDuration = static_cast<int32_t>(static_cast<float>(duration) * progress);
  }
  mState = kFadingIn;
  mElapsed = 0;
  AddMarkers(objects);
}

void TSnoopMarkers::Update(int32_t elapsed, std::span<const std::unique_ptr<TObject>> objects) {
  // If a fade in is turned round before its first Update, mValue is still 0 and equals the new
  // target, so the markers go at once.
  if (mValue != mTarget) {
    mElapsed += elapsed;
    if (mDuration != 0 && mElapsed < mDuration) {
      mValue = static_cast<float>(mElapsed) / static_cast<float>(mDuration) * (mTarget - mStart) + mStart;
    } else {
      // Assigned exactly, because the comparison above ends the fade only on equality.
      mValue = mTarget;
    }
    const float value = mValue;
    GetRegistry().GetPool<RSnoop>().Each([value](TEntity, RSnoop& snoop) { snoop.alpha = value; });
    return;
  }
  if (mState == kFadingOut) {
    RemoveMarkers(objects);
    mState = kHidden;
  } else if (mState == kFadingIn) {
    mState = kShown;
  }
}

void TSnoopMarkers::AddMarkers(std::span<const std::unique_ptr<TObject>> objects) {
  ERegistry& registry = GetRegistry();
  for (const std::unique_ptr<TObject>& object : objects) {
    if (!object) continue;
    const TPelObjRef animation = object->GetObject().GetLinkedObject(fid::ObjectSnoopAnimation);
    const TEntity entity = object->Entity();
    // Objects still marked from an interrupted fade out keep their record.
    if (animation.IsEmpty() || registry.Has<RSnoop>(entity)) continue;
    TGAnimation* shown = ShowAnimation(animation, static_cast<int32_t>(entity), false, 100.0f, -1);
    if (!shown) continue;  // no frames: nothing to mark with
    registry.Emplace<RSnoop>(entity, RSnoop{0.0f, *object->GetObject().GetPoint(fid::ObjectSnoopAnimationPos), shown});
  }
}

void TSnoopMarkers::RemoveMarkers(std::span<const std::unique_ptr<TObject>> objects) {
  ERegistry& registry = GetRegistry();
  for (const std::unique_ptr<TObject>& object : objects) {
    if (!object) continue;
    const TEntity entity = object->Entity();
    if (!registry.Has<RSnoop>(entity)) continue;
    // Read now, as the record is gone after the removal.
    const TOwnedAnimation* marker = registry.Get<RSnoop>(entity).animation;
    // The record's removal takes the entity off the animation's owners.
    registry.Remove<RSnoop>(entity);
    TGAnimation* running = FindRunningAnimation(object->GetObject().GetLinkedObject(fid::ObjectSnoopAnimation));
    // Only the very animation the marker showed is dealt with, not another one now running for the
    // same object.
    if (!running || static_cast<const TOwnedAnimation*>(running) != marker) continue;
    const std::vector<TOwnedAnimation*>& others = object->GetOtherAnimations();
    const bool ownToo = object->GetCurrentAnimation() == running ||
                        std::find(others.begin(), others.end(), marker) != others.end();
    std::vector<uint32_t>& owners = running->GetOwners();
    if (ownToo) {
      // The object shows it as well: it stays the animation's owner.
      if (std::find(owners.begin(), owners.end(), entity) == owners.end()) owners.push_back(entity);
    } else if (owners.empty()) {
      // Hidden only when no owner is left; otherwise it runs on for the others.
      HideAnimationForOwner(running, static_cast<int32_t>(entity));
    }
  }
}
