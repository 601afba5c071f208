/*
 * Builds the running game's controller, tears it down, and supplies the pieces
 * TMasterControl::PaintFrame asks for: texts, dialog choices and interfaces. The constructor wires
 * the parts together and creates the game database, and the destructor releases them in dependency
 * order. Most methods read a field of the Game object and then act on one part, so the database
 * and the parts must be kept in step. Script handler registrations can be written to a text field
 * of the Game object and read back, and they are dropped when a game is replaced.
 */
#include "game/GameControl.h"
#include "game/services/ScriptShellService.h"

#include "game/CharacterList.h"
#include "game/FramePaint.h"
#include "game/GameInput.h"
#include "game/GameScroll.h"
#include "game/GameTimers.h"
#include "game/InterfaceList.h"
#include "game/MainLoopState.h"
#include "game/SceneControl.h"
#include "game/ScriptEventHandlers.h"
#include "game/StartupSettings.h"
#include "game/ScriptBehaviours.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "foundation/Services.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/scene/GameObjectFields.h"
#include "scene/services/BehaviourList.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"

namespace {
// The container layer calls this from whatever thread misses a part file;
// the event reaches the engine-event handler on the next frame.
void PostComposedFileMissing(TComposedFile& container, const char* what) {
  // The argument is the path, a semicolon, then `what`. The semicolon is there even when `what` is
  // null, so a handler can split at it in both cases. The text is built here and moved into the
  // queue, so nothing queued points at the container or at `what`.
  std::string argument = ToUtf8(container.GetPath());
  argument += ';';
  if (what) argument += what;
  QueueEngineEvent("ComposedFileMissing", std::move(argument));
}
}  // namespace

// Fills in the function pointers and shell objects through which lower layers reach this one
// without including its headers. The load-screen lambda is a plain conversion to a base pointer,
// so it needs the full class definition, and a null control stays null.
void AddAppServices(TServices& services) {
  services.containerHooks.missing = &PostComposedFileMissing;
  services.containerHooks.recovered = &ResetFailedPictures;
  services.rendererHooks.fillCapturedPicture = &FillCapturedPicture;
  services.loadScreenTarget = [](THGameControl* control) -> TLoadScreenTarget* { return control; };
  services.sceneShell = &GameControlSceneShell();
  services.actionShell = &GameControlActionShell();
  services.behaviourNatives = &GameControlBehaviourNatives();
  services.scriptShell = &GameControlScriptShell();
}

// The input and scroll parts receive a reference to a control that is still being built. Their
// constructors may keep it but must not use it: the database, the running texts and the
// process-wide instance are set up only in the body below.
TGameControl::TGameControl()
    : mSceneControl(std::make_unique<TSceneControl>()),
      mTimers(std::make_unique<TGameTimers>()),
      mCharacters(std::make_unique<TCharacterList>()),
      mInterfaces(std::make_unique<TInterfaceList>()),
      mInput(std::make_unique<TGameInput>(*this)),
      mScroll(std::make_unique<TGameScroll>(*this)),
      mEventHandlers(std::make_unique<TScriptEventHandlers>()),
      mPackagePassword(kDefaultPackagePassword) {
  // PaintFrame reaches the scene control through this borrowed pointer; mSceneControl stays the
  // owner.
  mScreenControl = mSceneControl.get();
  mSceneControl->SetOwner(this);
  AppServices().scene->SetUpSceneSystems();
  // The database has to exist before the next two steps, since the command state keeps working on
  // it and the running texts are constructed from a reference to it.
  mGame = std::make_unique<TPellucineGame>();
  mCommandState.SetDatabase(mGame.get());
  mRunningTexts = std::make_unique<TRunningTexts>(*mGame);
  // Installed last, so GetGameControl() does not hand out this control while its parts are still
  // missing.
  TProcessWide<TGameControl>::Install(this);
}

// The order matters: users of database objects and script references let go first, while the
// services and the database still exist. The database itself is a member of the base class and is
// destroyed only after this body and all members declared in TGameControl.
TGameControl::~TGameControl() {
  const TAppServices& services = AppServices();
  DeleteLoadingControl();
  mBusy = true;
  // The scene's objects hold the database's objects: they go first.
  mSceneControl->EndScene();

  services.scene->DeleteRunningAnimations();
  services.models->Clear3DModelCache();
  services.actions->DeleteAllRunningActions();

  mRunningTexts->Clear();

  mCharacters->Clear();

  mInput->GetKeyBindings().clear();
  ReleasePartContainers();
  mObjectsUnderCursor.clear();

  mInterfaces->Clear();
  services.scene->DeleteActionAreas();
  // Each game behaviour holds one script reference.
  ReleaseBehaviours(mGameBehaviours);

  // The timer and tween entries own script references; give them back.
  mTimers->ReleaseAll();

  // Uninstalled at the very end, so that code run by the steps above can still find the control
  // through GetGameControl().
  TProcessWide<TGameControl>::UninstallIf(this);
}

