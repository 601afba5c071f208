// The link operations of data objects: plain links and child links, the
// upkeep of the database's link index, ownership and deletion.
#include <algorithm>

#include "database/ObjRef.h"
#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/ScriptHooks.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"

namespace {


// One static value, so that GetLink can hand out a reference even for an emptied object.
const TLinkValue& SharedAnyValue() {
  static const TLinkValue value = TLinkValue::Any();
  return value;
}


}  // namespace

// ---- changing links -------------------------------------------------------------

namespace {

// Gives null when the object has no type group, the field is missing or its kind is not the one
// asked for. A non-null result may therefore be cast to the value type of that kind, and callers
// must test for null first.
void* LinkSlot(const TPellucineObject& object, int32_t fieldId, int32_t kind) {
  const TTypeGroup* group = object.GetTypeGroup();
  const TFieldDescriptor* d = group ? group->FindField(fieldId) : nullptr;
  return d && d->GetKind() == kind ? object.GetFieldAddress(*d) : nullptr;
}

// The kind of a field, with the group's warning when it is missing.
int32_t LinkKind(const TPellucineObject& object, int32_t fieldId) {
  const TTypeGroup* group = object.GetTypeGroup();
  return group ? group->GetFieldKind(fieldId, true) : -1;
}

// For changes that do not end in TPellucine::AddLink, which tells the table itself: clearing a
// link, storing an owned child or storing the Any value.
void NoteLinkFieldChanged(const TPellucineObject& object, int32_t fieldId) {
  if (TPellucine* db = object.GetDatabase())
    if (TTable* table = db->GetTableByIndex(object.GetTableIndex())) table->NoteLinkFieldChanged(fieldId);
}

}  // namespace

// A link field has its value replaced, a link list gets the value appended. Setting a link field
// to the value it already holds returns true without touching the index, the modified flag or the
// handlers. A list is not searched for duplicates, so adding the same link twice gives two
// entries.
bool TPellucineObject::AddLinkValue(int32_t fieldId, const TLink& link, bool child, bool notify) {
  const TLinkValue value = TLinkValue::ForField(link, fieldId, child);
  const int32_t kind = LinkKind(*this, fieldId);
  if (kind == eFieldLink) {
    auto* slot = static_cast<TLinkValue*>(LinkSlot(*this, fieldId, kind));
    if (!slot) return false;
    if (slot->Equals(value)) return true;
    // Deleting the old child and notifying can both run other code that lets go of this object,
    // and its members are still used afterwards.
    const TRefPtr<TPellucineObject> keepAlive(this);
    // A copy, because the slot is overwritten before the notification needs the old link.
    const TLinkValue old = *slot;
    // An owned child has no record in the link index, so it takes the RemoveLinkValue way, which
    // also clears the slot. With notify set, handlers hear of the removal there and of the new
    // value below.
    if (old.IsChild())
      RemoveLinkValue(fieldId, old.link, notify, true);  // deletes the old child
    else if (!old.link.IsEmpty() && mDatabase)
      mDatabase->RemoveLink(mIdLink, old.link, old.fieldId);
    *slot = value;
    if (mDatabase) {
      mDatabase->SetModified(true);
      if (!link.IsEmpty() && !child)
        mDatabase->AddLink(mIdLink, link, fieldId, true);
      else
        NoteLinkFieldChanged(*this, fieldId);
    }
    if (notify) NotifyFieldChanged(fieldId, &old.link);
    MarkModified();
    return true;
  }
  if (kind == eFieldLinkList) {
    // ComponentLinks is the one list field that accepts empty entries; GetLinks treats it
    // specially in the same way.
    if (link.IsEmpty() && fieldId != fid::ComponentLinks) return false;
    auto* list = static_cast<TLinkList*>(LinkSlot(*this, fieldId, kind));
    if (!list) return false;
    if (mDatabase) mDatabase->SetModified(true);
    MarkModified();
    list->push_back(value);
    // An empty entry has no target to record.
    if (!child && !link.IsEmpty() && mDatabase) mDatabase->AddLink(mIdLink, link, fieldId, true);
    // Comes before the notification, so that a handler reading the list through a script does not
    // meet the table kept from before the append.
    ReleaseObjectLuaRefs(mIdLink, fieldId);
    if (notify) NotifyFieldChanged(fieldId, nullptr);
    return true;
  }
  return false;
}

