// The game control as the running actions call it: savegame slots, the
// cutscene skip's finishing steps (walks, scrolling, the command state, the
// change to the recorded character and scene, the scene control's pending
// request), the object tweens of the value, motion and fade commands, and
// what the interface, item, animation and savegame commands ask (run-time
// characters, the displayed interfaces, the saved object, saving, loading
// and deleting savegames, quitting).
//
// The game control (the shell, above this library) fills the `actionShell`
// slot of the services record (foundation/Services.h); ActionShell() answers
// it or, while there is none, the neutral one: no savegame exists or is
// written, nothing walks or scrolls, no tween runs; the commands' blocks
// below find no character or interface, show no text, dialog or video,
// place nothing and do not quit. The current character, scene, object and
// command are read from the Game object's fields, which the game control
// keeps, not through here.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Geometry.h"

class TGCharacter;
class THInterface;
class TPelObjRef;

// One linear tween of a field: from -> to over `durationMs` (the y pair is
// 0 -> 0 for a scalar field).
struct TActionTween {
  double fromX = 0.0;
  double toX = 0.0;
  double fromY = 0.0;
  double toY = 0.0;
  int32_t durationMs = 0;
};

// The neutral shell's answer to a save or load: there is no game control.
inline TError NoGameControl() { return TError(EErrorCode::Internal, u"There is no running game to save or load."); }

class TActionShellService {
 public:
  virtual ~TActionShellService() = default;
  // -1 the savegame selected in the current scene, -2 the one shown under
  // the mouse, -3 any savegame file, 0 or more that slot; false for other
  // negative values.
  virtual bool SavegameExists(int32_t /*which*/) { return false; }
  // The game control's savegames (TGameControl::SaveSavegame, LoadSavegame,
  // DeleteSavegame): -1 the savegame selected in the menu scene, any other
  // number that bookmark. Saving answers whether the savegame was written
  // (a failed write keeps the slot's savegame before), loading whether it
  // was loaded; an error names the file and the reason, and the game
  // control has shown it to the player (NotFound, nothing selected or no
  // file, is shown to no one). Without a game control: Internal.
  virtual TResult<void> SaveSavegame(int32_t /*slot*/) { return NoGameControl(); }
  virtual TResult<void> LoadSavegame(int32_t /*slot*/) { return NoGameControl(); }
  virtual void DeleteSavegame(int32_t /*slot*/) {}
  // Every walking character arrives at once; the scroll position becomes
  // its target at once.
  virtual void FinishAllWalks() {}
  virtual void FinishScrolling() {}
  // Clears the selected command, the used item and the saved object.
  virtual void ResetCommandState() {}
  // Makes the character current and changes to the scene (none: the
  // character's scene).
  virtual void ChangeCharacter(const TPelObjRef& /*character*/, bool /*fade*/, const TPelObjRef& /*scene*/) {}
  virtual void ResetPendingRequest() {}
  // Runs the tween on the object's field each frame, replacing a running
  // tween of the same object and field.
  virtual void AddObjectTween(const TPelObjRef& /*object*/, int32_t /*fieldId*/, const TActionTween& /*tween*/) {}

  // ---- what the interface, item, animation, savegame and game-control
  // commands ask (InterfaceCommands.cpp, AnimationEffectCommands.cpp,
  // GameControlCommands.cpp), besides the savegames above and the run-time
  // characters (FindCharacterOrCurrent) below ----
  // The displayed interfaces, in display order.
  virtual std::vector<THInterface*> GetDisplayedInterfaces() { return {}; }
  // The interaction state: the current object becomes GameSavedObject
  // (cleared when there is none); the command saved with it is executed on
  // it again.
  virtual void SaveCurrentObject() {}
  virtual void ExecuteSavedObject() {}
  // Asks the main loop to end the game.
  virtual void RequestQuit() {}

  // What the run-time characters ask of the game control.
  // A savegame is being loaded (the animations it restores end and start
  // without the characters reacting).
  virtual bool IsLoadingSavegame() { return false; }
  // A speech text of the character is running.
  virtual bool IsSpeechTextRunning(const TPelObjRef& /*character*/) { return false; }
  // The view scrolls to the character.
  virtual void ScrollToCharacter(const TPelObjRef& /*character*/) {}
  // The scene control changes to `scene` with the current character placed
  // at `position`, looking in `direction`.
  virtual void ChangeSceneWithCharacter(const TPelObjRef& /*scene*/, const TPelObjRef& /*character*/,
                                        TPoint /*position*/, int32_t /*direction*/) {}
  // The running scene moves the character to `scene` at `position`.
  virtual void MoveCharacterToScene(const TPelObjRef& /*scene*/, const TPelObjRef& /*character*/,
                                    TPoint /*position*/) {}
  // The loaded run-time interface of an Interfaces object; null when none.
  virtual THInterface* FindLoadedInterface(const TPelObjRef& /*interface*/) { return nullptr; }
  // The displayed interfaces again from the current character's list, then
  // laid out.
  virtual void RefreshDisplayedInterfaces() {}
  virtual void LayoutInterfaces() {}
  // The interface shows these items (CharacterItems of its character).
  virtual void UpdateInterfaceItems(THInterface* /*interface*/, const std::vector<TPelObjRef>& /*items*/) {}
  // A character entered or left an action area (ActionArea object).
  virtual void ActionAreaEvent(bool /*entered*/, const TPelObjRef& /*area*/, const TPelObjRef& /*character*/) {}

