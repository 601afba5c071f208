/*
 * Carries one mouse code through a table of stages and turns it into script events. A TMouseCall
 * travels along the stages; a stage that answers true ends the dispatch, and the others pass the
 * call on. Later stages depend on earlier ones through the game control: the position is stored
 * before the control acts on it, and the control's hover or click runs before the listeners are
 * looked up. The code is translated twice, because the game's behaviours and the later listeners
 * can get different events for the same code.
 */
#include "game/InputDispatch.h"

#include <algorithm>

#include "actions/character/Character.h"
#include "game/GameControl.h"
#include "game/GameInput.h"
#include "game/ScriptEventHandlers.h"
#include "game/MainLoopState.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "scene/object/Object.h"
#include "scene/registry/Registry.h"
#include "scene/scene/Scene.h"

namespace {

// The two values that MakeEvent copies into a script event: the type, and the button, which goes
// into its extra field.
struct TEventKind {
  int32_t type;
  int32_t button;
};
// A mouse code, the event the game's behaviours get for it and the event
// the scene's, interfaces' and entities' behaviours get.
struct TEventsOfCode {
  int32_t code;
  TEventKind game;
  TEventKind listener;
};

// Moves and outs carry the left button's value, 0, so a behaviour cannot tell from extra whether a
// button is down.
constexpr TEventKind kMove = {kScriptMouseMove, kScriptButtonLeft};
constexpr TEventKind kOut = {kScriptMouseOut, kScriptButtonLeft};
// The two columns differ on purpose-relevant codes: a left release after a hold is an up for the
// game's behaviours but only a move for the listeners, and reaching the hold is an out for the
// former and a move for the latter.
constexpr TEventsOfCode kEventsOfCodes[] = {
    {kMouseMove, kMove, kMove},
    {kMouseDoubleClick, {kScriptMouseDouble, kScriptButtonLeft}, {kScriptMouseDouble, kScriptButtonLeft}},
    {kMouseLeftDown, {kScriptMouseDown, kScriptButtonLeft}, {kScriptMouseDown, kScriptButtonLeft}},
    {kMouseLeftUp, {kScriptMouseUp, kScriptButtonLeft}, {kScriptMouseUp, kScriptButtonLeft}},
    {kMouseLeftUpAfterHold, {kScriptMouseUp, kScriptButtonLeft}, kMove},
    {kMouseHoldReached, kOut, kMove},
    {kMouseRightDown, kOut, {kScriptMouseDown, kScriptButtonRight}},
    {kMouseRightUp, {kScriptMouseDown, kScriptButtonRight}, {kScriptMouseUp, kScriptButtonRight}},
    {kMouseMiddleDown, kOut, {kScriptMouseDown, kScriptButtonMiddle}},
    {kMouseMiddleUp, {kScriptMouseUp, kScriptButtonRight}, {kScriptMouseUp, kScriptButtonMiddle}},
    {kMouseWheelUp, {kScriptWheelUp, kScriptButtonLeft}, {kScriptWheelUp, kScriptButtonLeft}},
    {kMouseWheelDown, {kScriptWheelDown, kScriptButtonLeft}, {kScriptWheelDown, kScriptButtonLeft}},
};
// A code without a row is still delivered, as an out to the game's behaviours and a move to the
// listeners. The code in this row is not compared.
constexpr TEventsOfCode kEventsOfOtherCodes = {kMouseNone, kOut, kMove};

// The result refers to a constant table, so it stays valid after the call.
const TEventsOfCode& EventsOf(int32_t code) {
  for (const TEventsOfCode& row : kEventsOfCodes) {
    if (row.code == code) return row;
  }
  return kEventsOfOtherCodes;
}

TScriptMouseEvent MakeEvent(const TEventKind& kind, TPoint position) {
  TScriptMouseEvent event;
  event.type = kind.type;
  event.position = position;
  event.extra = kind.button;
  return event;
}

void Append(std::vector<TScriptObject*>& out, const std::vector<TScriptObject*>& behaviours) {
  out.insert(out.end(), behaviours.begin(), behaviours.end());
}

class TRuntimeMouseListeners final : public TMouseListeners {
 public:
  void SceneBehaviours(const TGScene& scene, std::vector<TScriptObject*>& out) override {
    // A scene of another class adds nothing and leaves the list as it was; interfaces are treated
    // the same way below.
    if (const auto* running = dynamic_cast<const THScene*>(&scene)) Append(out, running->GetBehaviours());
  }
  void InterfaceBehaviours(const THInterface& interface, std::vector<TScriptObject*>& out) override {
    if (const auto* running = dynamic_cast<const TGInterface*>(&interface)) Append(out, running->GetBehaviours());
  }
  void EntityBehaviours(int32_t entity, std::vector<TScriptObject*>& out) override {
    // Negative ids are turned away before the cast to a registry id.
    if (entity < 0) return;
    ERegistry& registry = GetRegistry();
    const TEntity id = static_cast<TEntity>(entity);
    // The three components are tested independently: an entity with two object behaviours and one
    // button behaviour adds three entries, the object's first.
    if (registry.Has<TObject*>(id)) Append(out, registry.Get<TObject*>(id)->GetBehaviours());
    if (registry.Has<TButton*>(id)) Append(out, registry.Get<TButton*>(id)->GetBehaviours());
    if (registry.Has<TGCharacter*>(id)) Append(out, registry.Get<TGCharacter*>(id)->GetBehaviours());
  }
};

}  // namespace

