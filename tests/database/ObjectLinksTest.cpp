/*
 * Tests how links between database objects behave when they are set, replaced, cleared or lose
 * their target: parent and child links, single link fields and link lists. A test builds its own
 * TLinkTestDatabase, creates objects with Make, changes them through TPelObjRef handles or
 * straight through Get(), then checks that object fields, table counts and the records in
 * GetLinkTable() agree. Plain links leave a record there and child links do not, so the same
 * change has different effects for the two. Handles declared after the database go before it; one
 * test turns that order round on purpose.
 */
#include <gtest/gtest.h>

#include "tests/database/LinkTestSupport.h"

using namespace pel_test;

namespace {

// Keeps the order in which GetLinks delivers the objects, so a comparison with the result checks
// positions as well as membership.
std::vector<int32_t> ChildIds(const TPelObjRef& owner, int32_t field) {
  TPellucineObjectList list;
  owner.GetLinks(field, false, list);
  return Ids(list);
}

}  // namespace

TEST(ObjectLinks, DeletingThroughOneHandleEmptiesTheOther) {
  TLinkTestDatabase db;
  TPelObjRef parent = db.Make(kScenes);
  TPelObjRef child = db.Make(kObjects, parent, kChildList);
  TPelObjRef sibling = db.Make(kObjects, parent, kChildList);
  // An owner made in kObjects takes its field ids with kObj added, one made in kScenes takes the
  // bare ids.
  TPelObjRef grandchild = db.Make(kObjects, child, kChildList + kObj);
  // Ids count up separately in kObjects: the first two objects there get 0 and 1 although a
  // kScenes object was made before them.
  ASSERT_EQ(ChildIds(parent, kChildList), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(child.GetParent(), parent);

  TPelObjRef second = child;
  EXPECT_EQ(child.Get()->GetRefCount(), 3);  // table and two handles
  // Three references go down to one: the table lets go, and so does the handle the call was made
  // through. The copy keeps the memory alive, but what it points to is now an emptied object.
  child.DeleteObject();
  EXPECT_EQ(child.Get(), nullptr);
  // An assertion, because the lines below go through this pointer.
  ASSERT_NE(second.Get(), nullptr);
  EXPECT_TRUE(second.IsEmpty());
  EXPECT_EQ(second.GetIdLink(), TLink(-1, -1));
  EXPECT_EQ(second.Get()->GetRefCount(), 1);
  // The parent's list lost the entry by itself, and the sibling keeps id 1: ids are not renumbered
  // to close the gap.
  EXPECT_EQ(ChildIds(parent, kChildList), (std::vector<int32_t>{1}));
  // The subtree went with it; the sibling stays.
  EXPECT_TRUE(grandchild.IsEmpty());
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), 1);
  EXPECT_EQ(db.GetObject(TLink(1, kObjects)), sibling.Get());
  EXPECT_TRUE(db.IsModified());
}

// Overwriting a child link is a deletion of the child and its subtree, not just a change of the
// field's value.
TEST(ObjectLinks, ReplacingAChildByAPlainLinkDeletesTheChildAndRecordsTheLink) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef child = db.Make(kObjects, holder, kLinkField);
  TPelObjRef grandchild = db.Make(kObjects, child, kChildList + kObj);
  TPelObjRef target = db.Make(kScenes);
  ASSERT_EQ(holder.GetLinkedObject(kLinkField), child);
  ASSERT_TRUE(holder.Get()->GetLink(kLinkField).IsChild());
  EXPECT_TRUE(db.GetLinkTable().empty());  // child links are never recorded

  TRecordingHandler handler;
  // Attached after the set-up, so the recorded calls come from the SetLink below alone.
  holder.AttachScriptObject(&handler, false);
  // Taken while the child is still linked. The handle keeps the memory from being reused, so
  // comparing this address with the recorded one stays meaningful.
  TPellucineObject* oldChild = child.Get();
  ASSERT_TRUE(holder.SetLink(kLinkField, target, true));

  EXPECT_TRUE(child.IsEmpty());
  EXPECT_TRUE(grandchild.IsEmpty());
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), 0);
  // Once from the removal (the old child still resolved), once for the new
  // value (the old link no longer resolves).
  ASSERT_EQ(handler.calls.size(), 2u);
  EXPECT_EQ(handler.calls[0].object, oldChild);
  EXPECT_EQ(handler.calls[1].object, nullptr);
  // The field now holds a plain link, which has a record; that record is what lets the target find
  // its holder below.
  EXPECT_EQ(holder.GetLinkedObject(kLinkField), target);
  EXPECT_FALSE(holder.Get()->GetLink(kLinkField).IsChild());

  TPellucineObjectList referrers;
  std::vector<int32_t> fields;
  // The two outputs run in parallel: the object at an index links to the target through the field
  // at the same index.
  target.GetReferrers(referrers, fields);
  ASSERT_EQ(referrers.Size(), 1u);
  EXPECT_EQ(referrers.At(0), holder.Get());
  EXPECT_EQ(fields, std::vector<int32_t>{kLinkField});
}

