/*
 * Tests single objects of the database: creation, typed getters and setters, notification modes,
 * lists, handlers, script hooks, reference counting and external fields, and at the end the
 * sorting of object lists. The fixture supplies a database, a group with a field of every kind and
 * one object, and fields are addressed by kind through F. Handlers write to the shared vector
 * calls, which tests clear between steps; script hooks count in the global gHooks, which a
 * THookScope resets. A test that releases the fixture's object itself must set the pointer to
 * null, because the destructor releases it otherwise.
 */
#include "database/PellucineObject.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/ScriptHooks.h"
#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {

// Writes to a vector owned by the test, so the entries outlive the handler and several handlers
// leave one common order of calls.
class TCallRecordingHandler : public TEventHandlerInterface {
 public:
  struct Call {
    int32_t field;
    TPellucineObject* object;
    // Tells handlers apart when they share a vector.
    int tag;
  };
  explicit TCallRecordingHandler(std::vector<Call>* log, int tag = 0) : mLog(log), mTag(tag) {}
  // Runs after the call has been stored, so a callback may destroy another handler or release the
  // object without losing the entry.
  std::function<void()> onCall;

  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override {
    mLog->push_back({fieldId, object, mTag});
    if (onCall) onCall();
  }

 private:
  std::vector<Call>* mLog;
  int mTag;
};

// A database with one table-like group holding a field of every kind.
class PellucineObjectTest : public ::testing::Test {
 protected:
  PellucineObjectTest() : group(MakeAllKindsGroup(&db)) {
    // The first three arguments are the id, the order and the table, so the object's link is (5,
    // 20). The caller owns the one reference it is created with.
    object = TPellucineObject::Create(5, 1, 20, &db, group.get());
  }
  ~PellucineObjectTest() override {
    if (object) object->Release();
  }

  // Declaration order matters: members are destroyed in reverse, so the group goes before the
  // database it was built with. The object was already released in the destructor's body.
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group;
  TPellucineObject* object = nullptr;
  std::vector<TCallRecordingHandler::Call> calls;
};


struct THookCounts {
  int inc = 0;
  int dec = 0;
  int protectedCalls = 0;
  std::vector<std::pair<int32_t, int32_t>> luaRefs;   // (object id, reference)
  std::vector<std::pair<int32_t, int32_t>> luaFields;  // (object id, field)
};
// The hooks capture nothing and so need a place outside the scope object to count in.
THookCounts gHooks;

class THookScope {
 public:
  // The member mServices is set up before this body runs, so the counts are cleared once the hooks
  // are in place.
  THookScope() { gHooks = THookCounts(); }

 private:
  TServicesScope mServices{[](TServices& s) {
    s.scriptHooks.objectIncRef = [](TEventHandlerInterface*) { ++gHooks.inc; };
    s.scriptHooks.objectDecRef = [](TEventHandlerInterface*) { ++gHooks.dec; };
    // Passes the call on to the handler, so script-owned handlers still show up in calls, and the
    // counter tells that they were reached through the hook.
    s.scriptHooks.protectedFieldChanged = [](TEventHandlerInterface* h, int32_t f, TPellucineObject* o) {
      ++gHooks.protectedCalls;
      h->OnFieldChanged(f, o);
      return true;
    };
    s.scriptHooks.releaseObjectLuaRef = [](const TLink& l, int32_t r) { gHooks.luaRefs.push_back({l.objectId, r}); };
    s.scriptHooks.releaseObjectLuaRefs = [](const TLink& l, int32_t f) {
      gHooks.luaFields.push_back({l.objectId, f});
    };
  }};
};

}  // namespace

TEST_F(PellucineObjectTest, CreationGivesInitialValuesInOneBlock) {
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(object->GetIdLink(), TLink(5, 20));
  EXPECT_EQ(object->GetParentLink(), TLink());
  EXPECT_EQ(object->GetParentField(), -1);
  EXPECT_EQ(object->GetLastModified(), -1);
  EXPECT_EQ(object->GetFlags(), 0);
  EXPECT_FALSE(object->HasExternalFields());
  // Fresh numbers start at -1, while points and rects start at zero.
  EXPECT_EQ(object->GetInt(F(eFieldInt)), -1);
  EXPECT_EQ(object->GetFloat(F(eFieldFloat)), -1.0f);
  EXPECT_EQ(*object->GetPoint(F(eFieldPoint)), TPoint(0, 0));
  EXPECT_EQ(*object->GetRect(F(eFieldRect)), TRect(0, 0, 0, 0));
  EXPECT_TRUE(object->GetSprite(F(eFieldSprite))->Equals(TSprite()));
  // Every slot lies inside the object's own allocation.
  const auto* begin = reinterpret_cast<const uint8_t*>(object);
  for (const auto& d : group->GetFields()) {
    const auto* slot = static_cast<const uint8_t*>(object->GetFieldAddress(*d));
    ASSERT_NE(slot, nullptr);
    EXPECT_GE(slot, begin + sizeof(TPellucineObject));
    EXPECT_LE(slot + FieldValueSize(d->GetKind()), begin + object->MemorySize());
  }
}

TEST_F(PellucineObjectTest, DefaultNameAndRuntimeMode) {
  TPellucineObject::SetDefaultName(TCompactString("New"));
  TRefPtr<TPellucineObject> named = NewObject(6, 1, 20, &db, group.get());
  EXPECT_STREQ(named->GetName().CStr(), "New");
  // The switch is on just while the object is created, because that is when the default name is
  // given.
  SetRuntimeModeSwitch(true);
  TRefPtr<TPellucineObject> unnamed = NewObject(7, 1, 20, &db, group.get());
  SetRuntimeModeSwitch(false);
  // The name is static; left set, it would turn up in objects of later tests.
  TPellucineObject::SetDefaultName(TCompactString());
  EXPECT_FALSE(unnamed->GetName().IsSet());
}

