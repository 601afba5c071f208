// Versioned ids, project types, revisions and the merge of another
// database's new and changed objects.
#include <gtest/gtest.h>

#include "database/internal/CopyMerge.h"
#include "tests/database/CopyMergeTestSupport.h"

using namespace pel_copy_test;

namespace {

TEST(VersioningTest, ProjectTypesFixTheVersionedIds) {
  TCopyTestDatabase db;
  TPellucineObject* scene = db.Scene(u"s");
  db.Make(kObjects, scene, fid::SceneObjects, u"o");
  db.Make(kObjects, scene, fid::SceneObjects, u"p");
  EXPECT_EQ(db.GetProjectType(), -1);

  db.StartProjectType1();
  EXPECT_TRUE(db.IsProjectType1());
  EXPECT_EQ(db.Table(kScenes).GetVersionedId(), 0);
  EXPECT_EQ(db.Table(kObjects).GetVersionedId(), 1);
  // A type-1 project cannot become type 0.
  EXPECT_FALSE(db.StartProjectType0());
  EXPECT_TRUE(db.IsProjectType1());

  TCopyTestDatabase empty;
  EXPECT_TRUE(empty.StartProjectType0());
  EXPECT_TRUE(empty.IsProjectType0());
  EXPECT_EQ(empty.Table(kObjects).GetVersionedId(), -1);  // counter 0 - 1
}

TEST(VersioningTest, RevisionStartsAtOne) {
  TCopyTestDatabase db;
  EXPECT_EQ(db.GetRevision(), -1);
  db.IncrementRevision();
  EXPECT_EQ(db.GetRevision(), 1);
  db.IncrementRevision();
  EXPECT_EQ(db.GetRevision(), 2);
  db.SetRevision(0);
  db.IncrementRevision();
  EXPECT_EQ(db.GetRevision(), 1);
}

// Two databases holding the same base version: one scene with three
// objects, ordered 10, 20, 30. The other database is at revision 5.
class MergeTest : public ::testing::Test {
 protected:
  MergeTest() {
    for (TCopyTestDatabase* d : {&here, &there}) {
      TPellucineObject* scene = d->Scene(u"scene");
      const char16_t* names[] = {u"o0", u"o1", u"o2"};
      for (int i = 0; i < 3; ++i) d->Make(kObjects, scene, fid::SceneObjects, names[i])->SetOrder(10 * (i + 1));
      d->StartProjectType0();
    }
    there.SetRevision(5);
    here.SetRevision(7);
  }
  TPellucineObject* Scene(TCopyTestDatabase& d) { return d.Find(kScenes, 0); }

