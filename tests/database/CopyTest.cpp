// Copying the values of one object into another.
#include <gtest/gtest.h>

#include <memory>

#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {


// Fixture with two named objects built on one type group, so a field id given by F(kind) fits
// both. The helpers reach straight into the stored values and the link table, which lets a test
// set up or inspect either half of a link on its own.
class CopyFieldsTest : public ::testing::Test {
 protected:
  CopyFieldsTest() : group(MakeAllKindsGroup(&db)) {
    source = NewObject(1, 0, 20, &db, group.get());
    target = NewObject(2, 0, 20, &db, group.get());
    source->SetName(u"source");
    target->SetName(u"target");
  }
  // Returns the stored value by reference: assigning through it changes the object but adds or
  // removes no link record.
  TLinkValue& Link(const TRefPtr<TPellucineObject>& o) { return AsLinkValue(o->GetValue(F(eFieldLink), eFieldLink)); }
  TLinkList& List(const TRefPtr<TPellucineObject>& o) {
    return AsLinkListValue(o->GetValue(F(eFieldLinkList), eFieldLinkList));
  }
  // Link-table records held by `from`.
  std::vector<TLinkRecord> RecordsFrom(const TRefPtr<TPellucineObject>& from) {
    // The matches keep the order of the link table, which the plain-link test relies on when it
    // checks records by position.
    std::vector<TLinkRecord> out;
    for (const TLinkRecord& r : db.GetLinkTable())
      if (r.from == from->GetIdLink()) out.push_back(r);
    return out;
  }
  // A plain link as the link operations would store it, with its record.
  void HoldPlain(const TRefPtr<TPellucineObject>& o, TLink to) {
    // A plain link has two halves, the value in the field and the record that makes the holder
    // findable as a referrer. No earlier record is dropped here, so use it on a field that holds
    // no plain link yet.
    Link(o) = TLinkValue::ForField(to, F(eFieldLink), false);
    db.AddLink(o->GetIdLink(), to, F(eFieldLink), true);
  }

  // Declared first so that it is destroyed last: the group and both objects are built with a
  // pointer to it.
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group;
  TRefPtr<TPellucineObject> source;
  TRefPtr<TPellucineObject> target;
};

TEST_F(CopyFieldsTest, CopiesNameAndValuesOfEveryKind) {
  source->SetInt(F(eFieldInt), 7, ENotifyMode::Never);
  source->SetString(F(eFieldString), u"text", ENotifyMode::Never);
  source->SetPointList(F(eFieldPointList), {{1, 2}, {3, 4}}, ENotifyMode::Never);
  TBoolList bits;
  // Setting bit 40 stretches the list to 41 entries, 0 to 40. The count checked below is therefore
  // the length, not the number of bits that are set.
  bits.Set(40, true);
  source->SetBoolList(F(eFieldBoolList), bits, ENotifyMode::Never);
  // Resets the flag after the setup, so the check at the end can be met only by the copy itself.
  db.SetModified(false);

  target->CopyFields(*source, false, nullptr);

  EXPECT_STREQ(target->GetName().CStr(), "source");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), 7);
  EXPECT_EQ(target->GetString(F(eFieldString)), u"text");
  EXPECT_EQ(target->GetListCount(F(eFieldPointList)), 2);
  TBoolList copied;
  EXPECT_EQ(target->GetBoolList(F(eFieldBoolList), copied), 41);
  EXPECT_TRUE(copied.Get(40));
  EXPECT_TRUE(db.IsModified());
  EXPECT_TRUE(target->IsModified());
}

TEST_F(CopyFieldsTest, AFilterLimitsTheFieldsAndAnEmptyFilterCopiesOnlyTheName) {
  source->SetInt(F(eFieldInt), 7, ENotifyMode::Never);
  source->SetFloat(F(eFieldFloat), 2.5f, ENotifyMode::Never);
  // An empty filter is not the same as a null one: null selects all fields, while an empty list
  // selects none. The name is copied in both cases.
  const std::vector<int32_t> none;
  target->CopyFields(*source, false, &none);
  EXPECT_STREQ(target->GetName().CStr(), "source");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), -1);

  const std::vector<int32_t> onlyFloat = {F(eFieldFloat)};
  target->CopyFields(*source, false, &onlyFloat);
  // The int still reads -1, its value before any copy, because the filter names the float alone.
  EXPECT_EQ(target->GetInt(F(eFieldInt)), -1);
  EXPECT_EQ(target->GetFloat(F(eFieldFloat)), 2.5f);
}

