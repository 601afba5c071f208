/*
 * Checks the functions that handle a field value through its kind number and an untyped pointer:
 * initialising, copying, comparing, resetting, destroying, measuring, reading and writing it.
 * TSlot gives such a value storage and a lifetime, so a test fills it through a typed reference
 * and passes the raw pointer to the function under test. A database takes part where links need
 * names or records, and the written forms are checked both as recorded calls and as XML text. A
 * value must be initialised before other operations touch it and destroyed once, which TSlot ties
 * to its scope.
 */
#include "database/FieldValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/XmlNames.h"
#include "foundation/XmlWriter.h"
#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {

// A constructed value of one kind in raw, suitably aligned storage.
class TSlot {
 public:
  // The value is constructed in the slot's own bytes and destroyed there, so pass slots by
  // reference or pointer: a copy would duplicate the bytes and destroy the same value twice. The
  // owner matters for links, whose destruction removes their records from the owner's database; it
  // stays null where there are no records.
  explicit TSlot(int32_t kind, TPellucineObject* owner = nullptr) : mKind(kind), mOwner(owner) {
    InitFieldValue(kind, mBytes);
  }
  ~TSlot() { DestroyFieldValue(mKind, mBytes, mOwner); }
  void* Get() { return mBytes; }
  template <typename T>
  T& As() {
    // The cast is unchecked, so T has to be the type that belongs to the slot's kind: TIntList for
    // eFieldIntList, for example, and TCompactString for both strings and paths.
    return *static_cast<T*>(static_cast<void*>(mBytes));
  }

 private:
  // Size and alignment have to suffice for every kind a test puts into a slot; a kind with a
  // larger value needs more room here.
  alignas(16) unsigned char mBytes[96] = {};
  int32_t mKind;
  TPellucineObject* mOwner;
};

// Makes a link that is not a parent link. The field id takes part in comparisons, so links that
// should be equal need the same one.
TLinkValue PlainLink(int32_t id, int32_t table, int32_t field = 700) {
  return TLinkValue::ForField(TLink(id, table), field, false);
}

}  // namespace

TEST(FieldValue, KindTableSizesInitialAndReset) {
  // Kinds without a value type have no slot.
  for (const int32_t kind : {5, 19, -1, 21}) {
    EXPECT_EQ(FieldValueSize(kind), 0) << "kind " << kind;
    // The alignment stays positive even where the size is 0, so an offset can still be rounded up
    // to it.
    EXPECT_GT(FieldValueAlignment(kind), 0);
  }

  TSlot point(eFieldPoint), rect(eFieldRect), i(eFieldInt), f(eFieldFloat), b(eFieldBool);
  TSlot s(eFieldString), sprite(eFieldSprite), link(eFieldLink), list(eFieldIntList);
  // Points and rects start out as zeros but are reset to -1 further down, so a reset does not
  // bring back their initial value. Ints and floats are -1 in both cases.
  EXPECT_EQ(point.As<TPoint>(), TPoint(0, 0));
  EXPECT_EQ(rect.As<TRect>(), TRect(0, 0, 0, 0));
  EXPECT_EQ(i.As<int32_t>(), -1);
  EXPECT_EQ(f.As<float>(), -1.0f);
  EXPECT_FALSE(b.As<bool>());
  EXPECT_FALSE(s.As<TCompactString>().IsSet());
  EXPECT_TRUE(sprite.As<TSprite>().Equals(TSprite()));
  EXPECT_TRUE(link.As<TLinkValue>().link.IsEmpty());
  EXPECT_EQ(link.As<TLinkValue>().fieldId, -1);

  // Give every value something, then reset.
  i.As<int32_t>() = 9;
  f.As<float>() = 3.0f;
  b.As<bool>() = true;
  // Strings, sprites and lists get content so that the reset has something to drop; the checks
  // below expect an unset string, an empty sprite and an empty list.
  s.As<TCompactString>().SetCStr("x");
  sprite.As<TSprite>().SetPath(TCompactString("a.png"));
  sprite.As<TSprite>().SetSize(4, 4);
  list.As<TIntList>() = {1, 2, 3};
  for (TSlot* slot : {&point, &rect, &i, &f, &b, &s, &sprite, &list}) (void)slot;
  ResetFieldValue(eFieldPoint, point.Get());
  ResetFieldValue(eFieldRect, rect.Get());
  ResetFieldValue(eFieldInt, i.Get());
  ResetFieldValue(eFieldFloat, f.Get());
  ResetFieldValue(eFieldBool, b.Get());
  ResetFieldValue(eFieldString, s.Get());
  ResetFieldValue(eFieldSprite, sprite.Get());
  ResetFieldValue(eFieldIntList, list.Get());
  EXPECT_EQ(point.As<TPoint>(), TPoint(-1, -1));
  EXPECT_EQ(rect.As<TRect>(), TRect(-1, -1, -1, -1));
  EXPECT_EQ(i.As<int32_t>(), -1);
  EXPECT_EQ(f.As<float>(), -1.0f);
  EXPECT_FALSE(b.As<bool>());
  EXPECT_FALSE(s.As<TCompactString>().IsSet());
  EXPECT_TRUE(sprite.As<TSprite>().IsEmpty());
  EXPECT_TRUE(list.As<TIntList>().empty());
}