void TGameControl::EngineEventHandler(const std::string& name, const std::string& argument) {
  mInput->EngineEventHandler(name, argument);
}

TPelObjRef TGameControl::GetGameObject() const {
  return mGame ? TPelObjRef::FromPointer(mGame->GetGameObject()) : TPelObjRef();
}

// ---- key bindings and script event handlers ----

void TGameControl::BuildKeyBindings() { ::BuildKeyBindings(GetGameObject(), mInput->GetKeyBindings()); }

namespace {
// The registry with the hook names the scene runtime keeps.
TScriptEventHandlers WithSceneHooks(const TScriptEventHandlers& handlers) {
  // The four animation and text hook names live in the scene runtime, not in the registry.
  // Overwriting them in a copy gives the reader and writer of the handler text one complete set
  // and leaves the registry untouched.
  TScriptEventHandlers out = handlers;
  out.animationStarted = GetAnimationStartedHook();
  out.animationStopped = GetAnimationStoppedHook();
  out.textStarted = GetTextStartedHook();
  out.textStopped = GetTextStoppedHook();
  return out;
}
}  // namespace

// The first four kinds set a single hook name in the scene runtime; the others go to the registry.
// Main-loop and action-area names are converted to UTF-8, the rest stay UTF-16. `codes` matters
// for the mouse kind alone, and an unknown kind is ignored.
void TGameControl::RegisterEventHandler(int32_t kind, const std::u16string& name, const std::vector<int32_t>& codes) {
  switch (kind) {
    case kEventAnimationStarted:
      SetAnimationStartedHook(name);
      break;
    case kEventAnimationStopped:
      SetAnimationStoppedHook(name);
      break;
    case kEventTextStarted:
      SetTextStartedHook(name);
      break;
    case kEventTextStopped:
      SetTextStoppedHook(name);
      break;
    case kEventMainLoop:
      mEventHandlers->RegisterMainLoop(ToUtf8(name));
      break;
    case kEventMouse:
      mEventHandlers->RegisterMouse(name, codes);
      break;
    case kEventKey:
      mEventHandlers->RegisterKey(name);
      break;
    case kEventEngine:
      mEventHandlers->RegisterEngine(name);
      break;
    case kEventActionArea:
      mEventHandlers->RegisterActionArea(ToUtf8(name));
      break;
    default:
      break;
  }
}

// The four scene hook kinds have no case here: they reach the default, which changes nothing and
// returns false.
bool TGameControl::UnregisterEventHandler(int32_t kind, const std::u16string& name) {
  switch (kind) {
    case kEventMainLoop:
      return mEventHandlers->UnregisterMainLoop(ToUtf8(name));
    case kEventMouse:
      return mEventHandlers->UnregisterMouse(name);
    case kEventKey:
      return mEventHandlers->UnregisterKey(name);
    case kEventEngine:
      return mEventHandlers->UnregisterEngine(name);
    case kEventActionArea:
      return mEventHandlers->UnregisterActionArea(ToUtf8(name));
    default:
      return false;
  }
}

// Of the timers and tweens, just the object tweens are written along with the handlers. The field
// is set with ENotifyMode::Never, as this is bookkeeping and not a change listeners should react
// to.
void TGameControl::StoreEventHandlers() {
  const std::u16string text = WriteEventHandlerText(WithSceneHooks(*mEventHandlers), mTimers->GetObjectTweens());
  GetGameObject().SetString(fid::GameRegisteredEventHandlers, text, ENotifyMode::Never);
}

// Counterpart of StoreEventHandlers. The reader works on copies that start out as the current
// handlers and tweens, and the results are installed together afterwards. The check on mGame is
// needed because the reader takes the database by reference.
void TGameControl::RestoreEventHandlers() {
  if (!mGame) return;
  TScriptEventHandlers handlers = WithSceneHooks(*mEventHandlers);
  std::vector<ObjectTween> tweens = mTimers->GetObjectTweens();
  ReadEventHandlerText(GetGameObject().GetString(fid::GameRegisteredEventHandlers), *mGame, handlers, tweens);
  // The hook names must be handed to the scene runtime before `handlers` is moved into the
  // registry below.
  SetAnimationStartedHook(handlers.animationStarted);
  SetAnimationStoppedHook(handlers.animationStopped);
  SetTextStartedHook(handlers.textStarted);
  SetTextStoppedHook(handlers.textStopped);
  *mEventHandlers = std::move(handlers);
  mTimers->ReplaceObjectTweens(std::move(tweens));
}

