// TPellucine: the root of one object database. It owns the tables (by table
// index and in registration order), the single object of the Game table and
// its type group, the empty object and the any-object, the table names, the
// database-wide field map, the link index of plain references and the
// pending parent records of a load. Every lookup that starts from a TLink or
// a table index goes through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/internal/FieldMap.h"
#include "database/Link.h"
#include "database/internal/LinkIndex.h"
#include "database/Modes.h"
#include "database/internal/WStringIntMap.h"

class EventHandler;
class TCompactString;
class THGameControl;
class TPelObjRef;
class TPellucineObject;
class TPellucineObjectList;
class TTable;
class TTypeGroup;

// A child's owner, recorded by the readers and applied after a load.
struct TPendingParent {
  TLink parent;
  TLink child;
  int16_t fieldId = -1;
  // Given to the child as the load made it (see GiveParentAsMade).
  bool given = false;
};

class TPellucine {
 public:
  // Takes ownership of the Game table's type group.
  TPellucine(std::unique_ptr<TTypeGroup> gameTypeGroup, int32_t dataVersion);
  // Clears, then deletes the tables before the special objects.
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
  const std::u16string& GetProjectPath() const { return mProjectPath; }
  void SetProjectPath(const std::u16string& path) { mProjectPath = path; }
  const std::u16string& GetFileName() const { return mFileName; }
  void SetFileName(const std::u16string& name) { mFileName = name; }
  bool HasFileName() const { return !mFileName.empty(); }

  bool IsModified() const { return mModified; }
  void SetModified(bool modified) { mModified = modified; }
  // Objects skip link-table work while the database is clearing.
  bool IsClearing() const { return mClearing; }
  bool IsDestroying() const { return mDestroying; }

  // ---- tables ----
  // Appends `count` empty table slots (and name-record slots).
  void ReserveTables(int32_t count);
  // Registers a table in a reserved slot; the table takes the type group.
  // False (with an error) when the slot is taken or was never reserved.
  bool AddTable(int32_t nameId, int32_t tableIndex, const std::u16string& enumName,
                const std::u16string& singularName, const std::u16string& pluralName,
                std::unique_ptr<TTypeGroup> group, int32_t activeLinkField, uint8_t flag);
  const std::vector<TTable*>& GetRegisteredTables() const { return mTablesInOrder; }
  std::vector<TTable*>::const_iterator RegisteredTablesBegin() const { return mTablesInOrder.begin(); }
  std::vector<TTable*>::const_iterator RegisteredTablesEnd() const { return mTablesInOrder.end(); }
  int32_t GetTableCount() const { return static_cast<int32_t>(mTables.size()); }
  // Null for an index out of range (the Game's -1 included) or a free slot.
  TTable* GetTableByIndex(int32_t tableIndex) const {
    return tableIndex >= 0 && tableIndex < static_cast<int32_t>(mTables.size())
               ? mTables[static_cast<size_t>(tableIndex)].get()
               : nullptr;
  }
  bool GetTable(int32_t tableIndex, TTable*& out) const;
  bool GetTableAt(int32_t tableIndex, TTable*& out) const { return GetTable(tableIndex, out); }
  // Every object of a table; false for an index out of range.
  bool GetAllObjects(int32_t tableIndex, TPellucineObjectList& out, bool sort) const;
  int32_t GetObjectCount(int32_t tableIndex) const;  // -1 out of range
  int64_t GetMemorySize(int32_t tableIndex) const;   // -1 out of range
  // Stores the table's name id; error and null for an index out of range.
  TTypeGroup* GetTypeGroup(int32_t tableIndex, int32_t& nameId) const;
  // -1 the Game group; outside -1..43 a shared group without fields.
  TTypeGroup* GetTableTypeGroup(int32_t tableIndex) const;
  // Table index by name; -1 for the Game, -2 (warning when asked) unknown.
  int32_t GetTableIndexByNameId(int32_t nameId, bool warn) const;
  int32_t GetTableIndexByPluralName(const std::u16string& name, bool warn) const;
  int32_t GetTableIndexBySingularName(const std::u16string& name, bool warn) const;
  int32_t GetTableIndexByEnumName(const std::u16string& name, bool warn) const;
  // UTF-8 names; "Game"/"eGame" for -1, an empty text (warning when asked)
  // for an index without table.
  const std::string& GetTablePluralName(int32_t tableIndex, bool warn) const;
  const std::string& GetTableSingularName(int32_t tableIndex, bool warn) const;
  const std::string& GetTableEnumName(int32_t tableIndex, bool warn) const;

