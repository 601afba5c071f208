// The typed getters and setters read a type group's flat slot table; it must
// answer exactly what the field map and the descriptors answer, through every
// change of the map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/database/DatabaseTestSupport.h"
#include "tests/foundation/LogLevelScope.h"

using namespace pel_test;

namespace {

constexpr int32_t kShared = 700;

struct FieldSlot : ::testing::Test {
  TLogLevelScope quiet{-1};
  TTestDatabase db;
};

}  // namespace

TEST_F(FieldSlot, AFieldTakenOverByALaterGroupLeavesTheFirst) {
  auto first = MakeEmptyGroup(&db, 20);
  AddPlainField(*first, kShared, eFieldInt);
  TRefPtr<TPellucineObject> a = NewObject(1, 1, 20, &db, first.get());
  EXPECT_TRUE(a->SetInt(kShared, 5, ENotifyMode::Never));
  EXPECT_EQ(a->GetInt(kShared), 5);

  auto later = MakeEmptyGroup(&db, 21);
  AddPlainField(*later, 690, eFieldString);
  AddPlainField(*later, kShared, eFieldInt);  // the map now sends the id to `later`
  TRefPtr<TPellucineObject> b = NewObject(1, 1, 21, &db, later.get());
  EXPECT_EQ(first->FindField(kShared), nullptr);
  EXPECT_EQ(a->GetInt(kShared), 0);  // the fall-back, as for any missing field
  EXPECT_FALSE(a->SetInt(kShared, 6, ENotifyMode::Never));
  EXPECT_TRUE(b->SetInt(kShared, 7, ENotifyMode::Never));
  EXPECT_EQ(b->GetInt(kShared), 7);
}

TEST_F(FieldSlot, MapResetAndGroupRebuildWithdrawSlots) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, kShared, eFieldFloat);
  TRefPtr<TPellucineObject> o = NewObject(1, 1, 20, &db, group.get());
  EXPECT_TRUE(o->SetFloat(kShared, 2.5f, ENotifyMode::Never));

  db.GetFieldMap().Reset(TFieldMap::kGameFieldCount);
  EXPECT_EQ(group->FindField(kShared), nullptr);
  EXPECT_EQ(o->GetFloat(kShared), 0.0f);
  EXPECT_FALSE(o->SetFloat(kShared, 3.0f, ENotifyMode::Never));

  // Rebuilt with the same layout: the value is where it was.
  group->ResetForVersion(199, 199);
  AddPlainField(*group, kShared, eFieldFloat);
  EXPECT_EQ(o->GetFloat(kShared), 2.5f);

  // Rebuilt without the field: the map still names the group, but the group
  // no longer has it.
  group->ResetForVersion(199, 199);
  EXPECT_EQ(o->GetFloat(kShared), 0.0f);
  EXPECT_FALSE(o->SetFloat(kShared, 3.0f, ENotifyMode::Never));
}

TEST_F(FieldSlot, AFieldBeyondAnOlderObjectsBlockIsNotReadThere) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, 690, eFieldInt);
  TRefPtr<TPellucineObject> small = NewObject(1, 1, 20, &db, group.get());
  // A rebuild with a larger layout; the older object keeps its small block.
  group->ResetForVersion(199, 199);
  AddPlainField(*group, 690, eFieldInt);
  AddPlainField(*group, kShared, eFieldInt);
  TRefPtr<TPellucineObject> large = NewObject(2, 2, 20, &db, group.get());
  EXPECT_TRUE(large->SetInt(kShared, 9, ENotifyMode::Never));
  EXPECT_EQ(large->GetInt(kShared), 9);
  EXPECT_EQ(small->GetInt(kShared), 0);  // no storage in this object
  EXPECT_FALSE(small->SetInt(kShared, 9, ENotifyMode::Never));
  EXPECT_TRUE(small->SetInt(690, 4, ENotifyMode::Never));
  EXPECT_EQ(small->GetInt(690), 4);
}

