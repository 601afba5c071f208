// The animation a character shows: chosen from the outfit's lists by state
// and direction (with the script hook that may choose instead), replaced,
// layered over a skeleton base, stopped, and kept at the character's place
// and size.
#include <algorithm>
#include <array>
#include <utility>

#include "actions/character/Character.h"
#include "database/FieldIds.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/ArgVariant.h"
#include "scene/services/LuaHostService.h"
#include "sound/SoundInterface.h"

namespace {

// Chooses, shows, layers and removes a character's animations. RefreshAnimation drives it: when
// the state, the direction or the lack of an animation calls for it, it asks GetDirectionAnimIndex
// for an index and hands the object there to PlayAnimation. The base animation is
// mCurrentAnimation with its kind in mKinds[0]; layers lie in mLayers, the kind of layer i in
// mKinds[i + 1], so both vectors must change together. mLayerRecord repeats mLayers for the
// registry component that points to it. Hiding or showing an animation may start another one,
// which PlayAnimation checks for after both calls.
struct TCharacterDirectionHook {
  std::u16string name;
};

// The run of equal entries starting at `first`, and the one ending at
// `last`: their first index and length.
struct TRun {
  size_t first = 0;
  size_t length = 0;
};
// `first` must be a valid index. Only neighbours are compared, so equal directions have to stand
// side by side: in {0, 90, 90, 180} a start at 1 gives first 1, length 2.
TRun RunFrom(const std::vector<int32_t>& list, size_t first) {
  size_t end = first + 1;
  while (end < list.size() && list[end] == list[first]) ++end;
  return TRun{first, end - first};
}
TRun RunTo(const std::vector<int32_t>& list, size_t last) {
  size_t first = last;
  while (first > 0 && list[first - 1] == list[last]) --first;
  return TRun{first, last - first + 1};
}

// An index outside the list gives an empty reference; the sign is tested before the cast, which
// would turn -1 into a huge index.
TPelObjRef At(const TPellucineObjectList& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.Size()) return TPelObjRef();
  return TPelObjRef::FromPointer(list.At(static_cast<size_t>(index)));
}

// Needed before an index from GetDirectionAnimIndex is used: it may be -1, or whatever number the
// script returned.
bool InList(const TPellucineObjectList& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.Size();
}

}  // namespace

void SetCharacterDirectionHookName(const std::u16string& name) {
  TProcessWide<TCharacterDirectionHook>::Instance().name = name;
}

const std::u16string& GetCharacterDirectionHookName() { return TProcessWide<TCharacterDirectionHook>::Instance().name; }

// Returns an index into the direction list of kind `s` for the direction `a` in degrees, or -1
// when that list is empty. Kind 0 stands for the one stored in CharacterAnimState.
int32_t TGCharacter::GetDirectionAnimIndex(int32_t a, int32_t s) {
  if (s == 0) s = mCharacter.GetInt(fid::CharacterAnimState);
  const std::u16string& hook = GetCharacterDirectionHookName();
  if (!hook.empty()) {
    DeveloperTools().SetActiveHookName("CharacterDirectionHook");
    std::array<TArgVariant, 3> arguments;
    arguments[0].SetObjectPtr(mCharacter);
    arguments[1].SetInt(s);
    arguments[2].SetInt(a);
    std::array<TArgVariant, 1> result;
    result[0].Reset(TArgVariant::kInt);
    // A script result of -1, or a failed call, falls through to the built-in choice. Any other
    // number is returned without a range test, so callers have to test it.
    if (LuaHost().CallLuaFunction(ToUtf8(hook), arguments, result) && result[0].GetInt() != -1)
      return result[0].GetInt();
  }
  // Kinds other than talking and standing, turns for example, use the walk directions.
  const std::vector<int32_t>& list =
      s == eTalkAnim ? mTalkDirections : (s == eStandingAnim ? mStandingDirections : mWalkDirections);
  if (list.empty()) return -1;
  const size_t c = list.size();
  const size_t n = static_cast<size_t>(std::max(0, mCharacter.GetInt(fid::CharacterAnimIndex)));
  // Stops at the first entry greater than `a`, which needs an ascending list; an exact match
  // therefore lies at i - 1.
  size_t i = 0;
  while (i < c && list[i] <= a) ++i;
  TRun run;
  // Beyond the last entry the choice wraps past 360. With {0, 90, 180, 270} and 350, the way back
  // is 80 and the way on is 0 + 360 - 350 = 10, so the run at 0 wins.
  if (i == c) {
    run = a - list[c - 1] < list[0] + 360 - a ? RunTo(list, c - 1) : RunFrom(list, 0);
  } else if (i == 0) {
    // Below the first entry it wraps the other way: with 45 first, 315 last and a direction of 10,
    // 35 is less than 10 - 315 + 360 = 55, so 45 wins.
    run = list[0] - a < a - list[c - 1] + 360 ? RunFrom(list, 0) : RunTo(list, c - 1);
  } else {
    run = list[i] - a < a - list[i - 1] ? RunFrom(list, i) : RunTo(list, i - 1);
  }
  // CharacterAnimIndex picks among animations of the same direction; a number past the run falls
  // back to its first entry.
  return static_cast<int32_t>(n < run.length ? run.first + n : run.first);
}

