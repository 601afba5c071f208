// Copying the values of one object into another.
#include <gtest/gtest.h>

#include <memory>

#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {

int32_t F(int32_t kind) { return kFieldBase + kind; }

class CopyFieldsTest : public ::testing::Test {
 protected:
  CopyFieldsTest() : group(MakeAllKindsGroup(&db)) {
    source = TPellucineObject::Create(1, 0, 20, &db, group.get());
    target = TPellucineObject::Create(2, 0, 20, &db, group.get());
    source->SetName(u"source");
    target->SetName(u"target");
  }
  ~CopyFieldsTest() override {
    source->Release();
    target->Release();
  }
  TLinkValue& Link(TPellucineObject* o) { return AsLinkValue(o->GetValue(F(eFieldLink), eFieldLink)); }
  TLinkList& List(TPellucineObject* o) {
    return AsLinkListValue(o->GetValue(F(eFieldLinkList), eFieldLinkList));
  }
  // Link-table records held by `from`.
  std::vector<TLinkRecord> RecordsFrom(TPellucineObject* from) {
    std::vector<TLinkRecord> out;
    for (const TLinkRecord& r : db.GetLinkTable())
      if (r.from == from->GetIdLink()) out.push_back(r);
    return out;
  }
  // A plain link as the link operations would store it, with its record.
  void HoldPlain(TPellucineObject* o, TLink to) {
    Link(o) = TLinkValue::ForField(to, F(eFieldLink), false);
    db.AddLink(o->GetIdLink(), to, F(eFieldLink), true);
  }

  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group;
  TPellucineObject* source = nullptr;
  TPellucineObject* target = nullptr;
};

TEST_F(CopyFieldsTest, CopiesNameAndValuesOfEveryKind) {
  source->SetInt(F(eFieldInt), 7, kNotifyNever);
  source->SetString(F(eFieldString), u"text", kNotifyNever);
  source->SetPointList(F(eFieldPointList), {{1, 2}, {3, 4}}, kNotifyNever);
  TBoolList bits;
  bits.Set(40, true);
  source->SetBoolList(F(eFieldBoolList), bits, kNotifyNever);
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
  source->SetInt(F(eFieldInt), 7, kNotifyNever);
  source->SetFloat(F(eFieldFloat), 2.5f, kNotifyNever);
  const std::vector<int32_t> none;
  target->CopyFields(*source, false, &none);
  EXPECT_STREQ(target->GetName().CStr(), "source");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), -1);

  const std::vector<int32_t> onlyFloat = {F(eFieldFloat)};
  target->CopyFields(*source, false, &onlyFloat);
  EXPECT_EQ(target->GetInt(F(eFieldInt)), -1);
  EXPECT_EQ(target->GetFloat(F(eFieldFloat)), 2.5f);
}

TEST_F(CopyFieldsTest, ChildLinksAreCopiedOnlyWhenForced) {
  Link(source) = TLinkValue::ForField({5, 3}, F(eFieldLink), true);
  List(source).push_back(TLinkValue::ForField({6, 3}, F(eFieldLinkList), true));
  HoldPlain(target, {8, 3});

  target->CopyFields(*source, false, nullptr);
  EXPECT_TRUE(Link(target).link == TLink(8, 3));
  EXPECT_TRUE(List(target).empty());
  EXPECT_EQ(RecordsFrom(target).size(), 1u);

  target->CopyFields(*source, true, nullptr);
  EXPECT_TRUE(Link(target).link == TLink(5, 3));
  EXPECT_TRUE(Link(target).IsChild());
  ASSERT_EQ(List(target).size(), 1u);
  EXPECT_TRUE(List(target)[0].IsChild());
  // The plain link it replaced lost its record; children are never recorded.
  EXPECT_TRUE(RecordsFrom(target).empty());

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
  source->SetInt(F(eFieldInt), 3, kNotifyNever);
  target->CopyFromObject(source, false, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "target");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), 3);

  target->CopyFromObject(source, true, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "source");

  // Nothing happens with a missing or empty source.
  TPellucineObject* empty = TPellucineObject::Create(-1, -1, -1, &db, group.get());
  target->CopyFromObject(empty, true, nullptr);
  target->CopyFromObject(nullptr, true, nullptr);
  EXPECT_STREQ(target->GetName().CStr(), "source");
  EXPECT_EQ(target->GetInt(F(eFieldInt)), 3);
  empty->Release();
}

}  // namespace
