// TGameControl: the controller of the running game, and THGameControl, its
// concrete form that also hears field changes of the Game object (and hands
// them to scene/scene/GameObjectFields.h). Exactly one exists per process,
// reached through GetGameControl(); start-up creates it and shutdown destroys
// it. It is also what the scene runtime calls as its shell
// (GameControlSceneShell, game/GameControlShell.cpp).
//
// It owns the game database root (through the master control), the scene
// control and the run-time texts, and one object per job: the tweens and
// timers its per-frame update, MainLoop, advances (TGameTimers), the
// run-time characters (TCharacterList), the interfaces (TInterfaceList) and
// the input entry points with the key bindings (TGameInput). Its methods of
// those jobs forward to them, so callers keep one object to talk to.
// Everything it calls outside the shell goes through the installed service
// seams (game/services/AppServices.h), except the dialog choice list
// (actions/dialog/DialogChoiceList.h), which it holds and which asks it, as
// its owner, for the current character, the resolution, the fonts and the
// end of the dialog.
//
// Main thread only; the engine-event queue is the one thing other threads
// touch (EngineEventQueue.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/dialog/DialogChoiceList.h"
#include "game/CharacterList.h"
#include "game/EngineEventQueue.h"
#include "game/GameInput.h"
#include "game/GameTimers.h"
#include "game/InterfaceList.h"
#include "game/MasterControl.h"
#include "game/ScriptEventHandlers.h"
#include "game/SceneControl.h"
#include "game/StartupSettings.h"
#include "database/EventHandler.h"
#include "foundation/ProcessWide.h"

class TGText;
class TActionShellService;
class TMSavegame;
class TRunningTexts;
class TSceneShellService;

// Process-wide pauses that scripts set: the engine's own per-frame work, and
// the Lua main-loop handlers only.
extern bool pauseEngineUpdate;
extern bool pauseMainLoops;

// The velocities of the scroll at the screen edges, horizontal and vertical,
// each in [-1, 1], kept for the whole process
// (TProcessWide<TEdgeScrollVelocity>::Instance()).
struct TEdgeScrollVelocity {
  float x = 0.0f;
  float y = 0.0f;
};

// The per-frame time limit: a stall of this many ms or more counts as
// kStallFrameTime.
inline constexpr int32_t kStallThreshold = 300;
inline constexpr int32_t kStallFrameTime = 50;
// Where an interface stands (InterfaceDisplacement).
enum EInterfaceDisplacement : int32_t {
  eInterfaceDisplacementTop = 0,
  eInterfaceDisplacementBottom = 1,
  eInterfaceDisplacementLeft = 2,
  eInterfaceDisplacementRight = 3,
  eInterfaceDisplacementAbsolute = 4,
  eInterfaceDisplacementRelative = 5,
};
// Profiler categories of the per-frame update.
inline constexpr int32_t kProfileGameControl = 4;

class TGameControl : public TMasterControl, private TDialogChoiceOwner {
 public:
  TGameControl();
  ~TGameControl() override;
  TGameControl(const TGameControl&) = delete;
  TGameControl& operator=(const TGameControl&) = delete;

