// TTable: every object of one table of a database. The table holds one
// reference per object, hands out ids from a 24-bit counter, finds objects by
// id (hash index with a binary-search fallback over the id-ordered list) and
// by name (an index built on the first lookup by name), creates ordinary and
// active objects, reorders an object among its siblings and removes objects.
//
// The object list is always in ascending id order; the id index maps each
// id to its object and its slot in the list. A removal leaves a hole (null)
// in the list instead of moving everything behind it; the holes are squeezed
// out in one pass before the list or a position is read, or when they make
// up an eighth of it, so every reader still sees the plain id-ordered list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/internal/IdIndex.h"
#include "database/Link.h"

class TCompactString;
class TPelObjRef;
class TPellucine;
class TPellucineObject;
class TPellucineObjectList;
class TProjectFileWriter;
class TTypeGroup;
struct TMergeCursor;

class TTable {
 public:
  static constexpr int32_t kIdLimit = 0x800000;  // ids are signed 24-bit numbers

  // Takes ownership of the type group. `activeLinkField` is the link field
  // that ties an active object to its data object (-1: the table stores no
  // active objects); `flag` is kept for the table's owner.
  TTable(TPellucine* database, int32_t nameId, int32_t tableIndex, const std::u16string& name,
         std::unique_ptr<TTypeGroup> group, int32_t activeLinkField, uint8_t flag);
  ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  // ---- creation and ids ----
  // Next id; order number = that id, or (highest sibling order + 1) under a
  // parent whose field is a link list. Callbacks, then the parent's child link.
  TPellucineObject* CreateObject(TPellucineObject* parent, int32_t parentField, bool runCallbacks,
                                 bool notify);
  // An object whose active-link field names the data object (left empty for
  // the empty link).
  TPellucineObject* CreateActiveObject(const TLink& dataLink);
  // Project readers: the object with that id and order = object count,
  // appended; counter unchanged. Null when the id is taken or not a valid id.
  // `nameRoom`: bytes kept in the object for its loaded name;
  // `initialBlock`: the inline block to start from (see
  // TPellucineObject::Create).
  TPellucineObject* AppendObjectWithId(int32_t id, size_t nameRoom = 0, const void* initialBlock = nullptr);
  // Null when the id is taken; otherwise placed at its sorted position.
  TPellucineObject* InsertObjectWithId(const TLink& link, int32_t order);
  // Counter = id + 1 when id is not below it.
  void RaiseIdCounter(int32_t id);
  // The next id to hand out, as a signed 24-bit number.
  int32_t GetIdCounter() const;

  // ---- lookup ----
  TPellucineObject* FindById(const TLink& link) const { return FindById(link.objectId); }
  TPellucineObject* FindById(int32_t id) const;
  // Asks the processor for the object of `id` ahead of a walk over many
  // cold objects; reads only the index, never the object.
  void PrefetchById(int32_t id) const {
    if (const TIdIndex::TEntry* entry = mIdIndex.Find(id); entry && static_cast<size_t>(entry->slot) < mObjects.size())
      __builtin_prefetch(mObjects[static_cast<size_t>(entry->slot)], 1);
  }
  // Warns "Can't find object ..." unless quiet.
  bool GetObjectById(const TLink& link, TPelObjRef& out, bool quiet) const;
  bool GetPositionById(const TLink& link, int32_t& position) const;
  bool GetObjectAt(TPellucineObject*& out, int32_t position) const;
  bool FindByName(const std::u16string& name, TPelObjRef& out);
  TPellucineObject* FindByName(const TCompactString& name);
  // The first object (in list order) whose active-link field names the
  // object of `dataLink`, which must exist. Kept in an index that is rebuilt
  // after the table or an active link changed.
  TPellucineObject* GetActiveObject(const TLink& dataLink);
  // The same answer by a scan of the whole table.
  TPellucineObject* GetActiveObjectByScan(const TLink& dataLink) const;
  // Every object in list order (each with a reference); with `sort` by
  // ascending order number.
  bool GetAllObjects(TPellucineObjectList& out, bool sort) const;