TEST(FieldValue, NumbersThatAreNoKindsDoNothing) {
  alignas(16) unsigned char raw[32];
  // The pattern makes a stray write visible: after all the calls every byte must still be 0xAB.
  // The copy runs from the second half of the buffer into the first, so both halves are covered by
  // the final check.
  for (unsigned char& c : raw) c = 0xAB;
  for (int32_t kind : {5, 19, 42}) {
    InitFieldValue(kind, raw);
    CopyFieldValue(kind, raw, raw + 16);
    ResetFieldValue(kind, raw);
    DestroyFieldValue(kind, raw, nullptr);
    // A number that is no kind counts as different even when a value is compared with itself, and
    // its text is empty.
    EXPECT_NE(FieldValuesDiffer(kind, raw, raw), 0);
    EXPECT_TRUE(FieldValueToText(kind, raw, nullptr).empty());
  }
  for (unsigned char c : raw) EXPECT_EQ(c, 0xAB);
}

TEST(FieldValue, ComparisonTable) {
  // Link lists compare as sets of entries.
  TSlot a(eFieldLinkList), b(eFieldLinkList);
  // Both lists hold the same two links in opposite order and must compare equal. The fifth link
  // added below exists in one list only, which makes them differ.
  a.As<TLinkList>() = {PlainLink(1, 2), PlainLink(3, 4)};
  b.As<TLinkList>() = {PlainLink(3, 4), PlainLink(1, 2)};
  EXPECT_EQ(FieldValuesDiffer(eFieldLinkList, a.Get(), b.Get()), 0);
  b.As<TLinkList>().push_back(PlainLink(5, 6));
  EXPECT_NE(FieldValuesDiffer(eFieldLinkList, a.Get(), b.Get()), 0);

  // Bool lists compare over their whole bit count.
  TSlot bits1(eFieldBoolList), bits2(eFieldBoolList);
  // 33 bits are one more than a 32-bit word holds. Bit 32, flipped below, is therefore the first
  // of the second word, and a comparison that stopped after the first would miss it.
  for (int i = 0; i < 33; ++i) {
    bits1.As<TBoolList>().Push(i % 3 == 0);
    bits2.As<TBoolList>().Push(i % 3 == 0);
  }
  EXPECT_EQ(FieldValuesDiffer(eFieldBoolList, bits1.Get(), bits2.Get()), 0);
  bits2.As<TBoolList>().Set(32, !bits2.As<TBoolList>().Get(32));
  EXPECT_NE(FieldValuesDiffer(eFieldBoolList, bits1.Get(), bits2.Get()), 0);

  // NaN differs from everything, itself included; -0.0 equals 0.0.
  TSlot nan(eFieldFloat), zero(eFieldFloat), negZero(eFieldFloat);
  nan.As<float>() = std::numeric_limits<float>::quiet_NaN();
  zero.As<float>() = 0.0f;
  negZero.As<float>() = -0.0f;
  EXPECT_NE(FieldValuesDiffer(eFieldFloat, nan.Get(), nan.Get()), 0);
  // For values without an order, such as NaN, the result is exactly -1 and not merely non-zero.
  EXPECT_EQ(FieldValueDiffers(eFieldFloat, nan.Get(), nan.Get()), -1);
  EXPECT_EQ(FieldValuesDiffer(eFieldFloat, zero.Get(), negZero.Get()), 0);
  TSlot floats(eFieldFloatList);
  // One NaN is enough to make the list differ from itself, although the 1.0 before it is equal.
  floats.As<TFloatList>() = {1.0f, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_NE(FieldValuesDiffer(eFieldFloatList, floats.Get(), floats.Get()), 0);

  // Text-language lists always differ, even empty ones.
  TSlot t1(eFieldTextLanguageList), t2(eFieldTextLanguageList);
  EXPECT_NE(FieldValuesDiffer(eFieldTextLanguageList, t1.Get(), t2.Get()), 0);

  // Strings: two empty strings are equal; sprites use their description.
  TSlot s1(eFieldString), s2(eFieldString);
  EXPECT_EQ(FieldValuesDiffer(eFieldString, s1.Get(), s2.Get()), 0);
  s2.As<TCompactString>().SetCStr("b");
  EXPECT_EQ(FieldValueDiffers(eFieldString, s1.Get(), s2.Get()), -1);
  TSlot sp1(eFieldSprite), sp2(eFieldSprite);
  // The size is not part of what is compared, so a sprite of 3 by 3 still equals a fresh one.
  sp2.As<TSprite>().SetSize(3, 3);
  EXPECT_EQ(FieldValuesDiffer(eFieldSprite, sp1.Get(), sp2.Get()), 0);
}

TEST(FieldValue, LinkValueEquality) {
  const TLinkValue emptyA(TLink(), 5, 0), emptyB(TLink(), 9, 0);
  EXPECT_TRUE(emptyA.Equals(emptyB));  // empty links ignore their field ids
  // Neither names an object, so only the "any" flag tells the two apart.
  EXPECT_FALSE(TLinkValue::Any().Equals(TLinkValue::Empty()));
  // Once both carry the flag, the link and the field id no longer matter: object 4 of table 4 in
  // field 3 equals the plain "any" value.
  EXPECT_TRUE(TLinkValue::Any().Equals(TLinkValue(TLink(4, 4), 3, TLinkValue::kAny)));
  EXPECT_FALSE(PlainLink(1, 2, 700).Equals(PlainLink(1, 2, 701)));
  // Target and field agree here; the parent flag alone makes the links unequal.
  EXPECT_FALSE(PlainLink(1, 2).Equals(TLinkValue::ForField(TLink(1, 2), 700, true)));
  // Packing must keep -1 in either half apart from its neighbour, since -1 occurs as an ordinary
  // id and table index.
  EXPECT_EQ(TLink::Unpack(TLink(1000, -1).Pack()), TLink(1000, -1));
  EXPECT_EQ(TLink::Unpack(TLink(-1, -1).Pack()), TLink(-1, -1));
  EXPECT_EQ(TLink::Unpack(TLink(77, 43).Pack()), TLink(77, 43));
}

TEST(FieldValue, CopyRules) {
  TSlot s(eFieldString), p(eFieldPath);
  s.As<TCompactString>().SetCStr("text");
  // Source and target are the same value, so a copy that cleared the target first would lose the
  // text.
  CopyFieldValue(eFieldString, s.Get(), s.Get());
  EXPECT_STREQ(s.As<TCompactString>().CStr(), "text");
  CopyFieldValue(eFieldPath, p.Get(), s.Get());  // a string goes into a path slot
  EXPECT_STREQ(p.As<TCompactString>().CStr(), "text");

  TSlot link(eFieldLink), source(eFieldLink);
  source.As<TLinkValue>() = PlainLink(3, 3);
  // Copying leaves a link slot as it was: the target remains empty although the source points to
  // object 3 of table 3.
  CopyFieldValue(eFieldLink, link.Get(), source.Get());
  EXPECT_TRUE(link.As<TLinkValue>().link.IsEmpty());

  TSlot bits(eFieldBoolList), bitsSource(eFieldBoolList);
  // Setting a bit past the end extends the list, so bit 40 gives 41 bits, and the copy must take
  // over the length as well as the bit.
  bitsSource.As<TBoolList>().Set(40, true);
  CopyFieldValue(eFieldBoolList, bits.Get(), bitsSource.Get());
  EXPECT_EQ(bits.As<TBoolList>().GetBitCount(), 41u);
  EXPECT_TRUE(bits.As<TBoolList>().Get(40));

  TSlot sprites(eFieldSpriteList), spritesSource(eFieldSpriteList);
  TSprite sprite;
  sprite.SetPath(TCompactString("x.png"));
  spritesSource.As<TSpriteList>() = {sprite, sprite};
  CopyFieldValue(eFieldSpriteList, sprites.Get(), spritesSource.Get());
  ASSERT_EQ(sprites.As<TSpriteList>().size(), 2u);
  EXPECT_STREQ(sprites.As<TSpriteList>()[1].GetPathUtf8().CStr(), "x.png");
}

TEST(FieldValue, TextForms) {
  TTestDatabase db;
  // The game object has id 1 and table -1, which is why PlainLink(1, -1) in the rows below
  // resolves to its name.
  TPellucineObject* game = db.CreateGameObject();
  game->SetName(u"TheGame");

  struct Row {
    int32_t kind;
    // A lambda without captures converts to this plain function pointer, so the rows can sit in a
    // constant array.
    void (*fill)(void*);
    const char* text;
  };
  // Rects show their last column and row: x 10 with width 30 ends at 10 + 30 - 1 = 39, and y 20
  // with height 40 at 59. A single float is printed as short as possible, as 2.5, while floats in
  // a list have two decimals, as 1.50. An empty link gives "[empty]", but a link whose object does
  // not exist gives an empty text.
  const Row rows[] = {
      {eFieldBool, [](void* s) { AsBoolValue(s) = true; }, "true"},
      {eFieldInt, [](void* s) { AsIntValue(s) = -42; }, "-42"},
      {eFieldFloat, [](void* s) { AsFloatValue(s) = 2.5f; }, "2.5"},
      {eFieldPath, [](void* s) { AsPathValue(s).SetCStr("a/b"); }, "a/b"},
      {eFieldPoint, [](void* s) { AsPointValue(s) = TPoint(3, -4); }, "3,-4"},
      {eFieldRect, [](void* s) { AsRectValue(s) = TRect(10, 20, 30, 40); }, "10,20-39,59"},
      {eFieldRectList, [](void* s) { AsRectListValue(s) = {TRect(0, 0, 2, 2), TRect(1, 1, 1, 1)}; },
       "(0,0)-(1,1), (1,1)-(1,1)"},
      {eFieldPointList, [](void* s) { AsPointListValue(s) = {TPoint(1, 2), TPoint(3, 4)}; },
       "(1,2), (3,4)"},
      {eFieldIntList, [](void* s) { AsIntListValue(s) = {1, -2}; }, "1, -2"},
      {eFieldFloatList, [](void* s) { AsFloatListValue(s) = {1.5f, 0.5f}; }, "1.50, 0.50"},
      {eFieldStringList, [](void* s) { AsStringListValue(s) = {TCompactString("a"), TCompactString("b")}; },
       "a, b"},
      {eFieldBoolList,
       [](void* s) {
         AsBoolListValue(s).Push(true);
         AsBoolListValue(s).Push(false);
       },
       "true, false"},
      {eFieldLink, [](void* s) { AsLinkValue(s) = TLinkValue::Any(); }, "[any]"},
      {eFieldLink, [](void*) {}, "[empty]"},
      {eFieldLink, [](void* s) { AsLinkValue(s) = PlainLink(1, -1); }, "TheGame"},
      {eFieldLink, [](void* s) { AsLinkValue(s) = PlainLink(8, 3); }, ""},
      // The second entry no longer resolves: its separator stays.
      {eFieldLinkList, [](void* s) { AsLinkListValue(s) = {PlainLink(1, -1), PlainLink(8, 3)}; },
       "TheGame\n"},
      {eFieldLinkList, [](void* s) { AsLinkListValue(s) = {TLinkValue::Empty(), PlainLink(1, -1)}; },
       "[empty]\nTheGame"},
      {eFieldTextLanguageList, [](void* s) { AsTextLanguageListValue(s).push_back({}); }, ""},
  };
  for (const Row& r : rows) {
    TSlot slot(r.kind);
    // The row with the empty filler leaves the slot untouched and so shows the text of a freshly
    // initialised link.
    r.fill(slot.Get());
    // The database is needed to turn a link into the name of its object; the other kinds take
    // their text from the value alone.
    EXPECT_EQ(Narrow(FieldValueToText(r.kind, slot.Get(), &db)), r.text) << "kind " << r.kind;
    if (IsLinkFieldKind(r.kind)) ResetFieldValue(r.kind, slot.Get());  // no link table here
  }
  TSlot sprite(eFieldSprite);
  EXPECT_EQ(FieldValueToText(eFieldSprite, sprite.Get(), &db), TSprite().ToLuaString());
}

TEST(FieldValue, ReadFieldAttributeTable) {
  // The reader takes a begin and an end pointer and does not look for a terminator. The slots are
  // reused, so each read also has to replace what the previous one left.
  auto read = [](int32_t kind, const char* text, TSlot& slot) {
    ReadFieldAttribute(text, text + std::char_traits<char>::length(text), kind, slot.Get());
  };
  TSlot i(eFieldInt), p(eFieldPath), s(eFieldString), b(eFieldBool), f(eFieldFloat);
  read(eFieldInt, "-12", i);
  EXPECT_EQ(i.As<int32_t>(), -12);
  read(eFieldInt, "1a", i);  // no validation: 'a' counts as digit 49
  // The result is 1 * 10 + 49 = 59, so callers must not expect bad digits to be rejected or
  // skipped.
  EXPECT_EQ(i.As<int32_t>(), 10 + ('a' - '0'));
  // Backslashes become forward slashes for a path only; the same character in a string is kept.
  read(eFieldPath, "a\\b\\c", p);
  EXPECT_STREQ(p.As<TCompactString>().CStr(), "a/b/c");
  read(eFieldString, "x\\y", s);
  EXPECT_STREQ(s.As<TCompactString>().CStr(), "x\\y");
  // The slot still holds the text of the previous read, so this shows that an empty attribute
  // unsets the string.
  read(eFieldString, "", s);
  EXPECT_FALSE(s.As<TCompactString>().IsSet());
  struct BoolCase {
    const char* text;
    bool value;
  };
  for (const BoolCase& c : {BoolCase{"t", true}, BoolCase{"T", true}, BoolCase{"T ", false},
                            BoolCase{"true", false}, BoolCase{"1", false}, BoolCase{"", false}}) {
    // The slot starts with the opposite value, so a read that wrote nothing would fail the check.
    // Only a lone t or T means true; "true", "1" and a trailing blank all give false.
    b.As<bool>() = !c.value;
    read(eFieldBool, c.text, b);
    EXPECT_EQ(b.As<bool>(), c.value) << "'" << c.text << "'";
  }
  read(eFieldFloat, "1.5", f);
  EXPECT_EQ(f.As<float>(), 1.5f);

  // Only the range is read, not what follows it.
  const char text[] = "42999";
  // The end lies after two characters, so the 999 behind them must not enter the number.
  ReadFieldAttribute(text, text + 2, eFieldInt, i.Get());
  EXPECT_EQ(i.As<int32_t>(), 42);
}

TEST(FieldValue, NullAccessorsLogAndFallBack) {
  TLogLevelScope level(2);
  TLogCapture log;
  EXPECT_EQ(AsIntValue(nullptr), 0);
  EXPECT_TRUE(log.Contains("value for int is NULL"));
  // The accessor returns a writable reference even for null, so this assignment lands in the
  // fall-back value. The next call has to put it back to 0 before handing it out again.
  AsIntValue(nullptr) = 5;
  EXPECT_EQ(AsIntValue(nullptr), 0);  // rewritten on every call
  EXPECT_FALSE(AsBoolValue(nullptr));
  EXPECT_EQ(AsFloatValue(nullptr), 0.0f);
  EXPECT_EQ(AsPointValue(nullptr), TPoint(0, 0));
  EXPECT_EQ(AsRectValue(nullptr), TRect(0, 0, 0, 0));
  EXPECT_TRUE(AsLinkValue(nullptr).Equals(TLinkValue::Empty()));
  EXPECT_TRUE(AsIntListValue(nullptr).empty());
  EXPECT_TRUE(log.Contains("value for TLink is NULL"));
  EXPECT_TRUE(log.Contains("value for list is NULL"));

  // A write through the string or path fall-back must not turn up as the
  // value of the next missing field.
  AsStringValue(nullptr).SetCStr("leaked");
  EXPECT_FALSE(AsStringValue(nullptr).IsSet());
  AsPathValue(nullptr).SetCStr("leaked");
  EXPECT_FALSE(AsPathValue(nullptr).IsSet());
  // Sprites and lists own content as well, so their fall-backs must also come back empty after a
  // write.
  AsSpriteValue(nullptr).SetPath(TCompactString("leaked.png"));
  EXPECT_TRUE(AsSpriteValue(nullptr).IsEmpty());
  AsStringListValue(nullptr).push_back(TCompactString("x"));
  EXPECT_TRUE(AsStringListValue(nullptr).empty());
}

TEST(FieldValue, NullAccessorMessageIsInfoLevel) {
  TLogLevelScope level(1);
  TLogCapture log;
  (void)AsIntValue(nullptr);
  // At level 1 the message is suppressed, while the test above sees it at level 2.
  EXPECT_FALSE(log.Contains("value for int is NULL"));
}

TEST(FieldValue, MemorySizes) {
  TSlot s(eFieldString), strings(eFieldStringList), sprites(eFieldSpriteList), links(eFieldLinkList);
  TSlot bits(eFieldBoolList), texts(eFieldTextLanguageList), ints(eFieldIntList);
  s.As<TCompactString>().SetCStr("abc");
  strings.As<TStringList>() = {TCompactString("ab"), TCompactString()};
  TSprite sprite;
  sprite.SetName(TCompactString("n"));
  sprite.SetPath(TCompactString("p.png"));
  sprites.As<TSpriteList>() = {sprite};
  links.As<TLinkList>() = {TLinkValue::Empty(), TLinkValue::Empty()};
  bits.As<TBoolList>().Set(9, true);
  texts.As<TTextLanguageList>().push_back({TCompactString("hi"), TCompactString("a.ogg"), 1});
  ints.As<TIntList>() = {1, 2, 3};
  // A string counts its characters and the terminator: "abc" is 3 + 1 = 4.
  EXPECT_EQ(FieldValueMemorySize(eFieldString, s.Get(), nullptr), 4);
  // "ab" takes 3 bytes, the unset string none, and each of the two entries another 16, which gives
  // 35.
  EXPECT_EQ(FieldValueMemorySize(eFieldStringList, strings.Get(), nullptr), 3 + 16 + 16);
  // The name "n" takes 2 bytes, the path "p.png" 6, and the sprite entry itself 80, which gives
  // 88.
  EXPECT_EQ(FieldValueMemorySize(eFieldSpriteList, sprites.Get(), nullptr), 2 + 6 + 80);
  EXPECT_EQ(FieldValueMemorySize(eFieldLinkList, links.Get(), nullptr), 24);
  // The result follows the bit count, not the packed words: setting bit 9 makes 10 bits, and 10 is
  // returned.
  EXPECT_EQ(FieldValueMemorySize(eFieldBoolList, bits.Get(), nullptr), 10);
  // "hi" takes 3 bytes, "a.ogg" 6 and the entry 40, which gives 49.
  EXPECT_EQ(FieldValueMemorySize(eFieldTextLanguageList, texts.Get(), nullptr), 3 + 6 + 40);
  EXPECT_EQ(FieldValueMemorySize(eFieldIntList, ints.Get(), nullptr), 12);
}

TEST(FieldValue, DestroyingLinksForgetsTheirRecords) {
  TTestDatabase db;
  TPellucineObject* game = db.CreateGameObject();
  const TLink from = game->GetIdLink();
  // These records are entered by hand because assigning a link to a slot does not touch the table.
  // Source, target and field must match the slots below, or their destruction would not find them.
  db.AddLink(from, TLink(5, 2), 700, true);
  db.AddLink(from, TLink(6, 2), 701, true);
  db.AddLink(from, TLink(7, 2), 701, true);
  {
    // The inner block ends the life of the slots before the table is checked. The game object is
    // their owner and leads to the database whose records are removed.
    TSlot link(eFieldLink, game);
    link.As<TLinkValue>() = PlainLink(5, 2, 700);
    TSlot child(eFieldLink, game);
    // No record was added for this parent link, so its destruction has to manage without one.
    child.As<TLinkValue>() = TLinkValue::ForField(TLink(9, 2), 702, true);
    TSlot list(eFieldLinkList, game);
    list.As<TLinkList>() = {PlainLink(6, 2, 701), PlainLink(7, 2, 701)};
  }
  EXPECT_TRUE(db.GetLinkTable().empty());

  // While the database clears, destroyed links leave the table alone.
  db.AddLink(from, TLink(5, 2), 700, true);
  db.SetClearing(true);
  {
    TSlot link(eFieldLink, game);
    link.As<TLinkValue>() = PlainLink(5, 2, 700);
  }
  db.SetClearing(false);
  // The slot is gone but its record is still there, because the flag was set while the slot was
  // destroyed.
  EXPECT_EQ(db.GetLinkTable().size(), 1u);
}

TEST(FieldValue, WriteForms) {
  TRecordingWriter w;
  TSlot b(eFieldBool), s(eFieldString), link(eFieldLink), links(eFieldLinkList), bits(eFieldBoolList);
  TSlot texts(eFieldTextLanguageList), strings(eFieldStringList), rect(eFieldRect);
  b.As<bool>() = true;
  s.As<TCompactString>().SetCStr("hi");
  // The link carries its own field id, given here to match the id passed to the write call below.
  link.As<TLinkValue>() = TLinkValue::ForField(TLink(4, 2), 650, true);
  links.As<TLinkList>() = {PlainLink(1, 3, 651), TLinkValue::Any()};
  bits.As<TBoolList>().Set(2, true);
  texts.As<TTextLanguageList>().push_back({TCompactString("t"), TCompactString("s.ogg"), 7});
  strings.As<TStringList>() = {TCompactString("a")};
  rect.As<TRect>() = TRect(1, 2, 3, 4);

  WriteFieldAttribute(w, eFieldBool, 640, b.Get());
  WriteFieldAttribute(w, eFieldString, 641, s.Get());
  // Such a call leaves no trace: the expected lines contain neither 642 nor the bool element 643,
  // though the latter still returns true.
  WriteFieldAttribute(w, eFieldRect, 642, rect.Get());  // ignored: no attribute form
  EXPECT_TRUE(WriteFieldElement(w, eFieldBool, 643, b.Get()));  // ignored
  EXPECT_TRUE(WriteFieldElement(w, eFieldLink, 650, link.Get()));
  // A single link becomes one element named by its field, whereas a list opens a block and gives
  // each entry an element of its own inside it.
  EXPECT_TRUE(WriteFieldElement(w, eFieldLinkList, 651, links.Get()));
  EXPECT_TRUE(WriteFieldElement(w, eFieldBoolList, 652, bits.Get()));
  EXPECT_TRUE(WriteFieldElement(w, eFieldTextLanguageList, 653, texts.Get()));
  // A string list goes through the writer's path list call, hence "pathlist" in the expected
  // lines.
  EXPECT_TRUE(WriteFieldElement(w, eFieldStringList, 654, strings.Get()));
  EXPECT_TRUE(WriteFieldElement(w, eFieldRect, 655, rect.Get()));
  // The sequence is compared as a whole, so the order of a link's attributes counts too: parent
  // flag, object id, table and "any" flag. An "any" link writes -1 for both object and table.
  const std::vector<std::string> expected = {
      "bool 640=T", "string 641=hi",
      "begin 650", "bool 21=T", "int 13=4", "int 19=2", "bool 36=F", "close",
      "block 651",
      "begin 15", "bool 21=F", "int 13=1", "int 19=3", "bool 36=F", "close",
      "begin 15", "bool 21=F", "int 13=-1", "int 19=-1", "bool 36=T", "close",
      "end 651",
      "boollist 652 3", "textlanguages 653 t|s.ogg|7", "pathlist 654 1", "rect 655 1,2,3,4"};
  EXPECT_EQ(w.calls, expected);
  ResetFieldValue(eFieldLink, link.Get());
  ResetFieldValue(eFieldLinkList, links.Get());
}


namespace {

// The document text after the declaration line.
std::string Body(const TXMLStringWriter& writer) {
  // The text is built from pointer and size, so the buffer needs no terminator.
  const TMemoryBuffer& out = writer.GetOutput();
  std::string text(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetSize()));
  // The declaration ends at the first CR LF, and the + 2 skips both characters. Without a line
  // break the whole text is returned, so a failing test shows what was written.
  const size_t firstLine = text.find("\r\n");
  return firstLine == std::string::npos ? text : text.substr(firstLine + 2);
}

}  // namespace

