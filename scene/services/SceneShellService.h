// The game control as the scene runtime calls it: the entity of a data
// object shown now, the caption texts of scene objects, the hover handling
// run again at the last known mouse position, the interaction state that
// forgets an entity, the font manager that movie subtitles and texts use, and
// what running texts ask besides: the run-time character that speaks and the
// current scene's entity; the scene shown now (action areas); what the
// Game object's field handler (scene/scene/GameObjectFields.h) asks of the
// game control, its scene control, cursor control and interaction state;
// what interfaces ask (the layout, the action text, the scene-drawing
// flag); the savegames a menu scene's slots show; and what the interaction
// with the object under the cursor (scene/interaction/) asks: its own state,
// the current character, the displayed interfaces, the mouse position and
// the cursor's item (actions start through scene/services/ActionStarter.h).
//
// The game control (the shell, above this library) fills the `sceneShell`
// slot of the services record (foundation/Services.h); SceneShell() answers
// it or, while there is none, the neutral one: nothing is shown, no text is
// kept, no mouse position is known, no font manager exists, no savegame is
// listed (a savegame made for a slot knows only its number), there is no
// interaction state, character or displayed interface.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TFontManager;
class THInterface;
class TInteractionState;
class TPelObjRef;
class TPellucine;
class TSceneSavegame;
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
  // The Scenes object shown now; empty before the first scene.
  virtual TPelObjRef GetCurrentSceneObject() { return TPelObjRef(); }

  // ---- the Game object's field handler ----
  // The scroll speed in pixels per millisecond; the long-press time of the
  // mouse handling in ms.
  virtual void SetScrollSpeed(float /*pixelsPerMs*/) {}
  virtual void SetHoldTime(int32_t /*ms*/) {}
  // Makes the character current and goes to the scene (empty: the
  // character's scene).
  virtual void ChangeCharacter(const TPelObjRef& /*character*/, bool /*fade*/, const TPelObjRef& /*scene*/) {}
  // Queues the change to the scene; nothing for an empty handle.
  virtual void ChangeScene(const TPelObjRef& /*scene*/, bool /*fade*/, int32_t /*value*/) {}
  // True while queued scene changes (with their fades) are processed.
  virtual bool IsChangingScene() { return false; }
  // The game control's current scroll position; zeroing the progress of the
  // scroll to GameScrollToPoint.
  virtual void SetScrollPosition(float /*x*/, float /*y*/) {}
  virtual void ResetScrollToPoint() {}
  // The scroll character becomes the run-time character of the handle (the
  // current one for an empty or unknown handle) and the view scrolls to it.
  virtual void SetScrollCharacter(const TPelObjRef& /*character*/) {}
  // The cursor control: shown or hidden, the cursor of a Cursors object or
  // of the cursor that holds a command button, the wait cursor.
  virtual void SetCursorVisible(bool /*visible*/) {}
  virtual void SetCursor(const TPelObjRef& /*cursorOrCommand*/) {}
  virtual void SetWaitCursor(const TPelObjRef& /*cursor*/) {}
  // The interaction state: the saved entity follows GameSavedObject; the
  // used item is set (picked: it hangs on the cursor) or cleared, with the
  // Game fields and the cursor item.
  virtual void SyncSavedObject() {}
  virtual void SetUsedItem(const TPelObjRef& /*item*/, bool /*picked*/) {}
  virtual void ClearUsedItem() {}
  // The screen shake; a speed of 0 or less counts as 1.
  virtual void StartEarthquake(int32_t /*force*/, int32_t /*speed*/) {}
  virtual void StopEarthquake() {}
  // The layout of the displayed interfaces again (the interface whose
  // placement fields changed, or null for all; `flag` as the layout takes it).
  virtual void LayoutInterfaces(bool /*flag*/, THInterface* /*interface*/) {}
  // The action text beside the cursor (the interaction state's); empty
  // without one.
  virtual std::u16string GetActionText() { return std::u16string(); }
  // Sets the frame painting's scene-drawing flag and answers its earlier
  // value (false without a game control).
  virtual bool SetSceneDrawing(bool /*drawing*/) { return false; }

  // The savegame numbers of the savegame directory, sorted (its files
  // "savegame*.*", ListSavegameNumbersIn in SceneSavegames.h); false when
  // there is none.
  virtual bool ListSavegameNumbers(std::vector<int32_t>& numbers);
  // The savegame `number` of a slot (kind 0) with a snapshot of `snapshot`
  // pixels, of the game's database; never null.
  virtual std::unique_ptr<TSceneSavegame> MakeSlotSavegame(int32_t number, TSize snapshot, TPellucine* database);

  // ---- the interaction with the object under the cursor ----
  // The game control's interaction state; null without a game control.
  virtual TInteractionState* GetInteractionState() { return nullptr; }
  // The current character's entity (its record TInteractionCharacter*,
  // scene/interaction/InteractionCharacter.h); -1 without one.
  virtual int32_t GetCurrentCharacterEntity() { return -1; }
  // The displayed interfaces in display order.
  virtual std::vector<THInterface*> GetActiveInterfaces() { return {}; }
  // The mouse position in game coordinates; (-1, -1) when none is known.
  virtual TPoint GetMousePosition() { return TPoint(-1, -1); }
  // The cursor shows the item (TCursorControl::AttachItem), or no item.
  virtual void AttachCursorItem(const TPelObjRef& /*item*/) {}
  virtual void DropCursorItem() {}
};

TSceneShellService& NeutralSceneShell();
// The installed game control, else the neutral one.
TSceneShellService& SceneShell();
