// A new object's inline block is a copy of its type group's initial block, and
// only the fields that own memory or hold links are visited when it goes. The
// copy must give exactly what constructing every field in place gives, at any
// address, through every change of the group's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/database/DatabaseTestSupport.h"
#include "tests/foundation/LogLevelScope.h"

using namespace pel_test;

namespace {

// Every inline field of `object` holds the value InitFieldValue makes in
// fresh storage elsewhere. (Bytes are compared only where a value has no
// padding.)
void ExpectInitialValues(const TPellucineObject& object, const TTypeGroup& group) {
  for (const auto& d : group.GetFields()) {
    if (d->IsExternal()) continue;
    const int32_t kind = d->GetKind();
    alignas(std::max_align_t) uint8_t fresh[sizeof(TSprite)] = {};
    ASSERT_LE(static_cast<size_t>(FieldValueSize(kind)), sizeof(fresh));
    InitFieldValue(kind, fresh);
    const void* slot = object.GetFieldAddress(*d);
    ASSERT_NE(slot, nullptr) << "kind " << kind;
    if (kind == eFieldTextLanguageList) {  // such lists never compare equal
      EXPECT_TRUE(AsTextLanguageListValue(const_cast<void*>(slot)).empty());
    } else {
      EXPECT_EQ(FieldValuesDiffer(kind, slot, fresh), 0) << "kind " << kind;
    }
    if (kind != eFieldLink && kind != eFieldSprite) {
      EXPECT_EQ(std::memcmp(slot, fresh, static_cast<size_t>(FieldValueSize(kind))), 0) << "kind " << kind;
    }
    DestroyFieldValue(kind, fresh, nullptr);
  }
}

struct ObjectBlock : ::testing::Test {
  TLogLevelScope quiet{-1};
  TTestDatabase db;
};

}  // namespace

TEST_F(ObjectBlock, TheInitialBlockEqualsFieldByFieldInitialisationForEveryKind) {
  auto group = MakeAllKindsGroup(&db);
  TRefPtr<TPellucineObject> object = NewObject(1, 1, 20, &db, group.get());
  ExpectInitialValues(*object, *group);
  // Values set afterwards are owned by the object alone and freed with it
  // (AddressSanitizer reports a leak or a double free otherwise).
  object->SetString(kFieldBase + eFieldString, u"a text long enough to be on the heap", ENotifyMode::Never);
  object->SetStringList(kFieldBase + eFieldStringList, {TCompactString("x"), TCompactString("y")},
                        ENotifyMode::Never);
  TSprite sprite;
  sprite.SetPath(TCompactString("pictures/a.png"));
  object->SetSprite(kFieldBase + eFieldSprite, sprite, ENotifyMode::Never);
  TRefPtr<TPellucineObject> second = NewObject(2, 2, 20, &db, group.get());
  ExpectInitialValues(*second, *group);
  EXPECT_FALSE(second->GetStringRef(kFieldBase + eFieldString).IsSet());
}

TEST_F(ObjectBlock, ARebuiltGroupMakesObjectsOfItsNewLayout) {
  auto group = MakeEmptyGroup(&db, 20);
  AddPlainField(*group, 601, eFieldString);
  AddPlainField(*group, 602, eFieldInt);
  TRefPtr<TPellucineObject> before = NewObject(1, 1, 20, &db, group.get());
  EXPECT_EQ(before->GetInt(602), -1);
  before->SetString(601, u"gone with the object", ENotifyMode::Never);
  before.Reset();

  // Other kinds at the old offsets, and a longer block.
  group->ResetForVersion(199, 199);
  AddPlainField(*group, 603, eFieldFloat);
  AddPlainField(*group, 604, eFieldPointList);
  AddPlainField(*group, 605, eFieldRect);
  AddPlainField(*group, 606, eFieldTextLanguageList);
  TRefPtr<TPellucineObject> after = NewObject(2, 1, 20, &db, group.get());
  ExpectInitialValues(*after, *group);
  EXPECT_EQ(after->GetFloat(603), -1.0f);
  EXPECT_EQ(*after->GetRect(605), TRect(0, 0, 0, 0));
  after->SetPointList(604, {TPoint(1, 2), TPoint(3, 4)}, ENotifyMode::Never);
  after.Reset();

  // Emptied: no fields, no block.
  group->ResetForVersion(199, 199);
  EXPECT_EQ(group->GetInlineSize(), 0u);
  TRefPtr<TPellucineObject> empty = NewObject(3, 1, 20, &db, group.get());
  EXPECT_EQ(empty->GetFloat(603), 0.0f);
}