  // Resets the Game object and deletes every object of every table; the
  // registrations, schema and special objects stay.
  void Clear();
  void ClearAll() { Clear(); }
  // Creates the Game object when there is none, clears, forgets the project
  // file name and the modified state.
  bool ResetToEmptyGame();

  // ---- loading (LoadGame.cpp) ----
  // Project data through the installed reader, upgraded to the current
  // version with the schema rebuilt for it; see LoadGameData.
  [[nodiscard]] bool LoadGame(const std::u16string& path, const std::u16string& password, int32_t loadMode,
                bool changeDirectory, THGameControl* gameControl, EventHandler* listener);
  // A savegame's data part, upgraded; see LoadSavegameFile.
  [[nodiscard]] bool LoadSavegameData(const std::u16string& keyOrPath, const std::u16string& password,
                                      int32_t* version = nullptr);
  // Start values of the fields later savegame versions added; true.
  bool UpgradeSavegameData(int32_t version);
  void RecreateExternalFields();
  void FreeAllExternalFields();

  // ---- objects ----
  TTypeGroup* GetGameTypeGroup() const { return mGameTypeGroup.get(); }
  TPellucineObject* GetGameObject() const { return mGameObject; }
  // Creates the Game object (id 1, order 1, table -1) when there is none.
  TPellucineObject* CreateGameObject();
  TPellucineObject* GetEmptyObjectPointer() const { return mEmptyObject; }
  TPellucineObject* GetAnyObjectPointer() const { return mAnyObject; }
  TPelObjRef GetGame() const;
  TPelObjRef GetEmptyObject() const;
  TPelObjRef GetAnyObject() const;

  // The object a link names: the Game object for its link, else by id in
  // the link's table; null otherwise.
  TPellucineObject* GetObject(const TLink& link) const;
  // Like GetObject into a handle; a missing table object warns when
  // `report` is set.
  bool ResolveLink(const TLink& link, TPelObjRef& out, bool report) const;
  bool FindObjectByName(const std::u16string& name, int32_t tableIndex, TPelObjRef& out) const;
  // A new object of a table, under `parent` (may be null) in its field
  // `parentField`. Null handle for an index out of range.
  TPelObjRef CreateObject(int32_t tableIndex, const TPelObjRef& parent, int32_t parentField,
                          bool notify);
  // An active object tied to the data object of the handle.
  TPelObjRef CreateActiveObject(int32_t tableIndex, const TPelObjRef& dataObject);
  TPelObjRef GetActiveObject(int32_t tableIndex, const TLink& dataLink) const;
  // Moves the object among its siblings.
  bool MoveObject(const TPelObjRef& object, EMoveKind kind);

  // Deletes an object with its subtree: through its owner when it has one,
  // else as a tree. False for the empty object and while clearing.
  bool DeleteObject(TPellucineObject* object, bool notify, bool release);
  // Deletes the object's children first, then removes it from its table.
  bool DeleteObjectTree(TPellucineObject* object, bool release);
  bool DeleteOwnedObjects(TPellucineObject* object, bool release) {
    return DeleteObjectTree(object, release);
  }
  // Deletes the target of a child link value; false for anything else.
  bool DeleteLinkedChild(const TLinkValue& value);
  // Takes the handle's object out of its table.
  bool RemoveObject(const TPelObjRef& object);

  // ---- link index ----
  // While the run-time mode switch is set nothing is recorded and removing
  // answers success.
  void AddLink(const TLink& from, const TLink& to, int32_t fieldId, bool keepSorted);
  bool RemoveLink(const TLink& from, const TLink& to, int32_t fieldId);
  // Appends every record whose target is `to`, in index order.
  void GetReferrers(const TLink& to, std::vector<TLinkRecord>& out) const;
  // Sorts the whole index after a load; it counts as sorted again.
  void SortLinkTable() { mLinkIndex.Sort(); }
  void SortLinks() { SortLinkTable(); }
  // Records added from now on (by a load) are appended unsorted.
  void BeginUnsortedLinks() { mLinkIndex.BeginUnsorted(); }
  const std::vector<TLinkRecord>& GetLinkTable() const { return mLinkIndex.GetRecords(); }
  // The records before this count are sorted, the rest were appended by a
  // load. -1: all sorted.
  void SetSortedLinkCount(int32_t count) { mLinkIndex.SetSortedCount(count); }
  int32_t GetSortedLinkCount() const { return mLinkIndex.GetSortedCount(); }