TScriptMouseEvent GameBehaviourMouseEvent(int32_t code, TPoint position) {
  return MakeEvent(EventsOf(code).game, position);
}

TScriptMouseEvent ListenerMouseEvent(int32_t code, TPoint position) {
  return MakeEvent(EventsOf(code).listener, position);
}

TMouseListeners& RuntimeMouseListeners() {
  // Built on the first call and shared by all callers; it holds no state of its own.
  static TRuntimeMouseListeners listeners;
  return listeners;
}

// The list is walked by reference while scripts run, so it must not be one that a script can
// change. The stages pass local vectors for this reason.
void SendMouseEvent(const std::vector<TScriptObject*>& behaviours, const TScriptMouseEvent& event) {
  if (behaviours.empty()) return;
  TScriptRuntimeService& scripts = *AppServices().scripts;
  TBehaviourArgument argument;
  // The argument only points at the event, which therefore has to outlive the calls.
  argument.mouse = &event;
  // The result of a call is dropped, so a behaviour cannot keep the event from those after it.
  for (TScriptObject* behaviour : behaviours) {
    scripts.ObjectIncRef(behaviour);
    (void)scripts.CallBehaviour(behaviour, EBehaviourCall::kMouseEvent, argument);
    scripts.ObjectDecRef(behaviour);
  }
}

// ---- the dispatch ----

