// The run-time character: construction and destruction, its records and
// events, the outfit and comment-set changes and the small queries.
#include "actions/character/Character.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/AnimationBounds.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SharedSetters.h"
#include "scene/scene/SceneActionArea.h"
#include "scene/services/BehaviourList.h"
#include "scene/services/ScriptRuntimeService.h"
#include "sound/SoundInterface.h"

namespace {

constexpr TTransformFields kTransformFields{-1, -1, -1, -1, -1, fid::CharacterShaderSet};

// The cast holds because the constructor registers the three functions below under TGCharacter's
// own listener kind.
TGCharacter* Listener(EComponent* listener) { return static_cast<TGCharacter*>(listener); }

void AnimationStarted(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStarted(static_cast<const AnimationStartedEvent*>(payload)->animation);
}
void AnimationStopped(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationEnded(static_cast<const AnimationStoppedEvent*>(payload)->animation);
}
void FixedStep(EComponent* listener, const void*) { Listener(listener)->OnFixedStep(); }

template <typename T>
void AddTag(ERegistry& registry, TEntity entity) {
  // Tags are added only when absent, so callers such as SetActive may repeat a call without
  // emplacing the same tag twice.
  if (!registry.Has<T>(entity)) registry.Emplace<T>(entity);
}

// The Animations of a link list of the outfit, by order number, with their
// AnimationDirection; each written to move with the character and loop
// without end.
void LoadDirectionList(const TPelObjRef& outfit, int32_t field, TPellucineObjectList& animations,
                       std::vector<int32_t>& directions) {
  TPellucineObjectList links;
  outfit.GetLinks(field, true, links);
  for (TPellucineObject* raw : links) {
    TPelObjRef animation = TPelObjRef::FromPointer(raw);
    // One direction is pushed for each link in the same pass as its animation, so that one index
    // can serve both lists.
    directions.push_back(animation.GetInt(fid::AnimationDirection));
    animation.SetBool(fid::AnimationMove, true, ENotifyMode::IfChanged);
    animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::IfChanged);
    animations.Add(raw);
  }
}

}  // namespace

// Stays within 0..359 for input in that range: 90 gives 270, 180 gives 0 and 270 gives 90.
int32_t OppositeDirection(int32_t a) { return a >= 180 ? a - 180 : a + 180; }

// Builds the entity's records first, then subscribes to its events, and last takes the starting
// state and position from the data. The object is stored once under each interface type, because a
// pass looks it up by that exact pointer type.
TGCharacter::TGCharacter(const TPelObjRef& character, const TPelObjRef& scene) : mCharacter(character) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  registry.Emplace<RTransform>(entity);
  registry.Emplace<RAlphaField>(entity, RAlphaField{fid::CharacterVisibility});
  registry.Emplace<EInteractable>(entity);
  registry.Emplace<EInteractWithAnimation>(entity);
  registry.Emplace<TGCharacter*>(entity, this);
  registry.Emplace<TGWaySystem*>(entity, &mWaySystem);
  registry.Emplace<TSceneCharacter*>(entity, this);
  registry.Emplace<TSceneWaySystem*>(entity, this);
  registry.Emplace<TInteractionCharacter*>(entity, this);
  registry.Emplace<EWalkPosition>(entity);
  // No animation is shown yet, so this only decides whether the entity starts with the EActive
  // tag.
  if (mCharacter.GetBool(fid::CharacterActive)) SetActive(true);
  registry.Emplace<RLightmapAffected>(entity);

  const uint32_t kind = ListenerKind<TGCharacter>();
  registry.SetPointer(kind, EventKind<AnimationStartedEvent>(), AnimationStarted);
  registry.SetPointer(kind, EventKind<AnimationStoppedEvent>(), AnimationStopped);
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(), FixedStep);
  Subscribe(kind);

  ApplyShaderSet();
  registry.Emplace<RColor>(entity, RColor{1.0f, 1.0f, 1.0f, 1.0f});
  registry.Emplace<TPellucineObject*>(entity, mCharacter.Get());

  // Standing and no animation match the initial values of mState and mKinds, so data and cache
  // start out in agreement.
  mCharacter.SetInt(fid::CharacterState, eStateStanding, ENotifyMode::Never);
  mCharacter.SetLink(fid::CharacterScene, scene, false);
  mCharacter.SetInt(fid::CharacterAnimState, eNoAnim, ENotifyMode::Never);
  mPosition = *mCharacter.GetPoint(fid::CharacterPosition);
  mWalkX = static_cast<float>(mPosition.x);
  mWalkY = static_cast<float>(mPosition.y);
  registry.Get<EWalkPosition>(entity).position = mPosition;
  // The draw order is the y coordinate: a character at y 400 gets order 400. TakePosition keeps
  // the same rule for later positions.
  registry.Get<EParent>(entity).order = static_cast<float>(mPosition.y);
}