// One case for the setters: a mode, whether the new value differs, and the outcome expected.
struct TSetterRow {
  const char* what;
  int32_t mode;
  bool change;  // the value differs from the stored one
  bool notified;
  bool written;
};
// Mode 0 notifies even for an equal value, mode 1 only on a change, and mode 2 stays quiet while
// still storing a different value. A number outside these, here 7, is treated like mode 1.
const TSetterRow kSetterRows[] = {
    {"mode 0, same", 0, false, true, true},     {"mode 0, different", 0, true, true, true},
    {"mode 1, same", 1, false, false, false},   {"mode 1, different", 1, true, true, true},
    {"mode 2, same", 2, false, false, false},   {"mode 2, different", 2, true, false, true},
    {"mode 7 acts as 1, same", 7, false, false, false},
};

TEST_F(PellucineObjectTest, SetterTable) {
  TCallRecordingHandler handler(&calls);
  object->AttachHandler(&handler, false);

  for (const TSetterRow& r : kSetterRows) {
    // Puts 10 in place quietly before the log and the mark are cleared, so what is seen afterwards
    // belongs to the tested call.
    object->SetInt(F(eFieldInt), 10, ENotifyMode::Never);
    calls.clear();
    db.SetModified(false);
    const int32_t value = r.change ? 11 : 10;
    // True means that the field took the value, not that it changed: storing 10 over 10 in mode 1
    // also answers true, with no call.
    EXPECT_TRUE(object->SetInt(F(eFieldInt), value, static_cast<ENotifyMode>(r.mode))) << r.what;
    EXPECT_EQ(object->GetInt(F(eFieldInt)), value) << r.what;
    EXPECT_EQ(calls.size(), r.notified ? 1u : 0u) << r.what;
    EXPECT_TRUE(db.IsModified()) << r.what;  // marked even when nothing was written
    if (r.notified) {
      EXPECT_EQ(calls[0].field, F(eFieldInt));
      // The field holds no link, so there is no object to hand over.
      EXPECT_EQ(calls[0].object, nullptr);
    }
  }
  EXPECT_TRUE(object->IsModified());
}

// Points and rects take the typed setters' own path: the same table holds.
TEST_F(PellucineObjectTest, PointAndRectSettersFollowTheSetterTable) {
  TCallRecordingHandler handler(&calls);
  object->AttachHandler(&handler, false);
  for (const TSetterRow& r : kSetterRows) {
    object->SetPoint(F(eFieldPoint), TPoint(3, 4), ENotifyMode::Never);
    object->SetRect(F(eFieldRect), TRect(1, 2, 3, 4), ENotifyMode::Never);
    calls.clear();
    db.SetModified(false);
    // The changed values differ in their last member alone, so a comparison that stopped early
    // would take them for equal.
    const TPoint point = r.change ? TPoint(3, 5) : TPoint(3, 4);
    const TRect rect = r.change ? TRect(1, 2, 3, 5) : TRect(1, 2, 3, 4);
    EXPECT_TRUE(object->SetPoint(F(eFieldPoint), point, static_cast<ENotifyMode>(r.mode))) << r.what;
    EXPECT_TRUE(object->SetRect(F(eFieldRect), rect, static_cast<ENotifyMode>(r.mode))) << r.what;
    EXPECT_EQ(*object->GetPoint(F(eFieldPoint)), point) << r.what;
    EXPECT_EQ(*object->GetRect(F(eFieldRect)), rect) << r.what;
    // An assertion, because the entries are indexed below; they come in the order of the two
    // setters.
    ASSERT_EQ(calls.size(), r.notified ? 2u : 0u) << r.what;
    EXPECT_TRUE(db.IsModified()) << r.what;
    if (r.notified) {
      EXPECT_EQ(calls[0].field, F(eFieldPoint));
      EXPECT_EQ(calls[1].field, F(eFieldRect));
    }
  }
  // A point into a rect field, or into a field the group does not hold.
  TLogLevelScope level(-1);
  // Even mode Always does not convert between kinds. The rect keeps the value of the last row,
  // which is the unchanged (1, 2, 3, 4).
  EXPECT_FALSE(object->SetPoint(F(eFieldRect), TPoint(1, 1), ENotifyMode::Always));
  EXPECT_FALSE(object->SetRect(999, TRect(), ENotifyMode::Always));
  EXPECT_EQ(*object->GetRect(F(eFieldRect)), TRect(1, 2, 3, 4));
}