  // ---- parent records of a load ----
  void AddPendingParent(const TLink& parent, const TLink& child, int32_t fieldId);
  void AddParentRecord(const TLink& parent, const TLink& child, int32_t fieldId) {
    AddPendingParent(parent, child, fieldId);
  }
  // Each recorded child takes its parent link and field; children that are
  // not found are skipped. Empties the records.
  void ApplyPendingParents();
  void SetupParents() { ApplyPendingParents(); }
  const std::vector<TPendingParent>& GetPendingParents() const { return mPendingParents; }
  // Applied after the load, the records meet their children cold again. A
  // reader that makes a table's objects may instead give each object, as it
  // makes it, the parent of the last record naming it among those pending
  // when the table began: BeginParentsOf(table) before the table's objects,
  // GiveParentAsMade for each object it made (ids in ascending order go in
  // step; others search). Those records are marked given, and passed over
  // by ApplyPendingParents; later records for the same children still apply
  // after them. A load that fails calls TakeBackGivenParents, which leaves
  // those objects without a parent and the records as they were recorded.
  void BeginParentsOf(int32_t tableIndex);
  void GiveParentAsMade(TPellucineObject& object);
  void TakeBackGivenParents();

  // A data object going away: holders of plain links to it lose them.
  void ForgetReferencesTo(TPellucineObject& object);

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
  // Whether `database` is a database that has not been destroyed.
  static bool IsAlive(const TPellucine* database);

 protected:
  void SetClearing(bool clearing) { mClearing = clearing; }

 private:
  struct TTableNames;
  const TTableNames* GetNames(int32_t tableIndex, bool warn) const;
  void ForgetParentsOfTables();

  TFieldMap mFieldMap;
  int32_t mInstanceNumber = 0;
  int32_t mDataVersion = 0;
  int32_t mSchemaVersion = 0;
  int32_t mRevision = -1;
  std::u16string mProjectPath;
  std::vector<TPendingParent> mPendingParents;
  // Parents given as made: the pending records sorted into their children's
  // tables up to mParentsSorted, as {child id, record}; those of the table
  // being made, by child id, and the next to meet.
  struct TParentOf {
    int32_t childId;
    uint32_t record;
  };
  size_t mParentsSorted = 0;
  std::vector<std::vector<TParentOf>> mParentsByTable;
  std::vector<TParentOf> mParentsOfTable;
  size_t mNextParentOf = 0;
  TLinkIndex mLinkIndex;
  std::u16string mFileName;
  bool mModified = false;
  bool mClearing = false;
  bool mDestroying = false;
  std::vector<std::unique_ptr<TTable>> mTables;  // by table index
  std::vector<TTable*> mTablesInOrder;            // registration order
  // The UTF-8 names per table index.
  struct TTableNames {
    std::string enumName;
    std::string singularName;
    std::string pluralName;
  };
  std::vector<std::unique_ptr<TTableNames>> mTableNames;
  TWStringIntMap mEnumNames;
  TWStringIntMap mSingularNames;
  TWStringIntMap mPluralNames;
  std::unique_ptr<TTypeGroup> mEmptyTypeGroup;
  TPellucineObject* mEmptyObject = nullptr;
  TPellucineObject* mAnyObject = nullptr;
  std::vector<TCopyPair> mCopyMap;  // in recording order
  // The copy map sorted by source link, rebuilt when the map has grown.
  mutable std::vector<TCopyPair> mSortedCopyMap;
  mutable bool mSortedCopyMapValid = true;
  bool mMergeRemapping = false;
  int32_t mProjectType = -1;
  TPellucineObject* mGameObject = nullptr;
  std::unique_ptr<TTypeGroup> mGameTypeGroup;
};

// Process-wide: set once by the player's start-up, before any database
// exists. New objects then keep an empty name and no link table is kept.
void SetRuntimeModeSwitch(bool on);
bool GetRuntimeModeSwitch();
inline void SetDatabaseRuntimeFlag(bool on) { SetRuntimeModeSwitch(on); }
// Called once by the application at shutdown: the process-wide state of the object database goes back to its
// start (the run-time switch off, no current text or speech language). The
// databases themselves clean up after themselves.
void ReleaseDatabaseGlobals();
