// Copying objects inside a database and from another one, versioning, and
// the merge of another database's new and changed objects.
#include "database/internal/CopyMerge.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"

namespace {

TTable* TableAt(const TPellucine& db, int32_t index) { return db.GetTableByIndex(index); }

// Every registered table in index order.
template <typename Fn>
void ForEachTable(const TPellucine& db, Fn fn) {
  const int32_t count = db.GetTableCount();
  for (int32_t i = 0; i < count; ++i)
    if (TTable* table = TableAt(db, i)) fn(*table);
}

// Tables of both databases with the same index, in index order.
template <typename Fn>
void ForEachTablePair(const TPellucine& a, const TPellucine& b, Fn fn) {
  // Tables that only the database with more tables has are left out.
  const int32_t count = std::min(a.GetTableCount(), b.GetTableCount());
  for (int32_t i = 0; i < count; ++i) {
    TTable* here = TableAt(a, i);
    TTable* there = TableAt(b, i);
    if (here && there) fn(*here, *there);
  }
}

bool IsLinkList(const TPellucineObject& object, int32_t fieldId) {
  const TTypeGroup* group = object.GetTypeGroup();
  const TFieldDescriptor* d = group ? group->FindField(fieldId) : nullptr;
  return d && d->GetKind() == eFieldLinkList;
}

// A copy owns only copies. A child link to an object outside the copied set
// would make the copy a second owner of the original's child, and deleting
// the copy would then delete the original's child; such links are dropped.
// Child links are never recorded in the link table, so nothing else changes.
void DropChildLinksOutsideCopy(TPellucineObject& copy, const TPellucine& db) {
  const TTypeGroup* group = copy.GetTypeGroup();
  if (!group) return;
  // MapCopiedLink gives an empty link for an object that has no copy, which is how a target
  // outside the copied set is recognised. Links that are not child links are kept whatever they
  // point to.
  auto outside = [&db](const TLinkValue& v) {
    return v.IsChild() && !v.link.IsEmpty() && db.MapCopiedLink(v.link).IsEmpty();
  };
  for (const auto& d : group->GetFields()) {
    void* slot = copy.GetFieldAddress(*d);
    if (!slot) continue;
    if (d->GetKind() == eFieldLink) {
      TLinkValue& v = AsLinkValue(slot);
      if (outside(v)) v = TLinkValue::Empty();
    } else if (d->GetKind() == eFieldLinkList) {
      TLinkList& list = AsLinkListValue(slot);
      list.erase(std::remove_if(list.begin(), list.end(), outside), list.end());
    }
  }
}

// True when `object` is `root` or lies in the subtree `root` owns.
bool IsInSubtree(const TPellucine& db, const TPellucineObject* object, const TPellucineObject* root) {
  // The owner chain of a sound tree is short; the bound guards against a
  // parent cycle in damaged data.
  for (int32_t depth = 0; object && depth < 100000; ++depth) {
    if (object == root) return true;
    if (object->GetParentLink().IsEmpty()) return false;
    object = db.GetObject(object->GetParentLink());
  }
  return false;
}

}  // namespace

// ---- the copy protocol --------------------------------------------------------------

TPellucineObject* TTable::CreateCopy(TPellucineObject* source, const TLink& parentLink,
                                     int32_t parentField) {
  if (!source || source->IsEmpty()) return nullptr;
  // The next id of the counter; one that an object still holds (after the
  // counter wrapped) is passed over.
  TPellucineObject* copy = nullptr;
  // A null from the insert moves the counter past that id and tries the next one; the attempt
  // limit ends the loop if every id is held.
  for (int32_t attempt = 0; attempt < kIdLimit && !copy; ++attempt) {
    const int32_t id = GetIdCounter();
    if (id < 0) break;  // the counter ran out; only CreateObject restarts it
    copy = InsertObjectWithId(TLink(id, mTableIndex), source->GetOrder());
    if (!copy) RaiseIdCounter(id);
  }
  if (!copy) {
    PEL_LOG_ERROR(u"TTable::CreateCopy: table %s (id: %d) has no free id", mName.c_str(), mNameId);
    return nullptr;
  }
  // The name the object was inserted under is kept, because CopyFields overwrites it. It is put
  // back through the header before SetName, so that the rename starts from the name the index
  // knows.
  const TCompactString defaultName = copy->GetName();
  copy->CopyFields(*source, true, nullptr);
  // The name goes through the rename so that the name index stays sorted.
  const TCompactString name = copy->GetName();
  copy->SetLoadedHeader(copy->GetObjectId(), copy->GetOrder(), copy->GetLastModified(), defaultName);
  copy->SetName(name);
  // Without an explicit parent the copy keeps the link to the source's parent; ResolveCopies later
  // replaces it if that parent was copied too.
  if (parentLink.IsEmpty()) {
    copy->SetParentField(source->GetParentField());
    copy->SetParentLink(source->GetParentLink());
  } else {
    copy->SetParentField(parentField);
    copy->SetParentLink(parentLink);
    // Order -1 asks ResolveCopies to place the copy last when the parent field is a link list.
    copy->SetOrder(-1);
  }
  return copy;
}

