// TGCharacter and THCharacter: the run-time character of one Characters
// object. It is an entity of the registry with its records (transform,
// colour and fade, walk position, hit testing on its animation, light map,
// the pointers the passes read), caches the character's position and state,
// holds the animation lists of the current outfit, the comment groups of the
// current comment set and the interfaces shown for it, chooses the animation
// it shows from its state and direction (CharacterAnimation.cpp), and embeds
// the way system it walks on. THCharacter adds the field-change handler on
// the Characters object and on the current outfit (CharacterFields.cpp).
//
// Ownership: the game control makes one per character at game load (through
// the actions service) and deletes them all when the game goes. A character
// owns its entity, its way system, its comment groups and one script
// reference of each behaviour; the animations it shows belong to the
// running-animation list, which tells it through the registry's events when
// they stop. The interfaces in its list are borrowed from the game control.
//
// Walking and turning, following, the walking sound and the action areas
// are in CharacterWalk.cpp; talking, idle animations, placing on a scene,
// comments and the restore after a savegame in CharacterPlacement.cpp. The
// character speaks running texts through its TTextSpeaker (Speaker()); the
// stored destination command, texts it says and the screen size come from
// the game control through the action shell.
//
// Main thread only. Field changes arrive synchronously from the setter that
// made them, inside script, action or shell code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actions/ActionService.h"
#include "actions/waysystem/WaySystem.h"
#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Geometry.h"
#include "scene/interaction/InteractionCharacter.h"
#include "scene/registry/Components.h"
#include "scene/text/TextSpeaker.h"

class TGAnimation;
class THInterface;
struct TScriptObject;

// Values of CharacterAnimState: the kind of an animation a character shows
// (6, a turn animation, has no constant).
enum CharacterAnimState : int32_t {
  eNoAnim = 0,
  eWalkAnim = 1,
  eTalkAnim = 2,
  eStandingAnim = 3,
  eCharacterAnim = 4,
  eRandomAnim = 5,
};
inline constexpr int32_t kTurnAnim = 6;

// Values of CharacterState.
enum CharacterState : int32_t {
  eStateUnset = 0,  // only while the outfit's animations are unloaded
  eStateStanding = 2,
  eStateWalking = 3,
  eStateTalking = 4,
  eStateTurning = 5,
};

// The comments of one command (an empty command for the default group).
struct CommentGroup {
  TPelObjRef command;
  TPellucineObjectList texts;
};

struct TLipSyncEntry {
  float time = 0.0f;  // seconds
  int32_t frame = 0;
};

struct TTurnPair {
  int32_t start = 0;
  int32_t end = 0;
};

// The direction opposite to `a` (0..359).
int32_t OppositeDirection(int32_t a);

// The name of the Lua function that chooses a character's animation by
// direction ("CharacterDirectionHook"); empty (the default) for none.
void SetCharacterDirectionHookName(const std::u16string& name);
const std::u16string& GetCharacterDirectionHookName();

class TGCharacter;

// The run-time character of a Characters object (through the registry's
// character records); null when there is none.
TGCharacter* FindRuntimeCharacter(const TPelObjRef& character);
// Where the last walk that found no way was headed; (-1, -1) before any.
TPoint GetLastUnreachableWalkTarget();
// The walking sound's level: decibels from the character's size (100 and
// above 0 dB, 50 -6 dB, 0 and below silent), balance from its x on the
// screen (-100 at the left edge, 100 at the right, 0 without a screen).
inline constexpr int32_t kSilentDecibels = -100;
int32_t WalkingSoundDecibels(float size);
int32_t WalkingSoundBalance(int32_t x, int32_t screenWidth);

