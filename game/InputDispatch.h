// The mouse dispatch of the game control: one mouse code of the main loop
// with its position goes, in this order, to the game's script behaviours,
// the Lua "mouseEvent" handlers that want the code (neither can consume it),
// then, unless a video plays, to the input consumers (text scroll panes; the
// first that consumes it ends the dispatch), the game control's own hover,
// click or holding operation, and last the script behaviours of the current
// scene, of the interface under the mouse and of the entity under the
// cursor (its object, button and character). TGameInput::MouseMoveHandler
// runs it as a table of stages, one per step, in that order; this header holds the two tables that turn a code into a
// behaviour's mouse event and the lookup of the listening behaviours.
//
// Every behaviour call runs inside its own protected call of the script run
// time, holding one reference to the behaviour for the call's length, so a
// behaviour that detaches itself ends only its own call.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "scene/services/ScriptRuntimeService.h"

class TGScene;
class THInterface;

// The event types of the behaviours' mouse events.
enum EScriptMouseEventType : int32_t {
  kScriptMouseOver = 0,
  kScriptMouseOut = 1,
  kScriptMouseMove = 2,
  kScriptMouseDown = 3,
  kScriptMouseUp = 4,
  kScriptMouseDouble = 5,
  kScriptWheelUp = 6,
  kScriptWheelDown = 7,
};
// The button of a mouse event (TScriptMouseEvent::extra).
enum EScriptMouseButton : int32_t { kScriptButtonLeft = 0, kScriptButtonRight = 1, kScriptButtonMiddle = 2 };

// The event the game's behaviours get for a mouse code.
TScriptMouseEvent GameBehaviourMouseEvent(int32_t code, TPoint position);
// The event the scene, interface and entity behaviours get.
TScriptMouseEvent ListenerMouseEvent(int32_t code, TPoint position);

// Where the dispatch finds the behaviours that listen after the game
// control's own handling; each appends in attachment order.
class TMouseListeners {
 public:
  virtual ~TMouseListeners() = default;
  virtual void SceneBehaviours(const TGScene& scene, std::vector<TScriptObject*>& out) = 0;
  virtual void InterfaceBehaviours(const THInterface& interface, std::vector<TScriptObject*>& out) = 0;
  // The entity's object behaviours, then its button's, then its
  // character's (as far as it has each).
  virtual void EntityBehaviours(int32_t entity, std::vector<TScriptObject*>& out) = 0;
};

// The listeners of the running scene runtime: the run-time scene and
// interface classes, and the entity registry's object, button and character
// components.
TMouseListeners& RuntimeMouseListeners();

// Calls MouseEvent of each behaviour in order, each in its own protected
// call.
void SendMouseEvent(const std::vector<TScriptObject*>& behaviours, const TScriptMouseEvent& event);