// Finishes the copies of this table, which are the objects from position mCopyMark to the end of
// the list; a negative mark means that no copy is running. The count is taken first, so objects
// that handlers add meanwhile are not treated as copies.
void TTable::ResolveCopies(bool notify) {
  const int32_t count = GetObjectCount();
  if (mCopyMark >= 0 && mCopyMark < count) {
    // Appending to a parent may run handlers; hold the copies meanwhile.
    TPellucineObjectList copies;
    for (int32_t i = mCopyMark; i < count; ++i) copies.Add(List()[static_cast<size_t>(i)]);
    for (TPellucineObject* c : copies) {
      if (c->IsEmpty()) continue;
      const TLink mapped = mDatabase->MapCopiedLink(c->GetParentLink());
      // No mapping means the parent itself was not copied, so the copy becomes a further child of
      // the existing parent. A parent that was copied only needs its new link stored in the child,
      // since its copied fields already hold the child link.
      if (mapped.IsEmpty()) {
        if (TPellucineObject* parent = mDatabase->GetObject(c->GetParentLink())) {
          const int32_t field = c->GetParentField();
          // With a highest order of 4 among the children the copy gets 5. An order other than -1
          // was set on purpose, as ImportNewObjects does, and stays.
          if (IsLinkList(*parent, field) && c->GetOrder() == -1) c->SetOrder(parent->GetMaxOrder(field) + 1);
          parent->AppendChildLink(field, c->GetIdLink(), notify);
        }
      } else {
        c->SetParentLink(mapped);
      }
      // This must come before the remapping: the copy map is searched by source link, so links
      // already pointing to copies would look like links outside the set and be dropped.
      DropChildLinksOutsideCopy(*c, *mDatabase);
      c->RemapCopiedLinks();
    }
  }
  mCopyMark = -1;
}

// Opens a copy run: BeginCopy, then any number of DuplicateObject calls, then EndCopy, which
// attaches the copies and translates their links.
void TPellucine::BeginCopy() {
  ForEachTable(*this, [](TTable& table) { table.BeginCopy(); });
}

TPellucineObject* TPellucine::DuplicateObject(TPellucineObject* source, const TLink& parentLink,
                                              int32_t parentField) {
  if (!source || source->IsEmpty()) return nullptr;
  TTable* table = TableAt(*this, source->GetTableIndex());
  if (!table) return nullptr;
  TPellucineObject* copy = table->CreateCopy(source, parentLink, parentField);
  if (copy) {
    // Each pair leads from source to copy and is what EndCopy translates links with. The sorted
    // view no longer matches the map after this and is rebuilt at the next lookup.
    mCopyMap.push_back({source->GetIdLink(), copy->GetIdLink()});
    mSortedCopyMapValid = false;
  }
  return copy;
}

TPelObjRef TPellucine::DuplicateObject(const TPelObjRef& source, const TLink& parentLink,
                                       int32_t parentField) {
  if (source.IsEmpty()) return TPelObjRef();
  return TPelObjRef::FromPointer(DuplicateObject(source.Get(), parentLink, parentField));
}

// The map is cleared only after all tables are resolved, because a link in one table may point to
// a copy in another. Two empty maps match, so the sorted view counts as valid again.
void TPellucine::EndCopy(bool notify) {
  // MapCopiedLink keeps its own sorted view of the map.
  ForEachTable(*this, [notify](TTable& table) { table.ResolveCopies(notify); });
  mCopyMap.clear();
  mSortedCopyMap.clear();
  mSortedCopyMapValid = true;
}

