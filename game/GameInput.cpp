/*
 * Turns mouse, keyboard and controller input into game actions, character movement and script
 * calls. Hover records the cursor position and what lies under it, and Click relies on that
 * record, so a move has to be processed before the click at the same place. Keys, controller
 * buttons and axes pass through KeyEventHandler, which offers them to the console, then to the Lua
 * handlers, then to the key bindings. Scene changes, videos, cutscenes, dialogs and speech text
 * limit how far a key gets.
 */
#include "game/GameInput.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/ScriptEventHandlers.h"
#include "game/InputDispatch.h"
#include "game/MainLoopState.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "scene/registry/Components.h"

namespace {
constexpr int32_t kEscapeKey = 27;
}  // namespace

std::u16string ControllerAxisName(int32_t axis) {
  // The order follows SDL's axis numbers, from 0 for LEFTX to 5 for TRIGGERRIGHT, which index the
  // table.
  static const char16_t* const kNames[] = {u"LEFTX", u"LEFTY", u"RIGHTX", u"RIGHTY", u"TRIGGERLEFT", u"TRIGGERRIGHT"};
  if (axis < 0 || axis >= static_cast<int32_t>(std::size(kNames))) return std::u16string();
  return kNames[axis];
}

int32_t ControllerButtonKeyCode(const SDL_ControllerButtonEvent& event) {
  return kControllerButtonKeyBase + event.button;
}

namespace {
// The interaction of the game control's command state: the trigger numbers
// are the interaction's event numbers.
class TCommandStateInteraction final : public TInteraction {
 public:
  explicit TCommandStateInteraction(TGameControl& control) : mControl(control) {}
  void SetCurrentEntity(int32_t entity) override { mControl.GetCommandState().SetCurrentEntity(entity); }
  bool HasNoObject() override { return mControl.GetCommandState().HasNoCurrentObject(); }
  bool IsWalkTarget() override { return mControl.GetCommandState().IsWalkableObjectClick(); }
  void ExecuteCommand(int32_t trigger) override { mControl.GetCommandState().ExecuteCommand(trigger); }
  void DropUsedItem(bool onlyWhenPicked) override { mControl.GetCommandState().DropUsedItem(onlyWhenPicked); }
  int32_t SceneEntityAt(TGScene& scene, TPoint point) override {
    TCommandTargetFilter filter;
    // The filter comes from the current command state, so it is fetched anew for each search. It
    // tells the scene which hit tests to make and which entity to leave out.
    mControl.GetCommandState().GetCommandTargetFilter(filter);
    return scene.FindEntityAt(point, filter.testInteractionAreas, filter.testAnimations, filter.excludedEntity);
  }

 private:
  TGameControl& mControl;
};
}  // namespace

// mInteraction points to the object owned by mCommandStateInteraction, so that member has to be
// declared first in the class: members are built in declaration order.
TGameInput::TGameInput(TGameControl& control)
    : mControl(control),
      mCommandStateInteraction(std::make_unique<TCommandStateInteraction>(control)),
      mInteraction(mCommandStateInteraction.get()),
      mListeners(&RuntimeMouseListeners()) {}

TGameInput::~TGameInput() = default;

// Press and release of one button give the same trigger; an unlisted code gives kTriggerNone.
int32_t MouseTrigger(int32_t code) {
  switch (code) {
    case kMouseDoubleClick:
      return kTriggerDoubleClick;
    case kMouseLeftDown:
    case kMouseLeftUp:
      return kTriggerLeft;
    case kMouseLeftUpAfterHold:
      return kTriggerLongPress;
    case kMouseRightDown:
    case kMouseRightUp:
      return kTriggerRight;
    case kMouseMiddleDown:
    case kMouseMiddleUp:
      return kTriggerMiddle;
    case kMouseWheelUp:
      return kTriggerWheelUp;
    case kMouseWheelDown:
      return kTriggerWheelDown;
    default:
      return kTriggerNone;
  }
}

// ---- hover, click and holding ----

namespace {
void StartLinkedAction(const TPelObjRef& owner, int32_t fieldId) {
  const TPelObjRef action = owner.GetLinkedObject(fieldId);
  if (!action.IsEmpty()) AppServices().actions->StartAction(action);
}

bool Contains(const std::vector<TPelObjRef>& list, const TPelObjRef& object) {
  return std::find(list.begin(), list.end(), object) != list.end();
}
}  // namespace