TEST(ObjectLinks, ClearLinkListRemovesRecordsAndDeletesChildrenSilently) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef a = db.Make(kScenes), b = db.Make(kScenes);
  TPelObjRef other = db.Make(kScenes);
  // On a list field SetLink adds an entry where a single field would replace its value, so a and b
  // both stay.
  ASSERT_TRUE(holder.Get()->SetLink(kRefList, a.GetIdLink(), false));
  ASSERT_TRUE(holder.Get()->SetLink(kRefList, b.GetIdLink(), false));
  ASSERT_TRUE(other.Get()->SetLink(kRefList, a.GetIdLink(), false));
  TPelObjRef child = db.Make(kObjects, holder, kRefList);  // a child in the same list
  TPelObjRef grandchild = db.Make(kObjects, child, kChildList + kObj);
  ASSERT_EQ(holder.Get()->GetLinkCount(kRefList), 3);
  // Both counts are three, for different reasons. The list holds a, b and the child; the records
  // are holder to a, holder to b and other to a.
  ASSERT_EQ(db.GetLinkTable().size(), 3u);

  TRecordingHandler handler;
  holder.AttachScriptObject(&handler, false);
  holder.Get()->ClearLinkList(kRefList);
  EXPECT_EQ(holder.Get()->GetLinkCount(kRefList), 0);
  ASSERT_EQ(db.GetLinkTable().size(), 1u);  // only the other holder's record
  // This record shares its target and field with one that was removed, so records have to be
  // matched by holder too.
  EXPECT_TRUE(db.HasRecord(other.GetIdLink(), a.GetIdLink(), kRefList));
  EXPECT_TRUE(child.IsEmpty());
  EXPECT_TRUE(grandchild.IsEmpty());
  EXPECT_TRUE(handler.calls.empty());
}

TEST(ObjectLinks, RuntimeModeKeepsNoLinkIndex) {
  TLinkTestDatabase db;
  // The default name is static and outlives this test, so the last line puts it back. The checks
  // in between are EXPECTs, since a failed ASSERT would return before that.
  TPellucineObject::SetDefaultName(TCompactString("unnamed"));
  TRuntimeModeScope runtime;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef target = db.Make(kScenes);
  EXPECT_FALSE(holder.GetName().IsSet());  // no default name at run time
  EXPECT_TRUE(holder.SetLink(kLinkField, target, false));
  EXPECT_TRUE(holder.Get()->SetLink(kRefList, target.GetIdLink(), false));
  EXPECT_TRUE(db.GetLinkTable().empty());
  // No such link was ever made. Without an index there is nothing to look up, and the call still
  // reports success.
  EXPECT_TRUE(db.RemoveLink(holder.GetIdLink(), TLink(99, 99), 5));
  // The list entry itself is found and removed without help from a record.
  EXPECT_TRUE(holder.RemoveLink(kRefList, target.GetIdLink(), false));
  // Without records nobody learns of the deletion: the link stays and
  // resolves to nothing.
  target.DeleteObject();
  EXPECT_EQ(holder.GetLinkedObject(kLinkField).Get(), nullptr);
  TPellucineObject::SetDefaultName(TCompactString());
}

