// The scripts' behaviours on the game control's side: the natives behind
// "AttachBehaviour" and "RemoveBehaviour" of the script classes Game, Scene,
// Character, Interface, Button and Object and behind the property
// "EntityId". Each owner kind keeps its list where it lives at run time:
//
//   Game       the master control's game behaviours (Awake; no OnDestroy)
//   Scene      the run-time scene shown (neither), only for the current scene
//   Character  the TGCharacter component of the owner's entity
//   Interface  the displayed interface of the owner
//   Button     the TButton component of the owner's entity
//   Object     the TObject component of the owner's entity
//
// (the last four: Awake on attaching, OnDestroy of each equal entry on
// removing). An owner that is not found changes nothing and calls nothing.
// The lists hold one script reference per entry and are released with their
// run-time owner; the behaviour calls go through the script run-time seam,
// each inside its own protected call (scene/services/BehaviourList.h).
//
// The bindings reach these through the `behaviourNatives` slot of the
// services record (scene/services/BehaviourNativesService.h), which
// AddAppServices fills with GameControlBehaviourNatives().
//
// Main thread only.
#pragma once

#include <cstdint>

class TBehaviourNativesService;
class TGameControl;
class TPelObjRef;
struct TScriptObject;

enum class EBehaviourOwner : int32_t { kGame, kScene, kCharacter, kInterface, kButton, kObject };

void AttachOwnerBehaviour(TGameControl& control, EBehaviourOwner kind, const TPelObjRef& owner,
                          TScriptObject* behaviour);
void RemoveOwnerBehaviour(TGameControl& control, EBehaviourOwner kind, const TPelObjRef& owner,
                          TScriptObject* behaviour);
// The entity of the owner's data object (TGameControl::FindEntity); -1.
int32_t ObjectEntityId(const TGameControl& control, const TPelObjRef& owner);

// The natives on GetGameControl(); while there is none they answer as the
// neutral ones.
TBehaviourNativesService& GameControlBehaviourNatives();