// ---- subtree copy and paste ----------------------------------------------------------

namespace {

// Copies a node before its children, so that each child is created under a parent that already
// exists. Children keep their parent field and order; the top node keeps its order only on
// request. If a node cannot be created its whole subtree is left out, while its siblings are still
// copied.
TPellucineObject* CopyTree(TPellucine& db, TPellucineObject* source, TPellucineObject* newParent,
                           int32_t parentField, bool keepOrder) {
  TTable* table = source ? TableAt(db, source->GetTableIndex()) : nullptr;
  if (!table) return nullptr;
  TPellucineObject* copy = table->CreateObject(newParent, parentField, false, false);
  if (!copy) return nullptr;
  if (keepOrder) copy->SetOrder(source->GetOrder());
  copy->CopyFromObject(source, true, nullptr);
  TPellucineObjectList children;
  source->GetChildren(children);
  for (TPellucineObject* child : children)
    CopyTree(db, child, copy, child->GetParentField(), true);
  return copy;
}

}  // namespace

TPellucineObject* TPellucine::CopyObjectTree(TPellucineObject* source, TPellucineObject* newParent,
                                             int32_t parentField, bool keepOrder) {
  if (!source) return nullptr;
  // A copy placed inside its own source would be copied again and again.
  if (newParent && IsInSubtree(*this, newParent, source)) {
    PEL_LOG_ERROR(u"TPellucine::CopyObjectTree: '%s' (id: %d) cannot be copied into its own subtree",
                  source->GetName().ToWString().c_str(), source->GetObjectId());
    return nullptr;
  }
  return CopyTree(*this, source, newParent, parentField, keepOrder);
}

TPelObjRef TPellucine::CopyObjectTreeHandle(const TPelObjRef& source, const TPelObjRef& newParent,
                                            int32_t parentField) {
  if (source.IsEmpty() || newParent.IsEmpty()) return TPelObjRef();
  return TPelObjRef::FromPointer(CopyObjectTree(source.Get(), newParent.Get(), parentField, false));
}

TPellucineObject* TPellucine::InsertObjectWithId(int32_t tableIndex, const TLink& link, int32_t order) {
  TTable* table = TableAt(*this, tableIndex);
  return table ? table->InsertObjectWithId(link, order) : nullptr;
}

// Brings in an object of another database under its own id, with its parent link unchanged, so
// both databases must use the same ids for the same parents. Returns an empty handle if the table
// is absent here or the insert fails.
TPelObjRef TPellucine::PasteObject(const TPelObjRef& foreign, bool attach) {
  if (foreign.IsEmpty()) return TPelObjRef();
  TPellucineObject* x = foreign.Get();
  TTable* table = TableAt(*this, x->GetTableIndex());
  if (!table) return TPelObjRef();
  TPellucineObject* c = table->InsertObjectWithId(x->GetIdLink(), x->GetOrder());
  if (!c) return TPelObjRef();
  c->SetParentLink(x->GetParentLink());
  c->SetParentField(x->GetParentField());
  // The same name handling as in CreateCopy: the inserted name is restored after the field copy,
  // then the rename sets the foreign one.
  const TCompactString kept = c->GetName();
  c->CopyFields(*x, true, nullptr);
  c->SetLoadedHeader(c->GetObjectId(), c->GetOrder(), c->GetLastModified(), kept);
  c->SetName(x->GetName());
  // If the parent does not exist here the object is still pasted, only no child link to it is
  // made.
  if (attach)
    if (TPellucineObject* parent = GetObject(c->GetParentLink()))
      parent->AppendChildLink(c->GetParentField(), c->GetIdLink(), false);
  return TPelObjRef::FromPointer(c);
}

// ---- versioning ---------------------------------------------------------------------

void TPellucine::MarkVersioned() {
  ForEachTable(*this, [](TTable& table) { table.MarkVersioned(); });
}

// Type 1 is final as far as this function goes: it refuses to go back to 0 and then leaves the
// version marks alone. StartProjectType1 has no such condition.
bool TPellucine::StartProjectType0() {
  if (mProjectType == 1) return false;
  mProjectType = 0;
  MarkVersioned();
  return true;
}

void TPellucine::StartProjectType1() {
  mProjectType = 1;
  MarkVersioned();
}

// ---- merge --------------------------------------------------------------------------