TPelObjRef TGameInput::CurrentCharacterObject() const {
  // The shell character wins; without one, the character linked in the game object is used. That
  // link may be empty, which SendCharacterTo checks.
  if (const TShellCharacter* character = mControl.GetCurrentCharacter()) return character->GetCharacterObject();
  return mControl.GetGameObject().GetLinkedObject(fid::GameCurrentCharacter);
}

void TGameInput::Hover(TPoint position) {
  // The position is stored before any early return, so Click sees the latest one even while
  // interaction is off or a dialog is shown.
  mControl.GetCursorControl()->SetPosition(position);
  mControl.GetMousePosition() = position;
  mControl.SetHoverPosition(position);
  if (!mControl.GetCursorControl()->IsInteractionEnabled()) return;
  if (mControl.GetDialogChoices().IsShown()) {
    mControl.GetDialogChoices().UpdateHover(position);
    return;
  }
  const std::vector<TextScrollPane*> consumers = mControl.GetInputConsumers();
  for (TextScrollPane* consumer : consumers) {
    // The first consumer that takes the move ends it; the objects under the cursor and the current
    // entity then stay as they were.
    if (consumer->HandleMouse(kMouseMove, position)) return;
  }

  std::vector<TPelObjRef>& underCursor = mControl.GetObjectsUnderCursor();
  std::vector<TPelObjRef> before;
  // The swap empties the control's list through the reference and keeps the old one for the leave
  // actions below.
  before.swap(underCursor);
  if (!mControl.AreInterfacesHidden()) {
    for (const THInterface* interface : mControl.GetActiveInterfaces()) {
      if (!interface->ContainsPoint(position)) continue;
      // The list is empty only for the first interface hit, so that one sets the current entity;
      // later ones are just added.
      if (underCursor.empty()) mInteraction->SetCurrentEntity(interface->FindEntityAt(position));
      underCursor.push_back(interface->GetInterfaceObject());
    }
  }
  // The scene is searched only when no interface is hit. While updates are paused, the current
  // entity is then left as it was.
  if (underCursor.empty() && !IsEngineUpdatePaused()) {
    TGScene* scene = mControl.GetCurrentScene();
    mInteraction->SetCurrentEntity(scene ? mInteraction->SceneEntityAt(*scene, position) : -1);
  }
  // Runs after the new list is complete. If two interfaces were hit before and one of them still
  // is, only the other one's leave action starts.
  for (const TPelObjRef& object : before) {
    if (!Contains(underCursor, object)) StartLinkedAction(object, fid::InterfaceLeaveAction);
  }
}

bool TGameInput::IsEngineUpdatePaused() const { return mFramePaused || EnginePause().engineUpdate; }

bool TGameInput::IsInteractionRefused() const {
  const int32_t mode = mControl.GetGameObject().GetInt(fid::GameDisableInteractionDuringAnim);
  if (mode != kDisableInteractionCharacterAnim && mode != kDisableInteractionAlways) return false;
  const int32_t state = CurrentCharacterObject().GetInt(fid::CharacterAnimState);
  // Both modes refuse during the character animation; only kDisableInteractionAlways also refuses
  // during a random one.
  if (state == kCharacterAnimState) return true;
  return mode == kDisableInteractionAlways && state == kRandomAnimState;
}

void TGameInput::SkipTextOnClick() { mControl.SkipText(); }

void TGameInput::SendCharacterTo(TPoint position) {
  if (IsEngineUpdatePaused()) return;
  TGScene* scene = mControl.GetCurrentScene();
  TPelObjRef character = CurrentCharacterObject();
  if (!scene || character.IsEmpty()) return;
  // A character in another scene stays put, since the position is converted to the coordinates of
  // the current scene.
  if (character.GetLinkedObject(fid::CharacterScene) != scene->GetSceneObject()) return;
  character.SetPoint(fid::CharacterDestination, scene->ScreenToScene(position), ENotifyMode::IfChanged);
}

// Click hands the mouse's wheel code to the dialog unchanged, so both sets of codes must have
// equal values.
static_assert(kDialogWheelUp == kMouseWheelUp && kDialogWheelDown == kMouseWheelDown);

