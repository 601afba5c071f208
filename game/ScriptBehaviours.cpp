// The scripts' behaviours on the game control's side: owner lookup per kind
// and the natives the bindings call.
#include "game/ScriptBehaviours.h"

#include "actions/character/Character.h"
#include "game/GameControl.h"
#include "scene/interface/Button.h"
#include "scene/object/Object.h"
#include "scene/registry/Registry.h"
#include "scene/services/BehaviourList.h"
#include "scene/services/BehaviourNativesService.h"

namespace {

// The game's own list: Awake on attaching, no OnDestroy on removing.
class TGameBehaviours {
 public:
  // Gives the game's list the same two methods the run-time owners have, so that the generic
  // operations passed to WithOwner compile for it too. It holds a reference only and is made for a
  // single call, while the control keeps the list.
  explicit TGameBehaviours(TBehaviourList& list) : mList(list) {}
  void AttachBehaviour(TScriptObject* behaviour) { AttachScriptBehaviour(mList, behaviour); }
  void RemoveBehaviour(TScriptObject* behaviour) { RemoveBehaviourEntries(mList, behaviour, false); }

 private:
  TBehaviourList& mList;
};

// The component T of the owner's entity; null when the owner has no entity
// or the entity lacks the component.
template <class T>
T* EntityComponent(const TGameControl& control, const TPelObjRef& owner) {
  // A negative result means no entity; 0 is a usable id, so the test below must stay `< 0`.
  const int32_t entity = control.FindEntity(owner);
  if (entity < 0) return nullptr;
  ERegistry& registry = GetRegistry();
  const auto id = static_cast<TEntity>(entity);
  // The registry stores pointers to components, hence the lookup by T* and not T. Get is called
  // only once Has has confirmed the entry.
  return registry.Has<T*>(id) ? registry.Get<T*>(id) : nullptr;
}

// Runs `operation` on the owner of the kind, when there is one.
template <class TOperation>
void WithOwner(TGameControl& control, EBehaviourOwner kind, const TPelObjRef& owner, TOperation operation) {
  // The operation is instantiated for all six owner types, so each of them must offer
  // AttachBehaviour and RemoveBehaviour taking a script object. A new kind needs a case here and a
  // type with both methods.
  switch (kind) {
    case EBehaviourOwner::kGame: {
      TGameBehaviours game(control.GetGameBehaviours());
      // The owner argument plays no part for this kind: there is one game list, whatever reference
      // the script passed.
      operation(game);
      return;
    }
    case EBehaviourOwner::kScene:
      // Only the scene shown can match. An empty owner is ruled out before the comparison, so it
      // cannot equal a scene whose own object is empty.
      if (TGScene* scene = control.GetCurrentScene(); scene && !owner.IsEmpty() && scene->GetSceneObject() == owner)
        operation(*scene);
      return;
    case EBehaviourOwner::kCharacter:
      if (TGCharacter* character = EntityComponent<TGCharacter>(control, owner)) operation(*character);
      return;
    case EBehaviourOwner::kInterface:
      if (owner.IsEmpty()) return;
      // Interfaces are looked up among the displayed ones instead of through the owner's entity,
      // so one that is not displayed is left alone.
      if (THInterface* interface = control.FindDisplayedInterface(owner)) operation(*interface);
      return;
    case EBehaviourOwner::kButton:
      if (TButton* button = EntityComponent<TButton>(control, owner)) operation(*button);
      return;
    case EBehaviourOwner::kObject:
      if (TObject* object = EntityComponent<TObject>(control, owner)) operation(*object);
      return;
  }
}

// Holds no state: the Attach and Remove overrides just add their owner kind and forward to the
// free functions below. The game control is fetched anew on each call, so one instance keeps
// working when the control is created later or replaced.
class TGameControlBehaviourNatives final : public TBehaviourNativesService {
 public:
  void AttachGameBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kGame, owner, behaviour);
  }
  void RemoveGameBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kGame, owner, behaviour);
  }
  void AttachSceneBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kScene, owner, behaviour);
  }
  void RemoveSceneBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kScene, owner, behaviour);
  }
  void AttachCharacterBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kCharacter, owner, behaviour);
  }
  void RemoveCharacterBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kCharacter, owner, behaviour);
  }
  void AttachInterfaceBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kInterface, owner, behaviour);
  }
  void RemoveInterfaceBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kInterface, owner, behaviour);
  }
  void AttachButtonBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kButton, owner, behaviour);
  }
  void RemoveButtonBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kButton, owner, behaviour);
  }
  void AttachObjectBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Attach(EBehaviourOwner::kObject, owner, behaviour);
  }
  void RemoveObjectBehaviour(const TPelObjRef& owner, TScriptObject* behaviour) override {
    Remove(EBehaviourOwner::kObject, owner, behaviour);
  }
  int32_t ObjectEntityId(const TPelObjRef& owner) override {
    const TGameControl* control = GetGameControl();
    // The `::` is needed because the member of the same name hides the free function, and the
    // member takes only one argument.
    return control ? ::ObjectEntityId(*control, owner) : -1;
  }

 private:
  // Without a game control the call is dropped, not queued, so a behaviour attached too early has
  // to be attached again.
  static void Attach(EBehaviourOwner kind, const TPelObjRef& owner, TScriptObject* behaviour) {
    if (TGameControl* control = GetGameControl()) AttachOwnerBehaviour(*control, kind, owner, behaviour);
  }
  static void Remove(EBehaviourOwner kind, const TPelObjRef& owner, TScriptObject* behaviour) {
    if (TGameControl* control = GetGameControl()) RemoveOwnerBehaviour(*control, kind, owner, behaviour);
  }
};

}  // namespace

void AttachOwnerBehaviour(TGameControl& control, EBehaviourOwner kind, const TPelObjRef& owner,
                          TScriptObject* behaviour) {
  // A null behaviour is turned away before the owner is looked up, so it never reaches a list.
  if (!behaviour) return;
  // The parameter is `auto&` because the owner types have no common base here; the call binds to
  // the type found at compile time.
  WithOwner(control, kind, owner, [behaviour](auto& found) { found.AttachBehaviour(behaviour); });
}

void RemoveOwnerBehaviour(TGameControl& control, EBehaviourOwner kind, const TPelObjRef& owner,
                          TScriptObject* behaviour) {
  if (!behaviour) return;
  WithOwner(control, kind, owner, [behaviour](auto& found) { found.RemoveBehaviour(behaviour); });
}

int32_t ObjectEntityId(const TGameControl& control, const TPelObjRef& owner) {
  // An empty reference gets -1 without a search, the same answer as when there is no game control.
  if (owner.IsEmpty()) return -1;
  return control.FindEntity(owner);
}

TBehaviourNativesService& GameControlBehaviourNatives() {
  // Built on the first call and kept until the program ends, so the returned reference can stay in
  // the services record.
  static TGameControlBehaviourNatives natives;
  return natives;
}
