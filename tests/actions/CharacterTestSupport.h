// The fixture of the character tests: the action fixture with a fresh
// registry and running-animation list, the street shown as the current
// scene, frames for every animation of the hero's outfit, and helpers that
// make outfits with chosen directions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "database/FieldValue.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "tests/actions/ActionsTestSupport.h"

class TCharacterTest : public TActionsTest {
 protected:
  TCharacterTest() {
    for (std::vector<TPelObjRef>* list : {&world.walkAnimations, &world.standingAnimations, &world.talkAnimations})
      for (TPelObjRef& animation : *list) GiveFrames(animation, 2);
    world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
    // The whole street is walkable.
    streetWays = Create(eWaySystems, u"Street ways", world.street, fid::SceneWaySystems);
    streetWays.SetPointList(fid::WaySystemBorder, TPointList{{0, 0}, {1000, 0}, {1000, 600}, {0, 600}},
                            ENotifyMode::Never);
    world.street.SetLink(fid::SceneCurrentWaySystem, streetWays, false);
  }
  ~TCharacterTest() override { SetCharacterDirectionHookName(u""); }

  static void GiveFrames(TPelObjRef& animation, int32_t frames) {
    animation.SetSpriteList(fid::AnimationSprites, FramePictures(frames, 10, 20), ENotifyMode::Never);
  }

  // A Animation with frames in the outfit's list `field`.
  TPelObjRef AddAnimation(TPelObjRef& outfit, int32_t field, int32_t direction, const std::u16string& name) {
    TPelObjRef animation = Create(eAnimations, name, outfit, field);
    animation.SetInt(fid::AnimationDirection, direction, ENotifyMode::Never);
    GiveFrames(animation, 2);
    return animation;
  }
  // A new outfit of the hero whose walk animations have these directions,
  // in this order.
  TPelObjRef OutfitWithWalks(const std::vector<int32_t>& directions) {
    TPelObjRef outfit = Create(eOutfits, u"Walks", world.hero, fid::CharacterOutfits);
    // Without the animations a new outfit makes itself.
    for (int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                         fid::OutfitTurnAnimations})
      outfit.SetLinks(list, TPellucineObjectList(), false);
    for (int32_t direction : directions) AddAnimation(outfit, fid::OutfitWalkAnimations, direction, u"walk");
    return outfit;
  }

  // The hero as the game control makes it.
  std::unique_ptr<THCharacter> MakeHero() {
    auto hero = std::make_unique<THCharacter>(world.hero, world.street);
    hero->ApplyCharacterData();
    hero->OnWaySystemChanged(streetWays, false);
    return hero;
  }

  ERegistry& Registry() { return GetRegistry(); }

  TPelObjRef streetWays;
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<TRunningAnimationList> animationScope;  // last: its animations go first
};

// The hero ready to walk: speed 100 px/s sliding, size 100, looking right,
// its destination where it stands.
class TWalkingCharacterTest : public TCharacterTest {
 protected:
  TWalkingCharacterTest() {
    world.outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
    world.outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
    world.hero.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
    world.hero.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
    world.hero.SetPoint(fid::CharacterDestination, TPoint(320, 400), ENotifyMode::Never);
  }
};

// A character whose state a test sets (what walking and talking would).
class TStateCharacter final : public TGCharacter {
 public:
  using TGCharacter::TGCharacter;
  void SetState(int32_t state) { mState = state; }
  int32_t IdleThreshold() const { return mIdleThreshold; }
  // What a talk with a speech sound starts with.
  void Talk(std::vector<TLipSyncEntry> entries, int32_t soundId) {
    mLipSync = std::move(entries);
    mSpeechSoundId = soundId;
    mLipSyncIndex = 0;
    mState = eStateTalking;
  }
  const std::vector<TLipSyncEntry>& LipSync() const { return mLipSync; }
};
