/*
 * Exercises the root of the database: registering tables and finding them by name or index,
 * resolving links to objects, keeping the link table and clearing everything. The tests on loading
 * follow the path a reader takes, where objects are made with given ids, plain links go to an
 * unsorted tail of the link table and parents are noted as pending records. Applying those records
 * and sorting the table ends the load. The tests share no objects: those that need a database
 * build their own, with three tables besides the Game.
 */
#include <gtest/gtest.h>

#include <functional>

#include "database/internal/WStringIntMap.h"
#include "tests/database/LinkTestSupport.h"

using namespace pel_test;

TEST(DatabaseRoot, InstanceNumbersCountUp) {
  TLinkTestDatabase first;
  TLinkTestDatabase second;
  // Compared relative to the first, since other tests in the same process create databases too.
  // The two must be built directly after one another for the difference to be 1.
  EXPECT_EQ(second.GetInstanceNumber(), first.GetInstanceNumber() + 1);
  EXPECT_TRUE(TPellucine::IsAlive(&first));
}

TEST(DatabaseRoot, AddTableTwiceFails) {
  TLinkTestDatabase db;
  // Remembered so that the refused call can be shown to leave the first table in place.
  TTable* before = db.GetTableByIndex(kScenes);
  TLogCapture log;
  EXPECT_FALSE(db.AddTable(351, kScenes, u"eDuplicates", u"Duplicate", u"Duplicates",
                           MakeNodeGroup(&db, 351, kScenes, 740, false), -1, 0));
  EXPECT_TRUE(log.Contains("TPellucine::AddTable: table 'eDuplicates' (id: 0) already exists"));
  EXPECT_EQ(db.GetTableByIndex(kScenes), before);
  // -2 means not found: the names of a refused table must not be registered either.
  EXPECT_EQ(db.GetTableIndexByPluralName(u"Duplicates", false), -2);
  EXPECT_FALSE(db.AddTable(351, 7, u"eOutside", u"Outside", u"Outsides", nullptr, -1, 0));
  EXPECT_EQ(db.GetRegisteredTables().size(), 3u);
}

TEST(DatabaseRoot, TableNames) {
  TLinkTestDatabase db;
  TLogCapture log;
  TLogLevelScope level(1);
  // Wraps the different lookups in one signature. The bool is passed on as the switch that logs a
  // failed lookup.
  struct TCase {
    std::function<int32_t(bool)> lookUp;
    int32_t expected;
  };
  // The Game answers to its names with -1 although it is not among the registered tables. That
  // makes -1 a valid index, so a failed lookup has to return -2.
  const TCase cases[] = {
      {[&](bool w) { return db.GetTableIndexByPluralName(u"Game", w); }, -1},
      {[&](bool w) { return db.GetTableIndexBySingularName(u"Game", w); }, -1},
      {[&](bool w) { return db.GetTableIndexByEnumName(u"eGame", w); }, -1},
      {[&](bool w) { return db.GetTableIndexByPluralName(u"Objects", w); }, kObjects},
      {[&](bool w) { return db.GetTableIndexBySingularName(u"ActiveText", w); }, kActive},
      {[&](bool w) { return db.GetTableIndexByEnumName(u"eScenes", w); }, kScenes},
      {[&](bool w) { return db.GetTableIndexByNameId(105, w); }, kObjects},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.lookUp(false), c.expected);
  EXPECT_EQ(log.Text(), "");

  EXPECT_EQ(db.GetTableIndexByPluralName(u"objects", false), -2);  // case matters
  // A miss with the switch off logs nothing. This has to be checked before the next lookups,
  // because the captured text accumulates.
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(db.GetTableIndexByPluralName(u"Nothing", true), -2);
  EXPECT_TRUE(log.Contains("Invalid table name (plural): Nothing"));
  EXPECT_EQ(db.GetTableIndexBySingularName(u"Nothing", true), -2);
  EXPECT_TRUE(log.Contains("Invalid table name (singular): Nothing"));
  EXPECT_EQ(db.GetTableIndexByEnumName(u"eNothing", true), -2);
  EXPECT_TRUE(log.Contains("Invalid table name (pel): eNothing"));
  EXPECT_EQ(db.GetTableIndexByNameId(999, true), -2);
  EXPECT_TRUE(log.Contains("Invalid table description: 999"));

  EXPECT_EQ(db.GetTablePluralName(-1, true), "Game");
  EXPECT_EQ(db.GetTableSingularName(-1, true), "Game");
  EXPECT_EQ(db.GetTableEnumName(-1, true), "eGame");
  EXPECT_EQ(db.GetTablePluralName(kActive, true), "ActiveTexts");
  EXPECT_EQ(db.GetTableSingularName(kScenes, true), "Scene");
  EXPECT_EQ(db.GetTableEnumName(kObjects, true), "eObjects");
  // An index without a table gives an empty name, and the second argument decides whether that is
  // logged. The silent call comes first, as the message would otherwise already be in the log.
  EXPECT_EQ(db.GetTablePluralName(44, false), "");
  EXPECT_FALSE(log.Contains("Invalid identifier: 44"));
  EXPECT_EQ(db.GetTableEnumName(44, true), "");
  EXPECT_TRUE(log.Contains("Invalid identifier: 44"));
}