// Works in two steps: AddLinkValue with an empty link drops the old index record or deletes the
// old child, then the Any value is written straight into the slot. Any names no single target, so
// it gets no record in the index.
bool TPellucineObject::SetLinkToAny(int32_t fieldId, bool notify) {
  if (LinkKind(*this, fieldId) != eFieldLink) return false;
  auto* slot = static_cast<TLinkValue*>(LinkSlot(*this, fieldId, eFieldLink));
  if (!slot) return false;
  // Silent, so that handlers are told once, after the slot holds its final value.
  AddLinkValue(fieldId, TLink(), false, false);
  if (slot->Equals(SharedAnyValue())) return true;
  const TLink previous = slot->link;
  *slot = TLinkValue::Any();
  NoteLinkFieldChanged(*this, fieldId);
  if (notify) NotifyFieldChanged(fieldId, &previous);
  if (mDatabase) mDatabase->SetModified(true);
  MarkModified();
  return true;
}

// Removes one link and, when it was an owned child, deletes that child with everything below it.
// In a list, the first entry with this link goes and later duplicates stay: removing A from A, B,
// A leaves B, A. An empty link, a field of another kind or a link that the list lacks gives false
// and changes nothing.
bool TPellucineObject::RemoveLinkValue(int32_t fieldId, const TLink& link, bool notify, bool deleteChild) {
  if (link.IsEmpty()) return false;
  const int32_t kind = LinkKind(*this, fieldId);
  if (kind != eFieldLink && kind != eFieldLinkList) return false;
  void* slot = LinkSlot(*this, fieldId, kind);
  if (!slot) return false;
  // The notification may let go of this object, and mDatabase is read once more after it.
  const TRefPtr<TPellucineObject> keepAlive(this);
  // The child is noted here and deleted at the end, when the field no longer names it. Code that
  // runs during the deletion then finds this object already in its final state.
  TLink removedChild;
  if (kind == eFieldLink) {
    auto* value = static_cast<TLinkValue*>(slot);
    // The field is cleared whatever it holds; the record that goes is the
    // one of the link it really held.
    const TLinkValue old = *value;
    if (old.IsChild())
      removedChild = old.link;
    else if (!old.link.IsEmpty() && mDatabase)
      mDatabase->RemoveLink(mIdLink, old.link, old.fieldId);
    *value = TLinkValue::Empty();
    if (mDatabase) mDatabase->SetModified(true);
    MarkModified();
    NoteLinkFieldChanged(*this, fieldId);
    if (notify) NotifyFieldChanged(fieldId, &old.link);
  } else {
    auto* list = static_cast<TLinkList*>(slot);
    const auto it = std::find_if(list->begin(), list->end(),
                                 [&link](const TLinkValue& v) { return v.link.IsEqual(link); });
    if (it == list->end()) return false;
    if (it->IsChild())
      removedChild = it->link;
    else if (mDatabase)
      mDatabase->RemoveLink(mIdLink, it->link, it->fieldId);
    // The entry's link and field id had to be read before this, as erasing invalidates the
    // iterator.
    list->erase(it);
    // The scripts' kept table of the list no longer matches it.
    ReleaseObjectLuaRefs(mIdLink, fieldId);
    if (mDatabase) mDatabase->SetModified(true);
    MarkModified();
    if (notify) NotifyFieldChanged(fieldId, nullptr);
  }
  // Calls DeleteObjectTree and not DeleteObject: DeleteObject is what sends an owned object's
  // deletion here, and the entry it would look for is already gone.
  if (!removedChild.IsEmpty() && mDatabase)
    if (TPellucineObject* child = mDatabase->GetObject(removedChild))
      mDatabase->DeleteObjectTree(child, deleteChild);
  return true;
}

// Sends no notification; a caller that wants one sends it afterwards, as SetLinks does. The loop
// looks at the list afresh in each round, because deleting a child can change it.
void TPellucineObject::ClearLinkList(int32_t fieldId) {
  if (LinkKind(*this, fieldId) != eFieldLinkList) return;
  auto* list = static_cast<TLinkList*>(LinkSlot(*this, fieldId, eFieldLinkList));
  if (!list) return;
  const TRefPtr<TPellucineObject> keepAlive(this);
  if (mDatabase) mDatabase->SetModified(true);
  MarkModified();
  while (!list->empty()) {
    // Plain entries at the front go in one step; each child is removed on
    // its own, which deletes it (and may run code that touches this list).
    size_t plain = 0;
    while (plain < list->size() && !((*list)[plain].IsChild() && !(*list)[plain].link.IsEmpty())) ++plain;
    // An owned entry with an empty link counts as plain here, since there is no object to delete.
    // For plain, plain, child, plain the rounds erase two entries, then remove the child, then
    // erase the last one.
    if (plain > 0) {
      if (mDatabase)
        for (size_t i = 0; i < plain; ++i) {
          const TLinkValue& e = (*list)[i];
          if (!e.link.IsEmpty() && !e.IsChild()) mDatabase->RemoveLink(mIdLink, e.link, e.fieldId);
        }
      list->erase(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(plain));
      continue;
    }
    // Copied, because RemoveLinkValue erases the entry the link comes from.
    const TLink childLink = list->front().link;
    // If nothing was removed the entry is erased directly, so each round shortens the list and the
    // loop ends.
    if (!RemoveLinkValue(fieldId, childLink, false, true)) list->erase(list->begin());
  }
}

