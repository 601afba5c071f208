// The game control's input entry points: the main loop hands it one mouse
// code per event and every key, text and controller event.
//
// The mouse reaches the game control's own hover, click and holding
// operations; the key events reach the debug console and then the game's key
// actions through the key-binding table. The script listeners (game, scene,
// interface and entity behaviours, the Lua "mouseEvent" and "keyEvent"
// handlers) and the text scroll panes join with their subsystems.
#include <SDL.h>

#include <iterator>

#include "app/GameControl.h"
#include "app/MainLoopIteration.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"

namespace {
constexpr int32_t kEscapeKey = 27;
}  // namespace

std::u16string ControllerAxisName(int32_t axis) {
  static const char16_t* const kNames[] = {u"LEFTX", u"LEFTY", u"RIGHTX", u"RIGHTY", u"TRIGGERLEFT", u"TRIGGERRIGHT"};
  if (axis < 0 || axis >= static_cast<int32_t>(std::size(kNames))) return std::u16string();
  return kNames[axis];
}

int32_t ControllerButtonKeyCode(const SDL_ControllerButtonEvent& event) {
  return kControllerButtonKeyBase + event.button;
}

void TGameControl::SetPauseOnFocusLost(bool pause) { MainLoopState().pauseOnFocusLost = pause; }

bool TGameControl::GetPauseOnFocusLost() { return MainLoopState().pauseOnFocusLost; }

void TGameControl::MouseMoveHandler(int32_t code, TPoint position) {
  // A video keeps the game's own handling (and the stored position) still.
  if (IsVideoPlaying()) return;
  mMousePosition = position;
  switch (code) {
    case kMouseMove:
      Hover(position);
      return;
    case kMouseDoubleClick:
    case kMouseLeftUp:
    case kMouseLeftUpAfterHold:
    case kMouseRightUp:
    case kMouseMiddleUp:
    case kMouseWheelUp:
    case kMouseWheelDown:
      Click(code);
      break;
    case kMouseHoldReached:
      Holding();
      break;
    default:  // the presses are left to the releases
      break;
  }
  if (gLogLevel > 1) LogMessage(2, u"Mouse event %d at (%d, %d)", code, position.x, position.y);
}

void TGameControl::KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers,
                                   bool) {
  const TAppServices services = AppServices();
  if (services.devtools->OfferConsoleKey(kind, text, code, modifiers)) return;
  if (IsVideoPlaying()) return;

  const TPelObjRef game = GetGameObject();
  const bool cutscene = !game.GetLinkedObject(fid::GameCutsceneAction).IsEmpty();
  if (cutscene && kind == kKeyUp && code == kEscapeKey) {
    services.actions->SkipCutscene();
    return;
  }
  const bool locked = cutscene || game.GetBool(fid::GameHideCursor);
  if (locked && !game.GetBool(fid::GameAlwaysAllowSkipText)) return;

  // Only the first binding of the key and kind is ever considered.
  const KeyBinding* binding = nullptr;
  for (const KeyBinding& candidate : mKeyBindings) {
    if (candidate.keyCode == code && candidate.eventKind == kind) {
      binding = &candidate;
      break;
    }
  }
  if (!binding) return;
  const bool textActive = mCurrentText && mCurrentText->GetTextObject().GetBool(fid::TextActive);
  bool start = false;
  if (locked) {
    start = binding->skipsText && textActive;
  } else {
    const bool dialogAllows = mRunningDialog.IsEmpty() || game.GetBool(fid::GameExecuteActionsDuringDialog);
    start = binding->skipsText || (dialogAllows && !textActive);
  }
  if (start) services.actions->StartAction(binding->action);
}

// The percent rounds toward zero: -32768 gives -100, 32767 gives 100.
void TGameControl::OnControllerAxis(int32_t axis, int32_t value, int32_t instance) {
  const std::u16string name = ControllerAxisName(axis);
  if (name.empty()) return;
  const int32_t percent = value > 0 ? value * 100 / 32767 : value * 100 / 32768;
  KeyEventHandler(kControllerAxis, name, percent, instance, false);
}

void TGameControl::OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
  KeyEventHandler(kControllerButtonDown, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}

void TGameControl::OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
  KeyEventHandler(kControllerButtonUp, std::u16string(), ControllerButtonKeyCode(event), instance, false);
}