void TGameInput::Click(int32_t code) {
  const TPoint position = mControl.GetMousePosition();
  const bool leftRelease = code == kMouseDoubleClick || code == kMouseLeftUp;
  if (!mControl.GetCursorControl()->IsInteractionEnabled()) {
    // With interaction off, a left release can still skip the text; other codes do nothing.
    if (leftRelease) SkipTextOnClick();
    return;
  }
  // While choices are shown they take every click: a left release goes to the choice, the wheel to
  // the list, and other codes are dropped.
  DialogChoiceList& dialog = mControl.GetDialogChoices();
  if (dialog.IsShown()) {
    if (leftRelease) {
      dialog.Click();
    } else if (code == kMouseWheelUp || code == kMouseWheelDown) {
      dialog.HandleWheel(code);
    }
    return;
  }
  if (IsInteractionRefused()) return;

  const TPelObjRef game = mControl.GetGameObject();
  bool walk = false;
  switch (code) {
    case kMouseDoubleClick:
      StartLinkedAction(game, fid::GameLeftDblClickAction);
      walk = game.GetInt(fid::GameLeftClickBehaviour) == kSendCharacterToCursor;
      break;
    case kMouseLeftUp:
      StartLinkedAction(game, fid::GameLeftClickAction);
      walk = game.GetInt(fid::GameLeftClickBehaviour) == kSendCharacterToCursor;
      break;
    case kMouseLeftUpAfterHold:
      StartLinkedAction(game, fid::GameLeftHoldAction);
      walk = game.GetInt(fid::GameLeftHoldBehaviour) == kSendCharacterToCursor;
      break;
    case kMouseRightUp:
      // With an item attached to the cursor, a right click calls DropUsedItem in place of the
      // right-click action.
      if (!mControl.GetCursorControl()->GetAttachedItem().IsEmpty()) {
        mInteraction->DropUsedItem(true);
      } else {
        StartLinkedAction(game, fid::GameRightClickAction);
      }
      mInteraction->ExecuteCommand(kTriggerRight);
      walk = game.GetInt(fid::GameRightClickBehaviour) == kSendCharacterToCursor;
      break;
    case kMouseMiddleUp:
      StartLinkedAction(game, fid::GameMiddleClickAction);
      mInteraction->ExecuteCommand(kTriggerMiddle);
      walk = game.GetInt(fid::GameMiddleClickBehaviour) == kSendCharacterToCursor;
      break;
    case kMouseWheelUp:
    case kMouseWheelDown:
      StartLinkedAction(game, code == kMouseWheelUp ? fid::GameMouseWheelUpAction : fid::GameMouseWheelDownAction);
      mInteraction->ExecuteCommand(MouseTrigger(code));
      // The wheel ends here, so it neither selects a savegame nor sends the character.
      return;
    default:
      break;
  }

  TGScene* scene = mControl.GetCurrentScene();
  if (scene && scene->GetSceneObject().GetBool(fid::SceneIsMenu)) scene->SelectSavegameAt(position);
  const bool nothingUnderCursor = mControl.GetObjectsUnderCursor().empty();
  // The walk set by the game's click behaviour needs an empty spot: no interface under the cursor
  // and no current object.
  if (nothingUnderCursor && walk && mInteraction->HasNoObject()) SendCharacterTo(position);
  // A walk target sends the character whatever the behaviour setting says. With an interface under
  // the cursor, the trigger goes to the command instead.
  if (nothingUnderCursor && mInteraction->IsWalkTarget()) {
    SendCharacterTo(position);
  } else {
    mInteraction->ExecuteCommand(MouseTrigger(code));
  }
}

void TGameInput::Holding() {
  if (mControl.GetCursorControl()->IsInteractionEnabled()) {
    StartLinkedAction(mControl.GetGameObject(), fid::GameLeftHoldingAction);
  }
}

// ---- keys ----

void TGameInput::KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers,
                                   bool flag) {
  const TAppServices services = AppServices();
  // The order is by priority: a receiver that takes the key ends the handling. Scripts come before
  // the scene and video test, so they get keys during scene changes and videos too.
  if (services.devtools->OfferConsoleKey(kind, text, code, modifiers)) return;
  if (OfferKeyToScripts(kind, text, code, modifiers, flag)) return;
  if (mControl.GetSceneControl().IsChangingScene() || mControl.IsVideoPlaying()) return;

  const TPelObjRef game = mControl.GetGameObject();
  const bool cutscene = !game.GetLinkedObject(fid::GameCutsceneAction).IsEmpty();
  // The release of Escape skips the cutscene, not the press. A script handler that returned true
  // for it has already prevented this.
  if (cutscene && kind == kKeyUp && code == kEscapeKey) {
    services.actions->SkipCutscene();
    return;
  }
  const bool locked = cutscene || game.GetBool(fid::GameHideCursor);
  if (locked && !game.GetBool(fid::GameAlwaysAllowSkipText)) return;

  const KeyBinding* binding = FindKeyBinding(mKeyBindings, code, kind);
  if (!binding) return;
  const bool textActive = mControl.IsSpeechTextActive();
  bool start = false;
  if (locked) {
    // While locked, the binding has to be a text-skipping one and speech text must be active.
    start = binding->skipsText && textActive;
  } else {
    const bool dialogAllows = mControl.GetDialogObject().IsEmpty() || game.GetBool(fid::GameExecuteActionsDuringDialog);
    // Example: during speech text an ordinary binding does nothing while a text-skipping one
    // starts. In a dialog without speech text, an ordinary one needs
    // GameExecuteActionsDuringDialog.
    start = binding->skipsText || (dialogAllows && !textActive);
  }
  if (start) services.actions->StartAction(binding->action);
}