  TCopyTestDatabase here;
  TCopyTestDatabase there;
};

TEST_F(MergeTest, ImportedObjectsFollowTheirPredecessorsOfTheOtherDatabase) {
  // New on the other side: one between o1 and o2, one before everything.
  TPellucineObject* between = there.Make(kObjects, Scene(there), fid::SceneObjects, u"between");
  between->SetOrder(25);
  TPellucineObject* first = there.Make(kObjects, Scene(there), fid::SceneObjects, u"first");
  first->SetOrder(5);
  TPellucineObject* nested = there.Make(kObjects, between, fid::ObjectAnimations, u"nested");
  nested->SetLink(fid::ObjectSprite, first->GetIdLink(), false);
  // New here too, so that the copies get other ids than their sources.
  here.Make(kObjects, Scene(here), fid::SceneObjects, u"local")->SetOrder(40);

  TPellucineObjectList roots;
  there.CollectNewRootObjects(roots);
  ASSERT_EQ(roots.Size(), 2u);  // the nested object's parent is new itself

  here.ImportNewObjects(there);
  here.FinishImport(there);

  EXPECT_EQ(OrderedNames(Scene(here), fid::SceneObjects),
            (std::vector<std::u16string>{u"first", u"o0", u"o1", u"between", u"o2", u"local"}));
  EXPECT_NE(here.Table(kObjects).FindById(first->GetObjectId())->GetName().ToWString(), u"first");
  // The nested object came along under the copy of its parent, its link
  // redirected to the copy.
  TPelObjRef copy;
  ASSERT_TRUE(here.Table(kObjects).FindByName(u"between", copy));
  TPellucineObjectList children;
  copy.Get()->GetChildren(children);
  ASSERT_EQ(children.Size(), 1u);
  EXPECT_TRUE(children.At(0)->GetName().EqualsCStr("nested"));
  TPelObjRef firstHere;
  ASSERT_TRUE(here.Table(kObjects).FindByName(u"first", firstHere));
  EXPECT_TRUE(children.At(0)->GetLinkedObject(fid::ObjectSprite) == firstHere.Get());
  // No mark is left behind.
  for (TPellucineObject* o : here.Table(kObjects).GetObjects()) EXPECT_FALSE(o->IsPositioned());
  EXPECT_TRUE(here.GetCopyMap().empty());
}

TEST_F(MergeTest, TheMergeStopsAtObjectsChangedOnBothSides) {
  // o0 changed only there: taken over. o1 changed on both sides: a conflict.
  TPellucineObject* o0There = there.Find(kObjects, 0);
  o0There->SetName(u"renamed there");
  o0There->SetInt(fid::ObjectDirection, 4, ENotifyMode::Never);
  o0There->SetLastModified(5);
  there.Find(kObjects, 1)->SetInt(fid::ObjectDirection, 1, ENotifyMode::Never);
  there.Find(kObjects, 1)->SetLastModified(6);
  here.Find(kObjects, 1)->SetInt(fid::ObjectDirection, 2, ENotifyMode::Never);
  here.Find(kObjects, 1)->SetLastModified(5);
  here.Find(kObjects, 2)->SetLastModified(9);  // changed here only

  EXPECT_EQ(here.CountBothModified(there), 1);

  // The merge driver collects the fields that are compared.
  here.Table(kObjects).GetTypeGroup()->CollectStoredFields(false, false, false);
  TMergeCursor cursor;
  here.Table(kObjects).NextMergeConflict(there.Table(kObjects), cursor);
  EXPECT_TRUE(here.Find(kObjects, 0)->GetName().EqualsCStr("renamed there"));
  EXPECT_EQ(here.Find(kObjects, 0)->GetInt(fid::ObjectDirection), 4);
  EXPECT_EQ(cursor.objectPosition, 1);
  EXPECT_TRUE(cursor.here == here.Find(kObjects, 1));
  EXPECT_TRUE(cursor.there == there.Find(kObjects, 1));
  EXPECT_TRUE(cursor.thereIsNewer);
  ASSERT_EQ(cursor.differences.size(), 1u);
  EXPECT_EQ(cursor.differences[0].fieldId, fid::ObjectDirection);
  EXPECT_EQ(cursor.differences[0].here, u"2");
  EXPECT_EQ(cursor.differences[0].there, u"1");

  here.Table(kObjects).NextMergeConflict(there.Table(kObjects), cursor);
  EXPECT_EQ(cursor.objectPosition, -1);
  EXPECT_EQ(here.Table(kObjects).GetTouchedList().size(), 2u);
  here.FinishImport(there);
  EXPECT_TRUE(here.Table(kObjects).GetTouchedList().empty());
  EXPECT_FALSE(here.IsMergeRemapping());
}

TEST_F(MergeTest, ValuesTakenOverDuringAMergeLinkToTheImportedCopies) {
  here.Make(kObjects, Scene(here), fid::SceneObjects, u"local");  // ids differ from here on
  TPellucineObject* added = there.Make(kObjects, Scene(there), fid::SceneObjects, u"added");
  TPellucineObject* o0There = there.Find(kObjects, 0);
  o0There->SetLink(fid::ObjectSprite, added->GetIdLink(), false);
  o0There->SetLastModified(5);

  here.SetMergeRemapping(true);
  here.ImportNewObjects(there);
  TMergeCursor cursor;
  here.Table(kObjects).NextMergeConflict(there.Table(kObjects), cursor);
  here.FinishImport(there);

  TPelObjRef copy;
  ASSERT_TRUE(here.Table(kObjects).FindByName(u"added", copy));
  ASSERT_NE(copy.Get()->GetObjectId(), added->GetObjectId());
  EXPECT_TRUE(here.Find(kObjects, 0)->GetLinkedObject(fid::ObjectSprite) == copy.Get());
  EXPECT_FALSE(here.IsMergeRemapping());
}

TEST_F(MergeTest, CollectsModifiedAndMissingBaseObjects) {
  here.Find(kObjects, 2)->SetLastModified(7);
  here.GetGameObject()->SetLastModified(8);
  TPellucineObjectList modified;
  here.CollectModifiedObjects(modified);
  ASSERT_EQ(modified.Size(), 2u);
  EXPECT_TRUE(modified.At(0) == here.GetGameObject());
  EXPECT_TRUE(modified.At(1) == here.Find(kObjects, 2));

  // A base object deleted here is missing; a new one there is not.
  TPelObjRef::FromPointer(here.Find(kObjects, 1)).DeleteObject();
  there.Make(kObjects, Scene(there), fid::SceneObjects, u"new");
  TPellucineObjectList missing;
  here.CollectMissingObjects(there, missing);
  ASSERT_EQ(missing.Size(), 1u);
  EXPECT_TRUE(missing.At(0) == there.Find(kObjects, 1));
}

TEST(MergeTextsTest, ImportedTextsAreOrderedByTheirIds) {
  TCopyTestDatabase here(true), there(true);
  for (TCopyTestDatabase* d : {&here, &there}) {
    TPellucineObject* scene = d->Scene(u"scene");
    d->Make(kTexts, scene, fid::SceneActions, u"t0");
    d->StartProjectType0();
  }
  here.Make(kTexts, here.Find(kScenes, 0), fid::SceneActions, u"local");  // ids differ from here on
  TPellucineObject* added = there.Make(kTexts, there.Find(kScenes, 0), fid::SceneActions, u"added");
  added->SetOrder(-5);

  here.ImportNewObjects(there);
  here.FinishImport(there);

  TPelObjRef copy;
  ASSERT_TRUE(here.Table(kTexts).FindByName(u"added", copy));
  EXPECT_EQ(copy.Get()->GetOrder(), copy.Get()->GetObjectId());
  EXPECT_FALSE(copy.Get()->IsPositioned());
}

}  // namespace