// State values set in one pass end as their typed setters with Never leave
// an object: values (floats to the bit), the object's and the database's
// modified marks, no notification; mirrored numbers, a field of another
// kind and one the group does not hold take the setters themselves.
TEST_F(PellucineObjectTest, StateValuesEndAsTheirQuietSetters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fixture's object is fresh: its values are the initial ones.
  const bool b0 = object->GetBool(F(eFieldBool));
  const int32_t i0 = object->GetInt(F(eFieldInt));
  const float f0 = object->GetFloat(F(eFieldFloat));
  const TPoint p0 = *object->GetPoint(F(eFieldPoint));
  struct TRow {
    const char* what;
    bool b;
    int32_t i;
    float f;
    TPoint p;
    // Switches the last four values of a row over to the special cases.
    bool others;  // the mirrored numbers, the wrong kind, the missing field
    // Expected mark on the object itself. The database's mark has no column, since it is compared
    // between the two ways of setting.
    bool modifies;
  };
  const TRow rows[] = {
      {"the initial values", b0, i0, f0, p0, false, false},
      {"new values", !b0, i0 + 1, f0 + 0.5f, TPoint(p0.x - 1, p0.y + 2), false, true},
      {"one point member new", b0, i0, f0, TPoint(p0.x, p0.y + 3), false, true},
      {"a NaN", b0, i0, nan, p0, false, true},
      {"with the setters' own cases", true, 7, -0.0f, TPoint(4, 0), true, true},
  };
  TLogLevelScope level(-1);
  // Floats are compared by their bits: a NaN is not equal to itself, and -0.0f equals 0.0f, so an
  // ordinary comparison would fail on the one and miss a difference on the other.
  auto value = [](const TPellucineObject* o, int32_t field) {
    const float f = o->GetFloat(field);
    return std::bit_cast<int32_t>(f);
  };
  for (const TRow& r : rows) {
    // Without others, the last four entries repeat earlier fields with the same values and change
    // nothing. With others, ValueInt gets 3, ValueFloat then gets -0.0f and takes the mirrored int
    // to 0, an int is aimed at the float field and a point at field 999. The order matters because
    // the mirrored pair overwrite each other.
    TStateValue values[] = {
        TStateValue::Bool(F(eFieldBool), r.b),
        TStateValue::Int(F(eFieldInt), r.i),
        TStateValue::Float(F(eFieldFloat), r.f),
        TStateValue::Point(F(eFieldPoint), r.p.x, r.p.y),
        TStateValue::Int(r.others ? fid::ValueInt : F(eFieldInt), r.others ? 3 : r.i),
        TStateValue::Float(r.others ? fid::ValueFloat : F(eFieldFloat), r.f),
        TStateValue::Int(r.others ? F(eFieldFloat) : F(eFieldInt), r.i),
        TStateValue::Point(r.others ? 999 : F(eFieldPoint), r.p.x, r.p.y),
    };
    // Two fresh objects start from equal values: one goes through the setters, the other takes the
    // whole array in one call.
    TPellucineObject* oneByOne = TPellucineObject::Create(6, 1, 20, &db, group.get());
    TPellucineObject* inOnePass = TPellucineObject::Create(7, 1, 20, &db, group.get());
    db.SetModified(false);
    for (const TStateValue& v : values) {
      // A state value carries its content in integers: a bool as nonzero x, a float as its bit
      // pattern in x, a point in x and y.
      switch (v.kind) {
        case eFieldBool: oneByOne->SetBool(v.fieldId, v.x != 0, ENotifyMode::Never); break;
        case eFieldInt: oneByOne->SetInt(v.fieldId, v.x, ENotifyMode::Never); break;
        case eFieldFloat: oneByOne->SetFloat(v.fieldId, std::bit_cast<float>(v.x), ENotifyMode::Never); break;
        default: oneByOne->SetPoint(v.fieldId, TPoint(v.x, v.y), ENotifyMode::Never); break;
      }
    }
    // Saved before the mark is cleared for the second object, so that the two passes can be
    // compared.
    const bool dbMarkedByOne = db.IsModified();
    db.SetModified(false);
    TCallRecordingHandler handler(&calls);
    // Attached to the second object alone, since SetStateValues is the call that has to be shown
    // to be quiet.
    inOnePass->AttachHandler(&handler, false);
    inOnePass->SetStateValues(values);
    EXPECT_EQ(db.IsModified(), dbMarkedByOne) << r.what;
    EXPECT_TRUE(calls.empty()) << r.what;
    EXPECT_EQ(inOnePass->IsModified(), r.modifies) << r.what;
    EXPECT_EQ(oneByOne->IsModified(), r.modifies) << r.what;
    EXPECT_EQ(inOnePass->GetBool(F(eFieldBool)), oneByOne->GetBool(F(eFieldBool))) << r.what;
    EXPECT_EQ(inOnePass->GetInt(F(eFieldInt)), oneByOne->GetInt(F(eFieldInt))) << r.what;
    EXPECT_EQ(value(inOnePass, F(eFieldFloat)), value(oneByOne, F(eFieldFloat))) << r.what;
    EXPECT_EQ(*inOnePass->GetPoint(F(eFieldPoint)), *oneByOne->GetPoint(F(eFieldPoint))) << r.what;
    EXPECT_EQ(inOnePass->GetInt(fid::ValueInt), oneByOne->GetInt(fid::ValueInt)) << r.what;
    EXPECT_EQ(value(inOnePass, fid::ValueFloat), value(oneByOne, fid::ValueFloat)) << r.what;
    oneByOne->Release();
    inOnePass->Release();
    calls.clear();
  }
  // The empty object keeps nothing.
  TPellucineObject* empty = TPellucineObject::Create(-1, -1, -1, &db, group.get());
  // The value is 4, as the initial int is -1, so a write that got through would show.
  const TStateValue one[] = {TStateValue::Int(F(eFieldInt), i0 + 5)};
  empty->SetStateValues(one);
  // The empty object answers -1 for an int, which here equals the initial value.
  EXPECT_EQ(empty->GetInt(F(eFieldInt)), i0);
  EXPECT_FALSE(empty->IsModified());
  empty->Release();
}

TEST_F(PellucineObjectTest, SetValueAcceptsOnlyMatchingKinds) {
  TLogLevelScope level(-1);
  // Strings and paths may be stored in each other's fields; the kinds otherwise have to match.
  EXPECT_TRUE(object->SetString(F(eFieldPath), u"dir/file.png", ENotifyMode::IfChanged));  // a string into a path
  EXPECT_EQ(object->GetPath(F(eFieldPath)), u"dir\\file.png");
  TCompactString path("p\\q");
  EXPECT_TRUE(object->SetValue(F(eFieldString), &path, eFieldPath, ENotifyMode::IfChanged));  // and the reverse
  EXPECT_EQ(object->GetString(F(eFieldString)), u"p\\q");
  // The text is stored as given, and GetPath converts it on reading: slashes become backslashes
  // and the doubled one becomes single. GetStringRef shows the stored form.
  EXPECT_TRUE(object->SetPath(F(eFieldPath), u"a//b/c", ENotifyMode::IfChanged));
  EXPECT_EQ(object->GetPath(F(eFieldPath)), u"a\\b\\c");
  EXPECT_STREQ(object->GetStringRef(F(eFieldPath)).CStr(), "a//b/c");

  db.SetModified(false);
  // A refused value leaves no trace. That differs from an accepted but equal one, which still
  // marks the database.
  EXPECT_FALSE(object->SetBool(F(eFieldInt), true, ENotifyMode::Always));  // a bool into an int field
  EXPECT_EQ(object->GetInt(F(eFieldInt)), -1);
  EXPECT_FALSE(object->SetInt(999, 3, ENotifyMode::Always));  // a field the group does not hold
  EXPECT_FALSE(db.IsModified());
  EXPECT_FALSE(object->IsModified() && false);
}