bool TGameInput::OfferKeyToScripts(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers,
                                   bool flag) {
  const std::vector<std::u16string>& names = mControl.GetEventHandlers().key;
  if (names.empty()) return false;
  const TAppServices services = AppServices();
  TArgVariant arguments[5];
  arguments[0].SetInt(kind);
  // Typed text and axis names arrive ready in the text argument; for other kinds a name is looked
  // up from the code.
  const bool textKind = kind == kKeyText || kind == kControllerAxis;
  arguments[1].SetString(textKind ? text : FromUtf8(SDL_GetKeyName(code)));
  arguments[2].SetInt(code);
  // Cut to the low 16 bits. For controller events this argument carries the joystick instance id.
  arguments[3].SetInt(static_cast<uint16_t>(modifiers));
  arguments[4].SetBool(flag);
  // A handler may register or remove handlers: walk a copy.
  const std::vector<std::u16string> handlers = names;
  for (const std::u16string& name : handlers) {
    services.devtools->SetActiveHookName("KeyEventHandler");
    TArgVariant result;
    result.Reset(TArgVariant::kBool);
    // A failed call counts as not handled, so the next handler gets the key. The first one that
    // returns true ends the walk.
    if (services.lua->CallLuaFunction(ToUtf8(name), arguments, std::span<TArgVariant>(&result, 1)) &&
        result.GetBool()) {
      return true;
    }
  }
  return false;
}

void TGameInput::EngineEventHandler(const std::string& name, const std::string& argument) {
  // A copy, so a handler that registers or removes handlers does not disturb the loop.
  const std::vector<std::string> handlers = mControl.GetEventHandlers().engine;
  if (handlers.empty()) return;
  const TAppServices services = AppServices();
  TArgVariant arguments[2];
  arguments[0].SetString(FromUtf8(name));
  arguments[1].SetString(FromUtf8(argument));
  for (const std::string& handler : handlers) {
    services.devtools->SetActiveHookName("EngineEventHandler");
    (void)services.lua->CallLuaFunction(handler, arguments, {});
  }
}

void TGameInput::ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character) {
  // Copied for the same reason as in EngineEventHandler. No result is read from the handlers, so
  // one of them cannot keep the event from the next.
  const std::vector<std::string> handlers = mControl.GetEventHandlers().actionArea;
  if (handlers.empty()) return;
  const TAppServices services = AppServices();
  TArgVariant arguments[3];
  arguments[0].SetString(entered ? u"ENTER" : u"LEAVE");
  arguments[1].SetObjectPtr(area);
  arguments[2].SetObjectPtr(character);
  for (const std::string& handler : handlers) {
    services.devtools->SetActiveHookName("ActionAreaEvent");
    (void)services.lua->CallLuaFunction(handler, arguments, {});
  }
}

// The percent rounds toward zero: -32768 gives -100, 32767 gives 100.
void TGameInput::OnControllerAxis(int32_t axis, int32_t value, int32_t instance) {
  const std::u16string name = ControllerAxisName(axis);
  if (name.empty()) return;
  // The two divisors match the uneven range of a 16-bit value, so both ends reach a full 100.
  // 16384 gives 50, and 300 gives 0.
  const int32_t percent = value > 0 ? value * 100 / 32767 : value * 100 / 32768;
  // The percent travels in the place of the key code and the instance id in that of the modifiers;
  // the kind tells receivers how to read them.
  KeyEventHandler(kControllerAxis, name, percent, instance, false);
}

void TGameInput::OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
  // The text is left empty because OfferKeyToScripts looks up the name for buttons from the code.
  KeyEventHandler(kControllerButtonDown, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}

void TGameInput::OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
  KeyEventHandler(kControllerButtonUp, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}