// The handler lists, the event and hook functions and the draw hooks name
// functions of the scripts of the game being replaced.
void TGameControl::ClearScriptRegistrations() {
  *mEventHandlers = TScriptEventHandlers();
  // The loop counts from 0 up to and including kTextText, so the enum has to stay contiguous with
  // kTextText as its last value; a hook added behind it would keep its old function name.
  for (int32_t hook = 0; hook <= static_cast<int32_t>(EScriptHook::kTextText); ++hook) {
    GameControlScriptShell().SetScriptHook(static_cast<EScriptHook>(hook), u"");
  }
  ClearDrawHooks();
}

// ---- interfaces ----

bool TGameControl::AreInterfacesHidden() const {
  // Two settings hide the interfaces: the general one, and the menu one, which counts only while a
  // scene exists and is marked as a menu. Without a scene the second never applies.
  const TPelObjRef game = GetGameObject();
  if (game.GetBool(fid::GameHideInterfaces)) return true;
  const TGScene* scene = GetCurrentScene();
  return game.GetBool(fid::GameAutoHideInterfacesInMenu) && scene && scene->GetSceneObject().GetBool(fid::SceneIsMenu);
}

// With GameHideInterfaces set the mouse hits no interface, not even one that DrawInterfaces still
// paints because of InterfaceShowAlways.
THInterface* TGameControl::GetInterfaceAtMouse() const {
  return AreInterfacesHidden() ? nullptr : mInterfaces->DisplayedAt(mMousePosition);
}

void TGameControl::CreateInterfaces() {
  TPellucineObjectList links;
  GetGameObject().GetLinksOrdered(fid::GameInterfaces, links);
  // Link order becomes the order in the list. An object for which no interface could be created is
  // skipped, and existing entries are not cleared first.
  for (TPellucineObject* object : links) {
    std::unique_ptr<THInterface> interface = AppServices().scene->CreateInterface(TPelObjRef::FromPointer(object));
    if (interface) mInterfaces->Add(std::move(interface));
  }
}

// Searches from the most specific place outwards: the scene itself, the entities in the scene, the
// characters (only for objects of that table), then the interfaces. Entity numbers from 0 up count
// as found, so a negative one from the scene lets the search go on.
int32_t TGameControl::FindEntity(const TPelObjRef& object) const {
  if (const TGScene* scene = GetCurrentScene()) {
    if (scene->GetSceneObject() == object) return scene->GetEntity();
    const int32_t entity = scene->FindObjectEntity(object);
    if (entity >= 0) return entity;
  }
  if (object.GetIdLink().tableIndex == eCharacters) {
    if (const TShellCharacter* character = FindCharacter(object)) return character->GetEntity();
  }
  return mInterfaces->FindEntity(object);
}

// The running texts draw (the captions go with their entities); the paint
// learns whether a speech text shows.
bool TGameControl::DrawTexts() {
  mRunningTexts->DrawTexts(TMatrix3());
  // True makes PaintFrame skip both the dialog choices and the action text for this frame. The
  // cursor is then drawn later, after the stage 1 hooks.
  return IsSpeechTextActive();
}

void TGameControl::DrawInterfaces() {
  const TPelObjRef game = GetGameObject();
  const TPelObjRef scene = game.GetLinkedObject(fid::GameCurrentScene);
  // This return comes before the InterfaceShowAlways test, so an auto-hiding menu scene drops
  // those interfaces too. While a video plays the return is off and `hidden` is true, which leaves
  // exactly the InterfaceShowAlways ones, in a menu scene as well.
  if (game.GetBool(fid::GameAutoHideInterfacesInMenu) && !mVideoPlaying && scene.GetBool(fid::SceneIsMenu)) return;
  const bool hidden = game.GetBool(fid::GameHideInterfaces) || mVideoPlaying;
  const std::vector<THInterface*>& displayed = mInterfaces->GetDisplayed();
  // The first entry ends on top.
  for (auto it = displayed.rbegin(); it != displayed.rend(); ++it) {
    if ((*it)->GetInterfaceObject().GetBool(fid::InterfaceShowAlways) || !hidden) (*it)->Draw();
  }
}