TEST(ObjectLinks, RemoveLinkValueDropsTheRecordOfTheLinkTheFieldHeld) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef held = db.Make(kScenes), passed = db.Make(kScenes);
  ASSERT_TRUE(holder.SetLink(kLinkField, held, false));
  ASSERT_TRUE(db.HasRecord(holder.GetIdLink(), held.GetIdLink(), kLinkField));
  // The field is cleared whatever it holds; its record must not stay behind.
  EXPECT_TRUE(holder.RemoveLink(kLinkField, passed.GetIdLink(), false));
  EXPECT_TRUE(holder.Get()->GetLink(kLinkField).IsEmpty());
  EXPECT_TRUE(db.GetLinkTable().empty());
  // Deleting the formerly held object later finds no stale holder.
  held.DeleteObject();
  EXPECT_TRUE(holder.Get()->GetLink(kLinkField).IsEmpty());
}

TEST(ObjectLinks, UnchangedValueAndFailures) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef target = db.Make(kScenes);
  ASSERT_TRUE(holder.SetLink(kLinkField, target, false));
  // The set-up marked the database; the mark is cleared so that the check below sees the repeated
  // SetLink alone.
  db.SetModified(false);
  TRecordingHandler handler;
  holder.AttachScriptObject(&handler, false);
  // The flag is true, as in the replacing test where calls do arrive, yet storing the same link
  // again neither notifies nor marks the database.
  EXPECT_TRUE(holder.SetLink(kLinkField, target, true));  // already stored
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_FALSE(db.IsModified());

  TLogCapture log;
  EXPECT_FALSE(holder.Get()->AddLinkValue(kIntField, target.GetIdLink(), false, false));
  EXPECT_FALSE(holder.Get()->AddLinkValue(kRefList, TLink(), false, false));  // empty only in 901
  // Lists are stricter than single fields: the link to remove must be non-empty and present,
  // whereas a single field is cleared whatever link is passed.
  EXPECT_FALSE(holder.RemoveLink(kRefList, TLink(), false));
  EXPECT_FALSE(holder.RemoveLink(kRefList, TLink(42, kScenes), false));  // not in the list
  EXPECT_FALSE(holder.Get()->AddLinkValue(799, target.GetIdLink(), false, false));
  EXPECT_TRUE(log.Contains("does not exist"));
}

TEST(ObjectLinks, ComponentLinksKeepEmptyEntries) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef a = db.Make(kScenes);
  TPelObjRef gone = db.Make(kScenes);
  // A real link, an empty one and one that resolves to nothing are all accepted, because positions
  // in this list must be kept.
  ASSERT_TRUE(holder.Get()->SetLink(fid::ComponentLinks, a.GetIdLink(), false));
  ASSERT_TRUE(holder.Get()->SetLink(fid::ComponentLinks, TLink(), false));
  ASSERT_TRUE(holder.Get()->SetLink(fid::ComponentLinks, TLink(77, kScenes), false));  // never existed
  TPellucineObjectList list;
  EXPECT_TRUE(holder.GetLinks(fid::ComponentLinks, false, list));
  // Ids writes -100 for a null entry, so the empty link and the unresolvable one look alike here
  // but still take up their places.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{a.GetIdLink().objectId, -100, -100}));
  // The ordered query drops the null entries. It also starts the list anew: three entries were
  // left in it from the call before.
  EXPECT_TRUE(holder.GetLinksOrdered(fid::ComponentLinks, list));
  EXPECT_EQ(Ids(list), std::vector<int32_t>{a.GetIdLink().objectId});

  // SetLinks: a null element is kept only by ComponentLinks.
  TPellucineObjectList source;
  source.AddNullable(a.Get(), true);
  source.AddNullable(nullptr, true);
  source.AddNullable(gone.Get(), true);
  ASSERT_TRUE(holder.SetLinks(kRefList, source, false));
  // Three elements went in and the null one was dropped.
  EXPECT_EQ(holder.Get()->GetLinkCount(kRefList), 2);
  // The field already held three entries and holds three afterwards, so SetLinks replaces the
  // contents instead of appending, which would give six.
  ASSERT_TRUE(holder.SetLinks(fid::ComponentLinks, source, false));
  EXPECT_EQ(holder.Get()->GetLinkCount(fid::ComponentLinks), 3);
}

