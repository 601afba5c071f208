// Links of copied objects follow the copy map (kept apart from the other
// link operations: only copying uses it).
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"

// Needs the copy map to be filled already. A link whose target was copied moves to the copy, a
// link to an object that still exists stays, and a link field whose target is gone is emptied.
void TPellucineObject::RemapCopiedLinks() {
  if (!mTypeGroup || !mDatabase) return;
  TPellucine& db = *mDatabase;
  for (const auto& d : mTypeGroup->GetFields()) {
    void* slot = GetFieldAddress(*d);
    if (!slot) continue;
    if (d->GetKind() == eFieldLink) {
      TLinkValue& v = *static_cast<TLinkValue*>(slot);
      if (v.link.IsEmpty()) continue;
      const TLink mapped = db.MapCopiedLink(v.link);
      if (mapped.IsEmpty()) {
        if (db.GetObject(v.link)) continue;
        if (!v.IsChild()) db.RemoveLink(mIdLink, v.link, v.fieldId);
        v = TLinkValue::Empty();
      } else {
        // Child links have no record in the index, so they just change their value. For a plain
        // link the old record goes while v.link still names the old target.
        if (!v.IsChild()) {
          db.RemoveLink(mIdLink, v.link, v.fieldId);
          db.AddLink(mIdLink, mapped, v.fieldId, true);
        }
        v.link = mapped;
      }
    } else if (d->GetKind() == eFieldLinkList) {
      TLinkList& list = *static_cast<TLinkList*>(slot);
      // The index moves on when an entry stays; after an erase the same place is looked at again.
      for (size_t i = 0; i < list.size();) {
        TLinkValue& v = list[i];
        const TLink mapped = db.MapCopiedLink(v.link);
        if (mapped.IsEmpty()) {
          if (!v.link.IsEmpty() && db.GetObject(v.link)) {
            ++i;
            continue;
          }
          if (!v.IsChild() && !v.link.IsEmpty()) db.RemoveLink(mIdLink, v.link, v.fieldId);
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));  // next entry at the same place
          continue;
        }
        // As for single links, the record is exchanged before the value changes.
        if (!v.IsChild()) {
          db.RemoveLink(mIdLink, v.link, v.fieldId);
          db.AddLink(mIdLink, mapped, v.fieldId, true);
        }
        v.link = mapped;
        ++i;
      }
    }
  }
}