// Replaces the whole list. Clearing deletes owned children first, so the objects passed in must
// not be children held by this same field. A null object is passed on as an empty link. Single
// failures are not reported, and handlers hear once, when the list is complete.
bool TPellucineObject::SetLinks(int32_t fieldId, const TPellucineObjectList& objects, bool notify) {
  if (IsEmpty()) return false;
  ReleaseObjectLuaRefs(mIdLink, fieldId);
  ClearLinkList(fieldId);
  for (const TPellucineObject* object : objects)
    SetLink(fieldId, object ? object->GetIdLink() : TLink(), false);
  if (notify) NotifyFieldChanged(fieldId, nullptr);
  return true;
}

// Sets both sides of the ownership: the parent link and field here, and the child entry in the
// owner's field. Without an owner just the field is recorded, and an emptied owner gets no entry.
void TPellucineObject::SetParent(TPellucineObject* owner, int32_t fieldId, bool notify) {
  SetParentField(fieldId);
  if (!owner) return;
  mParentLink = owner->GetIdLink();
  if (!owner->IsEmpty()) owner->AppendChildLink(fieldId, mIdLink, notify);
}

// Consumes one reference on every path, so the caller must own one and must not use the pointer
// afterwards. With removeFromDatabase false the object is emptied without being looked up in the
// database, which is how DeleteObjectTree and the database's destructor finish an object.
void TPellucineObject::Delete(bool removeFromDatabase, bool notify, bool deleteChildren) {
  // The database holds the Game object for its whole life; emptying it from
  // outside would leave the database with a dangling Game object.
  if (removeFromDatabase && mDatabase && this == mDatabase->GetGameObject()) {
    PEL_LOG_ERROR(u"TPellucineObject::Delete: the Game object cannot be deleted");
    Release();
    return;
  }
  if (removeFromDatabase && mDatabase) mDatabase->DeleteObject(this, notify, deleteChildren);
  Empty(notify);
  Release();
}

// The order matters. Script references and referrers are found through mIdLink, so they go first;
// the values follow, then the links are reset. Handlers come last and meet an object without
// values, link or parent.
void TPellucineObject::Empty(bool notify) {
  if (mScriptReference != 0) {
    ReleaseObjectLuaRef(mIdLink, mScriptReference);
    mScriptReference = 0;
  }
  // While the whole database is being cleared this is skipped, as the index is then dropped in one
  // go.
  if (mDatabase && !mDatabase->IsClearing() && mIdLink.objectId != -1 && mIdLink.tableIndex != -1) {
    // The records are collected first, because each RemoveLinkValue below takes records out of the
    // index.
    std::vector<TLinkRecord> records;
    mDatabase->GetReferrers(mIdLink, records);
    for (const TLinkRecord& record : records)
      if (TPellucineObject* holder = mDatabase->GetObject(record.from))
        holder->RemoveLinkValue(record.fieldId, mIdLink, notify, true);
  }
  Retire();
  mIdLink = TLink();
  mParentLink = TLink();
  mParentField = -1;
  if (mHandlers.empty()) return;
  // A handler may detach itself or others meanwhile.
  const std::vector<THandlerEntry> handlers = mHandlers;
  // The copy may name handlers that were detached by an earlier one in this loop, so each is
  // looked up again before its call.
  for (const THandlerEntry& e : handlers)
    if (HasHandler(e.handler)) e.handler->OnObjectEmptied(this);
}

void TPellucineObject::Retire() {
  // A null type group marks an object whose values are gone, which makes a second call harmless.
  if (!mTypeGroup) return;
  // The values go now, while this object's link still names the records of
  // its own plain links (they leave the link index with them), and while
  // the type group is surely alive: an emptied object may outlive its table.
  DestroyValues();
  mTypeGroup = nullptr;
}

