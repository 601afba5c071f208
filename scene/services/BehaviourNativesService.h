// The natives behind the script methods "AttachBehaviour" and
// "RemoveBehaviour" of the script classes Game, Scene, Character,
// Interface, Button and Object, and behind the object property "EntityId",
// as the Ossel engine bindings reach them: the bindings register them with
// the engine's types and hand over, for each call, the data object of the
// script-side owner and the behaviour instance.
//
// The game control (the shell, above this library and the bindings) fills
// the `behaviourNatives` slot of the services record (foundation/Services.h)
// and keeps the lists where each owner kind has them; BehaviourNatives()
// answers it or, while there is none, the neutral one: nothing is attached
// or removed, no behaviour is called, every "EntityId" is -1.
//
// Main thread only.
#pragma once

#include <cstdint>

class TPelObjRef;
struct TScriptObject;

class TBehaviourNativesService {
 public:
  virtual ~TBehaviourNativesService() = default;
  // Attach: when the owner is found, Awake (not for a scene) inside a
  // protected call, then one reference more and the behaviour appended to
  // the owner's list. Remove: every entry that is the behaviour gets
  // OnDestroy (not for the game or a scene) and loses its reference. An
  // owner that is not found (no entity, not the current scene, not a
  // displayed interface) changes nothing and calls nothing. The defaults
  // are the neutral natives.
  virtual void AttachGameBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveGameBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void AttachSceneBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveSceneBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void AttachCharacterBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveCharacterBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void AttachInterfaceBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveInterfaceBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void AttachButtonBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveButtonBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void AttachObjectBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  virtual void RemoveObjectBehaviour(const TPelObjRef& /*owner*/, TScriptObject* /*behaviour*/) {}
  // "EntityId": the run-time entity of the owner's data object; -1 when it
  // has none.
  virtual int32_t ObjectEntityId(const TPelObjRef& /*owner*/) { return -1; }
};

TBehaviourNativesService& NeutralBehaviourNatives();
// The installed natives, else the neutral ones.
TBehaviourNativesService& BehaviourNatives();
