// What a running text (scene/text/RunningText.h) asks of its speaking
// character: TTextSpeaker, implemented by the character runtime's
// TGCharacter, which lives above the scene runtime. The game control finds a
// speaker for a Character object through the scene shell
// (scene/services/SceneShellService.h, FindCharacterOrCurrent).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Pool.h"

struct LipSyncKey;

// A character that speaks a text.
class TTextSpeaker {
 public:
  // The Character object (its CharacterState, CharacterScene, CharacterFont
  // are read from it).
  virtual const TPelObjRef& GetCharacterObject() const = 0;
  // The character's entity: the alpha of its RColor is the text's.
  virtual TEntity GetEntity() const = 0;
  // Where the character stands, and its current frame's rectangle on the
  // scene.
  virtual TPoint GetPosition() const = 0;
  virtual TRect GetBoundingRect() const = 0;
  // Its current animation is a skeleton animation (its walk is not stopped
  // for a text, and a background text leaves it alone only when it is not).
  virtual bool HasSkeletonAnimation() const = 0;
  virtual void StopWalking() = 0;
  // The talk animation follows the keys of the speech sound `soundId` (-1:
  // no speech sound).
  virtual void StartTalkAnimation(const std::vector<LipSyncKey>& keys, int32_t soundId) = 0;
  virtual void StopTalkAnimation() = 0;

 protected:
  ~TTextSpeaker() = default;
};