  const std::vector<TPellucineObject*>& GetObjects() const { return List(); }
  // Sorted by name; complete only right after a lookup by name.
  const std::vector<TPellucineObject*>& GetNameIndex() const { return mNameIndex; }
  int32_t GetObjectCount() const { return static_cast<int32_t>(mObjects.size() - mHoles); }
  int32_t GetIndex() const { return mTableIndex; }
  int32_t GetNameId() const { return mNameId; }
  const std::u16string& GetName() const { return mName; }
  TTypeGroup* GetTypeGroup() const { return mTypeGroup.get(); }
  TTypeGroup* GetNameIdAndTypeGroup(int32_t& nameId) const {
    nameId = mNameId;
    return mTypeGroup.get();
  }
  TPellucine* GetDatabase() const { return mDatabase; }
  int32_t GetActiveLinkField() const { return mActiveLinkField; }
  uint8_t GetFlag() const { return mFlag; }
  bool IsSavegameTable() const;
  int64_t GetMemorySize() const;
  int64_t GetObjectMemorySize(const TLink& link, bool flag) const;

  // ---- change ----
  bool MoveUp(TPellucineObject* object);
  bool MoveDown(TPellucineObject* object);
  bool MoveToStart(TPellucineObject* object);
  bool MoveToEnd(TPellucineObject* object);
  // Rename upkeep: the position of the object (by id) among the entries of
  // `name` in the name index; false when the index is empty or lacks it.
  bool FindNamePosition(const std::u16string& name, const TLink& link, int32_t& position) const;
  bool FindNamePosition(const TCompactString& name, const TLink& link, int32_t& position) const;
  // After a rename: moves the object to its new sorted place (position from
  // FindNamePosition, or -1).
  void UpdateNameIndex(TPellucineObject* object, int32_t oldPosition);
  // Takes the object out of the indexes and the list; with `release` the
  // table's reference goes too.
  bool RemoveObject(TPellucineObject* object, bool release);
  // Deletes every object (ids reset, table references released), restarts
  // the counter at 0 and drops the name index.
  void Clear();
  void ResetIfSavegameTable();
  void FreeExternalFields();
  void RecreateExternalFields();
  int32_t GetVersionedId() const { return mVersionedId; }
  void SetVersionedId(int32_t id) { mVersionedId = id; }
  // Writes the table element with its objects; defined with the object's
  // own XML writer.
  bool WriteXML(TProjectFileWriter& writer) const;
  // Warns about every object without a valid owner; changes nothing.
  void ValidateParentLinks() const;

  // ---- copying, versioning and merging (CopyMerge.cpp) ----
  // A copy of the source with the next id (forced field copy); with the
  // empty parent link it keeps the source's parent. Appended and indexed; no
  // callbacks, no parent told. Null for the empty object.
  TPellucineObject* CreateCopy(TPellucineObject* source, const TLink& parentLink, int32_t parentField);
  // Copies start at the current object count.
  void BeginCopy() { mCopyMark = GetObjectCount(); }
  // Attaches the copies made since BeginCopy to their parents and redirects
  // their links to the copies.
  void ResolveCopies(bool notify);
  // Ids up to the counter's last id belong to the base version.
  void MarkVersioned() { mVersionedId = GetIdCounter() - 1; }
  // Base objects whose last modified is at least `revision`, in list order.
  void CollectModifiedBaseObjects(int32_t revision, TPellucineObjectList& out) const;
  // Objects of `other` with a base id that this table lacks.
  void CollectMissingBaseObjects(const TTable& other, TPellucineObjectList& out) const;
  // New objects whose parent is the Game or a base object.
  void CollectNewRootObjects(TPellucineObjectList& out) const;
  // One merge step over `other` (the same table of the other database);
  // stops at the next object changed on both sides with differences.
  void NextMergeConflict(const TTable& other, TMergeCursor& cursor);