// Everything that points back at the character goes before its entity: the
// animations it shows forget it as their owner, and the entity, whose
// records point at this object and its way system, is destroyed last.
TGCharacter::~TGCharacter() {
  DestroyBehaviours(mBehaviours);
  StopWalkingSound();
  const auto owner = static_cast<int32_t>(entity);
  // The exchange empties mLayers before the first layer is hidden, so a call back into the
  // character during the loop finds no layers left to match. The current animation is handled the
  // same way.
  for (TGAnimation* layer : std::exchange(mLayers, {})) HideAnimationForOwner(layer, owner);
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), owner);
  ClearOutfitAnimations();
  mInterfaces.clear();
  mCommentGroups.clear();
  GetRegistry().DestroyEntity(entity);
}

TPelObjRef TGCharacter::GetCurrentAnimationObject() const {
  return mCurrentAnimation ? mCurrentAnimation->GetAnimationObject() : TPelObjRef();
}

TRect TGCharacter::GetBoundingRect() const { return GetAnimationBounds(entity); }

int32_t TGCharacter::GetRenderDirection() const {
  // During a model's turn the field does not give the angle to draw, so the turn's own
  // mModelDirection is used. In other states, and for animations without a model,
  // CharacterDirection counts.
  if (mState == eStateTurning && mCurrentAnimation && mCurrentAnimation->HasModel()) return mModelDirection;
  return mCharacter.GetInt(fid::CharacterDirection);
}

bool TGCharacter::HasSkeletonAnimation() const { return mCurrentAnimation && mCurrentAnimation->HasSkeleton(); }

bool TGCharacter::IsInCharacterAnimation() const {
  return mCharacter.GetInt(fid::CharacterAnimState) == eCharacterAnim;
}

bool TGCharacter::IsOnCurrentScene() const {
  const TPelObjRef scene = mCharacter.GetLinkedObject(fid::CharacterScene);
  // An empty scene is refused before the comparison, so a character without a scene does not count
  // as present when the game has no current scene either.
  if (scene.IsEmpty() || !mCharacter.GetDatabase()) return false;
  return scene == mCharacter.GetDatabase()->GetGame().GetLinkedObject(fid::GameCurrentScene);
}

void TGCharacter::UpdateInterfaces() {
  mInterfaces.clear();
  TPellucineObjectList links;
  mCharacter.GetLinks(fid::CharacterInterfaces, true, links);
  for (TPellucineObject* raw : links) {
    // Linked interfaces that are not loaded are skipped, so the list can be shorter than the field
    // and holds no null pointers.
    if (THInterface* loaded = ActionShell().FindLoadedInterface(TPelObjRef::FromPointer(raw)))
      mInterfaces.push_back(loaded);
  }
}

void TGCharacter::GiveAllItemsTo(const TPelObjRef& other) {
  // With no receiver the items stay where they are; otherwise they are collected and handed over
  // before the character's own links are cleared.
  if (other.IsEmpty()) return;
  TPellucineObjectList items;
  mCharacter.GetLinks(fid::CharacterItems, false, items);
  AddCharacterItems(other, items);
  mCharacter.SetLinks(fid::CharacterItems, TPellucineObjectList(), true);
}

bool TGCharacter::GiveItemTo(const TPelObjRef& other, const TPelObjRef& item) {
  if (other.IsEmpty() || item.IsEmpty()) return false;
  // The item leaves this character before the other receives it. True means that both references
  // were set, not that the character held the item.
  RemoveCharacterItem(mCharacter, item);
  AddCharacterItem(other, item, false);
  return true;
}

// Writes the cached position back to the data; TakePosition works the other way and leaves the
// field alone.
void TGCharacter::WritePosition() { mCharacter.SetPoint(fid::CharacterPosition, mPosition, ENotifyMode::Never); }