TEST(ObjectLinks, QueriesOverLinks) {
  TLinkTestDatabase db;
  TPelObjRef owner = db.Make(kScenes);
  // The two names differ in case alone, which separates the exact search from the one that ignores
  // case.
  TPelObjRef first = db.Make(kObjects, owner, kChildList, "Door");
  TPelObjRef second = db.Make(kObjects, owner, kChildList, "door");
  TPelObjRef single = db.Make(kObjects, owner, kLinkField, "Key");
  TPelObjRef plain = db.Make(kScenes, TPelObjRef(), -1, "Hall");
  ASSERT_TRUE(owner.Get()->SetLink(kRefList, plain.GetIdLink(), false));

  EXPECT_EQ(first.GetOrder(), 0);
  EXPECT_EQ(second.GetOrder(), 1);
  EXPECT_EQ(owner.GetMaxOrder(kChildList), 1);
  // The order comes from the linked object itself, not from its position in the list.
  EXPECT_EQ(owner.GetMaxOrder(kRefList), plain.GetOrder());
  TPelObjRef found;
  EXPECT_TRUE(owner.FindLinkedByName(u"door", kChildList, found));
  EXPECT_EQ(found, second);
  // Both children match without case, and the first in list order wins.
  EXPECT_TRUE(owner.FindLinkedByNameNoCase(u"DOOR", kChildList, found));
  EXPECT_EQ(found, first);
  EXPECT_FALSE(owner.FindLinkedByName(u"DOOR", kChildList, found));
  EXPECT_EQ(found, first);  // left alone

  TPellucineObjectList children;
  owner.GetChildren(children);  // the child link field, then the child list
  // Three are the link field's child and the two in the list; the plain link in kRefList does not
  // count.
  EXPECT_EQ(children.Size(), 3u);
  EXPECT_TRUE(owner.Get()->LinksTo(kChildList, *second.Get()));
  EXPECT_TRUE(owner.Get()->LinksTo(kLinkField, *single.Get()));
  EXPECT_FALSE(owner.Get()->LinksTo(kLinkField, *first.Get()));

  std::vector<int32_t> fieldIds;
  std::vector<bool> isList, isChild;
  EXPECT_TRUE(owner.GetFieldsLinkingTo(second, fieldIds, isList, isChild));
  EXPECT_EQ(fieldIds, std::vector<int32_t>{kChildList});
  EXPECT_EQ(isList, std::vector<bool>{true});
  // Plain lists are not looked at.
  EXPECT_FALSE(owner.GetFieldsLinkingTo(plain, fieldIds, isList, isChild));
  EXPECT_FALSE(owner.GetFieldsLinkingTo(TPelObjRef(), fieldIds, isList, isChild));

  // An unnamed owner still contributes its separator.
  EXPECT_EQ(single.Get()->GetNameWithParents(3), u": Key");  // the owner has no name yet
  owner.SetName(u"Room");
  EXPECT_EQ(single.Get()->GetNameWithParents(3), u"Room: Key");

  TPelObjRef empty = db.GetEmptyObject();
  // The empty object answers 0 while a real object with an empty list answers -1, so a 0 does not
  // prove that there is a child.
  EXPECT_EQ(empty.GetMaxOrder(kChildList), 0);
  EXPECT_TRUE(empty.Get()->GetLink(kLinkField).IsAny());
  TPelObjRef fresh = db.Make(kScenes);
  EXPECT_EQ(fresh.GetMaxOrder(kChildList), -1);
}

TEST(ObjectLinks, AnyLinkResolvesToTheAnyObject) {
  TLinkTestDatabase db;
  TPelObjRef holder = db.Make(kScenes);
  TPelObjRef target = db.Make(kScenes);
  // A real link goes in first so that there is a record for the switch to the any link to remove.
  ASSERT_TRUE(holder.SetLink(kLinkField, target, false));
  TRecordingHandler handler;
  holder.AttachScriptObject(&handler, false);
  EXPECT_TRUE(holder.SetLinkToAny(kLinkField, true));
  EXPECT_TRUE(holder.GetLinkedObject(kLinkField).IsAnyObject());
  EXPECT_TRUE(db.GetLinkTable().empty());
  EXPECT_EQ(handler.calls.size(), 1u);
  EXPECT_TRUE(holder.SetLinkToAny(kLinkField, false));  // already any: stays any
  EXPECT_TRUE(holder.Get()->GetLink(kLinkField).IsAny());
  // The any link is a value for single fields; a list refuses it.
  EXPECT_FALSE(holder.SetLinkToAny(kRefList, false));
  // Clearing turns any into empty, and the field then resolves to null instead of the any object.
  EXPECT_TRUE(holder.ClearLink(kLinkField, false));
  EXPECT_EQ(holder.GetLinkedObject(kLinkField).Get(), nullptr);
}

