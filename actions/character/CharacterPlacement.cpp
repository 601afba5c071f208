// Talking with lip sync (the character as a running text's speaker), idle
// animations with their random delays, placing on a scene and taking off
// it, comments for commands, and the character brought in line with its
// data at game load and after a savegame was loaded.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "actions/character/Character.h"
#include "actions/runtime/ActionShellService.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/SharedSetters.h"
#include "scene/text/SText.h"

namespace {

// Connects the character to speech, idle behaviour, scene changes and stored data. A running text
// talks to TSpeaker, which forwards to the owning character; there the talking state is set and
// RefreshAnimation does the rest. Placing and restoring follow one order: position and way system
// come first, then what depends on them, such as walking, action areas and the animation. Both
// empty mActionAreas before the areas are looked up again, so areas at the new position count as
// newly entered.
TPelObjRef GameOf(const TPelObjRef& object) {
  return object.GetDatabase() ? object.GetDatabase()->GetGame() : TPelObjRef();
}

// The command is the group's command, or one of the buttons of the command
// group the group's command is.
bool GroupTakes(const CommentGroup& group, const TPelObjRef& command) {
  if (group.command == command) return true;
  const int32_t type = group.command.GetInt(fid::ButtonType);
  if (type != 5 && type != 6) return false;
  TPellucineObjectList members;
  group.command.GetLinks(fid::ButtonGroup, true, members);
  for (TPellucineObject* raw : members)
    if (TPelObjRef::FromPointer(raw) == command) return true;
  return false;
}

}  // namespace

// ---- the character as a running text's speaker ----

const TPelObjRef& TGCharacter::TSpeaker::GetCharacterObject() const { return mOwner.GetCharacterObject(); }
TEntity TGCharacter::TSpeaker::GetEntity() const { return mOwner.entity; }
TPoint TGCharacter::TSpeaker::GetPosition() const { return mOwner.GetPosition(); }
TRect TGCharacter::TSpeaker::GetBoundingRect() const { return mOwner.GetBoundingRect(); }
bool TGCharacter::TSpeaker::HasSkeletonAnimation() const { return mOwner.HasSkeletonAnimation(); }
void TGCharacter::TSpeaker::StopWalking() { mOwner.StopWalking(); }
void TGCharacter::TSpeaker::StopTalkAnimation() { mOwner.StopTalkAnimation(); }
// The key's shape becomes the entry's frame, which RefreshAnimation later shows as shape + 1.
void TGCharacter::TSpeaker::StartTalkAnimation(const std::vector<LipSyncKey>& keys, int32_t soundId) {
  std::vector<TLipSyncEntry> entries;
  entries.reserve(keys.size());
  for (const LipSyncKey& key : keys) entries.push_back(TLipSyncEntry{key.time, key.shape});
  mOwner.StartTalkAnimation(std::move(entries), soundId);
}

// The lip-sync data must be in place before RefreshAnimation, which already uses it in the same
// call. If the outfit has no talk animation for the direction, the state is back at standing on
// return.
void TGCharacter::StartTalkAnimation(std::vector<TLipSyncEntry> entries, int32_t soundId) {
  mLipSync = std::move(entries);
  mSpeechSoundId = soundId;
  mLipSyncIndex = 0;
  mState = eStateTalking;
  RefreshAnimation();
}

// The end of a line ends the talking only: a walk or a turn the player
// started while the line ran goes on (standing would stop it half-way and
// drop the command waiting at its end).
void TGCharacter::StopTalkAnimation() {
  if (mState != eStateTalking) return;
  mState = eStateStanding;
  RefreshAnimation();
}

// ---- idle animations ----

void TGCharacter::ResetRandomAnimationTimer() {
  int32_t max = mCurrentOutfit.GetInt(fid::OutfitRandomMaxTime);
  int32_t min = mCurrentOutfit.GetInt(fid::OutfitRandomMinTime);
  // Times below 1 count as not set and get 30 and 10 seconds.
  if (max < 1) max = 30000;
  if (min < 1) min = 10000;
  // Below the minimum the span is negative: the delays lie above it, up to
  // twice the minimum less the maximum, which stops at the end of the int
  // range.
  const int64_t span = int64_t{max} - min;
  // A span of 0 would divide by zero. With 10000 and 30000 the delay is 10000 to 29999; the
  // maximum itself is not reached.
  const int64_t threshold = span == 0 ? min : min + std::rand() % span;
  mIdleThreshold = static_cast<int32_t>(std::min<int64_t>(threshold, INT32_MAX));
  mIdleClock = 0;
}

