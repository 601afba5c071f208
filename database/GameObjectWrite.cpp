// The writing helpers of GameObjectAccess.h: they need the database's object
// creation and the link operations.
#include "database/internal/GameObjectAccess.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"

namespace pel_game {

TPellucineObject* CreateChild(TPellucineObject* owner, int32_t tableIndex, int32_t fieldId) {
  if (!IsLive(owner) || !owner->GetDatabase()) return nullptr;
  // Notify off: the child's own new-object callback runs, its state callback
  // does not. The table keeps the child alive after the handle goes.
  TPelObjRef child =
      owner->GetDatabase()->CreateObject(tableIndex, TPelObjRef::FromPointer(owner), fieldId, false);
  return child.Get();
}

bool SetLinkTo(TPellucineObject* holder, int32_t fieldId, const TPellucineObject* target) {
  if (!IsLive(holder)) return false;
  return holder->SetLink(fieldId, target ? target->GetIdLink() : TLink(), false);
}

}  // namespace pel_game