void TTable::CollectModifiedBaseObjects(int32_t revision, TPellucineObjectList& out) const {
  for (TPellucineObject* o : List())
    if (o->GetObjectId() <= mVersionedId && o->GetLastModified() >= revision) out.Add(o);
}

// Ids up to mVersionedId belong to the common base. With mVersionedId 50, an object 7 held only by
// the other table is collected, while its object 51 is new there and not missing here.
void TTable::CollectMissingBaseObjects(const TTable& other, TPellucineObjectList& out) const {
  for (TPellucineObject* o : other.List())
    if (o->GetObjectId() <= mVersionedId && !FindById(o->GetObjectId())) out.Add(o);
}

// Collects only the tops of new subtrees: objects above mVersionedId that have no parent or a
// parent from the base. A new object below another new one is left out, since it is reached
// through its parent.
void TTable::CollectNewRootObjects(TPellucineObjectList& out) const {
  for (TPellucineObject* o : List()) {
    if (o->GetObjectId() <= mVersionedId) continue;
    const TLink parent = o->GetParentLink();
    if (parent.tableIndex == -1) {
      out.Add(o);
    } else if (TTable* parentTable = TableAt(*mDatabase, parent.tableIndex)) {
      if (parentTable->GetVersionedId() >= parent.objectId) out.Add(o);
    }
  }
}

// Advances the merge to the next object that both sides changed and that really differs, and
// applies the other side's changes on the way where nothing changed here. The cursor makes it
// resumable: a negative position starts at the beginning, otherwise the search goes on behind the
// last conflict. At the end here is null and the position is -1, so another call would start over.
void TTable::NextMergeConflict(const TTable& other, TMergeCursor& cursor) {
  const int32_t revision = other.mDatabase->GetRevision();
  const int32_t count = other.GetObjectCount();
  for (int32_t i = cursor.objectPosition < 0 ? 0 : cursor.objectPosition + 1; i < count; ++i) {
    TPellucineObject* o = other.List()[static_cast<size_t>(i)];
    if (o->GetObjectId() > other.mVersionedId || o->GetLastModified() < revision) continue;
    TPellucineObject* x = FindById(o->GetObjectId());
    if (!x) continue;
    // Recorded even if no conflict follows, because FinishImport also has to revisit the sibling
    // order of objects that were merely overwritten.
    mTouched.push_back(x);
    if (x->GetLastModified() < revision) {
      // Unchanged here since the other side's revision: the other side wins.
      x->CopyFromObject(o, true, nullptr);
      continue;
    }
    cursor.differences.clear();
    x->CompareWith(*o, cursor.differences);
    if (!cursor.differences.empty()) {
      cursor.here = x;
      cursor.there = o;
      cursor.objectPosition = i;
      // Equal modification values count as the other side being newer.
      cursor.thereIsNewer = o->GetLastModified() >= x->GetLastModified();
      return;
    }
  }
  cursor.objectPosition = -1;
  cursor.here = nullptr;
  cursor.there = nullptr;
  cursor.differences.clear();
}

void TPellucine::CollectModifiedObjects(TPellucineObjectList& out) const {
  // The Game object is held by the database itself, so it is tested separately from the tables.
  if (mGameObject && mGameObject->GetLastModified() >= mRevision) out.Add(mGameObject);
  const int32_t revision = mRevision;
  ForEachTable(*this, [&](TTable& table) { table.CollectModifiedBaseObjects(revision, out); });
}

// Both sides are measured against the other database's revision. With revision 5, an object last
// modified at 6 here and 5 there counts, and one at 4 here does not. New objects, above the other
// table's versioned id, are skipped.
int32_t TPellucine::CountBothModified(const TPellucine& other) const {
  const int32_t revision = other.mRevision;
  int32_t n = 0;
  if (mGameObject && other.mGameObject && mGameObject->GetLastModified() >= revision &&
      other.mGameObject->GetLastModified() >= revision)
    n = 1;
  ForEachTablePair(*this, other, [&](TTable& here, TTable& there) {
    for (TPellucineObject* o : here.GetObjects()) {
      if (o->GetObjectId() > there.GetVersionedId() || o->GetLastModified() < revision) continue;
      const TPellucineObject* p = there.FindById(o->GetObjectId());
      if (p && p->GetLastModified() >= revision) ++n;
    }
  });
  return n;
}