class TGCharacter : public EComponent,
                    public TShellCharacter,
                    public TSceneCharacter,
                    public TSceneWaySystem,
                    public TInteractionCharacter {
 public:
  // Makes the entity and its records; `scene` becomes CharacterScene. The
  // outfit lists stay empty until ApplyCharacterData.
  TGCharacter(const TPelObjRef& character, const TPelObjRef& scene);
  ~TGCharacter() override;
  TGCharacter(const TGCharacter&) = delete;
  TGCharacter& operator=(const TGCharacter&) = delete;

  // ---- as the game control sees it ----
  const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
  int32_t GetEntity() const override { return static_cast<int32_t>(entity); }
  void Update(int32_t dt) override;

  // ---- as the scene passes see it ----
  void SyncAnimationOnScene() override;
  int32_t GetRenderDirection() const override;
  float GetScaleAt(const TPoint& point) const override { return mWaySystem.GetScaleAt(point); }

  // ---- queries ----
  TPoint GetPosition() const { return mPosition; }
  int32_t GetState() const override { return mState; }
  bool IsBusy() const { return mState != eStateUnset && mState != eStateStanding; }
  TGAnimation* GetCurrentAnimation() const { return mCurrentAnimation; }
  TPelObjRef GetCurrentAnimationObject() const;
  const std::vector<TGAnimation*>& GetLayers() const { return mLayers; }
  const std::vector<int32_t>& GetKinds() const { return mKinds; }
  TRect GetBoundingRect() const;
  std::vector<THInterface*> GetInterfaces() const override { return mInterfaces; }
  void UpdateInterfaces() override;
  bool HasSkeletonAnimation() const;
  bool IsInCharacterAnimation() const;
  bool IsWalkingSoundPlaying() const { return mWalkingSoundPlaying; }
  bool IsOnCurrentScene() const;
  int32_t GetDirectionIndex() const { return mDirectionIndex; }
  const TPelObjRef& GetCurrentOutfit() const { return mCurrentOutfit; }
  const TPellucineObjectList& GetWalkAnimations() const { return mWalkAnimations; }
  const TPellucineObjectList& GetTalkAnimations() const { return mTalkAnimations; }
  const TPellucineObjectList& GetStandingAnimations() const { return mStandingAnimations; }
  const TPellucineObjectList& GetTurnAnimations() const { return mTurnAnimations; }
  const std::vector<int32_t>& GetWalkDirections() const { return mWalkDirections; }
  const std::vector<int32_t>& GetTalkDirections() const { return mTalkDirections; }
  const std::vector<int32_t>& GetStandingDirections() const { return mStandingDirections; }
  const std::vector<TTurnPair>& GetTurnPairs() const { return mTurnPairs; }
  const TPelObjRef& GetFullTurnAnimation() const { return mFullTurnAnimation; }
  const std::vector<CommentGroup>& GetCommentGroups() const { return mCommentGroups; }
  const std::vector<TScriptObject*>& GetBehaviours() const override { return mBehaviours; }
  TGWaySystem& GetWaySystem() { return mWaySystem; }
  // The ActionArea objects that held the character at the last check.
  const std::vector<TPelObjRef>& GetActionAreas() const { return mActionAreas; }

  // ---- operations of actions, the interaction and the game control ----
  void SetUnloadOnOutfitChange(bool unload) { mUnloadOnOutfitChange = unload; }
  void GiveAllItemsTo(const TPelObjRef& other);
  bool GiveItemTo(const TPelObjRef& other, const TPelObjRef& item) override;
  void WritePosition() override;
  void SetActive(bool active);
  void ChangeOutfit(const TPelObjRef& outfit);
  void ChangeCommentSet(const TPelObjRef& commentSet);
  // Outfit, comment set, walking sound and idle timer from the character's
  // fields (once, after the game control made the character).
  void ApplyCharacterData();
  void ResetRandomAnimationTimer() override;
  // Behaviours attached by scripts: Awake and one reference on attaching,
  // OnDestroy and the reference dropped on removing (each equal entry).
  void AttachBehaviour(TScriptObject* behaviour);
  void RemoveBehaviour(TScriptObject* behaviour);

  // ---- animation selection (CharacterAnimation.cpp) ----
  int32_t GetDirectionAnimIndex(int32_t direction, int32_t animState);
  TGAnimation* PlayAnimation(const TPelObjRef& animation, int32_t kind, bool opposite, int32_t startFrame);
  void StopCharacterAnimation(int32_t kind);
  void RefreshAnimation();
  void SyncAnimation();
  void ClearOutfitAnimations();
  void PreloadOutfitAnimations();
  void UnloadOutfitAnimations() override;

  // ---- walking and turning (CharacterWalk.cpp) ----
  // Plans a walk to the destination through the way system and starts it
  // (a turn first when the direction needs one). keepDestinationObject:
  // CharacterDestinationObject stays (its command runs on arrival); direct:
  // a step of keyboard or stick steering.
  void WalkTo(TPoint destination, bool keepDestinationObject, bool noPathSearch, bool direct);
  // A step of keyboard or stick steering towards the target: direct
  // control from now on, no path search.
  void SteerTo(TPoint target) {
    mDirectControl = true;
    WalkTo(target, false, true, true);
  }
  // One step along the path (called by Update); ends turns.
  void WalkStep();
  void StopWalking() override;
  // The walk ends at its destination at once; no destination command runs.
  void FinishWalk() override;
  // With the threshold, turns of less than 60 degrees only look the new
  // way; otherwise a turn animation plays when the outfit has one.
  void TurnTo(int32_t direction, bool threshold);
  void OnDirectionChanged(int32_t direction);
  // This character walks up to the other one for an interaction (the
  // interaction names it by its Characters object).
  void WalkToCharacter(TGCharacter* other, int32_t event);
  void WalkToCharacter(const TPelObjRef& other, int32_t event) override;
  // Within follow reach (follow) or interaction reach of the other
  // character, on the same scene.
  bool IsNear(const TPelObjRef& other, bool follow) const override;
  void SetDestinationPending(bool pending) override { mDestinationPending = pending; }
  void SnapToWalkableArea();
  void OnWaySystemChanged(const TPelObjRef& waySystem, bool rebuildScaleTable) override;
  void RebuildScaleTable() override { mWaySystem.RebuildScaleTable(); }
  // Enter and leave events of the scene's action areas at the position.
  void UpdateActionAreas();
  void SetWalkingSound(const std::u16string& path);
  void UpdateWalkingSound();
  void UpdateWalkingSoundPan();
  void StopWalkingSound() override;
  bool IsDestinationPending() const { return mDestinationPending; }
  int32_t GetTurnTargetFrame() const { return mTurnTargetFrame; }
  int32_t GetModelDirection() const { return mModelDirection; }

  // ---- talking, idle animations, placement (CharacterPlacement.cpp) ----
  void StartTalkAnimation(std::vector<TLipSyncEntry> entries, int32_t soundId);
  void StopTalkAnimation();
  void PlayRandomAnimation();
  int32_t GetIdleThreshold() const { return mIdleThreshold; }
  // direction -1 keeps CharacterDirection.
  void PlaceOnScene(const TPelObjRef& scene, TPoint position, int32_t direction) override;
  void RemoveFromScene() override;
  // One comment of the command's group (or of the group of its command
  // group, else the default group) as this character's text.
  void SayComment(const TPelObjRef& command) override;
  // After a savegame was loaded: outfit, comments, position, way system,
  // state (a walk goes on to its destination), fade and items again.
  void RestoreFromData() override;
  // The character as the running texts see it.
  TTextSpeaker& Speaker() { return mSpeaker; }
  TTextSpeaker* GetSpeaker() override { return &mSpeaker; }

  // ---- the registry's events for the entity ----
  void OnAnimationStarted(TGAnimation* animation);
  void OnAnimationEnded(TGAnimation* animation);
  void OnFixedStep();

 protected:
  // The position from CharacterPosition into the cache, EWalkPosition, the
  // draw order and the walk position.
  void TakePosition(TPoint position);
  void ApplyShaderSet();
  void ApplyTint(int32_t tint);
  void HideCurrentAnimation();
  void SetRenderedAnimation(TGAnimation* animation);
  // A walk step's position into the cache, EWalkPosition, the draw order
  // and CharacterPosition.
  void MoveTo(TPoint position);
  void EndTurn();
  void RunPendingDestination();
  // The model direction of a 3D-model turn for its clock; true at its end.
  bool StepModelTurn();
  void WalkingSoundLevel(int32_t& decibels, int32_t& balance) const;

  class TSpeaker final : public TTextSpeaker {
   public:
    explicit TSpeaker(TGCharacter& owner) : mOwner(owner) {}
    const TPelObjRef& GetCharacterObject() const override;
    TEntity GetEntity() const override;
    TPoint GetPosition() const override;
    TRect GetBoundingRect() const override;
    bool HasSkeletonAnimation() const override;
    void StopWalking() override;
    void StartTalkAnimation(const std::vector<LipSyncKey>& keys, int32_t soundId) override;
    void StopTalkAnimation() override;

   private:
    TGCharacter& mOwner;
  };

  TPelObjRef mCharacter;
  bool mDirectControl = false;
  std::vector<TScriptObject*> mBehaviours;
  TPoint mPosition;
  TGAnimation* mCurrentAnimation = nullptr;
  std::vector<TGAnimation*> mLayers;
  std::vector<TOwnedAnimation*> mLayerRecord;  // RAnimations points at it
  std::vector<THInterface*> mInterfaces;
  int32_t mLastDirection = -1;
  float mWalkX = 0.0f;
  float mWalkY = 0.0f;
  int32_t mState = eStateStanding;
  int32_t mPreviousState = eStateUnset;
  int32_t mDirectionIndex = -1;
  std::vector<TTurnPair> mTurnPairs;
  TPelObjRef mFullTurnAnimation;
  int32_t mTurnTargetFrame = -1;
  std::vector<int32_t> mWalkDirections;
  std::u16string mWalkingSound;
  bool mWalkingSoundSet = false;
  bool mWalkingSoundPlaying = false;
  TGWaySystem mWaySystem;
  TPelObjRef mCurrentOutfit;
  int32_t mLastWalkFrame = 0;
  bool mUnloadOnOutfitChange = true;
  TPellucineObjectList mWalkAnimations;
  TPellucineObjectList mTalkAnimations;
  std::vector<int32_t> mTalkDirections;
  TPellucineObjectList mStandingAnimations;
  std::vector<int32_t> mStandingDirections;
  TPellucineObjectList mTurnAnimations;
  int32_t mModelDirection = 0;
  int32_t mModelTurnStart = 0;
  int32_t mIdleThreshold = 0;
  int32_t mFollowClock = 0;
  int32_t mWalkClock = 0;
  int32_t mIdleClock = 0;
  int32_t mModelTurnClock = 0;
  std::vector<int32_t> mKinds{eNoAnim};
  std::vector<CommentGroup> mCommentGroups;
  bool mHasWalkableArea = false;
  std::vector<TPelObjRef> mActionAreas;
  int32_t mLastWalkIndex = 0;
  int32_t mPreviousWalkIndex = 0;
  bool mDestinationPending = false;
  std::vector<TLipSyncEntry> mLipSync;
  int32_t mSpeechSoundId = -1;
  int32_t mLipSyncIndex = 0;
  TSpeaker mSpeaker{*this};
};

class THCharacter final : public TGCharacter, public TEventHandlerInterface {
 public:
  // Listens on the character object and on its current outfit.
  THCharacter(const TPelObjRef& character, const TPelObjRef& scene);
  ~THCharacter() override;

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;

 private:
  void OnSceneChanged(TPellucineObject* previous);
  void OnInterfacesChanged();
  void OnFollowCharacterChanged();
  void OnDestinationObjectChanged();
};
