// The behaviour lists of the run-time owners.
#include "scene/services/BehaviourList.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"

namespace {
// Keeps an owner's script instances as a plain vector of pointers in which each entry stands for
// one script reference. Attaching brings a reference in, and removal or teardown gives it back
// through ScriptRuntime(). Because a call into script can re-enter and change the same list, the
// loops work on a copy, a swapped-out list or a fresh search.
constexpr int32_t kScriptComponent = 8;
}  // namespace

void CallBehaviours(const TBehaviourList& behaviours, EBehaviourCall call, const TBehaviourArgument& argument) {
  const TBehaviourList current = behaviours;
  for (TScriptObject* behaviour : current) ScriptRuntime().CallBehaviour(behaviour, call, argument);
}

void AwakeAndAppend(TBehaviourList& behaviours, TScriptObject* instance) {
  if (!instance) return;
  ScriptRuntime().CallBehaviour(instance, EBehaviourCall::kAwake, TBehaviourArgument());
  // The caller's own reference passes to the list, so no ObjectIncRef is made and the caller must
  // not release it as well.
  behaviours.push_back(instance);
}

void AttachScriptBehaviour(TBehaviourList& behaviours, TScriptObject* instance, bool awake) {
  if (!instance) return;
  if (awake) ScriptRuntime().CallBehaviour(instance, EBehaviourCall::kAwake, TBehaviourArgument());
  ScriptRuntime().ObjectIncRef(instance);
  behaviours.push_back(instance);
}

void RemoveBehaviourEntries(TBehaviourList& behaviours, TScriptObject* instance, bool onDestroy) {
  if (!instance) return;
  for (size_t i = 0; i < behaviours.size();) {
    if (behaviours[i] != instance) {
      ++i;
      continue;
    }
    if (onDestroy) ScriptRuntime().CallBehaviour(instance, EBehaviourCall::kOnDestroy, TBehaviourArgument());
    ScriptRuntime().ObjectDecRef(instance);
    // OnDestroy may have changed the list: the entry is looked for again.
    auto at = std::find(behaviours.begin(), behaviours.end(), instance);
    if (at != behaviours.end()) behaviours.erase(at);
    // Positions may have shifted, so the scan restarts. Removing A from [A, B, A] leaves [B, A],
    // then [B].
    i = 0;
  }
}

void DestroyBehaviours(TBehaviourList& behaviours) {
  TBehaviourList taken;
  // Swapping first means a removal made from within OnDestroy finds no entry here and cannot drop
  // the same reference twice.
  taken.swap(behaviours);
  for (TScriptObject* behaviour : taken) {
    ScriptRuntime().CallBehaviour(behaviour, EBehaviourCall::kOnDestroy, TBehaviourArgument());
    ScriptRuntime().ObjectDecRef(behaviour);
  }
}

void ReleaseBehaviours(TBehaviourList& behaviours) {
  TBehaviourList taken;
  taken.swap(behaviours);
  for (TScriptObject* behaviour : taken) ScriptRuntime().ObjectDecRef(behaviour);
}

std::vector<TPelObjRef> ScriptComponents(const TPelObjRef& holder, int32_t componentsField, bool sortByType) {
  TPellucineObjectList list;
  holder.GetLinksOrdered(componentsField, list);
  std::vector<TPelObjRef> components;
  for (size_t i = 0; i < list.Size(); ++i) components.push_back(TPelObjRef::FromPointer(list.At(i)));
  if (sortByType) {
    // The stable sort keeps components of equal type in the order GetLinksOrdered gave.
    std::stable_sort(components.begin(), components.end(), [](const TPelObjRef& a, const TPelObjRef& b) {
      return a.GetInt(fid::ComponentType) < b.GetInt(fid::ComponentType);
    });
  }
  std::erase_if(components, [](const TPelObjRef& c) { return c.GetInt(fid::ComponentType) != kScriptComponent; });
  return components;
}
