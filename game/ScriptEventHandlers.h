// The script event-handler registry of the game control: the names of the
// Lua functions that game scripts registered for every frame, mouse events,
// keys, engine events and action areas, and the names of the four animation
// and text hooks; with its text form, which travels in the Game object's
// GameRegisteredEventHandlers through a savegame together with the running
// object tweens.
//
// The text carries function names only. They are kept as data and called
// by looking them up in the script's globals (TLuaHostService::
// CallLuaFunction); no name is ever put into code that is run, so a
// doctored savegame can name a function but never supply one.
//
// The registry is plain data owned by the game control; the text form is a
// pair of plain functions. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/GameTimers.h"

class TPellucine;

// A Lua mouse-event handler and the mouse codes it wants.
struct TMouseEventHandler {
  std::u16string name;
  std::vector<int32_t> codes;
};

// The event kinds of the script command that registers handlers.
enum EScriptEventKind : int32_t {
  kEventAnimationStarted = 0,
  kEventAnimationStopped = 1,
  kEventTextStarted = 2,
  kEventTextStopped = 3,
  kEventMainLoop = 4,
  kEventMouse = 5,
  kEventKey = 6,
  kEventEngine = 7,
  kEventActionArea = 8,
};

struct TScriptEventHandlers {
  // Every list in registration order, without duplicate names.
  std::vector<std::string> mainLoop;      // UTF-8
  std::vector<TMouseEventHandler> mouse;  // wide names
  std::vector<std::u16string> key;
  std::vector<std::string> engine;      // UTF-8
  std::vector<std::string> actionArea;  // UTF-8
  // The hooks (one name each; empty: none).
  std::u16string animationStarted;
  std::u16string animationStopped;
  std::u16string textStarted;
  std::u16string textStopped;

  // Each appends unless the name is registered; a mouse handler registered
  // again keeps its first code list. Engine names compare in wide form.
  void RegisterMainLoop(const std::string& name);
  void RegisterActionArea(const std::string& name);
  void RegisterMouse(const std::u16string& name, const std::vector<int32_t>& codes);
  void RegisterKey(const std::u16string& name);
  void RegisterEngine(const std::u16string& name);
  // Each removes the first entry of the name; false when there is none.
  bool UnregisterMainLoop(const std::string& name);
  bool UnregisterActionArea(const std::string& name);
  bool UnregisterMouse(const std::u16string& name);
  bool UnregisterKey(const std::u16string& name);
  bool UnregisterEngine(const std::u16string& name);
};

// The text of the registry and of the object tweens that do not loop:
// "mainLoop:a,b;mouseEvent:name|3|4;keyEvent:...;engineEvent:...;
// actionArea:...;animationStarted:...;animationStopped:...;textStarted:...;
// textStopped:...;objtweens:(table,id)#field#from#to#duration#easing#
// elapsed#yfrom#yto|", every piece present even when empty.
std::u16string WriteEventHandlerText(const TScriptEventHandlers& handlers, const std::vector<ObjectTween>& tweens);

// Rebuilds what the text names: a piece with a value replaces its list or
// hook, a piece without one (or malformed, or unknown) leaves it alone.
// Object tweens name their target as "(table,id)" in `database` (table -1
// is the Game object); a record with fewer than nine fields or whose object
// is gone is skipped. Malformed input is skipped silently.
void ReadEventHandlerText(std::u16string_view text, TPellucine& database, TScriptEventHandlers& handlers,
                          std::vector<ObjectTween>& tweens);

// The easing number of a tween's curve (0-32); a curve outside that list is 0.
int32_t EasingNumberOf(EasingFunction easing);
