/*
 * Owns the objects of one database table in a list ordered by id and finds them by id, by name or
 * by the data object they stand for. An index from id to list slot is kept up with each change,
 * while the name index and the active-object index are built on first use. New objects wait in a
 * pending list until the next name lookup merges them. Removal leaves null holes in the list that
 * are squeezed out later, so code that walks it goes through List() first or checks for null.
 */
#include "database/Table.h"

#include <algorithm>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/CompactString.h"
#include "foundation/Log.h"
#include "foundation/XmlNames.h"

namespace {

// Must order names exactly as NameSearch compares them, or its binary search would miss entries.
// Objects with equal names may end up in either order.
bool NameLess(const TPellucineObject* a, const TPellucineObject* b) {
  return TCompactString::Compare(a->GetName(), b->GetName()) < 0;
}

// Packs both halves of a link into one number, the object id on top. The casts through uint32_t
// stop a negative table index from spilling ones into the upper half. Object 5 of table 2 gives
// 0x0000000500000002, and the empty link (-1, -1) gives all ones.
uint64_t LinkKey(const TLink& link) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(link.objectId)) << 32) |
         static_cast<uint32_t>(link.tableIndex);
}

}  // namespace

TTable::TTable(TPellucine* database, int32_t nameId, int32_t tableIndex, const std::u16string& name,
               std::unique_ptr<TTypeGroup> group, int32_t activeLinkField, uint8_t flag)
    : mTableIndex(tableIndex),
      mNameId(nameId),
      mName(name),
      mTypeGroup(std::move(group)),
      mActiveLinkField(activeLinkField),
      mFlag(flag),
      mDatabase(database) {}

TTable::~TTable() { Clear(); }

// ---- creation and ids -----------------------------------------------------------

int32_t TTable::GetIdCounter() const {
  // The counter is a 24-bit signed number, and its top bit is spread here over the upper byte. One
  // step past 0x7FFFFF is 0x800000, which reads as -8388608; CreateObject takes a negative counter
  // as the sign that the ids have run out.
  uint32_t v = mIdCounter;
  if (v & 0x800000u) v |= 0xFF000000u;
  return static_cast<int32_t>(v);
}

// Moves the counter upwards only: at 5, an id of 7 makes it 8, while an id of 3 changes nothing.
void TTable::RaiseIdCounter(int32_t id) {
  if (id >= GetIdCounter()) SetCounter(id + 1);
}

// A new object may hold an active link that the index does not know yet, so the index is given up
// here, whichever way the object is created. The object still has to be placed in the list by the
// caller.
TPellucineObject* TTable::NewObject(int32_t id, int32_t order, size_t nameRoom, const void* initialBlock) {
  mActiveIndexValid = false;
  return TPellucineObject::Create(id, order, mTableIndex, mDatabase, mTypeGroup.get(), nameRoom, initialBlock);
}

// Puts the object at its place by id and records the slot. Rising ids take the cheap way of a
// plain append; any other id costs an insertion and a pass over the id index.
void TTable::PlaceObject(TPellucineObject* object) {
  const int32_t id = object->GetObjectId();
  // The last entry is never a hole (RemoveObject drops trailing ones).
  if (mObjects.empty() || mObjects.back()->GetObjectId() < id) {
    mObjects.push_back(object);
    mIdIndex.Set(id, static_cast<int32_t>(mObjects.size() - 1));
    return;
  }
  // The binary search below reads the id of whatever entry it meets, so the holes have to go
  // first.
  List();
  const auto it = std::lower_bound(mObjects.begin(), mObjects.end(), id,
                                   [](const TPellucineObject* o, int32_t v) { return o->GetObjectId() < v; });
  const int32_t slot = static_cast<int32_t>(it - mObjects.begin());
  mObjects.insert(it, object);
  // Entries at or behind the insertion point move up by one. With ids 2, 5 and 9 listed, id 7 goes
  // to slot 2 and 9 moves from slot 2 to 3. This has to happen before the new id is set, or its
  // own slot would be raised too.
  mIdIndex.ForEach([slot](TIdIndex::TEntry& entry) {
    if (entry.slot >= slot) ++entry.slot;
  });
  mIdIndex.Set(id, slot);
}

