/*
 * Holds one project's data objects: tables reached by index or name, the Game object beside them,
 * and an index of plain links that tells who refers to an object. Table slots are reserved first
 * and filled by AddTable. Deleting an owned object goes through its owner's RemoveLinkValue into
 * DeleteObjectTree, which deletes the children, takes the object out of its table and empties it.
 * While loading, parents are noted as pending, then given to objects as they are made or applied
 * together at the end. A registry shared by the process tracks live databases and the switch that
 * stops link index upkeep.
 */
#include "database/Pellucine.h"

#include <algorithm>

#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/Texts.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {

// The process's databases: the ones alive, so that an object that outlives
// its database can tell (it then leaves the dead database's structures
// alone), their count (a database stops counting when its destruction
// starts), the number the next one gets, and the run-time mode switch they
// all follow. Never destroyed: handles in static storage may be released
// after it.
struct TDatabaseRegistry {
  std::vector<const TPellucine*> live;
  int32_t liveCount = 0;
  int32_t nextInstanceNumber = 1;
  bool runtimeModeSwitch = false;
};
TDatabaseRegistry& Databases() {
  static auto* const registry = new TDatabaseRegistry();
  return *registry;
}
std::vector<const TPellucine*>& LiveDatabases() { return Databases().live; }

// The table name getters return references, so their fixed answers have to live in static strings.
const std::string& NoName() {
  static const std::string name;
  return name;
}
const std::string& GameName() {
  static const std::string name("Game");
  return name;
}
const std::string& GameEnumName() {
  static const std::string name("eGame");
  return name;
}

}  // namespace

// Acts on all databases at once. Turning it on does not empty the link indexes: records made
// earlier stay, and from then on AddLink and RemoveLink leave them alone.
void SetRuntimeModeSwitch(bool on) { Databases().runtimeModeSwitch = on; }

// Resets the switch and the two language ids. The list of live databases, their count and the next
// instance number stay as they are.
void ReleaseDatabaseGlobals() {
  Databases().runtimeModeSwitch = false;
  SetCurrentTextLanguageId(-1);
  SetSpeechLanguageId(-1);
}
bool GetRuntimeModeSwitch() { return Databases().runtimeModeSwitch; }

int32_t TPellucine::GetLiveDatabaseCount() { return Databases().liveCount; }

// Compares addresses without following the pointer, so it may be asked about a database that is
// already destroyed.
bool TPellucine::IsAlive(const TPellucine* database) {
  if (!database) return false;
  const auto& live = LiveDatabases();
  return std::find(live.begin(), live.end(), database) != live.end();
}

TPellucine::TPellucine(std::unique_ptr<TTypeGroup> gameTypeGroup, int32_t dataVersion)
    : mDataVersion(dataVersion),
      mEnumNames(128),
      mSingularNames(128),
      mPluralNames(128),
      mGameTypeGroup(std::move(gameTypeGroup)) {
  // Registered before the special objects are created below, so IsAlive already holds for this
  // database while they are made.
  TDatabaseRegistry& databases = Databases();
  ++databases.liveCount;
  databases.live.push_back(this);
  mInstanceNumber = databases.nextInstanceNumber++;
  if (mGameTypeGroup) mGameTypeGroup->SetDatabase(this);
  // The empty object and the any object share this group. The Game object is not made here but by
  // CreateGameObject.
  mEmptyTypeGroup = std::make_unique<TTypeGroup>(this, -1, 44, -1, -1);
  mEmptyObject = TPellucineObject::Create(-1, -1, -1, this, mEmptyTypeGroup.get());
  mAnyObject = TPellucineObject::CreateBare(true, this, mEmptyTypeGroup.get());
}

