/*
 * Checks that one function can both save and load a record through the syncer interface. The same
 * calls run against a JSON writer, which appends keys in call order, and a JSON reader, which
 * looks them up by name; the version given to either decides which fields take part. The tests
 * compare the exact text, read it back, then feed the reader values of the wrong kind.
 */
#include "foundation/Sync.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <memory>

#include "foundation/JsonSync.h"

namespace {

struct TPoint3 {
  // Not zero, so a missing key that reads as 0 can be told apart from a member left untouched.
  int32_t id = 7;
  double at = 0;
};

struct TRecord {
  int32_t count = 0;
  int32_t position = 0;
  float gain = 0;
  bool on = false;
  std::string name;
  std::vector<float> curve;
  std::vector<TSyncNamedNumber> named;
  std::vector<TPoint3> points;
  std::vector<std::unique_ptr<TPoint3>> owned;
  int32_t late = 0;  // stored from version 2 on
  bool loaded = false;
};

void SyncPoint(TSyncer& s, TPoint3& p) {
  s.Sync("id", p.id);
  s.Sync("at", p.at);
}

// One function for both directions.
void SyncRecord(TSyncer& s, TRecord& r) {
  s.Sync("count", r.count);
  // The third argument is what a reader stores when the value is not a number; without it such a
  // value gives 0.
  s.Sync("pos", r.position, -1);
  s.Sync("gain", r.gain);
  s.Sync("on", r.on);
  // A writer answers true here and so writes the name. A reader answers true only if the key is
  // present, so otherwise the member keeps what it had.
  if (s.Has("name")) s.Sync("name", r.name);
  s.Sync("curve", r.curve);
  s.Sync("named", r.named);
  SyncList(s, "points", r.points, [&](TPoint3& p) { SyncPoint(s, p); });
  SyncList(s, "owned", r.owned, [&](TPoint3& p) { SyncPoint(s, p); });
  // The version check has to be the same in both directions: version 1 neither writes this key nor
  // reads it, even if the text contains it.
  if (s.Since(2)) s.Sync("late", r.late);
  if (s.IsLoading()) r.loaded = true;
}

std::string Write(TRecord& r, int32_t version) {
  rapidjson::Document document(rapidjson::kObjectType);
  {
    // The values are built with the document's own allocator, because RapidJSON frees their memory
    // together with it.
    TJsonSyncWriter writer(document, document.GetAllocator(), version);
    SyncRecord(writer, r);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  document.Accept(out);
  return std::string(buffer.GetString(), buffer.GetSize());
}

TRecord Read(const std::string& text, int32_t version) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  TRecord r;
  TJsonSyncReader reader(document, version);
  SyncRecord(reader, r);
  return r;
}

TEST(SyncTest, OneFunctionWritesInItsOrderAndReadsBack) {
  TRecord r;
  r.count = 3;
  r.position = 2;
  r.gain = 0.25f;
  r.on = true;
  r.name = "a\"b";
  r.curve = {1.5f, -2};
  // The same name twice on purpose: named numbers become members of a JSON object, and repeated
  // keys must survive as separate entries.
  r.named = {{"10", 0.5f}, {"10", 0.75f}};
  r.points = {{1, 0.5}, {2, 1.5}};
  r.owned.push_back(std::make_unique<TPoint3>(TPoint3{4, 2}));
  r.late = 9;
  const std::string text = Write(r, 2);
  EXPECT_EQ(text,
            "{\"count\":3,\"pos\":2,\"gain\":0.25,\"on\":true,\"name\":\"a\\\"b\",\"curve\":[1.5,-2.0],"
            "\"named\":{\"10\":0.5,\"10\":0.75},\"points\":[{\"id\":1,\"at\":0.5},{\"id\":2,\"at\":1.5}],"
            "\"owned\":[{\"id\":4,\"at\":2.0}],\"late\":9}");
  EXPECT_FALSE(r.loaded);

  TRecord back = Read(text, 2);
  EXPECT_TRUE(back.loaded);
  EXPECT_EQ(back.count, 3);
  EXPECT_EQ(back.position, 2);
  EXPECT_EQ(back.gain, 0.25f);
  EXPECT_TRUE(back.on);
  EXPECT_EQ(back.name, "a\"b");
  EXPECT_EQ(back.curve, (std::vector<float>{1.5f, -2}));
  ASSERT_EQ(back.named.size(), 2u);  // duplicates kept, in order
  EXPECT_EQ(back.named[1].value, 0.75f);
  ASSERT_EQ(back.points.size(), 2u);
  EXPECT_EQ(back.points[1].id, 2);
  ASSERT_EQ(back.owned.size(), 1u);
  EXPECT_EQ(back.owned[0]->at, 2.0);
  EXPECT_EQ(back.late, 9);
  // Saving the loaded record again gives the identical text, which also covers the members not
  // compared one by one above.
  EXPECT_EQ(Write(back, 2), text);
}

TEST(SyncTest, ReadersTakeAbsentValuesForWhatIsMissingOrOfAnotherKind) {
  const TRecord r = Read(
      "{\"count\":1e12,\"pos\":\"x\",\"gain\":1e300,\"on\":1,\"curve\":[1,\"a\"],\"named\":[1],"
      "\"points\":[3,{\"at\":2},null],\"owned\":{},\"late\":5}",
      1);
  EXPECT_EQ(r.count, INT32_MAX);  // saturated
  EXPECT_EQ(r.position, -1);      // the fallback for a non-number
  EXPECT_EQ(r.gain, FLT_MAX);     // clamped
  EXPECT_FALSE(r.on);             // only true is true
  EXPECT_EQ(r.name, "");
  // In a list of numbers, an element of the wrong kind becomes 0 and keeps its place, so the later
  // indexes do not shift.
  EXPECT_EQ(r.curve, (std::vector<float>{1, 0}));
  // The text has a list where a record is expected, and for the owned points a record where a list
  // is expected; both read as empty.
  EXPECT_TRUE(r.named.empty());
  ASSERT_EQ(r.points.size(), 1u);  // elements that are not records are skipped
  EXPECT_EQ(r.points[0].id, 0);    // a missing key reads as absent, not as the default
  EXPECT_TRUE(r.owned.empty());
  EXPECT_EQ(r.late, 0);  // version 1 predates the key
}

TEST(SyncTest, KindsAndPresenceOnReaderAndWriter) {
  rapidjson::Document document;
  document.Parse("{\"i\":1,\"d\":1.0,\"b\":false,\"s\":\"\",\"l\":[],\"r\":{},\"n\":null}");
  TJsonSyncReader reader(document);
  // The kind follows the way the number is spelled: 1 is an integer, while 1.0 is a plain number
  // although the values are equal.
  EXPECT_EQ(reader.KindOf("i"), ESyncKind::Integer);
  EXPECT_EQ(reader.KindOf("d"), ESyncKind::Number);
  EXPECT_EQ(reader.KindOf("b"), ESyncKind::Bool);
  EXPECT_EQ(reader.KindOf("s"), ESyncKind::String);
  EXPECT_EQ(reader.KindOf("l"), ESyncKind::List);
  EXPECT_EQ(reader.KindOf("r"), ESyncKind::Record);
  EXPECT_EQ(reader.KindOf("n"), ESyncKind::Other);
  EXPECT_EQ(reader.KindOf("x"), ESyncKind::Absent);
  // A key with a null value is present, although its kind is Other.
  EXPECT_TRUE(reader.Has("n"));
  EXPECT_FALSE(reader.Has("x"));

  rapidjson::Document out(rapidjson::kObjectType);
  TJsonSyncWriter writer(out, out.GetAllocator());
  EXPECT_TRUE(writer.Has("anything"));  // a writer writes every optional field
  EXPECT_TRUE(writer.IsSaving());
}

}  // namespace