void TTable::RebuildIdIndex() {
  List();
  mIdIndex.Clear();
  for (size_t i = 0; i < mObjects.size(); ++i) mIdIndex.Set(mObjects[i]->GetObjectId(), static_cast<int32_t>(i));
}

// Closes the gaps in one pass and corrects the id index with it. For A, hole, B the table of new
// slots is 0, 1, 1, so B moves from slot 2 to slot 1.
void TTable::SqueezeHoles() const {
  // Every entry's slot drops by the number of holes before it.
  std::vector<int32_t> moved(mObjects.size());
  size_t kept = 0;
  for (size_t i = 0; i < mObjects.size(); ++i) {
    moved[i] = static_cast<int32_t>(kept);
    if (mObjects[i]) mObjects[kept++] = mObjects[i];
  }
  mObjects.resize(kept);
  mHoles = 0;
  // Clear compares this count to notice that the list was compacted while it was walking it.
  ++mSqueezes;
  mIdIndex.ForEach([&moved](TIdIndex::TEntry& entry) {
    if (entry.slot >= 0 && static_cast<size_t>(entry.slot) < moved.size())
      entry.slot = moved[static_cast<size_t>(entry.slot)];
  });
}

// Picks a free id, places the object, ties it to its parent, runs the callbacks and lets the
// parent know last. Returns null only when no id is left.
TPellucineObject* TTable::CreateObject(TPellucineObject* parent, int32_t parentField, bool runCallbacks,
                                       bool notify) {
  if (GetIdCounter() < 0) {
    PEL_LOG_INFO(u"table %d index resetted", mTableIndex);
    SetCounter(0);
    // With the index emptied, its size no longer matches the object count, so FindById falls back
    // to the binary search and still finds ids in use.
    mIdIndex.Clear();
  }
  // After a restart (or past ids that were given by readers) the counter may
  // meet ids that are still in use: they are skipped.
  while (FindById(GetIdCounter())) {
    SetCounter(GetIdCounter() + 1);
    if (GetIdCounter() < 0) {
      PEL_LOG_ERROR(u"table %d has no free object id", mTableIndex);
      return nullptr;
    }
  }
  const int32_t id = GetIdCounter();
  int32_t order = id;
  // In a list field the new child goes behind its siblings, one above the highest order there.
  // Otherwise the id serves as order number.
  if (parent && parent->GetTypeGroup() &&
      parent->GetTypeGroup()->GetFieldKind(parentField, false) == eFieldLinkList)
    order = parent->GetMaxOrder(parentField) + 1;
  SetCounter(id + 1);

  TPellucineObject* object = NewObject(id, order);
  PlaceObject(object);
  // Also catches the state after a counter restart, when the index knows just the new object; the
  // rebuild brings the others back.
  if (mIdIndex.Size() != static_cast<size_t>(GetObjectCount())) {
    PEL_LOG_ERROR(u"table %d not in sync, recreating index", mTableIndex);
    RebuildIdIndex();
  }
  // Without a name index there is nothing to keep up: the first name lookup reads the whole list
  // anyway.
  if (mNameIndexBuilt) mPending.push_back(object);
  // Parent field and parent link are set before the callbacks because callbacks such as NewAction
  // choose their defaults by them.
  object->SetParentField(parentField);
  if (parent) object->SetParentLink(parent->GetIdLink());
  if (runCallbacks && mTypeGroup) {
    mTypeGroup->RunNewObjectCallback(object);
    // State values are filled in only when the caller wants notification; a quiet creation runs
    // just the new-object callback.
    if (notify) mTypeGroup->RunStateCallback(object);
  }
  if (parent && !parent->IsEmpty()) parent->AppendChildLink(parentField, object->GetIdLink(), notify);
  return object;
}

// Makes an object without a parent that stands for the data object behind the link. A table
// without an active link field logs the misuse but still returns the object, only unlinked.
TPellucineObject* TTable::CreateActiveObject(const TLink& dataLink) {
  TPellucineObject* object = CreateObject(nullptr, -1, true, false);
  if (mActiveLinkField < 0) {
    if (gLogLevel >= 1) {
      const std::u16string name = GetXMLNameW(mNameId);
      LogMessage(1, u"TTable::CreateActiveObject: table %s (id: %d) does not store active objects",
                 name.c_str(), mNameId);
    }
    return object;
  }
  if (object && !dataLink.IsEmpty()) object->SetLink(mActiveLinkField, dataLink, false);
  return object;
}

