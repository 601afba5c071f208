// Differences between two objects, the reset to defaults, the written form of
// one object and its description text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "database/EventHandler.h"
#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {


// A group with one field (id 600 + kind) per given kind, in that order, its
// stored fields collected for project data.
std::unique_ptr<TTypeGroup> MakeGroup(TPellucine* db, int32_t nameId, int32_t groupId,
                                      std::initializer_list<int32_t> kinds) {
  // Made on the heap and returned as the owner, since objects created from the group are given a
  // bare pointer to it. The caller must keep the group alive for as long as those objects.
  auto group = std::make_unique<TTypeGroup>(db, nameId, groupId, 2, -1, -1, -1, -1);
  group->ResetForVersion(199, 199);
  for (int32_t kind : kinds) {
    TFieldDescriptor d;
    d.InitFull(F(kind), kind, 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
  // Runs after the last AddField so that every field is present when the stored ones are
  // collected.
  group->CollectStoredFields(false, false, false);
  return group;
}

// Every kind but the text-language list, which always compares different.
std::unique_ptr<TTypeGroup> MakeComparableGroup(TPellucine* db) {
  return MakeGroup(db, 327, 20,
                   {eFieldBool, eFieldInt, eFieldString, eFieldPath, eFieldFloat, eFieldRectList,
                    eFieldSpriteList, eFieldPointList, eFieldStringList, eFieldIntList, eFieldPathList,
                    eFieldFloatList, eFieldPoint, eFieldRect, eFieldSprite, eFieldLink, eFieldLinkList,
                    eFieldBoolList});
}

class CompareTest : public ::testing::Test {
 protected:
  CompareTest() : group(MakeComparableGroup(&db)) {
    a = NewObject(1, 0, 20, &db, group.get());
    b = NewObject(2, 0, 20, &db, group.get());
    // The name takes part in the comparison, so both objects get the same one. Otherwise each test
    // would start with one difference already in the list.
    a->SetName(u"same");
    b->SetName(u"same");
  }
  TFieldDifferenceList Compare() const {
    TFieldDifferenceList list;
    // The result is true even when differences are found, so equality has to be read from the list
    // being empty and not from the return value.
    EXPECT_TRUE(a->CompareWith(*b, list));
    return list;
  }

  // Declaration order matters: the group is built with the database's address and the objects with
  // the group's. Destruction runs in reverse, so the objects are released before the group and
  // database they point to.
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group;
  TRefPtr<TPellucineObject> a;
  TRefPtr<TPellucineObject> b;
};

TEST_F(CompareTest, EqualObjectsGiveNoEntryAndANameDifferenceGivesOneWithFieldIdMinusOne) {
  EXPECT_TRUE(Compare().empty());

  b->SetName(u"other");
  const TFieldDifferenceList list = Compare();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fieldId, -1);
  EXPECT_EQ(list[0].here, u"same");
  EXPECT_EQ(list[0].there, u"other");
}

TEST_F(CompareTest, EachDifferingFieldIsOneEntryWithBothTexts) {
  a->SetString(F(eFieldString), u"left", ENotifyMode::Never);
  b->SetString(F(eFieldString), u"right", ENotifyMode::Never);
  // Both paths are changed from their default but to the same value, so they must give no entry.
  // That leaves two entries from three fields that were set.
  a->SetPath(F(eFieldPath), u"x/y", ENotifyMode::Never);
  b->SetPath(F(eFieldPath), u"x/y", ENotifyMode::Never);
  // The int is set last yet reported first, so the order of entries does not depend on the order
  // of the changes.
  a->SetInt(F(eFieldInt), 4, ENotifyMode::Never);
  b->SetInt(F(eFieldInt), 5, ENotifyMode::Never);

  const TFieldDifferenceList list = Compare();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fieldId, F(eFieldInt));  // stored-field order
  EXPECT_EQ(list[0].here, u"4");
  EXPECT_EQ(list[0].there, u"5");
  EXPECT_EQ(list[1].fieldId, F(eFieldString));
  EXPECT_EQ(list[1].here, u"left");
  EXPECT_EQ(list[1].there, u"right");
}

TEST_F(CompareTest, TextLanguageListsAlwaysDiffer) {
  // The int field is left alone in both objects and compares equal, so the single entry can come
  // only from the language list, although neither list was filled.
  auto languages = MakeGroup(&db, 327, 21, {eFieldInt, eFieldTextLanguageList});
  TRefPtr<TPellucineObject> x = NewObject(1, 0, 21, &db, languages.get());
  TRefPtr<TPellucineObject> y = NewObject(2, 0, 21, &db, languages.get());
  TFieldDifferenceList list;
  x->CompareWith(*y, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fieldId, F(eFieldTextLanguageList));
  EXPECT_EQ(list[0].here, u"");
}