TGAnimation* TGCharacter::PlayAnimation(const TPelObjRef& p, int32_t e, bool opposite, int32_t start) {
  if (!IsOnCurrentScene() && e != eCharacterAnim) return nullptr;
  const auto owner = static_cast<int32_t>(entity);
  const int32_t f = mKinds[0];
  bool layered = false;
  // Layers need a skeleton base that is not standing. Walking and talking combine either way
  // round, talking goes over a character animation, and a character animation goes over anything
  // but walking or another character animation. Other pairs replace the base.
  if (mCurrentAnimation && mCurrentAnimation->HasSkeleton() && f != eStandingAnim) {
    if ((f == eWalkAnim && e == eTalkAnim) || (f == eTalkAnim && e == eWalkAnim)) {
      layered = true;
    } else if (f == eCharacterAnim && e == eTalkAnim) {
      layered = true;
      mCharacter.SetInt(fid::CharacterAnimState, eTalkAnim, ENotifyMode::Never);
    } else if (e == eCharacterAnim && f != eWalkAnim && f != eCharacterAnim) {
      layered = true;
    }
  }
  if (!layered) {
    if (mState == eStateWalking && e != eWalkAnim && e != kTurnAnim) StopWalking();
    if (mCurrentAnimation) {
      // The member is emptied before hiding, so if it is set again afterwards, hiding has started
      // another animation. That one is kept and returned instead of being overwritten.
      HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), owner);
      if (mCurrentAnimation) return mCurrentAnimation;
      GetRegistry().Remove<RAnimation>(entity);
    }
    // State, previous state and direction are made to agree, so that RefreshAnimation sees nothing
    // due and does not replace the character animation with a standing one.
    if (e == eCharacterAnim) {
      mState = eStateStanding;
      mPreviousState = eStateStanding;
      mLastDirection = mCharacter.GetInt(fid::CharacterDirection);
    }
  }
  TPelObjRef animation = p;
  animation.SetPoint(fid::AnimationPosition, mPosition, ENotifyMode::IfChanged);
  int32_t startFrame = -1;
  // A walk that follows a walk can go on at the frame the last one had reached, so the legs do not
  // jump when the direction changes.
  if (f == eWalkAnim && e == eWalkAnim && mCharacter.GetBool(fid::CharacterHarmonizeWalkAnimations)) {
    startFrame = mLastWalkFrame;
  } else if (e == kTurnAnim) {
    startFrame = start;
  }
  TGAnimation* result = ShowAnimation(p, owner, opposite, mCharacter.GetFloat(fid::CharacterSize), startFrame);
  // Showing may also have made another animation current; then the new one gives way and the
  // caller gets null.
  if (!layered && mCurrentAnimation) {
    HideAnimationForOwner(result, owner);
    return nullptr;
  }
  if (IsOnCurrentScene()) SyncAnimation();
  // StopWalking changes the state only while walking. For the states let through here it resets
  // the destination to the position and, unless a command is pending, forgets the object or
  // character walked to.
  if (mState < eStateStanding || mState > eStateTurning || mState == eStateTalking) StopWalking();
  if (layered) {
    if (result) {
      mLayers.push_back(result);
      mKinds.push_back(e);
      mLayerRecord.assign(mLayers.begin(), mLayers.end());
      GetRegistry().Emplace<RAnimations>(entity, RAnimations{&mLayerRecord});
    }
  } else {
    if (result) {
      mCharacter.SetInt(fid::CharacterAnimState, e, ENotifyMode::Never);
      mKinds[0] = e;
    }
    mCurrentAnimation = result;
    SetRenderedAnimation(result);
  }
  if (e == eCharacterAnim) mPreviousState = mState;
  return result;
}