TEST(ObjectLinks, SetParentWithoutOwnerKeepsTheParentLink) {
  TLinkTestDatabase db;
  TPelObjRef owner = db.Make(kScenes);
  TPelObjRef object = db.Make(kObjects);
  // Both sides are updated: the object's parent link and the owner's list.
  object.Get()->SetParent(owner.Get(), kChildList, false);
  EXPECT_EQ(object.GetParent(), owner);
  EXPECT_EQ(ChildIds(owner, kChildList), std::vector<int32_t>{0});
  // With a null owner the parent field changes from kChildList to kRefList, and the parent link
  // stays as it was.
  object.Get()->SetParent(nullptr, kRefList, false);
  EXPECT_EQ(object.GetParentField(), kRefList);
  EXPECT_EQ(object.Get()->GetParentLink(), owner.GetIdLink());
}

// With three children, a loop stepping forward through a shrinking list would show: after the
// first is gone, the second moves to its place and is passed over.
TEST(ObjectLinks, DeletingAnOwnerOfThreeChildrenDeletesAllThree) {
  TLinkTestDatabase db;
  TPelObjRef owner = db.Make(kScenes);
  std::vector<TPelObjRef> children;
  for (int i = 0; i < 3; ++i) children.push_back(db.Make(kObjects, owner, kChildList));
  TPelObjRef game = db.GetGame();
  TPelObjRef top = db.Make(kScenes, game, kGameChildren);
  // Makes the tree game, top, owner, children, so the deletion below has to go two levels down to
  // reach the children.
  owner.Get()->SetParent(top.Get(), kChildList, false);

  top.DeleteObject();
  EXPECT_TRUE(owner.IsEmpty());
  for (const TPelObjRef& c : children) EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), 0);
  // The Game object is still alive but does not count in this table.
  EXPECT_EQ(db.Table(kScenes).GetObjectCount(), 0);
  EXPECT_EQ(game.Get()->GetLinkCount(kGameChildren), 0);
}

TEST(ObjectLinks, DeletingATargetRemovesItFromEveryHolder) {
  TLinkTestDatabase db;
  TPelObjRef target = db.Make(kScenes);
  TPelObjRef a = db.Make(kScenes), b = db.Make(kObjects);
  ASSERT_TRUE(a.SetLink(kLinkField, target, false));
  ASSERT_TRUE(a.Get()->SetLink(kRefList, target.GetIdLink(), false));
  ASSERT_TRUE(b.Get()->SetLink(kRefList + kObj, target.GetIdLink(), false));
  // Records are kept for a holder and a field together, so a contributes two and b one.
  ASSERT_EQ(db.GetLinkTable().size(), 3u);
  TPellucineObjectList referrers;
  std::vector<int32_t> fields;
  target.GetReferrers(referrers, fields);
  EXPECT_EQ(referrers.Size(), 3u);

  // Deleting through target sets that handle to null; this copy keeps the emptied object so it can
  // still be asked.
  TPelObjRef keep = target;
  target.DeleteObject();
  EXPECT_TRUE(a.Get()->GetLink(kLinkField).IsEmpty());
  EXPECT_EQ(a.Get()->GetLinkCount(kRefList), 0);
  EXPECT_EQ(b.Get()->GetLinkCount(kRefList + kObj), 0);
  EXPECT_TRUE(db.GetLinkTable().empty());
  EXPECT_TRUE(keep.IsEmpty());
}