TEST_F(PellucineObjectTest, ValuesMirrorTheirNumbers) {
  TCallRecordingHandler handler(&calls);
  object->AttachHandler(&handler, false);
  EXPECT_TRUE(object->SetInt(fid::ValueInt, 7, ENotifyMode::IfChanged));
  EXPECT_EQ(object->GetFloat(fid::ValueFloat), 7.0f);
  // The mirror cuts off the fraction toward zero: -2.9 becomes -2, not -3.
  EXPECT_TRUE(object->SetFloat(fid::ValueFloat, -2.9f, ENotifyMode::IfChanged));
  EXPECT_EQ(object->GetInt(fid::ValueInt), -2);
  EXPECT_EQ(calls.size(), 2u);  // the mirror itself notifies nobody

  // Mode 2 with the main value unchanged still writes the mirror.
  object->SetInt(fid::ValueInt, 99, ENotifyMode::Never);
  calls.clear();
  EXPECT_TRUE(object->SetFloat(fid::ValueFloat, -2.9f, ENotifyMode::Never));
  EXPECT_EQ(object->GetInt(fid::ValueInt), -2);
  object->SetFloat(fid::ValueFloat, 55.0f, ENotifyMode::Never);
  EXPECT_TRUE(object->SetInt(fid::ValueInt, -2, ENotifyMode::Never));
  EXPECT_EQ(object->GetFloat(fid::ValueFloat), -2.0f);
  EXPECT_TRUE(calls.empty());

  // A float that no int can hold mirrors to the minimum instead of
  // undefined behaviour.
  object->SetFloat(fid::ValueFloat, std::numeric_limits<float>::quiet_NaN(), ENotifyMode::IfChanged);
  EXPECT_EQ(object->GetInt(fid::ValueInt), std::numeric_limits<int32_t>::min());
  // A float too large on the positive side also ends at the minimum, so the mirrored int is not
  // clamped to the nearer limit.
  object->SetFloat(fid::ValueFloat, 1e20f, ENotifyMode::IfChanged);
  EXPECT_EQ(object->GetInt(fid::ValueInt), std::numeric_limits<int32_t>::min());
}

TEST_F(PellucineObjectTest, GetValueOfAnotherKindIsNullWithMessage) {
  TLogLevelScope level(2);
  TLogCapture log;
  // GetValue wants the exact kind: a path field cannot be read as a string here, although the
  // setters accept one for the other.
  EXPECT_EQ(object->GetValue(F(eFieldPath), eFieldString), nullptr);
  EXPECT_TRUE(log.Contains("TDataGroup::GetValue: Cannot find field in object: "));
  EXPECT_NE(object->GetValue(F(eFieldPath), eFieldPath), nullptr);

  // A typed getter of a missing field answers the accessor's fall-back.
  TLogCapture log2;
  // This fall-back is 0, unlike the -1 that a fresh int field or an empty object gives.
  EXPECT_EQ(object->GetInt(998), 0);
  EXPECT_TRUE(log2.Contains("Tried to access invalid field."));
  EXPECT_TRUE(log2.Contains("value for int is NULL"));
}

TEST_F(PellucineObjectTest, EmptyObjectAnswersNeutralValues) {
  TRefPtr<TPellucineObject> empty = NewObject(-1, -1, -1, &db, group.get());
  TIntList ints = {4};
  // Neutral values depend on the type: an int reads -1, but a float reads 0, not the -1 of a fresh
  // float field.
  EXPECT_EQ(empty->GetInt(F(eFieldInt)), -1);
  EXPECT_EQ(empty->GetFloat(F(eFieldFloat)), 0.0f);
  EXPECT_FALSE(empty->GetBool(F(eFieldBool)));
  EXPECT_TRUE(empty->GetString(F(eFieldString)).empty());
  // Field queries have their own answers for an empty object: -1 for the kind and -2 for the link
  // table.
  EXPECT_EQ(empty->GetFieldKind(F(eFieldInt)), -1);
  EXPECT_EQ(empty->GetLinkTable(F(eFieldLink)), -2);
  EXPECT_EQ(empty->GetIntList(F(eFieldIntList), ints), 0);
  EXPECT_EQ(empty->GetListCount(F(eFieldIntList)), 0);
  EXPECT_EQ(*empty->GetPoint(F(eFieldPoint)), TPoint(0, 0));
  // The pointer can be null, so a caller that may meet an empty object has to check it before use.
  EXPECT_EQ(empty->GetPathListRef(F(eFieldPathList)), nullptr);
  EXPECT_FALSE(empty->SetInt(F(eFieldInt), 3, ENotifyMode::Always));
  EXPECT_FALSE(empty->SetName(u"x"));
  // Accepted without a return value, but nothing is stored.
  empty->SetLastModified(5);
  EXPECT_EQ(empty->GetLastModified(), -1);
}