// Takes things down in order of dependence: contents, tables, special objects, type groups. The
// count drops at the start, but the entry in the live list goes last, so objects dying in between
// still find their database alive.
TPellucine::~TPellucine() {
  --Databases().liveCount;
  mDestroying = true;
  Clear();
  mClearing = true;  // stays set: dying objects do no link-table work
  mTables.clear();
  mTablesInOrder.clear();
  mTableNames.clear();
  // Passing false for removeFromDatabase also gets the Game object past the check in Delete that
  // refuses it. Each call gives up the database's reference; handles held elsewhere then see an
  // emptied object.
  for (TPellucineObject** special : {&mGameObject, &mEmptyObject, &mAnyObject}) {
    if (*special) (*special)->Delete(false, false, false);
    *special = nullptr;
  }
  // The groups go after the objects, because emptying an object destroys its values while its type
  // group is still needed.
  mGameTypeGroup.reset();
  mEmptyTypeGroup.reset();
  auto& live = LiveDatabases();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// ---- tables ---------------------------------------------------------------------

void TPellucine::ReserveTables(int32_t count) {
  if (count <= 0) return;
  // Adds empty slots behind the existing ones, so calls add up: 10 and then 5 on a new database
  // make indexes 0 to 14 valid for AddTable. mTableNames is kept at the same length.
  mTables.resize(mTables.size() + static_cast<size_t>(count));
  mTableNames.resize(mTables.size());
  mTablesInOrder.reserve(mTablesInOrder.size() + static_cast<size_t>(count));
}

// Fills a reserved slot once; an index out of range or already taken is logged and refused, and
// the group passed in is then destroyed with the parameter. mTables owns the table and is ordered
// by index, while mTablesInOrder borrows it and keeps the order of adding, which Clear follows.
bool TPellucine::AddTable(int32_t nameId, int32_t tableIndex, const std::u16string& enumName,
                          const std::u16string& singularName, const std::u16string& pluralName,
                          std::unique_ptr<TTypeGroup> group, int32_t activeLinkField, uint8_t flag) {
  if (tableIndex < 0 || tableIndex >= static_cast<int32_t>(mTables.size())) {
    PEL_LOG_ERROR(u"TPellucine::AddTable: table '%s' (id: %d) has no reserved slot", enumName.c_str(),
                  tableIndex);
    return false;
  }
  if (mTables[static_cast<size_t>(tableIndex)]) {
    PEL_LOG_ERROR(u"TPellucine::AddTable: table '%s' (id: %d) already exists", enumName.c_str(),
                  tableIndex);
    return false;
  }
  if (group) group->SetDatabase(this);
  auto& table = mTables[static_cast<size_t>(tableIndex)];
  table = std::make_unique<TTable>(this, nameId, tableIndex, enumName, std::move(group), activeLinkField, flag);
  mTablesInOrder.push_back(table.get());
  mEnumNames.Set(enumName, tableIndex);
  mSingularNames.Set(singularName, tableIndex);
  mPluralNames.Set(pluralName, tableIndex);
  // The maps find an index by UTF-16 name; these UTF-8 copies serve the other direction, from
  // index to name.
  auto names = std::make_unique<TTableNames>();
  names->enumName = ToUtf8(enumName);
  names->singularName = ToUtf8(singularName);
  names->pluralName = ToUtf8(pluralName);
  mTableNames[static_cast<size_t>(tableIndex)] = std::move(names);
  return true;
}

// True means that the index is in range. A slot that is reserved but not filled gives true with a
// null table, so test out as well; out of range, out keeps its old value.
bool TPellucine::GetTable(int32_t tableIndex, TTable*& out) const {
  if (tableIndex < 0 || tableIndex >= static_cast<int32_t>(mTables.size())) return false;
  out = mTables[static_cast<size_t>(tableIndex)].get();
  return true;
}

bool TPellucine::GetAllObjects(int32_t tableIndex, TPellucineObjectList& out, bool sort) const {
  TTable* table = GetTableByIndex(tableIndex);
  return table && table->GetAllObjects(out, sort);
}

// Returns -1 for a missing table, which tells it apart from a table without objects.
int32_t TPellucine::GetObjectCount(int32_t tableIndex) const {
  TTable* table = GetTableByIndex(tableIndex);
  return table ? table->GetObjectCount() : -1;
}

int64_t TPellucine::GetMemorySize(int32_t tableIndex) const {
  TTable* table = GetTableByIndex(tableIndex);
  return table ? table->GetMemorySize() : -1;
}

// On failure nameId is left unwritten, so look at the returned group first.
TTypeGroup* TPellucine::GetTypeGroup(int32_t tableIndex, int32_t& nameId) const {
  TTable* table = GetTableByIndex(tableIndex);
  if (!table) {
    PEL_LOG_ERROR(u"catastrophic error TPellucine::GetTypeGroup");
    return nullptr;
  }
  return table->GetNameIdAndTypeGroup(nameId);
}

TTypeGroup* TPellucine::GetTableTypeGroup(int32_t tableIndex) const {
  // Index -1 stands for the Game object, which belongs to no table.
  if (tableIndex == -1) return mGameTypeGroup.get();
  TTable* table = GetTableByIndex(tableIndex);
  if (table) return table->GetTypeGroup();
  // Indexes without a table get a group that has no fields.
  static TTypeGroup* const empty = new TTypeGroup(nullptr, -1, -2, -1, -1);
  return empty;
}

// Goes through the tables one by one. An unknown id gives -2, because -1 already means the Game
// object in the lookups by name.
int32_t TPellucine::GetTableIndexByNameId(int32_t nameId, bool warn) const {
  for (const auto& table : mTables)
    if (table && table->GetNameId() == nameId) return table->GetIndex();
  if (warn) PEL_LOG_WARNING(u"Invalid table description: %d", nameId);
  return -2;
}

namespace {

// The Game object is in none of the maps, so its name is tested first and gives -1. An unknown
// name gives -2. The enum lookup passes eGame and the other two pass Game.
int32_t LookUpName(const TWStringIntMap& map, const std::u16string& name, const char16_t* game,
                   bool warn, const char16_t* warning) {
  if (name == game) return -1;
  int32_t index;
  if (map.Find(name, index)) return index;
  if (warn) PEL_LOG_WARNING(warning, name.c_str());
  return -2;
}

}  // namespace

int32_t TPellucine::GetTableIndexByPluralName(const std::u16string& name, bool warn) const {
  return LookUpName(mPluralNames, name, u"Game", warn, u"Invalid table name (plural): %s");
}

int32_t TPellucine::GetTableIndexBySingularName(const std::u16string& name, bool warn) const {
  return LookUpName(mSingularNames, name, u"Game", warn, u"Invalid table name (singular): %s");
}

int32_t TPellucine::GetTableIndexByEnumName(const std::u16string& name, bool warn) const {
  return LookUpName(mEnumNames, name, u"eGame", warn, u"Invalid table name (pel): %s");
}

// Gives null both for an index out of range and for a reserved slot that AddTable has not filled.
const TPellucine::TTableNames* TPellucine::GetNames(int32_t tableIndex, bool warn) const {
  if (tableIndex >= 0 && tableIndex < static_cast<int32_t>(mTableNames.size()) &&
      mTableNames[static_cast<size_t>(tableIndex)])
    return mTableNames[static_cast<size_t>(tableIndex)].get();
  if (warn) PEL_LOG_WARNING(u"Invalid identifier: %d", tableIndex);
  return nullptr;
}

// Index -1 is answered before GetNames, which would warn about it. An unknown index gives an empty
// string; the reference to a table's name holds as long as the database does.
const std::string& TPellucine::GetTablePluralName(int32_t tableIndex, bool warn) const {
  if (tableIndex == -1) return GameName();
  const TTableNames* names = GetNames(tableIndex, warn);
  return names ? names->pluralName : NoName();
}

const std::string& TPellucine::GetTableSingularName(int32_t tableIndex, bool warn) const {
  if (tableIndex == -1) return GameName();
  const TTableNames* names = GetNames(tableIndex, warn);
  return names ? names->singularName : NoName();
}

const std::string& TPellucine::GetTableEnumName(int32_t tableIndex, bool warn) const {
  if (tableIndex == -1) return GameEnumName();
  const TTableNames* names = GetNames(tableIndex, warn);
  return names ? names->enumName : NoName();
}

// Removes the contents but keeps the tables and the Game object, whose fields go back to their
// defaults. While mClearing is set, DeleteObject refuses to work and emptied objects skip their
// referrers, since the whole link index is dropped at the end.
void TPellucine::Clear() {
  mClearing = true;
  if (mGameObject && mGameObject->GetTypeGroup()) {
    // ResetFields walks the stored fields, so they are collected anew just before it.
    mGameObject->GetTypeGroup()->CollectStoredFields(false, false, false);
    mGameObject->ResetFields();
  }
  for (TTable* table : mTablesInOrder) {
    if (!table->GetTypeGroup()) continue;
    table->GetTypeGroup()->CollectStoredFields(false, false, false);
    table->Clear();
  }
  mLinkIndex.Clear();
  // The flag is taken back here, which is why the destructor has to set it again after calling
  // Clear.
  mClearing = false;
}

// The Game object is created first, so that Clear has one to reset. mModified is put back last, so
// whatever the clearing did to it does not count as a change.
bool TPellucine::ResetToEmptyGame() {
  CreateGameObject();
  Clear();
  mProjectPath.clear();
  mModified = false;
  return true;
}

// The Game object is in no table and needs its own call, here and in FreeAllExternalFields.
void TPellucine::RecreateExternalFields() {
  if (mGameObject) mGameObject->AllocExternalFields();
  for (TTable* table : mTablesInOrder) table->RecreateExternalFields();
}

void TPellucine::FreeAllExternalFields() {
  if (mGameObject) mGameObject->FreeExternalFields();
  for (TTable* table : mTablesInOrder) table->FreeExternalFields();
}

// ---- objects --------------------------------------------------------------------

TPellucineObject* TPellucine::CreateGameObject() {
  // Made at most once; later calls return the same object, which the database holds until its
  // destructor.
  if (!mGameObject) mGameObject = TPellucineObject::Create(1, 1, -1, this, mGameTypeGroup.get());
  return mGameObject;
}

TPelObjRef TPellucine::GetGame() const { return TPelObjRef::FromPointer(mGameObject); }
TPelObjRef TPellucine::GetEmptyObject() const { return TPelObjRef::FromPointer(mEmptyObject); }
TPelObjRef TPellucine::GetAnyObject() const { return TPelObjRef::FromPointer(mAnyObject); }

// The Game object is compared first because no table would find it. Returns null when the table or
// the object is missing.
TPellucineObject* TPellucine::GetObject(const TLink& link) const {
  if (mGameObject && link.IsEqual(mGameObject->GetIdLink())) return mGameObject;
  TTable* table = GetTableByIndex(link.tableIndex);
  return table ? table->FindById(link) : nullptr;
}

// The same search as GetObject, but it fills a handle and can report a link that leads nowhere.
bool TPellucine::ResolveLink(const TLink& link, TPelObjRef& out, bool report) const {
  if (mGameObject && link.IsEqual(mGameObject->GetIdLink())) {
    out.Assign(mGameObject);
    return true;
  }
  TTable* table = GetTableByIndex(link.tableIndex);
  return table && table->GetObjectById(link, out, !report);
}

bool TPellucine::FindObjectByName(const std::u16string& name, int32_t tableIndex, TPelObjRef& out) const {
  TTable* table = GetTableByIndex(tableIndex);
  return table && table->FindByName(name, out);
}

TPelObjRef TPellucine::CreateObject(int32_t tableIndex, const TPelObjRef& parent, int32_t parentField,
                                    bool notify) {
  TTable* table = GetTableByIndex(tableIndex);
  if (!table) return TPelObjRef();
  mModified = true;
  return TPelObjRef::FromPointer(table->CreateObject(parent.Get(), parentField, true, notify));
}

// Unlike CreateObject, this does not set mModified itself.
TPelObjRef TPellucine::CreateActiveObject(int32_t tableIndex, const TPelObjRef& dataObject) {
  TTable* table = GetTableByIndex(tableIndex);
  if (!table) return TPelObjRef();
  return TPelObjRef::FromPointer(table->CreateActiveObject(dataObject.GetIdLink()));
}

TPelObjRef TPellucine::GetActiveObject(int32_t tableIndex, const TLink& dataLink) const {
  TTable* table = GetTableByIndex(tableIndex);
  return table ? TPelObjRef::FromPointer(table->GetActiveObject(dataLink)) : TPelObjRef();
}

// Refuses an object without a parent, and sets mModified after the table reports that the object
// really moved.
bool TPellucine::MoveObject(const TPelObjRef& object, EMoveKind kind) {
  if (object.IsEmpty() || object.GetParent().IsEmpty()) return false;
  TTable* table = GetTableByIndex(object.GetIdLink().tableIndex);
  if (!table) return false;
  bool moved;
  switch (kind) {
    case EMoveKind::Up: moved = table->MoveUp(object.Get()); break;
    case EMoveKind::Down: moved = table->MoveDown(object.Get()); break;
    case EMoveKind::ToStart: moved = table->MoveToStart(object.Get()); break;
    case EMoveKind::ToEnd: moved = table->MoveToEnd(object.Get()); break;
    default: return false;
  }
  if (!moved) return false;
  mModified = true;
  return true;
}

// Works in two ways. When the parent's field holds the object, the parent removes its entry, and
// RemoveLinkValue then calls DeleteObjectTree; otherwise DeleteObjectTree is called directly.
// notify counts in the first way alone. Nothing is deleted while the database is being cleared.
bool TPellucine::DeleteObject(TPellucineObject* object, bool notify, bool release) {
  if (!object || object->IsEmpty() || mClearing) return false;
  mModified = true;
  TPellucineObject* parent = GetObject(object->GetParentLink());
  // Only an owner that really holds the object removes it; a stale parent
  // link must not clear (and delete) whatever that field holds now.
  if (parent && !parent->IsEmpty() && parent->LinksTo(object->GetParentField(), *object))
    return parent->RemoveLinkValue(object->GetParentField(), object->GetIdLink(), notify, release);
  if (!GetTableByIndex(object->GetTableIndex())) return false;
  return DeleteObjectTree(object, release);
}

// Deletes children first, then the object itself. It does not touch the parent's field, so a
// caller has to clear that entry beforehand, as RemoveLinkValue does. With release false the
// object leaves its table but is not emptied here, while its children are still fully deleted.
bool TPellucine::DeleteObjectTree(TPellucineObject* object, bool release) {
  if (!object) return false;
  TTable* table = GetTableByIndex(object->GetTableIndex());
  if (!table) return false;
  // Kept alive until it is emptied below, whoever else lets go of it.
  TRefPtr<TPellucineObject> keepAlive(object);
  if (TTypeGroup* group = object->GetTypeGroup()) {
    for (const auto& d : group->GetFields()) {
      const int32_t kind = d->GetKind();
      if (kind == eFieldLink) {
        // A copy, because deleting the child clears this very slot.
        const TLinkValue value = AsLinkValue(object->GetFieldAddress(*d));
        if (value.IsChild() && !value.IsEmpty())
          if (TPellucineObject* child = GetObject(value.link)) DeleteObject(child, false, true);
      } else if (kind == eFieldLinkList) {
        // Each deletion erases its entry from this very list: scan again.
        for (bool again = true; again;) {
          // Another scan follows only after a successful deletion, so a child that cannot be
          // deleted does not keep the loop going. Three children take four scans, the last of
          // which finds nothing to delete.
          again = false;
          const TLinkList& list = AsLinkListValue(object->GetFieldAddress(*d));
          for (size_t i = 0; i < list.size(); ++i) {
            // Copied for the same reason as above: the deletion erases the entry from the list.
            const TLinkValue value = list[i];
            if (!value.IsChild() || value.IsEmpty()) continue;
            TPellucineObject* child = GetObject(value.link);
            if (child && DeleteObject(child, false, true)) {
              again = true;
              break;
            }
          }
        }
      }
    }
  }
  const bool removed = table->RemoveObject(object, release);
  // A removed object leaves the database for good: handles that still hold
  // it see an empty object, and links to it go now, not when the last
  // handle lets go.
  if (removed && release) keepAlive.Detach()->Delete(false, false, true);  // gives up the kept reference
  return removed;
}

// Goes through DeleteObject, so the owner's entry disappears together with the child.
bool TPellucine::DeleteLinkedChild(const TLinkValue& value) {
  if (!value.IsChild() || value.IsEmpty()) return false;
  TPellucineObject* child = GetObject(value.link);
  return child && DeleteObject(child, false, true);
}

// The object found by id must be the very one the handle holds; a handle whose id now leads to
// another object is refused. Children and the owner's entry are not handled here.
bool TPellucine::RemoveObject(const TPelObjRef& object) {
  TTable* table = GetTableByIndex(object.GetIdLink().tableIndex);
  TPellucineObject* found = table ? table->FindById(object.GetIdLink()) : nullptr;
  return found && found == object.Get() && table->RemoveObject(found, true);
}

// ---- link index -----------------------------------------------------------------

void TPellucine::AddLink(const TLink& from, const TLink& to, int32_t fieldId, bool keepSorted) {
  // Readers write link values straight into their slots and report them
  // here, so an active table learns of every new active link.
  if (TTable* table = GetTableByIndex(from.tableIndex)) table->NoteLinkFieldChanged(fieldId);
  // Comes after the table has been told, so tables keep learning of new links even when the index
  // is switched off.
  if (Databases().runtimeModeSwitch) return;
  mLinkIndex.Add(TLinkRecord{from, to, fieldId}, keepSorted);
}

// In run-time mode it reports success without removing anything. Otherwise source, target and
// field together name the record, so a caller passes the link the field held before the change.
bool TPellucine::RemoveLink(const TLink& from, const TLink& to, int32_t fieldId) {
  if (Databases().runtimeModeSwitch) return true;
  return mLinkIndex.Remove(TLinkRecord{from, to, fieldId});
}

// Appends to out, so a caller that wants just these records passes an empty vector.
void TPellucine::GetReferrers(const TLink& to, std::vector<TLinkRecord>& out) const {
  mLinkIndex.AppendReferrers(to, out);
}

// Stores links and not pointers, so neither object has to exist yet. The field id is narrowed to
// 16 bits and must fit. A child may be recorded more than once; the last record wins.
void TPellucine::AddPendingParent(const TLink& parent, const TLink& child, int32_t fieldId) {
  mPendingParents.push_back({parent, child, static_cast<int16_t>(fieldId)});
}

void TPellucine::ApplyPendingParents() {
  // The children are a whole project's objects, far outside the caches:
  // each is asked for a few records ahead.
  constexpr size_t kAhead = 8;
  const size_t count = mPendingParents.size();
  for (size_t i = 0; i < count; ++i) {
    const TPendingParent& record = mPendingParents[i];
    // Skips what GiveParentAsMade has already handed over. The others are applied in the order
    // they were added, so a later record for the same child overrides an earlier one.
    if (record.given) continue;
    // With 10 records, the rounds for records 0 and 1 ask for the children of 8 and 9; the
    // remaining rounds have nothing further ahead.
    if (i + kAhead < count && !mPendingParents[i + kAhead].given) {
      const TLink& ahead = mPendingParents[i + kAhead].child;
      if (const TTable* table = GetTableByIndex(ahead.tableIndex)) table->PrefetchById(ahead.objectId);
    }
    TPellucineObject* child = nullptr;
    if (mGameObject && record.child.IsEqual(mGameObject->GetIdLink()))
      child = mGameObject;
    else if (TTable* table = GetTableByIndex(record.child.tableIndex))
      child = table->FindById(record.child);
    if (!child) continue;
    child->SetParentLink(record.parent);
    child->SetParentField(record.fieldId);
  }
  // The tables' lists refer to these records by number, so they are forgotten along with them.
  mPendingParents.clear();
  mPendingParents.shrink_to_fit();
  ForgetParentsOfTables();
}

// Leaves the pending records themselves in place. With mParentsSorted back at 0, the next
// BeginParentsOf sorts them into tables from the first one again.
void TPellucine::ForgetParentsOfTables() {
  mParentsSorted = 0;
  mParentsByTable.clear();
  mParentsByTable.shrink_to_fit();
  mParentsOfTable.clear();
  mParentsOfTable.shrink_to_fit();
  mNextParentOf = 0;
}

// Call this before making the objects of one table; GiveParentAsMade then reads the list prepared
// here. Records added later for the same table wait for another call or for ApplyPendingParents.
void TPellucine::BeginParentsOf(int32_t tableIndex) {
  const size_t tables = mTables.size();
  if (mParentsByTable.size() < tables) mParentsByTable.resize(tables);
  std::vector<TParentOf>* const byTable = mParentsByTable.data();
  const TPendingParent* const records = mPendingParents.data();
  const size_t count = mPendingParents.size();
  // Starts where the last call stopped: after 100 records and 40 new ones, this pass looks at 100
  // to 139.
  for (size_t i = mParentsSorted; i < count; ++i) {
    const TPendingParent& record = records[i];
    // Only children in a table the load can make; the Game object is none.
    const size_t table = static_cast<uint32_t>(record.child.tableIndex);
    // The index was converted to unsigned, so a negative one such as -1 becomes 4294967295 and
    // fails the range test as well.
    if (record.given || table >= tables || !mTables[table]) continue;
    byTable[table].push_back({record.child.objectId, static_cast<uint32_t>(i)});
  }
  mParentsSorted = count;
  mParentsOfTable.clear();
  mNextParentOf = 0;
  if (!GetTableByIndex(tableIndex)) return;
  // The swap empties the table's own list, so a record is not taken a second time by a later call
  // for that table.
  mParentsOfTable.swap(mParentsByTable[static_cast<size_t>(tableIndex)]);
  // In record order; sorted by child id, keeping that order among the
  // records of one child (the last of them wins).
  const auto byChild = [](const TParentOf& a, const TParentOf& b) { return a.childId < b.childId; };
  if (!std::is_sorted(mParentsOfTable.begin(), mParentsOfTable.end(), byChild))
    std::stable_sort(mParentsOfTable.begin(), mParentsOfTable.end(), byChild);
}

// Meant for objects made in rising id order, where each call is a short step and no search. With
// child ids 3, 3, 7, object 3 takes the second record and moves on to entry 2; object 5 is a miss
// in step, as it lies between 3 and 7; object 7 then matches at once. An object without a record
// keeps its parent as it is.
void TPellucine::GiveParentAsMade(TPellucineObject& object) {
  const int32_t id = object.GetObjectId();
  const std::vector<TParentOf>& of = mParentsOfTable;
  // The next entry always begins the run of its child's records.
  size_t at = mNextParentOf;
  if (at == of.size() || of[at].childId != id) {
    // A miss in step lies between the entry before and the next one; any
    // other id searches.
    const bool inStep = (at == of.size() || of[at].childId > id) && (at == 0 || of[at - 1].childId < id);
    if (!inStep)
      at = static_cast<size_t>(std::lower_bound(of.begin(), of.end(), id,
                                                [](const TParentOf& a, int32_t v) { return a.childId < v; }) -
                               of.begin());
    // Kept even on a miss, so the ids that follow can step on from here.
    mNextParentOf = at;
    if (at == of.size() || of[at].childId != id) return;
  }
  size_t end = at;
  // Marks all records of the child, including those the last one overrides; otherwise
  // ApplyPendingParents would put an older parent over the right one.
  for (; end < of.size() && of[end].childId == id; ++end) mPendingParents[of[end].record].given = true;
  // At least one record matched, so end - 1 is a valid entry.
  const TPendingParent& last = mPendingParents[of[end - 1].record];
  object.SetParentLink(last.parent);
  object.SetParentField(last.fieldId);
  mNextParentOf = end;
}

// Undoes GiveParentAsMade: the records are pending again and the children lose the parent they
// were given. The tables' lists are dropped too, so the next BeginParentsOf sorts all records
// anew. A child that no longer exists is skipped.
void TPellucine::TakeBackGivenParents() {
  for (TPendingParent& record : mPendingParents) {
    if (!record.given) continue;
    record.given = false;
    // A child given its parent was made by the load, without one before.
    if (TTable* table = GetTableByIndex(record.child.tableIndex))
      if (TPellucineObject* child = table->FindById(record.child)) {
        child->SetParentLink(TLink());
        child->SetParentField(-1);
      }
  }
  ForgetParentsOfTables();
}

// Removes the plain links that others hold to the object, without notifying and without deleting
// the object. The records are copied out first, because each removal changes the index.
void TPellucine::ForgetReferencesTo(TPellucineObject& object) {
  std::vector<TLinkRecord> records;
  mLinkIndex.AppendReferrers(object.GetIdLink(), records);
  for (const TLinkRecord& record : records)
    if (TPellucineObject* holder = GetObject(record.from))
      holder->RemoveLinkValue(record.fieldId, record.to, false, true);
}
