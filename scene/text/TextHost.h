// What a running text (scene/text/RunningText.h) asks of the layers above the
// scene runtime: of its speaking character (TTextSpeaker, implemented by the
// character runtime's TGCharacter) and of the game control (TTextHost: the
// game fonts, the run-time character of a Character object, the current
// scene's entity).
//
// The game control fills the `textHost` slot of the services record
// (foundation/Services.h); TextHost() answers it or, while there is none, the
// neutral host: no fonts, no characters, no scene. An empty slot also means
// "no game control" for the placement of a speaker's text.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Pool.h"

class TFontManager;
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

class TTextHost {
 public:
  virtual ~TTextHost() = default;
  // The game's fonts; null while there are none.
  virtual TFontManager* GetFontManager() { return nullptr; }
  // The run-time character of a Character object; the current character for
  // an empty handle or one without a run-time character; null without any.
  virtual TTextSpeaker* FindCharacterOrCurrent(const TPelObjRef& /*character*/) { return nullptr; }
  // The current scene's entity (its RSceneScroll places and pans texts);
  // kNoEntity before the first scene.
  virtual TEntity GetCurrentSceneEntity() { return kNoEntity; }
};

TTextHost& NeutralTextHost();
// The installed host, else the neutral one.
TTextHost& TextHost();
// A host is installed (a game control exists).
bool HasTextHost();