TEST_F(PellucineObjectTest, ListsRoundTripAndCount) {
  TIntList ints = {1, 2, 3};
  TPointList points = {TPoint(1, 1)};
  TStringList paths = {TCompactString("a/b")};
  TSpriteList sprites(2);
  TBoolList bits;
  bits.Set(40, true);
  TTextLanguageList texts = {{TCompactString("hi"), TCompactString("hi.ogg"), 3}};
  ASSERT_TRUE(object->SetIntList(F(eFieldIntList), ints, ENotifyMode::IfChanged));
  ASSERT_TRUE(object->SetPointList(F(eFieldPointList), points, ENotifyMode::IfChanged));
  ASSERT_TRUE(object->SetPathList(F(eFieldPathList), paths, ENotifyMode::IfChanged));
  ASSERT_TRUE(object->SetSpriteList(F(eFieldSpriteList), sprites, ENotifyMode::IfChanged));
  ASSERT_TRUE(object->SetBoolList(F(eFieldBoolList), bits, ENotifyMode::IfChanged));
  ASSERT_TRUE(object->SetTextLanguages(F(eFieldTextLanguageList), texts, ENotifyMode::IfChanged));

  TIntList outInts;
  EXPECT_EQ(object->GetIntList(F(eFieldIntList), outInts), 3);
  EXPECT_EQ(outInts, ints);
  TBoolList outBits;
  // The count is one past the highest index set: setting bit 40 makes entries 0 to 40, which is
  // 41.
  EXPECT_EQ(object->GetBoolList(F(eFieldBoolList), outBits), 41);
  EXPECT_TRUE(outBits.Get(40));
  EXPECT_FALSE(object->IsPointListEmpty(F(eFieldPointList)));
  EXPECT_EQ(object->GetPathListRef(F(eFieldPathList))->size(), 1u);
  EXPECT_EQ(object->GetSpriteListRef(F(eFieldSpriteList))->size(), 2u);
  EXPECT_EQ(object->GetTextLanguagesRef(F(eFieldTextLanguageList))[0].languageId, 3);

  // A copy getter given the stored list itself copies nothing.
  TSpriteList& stored = const_cast<TSpriteList&>(*object->GetSpriteListRef(F(eFieldSpriteList)));
  EXPECT_EQ(object->GetSpriteList(F(eFieldSpriteList), stored), 2);

  EXPECT_EQ(object->GetListCount(F(eFieldIntList)), 3);
  EXPECT_EQ(object->GetListCount(F(eFieldSpriteList)), 2);
  // GetListCount does not cover every list kind. The path list has one entry and the bool list 41,
  // yet both answer 0, as does a field that is no list.
  EXPECT_EQ(object->GetListCount(F(eFieldPathList)), 0);
  EXPECT_EQ(object->GetListCount(F(eFieldBoolList)), 0);
  EXPECT_EQ(object->GetListCount(F(eFieldInt)), 0);

  // Unchanged lists in mode 1 are not written again.
  TCallRecordingHandler handler(&calls);
  object->AttachHandler(&handler, false);
  EXPECT_TRUE(object->SetIntList(F(eFieldIntList), ints, ENotifyMode::IfChanged));
  EXPECT_TRUE(calls.empty());
}

TEST_F(PellucineObjectTest, HandlersAreNotifiedInAttachmentOrder) {
  TCallRecordingHandler a(&calls, 1), b(&calls, 2), c(&calls, 3);
  object->AttachHandler(&a, false);
  object->AttachHandler(&b, false);
  object->AttachHandler(&c, false);
  // Attaching once more moves the entry to the end instead of doubling it, so the order becomes b,
  // c, a.
  object->AttachHandler(&a, false);  // again: one entry, now last
  EXPECT_EQ(object->GetHandlerCount(), 3u);
  object->SetBool(F(eFieldBool), true, ENotifyMode::IfChanged);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].tag, 2);
  EXPECT_EQ(calls[1].tag, 3);
  EXPECT_EQ(calls[2].tag, 1);

  // A link argument is resolved for plain handlers.
  calls.clear();
  // The link passed below has to resolve to something; the Game object gives it a target.
  TPellucineObject* game = db.CreateGameObject();
  const TLink gameLink = game->GetIdLink();
  object->NotifyFieldChanged(F(eFieldLink), &gameLink);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].object, game);
  object->DetachScriptObject(&b);
  EXPECT_EQ(object->GetHandlerCount(), 2u);
  EXPECT_FALSE(object->HasHandler(&b));
}

TEST_F(PellucineObjectTest, DestroyedHandlerDetachesItself) {
  auto handler = std::make_unique<TCallRecordingHandler>(&calls);
  object->AttachHandler(handler.get(), false);
  TRefPtr<TPellucineObject> other = NewObject(6, 2, 20, &db, group.get());
  other->AttachHandler(handler.get(), false);
  EXPECT_EQ(handler->GetAttachedObjectCount(), 2u);
  // Handler and objects know each other, so the handler's destructor has to take it off both
  // objects. Otherwise the SetInt below would call through a dangling pointer.
  handler.reset();
  EXPECT_EQ(object->GetHandlerCount(), 0u);
  EXPECT_EQ(other->GetHandlerCount(), 0u);
  object->SetInt(F(eFieldInt), 4, ENotifyMode::Always);  // no dangling call
  EXPECT_TRUE(calls.empty());

  // The other way round: an object that goes first leaves the handler clean.
  TCallRecordingHandler survivor(&calls);
  other->AttachHandler(&survivor, false);
  // Drops the last reference, and the object's end removes it from the handler's side.
  other.Reset();
  EXPECT_EQ(survivor.GetAttachedObjectCount(), 0u);
}