TEST_F(CompareTest, ChildLinksAreNotCompared) {
  // The targets differ, 3 against 9, and only this side is flagged as a child link. One flagged
  // side is enough to leave the field out.
  AsLinkValue(a->GetValue(F(eFieldLink), eFieldLink)) = TLinkValue::ForField({3, 4}, F(eFieldLink), true);
  AsLinkValue(b->GetValue(F(eFieldLink), eFieldLink)) = TLinkValue::ForField({9, 4}, F(eFieldLink), false);
  // Only the other object's list holds children: this one's empty list looks
  // at the other's first entry.
  AsLinkListValue(b->GetValue(F(eFieldLinkList), eFieldLinkList))
      .push_back(TLinkValue::ForField({7, 4}, F(eFieldLinkList), true));
  EXPECT_TRUE(Compare().empty());

  // Plain links are compared.
  AsLinkValue(a->GetValue(F(eFieldLink), eFieldLink)) = TLinkValue::ForField({3, 4}, F(eFieldLink), false);
  const TFieldDifferenceList list = Compare();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fieldId, F(eFieldLink));
  // Neither target exists: the text of an unresolvable link is empty.
  EXPECT_EQ(list[0].here, u"");
  // Leave no plain link values behind that the database never recorded.
  AsLinkValue(a->GetValue(F(eFieldLink), eFieldLink)) = TLinkValue::Empty();
  AsLinkValue(b->GetValue(F(eFieldLink), eFieldLink)) = TLinkValue::Empty();
  AsLinkListValue(b->GetValue(F(eFieldLinkList), eFieldLinkList)).clear();
}

class TCompareCountingHandler : public TEventHandlerInterface {
 public:
  void OnFieldChanged(int32_t, TPellucineObject*) override { ++calls; }
  // Stays 0 after the reset only if the handler really was detached, as the test then sets a field
  // with ENotifyMode::Always.
  int calls = 0;
};

TEST_F(CompareTest, ResetFieldsRestoresDefaultsAndDetachesHandlers) {
  TPellucineObject::SetDefaultName(TCompactString("default"));
  TCompareCountingHandler handler;
  a->AttachHandler(&handler, false);
  a->SetInt(F(eFieldInt), 12, ENotifyMode::Never);
  a->SetPoint(F(eFieldPoint), TPoint{3, 4}, ENotifyMode::Never);
  a->SetIntList(F(eFieldIntList), {1, 2}, ENotifyMode::Never);

  a->ResetFields();
  // The default name is shared by all objects, so it is set back right after the reset and before
  // any check.
  TPellucineObject::SetDefaultName(TCompactString());

  EXPECT_STREQ(a->GetName().CStr(), "default");
  EXPECT_EQ(a->GetInt(F(eFieldInt)), -1);
  EXPECT_EQ(a->GetPoint(F(eFieldPoint))->x, -1);  // reset value, not the initial (0, 0)
  EXPECT_EQ(a->GetListCount(F(eFieldIntList)), 0);
  EXPECT_EQ(a->GetHandlerCount(), 0u);
  // The tie is cut on both sides: the object lists no handler, and the handler no longer counts
  // the object.
  EXPECT_EQ(handler.GetAttachedObjectCount(), 0u);
  a->SetInt(F(eFieldInt), 1, ENotifyMode::Always);
  EXPECT_EQ(handler.calls, 0);
}

TEST_F(CompareTest, WriteObjectWritesIdentityAttributesThenFieldsThenElements) {
  // The point comes first here but is written late. Int and bool go out as attributes in the
  // group's order, 601 before 600, and only then, after the opening call, follow the point and the
  // link as elements.
  auto small = MakeGroup(&db, 107, 6, {eFieldPoint, eFieldInt, eFieldBool, eFieldLink});
  TRefPtr<TPellucineObject> o = NewObject(9, 3, 6, &db, small.get());
  o->SetName(u"nine");
  o->SetInt(F(eFieldInt), 42, ENotifyMode::Never);

  TRecordingWriter writer;
  EXPECT_TRUE(o->WriteObject(writer));
  const std::vector<std::string> expected = {
      "begin 107", "string 12=nine", "int 13=9", "int 14=3",
      "int 55=-1",  // never touched: the 24-bit -1
      "int 601=42", "bool 600=F", "open", "point 613 0,0",
      "begin 616", "bool 21=F", "int 13=-1", "int 19=-1", "bool 36=F", "close", "end 107"};
  EXPECT_EQ(writer.calls, expected);

  o->SetLastModified(0x123456);
  // Cleared so that index 4 again means the fifth call of the new output, after begin, name and
  // two ids.
  writer.calls.clear();
  o->WriteObject(writer);
  EXPECT_EQ(writer.calls[4], "int 55=1193046");
  // 0xFFFFFE has its 24th bit set, so it reads as 0xFFFFFE - 0x1000000 = -2. 0x123456 above has
  // that bit clear and stays positive.
  o->SetLastModified(0xFFFFFE);  // sign-extended from 24 bits
  writer.calls.clear();
  o->WriteObject(writer);
  EXPECT_EQ(writer.calls[4], "int 55=-2");
}

void DescribeWithId(TPellucineObject* object, std::u16string& text) {
  // Adding the id to the digit zero gives a readable character only for ids 0 to 9, which is
  // enough for ids 1 and 2 here.
  text = u"described " + std::u16string(1, char16_t(u'0' + object->GetObjectId()));
}

TEST_F(CompareTest, DescriptionTextComesFromTheCallbackElseTheName) {
  EXPECT_EQ(a->GetDescriptionText(), u"same");
  group->SetDescriptionCallback(&DescribeWithId);
  const std::u16string& first = a->GetDescriptionText();
  EXPECT_EQ(first, u"described 1");
  // Each call gives its own text (it used to be one shared text that the
  // next call overwrote).
  EXPECT_EQ(b->GetDescriptionText(), u"described 2");
  EXPECT_EQ(first, u"described 1");
  group->SetDescriptionCallback(nullptr);

  TRefPtr<TPellucineObject> empty = NewObject(-1, -1, -1, &db, group.get());
  EXPECT_EQ(empty->GetDescriptionText(), u"");
}

}  // namespace