TEST(DatabaseRoot, TypeGroupsByIndex) {
  TLinkTestDatabase db;
  EXPECT_EQ(db.GetTableTypeGroup(-1), db.GetGameTypeGroup());
  EXPECT_EQ(db.GetTableTypeGroup(kObjects), db.Table(kObjects).GetTypeGroup());
  // Indexes without a table share one placeholder group instead of giving null. A caller has to
  // recognise it by its group id -2 or its lack of fields.
  TTypeGroup* none = db.GetTableTypeGroup(44);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(db.GetTableTypeGroup(-2), none);
  // The group id is unsigned, so -2 is compared as 4294967294.
  EXPECT_EQ(none->GetGroupId(), static_cast<uint32_t>(-2));
  EXPECT_TRUE(none->GetFields().empty());

  int32_t nameId = 0;
  EXPECT_EQ(db.GetTypeGroup(kObjects, nameId), db.Table(kObjects).GetTypeGroup());
  EXPECT_EQ(nameId, 105);
  TLogCapture log;
  // Unlike GetTableTypeGroup, this lookup does not accept the Game's -1: it logs an error and
  // returns null.
  EXPECT_EQ(db.GetTypeGroup(-1, nameId), nullptr);
  EXPECT_TRUE(log.Contains("catastrophic error TPellucine::GetTypeGroup"));
  TTable* table = nullptr;
  EXPECT_FALSE(db.GetTable(-1, table));
  EXPECT_TRUE(db.GetTableAt(kActive, table));
  EXPECT_EQ(table, &db.Table(kActive));
  // -1 tells a table that does not exist from an empty one, which reports 0.
  EXPECT_EQ(db.GetObjectCount(3), -1);
}

TEST(DatabaseRoot, ObjectResolution) {
  TLinkTestDatabase db;
  TPelObjRef game = db.GetGame();
  // A link is an object id followed by a table index. The Game object is id 1 in table -1, and
  // other ids in that table resolve to nothing.
  EXPECT_EQ(db.GetObject(TLink(1, -1)), game.Get());
  EXPECT_EQ(db.GetObject(TLink(-1, -1)), nullptr);
  EXPECT_EQ(db.GetObject(TLink(2, -1)), nullptr);
  TPelObjRef scene = db.Make(kScenes, TPelObjRef(), -1, "Hall");
  EXPECT_EQ(db.GetObject(scene.GetIdLink()), scene.Get());
  EXPECT_EQ(db.GetObject(TLink(0, 44)), nullptr);

  TPelObjRef out;
  EXPECT_TRUE(db.ResolveLink(TLink(1, -1), out, true));
  EXPECT_EQ(out, game);
  EXPECT_TRUE(db.ResolveLink(scene.GetIdLink(), out, true));
  EXPECT_EQ(out, scene);
  EXPECT_FALSE(db.ResolveLink(TLink(3, -1), out, true));
  EXPECT_TRUE(db.FindObjectByName(u"Hall", kScenes, out));
  EXPECT_FALSE(db.FindObjectByName(u"Hall", 44, out));

  TPellucineObjectList all;
  EXPECT_TRUE(db.GetAllObjects(kScenes, all, true));
  EXPECT_EQ(all.Size(), 1u);
  // The Game has no table to list, so -1 fails here although links to the Game do resolve.
  EXPECT_FALSE(db.GetAllObjects(-1, all, false));
  EXPECT_EQ(db.GetObjectCount(kScenes), 1);

  // Creating the scene above may have set the flag. From here a failed creation must leave it
  // clear and a successful one must set it.
  db.SetModified(false);
  EXPECT_EQ(db.CreateObject(44, TPelObjRef(), -1, false).Get(), nullptr);
  EXPECT_FALSE(db.IsModified());
  EXPECT_FALSE(db.CreateObject(kObjects, TPelObjRef(), -1, false).IsEmpty());
  EXPECT_TRUE(db.IsModified());
}