// Entry for readers that bring their own ids. It runs no callbacks, sets no parent and leaves the
// id counter alone; RaiseIdCounter can lift that, and CreateObject skips ids in use. The order
// number is the count before the insertion, so the first object gets 0. An id out of range or
// already taken gives null.
TPellucineObject* TTable::AppendObjectWithId(int32_t id, size_t nameRoom, const void* initialBlock) {
  // The list is ordered by id: an id above the last one is free without a
  // search (readers give ids in ascending order).
  const bool afterLast = mObjects.empty() || mObjects.back()->GetObjectId() < id;
  if (id < 0 || id >= kIdLimit || (!afterLast && FindById(id))) return nullptr;
  TPellucineObject* object = NewObject(id, GetObjectCount(), nameRoom, initialBlock);
  // Readers give ids in ascending order; anything else still lands at its
  // sorted place so that the list stays ordered by id.
  PlaceObject(object);
  if (mNameIndexBuilt) mPending.push_back(object);
  return object;
}

// Differs from AppendObjectWithId in that the caller chooses the order number and the counter is
// raised past the id. Here, too, a taken id gives null and no callbacks run.
TPellucineObject* TTable::InsertObjectWithId(const TLink& link, int32_t order) {
  const int32_t id = link.objectId;
  if (id < 0 || id >= kIdLimit || FindById(id)) return nullptr;
  if (id >= GetIdCounter()) SetCounter(id + 1);
  TPellucineObject* object = NewObject(id, order);
  PlaceObject(object);
  if (mNameIndexBuilt) mPending.push_back(object);
  return object;
}

// ---- lookup ---------------------------------------------------------------------

inline int32_t TTable::IndexedSlot(int32_t id) const {
  // Does not trust the index blindly: the slot must lie inside the list and hold an object with
  // this very id. A negative slot turns into a huge number in the cast and fails the range test as
  // well.
  const TIdIndex::TEntry* entry = mIdIndex.Find(id);
  if (!entry || static_cast<size_t>(entry->slot) >= mObjects.size()) return -1;
  const TPellucineObject* object = mObjects[static_cast<size_t>(entry->slot)];
  return object && object->GetObjectId() == id ? entry->slot : -1;
}

inline TPellucineObject* TTable::IndexedObject(int32_t id) const {
  const int32_t slot = IndexedSlot(id);
  return slot < 0 ? nullptr : mObjects[static_cast<size_t>(slot)];
}

TPellucineObject* TTable::FindById(int32_t id) const {
  if (TPellucineObject* object = IndexedObject(id)) return object;
  // While the index holds every object (always, but for the moment of a
  // counter restart) a miss needs no search.
  if (mIdIndex.Size() == static_cast<size_t>(GetObjectCount())) return nullptr;
  int32_t position;
  return SearchById(id, position) ? mObjects[static_cast<size_t>(position)] : nullptr;
}

// On a miss the reference of the caller is left as it was.
bool TTable::GetObjectById(const TLink& link, TPelObjRef& out, bool quiet) const {
  if (TPellucineObject* object = FindById(link)) {
    out.Assign(object);
    return true;
  }
  if (!quiet && gLogLevel >= 1) {
    const std::u16string name = GetXMLNameW(mNameId);
    LogMessage(1, u"Can't find object %ld in table %s", static_cast<long>(link.objectId), name.c_str());
  }
  return false;
}

// Squeezes the holes out first, since a slot counted with holes would not be a position among the
// objects.
bool TTable::GetPositionById(const TLink& link, int32_t& position) const {
  List();
  if (const int32_t slot = IndexedSlot(link.objectId); slot >= 0) {
    position = slot;
    return true;
  }
  return SearchById(link.objectId, position);
}

// Binary search over the list ordered by id, free of holes after List(). The position is written
// only on success, so callers must look at the result first.
bool TTable::SearchById(int32_t id, int32_t& position) const {
  List();
  int32_t lo = 0, hi = GetObjectCount() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t midId = mObjects[static_cast<size_t>(mid)]->GetObjectId();
    if (midId < id) {
      lo = mid + 1;
    } else if (midId > id) {
      hi = mid - 1;
    } else {
      position = mid;
      return true;
    }
  }
  return false;
}

