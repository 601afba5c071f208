// TGameControl, the controller of the running game, and THGameControl, which
// also hears field changes of the Game object (scene/scene/GameObjectFields.h).
// One per process (GetGameControl()); start-up creates it, shutdown destroys it.
// A façade over its parts, one object per job with a header of its own (scene
// control, timers, characters, interfaces, input, scroll, script event
// handlers): its methods keep the names scripts and subsystems call, and code
// of this layer uses the part it needs. Outside the layer it calls only the
// service seams (game/services/AppServices.h). Main thread only; the
// engine-event queue is what other threads touch (EngineEventQueue.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/dialog/DialogChoiceList.h"
#include "database/EventHandler.h"
#include "foundation/Error.h"
#include "foundation/ProcessWide.h"
#include "game/EngineEventQueue.h"
#include "game/MasterControl.h"

// Forward declarations suffice because the class holds these types only behind pointers and
// references. The std::unique_ptr members do need the complete types where they are destroyed, so
// the constructor and destructor must stay in the .cpp file.
struct ObjectTween;
struct SDL_ControllerButtonEvent;
struct TScriptEventHandlers;
struct TScriptObject;
class TActionShellService;
class TCharacterList;
class TGameInput;
class TGameScroll;
class TGameTimers;
class TGText;
class TInterfaceList;
class TMSavegame;
class TRunningTexts;
class TSceneShellService;
class TShellCharacter;
class TTween;

