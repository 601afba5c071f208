// Started and stopped animations of an entity's run-time object.
#include "scene/animation/OwnerAnimations.h"

#include <algorithm>
#include <utility>

#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"

void NoteAnimationStarted(TEntity entity, const TPelObjRef& own, TGAnimation* animation, TGAnimation*& current,
                          std::vector<TOwnedAnimation*>& others) {
  if (!animation) return;
  ERegistry& registry = GetRegistry();
  if (own.IsSameAs(animation->GetAnimationObject().Get())) {
    // Hiding can lead to the stopped hook and its script, so `current` is emptied before the call;
    // code reached from there no longer meets the outgoing animation as the current one.
    if (current && current != animation)
      HideAnimationForOwner(std::exchange(current, nullptr), static_cast<int32_t>(entity));
    current = animation;
    registry.Emplace<RAnimation>(entity, RAnimation{animation});
  } else {
    TOwnedAnimation* owned = animation;
    // A repeated report for the same animation adds no second entry.
    if (std::find(others.begin(), others.end(), owned) == others.end()) others.push_back(owned);
    // The record points at the caller's vector, so the vector must keep its address while the
    // record exists.
    registry.Emplace<RAnimations>(entity, RAnimations{&others});
  }
  if (!registry.Has<ERenderable>(entity)) registry.Emplace<ERenderable>(entity);
}

void NoteAnimationStopped(TEntity entity, TGAnimation* animation, TGAnimation*& current,
                          std::vector<TOwnedAnimation*>& others) {
  ERegistry& registry = GetRegistry();
  if (animation == current) {
    current = nullptr;
    registry.Remove<RAnimation>(entity);
  }
  TOwnedAnimation* owned = animation;
  others.erase(std::remove(others.begin(), others.end(), owned), others.end());
  // The record goes with the last further animation, so it does not point at an empty list.
  if (others.empty()) registry.Remove<RAnimations>(entity);
}