bool TTable::GetObjectAt(TPellucineObject*& out, int32_t position) const {
  if (position < 0 || position >= GetObjectCount()) return false;
  out = List()[static_cast<size_t>(position)];
  return true;
}

// Returns the place of a match, or the place where the name would have to be inserted. In a, c, e
// a search for d passes c, stops before e and returns 2. Among equal names it may hit any of them,
// not necessarily the first. The bounds are signed because the upper one becomes -1 for an empty
// index.
size_t TTable::NameSearch(const TCompactString& name, size_t start, bool& found) const {
  int64_t lo = static_cast<int64_t>(start), hi = static_cast<int64_t>(mNameIndex.size()) - 1;
  found = false;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int32_t c = TCompactString::Compare(name, mNameIndex[static_cast<size_t>(mid)]->GetName());
    if (c > 0) {
      lo = mid + 1;
    } else if (c < 0) {
      hi = mid - 1;
    } else {
      found = true;
      return static_cast<size_t>(mid);
    }
  }
  return static_cast<size_t>(lo);
}

// Has to run before the name index is searched by name alone. The first call sorts the whole list
// and drops the waiting objects, which the list already contains; later calls merge in only what
// has been added since.
void TTable::BringNameIndexUpToDate() {
  if (!mNameIndexBuilt) {
    mNameIndex = List();
    std::sort(mNameIndex.begin(), mNameIndex.end(), NameLess);
    mPending.clear();
    mNameIndexBuilt = true;
    return;
  }
  if (mPending.empty()) return;
  // The merge below needs both halves sorted by the same comparison.
  std::sort(mPending.begin(), mPending.end(), NameLess);
  if (mNameIndex.empty()) {
    mNameIndex.swap(mPending);
  } else {
    // One merge pass instead of one insertion per waiting object.
    const size_t middle = mNameIndex.size();
    mNameIndex.insert(mNameIndex.end(), mPending.begin(), mPending.end());
    std::inplace_merge(mNameIndex.begin(), mNameIndex.begin() + static_cast<std::ptrdiff_t>(middle),
                       mNameIndex.end(), NameLess);
  }
  mPending.clear();
}

// Returns null for an unknown name. When several objects share the name, whichever one the binary
// search meets is returned.
TPellucineObject* TTable::FindByName(const TCompactString& name) {
  BringNameIndexUpToDate();
  bool found;
  const size_t position = NameSearch(name, 0, found);
  return found ? mNameIndex[position] : nullptr;
}

bool TTable::FindByName(const std::u16string& name, TPelObjRef& out) {
  TPellucineObject* object = FindByName(TCompactString(name));
  if (!object) return false;
  out.Assign(object);
  return true;
}

// The same search for a range held by the caller, which must be sorted by name and free of null
// entries. An empty range gives null.
TPellucineObject* FindObjectInNameRange(TPellucineObject* const* first, TPellucineObject* const* last,
                                        const TCompactString& name) {
  int64_t lo = 0, hi = (last - first) - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int32_t c = TCompactString::Compare(name, first[mid]->GetName());
    if (c > 0)
      lo = mid + 1;
    else if (c < 0)
      hi = mid - 1;
    else
      return first[mid];
  }
  return nullptr;
}

// Tells whether an index entry still tells the truth. It must accept the same values that
// RebuildActiveIndex enters, or valid entries would be thrown out on each lookup.
bool TTable::HoldsActiveLink(const TPellucineObject* object, const TLink& dataLink) const {
  if (object->IsEmpty() || !object->GetTypeGroup()) return false;
  const TFieldDescriptor* d = object->GetTypeGroup()->FindField(mActiveLinkField);
  if (!d || d->GetKind() != eFieldLink) return false;
  const void* slot = object->GetFieldAddress(*d);
  if (!slot) return false;
  const TLinkValue& value = *static_cast<const TLinkValue*>(slot);
  // An any value resolves to the any-object, whose own link is (-1, -1).
  if (value.IsAny()) return dataLink.IsEmpty();
  return !value.link.IsEmpty() && value.link.IsEqual(dataLink);
}

