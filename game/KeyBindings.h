// The key-binding table of a running game: which key, mouse-free controller
// button and press or release starts which of the game's actions. The game
// set-up fills it from the Game object's actions (BuildKeyBindings); the key
// handler of the game control (game/GameInput.h) looks a key up in it. The
// table holds one handle to each bound action.
//
// Plain data and functions; main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"

// The key-event kinds of the main loop: the first argument of the key
// handler, and (1, 2, 4, 5) the kinds a binding answers.
enum KeyEventKind : int32_t {
  kKeyDown = 1,
  kKeyUp = 2,
  kKeyText = 3,
  kControllerButtonDown = 4,
  kControllerButtonUp = 5,
  kControllerAxis = 6,
  kControllerAdded = 7,
  kControllerRemoved = 8,
  kControllerRemapped = 9,
};

struct KeyBinding {
  int32_t keyCode = 0;
  bool skipsText = false;
  int32_t eventKind = 0;  // kKeyDown, kKeyUp, kControllerButtonDown or kControllerButtonUp
  TPelObjRef action;
};

// Controller buttons 0-14 have the key codes 1000001-1000015.
inline constexpr int32_t kControllerButtonKeyBase = 1000001;
inline constexpr int32_t kControllerButtonKeyLast = 1000015;
// An ActionExecutionType of a bindable key plus this binds the release.
inline constexpr int32_t kReleaseBindingOffset = 10000;

// True for the codes a release binding can name: space, return, escape,
// backspace, ',', '.', '+', '-', F1-F12, the arrows, the digits, the letters
// a-z and the controller buttons.
bool IsBindableKey(int32_t code);

// The binding of one action from its ActionExecutionType: a code of a
// bindable key plus 10000 binds its release, a controller button code its
// press as a button; any other code is a key press of that code. The text
// skip flag comes from the action's parts (SkipCurrentText, or
// ShowHideSnoopAnimations with ActionPartInt 1).
KeyBinding MakeKeyBinding(const TPelObjRef& action);

// Empties the table and binds every action of GameActions, unsorted.
void BuildKeyBindings(const TPelObjRef& game, std::vector<KeyBinding>& bindings);

// The first binding of the code and kind; only that one is ever considered.
const KeyBinding* FindKeyBinding(const std::vector<KeyBinding>& bindings, int32_t code, int32_t kind);