// ---- reading links --------------------------------------------------------------

TPellucineObject* TPellucineObject::GetLinkedObject(int32_t fieldId) const {
  if (IsEmpty() || !mDatabase) return nullptr;
  const TLinkValue& value = AsLinkValue(Slot(fieldId, eFieldLink));
  // Tested before the empty check, so that an Any value gives the database's any object whatever
  // its link holds.
  if (value.IsAny()) return mDatabase->GetAnyObjectPointer();
  if (value.link.IsEmpty()) return nullptr;
  return mDatabase->GetObject(value.link);
}

// For an emptied object the answer is the Any value and not an empty link. Otherwise the reference
// leads into the object's own slot, so copy it before changing the field.
const TLinkValue& TPellucineObject::GetLink(int32_t fieldId) const {
  if (IsEmpty()) return SharedAnyValue();
  return AsLinkValue(Slot(fieldId, eFieldLink));
}

// Looks the parent up anew on each call, so a parent that has left the database gives null.
TPellucineObject* TPellucineObject::GetParent() const {
  if (IsEmpty() || !mDatabase || mParentLink.IsEmpty()) return nullptr;
  return mDatabase->GetObject(mParentLink);
}

// The result tells whether out holds anything, so false can also mean an empty list.
bool TPellucineObject::GetLinks(int32_t fieldId, bool sortByOrder, TPellucineObjectList& out) const {
  out.Clear();
  if (IsEmpty() || !mDatabase) return false;
  const bool keepEmpty = fieldId == fid::ComponentLinks;
  for (const TLinkValue& v : AsLinkListValue(Slot(fieldId, eFieldLinkList)))
    out.AddNullable(v.link.IsEmpty() ? nullptr : mDatabase->GetObject(v.link), keepEmpty);
  if (sortByOrder) out.SortByOrder();  // nulls go last
  return !out.IsEmpty();
}

// Unlike GetLinks this returns true for an empty list; false means that the object is emptied or
// has no database.
bool TPellucineObject::GetLinksSortedByOrder(int32_t fieldId, TPellucineObjectList& out) const {
  out.Clear();
  if (IsEmpty() || !mDatabase) return false;
  for (const TLinkValue& v : AsLinkListValue(Slot(fieldId, eFieldLinkList)))
    if (!v.link.IsEmpty()) out.Add(mDatabase->GetObject(v.link));
  out.SortByOrder();
  return true;
}

// Adds to out without clearing it, so a caller can gather the children of several objects in one
// list.
void TPellucineObject::GetChildren(TPellucineObjectList& out) const {
  if (IsEmpty() || !mDatabase || !mTypeGroup) return;
  for (const auto& d : mTypeGroup->GetFields()) {
    const void* slot = GetFieldAddress(*d);
    if (!slot) continue;
    if (d->GetKind() == eFieldLink) {
      const TLinkValue& v = *static_cast<const TLinkValue*>(slot);
      if (v.IsChild() && !v.link.IsEmpty()) out.Add(mDatabase->GetObject(v.link));
    } else if (d->GetKind() == eFieldLinkList) {
      const TLinkList& list = *static_cast<const TLinkList*>(slot);
      // The first entry decides for the whole list: a list is taken to hold either owned children
      // or plain links.
      if (list.empty() || !list.front().IsChild()) continue;
      for (const TLinkValue& v : list)
        if (!v.link.IsEmpty()) out.Add(mDatabase->GetObject(v.link));
    }
  }
}

// Answers from the link index, so owned children do not show their owner here. fieldIds is
// appended to without being cleared; pass it empty to have it run alongside out.
void TPellucineObject::GetReferrers(TPellucineObjectList& out, std::vector<int32_t>& fieldIds) const {
  out.Clear();
  if (IsEmpty() || !mDatabase) return;
  std::vector<TLinkRecord> records;
  mDatabase->GetReferrers(mIdLink, records);
  for (const TLinkRecord& record : records) {
    if (TPellucineObject* holder = mDatabase->GetObject(record.from)) {
      out.Add(holder);
      fieldIds.push_back(record.fieldId);
    }
  }
}

