#include <gtest/gtest.h>

#include "tests/database/LinkTestSupport.h"
#include "tests/foundation/ServicesScope.h"

using namespace pel_test;

namespace {

// Every object of the table is found by its id, and the list is ascending.
void ExpectConsistent(const TTable& table) {
  int32_t previous = -1;
  for (TPellucineObject* object : table.GetObjects()) {
    EXPECT_GT(object->GetObjectId(), previous);
    previous = object->GetObjectId();
    EXPECT_EQ(table.FindById(object->GetIdLink()), object);
  }
}

std::vector<std::string> NamesInIndex(TTable& table) {
  std::vector<std::string> names;
  TPelObjRef dummy;
  table.FindByName(u"", dummy);  // brings the name index up to date
  for (TPellucineObject* object : table.GetNameIndex()) names.push_back(object->GetName().CStr());
  return names;
}

}  // namespace

TEST(Table, IdsAndCounter) {
  TLinkTestDatabase db;
  TTable& table = db.Table(kScenes);
  EXPECT_EQ(db.Make(kScenes).GetIdLink(), TLink(0, kScenes));
  EXPECT_EQ(db.Make(kScenes).GetIdLink(), TLink(1, kScenes));
  TPellucineObject* seven = table.AppendObjectWithId(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->GetOrder(), 2);  // the object count
  EXPECT_EQ(table.AppendObjectWithId(7), nullptr);
  table.RaiseIdCounter(7);
  EXPECT_EQ(table.GetIdCounter(), 8);
  table.RaiseIdCounter(3);
  EXPECT_EQ(table.GetIdCounter(), 8);
  TPelObjRef next = db.Make(kScenes);
  EXPECT_EQ(next.GetIdLink().objectId, 8);
  EXPECT_EQ(next.GetOrder(), 8);  // without parent: its own id

  EXPECT_EQ(table.InsertObjectWithId(TLink(7, kScenes), 0), nullptr);
  TPellucineObject* five = table.InsertObjectWithId(TLink(5, kScenes), 42);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->GetOrder(), 42);
  int32_t position = -1;
  EXPECT_TRUE(table.GetPositionById(TLink(5, kScenes), position));
  EXPECT_EQ(position, 2);
  EXPECT_TRUE(table.GetPositionById(TLink(8, kScenes), position));
  EXPECT_EQ(position, 4);
  ExpectConsistent(table);
  EXPECT_EQ(table.GetIdCounter(), 9);
  EXPECT_TRUE(table.InsertObjectWithId(TLink(20, kScenes), 0));
  EXPECT_EQ(table.GetIdCounter(), 21);

  TPellucineObject* at = nullptr;
  EXPECT_FALSE(table.GetObjectAt(at, -1));
  EXPECT_FALSE(table.GetObjectAt(at, table.GetObjectCount()));
  EXPECT_TRUE(table.GetObjectAt(at, 2));
  EXPECT_EQ(at, five);
  TPelObjRef out;
  TLogCapture log;
  TLogLevelScope level(1);
  EXPECT_FALSE(table.GetObjectById(TLink(6, kScenes), out, true));
  EXPECT_FALSE(log.Contains("Can't find object"));
  EXPECT_FALSE(table.GetObjectById(TLink(6, kScenes), out, false));
  EXPECT_TRUE(log.Contains("Can't find object 6 in table"));
  EXPECT_TRUE(table.GetObjectById(TLink(20, kScenes), out, false));
}

TEST(Table, CounterRestartSkipsIdsInUse) {
  TLinkTestDatabase db;
  TTable& table = db.Table(kScenes);
  db.Make(kScenes);  // 0
  db.Make(kScenes);  // 1
  table.AppendObjectWithId(3);
  table.RaiseIdCounter(TTable::kIdLimit - 2);
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, TTable::kIdLimit - 1);
  EXPECT_LT(table.GetIdCounter(), 0);  // all 24-bit ids handed out

  TLogCapture log;
  TLogLevelScope level(2);
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, 2);  // 0 and 1 are taken
  EXPECT_TRUE(log.Contains("index resetted"));
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, 4);  // 3 is taken
  EXPECT_EQ(db.Make(kScenes).GetIdLink().objectId, 5);
  EXPECT_EQ(table.GetObjectCount(), 7);
  ExpectConsistent(table);
}