namespace {

// One mouse event on its way through the game's input.
struct TMouseCall {
  TGameControl& control;
  TMouseListeners& listeners;
  int32_t code;
  // The position as the dispatch received it; the listeners' event uses the one stored in the game
  // control instead.
  TPoint position;
  TScriptMouseEvent listenerEvent{};  // formed by its stage, for the stages after it
};

// A stage of the game's mouse input; answers true when the event ends there.
using TMouseStage = bool (*)(TMouseCall& call);

// The game's behaviours and the Lua handlers hear every event; they cannot
// stop it. Both lists are walked as copies: a script may change them.
bool GameBehavioursHear(TMouseCall& call) {
  // The test spares the copy when no behaviour is attached.
  if (!call.control.GetGameBehaviours().empty()) {
    const std::vector<TScriptObject*> behaviours = call.control.GetGameBehaviours();
    SendMouseEvent(behaviours, GameBehaviourMouseEvent(call.code, call.position));
  }
  return false;
}

bool LuaHandlersHear(TMouseCall& call) {
  if (call.control.GetEventHandlers().mouse.empty()) return false;
  const TAppServices services = AppServices();
  const std::vector<TMouseEventHandler> handlers = call.control.GetEventHandlers().mouse;
  // Built once and passed to each handler: the code first, then the position.
  TArgVariant arguments[2];
  arguments[0].SetInt(call.code);
  arguments[1].SetPoint(call.position);
  for (const TMouseEventHandler& handler : handlers) {
    // A handler is called only for codes in its own list; one with an empty list hears nothing.
    if (std::find(handler.codes.begin(), handler.codes.end(), call.code) == handler.codes.end()) continue;
    services.devtools->SetActiveHookName("MouseMoveHandler");
    (void)services.lua->CallLuaFunction(ToUtf8(handler.name), arguments, {});
  }
  return false;
}

// Ends the dispatch after the game's behaviours and the Lua handlers have heard the event. The
// stages below are skipped, so the stored position is not updated here during a video.
bool StopsWhileAVideoPlays(TMouseCall& call) { return call.control.IsVideoPlaying(); }

bool StoresThePosition(TMouseCall& call) {
  // Has to precede the control's own handling and the forming of the listeners' event, which reads
  // this position back. Scripts called by the two hearing stages run before this update.
  call.control.GetMousePosition() = call.position;
  return false;
}

// Moves reach the consumers through the hover.
bool ConsumersTake(TMouseCall& call) {
  if (call.code == kMouseMove) return false;
  // Walked as a copy, so a consumer that changes the registered list while handling the event does
  // not disturb the loop.
  const std::vector<TextScrollPane*> consumers = call.control.GetInputConsumers();
  for (TextScrollPane* consumer : consumers) {
    // The first taker ends the whole dispatch: the control does not click and no scene, interface
    // or entity behaviour hears the event.
    if (consumer->HandleMouse(call.code, call.position)) return true;
  }
  return false;
}

bool GameControlHandles(TMouseCall& call) {
  switch (call.code) {
    case kMouseMove:
      call.control.Hover(call.position);
      break;
    case kMouseDoubleClick:
    case kMouseLeftUp:
    case kMouseLeftUpAfterHold:
    case kMouseRightUp:
    case kMouseMiddleUp:
    case kMouseWheelUp:
    case kMouseWheelDown:
      // Click is given the code but no position; the position was stored two stages earlier.
      call.control.Click(call.code);
      break;
    case kMouseHoldReached:
      call.control.Holding();
      break;
    // Nothing happens here for a press, but the stage still passes it on, so the listeners hear
    // it.
    default:  // the presses are left to the releases
      break;
  }
  // One line per event: the debug level's, not the everyday log's.
  if (call.code != kMouseMove) PEL_LOG_AT(3, u"Mouse event %d at (%d, %d)", call.code, call.position.x, call.position.y);
  return false;
}

// The scene, the interface under the mouse and the entity under the cursor
// hear one event, with the position as stored; each is looked up when its
// turn comes, after the calls before it.
bool FormsTheListenersEvent(TMouseCall& call) {
  // Read after the control's handling, so a stored position changed by it reaches the listeners.
  // The event is formed once, and all three listener stages send the same one.
  call.listenerEvent = ListenerMouseEvent(call.code, call.control.GetMousePosition());
  return false;
}

bool SceneHears(TMouseCall& call) {
  std::vector<TScriptObject*> behaviours;
  // Without a current scene the list stays empty and SendMouseEvent returns at once.
  if (const TGScene* scene = call.control.GetCurrentScene()) call.listeners.SceneBehaviours(*scene, behaviours);
  SendMouseEvent(behaviours, call.listenerEvent);
  return false;
}

bool InterfaceHears(TMouseCall& call) {
  std::vector<TScriptObject*> behaviours;
  // Asked for only now, so an interface opened or closed by the click or by a scene behaviour is
  // taken into account.
  if (const THInterface* interface = call.control.GetInterfaceAtMouse()) {
    call.listeners.InterfaceBehaviours(*interface, behaviours);
  }
  SendMouseEvent(behaviours, call.listenerEvent);
  return false;
}

bool EntityHears(TMouseCall& call) {
  std::vector<TScriptObject*> behaviours;
  // Read after the scene and interface behaviours have run, so a change they make to the current
  // entity decides who hears the event. The value -1 means no entity.
  const int32_t entity = call.control.GetCommandState().GetCurrentEntity();
  if (entity != -1) call.listeners.EntityBehaviours(entity, behaviours);
  SendMouseEvent(behaviours, call.listenerEvent);
  return false;
}

// The mouse order of the game's input, first to last.
constexpr TMouseStage kMouseStages[] = {
    &GameBehavioursHear,
    &LuaHandlersHear,
    &StopsWhileAVideoPlays,
    &StoresThePosition,
    &ConsumersTake,
    &GameControlHandles,
    &FormsTheListenersEvent,
    &SceneHears,
    &InterfaceHears,
    &EntityHears,
};

}  // namespace

void TGameInput::MouseMoveHandler(int32_t code, TPoint position) {
  // The call lives for this one dispatch, and the listeners pointer must be set. Example: a left
  // release during a video passes the first two stages, the third answers true, and neither Click
  // nor a listener is reached.
  TMouseCall call{mControl, *mListeners, code, position};
  for (const TMouseStage stage : kMouseStages) {
    if (stage(call)) return;
  }
}