void TGCharacter::PlayRandomAnimation() {
  TPellucineObjectList list;
  mCurrentOutfit.GetLinks(fid::OutfitRandomAnimations, true, list);
  if (list.IsEmpty()) return;
  // The index may be -1, may come from the script or may belong to another list, so it is tested.
  // With no standing direction, only animations that fit any direction (-1) remain.
  const int32_t standing = mDirectionIndex >= 0 && static_cast<size_t>(mDirectionIndex) < mStandingDirections.size()
                               ? mStandingDirections[static_cast<size_t>(mDirectionIndex)]
                               : -1;
  std::vector<TPelObjRef> candidates;
  for (TPellucineObject* raw : list) {
    const TPelObjRef animation = TPelObjRef::FromPointer(raw);
    const int32_t direction = animation.GetInt(fid::AnimationDirection);
    if (direction == -1 || direction == standing) candidates.push_back(animation);
  }
  if (candidates.empty()) return;
  const auto n = static_cast<size_t>(std::rand()) % candidates.size();
  // May show nothing, as PlayAnimation refuses off the current scene; the caller sets a new delay
  // either way.
  PlayAnimation(candidates[n], eRandomAnim, false, -1);
}

// ---- placing and removing ----

void TGCharacter::PlaceOnScene(const TPelObjRef& scene, TPoint position, int32_t direction) {
  // The scene link comes first because UpdateActionAreas further down looks up the areas of the
  // linked scene.
  mCharacter.SetLink(fid::CharacterScene, scene, false);
  TakePosition(position);
  mCharacter.SetPoint(fid::CharacterPosition, position, ENotifyMode::Never);
  // A direction of -1 keeps the present one. The index is worked out for the animation kind still
  // stored in the data.
  if (direction != -1) {
    mDirectionIndex = GetDirectionAnimIndex(direction, 0);
    mCharacter.SetInt(fid::CharacterDirection, direction, ENotifyMode::Never);
  }
  // Must follow the write of the position: StopWalking copies that into the destination, and an
  // old position would leave somewhere to walk to.
  StopWalking();
  mCharacter.SetInt(fid::CharacterState, mState, ENotifyMode::Never);
  // With the old animation gone RefreshAnimation finds none and chooses again, even when state and
  // direction have not changed.
  StopCharacterAnimation(eNoAnim);
  mHasWalkableArea = mWaySystem.Load(scene.GetLinkedObject(fid::SceneCurrentWaySystem));
  if (mState != eStateUnset && mState != eStateStanding) StopWalking();
  // Areas of the scene left behind get no leaving event; only areas at the new place report an
  // entry.
  mActionAreas.clear();
  UpdateActionAreas();
  RefreshAnimation();
}

void TGCharacter::RemoveFromScene() {
  const auto owner = static_cast<int32_t>(entity);
  // Both members are emptied before anything is hidden, so code that runs meanwhile does not find
  // animations about to go.
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), owner);
  for (TGAnimation* layer : std::exchange(mLayers, {})) HideAnimationForOwner(layer, owner);
  // The first entry stays, since PlayAnimation reads mKinds[0] without a test.
  mKinds.resize(1);
  mLayerRecord.clear();
  ERegistry& registry = GetRegistry();
  registry.Remove<RAnimation>(entity);
  // The component points to mLayerRecord, which has just been emptied.
  registry.Remove<RAnimations>(entity);
}

// ---- comments ----