void TGCharacter::TakePosition(TPoint position) {
  // The cache, the walk record, the draw order and the fractional walk position must change
  // together, or the next walk step would continue from the old place.
  mPosition = position;
  ERegistry& registry = GetRegistry();
  registry.Get<EWalkPosition>(entity).position = position;
  registry.Get<EParent>(entity).order = static_cast<float>(position.y);
  mWalkX = static_cast<float>(position.x);
  mWalkY = static_cast<float>(position.y);
}

void TGCharacter::ApplyShaderSet() { ApplyTransformFields(mCharacter, entity, kTransformFields, nullptr); }

void TGCharacter::ApplyTint(int32_t tint) {
  RColor& color = GetRegistry().Get<RColor>(entity);
  // Red is the lowest byte: 0x0080FF gives red 1.0, green 128/255 (about 0.5) and blue 0. The top
  // byte is ignored and the colour's alpha stays as it was.
  const auto bits = static_cast<uint32_t>(tint);
  color.r = static_cast<float>(bits & 0xFFu) / 255.0f;
  color.g = static_cast<float>((bits >> 8) & 0xFFu) / 255.0f;
  color.b = static_cast<float>((bits >> 16) & 0xFFu) / 255.0f;
}

void TGCharacter::HideCurrentAnimation() {
  // The pointer is cleared before the animation is hidden, so the character no longer counts it as
  // current during the call.
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  GetRegistry().Remove<RAnimation>(entity);
}

void TGCharacter::SetRenderedAnimation(TGAnimation* animation) {
  ERegistry& registry = GetRegistry();
  if (!animation) {
    registry.Remove<RAnimation>(entity);
    return;
  }
  registry.Emplace<RAnimation>(entity, RAnimation{animation});
  // ERenderable comes with the first animation shown; the null branch above removes only
  // RAnimation and leaves this tag.
  AddTag<ERenderable>(registry, entity);
}

void TGCharacter::SetActive(bool active) {
  ERegistry& registry = GetRegistry();
  // Hiding happens only on the change from active to inactive, so this test must read EActive
  // before the tag is removed below.
  if (!active && mCurrentAnimation && registry.Has<EActive>(entity)) HideCurrentAnimation();
  if (active) {
    AddTag<EActive>(registry, entity);
  } else {
    registry.Remove<EActive>(entity);
  }
}

// Drops the old outfit's animations, fills the lists from the new one and then chooses again what
// to show. An unchanged outfit returns at once and keeps the running animation.
void TGCharacter::ChangeOutfit(const TPelObjRef& outfit) {
  if (outfit == mCurrentOutfit) return;
  // An animation of kind eCharacterAnim plays on through the change; other kinds are stopped.
  if (mKinds[0] != eCharacterAnim) StopCharacterAnimation(0);
  // Unloading must come before the next two lines, while mCurrentOutfit and the lists still
  // describe the old outfit.
  if (mUnloadOnOutfitChange) UnloadOutfitAnimations();
  mCurrentOutfit = outfit;
  ClearOutfitAnimations();
  LoadDirectionList(outfit, fid::OutfitTalkAnimations, mTalkAnimations, mTalkDirections);
  LoadDirectionList(outfit, fid::OutfitStandingAnimations, mStandingAnimations, mStandingDirections);
  LoadDirectionList(outfit, fid::OutfitWalkAnimations, mWalkAnimations, mWalkDirections);
  TPellucineObjectList turns;
  outfit.GetLinks(fid::OutfitTurnAnimations, true, turns);
  for (TPellucineObject* raw : turns) {
    TPelObjRef turn = TPelObjRef::FromPointer(raw);
    const int32_t start = turn.GetInt(fid::AnimationDirection);
    const int32_t end = turn.GetInt(fid::AnimationEndDirection);
    // Equal start and end directions, such as 90 to 90, mark the full turn. It is kept apart from
    // the turn pairs, and if an outfit has several, the last one stays.
    if (start == end) {
      turn.SetInt(fid::AnimationNumberOfLoops, 2, ENotifyMode::IfChanged);
      mFullTurnAnimation = turn;
      continue;
    }
    turn.SetInt(fid::AnimationNumberOfLoops, 1, ENotifyMode::IfChanged);
    // The pair and the animation are appended together, so a pair's index also finds its turn
    // animation.
    mTurnPairs.push_back(TTurnPair{start, end});
    mTurnAnimations.Add(raw);
  }
  if (IsOnCurrentScene()) PreloadOutfitAnimations();
  // The old index referred to the previous outfit's lists, so it is worked out again for the
  // unchanged direction.
  mDirectionIndex = GetDirectionAnimIndex(mCharacter.GetInt(fid::CharacterDirection), 0);
  // The state is set before RefreshAnimation, which chooses by state, so a character in the middle
  // of a text goes on talking in the new outfit.
  if (ActionShell().IsSpeechTextRunning(mCharacter)) mState = eStateTalking;
  RefreshAnimation();
}