TEST_F(CopyFieldsTest, ChildLinksAreCopiedOnlyWhenForced) {
  // The last argument marks these as child links, meaning ownership. They are written straight
  // into the source with no link record.
  Link(source) = TLinkValue::ForField({5, 3}, F(eFieldLink), true);
  List(source).push_back(TLinkValue::ForField({6, 3}, F(eFieldLinkList), true));
  // Gives the target a plain link of its own, so the unforced copy can be seen to leave both the
  // value and its record alone.
  HoldPlain(target, {8, 3});

  target->CopyFields(*source, false, nullptr);
  EXPECT_TRUE(Link(target).link == TLink(8, 3));
  EXPECT_TRUE(List(target).empty());
  EXPECT_EQ(RecordsFrom(target).size(), 1u);

  // Forcing replaces the plain link {8, 3} with the child link {5, 3} and brings over the list
  // entry {6, 3}.
  target->CopyFields(*source, true, nullptr);
  EXPECT_TRUE(Link(target).link == TLink(5, 3));
  EXPECT_TRUE(Link(target).IsChild());
  ASSERT_EQ(List(target).size(), 1u);
  EXPECT_TRUE(List(target)[0].IsChild());
  // The plain link it replaced lost its record; children are never recorded.
  EXPECT_TRUE(RecordsFrom(target).empty());

  // After the forced copy both objects hold the same child links. They are emptied here so that
  // neither object still holds them when the fixture is torn down.
  Link(source) = TLinkValue::Empty();
  List(source).clear();
  Link(target) = TLinkValue::Empty();
  List(target).clear();
}

TEST_F(CopyFieldsTest, PlainLinksAreCopiedWithTheirRecords) {
  HoldPlain(source, {5, 3});
  List(source).push_back(TLinkValue::ForField({6, 3}, F(eFieldLinkList), false));
  List(source).push_back(TLinkValue::ForField({7, 3}, F(eFieldLinkList), false));
  db.AddLink(source->GetIdLink(), {6, 3}, F(eFieldLinkList), true);
  db.AddLink(source->GetIdLink(), {7, 3}, F(eFieldLinkList), true);
  // The target starts with a link that the copy must replace, record included. A leftover record
  // would make four below instead of three and would show up among the referrers of {8, 3}.
  HoldPlain(target, {8, 3});

  target->CopyFields(*source, false, nullptr);

  const std::vector<TLinkRecord> records = RecordsFrom(target);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0].to == TLink(5, 3));
  EXPECT_EQ(records[0].fieldId, F(eFieldLink));
  EXPECT_TRUE(records[1].to == TLink(6, 3));
  EXPECT_EQ(records[1].fieldId, F(eFieldLinkList));
  EXPECT_TRUE(records[2].to == TLink(7, 3));
  std::vector<TLinkRecord> referrers;
  db.GetReferrers({8, 3}, referrers);
  EXPECT_TRUE(referrers.empty());
}

TEST_F(CopyFieldsTest, CopyFromObjectKeepsTheNameUnlessAsked) {
  source->SetInt(F(eFieldInt), 3, ENotifyMode::Never);
  // The second argument decides about the name alone; the int arrives either way.
  target->CopyFromObject(source.Get(), false, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "target");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), 3);

  target->CopyFromObject(source.Get(), true, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "source");

  // Nothing happens with a missing or empty source.
  TRefPtr<TPellucineObject> empty = NewObject(-1, -1, -1, &db, group.get());
  target->CopyFromObject(empty.Get(), true, nullptr);
  target->CopyFromObject(nullptr, true, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "source");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), 3);
}

}  // namespace

// ---- the copy protocol, subtree copies and pastes ----------------------------------

#include "tests/database/CopyMergeTestSupport.h"