TEST(DatabaseRoot, PendingParentsAfterALoad) {
  TLinkTestDatabase db;
  TTable& scenes = db.Table(kScenes);
  TTable& objects = db.Table(kObjects);
  // What a reader does: objects with their ids, child links written into
  // the slots, plain links appended unsorted, one parent record per child.
  db.BeginUnsortedLinks();
  TPellucineObject* owner = scenes.AppendObjectWithId(4);
  // Neither ascending nor descending, so the check on the children can tell the order of the list
  // from an order by id.
  const std::vector<int32_t> childIds = {9, 3, 6};
  TLinkList& list = AsLinkListValue(owner->GetValue(kChildList, eFieldLinkList));
  for (int32_t id : childIds) {
    TPellucineObject* child = objects.AppendObjectWithId(id);
    ASSERT_NE(child, nullptr);
    list.push_back(TLinkValue::ForField(child->GetIdLink(), kChildList, true));
    // The list entry gives the owner its child, but the child does not know its parent until this
    // record is applied.
    db.AddPendingParent(owner->GetIdLink(), child->GetIdLink(), kChildList);
    AsLinkListValue(child->GetValue(kRefList + kObj, eFieldLinkList))
        .push_back(TLinkValue::ForField(owner->GetIdLink(), kRefList + kObj, false));
    // The last argument false appends the record to the unsorted tail, where it stays until the
    // table is sorted.
    db.AddLink(child->GetIdLink(), owner->GetIdLink(), kRefList + kObj, false);
  }
  db.AddPendingParent(owner->GetIdLink(), TLink(77, kObjects), kChildList);  // child never read
  db.AddPendingParent(owner->GetIdLink(), TLink(5, -1), kChildList);         // not the Game's link
  db.AddPendingParent(TLink(-1, -1), TLink(1, -1), -1);                      // the Game object
  // The ids were given by hand; 9 is the highest among 9, 3 and 6.
  objects.RaiseIdCounter(9);

  // These two calls end the load. The first gives the children their parent link and field and
  // uses up the records; the second sorts the tail in, after which a sorted count of -1 stands for
  // a fully sorted table.
  db.ApplyPendingParents();
  db.SortLinkTable();
  EXPECT_TRUE(db.GetPendingParents().empty());
  EXPECT_EQ(db.GetSortedLinkCount(), -1);

  TPelObjRef ownerRef = TPelObjRef::FromPointer(owner);
  TPellucineObjectList children;
  ownerRef.GetChildren(children);
  EXPECT_EQ(Ids(children), childIds);  // in the order of the list
  for (TPellucineObject* child : children) {
    EXPECT_EQ(child->GetParent(), owner);
    EXPECT_EQ(child->GetParentField(), kChildList);
  }
  TPellucineObjectList referrers;
  std::vector<int32_t> fields;
  ownerRef.GetReferrers(referrers, fields);
  // One plain link from each of the three children. The child links of the owner add no referrers.
  EXPECT_EQ(referrers.Size(), 3u);
  EXPECT_EQ(db.GetGameObject()->GetParentField(), -1);

  // Deleting the owner deletes its children through the applied records.
  ownerRef.DeleteObject();
  // The children go with their owner, and the records of their plain links go with them, which
  // leaves the link table empty.
  EXPECT_EQ(objects.GetObjectCount(), 0);
  EXPECT_TRUE(db.GetLinkTable().empty());
}