  // ---- state kept for copying and merging ----
  int32_t GetCopyMark() const { return mCopyMark; }
  void SetCopyMark(int32_t mark) { mCopyMark = mark; }
  std::vector<TPellucineObject*>& GetTouchedList() { return mTouched; }

  // The active-object index is stale after a write to `fieldId` of an
  // object of this table (called by the link operations and AddLink).
  void NoteLinkFieldChanged(int32_t fieldId) {
    if (fieldId == mActiveLinkField) mActiveIndexValid = false;
  }


 private:
  TPellucineObject* NewObject(int32_t id, int32_t order, size_t nameRoom = 0, const void* initialBlock = nullptr);
  // Puts a new object at its sorted place in the list and the id index.
  void PlaceObject(TPellucineObject* object);
  void BringNameIndexUpToDate();
  // Where `name` goes in the name index (binary search from `lo`); `found`
  // tells whether an equal name sits there.
  size_t NameSearch(const TCompactString& name, size_t lo, bool& found) const;
  bool GetSiblings(TPellucineObject* object, TPellucineObjectList& siblings, size_t& position) const;
  void RebuildIdIndex();
  // Whether nothing but this table holds any of its objects (one reference,
  // no script reference, no handler) while the database clears: they may
  // then go in one pass, as no code outside the database can run meanwhile.
  bool OnlyTableHoldsObjects() const;
  // The indexes of the objects emptied: id, name, pending and active.
  void ForgetObjects();
  // The object list without holes.
  const std::vector<TPellucineObject*>& List() const {
    if (mHoles) SqueezeHoles();
    return mObjects;
  }
  void SqueezeHoles() const;
  // The list slot (holes and all) the id index gives for `id`, when the
  // object there has the id; -1 otherwise.
  int32_t IndexedSlot(int32_t id) const;
  // The object in that slot, or null.
  TPellucineObject* IndexedObject(int32_t id) const;
  // Binary search of the list (without holes) by id.
  bool SearchById(int32_t id, int32_t& position) const;
  void RebuildActiveIndex();
  bool HoldsActiveLink(const TPellucineObject* object, const TLink& dataLink) const;
  void SetCounter(int32_t value) { mIdCounter = static_cast<uint32_t>(value) & 0xFFFFFFu; }

  // Holes are squeezed out by readers that are const to the caller.
  mutable TIdIndex mIdIndex;
  int32_t mTableIndex;
  int32_t mNameId;
  std::u16string mName;
  std::unique_ptr<TTypeGroup> mTypeGroup;
  mutable std::vector<TPellucineObject*> mObjects;  // with mHoles null entries
  mutable size_t mHoles = 0;
  mutable uint32_t mSqueezes = 0;  // passes of SqueezeHoles, for Clear's walk
  // While Clear walks the list emptying objects, a removal leaves its hole
  // in place and the table's reference waits here until the walk is over.
  bool mEmptying = false;
  std::vector<TPellucineObject*> mRemovedWhileEmptying;
  std::vector<TPellucineObject*> mNameIndex;
  std::vector<TPellucineObject*> mPending;
  bool mNameIndexBuilt = false;
  std::vector<TPellucineObject*> mTouched;
  int32_t mActiveLinkField;
  int32_t mVersionedId = -1;
  int32_t mCopyMark = -1;
  uint32_t mIdCounter = 0;  // 24 bits
  uint8_t mFlag;
  TPellucine* mDatabase;
  // Data link (packed id and table) -> first active object holding it.
  std::unordered_map<uint64_t, TPellucineObject*> mActiveIndex;
  bool mActiveIndexValid = false;
};

// The binary search of FindByName over any name-sorted range, without
// bringing anything up to date.
TPellucineObject* FindObjectInNameRange(TPellucineObject* const* first, TPellucineObject* const* last,
                                        const TCompactString& name);