// Walks the list in id order and keeps the first object per link, so of several objects for the
// same data the one with the lowest id wins. Emptied objects and unset links are left out, while
// an any value is entered under the empty link.
void TTable::RebuildActiveIndex() {
  mActiveIndex.clear();
  const TFieldDescriptor* d = mTypeGroup ? mTypeGroup->FindField(mActiveLinkField) : nullptr;
  if (d && d->GetKind() == eFieldLink) {
    for (TPellucineObject* object : List()) {
      if (object->IsEmpty()) continue;
      const void* slot = object->GetFieldAddress(*d);
      if (!slot) continue;
      const TLinkValue& value = *static_cast<const TLinkValue*>(slot);
      if (!value.IsAny() && value.link.IsEmpty()) continue;
      mActiveIndex.emplace(LinkKey(value.IsAny() ? TLink() : value.link), object);  // first wins
    }
  }
  // Set even when the table has no usable link field, so that the attempt is not repeated at every
  // lookup.
  mActiveIndexValid = true;
}

TPellucineObject* TTable::GetActiveObject(const TLink& dataLink) {
  if (mActiveLinkField < 0) {
    if (gLogLevel >= 1) {
      const std::u16string name = GetXMLNameW(mNameId);
      LogMessage(1, u"TTable::GetActiveObject: table %s (id: %d) does not store active objects",
                 name.c_str(), mNameId);
    }
    return nullptr;
  }
  // The data object must exist, as the link of a match must resolve to it.
  if (!dataLink.IsEmpty()) {
    const TPellucineObject* data = mDatabase ? mDatabase->GetObject(dataLink) : nullptr;
    if (!data || !data->GetIdLink().IsEqual(dataLink)) return nullptr;
  }
  // Creations and removals only mark the index as stale; the work is done here, once for any
  // number of changes.
  if (!mActiveIndexValid) RebuildActiveIndex();
  auto it = mActiveIndex.find(LinkKey(dataLink));
  // A value written behind the index's back (the entry no longer holds the
  // link, or was emptied) makes it rebuild once.
  if (it != mActiveIndex.end() && !HoldsActiveLink(it->second, dataLink)) {
    RebuildActiveIndex();
    it = mActiveIndex.find(LinkKey(dataLink));
  }
  return it != mActiveIndex.end() ? it->second : nullptr;
}

// Gives the answer without the index by resolving the link of every object in id order, so its
// cost grows with the table. It neither reads nor changes the index and can therefore be const.
TPellucineObject* TTable::GetActiveObjectByScan(const TLink& dataLink) const {
  if (mActiveLinkField < 0) return nullptr;
  for (TPellucineObject* object : List()) {
    const TPellucineObject* linked = object->GetLinkedObject(mActiveLinkField);
    if (linked && linked->GetIdLink().IsEqual(dataLink)) return object;
  }
  return nullptr;
}

// Unsorted means in id order, which can differ from the order numbers once objects have been
// moved. An empty table also counts as success.
bool TTable::GetAllObjects(TPellucineObjectList& out, bool sort) const {
  out.Assign(List());
  if (sort) out.SortByOrder();
  return true;
}

bool TTable::IsSavegameTable() const { return mTypeGroup && mTypeGroup->GetStorageClass() == 1; }

int64_t TTable::GetMemorySize() const {
  int64_t size = 0;
  for (const TPellucineObject* object : List()) size += object->MemorySize();
  return size;
}

// An unknown link gives -1, which tells it apart from a size.
int64_t TTable::GetObjectMemorySize(const TLink& link, bool) const {
  const TPellucineObject* object = FindById(link);
  return object ? object->MemorySize() : -1;
}

// ---- change ---------------------------------------------------------------------

bool TTable::GetSiblings(TPellucineObject* object, TPellucineObjectList& siblings, size_t& position) const {
  // Fills the list with the children in the same field of the same parent and finds the object
  // among them. The move functions take neighbours in this list as neighbours by order number. The
  // position is valid only when the result is true.
  if (!object) return false;
  TPellucineObject* parent = object->GetParent();
  if (!parent) return false;
  parent->GetLinks(object->GetParentField(), true, siblings);
  for (size_t i = 0; i < siblings.Size(); ++i) {
    if (siblings.At(i) == object) {
      position = i;
      return true;
    }
  }
  return false;
}

