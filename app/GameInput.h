// TGameInput: the game control's input entry points. The main loop hands
// the game control one mouse code per event and every key, text and
// controller event; the game control passes them here.
//
// The mouse reaches the game control's own hover, click and holding
// operations; the key events reach the debug console and then the game's key
// actions through the key-binding table this object owns. The script
// listeners (game, scene, interface and entity behaviours, the Lua
// "mouseEvent" and "keyEvent" handlers) and the text scroll panes join with
// their subsystems.
//
// Owned by the game control, which it serves (it holds a reference to it).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/KeyBindings.h"
#include "foundation/Geometry.h"

struct SDL_ControllerButtonEvent;
class TGameControl;

class TGameInput {
 public:
  explicit TGameInput(TGameControl& control) : mControl(control) {}
  TGameInput(const TGameInput&) = delete;
  TGameInput& operator=(const TGameInput&) = delete;

  // One mouse event of the main loop: a MouseCode at a point in game
  // coordinates (a move every iteration, then the pending code).
  void MouseMoveHandler(int32_t code, TPoint position);
  // Key, text and controller events: kind 1 key down, 2 key up, 3 text, 4/5
  // controller button down/up, 6 axis, 7/8/9 controller added, removed,
  // remapped. Keys no script took start the game's key actions.
  void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers, bool flag);
  // The engine events of the queue and the action-area entries and exits:
  // to the Lua "engineEvent" and "actionArea" handlers, in order.
  void EngineEventHandler(const std::string& name, const std::string& argument);
  void ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character);
  // Axis position -32768..32767 as kind 6 with the percent -100..100.
  void OnControllerAxis(int32_t axis, int32_t value, int32_t instance);
  void OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance);
  void OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance);

  std::vector<KeyBinding>& GetKeyBindings() { return mKeyBindings; }

 private:
  // The "keyEvent" handlers in order; true when one answered true.
  bool OfferKeyToScripts(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers, bool flag);

  TGameControl& mControl;
  std::vector<KeyBinding> mKeyBindings;
};

// "LEFTX" ... "TRIGGERRIGHT" for the SDL axes 0-5, empty for any other.
std::u16string ControllerAxisName(int32_t axis);
// The key code of a controller button: 1000001 + button number.
int32_t ControllerButtonKeyCode(const SDL_ControllerButtonEvent& event);
