/*
 * Sorts input events and hands them to the game control, the Lua handlers and the key-bound
 * actions. Controller events are first recast as key events, so keyboard and controller share one
 * path: console, scripts, then the binding table, where the first taker ends the event. Engine and
 * action-area events go to every registered handler instead, and no answer is read. Mouse events
 * skip that path and go directly to the game control.
 */
#include "app/GameInput.h"

#include <SDL.h>

#include <iterator>

#include "app/GameControl.h"
#include "app/MainLoopIteration.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {
constexpr int32_t kEscapeKey = 27;
}  // namespace

std::u16string ControllerAxisName(int32_t axis) {
  static const char16_t* const kNames[] = {u"LEFTX", u"LEFTY", u"RIGHTX", u"RIGHTY", u"TRIGGERLEFT", u"TRIGGERRIGHT"};
  // Both bounds are checked because the axis becomes an array index. -1 or 6 gives the empty text,
  // which OnControllerAxis takes as the sign to drop the event.
  if (axis < 0 || axis >= static_cast<int32_t>(std::size(kNames))) return std::u16string();
  return kNames[axis];
}

int32_t ControllerButtonKeyCode(const SDL_ControllerButtonEvent& event) {
  // With the base of 1000001, button 3 becomes 1000004, so a button code cannot be taken for the
  // Escape code 27.
  return kControllerButtonKeyBase + event.button;
}

void TGameInput::MouseMoveHandler(int32_t code, TPoint position) {
  // A video keeps the game's own handling (and the stored position) still.
  if (mControl.IsVideoPlaying()) return;
  // Stored before the dispatch, so that Hover, Click and Holding already find the new point in the
  // game control.
  mControl.GetMousePosition() = position;
  switch (code) {
    case kMouseMove:
      mControl.Hover(position);
      // Returns instead of breaking, so that the frequent moves do not reach the log line below.
      return;
    case kMouseDoubleClick:
    case kMouseLeftUp:
    case kMouseLeftUpAfterHold:
    case kMouseRightUp:
    case kMouseMiddleUp:
    case kMouseWheelUp:
    case kMouseWheelDown:
      mControl.Click(code);
      break;
    case kMouseHoldReached:
      mControl.Holding();
      break;
    default:  // the presses are left to the releases
      break;
  }
  if (gLogLevel > 1) LogMessage(2, u"Mouse event %d at (%d, %d)", code, position.x, position.y);
}

void TGameInput::KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers,
                                   bool flag) {
  const TAppServices services = AppServices();
  // The console and then the scripts are asked before the scene-change and video checks, so both
  // still get keys while the game's own handling rests.
  if (services.devtools->OfferConsoleKey(kind, text, code, modifiers)) return;
  if (OfferKeyToScripts(kind, text, code, modifiers, flag)) return;
  if (mControl.GetSceneControl().IsChangingScene() || mControl.IsVideoPlaying()) return;

  const TPelObjRef game = mControl.GetGameObject();
  const bool cutscene = !game.GetLinkedObject(fid::GameCutsceneAction).IsEmpty();
  // Only the release of Escape skips a cutscene. The test stands ahead of the lock below, so it
  // works even when GameAlwaysAllowSkipText is off.
  if (cutscene && kind == kKeyUp && code == kEscapeKey) {
    services.actions->SkipCutscene();
    return;
  }
  const bool locked = cutscene || game.GetBool(fid::GameHideCursor);
  if (locked && !game.GetBool(fid::GameAlwaysAllowSkipText)) return;

  // The kind is part of the lookup, so the press and the release of one key are told apart.
  const KeyBinding* binding = FindKeyBinding(mKeyBindings, code, kind);
  if (!binding) return;
  const TSText* current = mControl.GetCurrentText();
  const bool textActive = current && current->GetTextObject().GetBool(fid::TextActive);
  bool start = false;
  // While locked, only a text-skipping binding may act, and only with an active text to skip.
  // Otherwise such a binding starts at once, while any other waits until no text is active and no
  // dialog is open, unless GameExecuteActionsDuringDialog lifts the dialog condition.
  if (locked) {
    start = binding->skipsText && textActive;
  } else {
    const bool dialogAllows = mControl.GetDialogObject().IsEmpty() || game.GetBool(fid::GameExecuteActionsDuringDialog);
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
  const bool textKind = kind == kKeyText || kind == kControllerAxis;
  // Only text and axis events bring a text of their own, such as "LEFTX"; for the other kinds the
  // script gets SDL's name for the code.
  arguments[1].SetString(textKind ? text : FromUtf8(SDL_GetKeyName(code)));
  arguments[2].SetInt(code);
  // Scripts see the low 16 bits, 0 to 65535. For controller events this argument carries the
  // joystick instance id.
  arguments[3].SetInt(static_cast<uint16_t>(modifiers));
  arguments[4].SetBool(flag);
  // A handler may register or remove handlers: walk a copy.
  const std::vector<std::u16string> handlers = names;
  for (const std::u16string& name : handlers) {
    services.devtools->SetActiveHookName("KeyEventHandler");
    TArgVariant result;
    result.Reset(TArgVariant::kBool);
    // A handler takes the key only when its call succeeds and it answers true; the handlers after
    // it are then not called.
    if (services.lua->CallLuaFunction(ToUtf8(name), arguments, std::span<TArgVariant>(&result, 1)) &&
        result.GetBool()) {
      return true;
    }
  }
  return false;
}

void TGameInput::EngineEventHandler(const std::string& name, const std::string& argument) {
  // A copy, since a handler may change the registered list while the loop runs.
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
  // Each side has its own divisor because the range is uneven: 32767 * 100 / 32768 would stop at
  // 99. The largest product, 3276800 in size, fits easily in 32 bits.
  const int32_t percent = value > 0 ? value * 100 / 32767 : value * 100 / 32768;
  // The percent travels as the key code and the instance id as the modifiers.
  KeyEventHandler(kControllerAxis, name, percent, instance, false);
}

void TGameInput::OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
  KeyEventHandler(kControllerButtonDown, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}

void TGameInput::OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
  KeyEventHandler(kControllerButtonUp, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}