namespace {

// Moving changes order numbers alone; the list of the table stays sorted by id.
void SwapOrders(TPellucineObject* a, TPellucineObject* b) {
  const int32_t order = a->GetOrder();
  a->SetOrder(b->GetOrder());
  b->SetOrder(order);
}

}  // namespace

// Swaps order numbers with the sibling before it and fails for the first one. Equal numbers are
// logged and still reported as success, although the swap changes nothing then.
bool TTable::MoveUp(TPellucineObject* object) {
  TPellucineObjectList siblings;
  size_t p;
  if (!GetSiblings(object, siblings, p) || p == 0) return false;
  TPellucineObject* previous = siblings.At(p - 1);
  if (!previous) return false;
  if (previous->GetOrder() == object->GetOrder())
    PEL_LOG_ERROR(u"Object order is identical. Moving will not have any effect.");
  SwapOrders(previous, object);
  return true;
}

bool TTable::MoveDown(TPellucineObject* object) {
  TPellucineObjectList siblings;
  size_t p;
  if (!GetSiblings(object, siblings, p) || p + 1 >= siblings.Size()) return false;
  TPellucineObject* next = siblings.At(p + 1);
  if (!next) return false;
  if (next->GetOrder() == object->GetOrder())
    PEL_LOG_ERROR(u"Object order is identical. Moving will not have any effect.");
  SwapOrders(next, object);
  return true;
}

// Carries the first order number along by swapping neighbours from the front. With A1, B2, C3 and
// C to move, the first swap gives A2, B1 and the second B3, C1, so the result is C, A, B. The
// others keep their relative order.
bool TTable::MoveToStart(TPellucineObject* object) {
  TPellucineObjectList siblings;
  size_t p;
  if (!GetSiblings(object, siblings, p) || p == 0) return false;
  for (size_t i = 0; i < p; ++i)
    if (siblings.At(i) && siblings.At(i + 1)) SwapOrders(siblings.At(i), siblings.At(i + 1));
  return true;
}

// Mirror of MoveToStart, working from the back. With A1, B2, C3 and A to move, the swaps give B3,
// C2 and then B1, A3, so the result is B, C, A.
bool TTable::MoveToEnd(TPellucineObject* object) {
  TPellucineObjectList siblings;
  size_t p;
  if (!GetSiblings(object, siblings, p) || p + 1 >= siblings.Size()) return false;
  for (size_t i = siblings.Size() - 1; i > p; --i)
    if (siblings.At(i) && siblings.At(i - 1)) SwapOrders(siblings.At(i), siblings.At(i - 1));
  return true;
}

// Finds one particular object among those sharing a name. The search may land in the middle of
// equal names, so it steps back to the first and compares ids from there. Only the sorted index is
// looked at: waiting objects are not found.
bool TTable::FindNamePosition(const TCompactString& name, const TLink& link, int32_t& position) const {
  if (mNameIndex.empty()) return false;
  bool found;
  size_t p = NameSearch(name, 0, found);
  if (!found) return false;
  while (p > 0 && TCompactString::Compare(mNameIndex[p - 1]->GetName(), name) == 0) --p;
  for (; p < mNameIndex.size(); ++p) {
    if (mNameIndex[p]->GetObjectId() == link.objectId) {
      position = static_cast<int32_t>(p);
      return true;
    }
  }
  return false;
}

bool TTable::FindNamePosition(const std::u16string& name, const TLink& link, int32_t& position) const {
  return FindNamePosition(TCompactString(name), link, position);
}

