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

constexpr TEventKind kMove = {kScriptMouseMove, kScriptButtonLeft};
constexpr TEventKind kOut = {kScriptMouseOut, kScriptButtonLeft};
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
constexpr TEventsOfCode kEventsOfOtherCodes = {kMouseNone, kOut, kMove};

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
    if (const auto* running = dynamic_cast<const THScene*>(&scene)) Append(out, running->GetBehaviours());
  }
  void InterfaceBehaviours(const THInterface& interface, std::vector<TScriptObject*>& out) override {
    if (const auto* running = dynamic_cast<const TGInterface*>(&interface)) Append(out, running->GetBehaviours());
  }
  void EntityBehaviours(int32_t entity, std::vector<TScriptObject*>& out) override {
    if (entity < 0) return;
    ERegistry& registry = GetRegistry();
    const TEntity id = static_cast<TEntity>(entity);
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
  static TRuntimeMouseListeners listeners;
  return listeners;
}

void SendMouseEvent(const std::vector<TScriptObject*>& behaviours, const TScriptMouseEvent& event) {
  if (behaviours.empty()) return;
  TScriptRuntimeService& scripts = *AppServices().scripts;
  TBehaviourArgument argument;
  argument.mouse = &event;
  for (TScriptObject* behaviour : behaviours) {
    scripts.ObjectIncRef(behaviour);
    (void)scripts.CallBehaviour(behaviour, EBehaviourCall::kMouseEvent, argument);
    scripts.ObjectDecRef(behaviour);
  }
}

// ---- the dispatch ----

void TGameInput::MouseMoveHandler(int32_t code, TPoint position) {
  const TAppServices services = AppServices();
  // The game's behaviours and the Lua handlers hear every event; they
  // cannot stop it. Both lists are walked as copies: a script may change
  // them.
  if (!mControl.GetGameBehaviours().empty()) {
    const std::vector<TScriptObject*> behaviours = mControl.GetGameBehaviours();
    SendMouseEvent(behaviours, GameBehaviourMouseEvent(code, position));
  }
  if (!mControl.GetEventHandlers().mouse.empty()) {
    const std::vector<TMouseEventHandler> handlers = mControl.GetEventHandlers().mouse;
    TArgVariant arguments[2];
    arguments[0].SetInt(code);
    arguments[1].SetPoint(position);
    for (const TMouseEventHandler& handler : handlers) {
      if (std::find(handler.codes.begin(), handler.codes.end(), code) == handler.codes.end()) continue;
      services.devtools->SetActiveHookName("MouseMoveHandler");
      (void)services.lua->CallLuaFunction(ToUtf8(handler.name), arguments, {});
    }
  }
  if (mControl.IsVideoPlaying()) return;

  mControl.GetMousePosition() = position;
  // Moves reach the consumers through the hover.
  if (code != kMouseMove) {
    const std::vector<TextScrollPane*> consumers = mControl.GetInputConsumers();
    for (TextScrollPane* consumer : consumers) {
      if (consumer->HandleMouse(code, position)) return;
    }
  }

  switch (code) {
    case kMouseMove:
      mControl.Hover(position);
      break;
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
  // One line per event: the debug level's, not the everyday log's.
  if (code != kMouseMove) PEL_LOG_AT(3, u"Mouse event %d at (%d, %d)", code, position.x, position.y);

  // The scene, the interface under the mouse and the entity under the
  // cursor, with the position as stored; each is looked up when its turn
  // comes, after the calls before it.
  const TScriptMouseEvent event = ListenerMouseEvent(code, mControl.GetMousePosition());
  TMouseListeners& listeners = *mListeners;
  std::vector<TScriptObject*> behaviours;
  if (const TGScene* scene = mControl.GetCurrentScene()) listeners.SceneBehaviours(*scene, behaviours);
  SendMouseEvent(behaviours, event);
  behaviours.clear();
  if (const THInterface* interface = mControl.GetInterfaceAtMouse()) listeners.InterfaceBehaviours(*interface, behaviours);
  SendMouseEvent(behaviours, event);
  behaviours.clear();
  const int32_t entity = mControl.GetCommandState().GetCurrentEntity();
  if (entity != -1) listeners.EntityBehaviours(entity, behaviours);
  SendMouseEvent(behaviours, event);
}
