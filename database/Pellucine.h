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
class TPellucineObject;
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
  TPellucineObject* mGameObject = nullptr;
  TTypeGroup* mGameTypeGroup = nullptr;
};

// Process-wide: set once by the player's start-up, before any database
// exists. New objects then keep an empty name and no link table is kept.
void SetRuntimeModeSwitch(bool on);
bool GetRuntimeModeSwitch();