TEST(Table, OrderNumbersAndCallbacks) {
  TLinkTestDatabase db;
  TPelObjRef parent = db.Make(kScenes);
  static TLink seenParent;
  static int32_t seenField;
  static size_t childrenWhenCalled;
  db.Table(kObjects).GetTypeGroup()->SetNewObjectCallback([](TPellucineObject* object) {
    seenParent = object->GetParentLink();
    seenField = object->GetParentField();
    childrenWhenCalled = static_cast<size_t>(object->GetParent()->GetLinkCount(kChildList));
  });
  TRecordingHandler handler;
  parent.AttachScriptObject(&handler, false);
  TPelObjRef first = db.CreateObject(kObjects, parent, kChildList, true);
  EXPECT_EQ(seenParent, parent.GetIdLink());
  EXPECT_EQ(seenField, kChildList);
  EXPECT_EQ(childrenWhenCalled, 0u);  // the parent learns of it after the callbacks
  EXPECT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(first.GetOrder(), 0);
  first.Get()->SetOrder(9);
  EXPECT_EQ(db.CreateObject(kObjects, parent, kChildList, false).GetOrder(), 10);
  db.Table(kObjects).GetTypeGroup()->SetNewObjectCallback(nullptr);
}

TEST(Table, NameIndexFollowsRenamesAndRemovals) {
  TLinkTestDatabase db;
  TTable& table = db.Table(kScenes);
  TPelObjRef b = db.Make(kScenes, TPelObjRef(), -1, "b");
  TPelObjRef a = db.Make(kScenes, TPelObjRef(), -1, "a");
  TPelObjRef found;
  ASSERT_TRUE(table.FindByName(u"a", found));  // builds the index
  EXPECT_EQ(found, a);
  TPelObjRef later = db.Make(kScenes, TPelObjRef(), -1, "\xC3\xA9t\xC3\xA9");  // "été", waits
  EXPECT_TRUE(a.SetName(u"c"));
  EXPECT_FALSE(a.SetName(u"c"));
  EXPECT_FALSE(table.FindByName(u"a", found));
  EXPECT_TRUE(table.FindByName(u"b", found));
  EXPECT_TRUE(table.FindByName(u"c", found));
  EXPECT_EQ(found, a);
  EXPECT_TRUE(table.FindByName(u"\u00E9t\u00E9", found));
  EXPECT_EQ(found, later);
  // Bytes of 0x80 and above sort before ASCII.
  EXPECT_EQ(NamesInIndex(table), (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "b", "c"}));

  TPelObjRef d = db.Make(kScenes, TPelObjRef(), -1, "d");
  EXPECT_TRUE(d.SetName(u"0"));  // renamed while waiting
  EXPECT_EQ(NamesInIndex(table), (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "0", "b", "c"}));

  // Removing the middle object leaves the others findable.
  ASSERT_TRUE(table.RemoveObject(b.Get(), true));
  EXPECT_FALSE(table.FindByName(u"b", found));
  EXPECT_TRUE(table.FindByName(u"c", found));
  EXPECT_EQ(table.FindById(a.GetIdLink()), a.Get());
  EXPECT_EQ(table.FindById(later.GetIdLink()), later.Get());
  EXPECT_EQ(table.FindById(b.GetIdLink()), nullptr);
  EXPECT_FALSE(table.RemoveObject(b.Get(), true));
  ExpectConsistent(table);

  TPellucineObject* const* first = table.GetNameIndex().data();
  EXPECT_EQ(FindObjectInNameRange(first, first + table.GetNameIndex().size(), TCompactString("c")), a.Get());
  EXPECT_EQ(FindObjectInNameRange(first, first + table.GetNameIndex().size(), TCompactString("x")), nullptr);
}

