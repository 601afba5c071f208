// The action runtime's seam toward the shell: the service the game control
// calls each frame and at game start (running actions, cutscenes, direct
// control of the current character) and the game control's view of the
// run-time characters this library owns. The dialog choice list
// (actions/dialog/DialogChoiceList.h) is a member of the game control.
//
// The implementation fills the `actions` slot of the services record
// (foundation/Services.h); until it does, NeutralActions() answers as a game
// without actions or characters. Tests install recording fakes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class THInterface;
class TTextSpeaker;

// A run-time character as the game control sees it (the character
// runtime's TGCharacter, actions/character/Character.h, implements it).
class TShellCharacter {
 public:
  virtual ~TShellCharacter() = default;
  virtual const TPelObjRef& GetCharacterObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The per-frame character update, with the frame time in ms.
  virtual void Update(int32_t dt) = 0;
  // What the game control and its running scene tell a character (each
  // does nothing for a character without a runtime): put on a scene at a
  // position (direction -1 keeps its own) and taken off it, the scene's way
  // system changed (and its scale table to be made again), a walk finished
  // at once, the idle timer started again, its position written before a
  // savegame and everything read again after one was loaded.
  virtual void PlaceOnScene(const TPelObjRef& /*scene*/, TPoint /*position*/, int32_t /*direction*/) {}
  virtual void RemoveFromScene() {}
  virtual void OnWaySystemChanged(const TPelObjRef& /*waySystem*/, bool /*rebuildScaleTable*/) {}
  virtual void RebuildScaleTable() {}
  virtual void FinishWalk() {}
  virtual void StopWalkingSound() {}
  virtual void UnloadOutfitAnimations() {}
  virtual void ResetRandomAnimationTimer() {}
  virtual void WritePosition() {}
  virtual void RestoreFromData() {}
  // The character as a running text's speaker; null without one.
  virtual TTextSpeaker* GetSpeaker() { return nullptr; }
  // The loaded interfaces of its CharacterInterfaces, rebuilt from the data
  // by UpdateInterfaces (game set-up, a change of the field).
  virtual std::vector<THInterface*> GetInterfaces() const { return {}; }
  virtual void UpdateInterfaces() {}
};

// Actions, characters and navigation.
class TActionService {
 public:
  virtual ~TActionService() = default;
  virtual void ExecuteRunningActions(int32_t dt, bool skip) = 0;
  virtual void RemoveFinishedActions() = 0;
  virtual void DeleteAllRunningActions() = 0;
  // Starts an action; an empty or running one is refused.
  virtual void StartAction(const TPelObjRef& action) = 0;

  // Direct control of the current character by the stick (main loop): a
  // cutscene stops it; the character's position, outfit speed and size,
  // false when there is no current character; the walk of a directly
  // controlled character. Without characters: no cutscene, no character.
  virtual bool IsCutsceneRunning() { return false; }
  virtual bool GetCurrentCharacterMotion(TPoint& /*position*/, int32_t& /*speed*/, float& /*size*/) { return false; }
  virtual void WalkCurrentCharacterDirectly(TPoint /*target*/) {}
  // Ends the running cutscene (escape released).
  virtual void SkipCutscene() {}

  // The run-time character of a Characters object on its start scene (game
  // set-up), its outfit, comments and walking sound taken from its fields;
  // null when none can be made (the game then has its character data only).
  virtual std::unique_ptr<TShellCharacter> CreateCharacter(const TPelObjRef& /*character*/,
                                                       const TPelObjRef& /*scene*/) {
    return nullptr;
  }
  // The ActiveAction objects of every running action (a start scene waits
  // until none is left). Without actions: none.
  virtual void CollectActiveActionObjects(std::vector<TPelObjRef>& /*out*/) {}
};

// A game without actions or characters.
TActionService& NeutralActions();