void TPellucine::CollectMissingObjects(const TPellucine& other, TPellucineObjectList& out) const {
  ForEachTablePair(*this, other,
                   [&](TTable& here, TTable& there) { here.CollectMissingBaseObjects(there, out); });
}

void TPellucine::CollectNewRootObjects(TPellucineObjectList& out) const {
  ForEachTable(*this, [&](TTable& table) { table.CollectNewRootObjects(out); });
}

// Opens a copy run and leaves it open; FinishImport has to follow, since it ends the run and
// settles the sibling order.
void TPellucine::ImportNewObjects(const TPellucine& other) {
  BeginCopy();
  ForEachTablePair(*this, other, [&](TTable&, TTable& there) {
    // Copies land in this database only; the other table's list is stable.
    const std::vector<TPellucineObject*> objects = there.GetObjects();
    for (TPellucineObject* o : objects) {
      if (o->GetObjectId() <= there.GetVersionedId()) continue;
      TLink parentLink = o->GetParentLink();
      int32_t field = o->GetParentField();
      // A parent that is new itself is copied too; the copy map attaches the
      // child to the parent's copy.
      if (TTable* parentTable = TableAt(*this, parentLink.tableIndex))
        if (parentTable->GetVersionedId() < parentLink.objectId) {
          parentLink = TLink();
          field = -1;
        }
      TPellucineObject* c = DuplicateObject(o, parentLink, field);
      // A copy without an explicit parent needs no position here: it keeps the order of its
      // source.
      if (!c || parentLink.IsEmpty()) continue;
      TPellucineObject* parent = other.GetObject(o->GetParentLink());
      if (!parent) continue;
      if (!IsLinkList(*parent, field)) {
        c->SetOrder(c->GetObjectId());
        continue;
      }
      TPellucineObjectList siblings;
      parent->GetLinksSortedByOrder(field, siblings);
      // The position is the index among the siblings in the other database: third of three gives
      // 2. Storing it replaces the -1 set by CreateCopy, so ResolveCopies does not renumber the
      // copy, and the flag makes FinishImport place it.
      int32_t position = 0;
      while (position < static_cast<int32_t>(siblings.Size()) && siblings.At(static_cast<size_t>(position)) != o)
        ++position;
      c->SetOrder(position);
      c->SetPositioned(true);
    }
  });
}

namespace {

// The object of a link in a database: the Game object or a table's object.
TPellucineObject* ResolveHere(const TPellucine& db, const TLink& link) {
  if (db.GetGameObject() && link.IsEqual(db.GetGameObject()->GetIdLink())) return db.GetGameObject();
  TTable* table = TableAt(db, link.tableIndex);
  return table ? table->FindById(link) : nullptr;
}

}  // namespace

// Completes the import: attaches the copies, then reorders the sibling lists that contain imported
// or touched objects.
void TPellucine::FinishImport(TPellucine& other) {
  // EndCopy clears the map, so the pairs are saved first. It has to run before the reordering,
  // because only then do the parents' lists contain the copies.
  const std::vector<TCopyPair> pairs = mCopyMap;
  EndCopy(false);

  TLinkKeyedMap copyToSource;
  TLinkKeyedMap sourceToCopy;
  for (const TCopyPair& pair : pairs) {
    copyToSource.Insert(pair.copy, pair.source);
    sourceToCopy.Insert(pair.source, pair.copy);
  }

  // Only objects still held by their table are taken from the touched lists:
  // one deleted during the merge may be gone.
  TLinkKeyedMap touched;
  ForEachTable(*this, [&touched](TTable& table) {
    std::vector<TPellucineObject*>& list = table.GetTouchedList();
    if (list.empty()) return;
    const std::unordered_set<const TPellucineObject*> live(table.GetObjects().begin(), table.GetObjects().end());
    // The pointer is looked up in the live set before it is dereferenced; a deleted object fails
    // the lookup and is not accessed.
    for (TPellucineObject* object : list)
      if (live.count(object) && !object->IsEmpty()) touched.Insert(object->GetIdLink());
    list.clear();
  });

  for (const TCopyPair& pair : pairs) {
    TPellucineObject* object = ResolveHere(*this, pair.copy);
    if (object && object->IsPositioned()) {
      object->ReorderImportedSiblings(other, copyToSource, sourceToCopy, touched);
      // One call handles a whole sibling list and clears its flags, so later pairs from that list
      // are skipped. The flag is cleared here as well because the call can return early.
      object->SetPositioned(false);
    }
  }
  TLink link;
  while (touched.First(link)) {
    if (TPellucineObject* object = ResolveHere(*this, link))
      object->ReorderImportedSiblings(other, copyToSource, sourceToCopy, touched);
    // Removing the link even when the reordering returned early guarantees that the loop ends.
    touched.Remove(link);
  }
  mMergeRemapping = false;
}