TEST(Table, Moves) {
  TLinkTestDatabase db;
  TPelObjRef parent = db.Make(kScenes);
  std::vector<TPelObjRef> s;
  for (int i = 0; i < 4; ++i) s.push_back(db.Make(kObjects, parent, kChildList));
  TTable& table = db.Table(kObjects);
  EXPECT_FALSE(table.MoveUp(s[0].Get()));
  EXPECT_FALSE(table.MoveDown(s[3].Get()));
  EXPECT_FALSE(table.MoveToStart(s[0].Get()));
  EXPECT_FALSE(table.MoveToEnd(s[3].Get()));
  ASSERT_TRUE(table.MoveToStart(s[3].Get()));
  EXPECT_EQ(s[3].GetOrder(), 0);
  EXPECT_EQ(s[0].GetOrder(), 1);
  EXPECT_EQ(s[1].GetOrder(), 2);
  EXPECT_EQ(s[2].GetOrder(), 3);
  ASSERT_TRUE(table.MoveToEnd(s[3].Get()));
  EXPECT_EQ((std::vector<int32_t>{s[0].GetOrder(), s[1].GetOrder(), s[2].GetOrder(), s[3].GetOrder()}),
            (std::vector<int32_t>{0, 1, 2, 3}));
  ASSERT_TRUE(s[1].Move(EMoveKind::Up));  // up, through the database
  EXPECT_EQ(s[1].GetOrder(), 0);
  EXPECT_EQ(s[0].GetOrder(), 1);
  ASSERT_TRUE(s[1].Move(EMoveKind::Down));
  EXPECT_EQ(s[1].GetOrder(), 1);

  // Equal order numbers: the move is reported as having no effect.
  TPelObjRef pairOwner = db.Make(kScenes);
  TPelObjRef x = db.Make(kObjects, pairOwner, kChildList), y = db.Make(kObjects, pairOwner, kChildList);
  y.Get()->SetOrder(x.GetOrder());
  TLogCapture log;
  EXPECT_NE(table.MoveUp(x.Get()), table.MoveUp(y.Get()));  // one of them is first
  EXPECT_TRUE(log.Contains("Object order is identical"));

  TPelObjRef orphan = db.Make(kObjects);
  EXPECT_FALSE(table.MoveUp(orphan.Get()));
  db.SetModified(false);
  EXPECT_FALSE(db.MoveObject(orphan, EMoveKind::Up));
  EXPECT_FALSE(db.MoveObject(s[2], static_cast<EMoveKind>(4)));
  EXPECT_FALSE(db.IsModified());
}

TEST(Table, ActiveObjects) {
  TLinkTestDatabase db;
  TTable& active = db.Table(kActive);
  TPelObjRef text = db.Make(kScenes), other = db.Make(kScenes);
  TPelObjRef first = db.CreateActiveObject(kActive, text);
  TPelObjRef second = db.CreateActiveObject(kActive, text);
  TPelObjRef blank = db.CreateActiveObject(kActive, TPelObjRef());
  EXPECT_EQ(blank.GetLinkedObject(kActiveLink).Get(), nullptr);

  TLogCapture log;
  TLogLevelScope level(1);
  auto expect = [&](const TLink& link, const TPelObjRef& wanted) {
    EXPECT_EQ(active.GetActiveObject(link), wanted.Get());
    EXPECT_EQ(active.GetActiveObjectByScan(link), wanted.Get());
  };
  expect(text.GetIdLink(), first);
  expect(other.GetIdLink(), TPelObjRef());
  expect(TLink(55, kScenes), TPelObjRef());
  expect(TLink(), TPelObjRef());
  EXPECT_EQ(log.Text(), "");

  // The index follows every way an active link changes.
  first.SetLink(kActiveLink, other, false);
  expect(text.GetIdLink(), second);
  expect(other.GetIdLink(), first);
  blank.SetLinkToAny(kActiveLink, false);
  expect(TLink(), blank);
  second.DeleteObject();
  expect(text.GetIdLink(), TPelObjRef());
  // A reader writes the value straight into the slot and reports the link.
  TPellucineObject* loaded = active.AppendObjectWithId(50);
  active.GetActiveObject(text.GetIdLink());
  TLinkValue& slot = AsLinkValue(loaded->GetValue(kActiveLink, eFieldLink));
  slot = TLinkValue::ForField(text.GetIdLink(), kActiveLink, false);
  db.AddLink(loaded->GetIdLink(), text.GetIdLink(), kActiveLink, false);
  expect(text.GetIdLink(), TPelObjRef::FromPointer(loaded));
  // The data object going away takes the link with it.
  other.DeleteObject();
  expect(TLink(1, kScenes), TPelObjRef());
  EXPECT_EQ(db.GetActiveObject(kActive, text.GetIdLink()).Get(), loaded);
  EXPECT_EQ(db.GetActiveObject(44, text.GetIdLink()).Get(), nullptr);

  EXPECT_EQ(db.Table(kScenes).GetActiveObject(text.GetIdLink()), nullptr);
  EXPECT_TRUE(log.Contains("TTable::GetActiveObject: table"));
  EXPECT_TRUE(log.Contains("does not store active objects"));
  TPelObjRef made = db.CreateActiveObject(kScenes, text);
  EXPECT_FALSE(made.IsEmpty());
  EXPECT_TRUE(log.Contains("TTable::CreateActiveObject: table"));

  active.Clear();
  expect(text.GetIdLink(), TPelObjRef());
}