namespace {

using namespace pel_copy_test;

// Fixture for copies inside a real tree. Scene A owns top and outside, top owns child1 and child2,
// and scene B owns existing. The objects are made in the order existing, top, child1, child2,
// outside and so take ids 0 to 4, which the paste test counts on.
class CopyProtocolTest : public ::testing::Test {
 protected:
  CopyProtocolTest() {
    sceneA = db.Scene(u"A");
    sceneB = db.Scene(u"B");
    existing = db.Make(kObjects, sceneB, fid::SceneObjects, u"existing");
    top = db.Make(kObjects, sceneA, fid::SceneObjects, u"top");
    child1 = db.Make(kObjects, top, fid::ObjectAnimations, u"child1");
    child2 = db.Make(kObjects, top, fid::ObjectAnimations, u"child2");
    outside = db.Make(kObjects, sceneA, fid::SceneObjects, u"outside");
    // Two plain links that tell the cases apart: the sprite link stays inside the subtree of top,
    // the condition link leaves it. A copy may redirect the first but must keep the second.
    child1->SetLink(fid::ObjectSprite, child2->GetIdLink(), false);
    child1->SetLink(fid::ObjectCondition, outside->GetIdLink(), false);
  }
  // The object a link field of `o` resolves to.
  TPellucineObject* Linked(TPellucineObject* o, int32_t field) { return o->GetLinkedObject(field); }

  TCopyTestDatabase db;
  // Plain pointers to objects of the database, not owned here. One must not be followed after its
  // object has been deleted.
  TPellucineObject* sceneA = nullptr;
  TPellucineObject* sceneB = nullptr;
  TPellucineObject* existing = nullptr;
  TPellucineObject* top = nullptr;
  TPellucineObject* child1 = nullptr;
  TPellucineObject* child2 = nullptr;
  TPellucineObject* outside = nullptr;
};

TEST_F(CopyProtocolTest, CopiesASubtreeAndRedirectsLinksAmongTheCopies) {
  const int32_t before = db.Table(kObjects).GetObjectCount();
  // Opens the span in which duplicates are entered in the copy map, from original link to copy
  // link. EndCopy closes it and empties the map, so MapCopiedLink has to be asked before that.
  db.BeginCopy();
  TPellucineObject* topCopy = db.DuplicateObject(top, sceneB->GetIdLink(), fid::SceneObjects);
  // No parent is passed for the children. After EndCopy(true) they are expected under topCopy, the
  // copy of their originals' parent.
  TPellucineObject* copy1 = db.DuplicateObject(child1, TLink(), -1);
  TPellucineObject* copy2 = db.DuplicateObject(child2, TLink(), -1);
  ASSERT_TRUE(topCopy && copy1 && copy2);
  EXPECT_TRUE(db.MapCopiedLink(child2->GetIdLink()) == copy2->GetIdLink());
  // An object that was not duplicated has no entry and maps to an empty link, so links to it have
  // nothing to be redirected to.
  EXPECT_TRUE(db.MapCopiedLink(outside->GetIdLink()).IsEmpty());
  db.EndCopy(true);

  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), before + 3);
  // The top copy is the new parent's last child.
  EXPECT_EQ(OrderedNames(sceneB, fid::SceneObjects), (std::vector<std::u16string>{u"existing", u"top"}));
  EXPECT_TRUE(topCopy->GetParent() == sceneB);
  EXPECT_GT(topCopy->GetOrder(), existing->GetOrder());
  // The child copies belong to the top copy.
  TPellucineObjectList children;
  topCopy->GetChildren(children);
  ASSERT_EQ(children.Size(), 2u);
  EXPECT_TRUE(children.At(0) == copy1);
  EXPECT_TRUE(children.At(1) == copy2);
  EXPECT_TRUE(copy1->GetParent() == topCopy);
  EXPECT_TRUE(copy2->GetParent() == topCopy);
  // Links among the copies point at the copies; a link outside stays.
  EXPECT_TRUE(Linked(copy1, fid::ObjectSprite) == copy2);
  EXPECT_TRUE(Linked(copy1, fid::ObjectCondition) == outside);
  // The originals are untouched.
  EXPECT_TRUE(Linked(child1, fid::ObjectSprite) == child2);
  EXPECT_EQ(OrderedNames(top, fid::ObjectAnimations), (std::vector<std::u16string>{u"child1", u"child2"}));
  EXPECT_TRUE(db.MapCopiedLink(child2->GetIdLink()).IsEmpty());  // the map is emptied
  // The redirected plain link is recorded for the copy.
  TPellucineObjectList referrers;
  std::vector<int32_t> fields;
  copy2->GetReferrers(referrers, fields);
  // Exactly one referrer: the sprite link of copy1 has its record, while ownership by topCopy is
  // not recorded. A redirect that changed the value alone would leave this list empty.
  ASSERT_EQ(referrers.Size(), 1u);
  EXPECT_TRUE(referrers.At(0) == copy1);
}