TEST(FieldValue, XmlFormsOfLinksAndSprites) {
  // The names have to be registered before anything is written, since the writer is handed ids and
  // puts out names.
  RegisterXMLNames();
  // Built-in names stand in for field names here: "Links" (16), "sprite" (29)
  // and "field" (20).
  TXMLStringWriter writer;
  TSlot links(eFieldLinkList), link(eFieldLink), sprite(eFieldSprite), ints(eFieldIntList);
  links.As<TLinkList>() = {PlainLink(1, 3, 16), TLinkValue::ForField(TLink(2, -1), 16, true)};
  link.As<TLinkValue>() = TLinkValue::Any();
  // The ampersand must be escaped and appears as &amp; in the attribute.
  sprite.As<TSprite>().SetName(TCompactString("a&b"));
  // The backslash is written as it stands; turning it into a slash happens when a path attribute
  // is read.
  sprite.As<TSprite>().SetPath(TCompactString("pics\\x.png"));
  // Setting a colour key yields two attributes, Transparency="1" and TranspColor="255".
  sprite.As<TSprite>().SetColorKey(255);
  // The position becomes a child element, so the sprite needs a separate end tag where a link
  // closes itself.
  sprite.As<TSprite>().SetPosition(TPoint(4, -5));
  WriteFieldElement(writer, eFieldLinkList, 16, links.Get());
  WriteFieldElement(writer, eFieldLink, 20, link.Get());
  WriteFieldElement(writer, eFieldSprite, 29, sprite.Get());
  // An empty list still writes its start and end tags, which keeps the field present in the
  // document.
  WriteFieldElement(writer, eFieldIntList, 20, ints.Get());
  EXPECT_EQ(Body(writer),
            "<Links>\r\n"
            "\t<Link parentLink=\"F\" id=\"1\" tableId=\"3\" LinkAny=\"F\"/>\r\n"
            "\t<Link parentLink=\"T\" id=\"2\" tableId=\"-1\" LinkAny=\"F\"/>\r\n"
            "</Links>\r\n"
            "<field parentLink=\"F\" id=\"-1\" tableId=\"-1\" LinkAny=\"T\"/>\r\n"
            "<sprite name=\"a&amp;b\" pause=\"-1\" path=\"pics\\x.png\" Transparency=\"1\" "
            "TranspColor=\"255\">\r\n"
            "\t<position x=\"4\" y=\"-5\"/>\r\n"
            "</sprite>\r\n"
            "<field>\r\n"
            "</field>\r\n");
  ResetFieldValue(eFieldLinkList, links.Get());
}