// With a skeleton base, `k` names the one animation to stop, and eNoAnim stops the base and its
// layers. Without a skeleton the current animation is stopped whatever `k` is.
void TGCharacter::StopCharacterAnimation(int32_t k) {
  const auto owner = static_cast<int32_t>(entity);
  ERegistry& registry = GetRegistry();
  mIdleClock = 0;
  auto dropLayer = [&](size_t i) {
    HideAnimationForOwner(mLayers[i], owner);
    mLayers.erase(mLayers.begin() + static_cast<std::ptrdiff_t>(i));
    mKinds.erase(mKinds.begin() + static_cast<std::ptrdiff_t>(i + 1));
    mLayerRecord.assign(mLayers.begin(), mLayers.end());
  };
  if (mCurrentAnimation && mCurrentAnimation->HasSkeleton()) {
    if (k == eNoAnim) {
      while (!mLayers.empty()) dropLayer(mLayers.size() - 1);
    } else if (k == mKinds[0]) {
      HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), owner);
      // When the base stops, the oldest layer takes its place and its kind moves to mKinds[0]:
      // kinds {walk, talk} become {talk}. The early return keeps CharacterAnimState from being set
      // to eNoAnim.
      if (!mLayers.empty()) {
        mCurrentAnimation = mLayers.front();
        mKinds[0] = mKinds[1];
        mLayers.erase(mLayers.begin());
        mKinds.erase(mKinds.begin() + 1);
        mLayerRecord.assign(mLayers.begin(), mLayers.end());
        SetRenderedAnimation(mCurrentAnimation);
        return;
      }
      registry.Remove<RAnimation>(entity);
    } else {
      for (size_t i = 0; i < mLayers.size(); ++i) {
        if (mKinds[i + 1] != k) continue;
        dropLayer(i);
        break;
      }
      return;
    }
  }
  if (mCurrentAnimation && !mCurrentAnimation->GetAnimationObject().IsEmpty()) HideCurrentAnimation();
  if (!mCurrentAnimation) mCharacter.SetInt(fid::CharacterAnimState, eNoAnim, ENotifyMode::Never);
}