// Parents given as a load makes the objects end as those applied after it,
// whatever order the ids come in: the last record naming a child wins, a
// record added once the child is made still applies after, records of
// children never made or of another table wait for the end. Taken back,
// the objects have no parent and the records are as recorded.
TEST(DatabaseRoot, ParentsGivenAsMadeEndAsThoseAppliedAfterTheLoad) {
  // Rising, falling and mixed orders, then one in which 1, 3 and 5 are not made at all.
  const std::vector<int32_t> orders[] = {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {3, 1, 6, 2, 5, 4}, {2, 4, 6}};
  struct TRecord {
    int32_t parent;  // a scene
    TLink child;
  };
  // The last record counts, so object 2 ends under scene 12 rather than 10, and 4 under 13 rather
  // than 11. Object 5 gets 11, object 6 gets 13, and 1 and 3 get none: the last entry names id 1
  // of table -1, not object 1.
  const TRecord before[] = {{10, TLink(2, kObjects)}, {11, TLink(5, kObjects)}, {12, TLink(2, kObjects)},
                            {10, TLink(9, kObjects)}, {11, TLink(4, kObjects)}, {12, TLink(10, kScenes)},
                            {13, TLink(6, kObjects)}, {13, TLink(4, kObjects)}, {10, TLink(1, -1)}};
  // Added once the objects exist: 5 moves from scene 11 to 13, and 1 gets its first parent, 12.
  const TRecord after[] = {{13, TLink(5, kObjects)}, {12, TLink(1, kObjects)}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    for (const bool takeBack : {false, true}) {
      SCOPED_TRACE(takeBack ? "taken back" : "applied");
      TLinkTestDatabase given, applied;
      for (TLinkTestDatabase* db : {&given, &applied}) {
        for (int32_t id : {10, 11, 12, 13}) db->Table(kScenes).AppendObjectWithId(id);
        for (const TRecord& r : before) db->AddPendingParent(TLink(r.parent, kScenes), r.child, kChildList);
      }
      // Called once the first records are in and before the objects are made, so that
      // GiveParentAsMade can hand them out.
      given.BeginParentsOf(kObjects);
      for (int32_t id : order) {
        given.GiveParentAsMade(*given.Table(kObjects).InsertObjectWithId(TLink(id, kObjects), id));
        applied.Table(kObjects).InsertObjectWithId(TLink(id, kObjects), id);
      }
      // Each made object holds the last record before it at once.
      for (int32_t id : order) {
        // Works out the expected parent by a plain scan in which later matches overwrite earlier
        // ones. It stays empty for objects 1 and 3, which have no record yet.
        TLink parent;
        for (const TRecord& r : before)
          if (r.child == TLink(id, kObjects)) parent = TLink(r.parent, kScenes);
        EXPECT_EQ(given.Table(kObjects).FindById(id)->GetParentLink(), parent) << id;
      }
      for (TLinkTestDatabase* db : {&given, &applied})
        for (const TRecord& r : after) db->AddPendingParent(TLink(r.parent, kScenes), r.child, kChildList);
      if (takeBack) {
        // Clears the parents already handed out but keeps the records, now unmarked, so the full
        // set can still be applied below.
        given.TakeBackGivenParents();
        ASSERT_EQ(given.GetPendingParents().size(), applied.GetPendingParents().size());
        for (const TPendingParent& record : given.GetPendingParents()) EXPECT_FALSE(record.given);
        for (int32_t id : order) {
          EXPECT_TRUE(given.Table(kObjects).FindById(id)->GetParentLink().IsEmpty()) << id;
          EXPECT_EQ(given.Table(kObjects).FindById(id)->GetParentField(), -1) << id;
        }
      }
      // Both databases must end alike, taken back or not: 1 and 2 under scene 12, 4, 5 and 6 under
      // 13, and 3 without a parent, as far as the order makes them.
      given.ApplyPendingParents();
      applied.ApplyPendingParents();
      for (int32_t id : order) {
        SCOPED_TRACE(id);
        const TPellucineObject* mine = given.Table(kObjects).FindById(id);
        const TPellucineObject* theirs = applied.Table(kObjects).FindById(id);
        EXPECT_EQ(mine->GetParentLink(), theirs->GetParentLink());
        EXPECT_EQ(mine->GetParentField(), theirs->GetParentField());
      }
    }
  }
}