TEST(ObjectLinks, DeletedHoldersLeaveNoRecords) {
  TLinkTestDatabase db;
  TPelObjRef target = db.Make(kScenes);
  TPelObjRef holder = db.Make(kObjects);
  TPelObjRef child = db.Make(kObjects, holder, kChildList + kObj);
  ASSERT_TRUE(holder.Get()->SetLink(kRefList + kObj, target.GetIdLink(), false));
  ASSERT_TRUE(child.SetLink(kLinkField + kObj, target, false));
  ASSERT_EQ(db.GetLinkTable().size(), 2u);
  // With a handle on it the child's memory outlives the deletion, so its record must be dropped
  // when it is deleted, not when it is destroyed.
  TPelObjRef stillHeld = child;
  holder.DeleteObject();  // its child goes with it, still held by a handle
  EXPECT_TRUE(db.GetLinkTable().empty());
  EXPECT_TRUE(stillHeld.IsEmpty());
}

TEST(ObjectLinks, AStaleParentLinkDoesNotClearTheOwnersField) {
  TLinkTestDatabase db;
  TPelObjRef owner = db.Make(kScenes);
  TPelObjRef real = db.Make(kObjects, owner, kLinkField);
  TPelObjRef stray = db.Make(kObjects);
  // Sets one side only: stray names owner as its parent, but the owner's field holds real. Before
  // clearing that field, a deletion has to check that it contains the object being deleted.
  stray.Get()->SetParentLink(owner.GetIdLink());
  stray.Get()->SetParentField(kLinkField);
  stray.DeleteObject();
  EXPECT_EQ(owner.GetLinkedObject(kLinkField), real);
  EXPECT_FALSE(real.IsEmpty());
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), 1);
}

TEST(ObjectLinks, HandlesMayOutliveTheirDatabase) {
  // Declared outside the block so that they are destroyed after the database inside it.
  TPelObjRef object, game, empty;
  {
    TLinkTestDatabase db;
    object = db.Make(kScenes, TPelObjRef(), -1, "kept");
    TPelObjRef target = db.Make(kScenes);
    object.SetLink(kLinkField, target, false);
    game = db.GetGame();
    empty = db.GetEmptyObject();
  }
  EXPECT_TRUE(object.IsEmpty());
  EXPECT_TRUE(game.IsEmpty());
  EXPECT_EQ(object.GetInt(kIntField), -1);
  EXPECT_EQ(object.GetLinkedObject(kLinkField).Get(), nullptr);
  // The name survives the emptying, although the other values read as those of an empty object.
  EXPECT_EQ(object.Get()->GetNameWithParents(2), u"kept");
  TLinkTestDatabase other;  // another live database must not make them look alive
  // These drop the last references, so the objects are destroyed here without the database they
  // came from.
  object.Reset();
  game.Reset();
  empty.Reset();
}

TEST(ObjectLinks, TheGameObjectIsNotDeletedThroughAHandle) {
  TLinkTestDatabase db;
  TPelObjRef game = db.GetGame();
  TPelObjRef child = db.Make(kScenes, game, kGameChildren);
  TLogCapture log;
  // The handle lets go as in a real deletion, but the object stays with the database, whose single
  // reference is checked below.
  game.DeleteObject();
  EXPECT_EQ(game.Get(), nullptr);
  EXPECT_TRUE(log.Contains("the Game object cannot be deleted"));
  ASSERT_NE(db.GetGameObject(), nullptr);
  EXPECT_EQ(db.GetGameObject()->GetIdLink(), TLink(1, -1));
  EXPECT_EQ(db.GetGameObject()->GetRefCount(), 1);
  EXPECT_EQ(child.GetParent().Get(), db.GetGameObject());
  // A child of the Game object is deleted through it as usual.
  child.DeleteObject();
  EXPECT_EQ(db.GetGameObject()->GetLinkCount(kGameChildren), 0);
}

// Both calls visit groups without external fields, where they must leave the objects unchanged.
TEST(ObjectLinks, ExternalFieldsOfEveryTable) {
  TLinkTestDatabase db;
  TPelObjRef a = db.Make(kScenes);
  db.FreeAllExternalFields();  // no group has external fields: nothing to do
  db.RecreateExternalFields();
  EXPECT_FALSE(a.Get()->HasExternalFields());
  EXPECT_FALSE(db.GetGameObject()->HasExternalFields());
}
