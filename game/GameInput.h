// TGameInput: the game control's input entry points. The main loop hands
// the game control one mouse code per event and every key, text and
// controller event; the game control passes them here.
//
// The mouse goes through the dispatch of game/InputDispatch.h, which ends in
// the game control's own hover, click and holding operations (built here):
// hover finds the interface and the entity under the pointer and keeps the
// command state's current entity, a click starts the game's configured
// mouse action, may send the current character walking and executes the
// selected command, holding starts the holding action. Key events reach the
// debug console, the Lua "keyEvent" handlers and then the game's key actions
// through the key-binding table this object owns (game/KeyBindings.h), or
// skip the running cutscene; engine and action-area events reach their Lua
// handlers.
//
// What the clicks and hover ask of the scene runtime's interaction (the
// command state's current object, executing the selected command, the walk
// target, the used item) goes through TInteraction.
//
// Owned by the game control, which it serves (it holds a reference to it).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/KeyBindings.h"
#include "foundation/Geometry.h"

struct SDL_ControllerButtonEvent;
class TGameControl;
class TGScene;
class TMouseListeners;
struct TScriptObject;

// The mouse triggers of the command execution.
enum EMouseTrigger : int32_t {
  kTriggerNone = 0,
  kTriggerLeft = 1,
  kTriggerRight = 2,
  kTriggerDoubleClick = 3,
  kTriggerLongPress = 4,
  kTriggerMiddle = 7,
  kTriggerWheelUp = 8,
  kTriggerWheelDown = 9,
};
// The trigger of a mouse code: 2 double click, 3 and 4 left, 5 long press,
// 8 and 9 right, 10 and 11 middle, 12 and 13 the wheel; 0 for others.
int32_t MouseTrigger(int32_t code);

// GameLeftClickBehaviour and its siblings: a click sends the character.
inline constexpr int32_t kSendCharacterToCursor = 1;
// GameDisableInteractionDuringAnim, and the CharacterAnimState values it
// looks at.
inline constexpr int32_t kDisableInteractionCharacterAnim = 1;
inline constexpr int32_t kDisableInteractionAlways = 2;
inline constexpr int32_t kCharacterAnimState = 4;
inline constexpr int32_t kRandomAnimState = 5;

// The scene runtime's interaction as the clicks and hover use it. The game
// input's own one works on the game control's command state; tests put in
// a recording one.
class TInteraction {
 public:
  virtual ~TInteraction() = default;
  // Leaves the old object, enters the new one (-1: none).
  virtual void SetCurrentEntity(int32_t entity) = 0;
  // No current object: entity -1 or the empty object.
  virtual bool HasNoObject() = 0;
  // An Objects object that is walkable and no item, while the selected
  // command is its interface's standard command and no item is picked.
  virtual bool IsWalkTarget() = 0;
  // Executes the selected command on the current object.
  virtual void ExecuteCommand(int32_t trigger) = 0;
  virtual void DropUsedItem(bool pickedOnly) = 0;
  // The scene's entity at a screen point, -1 when none.
  virtual int32_t SceneEntityAt(TGScene& scene, TPoint point) = 0;
};

class TGameInput {
 public:
  explicit TGameInput(TGameControl& control);
  ~TGameInput();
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

  // The game control's own mouse operations: hover at a point, a click of a
  // code at the stored mouse position, holding.
  void Hover(TPoint position);
  void Click(int32_t code);
  void Holding();

  // What the clicks and hover use of the scene runtime, and where the
  // dispatch finds the listening behaviours (not owned; they must outlive
  // this object).
  void SetInteraction(TInteraction& interaction) { mInteraction = &interaction; }
  void SetMouseListeners(TMouseListeners& listeners) { mListeners = &listeners; }

  // Whether the engine's own per-frame work pauses: the scripts' pause
  // (EnginePause), or the pause of the frame being updated.
  bool IsEngineUpdatePaused() const;
  // The pause of one frame (a window without focus), for the update of
  // that frame: set for this object's lifetime, then as it was.
  class TFramePause {
   public:
    TFramePause(TGameInput& input, bool paused) : mInput(input), mBefore(std::exchange(input.mFramePaused, paused)) {}
    ~TFramePause() { mInput.mFramePaused = mBefore; }
    TFramePause(const TFramePause&) = delete;
    TFramePause& operator=(const TFramePause&) = delete;

   private:
    TGameInput& mInput;
    bool mBefore;
  };

 private:
  // The "keyEvent" handlers in order; true when one answered true.
  bool OfferKeyToScripts(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers, bool flag);

  TPelObjRef CurrentCharacterObject() const;
  // GameDisableInteractionDuringAnim against the current character's
  // CharacterAnimState.
  bool IsInteractionRefused() const;
  // A click while the input is locked: the current text goes on.
  void SkipTextOnClick();
  // When the engine runs and the current character stands on the scene
  // shown: its CharacterDestination becomes the point in scene pixels.
  void SendCharacterTo(TPoint position);

  TGameControl& mControl;
  std::unique_ptr<TInteraction> mCommandStateInteraction;  // on the game control's command state
  TInteraction* mInteraction;
  TMouseListeners* mListeners;
  std::vector<KeyBinding> mKeyBindings;
  bool mFramePaused = false;
};

// "LEFTX" ... "TRIGGERRIGHT" for the SDL axes 0-5, empty for any other.
std::u16string ControllerAxisName(int32_t axis);
// The key code of a controller button: 1000001 + button number.
int32_t ControllerButtonKeyCode(const SDL_ControllerButtonEvent& event);