void TGCharacter::SayComment(const TPelObjRef& command) {
  if (mCommentGroups.empty()) return;
  auto group = std::find_if(mCommentGroups.begin(), mCommentGroups.end(),
                            [&](const CommentGroup& g) { return GroupTakes(g, command); });
  // A command no group takes gets a text from the first group, which serves as the general reply.
  // A group that does match but has no texts stays silent.
  if (group == mCommentGroups.end()) group = mCommentGroups.begin();
  if (group->texts.IsEmpty()) return;
  const auto n = static_cast<size_t>(std::rand()) % group->texts.Size();
  ActionShell().ShowSpeechText(TPelObjRef::FromPointer(group->texts.At(n)), mCharacter,
                               GameOf(mCharacter).GetInt(fid::GameTextAlignment), TPelObjRef(), TPoint(0, 0));
}

// ---- in line with the data ----

void TGCharacter::ApplyCharacterData() {
  // Position, state and way system are left alone here; RestoreFromData deals with those. The
  // sound is only noted, not started.
  ChangeOutfit(mCharacter.GetLinkedObject(fid::CharacterCurrentOutfit));
  ChangeCommentSet(mCharacter.GetLinkedObject(fid::CharacterCurrentCommentSet));
  mWalkingSound = mCharacter.GetPath(fid::CharacterWalkingSound);
  mWalkingSoundSet = !mWalkingSound.empty();
  ResetRandomAnimationTimer();
  mWalkClock = 0;
}

void TGCharacter::RestoreFromData() {
  const TPelObjRef outfit = mCharacter.GetLinkedObject(fid::CharacterCurrentOutfit);
  // An unchanged outfit is not loaded again; only what depends on the restored direction and the
  // entity is renewed.
  if (outfit == mCurrentOutfit) {
    mDirectionIndex = GetDirectionAnimIndex(mCharacter.GetInt(fid::CharacterDirection), 0);
    RegisterAnimationOwnerEntity(entity);
  } else {
    ChangeOutfit(outfit);
  }
  ChangeCommentSet(mCharacter.GetLinkedObject(fid::CharacterCurrentCommentSet));
  SetActive(mCharacter.GetBool(fid::CharacterActive));
  // Position and way system have to be ready before WalkTo below, which plans the resumed walk
  // from them.
  TakePosition(*mCharacter.GetPoint(fid::CharacterPosition));
  const TPelObjRef scene = mCharacter.GetLinkedObject(fid::CharacterScene);
  mHasWalkableArea = mWaySystem.Load(scene.GetLinkedObject(fid::SceneCurrentWaySystem));
  mWaySystem.RebuildScaleTable();
  mState = mCharacter.GetInt(fid::CharacterState);
  mWalkingSound = mCharacter.GetPath(fid::CharacterWalkingSound);
  mWalkingSoundSet = !mWalkingSound.empty();
  // No sound counts as running after a load, so the next update starts it if the character is
  // walking.
  mWalkingSoundPlaying = false;
  if (mState == eStateWalking) WalkTo(*mCharacter.GetPoint(fid::CharacterDestination), false, false, false);
  // Update skips the idle test while the stored kind is eRandomAnim. If it stayed without such an
  // animation running, no idle animation would start again.
  if (mCharacter.GetInt(fid::CharacterAnimState) == eRandomAnim)
    mCharacter.SetInt(fid::CharacterAnimState, eStandingAnim, ENotifyMode::IfChanged);
  // The stored percentage is set at once, 40 giving 0.4 and 150 being held at 1.0, and the fade to
  // the destination visibility starts from there.
  GetRegistry().Get<RColor>(entity).a = std::clamp(mCharacter.GetInt(fid::CharacterVisibility), 0, 100) / 100.0f;
  FadeAlpha(entity, mCharacter.GetInt(fid::CharacterDestVisibility),
            mCharacter.GetInt(fid::CharacterTimeToDestVisibility));
  TPellucineObjectList links;
  mCharacter.GetLinks(fid::CharacterItems, false, links);
  std::vector<TPelObjRef> items;
  for (TPellucineObject* raw : links) items.push_back(TPelObjRef::FromPointer(raw));
  for (THInterface* shown : mInterfaces) ActionShell().UpdateInterfaceItems(shown, items);
  mActionAreas.clear();
  UpdateActionAreas();
  ResetRandomAnimationTimer();
}