// ---- texts and dialogs ----

bool TGameControl::DrawDialog() {
  if (!mDialogChoices.IsShown()) return false;
  // Done on every painted frame with choices, since they need a usable cursor. PaintFrame asks
  // again after this call, so it draws the normal cursor and not the wait cursor in the same
  // frame.
  mCursorControl->SetInteractionEnabled(true);
  mDialogChoices.Draw();
  return true;
}

// Ignored while another dialog shows; StopDialog has to come first to switch. The dialog cursor is
// set only if there is a current character.
void TGameControl::StartDialog(const TPelObjRef& dialog) {
  if (mDialogChoices.IsShown()) return;
  if (const TShellCharacter* character = GetCurrentCharacter())
    mCursorControl->SetCursor(character->GetCharacterObject().GetLinkedObject(fid::CharacterDialogCursor));
  GetGameObject().SetLink(fid::GameDialog, dialog, true);
  mDialogChoices.Show(dialog);
}

// Without a shown dialog this leaves cursor and link alone. Otherwise the cursor returns to the
// active command's; with no active command the dialog cursor stays.
void TGameControl::StopDialog() {
  if (!mDialogChoices.IsShown()) return;
  mDialogChoices.Clear();
  TPelObjRef game = GetGameObject();
  game.ClearLink(fid::GameDialog, true);
  const TPelObjRef command = game.GetLinkedObject(fid::GameActiveCommand);
  if (!command.IsEmpty()) mCursorControl->SetCursor(command);
}

TPelObjRef TGameControl::GetCurrentCharacterObject() {
  if (const TShellCharacter* character = GetCurrentCharacter()) return character->GetCharacterObject();
  return GetGameObject().GetLinkedObject(fid::GameCurrentCharacter);
}

namespace {
// A current text can outlast its speech, so a non-null pointer is not enough: the TextActive field
// decides.
bool IsRunningText(const TSText* text) { return text && text->GetTextObject().GetBool(fid::TextActive); }
}  // namespace

bool TGameControl::IsSpeechTextActive() const { return IsRunningText(mRunningTexts->GetCurrentText()); }

bool TGameControl::IsTextAndDialogIdle() const { return !IsSpeechTextActive() && !mDialogChoices.IsShown(); }

bool TGameControl::IsObjectTalking(const TPelObjRef& object) const {
  return mRunningTexts->IsCharacterSpeaking(object);
}

bool TGameControl::IsCurrentText(const TPelObjRef& activeText) const {
  const TSText* current = mRunningTexts->GetCurrentText();
  return IsRunningText(current) && current->GetTextObject() == activeText;
}

// ---- the focus setting of scripts ----

void TGameControl::SetPauseOnFocusLost(bool pause) { MainLoopState().pauseOnFocusLost = pause; }

bool TGameControl::GetPauseOnFocusLost() { return MainLoopState().pauseOnFocusLost; }

// ---- hover and resolution ----

void TGameControl::RepeatHover() {
  // Only the pair (-1, -1) means that there is no position to repeat; (-1, 40) is still passed to
  // Hover.
  if (mHoverPosition.x == -1 && mHoverPosition.y == -1) return;
  Hover(mHoverPosition);
}

// The unlocked size wins over the Game object's window resolution. With an unlocked size of 1920
// by 1080 and a resolution of 1280 by 720, the game becomes 1920 by 1080. If neither is there, the
// former width and height are applied again.
void TGameControl::UpdateResolution() {
  if (mUnlockedRenderSize) {
    mGameWidth = mUnlockedRenderSize->width;
    mGameHeight = mUnlockedRenderSize->height;
  } else if (const TPoint* resolution = GetGameObject().GetPoint(fid::GameWindowResolution)) {
    mGameWidth = resolution->x;
    mGameHeight = resolution->y;
  }
  SetSize(mGameWidth, mGameHeight);
}

// ---- THGameControl ----

THGameControl::~THGameControl() { DetachFromAllObjects(); }

void THGameControl::AttachToGameObject() { GetGameObject().AttachScriptObject(this, false); }

// The notification does not say which object it came from, so each one is treated as the Game
// object's. Attaching this listener to another object would report that object's fields as the
// game's.
void THGameControl::OnFieldChanged(int32_t fieldId, TPellucineObject*) {
  OnGameObjectFieldChanged(GetGameObject(), fieldId);
}
