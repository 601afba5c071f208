// TPellucine: the root of one object database. This holds what the data
// objects and type groups rely on: the field map, the modified and clearing
// states, the revision, the Game object, object resolution and the link table
// of plain references. The tables, their names and the special objects are
// added here as the database grows.
#pragma once

#include <cstdint>
#include <vector>

#include "database/FieldMap.h"
#include "database/Link.h"

class TCompactString;
class TPelObjRef;
class TPellucineObject;
class TPellucineObjectList;
class TTypeGroup;

// One plain (non-child) reference held by a link field anywhere.
struct TLinkRecord {
  TLink from;
  TLink to;
  int32_t fieldId = -1;
};

class TPellucine {
 public:
  // Takes ownership of the Game table's type group.
  TPellucine(TTypeGroup* gameTypeGroup, int32_t dataVersion);
  virtual ~TPellucine();
  TPellucine(const TPellucine&) = delete;
  TPellucine& operator=(const TPellucine&) = delete;

  // Builds every type group for a data version.
  virtual void BuildSchema(int32_t dataVersion) = 0;
  // Consistency pass before project data is written; false: write nothing.
  virtual bool FixUpAfterLoad() { return true; }

  TFieldMap& GetFieldMap() { return mFieldMap; }
  const TFieldMap& GetFieldMap() const { return mFieldMap; }

  int32_t GetInstanceNumber() const { return mInstanceNumber; }
  int32_t GetDataVersion() const { return mDataVersion; }
  int32_t GetSchemaVersion() const { return mSchemaVersion; }
  void SetSchemaVersion(int32_t version) { mSchemaVersion = version; }
  int32_t GetRevision() const { return mRevision; }
  void SetRevision(int32_t revision) { mRevision = revision; }

  bool IsModified() const { return mModified; }
  void SetModified(bool modified) { mModified = modified; }
  // Objects skip link-table work while the database is clearing.
  bool IsClearing() const { return mClearing; }
  bool IsDestroying() const { return mDestroying; }

  TTypeGroup* GetGameTypeGroup() const { return mGameTypeGroup; }
  TPellucineObject* GetGameObject() const { return mGameObject; }
  // Creates the Game object (id 1, order 1, table -1) when there is none.
  TPellucineObject* CreateGameObject();

  // The object a link names, or null.
  TPellucineObject* GetObject(const TLink& link) const;

  // Link table, sorted by (to table, to id, from table, from id, field id).
  // While the run-time mode switch is set nothing is recorded and removing
  // answers success.
  void AddLink(const TLink& from, const TLink& to, int32_t fieldId, bool keepSorted);
  bool RemoveLink(const TLink& from, const TLink& to, int32_t fieldId);
  // Appends every record whose target is `to`, in table order.
  void GetReferrers(const TLink& to, std::vector<TLinkRecord>& out) const;
  void SortLinkTable();
  const std::vector<TLinkRecord>& GetLinkTable() const { return mLinkTable; }
  // During a load: the records before this count are sorted, the rest are
  // appended unsorted. -1 otherwise.
  void SetSortedLinkCount(int32_t count) { mSortedLinkCount = count; }
  int32_t GetSortedLinkCount() const { return mSortedLinkCount; }

  // A data object going away: holders of plain links to it lose them.
  void ForgetReferencesTo(TPellucineObject& object);
  // A data object was renamed: indexes by name follow.
  void ObjectRenamed(TPellucineObject& object, const TCompactString& oldName);

  // ---- copying, versioning and merging (CopyMerge.cpp) ----
  // One copied object: where it came from and what it became.
  struct TCopyPair {
    TLink source;
    TLink copy;
  };
  // Every table remembers where its copies will start.
  void BeginCopy();
  // A copy of the source with a new id in its table; the empty parent link
  // keeps the source's parent (redirected by the copy map later). Recorded
  // in the copy map.
  TPelObjRef DuplicateObject(const TPelObjRef& source, const TLink& parentLink, int32_t parentField);
  TPellucineObject* DuplicateObject(TPellucineObject* source, const TLink& parentLink, int32_t parentField);
  // Attaches the copies and redirects their links to the copies; empties the
  // copy map.
  void EndCopy(bool notify);
  // The copy of a copied object's link; (-1, -1) when it was not copied.
  TLink MapCopiedLink(const TLink& link) const;
  const std::vector<TCopyPair>& GetCopyMap() const { return mCopyMap; }
  // While set, copied field values have their links redirected through the
  // copy map.
  bool IsMergeRemapping() const { return mMergeRemapping; }
  void SetMergeRemapping(bool on) { mMergeRemapping = on; }

  // A subtree copy inside this database; links among the copies are not
  // redirected. Null when the source's table is unknown.
  TPellucineObject* CopyObjectTree(TPellucineObject* source, TPellucineObject* newParent,
                                   int32_t parentField, bool keepOrder);
  TPelObjRef CopyObjectTreeHandle(const TPelObjRef& source, const TPelObjRef& newParent,
                                  int32_t parentField);
  // An object of another database with its own id; empty when the id is
  // taken here. With `attach`, the parent here takes it as a child.
  TPelObjRef PasteObject(const TPelObjRef& foreign, bool attach);
  TPellucineObject* InsertObjectWithId(int32_t tableIndex, const TLink& link, int32_t order);

  // Versioning: ids up to each table's versioned id belong to the base.
  void MarkVersioned();
  bool StartProjectType0();
  void StartProjectType1();
  bool IsProjectType0() const { return mProjectType == 0; }
  bool IsProjectType1() const { return mProjectType == 1; }
  int32_t GetProjectType() const { return mProjectType; }
  void SetProjectType(int32_t type) { mProjectType = type; }
  void IncrementRevision();

  // Merge of another database's new and changed objects.
  void CollectModifiedObjects(TPellucineObjectList& out) const;
  int32_t CountBothModified(const TPellucine& other) const;
  void CollectMissingObjects(const TPellucine& other, TPellucineObjectList& out) const;
  void CollectNewRootObjects(TPellucineObjectList& out) const;
  void ImportNewObjects(const TPellucine& other);
  void FinishImport(TPellucine& other);

  // Databases alive in the process; objects skip the clean-up of links that
  // point to them when none is.
  static int32_t GetLiveDatabaseCount();

 protected:
  void SetClearing(bool clearing) { mClearing = clearing; }

 private:
  TFieldMap mFieldMap;
  int32_t mInstanceNumber = 0;
  int32_t mDataVersion = 0;
  int32_t mSchemaVersion = 0;
  int32_t mRevision = -1;
  std::vector<TLinkRecord> mLinkTable;
  int32_t mSortedLinkCount = -1;
  bool mModified = false;
  bool mClearing = false;
  bool mDestroying = false;
  std::vector<TCopyPair> mCopyMap;  // in recording order
  // The copy map sorted by source link, rebuilt when the map has grown.
  mutable std::vector<TCopyPair> mSortedCopyMap;
  mutable bool mSortedCopyMapValid = true;
  bool mMergeRemapping = false;
  int32_t mProjectType = -1;
  TPellucineObject* mGameObject = nullptr;
  TTypeGroup* mGameTypeGroup = nullptr;
};

// Process-wide: set once by the player's start-up, before any database
// exists. New objects then keep an empty name and no link table is kept.
void SetRuntimeModeSwitch(bool on);
bool GetRuntimeModeSwitch();