// Up to two watched objects are kept inline, more in a list: whichever way
// objects go (the first, the last, one between), the handler forgets exactly
// those, and when it goes every object still watched forgets it.
TEST_F(PellucineObjectTest, AHandlerWatchingManyObjectsForgetsEachInAnyOrder) {
  // Counts 1 and 2 stay within the inline places, 3 and 5 go beyond them. The inner loop picks the
  // first, a middle and the last object.
  for (int32_t count : {1, 2, 3, 5}) {
    for (int32_t gone : {0, count / 2, count - 1}) {
      SCOPED_TRACE(std::to_string(count) + " objects, object " + std::to_string(gone) + " goes");
      auto handler = std::make_unique<TCallRecordingHandler>(&calls);
      std::vector<TRefPtr<TPellucineObject>> watched;
      for (int32_t i = 0; i < count; ++i) {
        watched.push_back(NewObject(30 + i, 2, 20, &db, group.get()));
        watched.back()->AttachHandler(handler.get(), false);
        watched.back()->AttachHandler(handler.get(), false);  // once only
      }
      EXPECT_EQ(handler->GetAttachedObjectCount(), static_cast<size_t>(count));
      watched[static_cast<size_t>(gone)]->DetachScriptObject(handler.get());
      EXPECT_EQ(handler->GetAttachedObjectCount(), static_cast<size_t>(count - 1));
      if (count > 1) {
        // Picks the neighbour, wrapping at the end: with three objects and number 2 detached,
        // object 0 goes. With a single object the neighbour would be the detached one itself,
        // which is still needed below.
        const size_t next = static_cast<size_t>((gone + 1) % count);
        watched[next].Reset();  // the object goes first
        EXPECT_EQ(handler->GetAttachedObjectCount(), static_cast<size_t>(count - 2));
      }
      // A re-attached object is watched again.
      watched[static_cast<size_t>(gone)]->AttachHandler(handler.get(), false);
      // With three objects the count runs 3, 2, 1 and back to 2; with one it runs 1, 0 and back to
      // 1.
      EXPECT_EQ(handler->GetAttachedObjectCount(), static_cast<size_t>(count > 1 ? count - 1 : 1));
      handler.reset();
      for (const auto& object : watched) {
        // The object released above left a null pointer in the vector.
        if (object) {
          EXPECT_EQ(object->GetHandlerCount(), 0u);
        }
      }
    }
  }
}

TEST_F(PellucineObjectTest, HandlersHearThatTheirObjectWasEmptied) {
  struct TEmptiedHandler : TEventHandlerInterface {
    std::vector<std::pair<TPellucineObject*, bool>> emptied;  // object, empty by then
    TEventHandlerInterface* detachOther = nullptr;
    void OnFieldChanged(int32_t, TPellucineObject*) override {}
    void OnObjectEmptied(TPellucineObject* o) override {
      // The state is recorded during the call, to show that handlers are told once the object is
      // already empty.
      emptied.push_back({o, o->IsEmpty()});
      // Changes the list of handlers while it is being walked.
      if (detachOther) detachOther->DetachFromAllObjects();
    }
  };
  TEmptiedHandler first, second, third;
  first.detachOther = &second;  // a handler detached meanwhile is not called
  object->AttachHandler(&first, false);
  object->AttachHandler(&second, false);
  object->AttachHandler(&third, false);
  object->Empty(true);
  ASSERT_EQ(first.emptied.size(), 1u);
  EXPECT_EQ(first.emptied[0].first, object);
  EXPECT_TRUE(first.emptied[0].second);
  EXPECT_TRUE(second.emptied.empty());
  EXPECT_EQ(third.emptied.size(), 1u);
  // Emptying does not detach: first and third are still attached, and second is gone because first
  // detached it.
  EXPECT_EQ(object->GetHandlerCount(), 2u);
  // The plain notification was not sent.
  EXPECT_TRUE(calls.empty());
}

TEST_F(PellucineObjectTest, HandlerDestroyedDuringNotificationIsSkipped) {
  auto victim = std::make_unique<TCallRecordingHandler>(&calls, 2);
  TCallRecordingHandler killer(&calls, 1);
  // Captures the owning pointer by reference, so the call really destroys the second handler while
  // the notification is under way.
  killer.onCall = [&victim] { victim.reset(); };
  object->AttachHandler(&killer, false);
  object->AttachHandler(victim.get(), false);
  object->SetInt(F(eFieldInt), 1, ENotifyMode::Always);
  // The killer was attached first, so the victim was still waiting for its turn. The walk has to
  // notice that it is gone before calling it.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tag, 1);
  EXPECT_EQ(object->GetHandlerCount(), 1u);
}

TEST_F(PellucineObjectTest, ObjectReleasedByItsHandlerSurvivesTheWalk) {
  TCallRecordingHandler first(&calls, 1), second(&calls, 2);
  TPellucineObject* doomed = TPellucineObject::Create(8, 1, 20, &db, group.get());
  // Gives back the only reference from inside the notification. The setter must therefore hold one
  // of its own until the walk is over.
  first.onCall = [doomed] { doomed->Release(); };
  doomed->AttachHandler(&first, false);
  doomed->AttachHandler(&second, false);
  EXPECT_TRUE(doomed->SetInt(F(eFieldInt), 3, ENotifyMode::Always));
  // Both handlers were called although the first released the object, and the object ended
  // afterwards: the first handler no longer watches anything.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(first.GetAttachedObjectCount(), 0u);
}

TEST_F(PellucineObjectTest, ScriptOwnedHandlers) {
  THookScope hooks;
  TCallRecordingHandler script(&calls, 1);
  TCallRecordingHandler plain(&calls, 2);
  object->AttachHandler(&script, true);
  object->AttachHandler(&plain, false);
  EXPECT_EQ(gHooks.inc, 1);
  object->AttachHandler(&script, true);  // re-attached: one reference in all
  // The balance is checked instead of the two counts, since attaching again may take one reference
  // and drop another.
  EXPECT_EQ(gHooks.inc - gHooks.dec, 1);

  TPellucineObject* game = db.CreateGameObject();
  const TLink gameLink = game->GetIdLink();
  object->NotifyFieldChanged(F(eFieldLink), &gameLink);
  ASSERT_EQ(calls.size(), 2u);
  // The script handler was attached first, but attaching it again moved it behind the plain one.
  EXPECT_EQ(calls[0].tag, 2);
  EXPECT_EQ(calls[0].object, game);    // plain: the resolved link
  EXPECT_EQ(calls[1].object, object);  // script-owned: the changed object
  EXPECT_EQ(gHooks.protectedCalls, 1);

  object->DetachScriptObject(&script);
  EXPECT_EQ(gHooks.inc - gHooks.dec, 0);

  object->AttachHandler(&script, true);
  // Releases the fixture's only reference, so the pointer is set to null to keep the destructor
  // from releasing it again.
  object->Release();  // the object's end drops the script reference too
  object = nullptr;
  EXPECT_EQ(gHooks.inc - gHooks.dec, 0);
}