// The private base lets mDialogChoices call back into the control without offering that interface
// to other code. Everything the paint needs is overridden here, and PaintFrame in TMasterControl
// decides when it is called.
class TGameControl : public TMasterControl, private TDialogChoiceOwner {
 public:
  TGameControl();
  ~TGameControl() override;
  // ---- the parts ----
  TSceneControl& GetSceneControl() { return *mSceneControl; }
  // The part getters return references to objects this control owns. They are valid as long as the
  // control is, and must not be kept beyond it.
  TGameTimers& GetTimers() { return *mTimers; }
  TCharacterList& GetCharacterList() { return *mCharacters; }
  const TCharacterList& GetCharacterList() const { return *mCharacters; }
  TInterfaceList& GetInterfaceList() { return *mInterfaces; }
  const TInterfaceList& GetInterfaceList() const { return *mInterfaces; }
  TGameInput& GetInput() { return *mInput; }
  TGameScroll& GetScroll() { return *mScroll; }
  TScriptEventHandlers& GetEventHandlers() { return *mEventHandlers; }
  // Not usable before the constructor's body has run, since the running texts are created there
  // and not in the initialiser list.
  TRunningTexts& GetRunningTexts() { return *mRunningTexts; }
  DialogChoiceList& GetDialogChoices() { return mDialogChoices; }
  TInteractionState& GetCommandState() { return mCommandState; }
  // ---- per-frame update (GameControlMainLoop.cpp) ----
  void MainLoop() override;
  // The implementation here passes the event on to the input part; a subclass may take it over.
  virtual void EngineEventHandler(const std::string& name, const std::string& argument);
  void ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character);
  void StartShake(int32_t strength, int32_t interval);
  // Clears just the flag. GetShakeOffset may still return the last offset afterwards, so the flag
  // tells whether it means anything.
  void StopShake() { mShakeActive = false; }
  bool IsShakeActive() const { return mShakeActive; }
  TPoint GetShakeOffset() const { return mShakeOffset; }
  // PaintFrame clears this flag as its very first step, even when it then returns because no scene
  // is shown. The suspension therefore ends with the next paint call, whether or not anything was
  // drawn.
  void SuspendUpdateUntilPaint() { mSuspendedUntilPainted = true; }
  void UpdateResolution();
  // Only stores the size; UpdateResolution has to be called for it to take effect. An empty value
  // goes back to the Game object's window resolution.
  void SetAspectRatioUnlocked(std::optional<TSize> renderSize) { mUnlockedRenderSize = renderSize; }
  void RepeatHover();
  // ---- tweens and timers (GameTimers.h) ----
  void AddFunctionTween(const TTween& tween, int32_t reference);
  // Object tweens are the one kind that StoreEventHandlers writes and RestoreEventHandlers brings
  // back. Function and variable tweens and delayed calls are not part of that text.
  void AddObjectTween(const ObjectTween& entry);
  void AddVariableTween(const TTween& tween, const std::string& name);
  void AddDelayedScript(double delay, const std::string& code);
  void AddDelayedLuaCall(double delay, int32_t reference);
  void AddDelayedObjectCall(double delay, TScriptObject* object);
  // ---- loading, setting up and starting a game (GameControlLoad.cpp, GameControlSetUp.cpp, GameControlStart.cpp) ----
  [[nodiscard]] bool PreloadGame(std::u16string& path, std::u16string& password, bool showLoadingScreen);
  // The steps marked [[nodiscard]] report failure through their result alone, so a caller must
  // check it before it goes on to the next step.
  [[nodiscard]] bool LoadGameData(const std::u16string& path, const std::u16string& password,
                                  const std::u16string& language, bool showLoadingScreen);
  [[nodiscard]] bool SetUpGame();
  [[nodiscard]] bool CreateCharacters();
  void BuildKeyBindings();
  void LoadPluginsAndScripts();
  [[nodiscard]] bool ChangeGame(const std::u16string& fileName, bool startGame);
  // Replaces the default the constructor sets. It only stores the text, so it has to be called
  // before the load that needs it.
  void SetPackagePassword(const std::u16string& password) { mPackagePassword = password; }
  void StartGame();
  void RunStartAction();
  // ---- input (GameInput.h) ----
  void MouseMoveHandler(int32_t code, TPoint position);
  void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers, bool flag);
  void OnControllerAxis(int32_t axis, int32_t value, int32_t instance);
  void OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance);
  void OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance);
  // Static because the setting lives in the process-wide main-loop state: it can be set before a
  // control exists and outlasts one that is destroyed.
  static void SetPauseOnFocusLost(bool pause);
  static bool GetPauseOnFocusLost();
  void Hover(TPoint position) override;
  void Click(int32_t mouseCode) override;
  void Holding() override;
  // The caller gets the list itself and may change it. Its entries refer to database objects,
  // which is why the destructor empties it while the database still exists.
  std::vector<TPelObjRef>& GetObjectsUnderCursor() { return mObjectsUnderCursor; }
  void SetHoverPosition(TPoint position);
  // (-1, -1) stands for no hover position, and RepeatHover does nothing then.
  TPoint GetHoverPosition() const { return mHoverPosition; }
  int32_t GetHoldTime() const { return mHoldTime; }
  void SetHoldTime(int32_t ms) { mHoldTime = ms; }
  // ---- savegames (GameControlSavegame.cpp) ----
  TResult<void> SaveSavegame(int32_t slot);  // an error: not written, the slot keeps its savegame
  TResult<void> LoadSavegame(int32_t slot);
  TResult<void> LoadSavegameFile(TMSavegame& savegame);
  void DeleteSavegame(int32_t slot);
  bool SavegameExists(int32_t which);
  bool IsLoadingSavegame() const { return mLoadingSavegame; }
  void PrepareSavegame();
  void ApplySavegameState(int32_t version);
  std::u16string MakeSavegameName() const;
  void ApplySavedDialog(const TPelObjRef& dialog);
  void ForEachRunningText(const std::function<void(TGText&)>& visit) const;
  void EnterSavedScene(const TPelObjRef& scene);
  void RestoreTexts();
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene);
  // ---- master-control operations ----
  bool DrawDialog() override;
  bool DrawTexts() override;
  void DrawInterfaces() override;
  void VideoControllerEvent(int32_t kind, int32_t instance) override;
  // ---- characters (CharacterList.h) ----
  TShellCharacter* GetCurrentCharacter() const;
  // The list owns the characters. Pointers taken from it, also those the find methods return, end
  // with the character's entry.
  const std::vector<std::unique_ptr<TShellCharacter>>& GetCharacters() const;
  TShellCharacter* GetCharacterOrCurrent(const TPelObjRef& character) const;
  TShellCharacter* FindCharacterOrCurrent(const TPelObjRef& character) const;
  // Can be null; FindEntity relies on that to go on to the interfaces.
  TShellCharacter* FindCharacter(const TPelObjRef& character) const;
  void UpdateCharacters(int32_t dt);
  void CollectWalkingSounds(std::vector<std::u16string>& out) const;
  void FinishAllWalks();
  // ---- interfaces (InterfaceList.h) ----
  std::vector<THInterface*> GetInterfaces() const;
  // The vector is a copy, so the list may change while a caller walks it. The pointers in it are
  // borrowed, though, and do not keep a removed interface alive.
  std::vector<THInterface*> GetActiveInterfaces() const;
  THInterface* FindDisplayedInterface(const TPelObjRef& object) const;
  THInterface* GetInterfaceAtMouse() const;
  // Also decides whether the mouse can hit an interface. DrawInterfaces applies its own, slightly
  // different test, so a change to the hiding rules has to be made in both.
  bool AreInterfacesHidden() const;
  void CreateInterfaces();
  void ReloadFonts();
  void RefreshDisplayedInterfaces();
  void SelectActiveCommand();
  void LayoutInterfaces(bool atMouse, THInterface* interface);
  int32_t FindEntity(const TPelObjRef& object) const;
  // ---- texts and dialogs (GameControlTexts.cpp) ----
  void ShowSpeechText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment, const TPelObjRef& font,
                      TPoint position);
  void ShowBackgroundText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment,
                          const TPelObjRef& font, TPoint position);
  void AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
                     TPoint offset);
  void AttachTextToEntity(int32_t entity, TGText& text);
  void SkipText();
  TGText* GetCurrentText() const;
  void DeleteCurrentText();
  void RemoveObjectTextOf(const TPelObjRef& owner);
  void StopTextOf(const TPelObjRef& activeText);
  void DeleteAllTexts();
  void ReattachObjectText(const TGScene* scene = nullptr);
  void StartDialog(const TPelObjRef& dialog);
  void StopDialog() override;
  // Comes from the choice list and not from the GameDialog link; StartDialog and StopDialog keep
  // the two in step.
  TPelObjRef GetDialogObject() const { return mDialogChoices.GetDialog(); }
  // Needs both to be over: no active speech text and no dialog choices on screen.
  bool IsTextAndDialogIdle() const;
  bool IsObjectTalking(const TPelObjRef& object) const;
  bool IsCurrentText(const TPelObjRef& activeText) const;
  bool IsSpeechTextActive() const;
  // ---- scrolling (GameScroll.h) ----
  void SetScrollPosition(float x, float y);
  void ScrollToCharacter(TShellCharacter* character);
  void UpdateScroll(int32_t dt);
  void EdgeScroll(int32_t dt);
  void JumpToScrollPoint();
  void CenterOnCurrentCharacter(const TGScene* scene = nullptr);
  void ResetCommandState();
  // ---- script event handlers (ScriptEventHandlers.h) ----
  void RegisterMainLoopHandler(const std::string& name);
  // Names are UTF-8 for the main loop and action areas and UTF-16 for mouse, key and engine
  // events, as the registry keeps them. RegisterEventHandler takes UTF-16 for every kind and
  // converts where needed.
  void RegisterActionAreaHandler(const std::string& name);
  void RegisterMouseEventHandler(const std::u16string& name, const std::vector<int32_t>& codes);
  void RegisterKeyEventHandler(const std::u16string& name);
  void RegisterEngineEventHandler(const std::u16string& name);
  bool UnregisterMainLoopHandler(const std::string& name);
  bool UnregisterActionAreaHandler(const std::string& name);
  bool UnregisterMouseEventHandler(const std::u16string& name);
  bool UnregisterKeyEventHandler(const std::u16string& name);
  bool UnregisterEngineEventHandler(const std::u16string& name);
  void RegisterEventHandler(int32_t kind, const std::u16string& name, const std::vector<int32_t>& codes);
  bool UnregisterEventHandler(int32_t kind, const std::u16string& name);
  void StoreEventHandlers();
  void RestoreEventHandlers();
  // Each entry stands for one script reference, which the destructor gives back. Code that adds an
  // entry must therefore take a reference for it, and code that removes one must release it.
  // PaintFrame calls these behaviours right after the scene is drawn.
  std::vector<TScriptObject*>& GetGameBehaviours() { return mGameBehaviours; }
  // Borrowed: the control keeps the database, and the pointer must not be deleted.
  TPellucineGame* GetGame() const { return mGame.get(); }
  // Gives an empty reference when there is no database, so callers need no null check of their own
  // to get one.
  TPelObjRef GetGameObject() const;
  // Can be null when no scene is there; AreInterfacesHidden and FindEntity test for it.
  TGScene* GetCurrentScene() const;
  const std::u16string& GetGamePath() const { return m_gamePath; }
  void SetGamePath(const std::u16string& path) { m_gamePath = path; }
  // True during the destructor as well, which sets it before it ends the scene, so code called
  // from there can tell that the control is going away.
  bool IsBusy() const { return mBusy; }

 private:
  TPelObjRef GetCurrentCharacterObject() override;
  // The game's size as UpdateResolution last set it.
  TSize GetScreenSize() override { return TSize(mGameWidth, mGameHeight); }
  TFontManager* GetDialogFonts() override { return GetFontManager(); }
  std::vector<TPelObjRef> TableObjects(int32_t tableIndex) const;
  int32_t FrameTime();
  void DispatchEngineEvents();
  void RefreshCursor();
  void UpdateTexts(int32_t dt);
  void UpdateShake(int32_t dt);
  void ClearScriptRegistrations();  // what a replaced game's scripts registered
  // Members are built in the order declared here, whatever order the constructor lists them in,
  // and destroyed in reverse. Moving one changes both, which matters for the parts that are handed
  // *this.
  std::unique_ptr<TSceneControl> mSceneControl;
  std::unique_ptr<TGameTimers> mTimers;
  std::unique_ptr<TCharacterList> mCharacters;
  std::unique_ptr<TInterfaceList> mInterfaces;
  std::unique_ptr<TGameInput> mInput;
  // Created from a reference to the database, so it must not outlive it. That holds because mGame
  // belongs to the base class and is destroyed later.
  std::unique_ptr<TRunningTexts> mRunningTexts;
  // Gets the control as its owner while the control is still under construction, so it may only
  // store the reference at that point.
  DialogChoiceList mDialogChoices{*this};
  std::unique_ptr<TGameScroll> mScroll;
  int32_t mHoldTime = 0;
  TPoint mHoverMousePosition;
  TPoint mHoverPosition;
  std::vector<TPelObjRef> mObjectsUnderCursor;
  // Clearing and restoring assign to the object behind this pointer instead of replacing it, so a
  // reference from GetEventHandlers stays valid across both.
  std::unique_ptr<TScriptEventHandlers> mEventHandlers;
  std::u16string m_gamePath;
  std::u16string mPackagePassword;
  bool mBusy = false;
  bool mLoadingSavegame = false;
  bool mChangingCharacter = false;  // inside ChangeCharacter's write of GameCurrentCharacter
  int32_t mLastSpriteCacheSize = 0;
  // Empty means that no time has been taken yet, which a plain number could not tell from a tick
  // count of 0.
  std::optional<uint32_t> mLastTicks;
  std::optional<TSize> mUnlockedRenderSize;
  std::vector<EngineEventQueue::Event> mEventScratch;
};

// Nothing attaches by itself: the base constructor creates the Game object, and AttachToGameObject
// must be called afterwards before field changes arrive.
class THGameControl : public TGameControl, public TEventHandlerInterface {
 public:
  // Detaches before the base destructor starts, so that fields changed during the teardown are no
  // longer reported to an object that is partly gone.
  ~THGameControl() override;
  // Listens on the Game object (nothing while it is empty) until destroyed.
  void AttachToGameObject();
  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;
};

// The shells the scene runtime and the actions call (GameControlShell.cpp).
TSceneShellService& GameControlSceneShell();
TActionShellService& GameControlActionShell();

// Null before start-up and after shutdown (it installs itself, borrowed).
inline TGameControl* GetGameControl() { return TProcessWide<TGameControl>::Get(); }