// Moves an object to its new place after a rename. The old position is a hint that is checked
// before use, and waiting objects need nothing because they are sorted later under their current
// name.
void TTable::UpdateNameIndex(TPellucineObject* object, int32_t oldPosition) {
  if (!mNameIndexBuilt || !object) return;
  const TLink link = object->GetIdLink();
  for (const TPellucineObject* waiting : mPending)
    if (waiting->GetIdLink().IsEqual(link)) return;
  size_t at = mNameIndex.size();
  if (oldPosition >= 0 && static_cast<size_t>(oldPosition) < mNameIndex.size() &&
      mNameIndex[static_cast<size_t>(oldPosition)]->GetIdLink().IsEqual(link)) {
    at = static_cast<size_t>(oldPosition);
  } else {
    // A binary search is no help here, since the object already has its new name and stands where
    // the old one belonged.
    const auto it = std::find(mNameIndex.begin(), mNameIndex.end(), object);
    at = static_cast<size_t>(it - mNameIndex.begin());
  }
  if (at < mNameIndex.size()) mNameIndex.erase(mNameIndex.begin() + static_cast<std::ptrdiff_t>(at));
  bool found;
  // The search comes after the erase, because the misplaced entry would have broken the sort order
  // it relies on.
  const size_t to = NameSearch(object->GetName(), 0, found);
  mNameIndex.insert(mNameIndex.begin() + static_cast<std::ptrdiff_t>(to), object);
}

// Takes the object out of the name index or the waiting list, the id index and the object list,
// and then gives up the reference of the table if asked. Without the release flag the object stays
// alive.
bool TTable::RemoveObject(TPellucineObject* object, bool release) {
  if (!object) return false;
  int32_t namePosition;
  if (FindNamePosition(object->GetName(), object->GetIdLink(), namePosition) &&
      mNameIndex[static_cast<size_t>(namePosition)] == object) {
    mNameIndex.erase(mNameIndex.begin() + namePosition);
  } else {
    const auto it = std::find_if(mPending.begin(), mPending.end(), [object](const TPellucineObject* o) {
      return o->GetObjectId() == object->GetObjectId();
    });
    if (it != mPending.end()) mPending.erase(it);
  }
  int32_t position;
  if (const int32_t slot = IndexedSlot(object->GetObjectId()); slot >= 0 && mObjects[size_t(slot)] == object) {
    position = slot;
  } else if (!SearchById(object->GetObjectId(), position)) {
    return false;
  }
  if (mObjects[static_cast<size_t>(position)] != object) return false;
  // Out of every structure first: the object's destruction may look things
  // up in this table.
  mIdIndex.Erase(object->GetObjectId());
  // A hole is left instead of closing the gap, so the slots of the other objects stay valid and no
  // index pass is needed.
  mObjects[static_cast<size_t>(position)] = nullptr;
  ++mHoles;
  mActiveIndexValid = false;
  if (mEmptying) {
    // Clear is walking the list: its positions stay, and the object lives
    // on (it may be the one being emptied) until the walk is over.
    if (release) mRemovedWhileEmptying.push_back(object);
    return true;
  }
  while (!mObjects.empty() && !mObjects.back()) {
    mObjects.pop_back();
    --mHoles;
  }
  // Compacts only when more than an eighth of the list is holes, which spreads the cost over many
  // removals. With 80 entries 10 holes stay, and the eleventh sets it off.
  if (mHoles * 8 > mObjects.size()) SqueezeHoles();
  if (release) object->Release();
  return true;
}