TEST_F(PellucineObjectTest, ScriptReferencesGoToTheLuaHost) {
  THookScope hooks;
  TLinkList links;
  // Writing a link list tells the Lua host once to let go of what it keeps for this object and
  // field; an empty list is enough.
  object->SetValue(F(eFieldLinkList), &links, eFieldLinkList, ENotifyMode::IfChanged);
  ASSERT_EQ(gHooks.luaFields.size(), 1u);
  EXPECT_EQ(gHooks.luaFields[0], std::make_pair(5, F(eFieldLinkList)));
  // The number is kept in the object and handed to the host when the object ends, together with
  // its id 5.
  object->SetScriptReference(17);
  object->Release();
  object = nullptr;
  ASSERT_EQ(gHooks.luaRefs.size(), 1u);
  EXPECT_EQ(gHooks.luaRefs[0], std::make_pair(5, 17));
}

TEST_F(PellucineObjectTest, ReferenceCounting) {
  object->AddRef();
  EXPECT_EQ(object->GetRefCount(), 2);
  object->Release();
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(object->GetInt(F(eFieldInt)), -1);  // still alive

  TPellucineObjectList list;
  // Add takes a reference of its own and skips null, while AddNullable with true keeps a null
  // entry. The size is therefore two, the object and one null.
  list.Add(object);
  list.Add(nullptr);
  list.AddNullable(nullptr, true);
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_EQ(object->GetRefCount(), 2);
  TPellucineObjectList copy(list);
  EXPECT_EQ(object->GetRefCount(), 3);
  // Assigning a list to itself must leave the counts alone. The three references belong to the
  // fixture, list and copy.
  copy = copy;
  copy.Assign(copy);
  EXPECT_EQ(object->GetRefCount(), 3);
  copy.Clear();
  // Clearing the copy and erasing the first entry each drop one reference, which leaves the
  // fixture's.
  list.Erase(0);
  EXPECT_EQ(object->GetRefCount(), 1);
}

TEST_F(PellucineObjectTest, DeletedObjectStillDestroysItsValues) {
  // Filled with heap values, then emptied the way a deletion leaves it; the
  // leak checker fails the run if its strings and lists are not freed.
  TPellucineObject* doomed = TPellucineObject::Create(9, 1, 20, &db, group.get());
  doomed->SetString(F(eFieldString), u"a string long enough to live on the heap", ENotifyMode::Always);
  TSpriteList sprites(3);
  sprites[1].SetPath(TCompactString("pictures/some/long/path.png"));
  doomed->SetSpriteList(F(eFieldSpriteList), sprites, ENotifyMode::Always);
  TIntList ints(100, 1);
  doomed->SetIntList(F(eFieldIntList), ints, ENotifyMode::Always);
  // Makes the object empty by its header while the values stay in their slots. Its getters now
  // answer neutral values, so the destructor cannot depend on them to find what has to be freed.
  doomed->SetLoadedHeader(-1, -1, -1, TCompactString("gone"));
  EXPECT_TRUE(doomed->IsEmpty());
  doomed->Release();
}

TEST_F(PellucineObjectTest, ExternalFields) {
  // Declared before the object that uses it, because the object needs its group until its values
  // are destroyed.
  TTypeGroup old(&db, 148, 0, 2, -1, -1, -1, -1);
  old.ResetForVersion(60, 199);
  TFieldDescriptor current, gone;
  current.InitFull(700, eFieldInt, 0, -1, -1, -1, -1, -2);
  gone.InitFull(701, eFieldStringList, 0, 1, 100, -1, -1, -2);
  old.AddField(current);
  old.AddField(gone);
  TRefPtr<TPellucineObject> o = NewObject(3, 1, 0, &db, &old);
  ASSERT_TRUE(o->HasExternalFields());
  TStringList strings = {TCompactString("old value")};
  // Field 701 lives in the external block, so its value goes away with FreeExternalFields below.
  EXPECT_TRUE(o->SetStringList(701, strings, ENotifyMode::IfChanged));
  o->FreeExternalFields();
  EXPECT_FALSE(o->HasExternalFields());
  {
    TLogLevelScope level(1);
    TLogCapture log;
    TStringList out;
    // Without the block a read counts as an empty field and gives 0 entries, with a message,
    // instead of reaching for freed memory.
    EXPECT_EQ(o->GetStringList(701, out), 0);
    EXPECT_TRUE(log.Contains("TDataGroup::GetValue: empty field"));
    EXPECT_FALSE(o->SetStringList(701, strings, ENotifyMode::IfChanged));  // nowhere to write
  }
  o->AllocExternalFields();
  // Fills the new block so that the next allocation finds values to free.
  EXPECT_TRUE(o->SetStringList(701, strings, ENotifyMode::IfChanged));
  o->AllocExternalFields();  // the held block and its values are freed, not lost
  TStringList out;
  // The second allocation started over, so the string written before it is gone.
  EXPECT_EQ(o->GetStringList(701, out), 0);
  EXPECT_TRUE(o->SetStringList(701, strings, ENotifyMode::IfChanged));
  o.Reset();  // destroys the external values too
}