  // ---- what the scene, character, text, dialog, sound and video commands
  // ask (SceneCharacterCommands.cpp, TextSoundCommands.cpp) ----
  // The run-time character of a Characters object; the current one for an
  // empty handle; null when there is none.
  virtual TGCharacter* FindCharacterOrCurrent(const TPelObjRef& /*character*/) { return nullptr; }
  // The scene control queues putting the character (empty: the current one)
  // at the object's position in the object's scene, over a fade when `fade`
  // is set; direction -1 keeps the character's.
  virtual void SetCharacterToObject(const TPelObjRef& /*character*/, const TPelObjRef& /*object*/, bool /*fade*/,
                                    int32_t /*direction*/) {}
  // The current scene places the character (empty: the current one) at
  // once: at the object in the object's scene, or at `position` of `scene`
  // (empty: its own scene); direction -1 keeps it.
  virtual void PlaceCharacterAtObject(const TPelObjRef& /*character*/, const TPelObjRef& /*object*/,
                                      int32_t /*direction*/) {}
  virtual void PlaceCharacterAtPosition(const TPelObjRef& /*character*/, const TPelObjRef& /*scene*/,
                                        TPoint /*position*/, int32_t /*direction*/) {}
  // No speech text is active and no dialog runs.
  virtual bool IsTextAndDialogIdle() { return true; }
  // The game control's texts: the current speech text (ending the one
  // before and a background text of the same speaker), a background text
  // (nothing while the speaker speaks). An empty speaker is none; an empty
  // font the speaker's or the game's; the alignment is the font manager's
  // code.
  virtual void ShowSpeechText(const TPelObjRef& /*text*/, const TPelObjRef& /*speaker*/, int32_t /*alignment*/,
                              const TPelObjRef& /*font*/, TPoint /*position*/) {}
  virtual void AddBackgroundText(const TPelObjRef& /*text*/, const TPelObjRef& /*speaker*/, int32_t /*alignment*/,
                                 const TPelObjRef& /*font*/, TPoint /*position*/) {}
  // The current speech text shows the Text and runs.
  virtual bool IsTextActive(const TPelObjRef& /*text*/) { return false; }
  // Stops the running texts of the Text.
  virtual void StopText(const TPelObjRef& /*text*/) {}
  // The caption of the owner object goes (the scene shell's AddObjectText
  // makes it).
  virtual void RemoveObjectText(const TPelObjRef& /*owner*/) {}
  // Skips a part of the current speech text.
  virtual void SkipText() {}
  // The character's speech text runs, or one of the background texts is
  // its.
  virtual bool IsCharacterSpeaking(const TPelObjRef& /*character*/) { return false; }
  // The dialog choice list: shown for the dialog when none runs; cleared,
  // with GameDialog, and the command's cursor back.
  virtual void StartDialog(const TPelObjRef& /*dialog*/) {}
  virtual void StopDialog() {}
  // The master control's video.
  virtual bool IsVideoPlaying() { return false; }
  virtual bool PlayVideo(const std::u16string& /*path*/, bool /*flag*/, int32_t /*mode*/) { return false; }
  // What the sound commands need beyond the sound interface: the id of the
  // sound that plays the path's file (-1 when none), and the fades of an
  // AudioBus (a new one, or the running one changed) with the part's two
  // values.
  virtual int32_t FindSoundId(const std::u16string& /*path*/) { return -1; }
  virtual void FadeBus(const TPelObjRef& /*bus*/, bool /*changeRunning*/, int32_t /*first*/, int32_t /*second*/) {}

  // ---- what the run-time characters ask besides ----
  // The game's stored destination command on an object of the current
  // scene, for the character that walked or turned to it; on the entity of
  // a character that was reached. The interaction state does both: these
  // three go to the game control's one (scene/interaction/, reached through
  // the scene shell), nothing without a game control.
  virtual void ExecuteDestinationCommandAtObject(const TPelObjRef& object, const TPelObjRef& character);
  virtual void ExecuteDestinationCommandAtEntity(int32_t entity);
  // The active command, the used item and `event` become the game's stored
  // destination command.
  virtual void SetDestinationCommand(int32_t event);
  // The game's screen size; (0, 0) when unknown.
  virtual TSize GetResolution() { return TSize(); }
};

TActionShellService& NeutralActionShell();
// The installed game control, else the neutral one.
TActionShellService& ActionShell();