void TGCharacter::ChangeCommentSet(const TPelObjRef& commentSet) {
  mCommentGroups.clear();
  // The default group, with an empty command, is created first and so exists at index 0 even for a
  // set without entries.
  mCommentGroups.emplace_back();
  TPellucineObjectList entries;
  commentSet.GetLinks(fid::CommentSetEntries, false, entries);
  for (TPellucineObject* raw : entries) {
    const TPelObjRef entry = TPelObjRef::FromPointer(raw);
    const TPelObjRef command = entry.GetLinkedObject(fid::CommentSetEntryCommand);
    const TPelObjRef text = entry.GetLinkedObject(fid::CommentSetEntryText);
    // Entries are gathered by command, and those without one join the default group. Entries for
    // A, none and A give two groups: the default with one text and A with two.
    auto group = std::find_if(mCommentGroups.begin(), mCommentGroups.end(), [&](const CommentGroup& g) {
      return g.command.IsEmpty() ? command.IsEmpty() : g.command == command;
    });
    if (group == mCommentGroups.end()) {
      mCommentGroups.push_back(CommentGroup{command, TPellucineObjectList()});
      // Adding a group can move the vector's storage, so the iterator is taken again.
      group = mCommentGroups.end() - 1;
    }
    group->texts.Add(text.Get());
  }
}

void TGCharacter::AttachBehaviour(TScriptObject* behaviour) { AttachScriptBehaviour(mBehaviours, behaviour); }

void TGCharacter::RemoveBehaviour(TScriptObject* behaviour) { RemoveBehaviourEntries(mBehaviours, behaviour); }

void TGCharacter::OnAnimationStarted(TGAnimation* animation) {
  if (!animation) return;
  // The previous animation is hidden only if it is a different one; a restart of the current
  // animation must not hide itself.
  if (mCurrentAnimation && mCurrentAnimation != animation)
    HideAnimationForOwner(mCurrentAnimation, static_cast<int32_t>(entity));
  mCurrentAnimation = animation;
  SetRenderedAnimation(animation);
}

void TGCharacter::OnAnimationEnded(TGAnimation* animation) {
  // While a savegame loads this branch is skipped: the ended animation is then only forgotten
  // below, without StopCharacterAnimation.
  if (!ActionShell().IsLoadingSavegame() && animation && animation == mCurrentAnimation) {
    // Cleared first, so that StopCharacterAnimation does not find the ended animation as the
    // current one.
    mCurrentAnimation = nullptr;
    StopCharacterAnimation(mKinds[0]);
    GetRegistry().Remove<RAnimation>(entity);
    return;
  }
  // A layer that ends leaves the base drawn.
  if (animation == mCurrentAnimation) {
    mCurrentAnimation = nullptr;
    GetRegistry().Remove<RAnimation>(entity);
  }
  // Going backwards keeps the indexes still to be visited valid after an erase.
  for (size_t i = mLayers.size(); i-- > 0;) {
    if (mLayers[i] != animation) continue;
    mLayers.erase(mLayers.begin() + static_cast<std::ptrdiff_t>(i));
    // mKinds[0] belongs to the base animation, so layer i has its kind at i + 1: when layer 1
    // ends, mKinds[2] goes with it.
    if (i + 1 < mKinds.size()) mKinds.erase(mKinds.begin() + static_cast<std::ptrdiff_t>(i + 1));
  }
  // The record is a copy of mLayers under another pointer type and must be refilled after a
  // change, or it would still list the ended layer.
  mLayerRecord.assign(mLayers.begin(), mLayers.end());
}

// Passes each fixed update of the registry on to the attached behaviours, with an empty argument.
void TGCharacter::OnFixedStep() { CallBehaviours(mBehaviours, EBehaviourCall::kFixedUpdate, TBehaviourArgument()); }