TEST(Table, ClearAndSavegameTables) {
  TLinkTestDatabase db;
  TPelObjRef text = db.Make(kScenes);
  TPelObjRef a = db.CreateActiveObject(kActive, text);
  db.Table(kScenes).ResetIfSavegameTable();
  EXPECT_EQ(db.Table(kScenes).GetObjectCount(), 1);
  db.Table(kActive).ResetIfSavegameTable();
  EXPECT_EQ(db.Table(kActive).GetObjectCount(), 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(db.GetLinkTable().empty());
  EXPECT_EQ(db.Table(kActive).GetIdCounter(), 0);
  EXPECT_EQ(db.CreateActiveObject(kActive, text).GetIdLink().objectId, 0);
}

// A script reference released while the table empties may delete the very
// object being emptied (the table then lets go of it): every other object is
// still emptied, and the one being emptied stays alive until the walk is over.
TEST(Table, ClearSurvivesObjectsDeletedByScriptCodeOnTheWay) {
  static TLinkTestDatabase* database = nullptr;
  static bool inHook = false;
  TLinkTestDatabase db;
  database = &db;
  TServicesScope services([](TServices& s) {
    s.scriptHooks.releaseObjectLuaRef = [](const TLink& link, int32_t) {
      if (inHook) return;
      inHook = true;
      if (TPellucineObject* object = database->GetObject(link)) {
        object->AddRef();  // Delete lets go of the caller's reference
        object->Delete(true, false, true);
      }
      inHook = false;
    };
  });
  // Small tables squeeze their holes out at once; a larger one keeps them.
  for (const int count : {3, 40}) {
    SCOPED_TRACE(count);
    for (int i = 0; i < count; ++i) db.Make(kScenes).Get()->SetScriptReference(i + 1);
    // Only the table holds the objects: a use after free shows under ASan.
    db.Table(kScenes).Clear();
    EXPECT_EQ(db.Table(kScenes).GetObjectCount(), 0);
    // Watched through handles this time, which keep the objects alive.
    std::vector<TPelObjRef> held;
    for (int i = 0; i < count; ++i) {
      held.push_back(db.Make(kScenes));
      held.back().Get()->SetScriptReference(i + 1);
    }
    db.Table(kScenes).Clear();
    for (const TPelObjRef& object : held) EXPECT_TRUE(object.IsEmpty());
  }
  database = nullptr;
}

// A database clear lets objects that only their table holds go at once; one
// object held otherwise (a handle, a script reference, a handler), wherever
// it lies in its table, has its table emptied as before: the holder sees
// the object emptied, told and let go of. The other tables go at once all
// the same, values, children and link records with them (a leak or a use
// after free shows under ASan).
TEST(Table, DatabaseClearEmptiesHeldObjectsAsBeforeWhereverTheyLie) {
  struct TEmptiedHandler : TEventHandlerInterface {
    std::vector<TPellucineObject*> emptied;
    void OnFieldChanged(int32_t, TPellucineObject*) override {}
    void OnObjectEmptied(TPellucineObject* object) override { emptied.push_back(object); }
  };
  static std::vector<std::pair<TLink, int32_t>> released;
  TServicesScope services([](TServices& s) {
    s.scriptHooks.releaseObjectLuaRef = [](const TLink& link, int32_t reference) {
      released.push_back({link, reference});
    };
  });
  enum class EHold { Handle, ScriptReference, Handler };
  constexpr int kCount = 40;
  for (const EHold hold : {EHold::Handle, EHold::ScriptReference, EHold::Handler}) {
    for (const int at : {0, kCount / 2, kCount - 1}) {
      SCOPED_TRACE(testing::Message() << "hold " << static_cast<int>(hold) << " at " << at);
      TEmptiedHandler handler;
      TLinkTestDatabase db;
      TPelObjRef handle;
      TPellucineObject* held = nullptr;
      for (int i = 0; i < kCount; ++i) {
        TPelObjRef scene = db.Make(kScenes);
        scene.Get()->SetLink(kRefList, TLink(0, kScenes), false);
        db.Make(kObjects, scene, kChildList).Get()->SetLink(kRefList + kObj, scene.GetIdLink(), false);
        if (i != at) continue;
        held = scene.Get();
        switch (hold) {
          case EHold::Handle: handle = scene; break;
          case EHold::ScriptReference: held->SetScriptReference(7); break;
          case EHold::Handler: held->AttachHandler(&handler, false); break;
        }
      }
      const TLink heldLink = held->GetIdLink();
      released.clear();
      db.Clear();
      EXPECT_EQ(db.GetObjectCount(kScenes), 0);
      EXPECT_EQ(db.GetObjectCount(kObjects), 0);
      EXPECT_TRUE(db.GetLinkTable().empty());
      switch (hold) {
        case EHold::Handle:
          EXPECT_TRUE(handle.IsEmpty());
          EXPECT_EQ(handle.Get()->GetRefCount(), 1);
          break;
        case EHold::ScriptReference:
          EXPECT_EQ(released, (std::vector<std::pair<TLink, int32_t>>{{heldLink, 7}}));
          break;
        case EHold::Handler:
          EXPECT_EQ(handler.emptied, std::vector<TPellucineObject*>{held});
          EXPECT_EQ(handler.GetAttachedObjectCount(), 0u);
          break;
      }
    }
  }
}

// Outside a database clear a table's objects still take the links others
// hold to them along when they go.
TEST(Table, ResetOutsideAClearDropsTheLinksOthersHoldToItsObjects) {
  TLinkTestDatabase db;
  TPelObjRef text = db.Make(kScenes);
  TPelObjRef holder = db.Make(kScenes);
  holder.Get()->SetLink(kRefList, db.CreateActiveObject(kActive, text).GetIdLink(), false);
  ASSERT_EQ(holder.Get()->GetLinkCount(kRefList), 1);
  db.Table(kActive).ResetIfSavegameTable();
  EXPECT_EQ(holder.Get()->GetLinkCount(kRefList), 0);
  EXPECT_TRUE(db.GetLinkTable().empty());
}

TEST(Table, ValidateParentLinks) {
  TLinkTestDatabase db;
  TPelObjRef owner = db.Make(kScenes);
  db.Make(kObjects, owner, kChildList);
  TPelObjRef orphan = db.Make(kObjects, TPelObjRef(), -1, "lost");
  TLogCapture log;
  TLogLevelScope level(1);
  db.Table(kObjects).ValidateParentLinks();
  EXPECT_TRUE(log.Contains("TTable::ValidateParentLinks: object 'lost' (id: 1) in table"));
  EXPECT_TRUE(log.Contains("does not have a valid parent"));
  EXPECT_EQ(log.Text().find("(id: 0)"), std::string::npos);
}

TEST(Table, MemorySizes) {
  TLinkTestDatabase db;
  TPelObjRef a = db.Make(kScenes);
  TTable& table = db.Table(kScenes);
  EXPECT_EQ(table.GetMemorySize(), a.MemorySize());
  EXPECT_EQ(table.GetObjectMemorySize(a.GetIdLink(), false), a.MemorySize());
  EXPECT_EQ(table.GetObjectMemorySize(TLink(9, kScenes), false), -1);
  EXPECT_EQ(db.GetMemorySize(kScenes), a.MemorySize());
  EXPECT_EQ(db.GetMemorySize(44), -1);
}