  // ---- per-frame update ----
  void MainLoop() override;
  // The engine-event handler: the per-frame update hands it each queued
  // event, and it hands the event to the Lua "engineEvent" handlers.
  virtual void EngineEventHandler(const std::string& name, const std::string& argument);
  // A character entered or left an action area: to the Lua "actionArea"
  // handlers.
  void ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character) {
    mInput.ActionAreaEvent(entered, area, character);
  }

  // ---- tweens and timers (TGameTimers) ----
  TGameTimers& GetTimers() { return mTimers; }
  void AddFunctionTween(const TTween& tween, int32_t reference) { mTimers.AddFunctionTween(tween, reference); }
  void AddObjectTween(const ObjectTween& entry) { mTimers.AddObjectTween(entry); }
  void AddVariableTween(const TTween& tween, const std::string& name) { mTimers.AddVariableTween(tween, name); }
  void AddDelayedScript(double delay, const std::string& code) { mTimers.AddDelayedScript(delay, code); }
  void AddDelayedLuaCall(double delay, int32_t reference) { mTimers.AddDelayedLuaCall(delay, reference); }
  void AddDelayedObjectCall(double delay, TScriptObject* object) { mTimers.AddDelayedObjectCall(delay, object); }
  const std::vector<FunctionTween>& GetFunctionTweens() const { return mTimers.GetFunctionTweens(); }
  const std::vector<ObjectTween>& GetObjectTweens() const { return mTimers.GetObjectTweens(); }
  const std::vector<VariableTween>& GetVariableTweens() const { return mTimers.GetVariableTweens(); }
  size_t GetTimerCount() const { return mTimers.GetTimerCount(); }

  // ---- shake, suspension, resolution and hover ----
  // A strength of 0 or less shakes nothing (offset (0,0)); an interval of 0
  // or less is stored as 1 ms.
  void StartShake(int32_t strength, int32_t interval);
  void StopShake() { mShakeActive = false; }
  bool IsShakeActive() const { return mShakeActive; }
  TPoint GetShakeOffset() const { return mShakeOffset; }
  void SuspendUpdateUntilPaint() { mSuspendedUntilPainted = true; }
  // The game resolution from GameWindowResolution, or the render size while
  // the aspect ratio is unlocked; the paint geometry follows it.
  void UpdateResolution();
  void SetAspectRatioUnlocked(std::optional<TSize> renderSize) { mUnlockedRenderSize = renderSize; }
  void RepeatHover();

  // ---- loading a game ----
  // Decides which file is the game, opens the package, reads the Game object
  // and the loading screens and registers the extra containers. `path` in:
  // the game file; out: the path or container key of the project data.
  [[nodiscard]] bool PreloadGame(std::u16string& path, std::u16string& password, bool showLoadingScreen);
  // Builds the whole database from what the preload kept and prepares the
  // game for play.
  [[nodiscard]] bool LoadGameData(const std::u16string& path, const std::u16string& password,
                                  const std::u16string& language, bool showLoadingScreen);
  // Turns the loaded data into a running game (GameSetUp.cpp): first scene
  // and scroll settings, the action areas, the characters with the current
  // one, the interfaces, fonts, key bindings, plugins and scripts. False,
  // with a logged error, for a game without characters or without a first
  // character. A game set up before (a changed game) is let go first.
  [[nodiscard]] bool SetUpGame();
  [[nodiscard]] bool CreateCharacters();
  // Rebuilds the key-binding table from GameActions: an action whose
  // ActionExecutionType is a key or controller-button code fires when it is
  // pressed, one with a code of the base key set plus 10000 when it is
  // released.
  void BuildKeyBindings();
  // The optional "controller.lua" of the current directory, the game's
  // plugins, its Lua definition scripts, its compiled scripts, and the
  // script behaviours of the game and of every interface.
  void LoadPluginsAndScripts();
  // Replaces the running game by another file in the game's directory.
  [[nodiscard]] bool ChangeGame(const std::u16string& fileName, bool startGame);
  // The password the game package is opened with (the start-up setting).
  void SetPackagePassword(const std::u16string& password) { mPackagePassword = password; }
  float GetScrollSpeed() const { return mScrollSpeed; }

  // ---- input (TGameInput) ----
  TGameInput& GetInput() { return mInput; }
  void MouseMoveHandler(int32_t code, TPoint position) { mInput.MouseMoveHandler(code, position); }
  void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers, bool flag) {
    mInput.KeyEventHandler(kind, text, code, modifiers, flag);
  }
  void OnControllerAxis(int32_t axis, int32_t value, int32_t instance) {
    mInput.OnControllerAxis(axis, value, instance);
  }
  void OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
    mInput.OnControllerButtonDown(event, instance);
  }
  void OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
    mInput.OnControllerButtonUp(event, instance);
  }
  std::vector<KeyBinding>& GetKeyBindings() { return mInput.GetKeyBindings(); }
  // Scripts: whether losing the window focus pauses the sounds and the
  // engine update (initially true).
  static void SetPauseOnFocusLost(bool pause);
  static bool GetPauseOnFocusLost();
  // ---- starting the game ----
  // Stops and deletes all sounds, then changes to the scene control's
  // current scene object (no fade) when it is set.
  void StartGame();
  // Starts GameStartAction, when set, and runs the running actions once at
  // once (frame time 0), so that its first parts run before the first frame.
  void RunStartAction();

  // ---- savegames (SavegameControl.cpp) ----
  // Slot -1: the savegame selected in the menu scene (one past its list: a
  // new savegame after the last); nothing without a selection. Any other
  // slot: the bookmark of that number.
  void SaveSavegame(int32_t slot);
  // Slot -1 the selected savegame (false without one), else that bookmark.
  bool LoadSavegame(int32_t slot);
  // Loads one savegame or bookmark file, first changing to the package it
  // was made with when that differs from the running one. Sends the engine
  // event "LoadingSavegameSuccess" or "LoadingSavegameFailed" with the file.
  // A file that cannot be opened or read whole changes nothing of the
  // running game.
  bool LoadSavegameFile(TMSavegame& savegame);
  // Slot -1 the selected savegame (the menu's list follows), else that
  // bookmark.
  void DeleteSavegame(int32_t slot);
  // -1 the selected savegame, -2 the one under the mouse, -3 any savegame
  // file, 0 or more that bookmark; false for other negative values.
  bool SavegameExists(int32_t which);
  bool IsLoadingSavegame() const { return mLoadingSavegame; }
  // The game control's state into the database, before it is written.
  void PrepareSavegame();
  // The run-time state again from a savegame's data (of data `version`):
  // the scroll speed, the current character with its interfaces, the
  // texts, running actions, animations, characters, script registrations
  // and Lua state, then the saved scene entered.
  void ApplySavegameState(int32_t version);
  // What the savegame's sync functions (SavegameState.h) ask for: the name
  // of the current character's scene with the local time, the saved dialog
  // taken up (the current character's interfaces shown first), the running
  // texts, the script registrations.
  std::u16string MakeSavegameName() const;
  void ApplySavedDialog(const TPelObjRef& dialog);
  void ForEachRunningText(const std::function<void(TGText&)>& visit) const;
  // The last steps of a savegame load: no longer busy, the saved scene
  // entered with a fade (music kept) at GameScrollPosition, its edge scroll
  // (off during a scroll-to), the scroll character, GameStandardLanguage set
  // again, the screen shake of GameQuake, and the hover replayed.
  void EnterSavedScene(const TPelObjRef& scene);
  // The texts of the loaded data (every ActiveText naming its Text in
  // TextSavedObject), each taking up its saved state: the current text again
  // when it is GameCurrentText, a caption on its owner's entity.
  void RestoreTexts();
  // Makes the character current (an empty or unknown handle: the current one
  // again) and goes to `scene`, or to the character's scene when it is empty.
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene);

  // ---- master-control operations ----
  bool DrawDialog() override;
  // The frame: the video while one plays, else the current scene.
  bool DrawTexts() override;
  void DrawInterfaces() override;
  void VideoControllerEvent(int32_t kind, int32_t instance) override {
    KeyEventHandler(kind, std::u16string(), 0, instance, false);
  }
  void UpdateDebug() override {}
  void DrawDebug() override {}
  // Hover, click and holding (TGameInput): while a dialog is shown the
  // choice list takes the hover, the left releases and the wheel steps.
  void Hover(TPoint position) override { mInput.Hover(position); }
  void Click(int32_t mouseCode) override { mInput.Click(mouseCode); }
  void Holding() override { mInput.Holding(); }
  // The interfaces' data objects under the pointer, as the last hover found
  // them; the hover position (also the replayed hover's).
  std::vector<TPelObjRef>& GetObjectsUnderCursor() { return mObjectsUnderCursor; }
  void SetHoverPosition(TPoint position) {
    mHoverPosition = position;
    mHoverMousePosition = position;
  }
  TPoint GetHoverPosition() const { return mHoverPosition; }

  // ---- characters (TCharacterList) ----
  TCharacterList& GetCharacterList() { return mCharacters; }
  TShellCharacter* GetCurrentCharacter() const { return mCharacters.GetCurrent(); }
  const std::vector<std::unique_ptr<TShellCharacter>>& GetCharacters() const { return mCharacters.GetAll(); }
  // The character of a handle through the index; the current character for
  // an empty handle or an id the index does not hold.
  TShellCharacter* GetCharacterOrCurrent(const TPelObjRef& character) const { return mCharacters.FindOrCurrent(character); }
  TShellCharacter* FindCharacterOrCurrent(const TPelObjRef& character) const { return mCharacters.FindOrCurrent(character); }
  // Null for an empty handle or an unknown id.
  TShellCharacter* FindCharacter(const TPelObjRef& character) const { return mCharacters.Find(character); }
  // Appends and indexes a character (game set-up).
  void AddCharacter(std::unique_ptr<TShellCharacter> character) { mCharacters.Add(std::move(character)); }
  void SetCurrentCharacter(TShellCharacter* character) { mCharacters.SetCurrent(character); }
  void SetScrollCharacter(TShellCharacter* character) { mCharacters.SetScroll(character); }
  TShellCharacter* GetScrollCharacter() const { return mCharacters.GetScroll(); }
  // On a scene that is no menu, the per-frame update of every character.
  void UpdateCharacters(int32_t dt) { mCharacters.Update(GetCurrentScene(), dt); }
  // Appends the normalised CharacterWalkingSound of every character on the
  // current scene whose sound is set.
  void CollectWalkingSounds(std::vector<std::u16string>& out) const {
    mCharacters.CollectWalkingSounds(GetCurrentScene(), out);
  }

  // ---- interfaces (TInterfaceList) ----
  TInterfaceList& GetInterfaceList() { return mInterfaces; }
  std::vector<THInterface*> GetInterfaces() const { return mInterfaces.GetAll(); }
  std::vector<THInterface*> GetActiveInterfaces() const { return mInterfaces.GetDisplayed(); }
  THInterface* FindDisplayedInterface(const TPelObjRef& object) const { return mInterfaces.FindDisplayed(object); }
  // The displayed interface under the mouse; none while the game hides the
  // interfaces, or on a menu scene when it hides them there.
  THInterface* GetInterfaceAtMouse() const;
  // GameHideInterfaces, or GameAutoHideInterfacesInMenu on a menu scene.
  bool AreInterfacesHidden() const;
  // A THInterface for every GameInterfaces link, by order, appended to the
  // list of all interfaces.
  void CreateInterfaces();
  // Hands every object of the Fonts table, by order number, to the font
  // manager.
  void ReloadFonts();
  void AddInterface(std::unique_ptr<THInterface> interface) { mInterfaces.Add(std::move(interface)); }
  void ShowInterface(THInterface* interface) { mInterfaces.Show(interface); }
  // The interface made for an Interfaces object; null when none was.
  THInterface* FindLoadedInterface(const TPelObjRef& object) const { return mInterfaces.Find(object); }
  // The current character's interfaces become the displayed ones, in its
  // order; the others are deactivated.
  void RefreshDisplayedInterfaces();
  // The first of the current character's interfaces with an active command
  // decides the command: GameActiveCommand when the character has it
  // already, else CharacterActiveCommand.
  void SelectActiveCommand();
  // The entity of a data object: the current scene, one of its objects, a
  // character, or a displayed interface with its buttons and items; -1.
  int32_t FindEntity(const TPelObjRef& object) const;

  // ---- texts and dialogs ----
  // The running texts live in one store (GetRunningTexts); these are the
  // game's ways into it. A speech text of `character` (empty: none) ends
  // that character's background text and replaces the current text.
  void ShowSpeechText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment, const TPelObjRef& font,
                      TPoint position);
  // Nothing while the character speaks already.
  void ShowBackgroundText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment,
                          const TPelObjRef& font, TPoint position);
  // The entity (-1: none) shows the text through its RText.
  void AttachTextToEntity(int32_t entity, TGText& text);
  // Advances the current speech text (while GameHideCursor is set only when
  // GameAlwaysAllowSkipText is set too); one that ends is deleted.
  void SkipText();
  TGText* GetCurrentText() const;
  void DeleteCurrentText();
  // The first caption of the object is deleted.
  void RemoveObjectTextOf(const TPelObjRef& owner);
  // The first background text of the ActiveText object is stopped and
  // deleted, then the current text when it is that ActiveText's.
  void StopTextOf(const TPelObjRef& activeText);
  void DeleteAllTexts();
  // A scene was activated (`scene`, null: the current one) and its objects
  // exist: the first caption whose TextOwner is an Objects object with an
  // entity on that scene is shown by that entity again.
  void ReattachObjectText(const TGScene* scene = nullptr);
  // Only while no dialog is shown: the cursor becomes the current
  // character's CharacterDialogCursor, GameDialog names the dialog and the
  // choice list shows it.
  void StartDialog(const TPelObjRef& dialog);
  // Only while one is shown: clears the choice list and GameDialog; the
  // cursor becomes the one of GameActiveCommand, when it is set.
  void StopDialog() override;
  DialogChoiceList& GetDialogChoices() { return mDialogChoices; }
  TPelObjRef GetDialogObject() const { return mDialogChoices.GetDialog(); }
  bool IsTextAndDialogIdle() const;
  bool IsObjectTalking(const TPelObjRef& object) const;
  bool IsCurrentText(const TPelObjRef& activeText) const;
  // The speech, background and object texts the actions and the scene
  // objects start (made with the game's database, advanced each frame).
  TRunningTexts& GetRunningTexts() { return *mRunningTexts; }

  // ---- what the actions ask besides (GameControlActionShell.cpp) ----
  // Every character ends its walk at once.
  void FinishWalking();
  // The owner's caption (replacing its earlier one), shown by the owner's
  // entity, or by the object being built when the owner has none yet.
  void AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
                     TPoint offset);
  // A speech text shows and runs (the actions' or a fake's).
  bool IsSpeechTextActive() const;
  // Hands the current character's interfaces its CharacterItems, then (when
  // `interface` is null or displayed, and the scene is no menu) places each
  // displayed, shown interface by its InterfaceDisplacement, InterfaceSize
  // and InterfaceOffset in the space the ones before it left, writes
  // InterfacePosition and moves its entity there. `atMouse` puts the given
  // relative interface at the mouse, kept on the screen.
  void LayoutInterfaces(bool atMouse, THInterface* interface);

  // ---- what the Game object's field handler sets (GameControlShell.cpp) ----
  void SetScrollSpeed(float pixelsPerMs) { mScrollSpeed = pixelsPerMs; }
  // The long-press time of the mouse handling (ms), GameHoldTime at load.
  int32_t GetHoldTime() const { return mHoldTime; }
  void SetHoldTime(int32_t ms) { mHoldTime = ms; }
  // ---- scrolling (GameControlScroll.cpp) ----
  // The scroll target (pixels): where UpdateScroll moves the current
  // scene's view. SetScrollPosition puts the view and the target there at
  // once, without limits; SetScrollTarget moves only the target.
  void SetScrollPosition(float x, float y);
  // The current scene's scroll at the screen edges on or off.
  void SetEdgeScroll(bool on);
  void SetScrollTarget(float x, float y) {
    mScrollX = x;
    mScrollY = y;
  }
  float GetScrollX() const { return mScrollX; }
  float GetScrollY() const { return mScrollY; }
  // A new GameScrollToPoint: the scroll motion eases in again.
  void ResetScrollToPoint() { mScrollElapsed = 0.0f; }
  float GetScrollElapsed() const { return mScrollElapsed; }
  // On a scene that is no menu, for the scroll character while the game
  // centres on it and it stands on the scene shown: the scroll directions
  // toward it (GameScrollDirectionHorizontal 1 left / 2 right,
  // GameScrollDirectionVertical 3 up / 4 down, silently), the scene's
  // scroll position, kept inside the background, as the target, and the
  // motion stopped.
  void ScrollToCharacter(TShellCharacter* character);
  // The per-frame step of the view towards the target (GameScrollToPoint
  // while GameScrollTo is set, else the scroll character once it nears the
  // edge of the view), at the scroll speed, eased with smooth scrolling;
  // `dt` in ms.
  void UpdateScroll(int32_t dt);
  // The view moved by the mouse at the screen edges of a scene that scrolls
  // on edges, gliding out with smooth scrolling; `dt` in ms.
  void EdgeScroll(int32_t dt);
  // The view at GameScrollToPoint at once (a skipped cutscene), or centred
  // on the current character when the game centres on it; GameScrollTo
  // cleared.
  void JumpToScrollPoint();
  // The view centred on the current character when it stands on `scene`
  // (null: the current scene; a scene being entered is not current yet);
  // the scroll directions reset.
  void CenterOnCurrentCharacter(const TGScene* scene = nullptr);
  // The interaction state: the saved entity follows GameSavedObject; the
  // used item with GameUsedItem, GameUsedItemPicked and the cursor item.
  void SyncSavedObject() { mCommandState.SyncSavedObject(); }
  void SetUsedItem(const TPelObjRef& item, bool picked) { mCommandState.SetUsedItem(item, picked); }
  void ClearUsedItem() { mCommandState.ClearUsedItem(); }
  // Nothing under the cursor, no item used, nothing saved (GameCurrentObject,
  // GameUsedItem with GameUsedItemPicked and the cursor's item,
  // GameSavedObject, the interface objects under the cursor); the selected
  // command stays. A scene's activation and a skipped cutscene call it.
  void ResetCommandState();

  // ---- the rest ----
  TPellucineGame* GetGame() const { return mGame.get(); }
  TPellucineGame* GetDatabase() const { return mGame.get(); }
  TPelObjRef GetGameObject() const;
  TSceneControl& GetSceneControl() { return mSceneControl; }
  TGScene* GetCurrentScene() const { return mSceneControl.GetScene(); }
  // The interaction with the object under the cursor: the hover handling
  // hands it the entity under the cursor (SetCurrentEntity), the click
  // handling the command event of a click (ExecuteCommand; a double click
  // is kEventLeftDoubleClick), and the point query takes its target filter
  // (scene/interaction/InteractionState.h).
  TInteractionState& GetCommandState() { return mCommandState; }
  const std::u16string& GetGamePath() const { return m_gamePath; }
  void SetGamePath(const std::u16string& path) { m_gamePath = path; }
  bool IsBusy() const { return mBusy; }

  // ---- script event handlers (TScriptEventHandlers) ----
  TScriptEventHandlers& GetEventHandlers() { return mEventHandlers; }
  std::vector<std::string>& GetMainLoopHandlers() { return mEventHandlers.mainLoop; }
  std::vector<std::string>& GetActionAreaHandlers() { return mEventHandlers.actionArea; }
  void RegisterMainLoopHandler(const std::string& name) { mEventHandlers.RegisterMainLoop(name); }
  void RegisterActionAreaHandler(const std::string& name) { mEventHandlers.RegisterActionArea(name); }
  void RegisterMouseEventHandler(const std::u16string& name, const std::vector<int32_t>& codes) {
    mEventHandlers.RegisterMouse(name, codes);
  }
  void RegisterKeyEventHandler(const std::u16string& name) { mEventHandlers.RegisterKey(name); }
  void RegisterEngineEventHandler(const std::u16string& name) { mEventHandlers.RegisterEngine(name); }
  bool UnregisterMainLoopHandler(const std::string& name) { return mEventHandlers.UnregisterMainLoop(name); }
  bool UnregisterActionAreaHandler(const std::string& name) { return mEventHandlers.UnregisterActionArea(name); }
  bool UnregisterMouseEventHandler(const std::u16string& name) { return mEventHandlers.UnregisterMouse(name); }
  bool UnregisterKeyEventHandler(const std::u16string& name) { return mEventHandlers.UnregisterKey(name); }
  bool UnregisterEngineEventHandler(const std::u16string& name) { return mEventHandlers.UnregisterEngine(name); }
  // The script command's registration by event kind (EScriptEventKind):
  // 0-3 set the animation and text hooks, 4-8 register in the lists (5 with
  // the mouse codes). Unregistering takes the kinds 4-8; false for others.
  void RegisterEventHandler(int32_t kind, const std::u16string& name, const std::vector<int32_t>& codes);
  bool UnregisterEventHandler(int32_t kind, const std::u16string& name);
  // Before a savegame is written: the handlers, the four hooks and the
  // object tweens that do not loop as text in GameRegisteredEventHandlers
  // (silently). After a savegame is read (before the Lua state is
  // restored): the lists, hooks and object tweens that text names.
  void StoreEventHandlers();
  void RestoreEventHandlers();
  std::vector<TScriptObject*>& GetGameBehaviours() { return mGameBehaviours; }

 private:
  // ---- the choice list's owner ----
  // The current run-time character's object, else GameCurrentCharacter.
  TPelObjRef GetCurrentCharacterObject() override;
  TSize GetScreenSize() override { return TSize(mGameWidth, mGameHeight); }
  TFontManager* GetDialogFonts() override { return GetFontManager(); }

  // The objects of a table in table order.
  std::vector<TPelObjRef> TableObjects(int32_t tableIndex) const;
  int32_t FrameTime();
  void DispatchEngineEvents();
  void RefreshCursor();
  void UpdateTexts(int32_t dt);
  void UpdateShake(int32_t dt);
  // The scroll motion at rest: no elapsed time, no direction.
  void StopScrollMotion();

  TSceneControl mSceneControl;
  TGameTimers mTimers;
  TCharacterList mCharacters;
  TInterfaceList mInterfaces;
  TGameInput mInput{*this};
  std::unique_ptr<TRunningTexts> mRunningTexts;
  DialogChoiceList mDialogChoices{*this};
  // The scroll state: the target, the seconds the motion has run and its
  // unit direction ((0, 0) at rest).
  float mScrollX = 0.0f;
  float mScrollY = 0.0f;
  float mScrollElapsed = 0.0f;
  float mScrollDirectionX = 0.0f;
  float mScrollDirectionY = 0.0f;
  int32_t mHoldTime = 0;
  TPoint mHoverMousePosition;
  TPoint mHoverPosition;
  std::vector<TPelObjRef> mObjectsUnderCursor;
  TScriptEventHandlers mEventHandlers;
  std::u16string m_gamePath;
  std::u16string mPackagePassword = kDefaultPackagePassword;
  bool mBusy = false;
  bool mLoadingSavegame = false;
  bool mChangingCharacter = false;  // inside ChangeCharacter's write of GameCurrentCharacter
  int32_t mLastSpriteCacheSize = 0;
  std::optional<uint32_t> mLastTicks;
  std::optional<TSize> mUnlockedRenderSize;
  std::vector<EngineEventQueue::Event> mEventScratch;
};

class THGameControl : public TGameControl, public TEventHandlerInterface {
 public:
  THGameControl() = default;
  ~THGameControl() override;

  // Registers this object as a field listener of the Game object (nothing
  // while the Game object is empty); the destructor detaches it.
  void AttachToGameObject();
  // A change of a Game field: scene/scene/GameObjectFields.h.
  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;
};

// The game control as the scene runtime calls it, for the `sceneShell` slot
// (scene/services/SceneShellService.h): every call goes to GetGameControl(),
// and answers as the neutral shell while there is none.
TSceneShellService& GameControlSceneShell();
// The game control as the running actions and characters call it, for the
// `actionShell` slot (actions/runtime/ActionShellService.h), likewise.
TActionShellService& GameControlActionShell();

// The one game control, null before start-up creates it and after shutdown
// (it installs itself, borrowed, for its lifetime).
inline TGameControl* GetGameControl() { return TProcessWide<TGameControl>::Get(); }