// The room a loaded name takes after the fields is no storage for a field
// a rebuild placed there, and the object's memory is counted without it.
TEST_F(FieldSlot, TheNameRoomIsNoFieldStorage) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, 690, eFieldInt);
  TRefPtr<TPellucineObject> plain = NewObject(1, 1, 20, &db, group.get());
  TRefPtr<TPellucineObject> named =
      TRefPtr<TPellucineObject>::Adopt(TPellucineObject::Create(2, 2, 20, &db, group.get(), 16));
  const char name[] = "fifteen bytes!";
  named->SetLoadedHeader(2, 2, -1, name, 15);
  EXPECT_TRUE(named->GetName().IsBorrowed());
  EXPECT_EQ(named->MemorySize(), plain->MemorySize());
  group->ResetForVersion(199, 199);
  AddPlainField(*group, 690, eFieldInt);
  AddPlainField(*group, kShared, eFieldInt);  // where the name room begins
  EXPECT_FALSE(named->SetInt(kShared, -1, ENotifyMode::Never));
  EXPECT_EQ(named->GetInt(kShared), 0);
  EXPECT_STREQ(named->GetName().CStr(), name);
  EXPECT_TRUE(named->SetInt(690, 4, ENotifyMode::Never));
  EXPECT_EQ(named->GetInt(690), 4);
  EXPECT_STREQ(named->GetName().CStr(), name);
}

TEST_F(FieldSlot, KindsAndShuffledFieldsStayExact) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, 690, eFieldBool);
  AddPlainField(*group, 691, eFieldInt);
  AddPlainField(*group, 692, eFieldFloat);
  AddPlainField(*group, 693, eFieldString);
  group->ShuffleFields(3);
  TRefPtr<TPellucineObject> o = NewObject(1, 1, 20, &db, group.get());
  EXPECT_TRUE(o->SetBool(690, true, ENotifyMode::Never));
  EXPECT_TRUE(o->SetInt(691, 11, ENotifyMode::Never));
  EXPECT_TRUE(o->SetFloat(692, -0.5f, ENotifyMode::Never));
  EXPECT_TRUE(o->GetBool(690));
  EXPECT_EQ(o->GetInt(691), 11);
  EXPECT_EQ(o->GetFloat(692), -0.5f);
  // Asked with another kind, a field answers as missing.
  EXPECT_EQ(o->GetInt(692), 0);
  EXPECT_FALSE(o->SetInt(690, 1, ENotifyMode::Never));
  const int32_t value = 3;
  EXPECT_FALSE(o->SetValue(693, &value, eFieldInt, ENotifyMode::Never));
  EXPECT_EQ(o->GetInt(691), 11);
}

TEST_F(FieldSlot, GroupsMayOutliveTheirDatabase) {
  std::unique_ptr<TTypeGroup> group;
  {
    TTestDatabase other;
    group = MakeEmptyGroup(&other, 20);
    AddPlainField(*group, kShared, eFieldInt);
  }
  EXPECT_EQ(group->FindField(kShared), nullptr);
  EXPECT_EQ(group->GetInlineSlot(kShared), TTypeGroup::kNoSlot);
}

TEST_F(FieldSlot, ValuesWithConstructorsAreConstructedNotCopiedFromTheInitialBlock) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, 690, eFieldInt);
  AddPlainField(*group, 691, eFieldString);
  AddPlainField(*group, 692, eFieldSprite);
  AddPlainField(*group, 693, eFieldIntList);
  AddPlainField(*group, 694, eFieldFloat);
  // Only the plain kinds have their value in the block; the others are listed.
  std::vector<int32_t> constructed;
  for (const TTypeGroup::TOwnedSlot& slot : group->GetConstructedSlots()) {
    constructed.push_back(slot.kind);
    const auto* bytes = static_cast<const uint8_t*>(group->GetInitialBlock());
    for (uint32_t i = slot.offset; i < slot.end; ++i) EXPECT_EQ(bytes[i], 0) << slot.kind;
  }
  EXPECT_EQ(constructed, (std::vector<int32_t>{eFieldString, eFieldSprite, eFieldIntList}));
  for (int i = 0; i < 3; ++i) {
    TPellucineObject* object = TPellucineObject::Create(1 + i, 1, 20, &db, group.get());
    EXPECT_EQ(object->GetInt(690), -1);
    EXPECT_EQ(object->GetFloat(694), -1.0f);
    EXPECT_TRUE(object->GetString(691).empty());
    EXPECT_TRUE(object->SetString(691, u"a longer text than any small buffer holds", ENotifyMode::Never));
    EXPECT_EQ(object->GetString(691), u"a longer text than any small buffer holds");
    object->Release();
  }
}
