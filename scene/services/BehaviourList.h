// The script behaviours of a run-time owner (GameBehaviour, SceneBehaviour,
// CharacterBehaviour, InterfaceBehaviour, ButtonBehaviour and
// ObjectBehaviour instances of the Ossel run time): the one list mechanism
// every owner uses. A list holds one script reference of each entry, in
// attachment order; the same instance may stand in it more than once. The
// owner kinds differ only in which of Awake (on attaching) and OnDestroy (on
// removing) their behaviours get, which the callers say.
//
// Every call goes through the script run-time seam
// (scene/services/ScriptRuntimeService.h), inside its own protected call, so
// a trap ends only that call and the list operation completes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "scene/services/ScriptRuntimeService.h"

using TBehaviourList = std::vector<TScriptObject*>;

// The call on every entry, in order, over the list as it was when the
// calls began (a behaviour may attach or remove others meanwhile).
void CallBehaviours(const TBehaviourList& behaviours, EBehaviourCall call, const TBehaviourArgument& argument);
// Awake, then the instance (with the reference it came with) is appended;
// a trap in Awake leaves it attached.
void AwakeAndAppend(TBehaviourList& behaviours, TScriptObject* instance);
// A script's AttachBehaviour: Awake (when the owner kind gets it), one
// reference more, appended.
void AttachScriptBehaviour(TBehaviourList& behaviours, TScriptObject* instance, bool awake = true);
// A script's RemoveBehaviour: every entry that is the instance gets
// OnDestroy (when the owner kind gets it), loses its reference and leaves
// the list.
void RemoveBehaviourEntries(TBehaviourList& behaviours, TScriptObject* instance, bool onDestroy = true);
// The owner goes: OnDestroy and the reference of every entry, in order;
// the list is empty afterwards.
void DestroyBehaviours(TBehaviourList& behaviours);
// The owner goes without telling its behaviours (a scene, the game): only
// the references are dropped.
void ReleaseBehaviours(TBehaviourList& behaviours);
// The script components (ComponentType 8) of a list field of `holder`, in
// ascending order number; `sortByType` sorts all components by
// ComponentType first (an interface's are).
std::vector<TPelObjRef> ScriptComponents(const TPelObjRef& holder, int32_t componentsField, bool sortByType);
