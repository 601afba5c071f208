/*
 * Follows links from one object to others, through the parent link or a link field. The steps all
 * end in Resolve, which looks the link up in the holder's own database and answers null unless the
 * target is live.
 */
#include "database/internal/GameObjectAccess.h"

#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"

namespace pel_game {

bool IsLive(const TPellucineObject* object) { return object && !object->IsEmpty(); }

int32_t TableOf(const TPellucineObject* object) { return object ? object->GetTableIndex() : -1; }

// Only a link with both parts -1 counts as empty: id 5 with table -1 is still looked up, in the
// Game table.
TPellucineObject* Resolve(const TPellucineObject* holder, const TLink& link) {
  if (!holder || link.IsEmpty() || !holder->GetDatabase()) return nullptr;
  TPellucineObject* target = holder->GetDatabase()->GetObject(link);
  return IsLive(target) ? target : nullptr;
}

TPellucineObject* ParentOf(const TPellucineObject* object) {
  return IsLive(object) ? Resolve(object, object->GetParentLink()) : nullptr;
}

TPellucineObject* LinkedObject(const TPellucineObject* holder, int32_t fieldId) {
  if (!IsLive(holder)) return nullptr;
  void* slot = holder->GetValue(fieldId, eFieldLink);
  if (!slot) return nullptr;
  const TLinkValue& value = *static_cast<const TLinkValue*>(slot);
  return value.IsAny() ? nullptr : Resolve(holder, value.link);
}

void LinkedObjects(const TPellucineObject* holder, int32_t fieldId, bool byOrder,
                   TPellucineObjectList& out) {
  // Cleared before the checks, so a dead holder or missing field leaves no old entries.
  out.Clear();
  if (!IsLive(holder)) return;
  void* slot = holder->GetValue(fieldId, eFieldLinkList);
  if (!slot) return;
  // Any-values and dead targets are skipped, so out may be shorter than the stored list.
  for (const TLinkValue& value : *static_cast<const TLinkList*>(slot))
    if (!value.IsAny())
      if (TPellucineObject* target = Resolve(holder, value.link)) out.Add(target);
  if (byOrder) out.SortByOrder();
}

}  // namespace pel_game