namespace {

// Returns the first match in list order, skipping links whose object is gone. compare must give 0
// for equal names.
template <typename Compare>
TPellucineObject* FindByName(const TPellucineObject& object, const TLinkList& list,
                             const std::u16string& name, Compare compare) {
  const TPellucine* db = object.GetDatabase();
  if (!db) return nullptr;
  const TCompactString wanted(name);
  for (const TLinkValue& v : list) {
    if (v.link.IsEmpty()) continue;
    TPellucineObject* linked = db->GetObject(v.link);
    if (linked && compare(linked->GetName(), wanted) == 0) return linked;
  }
  return nullptr;
}

}  // namespace

TPellucineObject* TPellucineObject::FindLinkedByName(const std::u16string& name, int32_t fieldId) const {
  if (IsEmpty()) return nullptr;
  return FindByName(*this, AsLinkListValue(Slot(fieldId, eFieldLinkList)), name, TCompactString::Compare);
}

TPellucineObject* TPellucineObject::FindLinkedByNameNoCase(const std::u16string& name, int32_t fieldId) const {
  if (IsEmpty()) return nullptr;
  return FindByName(*this, AsLinkListValue(Slot(fieldId, eFieldLinkList)), name,
                    TCompactString::CompareNoCase);
}

// Gives -1 when no linked object is found, but 0 when this object is emptied or has no database.
// Orders 3, 7 and 5 give 7.
int32_t TPellucineObject::GetMaxOrder(int32_t fieldId) const {
  if (IsEmpty() || !mDatabase) return 0;
  int32_t highest = -1;
  for (const TLinkValue& v : AsLinkListValue(Slot(fieldId, eFieldLinkList))) {
    if (v.link.IsEmpty()) continue;
    if (const TPellucineObject* linked = mDatabase->GetObject(v.link))
      highest = std::max(highest, linked->GetOrder());
  }
  return highest;
}

// Counts empty entries and links to missing objects too, so it can exceed the number of objects
// GetLinks returns.
int32_t TPellucineObject::GetLinkCount(int32_t fieldId) const {
  return static_cast<int32_t>(AsLinkListValue(Slot(fieldId, eFieldLinkList)).size());
}

// Reads the field itself and not the link index, so it also finds owned children. DeleteObject
// relies on this to check that a parent really holds the object.
bool TPellucineObject::LinksTo(int32_t fieldId, const TPellucineObject& object) const {
  if (IsEmpty() || !mTypeGroup) return false;
  const TFieldDescriptor* d = mTypeGroup->FindField(fieldId);
  const void* slot = d ? GetFieldAddress(*d) : nullptr;
  if (!slot) return false;
  const TLink& target = object.GetIdLink();
  if (d->GetKind() == eFieldLink) return static_cast<const TLinkValue*>(slot)->link.IsEqual(target);
  if (d->GetKind() != eFieldLinkList) return false;
  const TLinkList& list = *static_cast<const TLinkList*>(slot);
  return std::any_of(list.begin(), list.end(), [&target](const TLinkValue& v) { return v.link.IsEqual(target); });
}

// Appends to three parallel vectors, one entry for each field found. Single link fields count
// whether plain or owned, while lists count when their first entry is an owned child.
bool TPellucineObject::GetFieldsLinkingTo(const TPellucineObject& object, std::vector<int32_t>& fieldIds,
                                          std::vector<bool>& isList, std::vector<bool>& isChild) const {
  if (IsEmpty() || !mTypeGroup) return false;
  const TLink& target = object.GetIdLink();
  bool found = false;
  for (const auto& d : mTypeGroup->GetFields()) {
    const void* slot = GetFieldAddress(*d);
    if (!slot) continue;
    if (d->GetKind() == eFieldLink) {
      const TLinkValue& v = *static_cast<const TLinkValue*>(slot);
      if (!v.link.IsEqual(target)) continue;
      fieldIds.push_back(d->GetId());
      isList.push_back(false);
      isChild.push_back(v.IsChild());
      found = true;
    } else if (d->GetKind() == eFieldLinkList) {
      const TLinkList& list = *static_cast<const TLinkList*>(slot);
      if (list.empty() || !list.front().IsChild()) continue;
      for (const TLinkValue& v : list) {
        if (!v.link.IsEqual(target)) continue;
        fieldIds.push_back(d->GetId());
        isList.push_back(true);
        isChild.push_back(v.IsChild());
        found = true;
        // A field is reported once, even if its list holds the target several times.
        break;
      }
    }
  }
  return found;
}

bool TPellucineObject::Move(EMoveKind direction) {
  return mDatabase && mDatabase->MoveObject(TPelObjRef::FromPointer(this), direction);
}