void TGCharacter::RefreshAnimation() {
  const bool onScene = IsOnCurrentScene();
  const int32_t direction = mCharacter.GetInt(fid::CharacterDirection);
  const bool due = mState != mPreviousState || !mCurrentAnimation ||
                   (direction != mLastDirection && mKinds[0] != eCharacterAnim) ||
                   (mState == eStateWalking && mDirectControl);
  if (onScene && due) {
    // Written without notification, since a notified standing state would come back through
    // OnFieldChanged and call StopWalking.
    mCharacter.SetInt(fid::CharacterState, mState, ENotifyMode::Never);
    if (mPreviousState == eStateTalking) {
      mLipSync.clear();
      mSpeechSoundId = -1;
    }
    // Runs before the switch, so the animation is chosen for the state the command leaves behind.
    if (mDestinationPending && mPreviousState == eStateTurning && mState != eStateTurning) RunPendingDestination();
    bool ended = false;
    switch (mState) {
      case eStateTurning:
        // A turn without an animation is over; the state is settled by whether a destination
        // remains, and the method runs again for it.
        if (!mCurrentAnimation) {
          mState = *mCharacter.GetPoint(fid::CharacterDestination) == *mCharacter.GetPoint(fid::CharacterPosition)
                       ? eStateStanding
                       : eStateWalking;
          RefreshAnimation();
        }
        break;
      case eStateStanding:
        mDirectionIndex = GetDirectionAnimIndex(direction, eStandingAnim);
        if (InList(mStandingAnimations, mDirectionIndex))
          PlayAnimation(At(mStandingAnimations, mDirectionIndex), eStandingAnim, false, -1);
        break;
      case eStateWalking: {
        if (mPreviousState != eStateWalking) mWalkClock = 0;
        const int32_t d = GetDirectionAnimIndex(direction, eWalkAnim);
        // Under direct control a running walk animation is exchanged only when the same index came
        // up three passes in a row, so a direction that flickers between two entries does not
        // restart it each time.
        const bool choose = !mDirectControl || (d == mLastWalkIndex && d == mPreviousWalkIndex) || !mCurrentAnimation;
        if (choose && InList(mWalkAnimations, d)) {
          const TPelObjRef walk = At(mWalkAnimations, d);
          if (!mCurrentAnimation || mCurrentAnimation->GetAnimationObject().GetIdLink().IsDifferent(walk.GetIdLink())) {
            if (!(mCurrentAnimation && mCurrentAnimation->HasSkeleton())) StopCharacterAnimation(eNoAnim);
            PlayAnimation(walk, eWalkAnim, false, -1);
            // Set after PlayAnimation, which may still need the old frame as its start.
            mLastWalkFrame = 0;
          }
        }
        mPreviousWalkIndex = mLastWalkIndex;
        mLastWalkIndex = d;
        break;
      }
      case eStateTalking: {
        mWalkClock = 0;
        const int32_t d = GetDirectionAnimIndex(direction, eTalkAnim);
        if (InList(mTalkAnimations, d)) {
          PlayAnimation(At(mTalkAnimations, d), eTalkAnim, false, -1);
        } else {
          // Without a talk animation for this direction the character stands. The previous state
          // stays talking, so the next pass is due and clears the lip sync; the early return
          // protects that value.
          mPreviousState = eStateTalking;
          mState = eStateStanding;
          ended = true;
        }
        break;
      }
      default:
        break;
    }
    if (ended) return;
    mPreviousState = mState;
    mLastDirection = mCharacter.GetInt(fid::CharacterDirection);
  }
  if (!mLipSync.empty() && mSpeechSoundId != -1) {
    // At most one key is passed per call: with keys at 0, 0.2 and 0.4 seconds and the sound at 450
    // ms, the index goes to 1 now and to 2 on the next call.
    if (static_cast<size_t>(mLipSyncIndex) + 1 < mLipSync.size()) {
      const int32_t ms = SoundInterface().GetSoundItemOffset(mSpeechSoundId);
      if (static_cast<float>(ms) / 1000.0f >= mLipSync[static_cast<size_t>(mLipSyncIndex) + 1].time) ++mLipSyncIndex;
    }
    if (mCurrentAnimation) {
      TPelObjRef animation = mCurrentAnimation->GetActiveObject();
      // First and last frame are set to the same number, which holds the animation on one mouth
      // shape: an entry of 3 gives 4 for both.
      const int32_t frame = mLipSync[static_cast<size_t>(std::max(0, mLipSyncIndex))].frame + 1;
      animation.SetInt(fid::AnimationFirstFrame, frame, ENotifyMode::IfChanged);
      animation.SetInt(fid::AnimationLastFrame, frame, ENotifyMode::IfChanged);
      mCurrentAnimation->StepFrame(false);
    }
  }
  SyncAnimation();
}

void TGCharacter::SyncAnimation() {
  if (!mCurrentAnimation) return;
  if (!mCurrentAnimation->HasValidSpriteIndex() && !mCurrentAnimation->HasModel() &&
      !mCurrentAnimation->HasSkeleton())
    return;
  mCurrentAnimation->SetPositionAndSize(mPosition, mCharacter.GetFloat(fid::CharacterSize));
}

void TGCharacter::SyncAnimationOnScene() {
  if (IsOnCurrentScene()) SyncAnimation();
}

void TGCharacter::ClearOutfitAnimations() {
  // Playing stops before the lists are emptied, as the running animation may come from them. Each
  // list and its directions are cleared together because they share indices.
  StopCharacterAnimation(eNoAnim);
  mWalkAnimations.Clear();
  mTalkAnimations.Clear();
  mStandingAnimations.Clear();
  mTurnAnimations.Clear();
  mWalkDirections.clear();
  mTalkDirections.clear();
  mStandingDirections.clear();
  mTurnPairs.clear();
  mFullTurnAnimation.Reset();
}

void TGCharacter::PreloadOutfitAnimations() {
  for (const TPellucineObjectList* list : {&mWalkAnimations, &mTalkAnimations, &mStandingAnimations})
    for (TPellucineObject* raw : *list) PreloadAnimation(TPelObjRef::FromPointer(raw));
}

void TGCharacter::UnloadOutfitAnimations() {
  // While the animations are unloaded the state reads as unset; the old one is put back
  // afterwards.
  const int32_t state = std::exchange(mState, eStateUnset);
  for (const TPellucineObjectList* list : {&mWalkAnimations, &mTalkAnimations, &mStandingAnimations})
    for (TPellucineObject* raw : *list) UnloadAnimation(TPelObjRef::FromPointer(raw));
  mState = state;
}