TEST_F(CopyProtocolTest, ACopyWithoutItsChildrenDoesNotOwnTheOriginalsChildren) {
  db.BeginCopy();
  // Just top is duplicated, though its animation list names two children. Those entries must not
  // survive in the copy, or two objects would own the same children.
  TPellucineObject* topCopy = db.DuplicateObject(top, sceneB->GetIdLink(), fid::SceneObjects);
  ASSERT_TRUE(topCopy);
  db.EndCopy(false);

  TPellucineObjectList children;
  topCopy->GetChildren(children);
  EXPECT_TRUE(children.IsEmpty());
  EXPECT_EQ(topCopy->GetLinkCount(fid::ObjectAnimations), 0);

  // The ids are read before the deletion, because child1 and child2 could not be followed if it
  // took them along. The lookups afterwards compare pointers without following them.
  const int32_t id1 = child1->GetObjectId();
  const int32_t id2 = child2->GetObjectId();
  TPelObjRef handle = TPelObjRef::FromPointer(topCopy);
  // Deleting an owner deletes its children, so a child link left in the copy would remove the
  // originals here.
  handle.DeleteObject();
  EXPECT_TRUE(db.Find(kObjects, id1) == child1);
  EXPECT_TRUE(db.Find(kObjects, id2) == child2);
  EXPECT_EQ(OrderedNames(top, fid::ObjectAnimations), (std::vector<std::u16string>{u"child1", u"child2"}));
}

TEST_F(CopyProtocolTest, EmptySourcesAreNotCopied) {
  db.BeginCopy();
  // The cast picks the overload taking a pointer; the next line goes through the one taking a
  // handle.
  EXPECT_EQ(db.DuplicateObject(static_cast<TPellucineObject*>(nullptr), TLink(), -1), nullptr);
  EXPECT_TRUE(db.DuplicateObject(TPelObjRef(), TLink(), -1).IsEmpty());
  db.EndCopy(false);
  EXPECT_TRUE(db.GetCopyMap().empty());
}

TEST_F(CopyProtocolTest, SubtreeCopyCopiesEveryLevel) {
  TPellucineObject* grandchild = db.Make(kObjects, child1, fid::ObjectAnimations, u"grandchild");
  // An order number far from its sibling's shows whether the lower levels are renumbered or
  // carried over.
  child2->SetOrder(40);

  // Makes the whole copy in one call, without BeginCopy and EndCopy. With the last argument false
  // the top copy gets a new order number behind the objects already in the scene.
  TPellucineObject* copy = db.CopyObjectTree(top, sceneB, fid::SceneObjects, false);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->GetName().EqualsCStr("top"));
  EXPECT_TRUE(copy->GetParent() == sceneB);
  EXPECT_EQ(copy->GetOrder(), existing->GetOrder() + 1);  // after its new siblings
  EXPECT_EQ(OrderedNames(sceneB, fid::SceneObjects), (std::vector<std::u16string>{u"existing", u"top"}));

  TPellucineObjectList level2;
  copy->GetLinksSortedByOrder(fid::ObjectAnimations, level2);
  ASSERT_EQ(level2.Size(), 2u);
  EXPECT_TRUE(level2.At(0)->GetName().EqualsCStr("child1"));
  EXPECT_NE(level2.At(0), child1);
  EXPECT_EQ(level2.At(1)->GetOrder(), 40);  // lower levels keep their order numbers
  TPellucineObjectList level3;
  level2.At(0)->GetLinksSortedByOrder(fid::ObjectAnimations, level3);
  ASSERT_EQ(level3.Size(), 1u);
  EXPECT_TRUE(level3.At(0)->GetName().EqualsCStr("grandchild"));
  EXPECT_NE(level3.At(0), grandchild);
  // Links between the copied objects are not redirected.
  EXPECT_TRUE(Linked(level2.At(0), fid::ObjectSprite) == child2);

  top->SetOrder(17);
  // With the last argument true the top copy takes over the 17 instead of a number after its new
  // siblings.
  TPellucineObject* kept = db.CopyObjectTree(top, sceneB, fid::SceneObjects, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetOrder(), 17);
}

