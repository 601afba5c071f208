// What a running scene asks of the game control above it (the shell), and
// the scene control's memory of scroll positions across scene changes.
//
// TSceneHost is the scene's only way up: the screen size, the run-time
// characters (as a handle and an entity each, with the few things a scene
// change tells them), the interfaces' layout, the cursor, the command state,
// the object texts, the dialog and the running actions around menus, and
// the scene's own actions at its beginning and end. Every call answers as a
// game without any of these: this base class is itself the neutral host.
// The player's game control implements it (game/); tests record the calls.
//
// The host outlives every scene made with it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

// A run-time character as a scene sees it: its Character object and its
// entity.
struct TSceneCharacterEntry {
  TPelObjRef character;
  uint32_t entity = 0xFFFFFFFFu;
};

// The scroll positions the scene control keeps between scene changes.
struct TSceneScrollMemory {
  TPoint requested{-1, -1};  // asked for the next scene; (-1, -1) none
  TPoint leftScene;          // where the scene just left was scrolled to
  TPoint saved;              // kept for the return from a menu
  TPelObjRef lastNonMenuScene;
  bool previousWasMenu = false;
};

class TSceneHost {
 public:
  virtual ~TSceneHost() = default;

  // The game's resolution; (0, 0) when unknown.
  virtual TSize GetResolution() { return TSize(); }

  // ---- characters ----
  // Every run-time character, in the game control's order.
  virtual std::vector<TSceneCharacterEntry> GetCharacters() { return {}; }
  // The run-time character of a handle, the current one for an empty handle
  // or one without a run-time character; an empty entry without any.
  virtual TSceneCharacterEntry FindCharacterOrCurrent(const TPelObjRef& /*character*/) { return {}; }
  // The character now stands on the scene: its walking sound, idle timer
  // and the scale table of its way system for a background this tall.
  virtual void CharacterJoinedScene(const TPelObjRef& /*character*/, int32_t /*backgroundHeight*/) {}
  // The character is not on the scene: its walking sound stops and, when it
  // was on the scene before, it leaves the scene and unloads its outfits.
  virtual void CharacterNotOnScene(const TPelObjRef& /*character*/, bool /*wasOnScene*/) {}
  // Puts the character on `scene` at the position with the direction.
  virtual void PlaceCharacterOnScene(const TPelObjRef& /*character*/, const TPelObjRef& /*scene*/, TPoint /*position*/,
                                     int32_t /*direction*/) {}
  // The way system of the character's scene changed.
  virtual void WaySystemChanged(const TPelObjRef& /*character*/) {}

  // ---- scrolling, interfaces, cursor, interaction ----
  virtual void ScrollToCurrentCharacter() {}
  virtual void LayoutInterfaces() {}
  // Selects a Cursors object, or the cursor of a command, in its inactive
  // form.
  virtual void SelectCursor(const TPelObjRef& /*cursorOrCommand*/) {}
  virtual void ResetCommandState() {}
  // The item in use is put away (a character moved to another scene).
  virtual void ClearUsedItem() {}
  // The displayed texts owned by scene objects find their objects' new
  // entities.
  virtual void RelinkObjectTexts() {}

  // ---- menus ----
  virtual void SuspendActionsForMenu() {}
  virtual void ResumeActionsAfterMenu() {}
  // The screen picture kept while a menu shows is let go.
  virtual void ReleaseMenuCapture() {}
  virtual TPelObjRef GetRunningDialog() { return TPelObjRef(); }
  virtual void StartDialog(const TPelObjRef& /*dialog*/) {}
  virtual void StopDialog() {}

  // ---- the scene's actions ----
  // Starts the action and runs its parts at once.
  virtual void StartActionNow(const TPelObjRef& /*action*/) {}
};