// Renumbers the siblings of this object and puts each moved one behind its predecessor from the
// other database. If the other order is A, M, B and M was appended here, A, B, M start as 0, 1, 2
// and M is raised to 3. Its predecessor A has order 0, so the place is 1: B moves to 2, M takes 1,
// and the result is A, M, B.
void TPellucineObject::ReorderImportedSiblings(TPellucine& other, const TLinkKeyedMap& copyToSource,
                                               const TLinkKeyedMap& sourceToCopy, TLinkKeyedMap& touched) {
  if (!mDatabase || mParentLink.IsEmpty()) return;
  TPellucineObject* parent = mDatabase->GetObject(mParentLink);
  if (!parent || parent->IsEmpty()) return;
  const int32_t field = mParentField;
  if (!IsLinkList(*parent, field)) return;
  const int32_t table = GetTableIndex();
  // Texts and text languages keep their object id as order number after a merge.
  if (table == eTexts || table == eTextLanguages) {
    mOrder = GetObjectId();
    return;
  }

  // An object that was not imported has no entry and stands for itself, since both databases know
  // it by the same id.
  auto sourceOf = [&copyToSource](const TPellucineObject& o) {
    TLink source;
    return copyToSource.Find(o.GetIdLink(), source) ? source : o.GetIdLink();
  };

  // The sibling order in the other database.
  TPellucineObjectList there;
  if (TPellucineObject* source = other.GetObject(sourceOf(*this)))
    if (TPellucineObject* sourceParent = source->GetParent())
      sourceParent->GetLinksSortedByOrder(field, there);

  TPellucineObjectList here;
  parent->GetLinksSortedByOrder(field, here);
  TPellucineObjectList moved;
  int32_t k = 0;
  for (TPellucineObject* sibling : here) {
    sibling->SetOrder(k++);
    // Removal is both the test and the tick-off. It is done separately from the IsPositioned test,
    // which would otherwise short-circuit it and leave the entry to trigger another pass.
    const bool wasTouched = touched.Remove(sibling->GetIdLink());
    if (sibling->IsPositioned() || wasTouched) moved.Add(sibling);
  }
  // Moved siblings sort after all others until each finds its place.
  for (TPellucineObject* m : moved) m->SetOrder(k++);
  parent->GetLinksSortedByOrder(field, here);

  for (TPellucineObject* m : moved) {
    const TLink source = sourceOf(*m);
    const TPellucineObject* predecessor = nullptr;
    for (size_t i = 0; i < there.Size(); ++i) {
      if (there.At(i)->GetIdLink().IsEqual(source)) {
        // The first sibling over there has no predecessor and goes to place 0, as does one that is
        // not found.
        if (i > 0) predecessor = there.At(i - 1);
        break;
      }
    }
    const TPellucineObject* anchor = nullptr;
    if (predecessor) {
      TLink wanted;
      // A predecessor that was imported is known here by its copy's link, any other by its own.
      if (!sourceToCopy.Find(predecessor->GetIdLink(), wanted)) wanted = predecessor->GetIdLink();
      for (TPellucineObject* sibling : here)
        if (sibling->GetIdLink().IsEqual(wanted)) anchor = sibling;
      // If no sibling here matches, the predecessor's order number in the other database decides:
      // order 4 there gives place 5.
      if (!anchor) anchor = predecessor;
    }
    const int32_t place = anchor ? anchor->GetOrder() + 1 : 0;
    // Opens a gap at the place so that no two siblings share an order number.
    for (TPellucineObject* sibling : here)
      if (sibling != m && sibling->GetOrder() >= place) sibling->SetOrder(sibling->GetOrder() + 1);
    m->SetOrder(place);
    parent->GetLinksSortedByOrder(field, here);
  }
  for (TPellucineObject* sibling : here) sibling->SetPositioned(false);
}
