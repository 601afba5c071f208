// The game control as the scene runtime calls it: the entity of a data
// object shown now, the caption texts of scene objects, the hover handling
// run again at the last known mouse position, the interaction state that
// forgets an entity, the font manager that movie subtitles and texts use, and
// what running texts ask besides: the run-time character that speaks and the
// current scene's entity.
//
// The game control (the shell, above this library) fills the `sceneShell`
// slot of the services record (foundation/Services.h); SceneShell() answers
// it or, while there is none, the neutral one: nothing is shown, no text is
// kept, no mouse position is known, no font manager exists.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/Geometry.h"

class TFontManager;
class TPelObjRef;
class TTextSpeaker;

class TSceneShellService {
 public:
  virtual ~TSceneShellService() = default;
  // The entity of the current scene, one of its objects, a character, or a
  // displayed interface with its buttons and items; -1 for anything else.
  virtual int32_t FindEntity(const TPelObjRef& /*object*/) { return -1; }
  // The caption text of a scene object (replacing an earlier one of the
  // same owner); the alignment is the font manager's code.
  virtual void AddObjectText(const TPelObjRef& /*text*/, const TPelObjRef& /*owner*/, int32_t /*alignment*/,
                             const TPelObjRef& /*font*/, TPoint /*offset*/) {}
  // The hover handling again at the last known mouse position, when one is
  // known (an object under the cursor appeared or went).
  virtual void RefreshHover() {}
  // The interaction state forgets the entity as its current and saved one.
  virtual void ForgetEntity(int32_t /*entity*/) {}
  virtual TFontManager* GetFontManager() { return nullptr; }
  // The run-time character of a Character object; the current character for
  // an empty handle or one without a run-time character; null without any
  // (scene/text/TextSpeaker.h).
  virtual TTextSpeaker* FindCharacterOrCurrent(const TPelObjRef& /*character*/) { return nullptr; }
  // The current scene's entity (its RSceneScroll places and pans texts);
  // 0xFFFFFFFF (kNoEntity) before the first scene.
  virtual uint32_t GetCurrentSceneEntity() { return 0xFFFFFFFFu; }
};

TSceneShellService& NeutralSceneShell();
// The installed game control, else the neutral one.
TSceneShellService& SceneShell();