// Decides whether Clear may take its short way. One object with a further reference is enough to
// refuse, and an empty table passes. Each entry is read without a null test, so holes must have
// been squeezed out before.
bool TTable::OnlyTableHoldsObjects() const {
  // Only while the database clears does an object's end leave the link
  // index alone; outside a clear it looks up referrers and records.
  if (!mDatabase || !mDatabase->IsClearing()) return false;
  // The header fields asked about lie in the object's first two lines.
  constexpr size_t kAhead = 16;
  const size_t count = mObjects.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(mObjects[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const TPellucineObject* object = mObjects[i];
    if (!object->IsHeldByOneReferenceOnly()) return false;
  }
  return true;
}

// Ends with an empty table and the counter back at 0. During a database clear, objects held by
// nobody else are destroyed directly; otherwise each one is emptied first and released in a second
// walk.
void TTable::Clear() {
  mVersionedId = -1;
  SetCounter(0);
  // Objects are cold by now (a whole project), so each walk asks for the
  // objects a few steps ahead.
  constexpr size_t kAhead = 4;
  List();
  if (OnlyTableHoldsObjects()) {
    // Nothing outside the database can run while these objects go, nor
    // meet one of them: each is destroyed where it lies, as its release
    // would destroy it, in one walk.
    std::vector<TPellucineObject*> objects;
    // The list is swapped away before the first object goes, so anything looking into the table
    // meanwhile finds it empty rather than full of dying objects.
    objects.swap(mObjects);
    ForgetObjects();
    TPellucineObject::DestroyOnlyHeld(objects.data(), objects.size(), mTypeGroup.get());
    objects.clear();
    // Hands the allocated room back for reuse, unless the table has gained objects in the
    // meantime.
    if (mObjects.empty()) mObjects.swap(objects);
    return;
  }
  // Every object is emptied while all of them are still alive and listed,
  // so that nothing met on the way is already freed; the table's references
  // go once the table is empty.
  // Script code run on the way (a released script reference) may remove
  // objects, the one being emptied among them: removals leave holes and
  // keep the objects alive until the walk is over. Should it list the
  // objects meanwhile (which squeezes the holes out), the walk starts
  // again, passing the objects it emptied.
  mEmptying = true;
  for (size_t i = 0; i < mObjects.size(); ++i) {
    if (mTypeGroup && i + kAhead < mObjects.size() && mObjects[i + kAhead])
      TPellucineObject::PrefetchForEmpty(mObjects[i + kAhead], *mTypeGroup);
    TPellucineObject* object = mObjects[i];
    // Skipping emptied objects is also what lets a restarted walk get past those it has already
    // dealt with.
    if (!object || object->IsEmpty()) continue;
    const uint32_t squeezes = mSqueezes;
    object->Empty(false);
    // The increment of the loop wraps this back to 0, so the walk begins again with the first
    // entry.
    if (mSqueezes != squeezes) i = static_cast<size_t>(-1);
  }
  mEmptying = false;
  std::vector<TPellucineObject*> emptied;
  emptied.swap(mObjects);
  ForgetObjects();
  for (size_t i = 0; i < emptied.size(); ++i) {
    if (i + kAhead < emptied.size()) __builtin_prefetch(emptied[i + kAhead], 1);
    // Holes can remain from removals during the walk; their objects are released from the separate
    // list below.
    if (emptied[i]) emptied[i]->Release();
  }
  std::vector<TPellucineObject*> removed;
  removed.swap(mRemovedWhileEmptying);
  for (TPellucineObject* object : removed) object->Release();
  // The next load fills a list of the same size.
  emptied.clear();
  if (mObjects.empty()) mObjects.swap(emptied);
}

// Resets everything derived from the object list and must go with each emptying of it, or the
// indexes would keep pointers to freed objects. Pending removals are not touched.
void TTable::ForgetObjects() {
  mIdIndex.Clear();
  mHoles = 0;
  mNameIndex.clear();
  mPending.clear();
  mNameIndexBuilt = false;
  mActiveIndex.clear();
  mActiveIndexValid = false;
}

void TTable::ResetIfSavegameTable() {
  if (IsSavegameTable()) Clear();
}

void TTable::FreeExternalFields() {
  for (TPellucineObject* object : List()) object->FreeExternalFields();
}

// Applies to tables of storage class 2 only; FreeExternalFields, in contrast, asks every object
// whatever its class.
void TTable::RecreateExternalFields() {
  if (!mTypeGroup || mTypeGroup->GetStorageClass() != 2) return;
  for (TPellucineObject* object : List()) object->AllocExternalFields();
}

// Only reports and repairs nothing. An object counts as faulty when its parent link is empty,
// leads nowhere or leads to an emptied object, so a table without a database reports all of its
// objects.
void TTable::ValidateParentLinks() const {
  for (const TPellucineObject* object : List()) {
    const TLink parentLink = object->GetParentLink();
    const TPellucineObject* parent =
        parentLink.IsEmpty() || !mDatabase ? nullptr : mDatabase->GetObject(parentLink);
    if (parent && !parent->IsEmpty()) continue;
    if (gLogLevel >= 1) {
      const std::u16string name = object->GetName().ToWString();
      const std::u16string table = GetXMLNameW(mNameId);
      LogMessage(1,
                 u"TTable::ValidateParentLinks: object '%s' (id: %d) in table %s (id: %d) does not have "
                 u"a valid parent",
                 name.c_str(), object->GetObjectId(), table.c_str(), mNameId);
    }
  }
}