TEST_F(CopyProtocolTest, SubtreeCopyIntoItsOwnSubtreeIsRefused) {
  const int32_t before = db.Table(kObjects).GetObjectCount();
  EXPECT_EQ(db.CopyObjectTree(top, child1, fid::ObjectAnimations, false), nullptr);
  // An object counts as part of its own subtree, so it cannot be copied into itself either. The
  // unchanged count shows that a refusal leaves no partial copy behind.
  EXPECT_EQ(db.CopyObjectTree(top, top, fid::ObjectAnimations, false), nullptr);
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), before);
  EXPECT_TRUE(db.CopyObjectTreeHandle(TPelObjRef(), TPelObjRef::FromPointer(sceneB), fid::SceneObjects).IsEmpty());
}

TEST_F(CopyProtocolTest, PasteKeepsTheForeignIdAndRefusesATakenOne) {
  TCopyTestDatabase other;
  TPellucineObject* otherScene = other.Scene(u"foreign scene");
  // Ids 0..4 are taken here; the other database's object 5 is free.
  for (int i = 0; i < 5; ++i) other.Make(kObjects, otherScene, fid::SceneObjects, u"filler");
  // Made after five fillers with ids 0 to 4, so it gets id 5. It has no parent in its own
  // database.
  TPellucineObject* foreign = other.Make(kObjects, nullptr, -1, u"pasted");
  foreign->SetInt(fid::ObjectDirection, 3, ENotifyMode::Never);
  foreign->SetParentField(fid::SceneObjects);
  // The link is a table index and an object id, meant to be resolved in the database pasted into.
  // Paste reads the parent and the field from the object itself.
  foreign->SetParentLink(sceneB->GetIdLink());
  ASSERT_EQ(foreign->GetObjectId(), 5);

  TPelObjRef pasted = db.PasteObject(TPelObjRef::FromPointer(foreign), true);
  ASSERT_FALSE(pasted.IsEmpty());
  EXPECT_EQ(pasted.Get()->GetObjectId(), 5);
  EXPECT_TRUE(pasted.Get()->GetName().EqualsCStr("pasted"));
  EXPECT_EQ(pasted.Get()->GetInt(fid::ObjectDirection), 3);
  EXPECT_TRUE(pasted.Get()->GetParent() == sceneB);
  EXPECT_EQ(OrderedNames(sceneB, fid::SceneObjects).size(), 2u);
  TPelObjRef byName;
  EXPECT_TRUE(db.Table(kObjects).FindByName(u"pasted", byName));

  // The same id again: nothing changes.
  const int32_t count = db.Table(kObjects).GetObjectCount();
  // Cleared so that the refused paste can be seen to leave the flag alone. Id 5 is taken by now,
  // and a clash is refused rather than solved with a new id.
  db.SetModified(false);
  EXPECT_TRUE(db.PasteObject(TPelObjRef::FromPointer(foreign), true).IsEmpty());
  EXPECT_EQ(db.Table(kObjects).GetObjectCount(), count);
  EXPECT_EQ(OrderedNames(sceneB, fid::SceneObjects).size(), 2u);
  EXPECT_FALSE(db.IsModified());
  EXPECT_TRUE(db.PasteObject(TPelObjRef(), true).IsEmpty());
}

}  // namespace