TEST(DatabaseRoot, LinkIndexDuringALoad) {
  TLinkTestDatabase db;
  db.AddLink(TLink(1, 1), TLink(2, 2), 700, true);
  db.AddLink(TLink(1, 1), TLink(2, 2), 701, true);  // differs only in the field
  db.BeginUnsortedLinks();
  // From here the count marks where the sorted front ends. The two records so far are in front,
  // and the next one goes behind them.
  EXPECT_EQ(db.GetSortedLinkCount(), 2);
  db.AddLink(TLink(1, 1), TLink(0, 0), 700, false);
  EXPECT_FALSE(db.RemoveLink(TLink(1, 1), TLink(0, 0), 700));  // still in the unsorted tail
  std::vector<TLinkRecord> referrers;
  // Looks at the sorted front too, so a record in the tail is not reported before the sort.
  db.GetReferrers(TLink(0, 0), referrers);
  EXPECT_TRUE(referrers.empty());
  EXPECT_TRUE(db.RemoveLink(TLink(1, 1), TLink(2, 2), 701));
  // Removing from the front has to move the boundary from 2 to 1, or it would take in a record of
  // the unsorted tail.
  EXPECT_EQ(db.GetSortedLinkCount(), 1);
  db.SortLinks();
  EXPECT_EQ(db.GetSortedLinkCount(), -1);
  EXPECT_TRUE(db.RemoveLink(TLink(1, 1), TLink(0, 0), 700));
  EXPECT_TRUE(db.HasRecord(TLink(1, 1), TLink(2, 2), 700));
  db.RemoveLink(TLink(1, 1), TLink(2, 2), 700);
  // All three records are gone by now, so this sorts an empty table that is already in order; the
  // count must stay -1.
  db.SortLinks();
  EXPECT_EQ(db.GetSortedLinkCount(), -1);
}

TEST(DatabaseRoot, ClearKeepsRegistrationsAndSpecialObjects) {
  TLinkTestDatabase db;
  TPelObjRef scene = db.Make(kScenes);
  TPelObjRef child = db.Make(kObjects, scene, kChildList);
  TPelObjRef target = db.Make(kScenes);
  // Adds a plain link with its record, so that Clear has a link table to empty as well as objects
  // to delete.
  scene.Get()->SetLink(kRefList, target.GetIdLink(), false);
  TPelObjRef game = db.GetGame();
  db.Clear();
  EXPECT_TRUE(scene.IsEmpty());
  EXPECT_TRUE(child.IsEmpty());
  EXPECT_EQ(db.GetObjectCount(kScenes), 0);
  EXPECT_TRUE(db.GetLinkTable().empty());
  // The Game object survives Clear, and the handle taken before it still refers to the same
  // object.
  EXPECT_EQ(db.GetGame(), game);
  EXPECT_FALSE(db.IsClearing());
  // Ids start again at 0 after a clear.
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, 0);
  EXPECT_EQ(db.GetRegisteredTables().size(), 3u);

  db.SetClearing(true);
  TPelObjRef more = db.Make(kScenes);
  // While the clearing flag is set, DeleteObject refuses. The flag is taken back before the next
  // check, so the refusal there is due to the empty object itself.
  EXPECT_FALSE(db.DeleteObject(more.Get(), false, true));
  db.SetClearing(false);
  EXPECT_FALSE(db.DeleteObject(db.GetEmptyObjectPointer(), false, true));

  db.SetFileName(u"game.ped");
  EXPECT_TRUE(db.HasFileName());
  // Two scenes exist at this point, the one made after Clear and the one whose deletion was
  // refused. The reset removes both and leaves the database unmodified.
  EXPECT_TRUE(db.ResetToEmptyGame());
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(db.GetObjectCount(kScenes), 0);
}

TEST(DatabaseRoot, NameMapIsCaseSensitive) {
  TWStringIntMap map(4);
  map.Set(u"Scenes", 4);
  map.Set(u"Objects", 6);
  // Setting a key again replaces its value: 4 becomes 5 and the size stays 2.
  map.Set(u"Scenes", 5);
  int32_t value = -1;
  EXPECT_TRUE(map.Find(u"Scenes", value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(map.Find(u"scenes", value));
  EXPECT_FALSE(map.Find(u"Scene", value));
  EXPECT_EQ(map.Size(), 2u);
  // The one-at-a-time hash of a single unit 'A' (65).
  uint32_t h = 65u;
  // Multiplying stands for shift and add: 1025 is 1 + 2^10, 9 is 1 + 2^3 and 32769 is 1 + 2^15.
  // From 65 the steps give 66625, 65616, 590544, 590832 and, wrapped to 32 bits, 2181104624.
  h *= 1025u;
  h ^= h >> 6;
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  EXPECT_EQ(TWStringIntMap::Hash(u"A"), h);
}