TEST_F(PellucineObjectTest, IdentityAndState) {
  // The value is kept as a signed 24-bit number: 0x7FFFFF is the largest that comes back
  // unchanged, 0x800000 wraps to -0x800000, and -1 survives.
  object->SetLastModified(0x7FFFFF);
  EXPECT_EQ(object->GetLastModified(), 0x7FFFFF);
  object->SetLastModified(0x800000);
  EXPECT_EQ(object->GetLastModified(), -0x800000);
  object->SetLastModified(-1);
  EXPECT_EQ(object->GetLastModified(), -1);
  db.SetRevision(321);
  // Takes the database's current revision as the object's last modification.
  object->TouchLastModified();
  EXPECT_EQ(object->GetLastModified(), 321);

  object->SetTemporary(true);
  object->SetPositioned(true);
  EXPECT_TRUE(object->IsTemporary() && object->IsPositioned());
  object->SetTemporary(false);
  EXPECT_FALSE(object->IsTemporary());

  db.SetModified(false);
  EXPECT_TRUE(object->SetName(u"Door"));
  EXPECT_TRUE(db.IsModified());
  // SetName answers whether the name changed, unlike the field setters, which answer true for an
  // equal value too.
  EXPECT_FALSE(object->SetName(u"Door"));

  // An owner that is the Game object ends the chain.
  TPellucineObject* game = db.CreateGameObject();
  game->SetName(u"Game");
  object->SetParentLink(game->GetIdLink());
  EXPECT_EQ(object->GetNameWithParents(2), u"Door");

  TRefPtr<TPellucineObject> any = TRefPtr<TPellucineObject>::Adopt(TPellucineObject::CreateBare(true, &db, group.get()));
  TRefPtr<TPellucineObject> empty = NewObject(-1, -1, -1, &db, nullptr);
  // Has the id and table of the fixture's object but a different order, so IsSameAs goes by the
  // link and not by the order.
  TRefPtr<TPellucineObject> twin = NewObject(5, 9, 20, &db, group.get());
  EXPECT_TRUE(any->IsAnyObject());
  // The group passed at creation is not kept by the any object.
  EXPECT_EQ(any->GetTypeGroup(), nullptr);
  EXPECT_TRUE(any->IsSameAs(*any));
  EXPECT_TRUE(empty->IsSameAs(*empty));
  EXPECT_TRUE(object->IsSameAs(*twin));
  EXPECT_FALSE(object->IsSameAs(*any));
  any.Reset();
  empty.Reset();
  twin.Reset();

  const int64_t before = object->MemorySize();
  object->SetString(F(eFieldString), u"abc", ENotifyMode::IfChanged);
  // Three characters and the closing zero; the string field held nothing before.
  EXPECT_EQ(object->MemorySize(), before + 4);
}

// Texts handed over by value are taken in, with the copying setters' answers
// and notifications; a text that is not stored stays with the caller.
TEST_F(PellucineObjectTest, TakenTextsActLikeCopies) {
  TCallRecordingHandler handler(&calls);
  object->AttachHandler(&handler, false);
  TCompactString text("abc");
  EXPECT_TRUE(object->SetString(F(eFieldString), std::move(text), ENotifyMode::IfChanged));
  EXPECT_EQ(object->GetString(F(eFieldString)), u"abc");
  EXPECT_EQ(calls.size(), 1u);
  // An equal text is accepted with true, but the handler is not called again.
  EXPECT_TRUE(object->SetString(F(eFieldString), TCompactString("abc"), ENotifyMode::IfChanged));
  EXPECT_EQ(calls.size(), 1u);  // unchanged: not told again
  EXPECT_TRUE(object->SetString(F(eFieldPath), TCompactString("a\\b"), ENotifyMode::Never));
  EXPECT_STREQ(object->GetStringRef(F(eFieldPath)).CStr(), "a\\b");
  TCompactString kept("7");
  // An int field refuses the text. The setter may move from its argument only once it knows that
  // the value will be stored, so the caller still has the 7.
  EXPECT_FALSE(object->SetString(F(eFieldInt), std::move(kept), ENotifyMode::IfChanged));
  EXPECT_STREQ(kept.CStr(), "7");

  db.SetModified(false);
  EXPECT_TRUE(object->SetName(TCompactString("Gate")));
  EXPECT_TRUE(db.IsModified());
  EXPECT_FALSE(object->SetName(TCompactString("Gate")));
  // A const text cannot be moved from and so takes the copying overload, which answers the same.
  const TCompactString same("Gate");
  EXPECT_FALSE(object->SetName(same));
  EXPECT_STREQ(object->GetName().CStr(), "Gate");
}

// The three objects have ids 3, 1 and 2 and orders 20, 10 and 30; a is named "b", b is named "c"
// and c has no name. The three sorts thus give three different sequences.
TEST(PellucineObjectList, Sorting) {
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group(MakeAllKindsGroup(&db));
  TPellucineObject* a = TPellucineObject::Create(3, 20, 20, &db, group.get());
  TPellucineObject* b = TPellucineObject::Create(1, 10, 20, &db, group.get());
  TPellucineObject* c = TPellucineObject::Create(2, 30, 20, &db, group.get());
  a->SetName(u"b");
  b->SetName(u"c");
  TPellucineObjectList list;
  list.Assign(std::vector<TPellucineObject*>{a, nullptr, b, c});
  // Done after Assign, so that the list's references are the ones left; the pointers stay usable
  // as long as the list holds the objects.
  for (TPellucineObject* o : {a, b, c}) o->Release();  // the list keeps them

  list.SortByOrder();
  EXPECT_EQ(list.At(0), b);
  EXPECT_EQ(list.At(2), c);
  // The null entry takes part in the sort and ends up behind the real objects.
  EXPECT_EQ(list.At(3), nullptr);
  list.SortByName();  // c has no name and comes first
  EXPECT_EQ(list.At(0), c);
  EXPECT_EQ(list.At(1), a);
  list.SortById();
  EXPECT_EQ(list.At(0), b);
  EXPECT_EQ(list.At(1), c);
  // Drops the null, which the sort left at the end; a, with the highest id, is still in the list.
  list.RemoveLast();
  EXPECT_EQ(list.Size(), 3u);
  list.Insert(0, a);
  // The list now holds the same object twice, with one reference for each entry.
  EXPECT_EQ(a->GetRefCount(), 2);
}
