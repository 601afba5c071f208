/*
 * Tests the compiler's type values together with the parts they are made of: pooled names,
 * argument lists that share storage between copies, and a pool that hands out one shared copy for
 * identical types. Most tests build a type with the static builders, set its public fields
 * directly, and read the result back through GetName, Equals, Hash or Substitute. The list tests
 * change one holder of a shared block and then read the others, or run the same steps on a
 * std::vector. The pool tests compare which copy a reference holds as well as its contents, since
 * equal contents alone would not prove sharing.
 */
#include "ossel/ast/Type.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/ResolvedType.h"

namespace {

bpType Kind(ETypeKind kind) { return bpType::FromKind(kind); }
// Takes plain numbers so that tests can loop over the kinds and also pass values with no table
// entry, such as 40 or -1.
bpType Kind(int32_t kind) { return bpType::FromKind(static_cast<ETypeKind>(kind)); }

TEST(OsselType, ObjectTypeModesSetTheReferenceMarkOnlyForOne) {
  // Mode 2 must leave the mark at 0, so the mark is not simply "mode is nonzero".
  for (const auto& [mode, mark] : {std::pair{0, 0}, {1, 1}, {2, 0}}) {
    const bpType type = bpType::ObjectType("Foo", mode);
    EXPECT_EQ(type.kind, ETypeKind::Object);
    EXPECT_EQ(type.name, "Foo");
    EXPECT_EQ(type.isRef, mark) << "mode " << mode;
    EXPECT_TRUE(type.arguments.empty());
    EXPECT_EQ(type.classDef, nullptr);
  }
  EXPECT_TRUE(bpType().IsEmpty());
  EXPECT_TRUE(EmptyType().IsEmpty());
}

TEST(OsselType, BuildersTakeTheirArgumentsInOrder) {
  const bpType one = bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int));
  ASSERT_EQ(one.arguments.size(), 1u);
  EXPECT_EQ(one.arguments[0].kind, ETypeKind::Int);
  const bpType three = bpType::WithThreeArguments(ETypeKind::FuncPtr, Kind(ETypeKind::Int), bpType::ObjectType("A", 0),
                                                  Kind(ETypeKind::Void));
  ASSERT_EQ(three.arguments.size(), 3u);
  EXPECT_EQ(three.arguments[1].name, "A");
  EXPECT_EQ(three.GetName(false), "FuncPtr<int,A,void>");
  // A closure prints as "Func", while a function pointer keeps "FuncPtr". Both join their argument
  // names with commas and no spaces.
  EXPECT_EQ(bpType::WithTwoArguments(ETypeKind::Closure, Kind(ETypeKind::String), Kind(ETypeKind::Bool)).GetName(false),
            "Func<string,bool>");
}

TEST(OsselType, OnlyOneLevelOfArgumentsTakesPartInTheHash) {
  // Differ only in the arguments of an argument: same bucket.
  const bpType a = bpType::WithArgument(ETypeKind::Array, bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int)));
  const bpType b =
      bpType::WithArgument(ETypeKind::Array, bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("Zed", 0)));
  // Both types add up the same terms: one argument, the Array kind, an empty name, and an argument
  // that is itself an unnamed Array. The int and "Zed" one level further down add nothing. With
  // 0xFFFFFFFF buckets the remainder is practically the whole sum, so the match there is not a
  // chance of small bucket counts.
  for (uint32_t buckets : {128u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(bpType::Hash(a, buckets), bpType::Hash(b, buckets));
  // The formula: n + kind * 23054 + f(name) + sum(f(name(ai)) + kind(ai)).
  bpType t = bpType::ObjectType("Map", 0);
  t.arguments = {Kind(ETypeKind::String), bpType::ObjectType("Foo", 0)};
  // The leading 2 is the argument count, 12 is the number of the Object kind and 11 that of
  // String. Apart from the three name hashes the sum is 2 + 276648 + 11 + 12 = 276673. The unnamed
  // string argument still adds the hash of the empty text. The arithmetic is unsigned 32-bit, so
  // it wraps before the remainder is taken.
  const uint32_t expected = 2u + 12u * 23054u + NameHash("Map") + (NameHash("") + 11u) + (NameHash("Foo") + 12u);
  EXPECT_EQ(bpType::Hash(t, 0xFFFFFFFFu), expected % 0xFFFFFFFFu);
  EXPECT_EQ(bpType::Hash(t, 128), expected % 128);
  // The first level does count.
  EXPECT_NE(bpType::Hash(bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int)), 0xFFFFFFFFu),
            bpType::Hash(bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Float)), 0xFFFFFFFFu));
}

// Names set from any kind of text are equal exactly when their texts are,
// and keep their text when the text they were set from changes or goes.
TEST(OsselType, NamesAreEqualExactlyWhenTheirTextsAre) {
  std::string buffer = "Actor12 Actor1";
  // The view ends after seven characters with a space behind it and no terminator, so the name has
  // to go by the view's length. The next name, "Actor1", is a prefix of this one, which would
  // expose a comparison that stops at the shorter text.
  const PooledName fromView(std::string_view(buffer).substr(0, 7));
  const PooledName shorter(std::string_view(buffer).substr(8));
  // The new content has the same length, so it overwrites the characters the views pointed at. A
  // name that kept only a pointer to them would now read as x's.
  buffer.assign(buffer.size(), 'x');  // what the names were set from is gone
  PooledName assigned;
  assigned = std::string("Actor12");
  PooledName fromText;
  fromText = "Actor1";
  const PooledName none;
  const PooledName fromEmptyText("");
  const struct {
    const PooledName& a;
    const PooledName& b;
    bool equal;
  } cases[] = {
      {fromView, assigned, true}, {shorter, fromText, true}, {fromView, shorter, false},
      {fromView, none, false},    {fromEmptyText, none, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.str() + " / " + c.b.str());
    // Checked next to the comparison of the texts, so that name equality and text equality must
    // give the same answer for each pair.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a.str() == c.b.str(), c.equal);
  }
  EXPECT_EQ(fromView, "Actor12");
  EXPECT_EQ(shorter.str(), "Actor1");
  EXPECT_EQ(fromView + "[]", "Actor12[]");
  EXPECT_EQ("ref " + shorter, "ref Actor1");

  // Moving a name empties the other; clearing empties it too.
  PooledName moved = std::move(assigned);
  EXPECT_EQ(moved, fromView);
  EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): the move's contract
  EXPECT_EQ(assigned, none);
  moved.clear();
  EXPECT_EQ(moved, "");
}

TEST(OsselType, MovingIntoItselfLeavesTheTypeUnchanged) {
  bpType type = bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("Foo", 1));
  type.name = "kept";
  type.isRef = 1;
  bpType& same = type;
  // This is a self-move through a second reference. An assignment that emptied its target first,
  // or its source last, would lose the name and the argument checked below.
  type = std::move(same);
  EXPECT_EQ(type.kind, ETypeKind::Array);
  EXPECT_EQ(type.name, "kept");
  ASSERT_EQ(type.arguments.size(), 1u);
  EXPECT_EQ(type.arguments[0].name, "Foo");

  // A move into another type takes the list and the name and empties them.
  bpType target;
  target = std::move(type);
  EXPECT_EQ(target.name, "kept");
  EXPECT_EQ(target.arguments.size(), 1u);
  EXPECT_TRUE(type.arguments.empty());  // NOLINT(bugprone-use-after-move): the move's contract
  EXPECT_TRUE(type.name.empty());
  // Only the list and the name are taken. The kind stays, so the moved-from type still says Array
  // but has no element type, and must not be used as a complete array type.
  EXPECT_EQ(type.kind, ETypeKind::Array);
}

TEST(OsselType, CopyIsDeepOverThreeLevels) {
  bpType source = bpType::WithArgument(
      ETypeKind::Array,
      bpType::WithArgument(ETypeKind::Array, bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("Leaf", 0))));
  ClassDef cls;
  source.classDef = &cls;
  const bpType copy = source;
  // Changes the innermost name after the copy was taken. Each changeable [] on the way down has to
  // give source a block of its own; if one level stayed shared, copy would read "Changed" too.
  source.arguments[0].arguments[0].arguments[0].name = "Changed";
  ASSERT_EQ(copy.arguments.size(), 1u);
  ASSERT_EQ(copy.arguments[0].arguments.size(), 1u);
  ASSERT_EQ(copy.arguments[0].arguments[0].arguments.size(), 1u);
  EXPECT_EQ(copy.arguments[0].arguments[0].arguments[0].name, "Leaf");
  EXPECT_EQ(copy.classDef, &cls);  // links are copied as they are
  // Each array level appends "[]" to the name of its argument: Leaf, Leaf[], Leaf[][], Leaf[][][].
  EXPECT_EQ(copy.GetName(false), "Leaf[][][]");

  bpType assigned;
  assigned = copy;
  const bpType& self = assigned;
  // Self-assignment by copy: releasing the old arguments before taking the new ones would destroy
  // what is being copied.
  assigned = self;
  EXPECT_EQ(assigned.GetName(false), "Leaf[][][]");
}

TEST(OsselType, SizesFollowTheKindTable) {
  // Indexed by kind number: entry 11, the string, is 32 bytes and entry 12, the object, is 8. The
  // table has 23 entries and the loop runs to kTypeKindCount, so a new kind needs a new entry here
  // or the loop reads past the end.
  const int32_t sizes[] = {0, 0, 0, 8, 4, 4, 4, 4, 8, 8, 4, 32, 8, /*13*/ 0, 8, 0, 8, 8, 8, 16, 8, 8, 1};
  for (int32_t k = 0; k < kTypeKindCount; ++k) EXPECT_EQ(Kind(k).GetSize(), sizes[k]) << "kind " << k;
  // 23 is the first number past the table and -1 lies below it. Both must give size 0.
  for (int32_t k : {23, 24, 100, -1}) EXPECT_EQ(Kind(k).GetSize(), 0) << "kind " << k;
  ClassDef vec3;
  vec3.valueSize = 12;
  bpType structType = Kind(ETypeKind::Struct);
  structType.classDef = &vec3;
  // A struct has no fixed size of its own: it comes from valueSize of the linked class, here 12.
  EXPECT_EQ(structType.GetSize(), 12);
}

TEST(OsselType, NamesAreTheSourceText) {
  struct Case {
    bpType type;
    // Handed to GetName: true leaves out the leading "ref ", as the second row and the array row
    // show.
    bool withoutRef;
    const char* text;
  };
  bpType mapType = bpType::ObjectType("Map", 1);
  mapType.arguments = {Kind(ETypeKind::String), Kind(ETypeKind::Int)};
  bpType generic = Kind(ETypeKind::Struct);
  generic.name = "Pair";
  // The mark is set on the struct but does not show in its text, which starts with "Pair". The
  // mark on its argument Foo does show.
  generic.isRef = 1;
  generic.arguments = {Kind(ETypeKind::Int), bpType::ObjectType("Foo", 1)};
  bpType refArray = bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int));
  refArray.isRef = 1;
  // The "[]" form needs exactly one argument. With two, as with none, the text falls back to the
  // bare "Array".
  bpType twoArgArray = bpType::WithTwoArguments(ETypeKind::Array, Kind(ETypeKind::Int), Kind(ETypeKind::Int));
  bpType enumType = Kind(ETypeKind::Enum);
  enumType.name = "Color";
  bpType typeValue = Kind(ETypeKind::TypeValue);
  typeValue.name = "Foo";
  // A type value can carry its subject as a name or as an argument. Either way it prints inside
  // "Class<>", and the mark set on the next line is not printed.
  bpType typeOfInt = bpType::WithArgument(ETypeKind::TypeValue, Kind(ETypeKind::Int));
  typeOfInt.isRef = 1;
  bpType native = Kind(ETypeKind::Native);
  native.name = "TScene";
  native.isRef = 1;
  bpType refRange = Kind(ETypeKind::Range);
  refRange.isRef = 1;
  // An object type named "null" prints as "object". Infer and Placeholder share the text "<>", so
  // the text does not always tell kinds apart. The unnamed kind 15 and the number 40 give an empty
  // text.
  const Case cases[] = {
      {bpType::ObjectType("Foo", 1), false, "ref Foo"},
      {bpType::ObjectType("Foo", 1), true, "Foo"},
      {bpType::ObjectType("null", 0), false, "object"},
      {bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int)), false, "int[]"},
      {refArray, false, "ref int[]"},
      {refArray, true, "int[]"},
      {twoArgArray, false, "Array"},
      {Kind(ETypeKind::Array), false, "Array"},
      {mapType, false, "ref Map<string,int>"},
      {generic, false, "Pair<int,ref Foo>"},
      {native, false, "TScene"},
      {enumType, false, "Color"},
      {typeValue, false, "Class<Foo>"},
      {typeOfInt, false, "Class<int>"},
      {refRange, false, "ref range"},
      {Kind(ETypeKind::Void), false, "void"},
      {Kind(ETypeKind::Infer), false, "<>"},
      {Kind(ETypeKind::Placeholder), false, "<>"},
      {Kind(ETypeKind::Any), false, "any"},
      {Kind(ETypeKind::Long), false, "long"},
      {Kind(ETypeKind::Byte), false, "byte"},
      {Kind(ETypeKind::Unnamed15), false, ""},
      {Kind(40), false, ""},
      {bpType::WithArgument(ETypeKind::MemFuncPtr, Kind(ETypeKind::Double)), false, "MemFuncPtr<double>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type.GetName(c.withoutRef), c.text);
}

TEST(OsselType, EqualityComparesKindsArgumentsAndClassNames) {
  const bpType object = bpType::ObjectType("object", 0);
  EXPECT_TRUE(object.Equals(NullType()));
  // Equals is not symmetric: the "object" type accepts the null type, but not the other way round.
  // Swapping the receiver and the argument at a call can therefore change the answer.
  EXPECT_FALSE(NullType().Equals(object));
  EXPECT_TRUE(bpType::ObjectType("Foo", 1).Equals(bpType::ObjectType("Foo", 0)));  // the mark is not compared
  EXPECT_FALSE(bpType::ObjectType("Foo", 0).Equals(bpType::ObjectType("Bar", 0)));
  bpType colorA = Kind(ETypeKind::Enum), colorB = Kind(ETypeKind::Enum);
  colorA.name = "A";
  colorB.name = "B";
  EXPECT_TRUE(colorA.Equals(colorB));  // names count only for object, struct and native types
  EXPECT_FALSE(bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("A", 0))
                   .Equals(bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("B", 0))));
  // An array with an element type differs from a bare Array, so the argument lists must match as
  // well as the kinds.
  EXPECT_FALSE(bpType::WithArgument(ETypeKind::Array, Kind(ETypeKind::Int)).Equals(Kind(ETypeKind::Array)));
  EXPECT_FALSE(Kind(ETypeKind::Int).Equals(Kind(ETypeKind::Char)));
}

TEST(OsselType, SubstitutionReplacesTemplateParameters) {
  ClassDef resolved;
  bpType written = bpType::WithTwoArguments(ETypeKind::Closure, bpType::ObjectType("T", 1), bpType::ObjectType("U", 0));
  written.classDef = &resolved;
  written.arguments[1].classDef = &resolved;
  bpType argumentT = Kind(ETypeKind::Int);
  bpType argumentU = bpType::ObjectType("Foo", 1);
  argumentU.classDef = &resolved;
  // Parameters and arguments are paired by position: T becomes int and U becomes ref Foo.
  const bpType result = written.Substitute({"T", "U"}, {argumentT, argumentU});
  // The reference mark can come from either side. "ref T" keeps its written mark and gives "ref
  // int", while the unmarked U takes over the mark of its argument and gives "ref Foo".
  EXPECT_EQ(result.GetName(false), "Func<ref int,ref Foo>");
  EXPECT_EQ(result.classDef, nullptr);                 // cleared on the level that was copied
  EXPECT_EQ(result.arguments[1].classDef, &resolved);  // a substituted argument is the argument's copy
  // A name that is no parameter is copied without its links.
  const bpType plain = written.arguments[1].Substitute({"X"}, {argumentT});
  EXPECT_EQ(plain.name, "U");
  EXPECT_EQ(plain.classDef, nullptr);
  // Struct types are substituted too, other kinds keep their name.
  bpType structT = Kind(ETypeKind::Struct);
  structT.name = "T";
  // The whole type is replaced and not just its name, so the result is an int and no longer a
  // struct.
  EXPECT_EQ(structT.Substitute({"T"}, {argumentT}).kind, ETypeKind::Int);
  bpType enumT = Kind(ETypeKind::Enum);
  enumT.name = "T";
  EXPECT_EQ(enumT.Substitute({"T"}, {argumentT}).kind, ETypeKind::Enum);
}

// Copies of a list share its block until one of them changes: every change,
// and every changeable argument handed out, reaches one list alone, however
// many copies were taken before.
TEST(OsselType, CopiesShareArgumentsUntilOneChanges) {
  using Change = void (*)(TypeArgumentList&);
  // Each row changes a list in a different way. In "push_back of its own" the argument lies in the
  // shared block the list is about to leave, and in "erase" the position points into that block,
  // so both must still work after the list has moved to a block of its own.
  const struct {
    const char* what;
    Change change;
  } changes[] = {
      {"write through []", [](TypeArgumentList& l) { l[0].name = "Changed"; }},
      {"write through front", [](TypeArgumentList& l) { l.front().kind = ETypeKind::Int; }},
      {"write through back", [](TypeArgumentList& l) { l.back().isRef = 1; }},
      {"write through an iterator", [](TypeArgumentList& l) { l.begin()->name = "Changed"; }},
      {"a nested argument", [](TypeArgumentList& l) { l[1].arguments[0].name = "Changed"; }},
      {"push_back", [](TypeArgumentList& l) { l.push_back(bpType::ObjectType("More", 0)); }},
      {"push_back of its own", [](TypeArgumentList& l) { l.push_back(std::as_const(l)[0]); }},
      {"insert", [](TypeArgumentList& l) { l.insert(l.begin(), bpType::ObjectType("More", 0)); }},
      {"erase", [](TypeArgumentList& l) { l.erase(std::as_const(l).begin()); }},
      {"pop_back", [](TypeArgumentList& l) { l.pop_back(); }},
      {"resize", [](TypeArgumentList& l) { l.resize(5); }},
      {"clear", [](TypeArgumentList& l) { l.clear(); }},
      {"assignment", [](TypeArgumentList& l) { l = TypeArgumentList{bpType::ObjectType("Other", 0)}; }},
  };
  const std::string longName = "a-name-long-enough-to-live-on-the-heap";
  for (const auto& row : changes) {
    TypeArgumentList original{bpType::ObjectType(longName, 0),
                              bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("Leaf", 0))};
    const std::string before = bpType::WithTwoArguments(ETypeKind::FuncPtr, original[0], original[1]).GetName(false);
    // The first round changes the copy and the second the original, since either holder of a
    // shared block must be able to leave it without touching the others.
    for (bool changeTheOriginal : {false, true}) {
      TypeArgumentList copy = original;
      // A third holder, so the block still has two users after one of them has left.
      const TypeArgumentList second = copy;
      // Confirms that the block really is shared before the change. Without this the checks below
      // would also pass for lists that copy at once.
      EXPECT_TRUE(std::as_const(copy).SharesBlockWith(original)) << row.what;
      TypeArgumentList& changed = changeTheOriginal ? original : copy;
      const TypeArgumentList& kept = changeTheOriginal ? copy : original;
      row.change(changed);
      ASSERT_EQ(kept.size(), 2u) << row.what;
      EXPECT_EQ(kept[0].name, longName) << row.what;
      EXPECT_EQ(kept[0].kind, ETypeKind::Object) << row.what;
      EXPECT_EQ(kept[1].arguments[0].name, "Leaf") << row.what;
      EXPECT_EQ(bpType::WithTwoArguments(ETypeKind::FuncPtr, second[0], second[1]).GetName(false), before) << row.what;
      if (changeTheOriginal) original = second;  // the next round starts over
    }
  }
}

// The argument list is a container of our own: every operation the compiler
// uses, in sequences that grow, shrink, empty and refill it, against a
// std::vector doing the same (names long enough to live on the heap, so
// ASan sees a copy or a destruction that goes wrong).
// Every field on every level decides whether the pool hands out the copy it
// has: a type that differs in any one of them gets a copy of its own.
TEST(OsselResolvedType, ThePoolSharesOnlyIdenticalTypes) {
  // The two classes have the same default contents and differ only in their address, so the
  // "class" and "record" rows show that links are compared as pointers.
  ClassDef first;
  ClassDef second;
  bpType base = bpType::WithArgument(ETypeKind::Array, bpType::ObjectType("A", 0));
  base.arguments[0].classDef = &first;
  base.classDef = &first;
  struct Case {
    const char* change;
    void (*apply)(bpType& type, ClassDef& other);
  };
  const Case kCases[] = {
      {"kind", [](bpType& t, ClassDef&) { t.kind = ETypeKind::Range; }},
      {"reference mark", [](bpType& t, ClassDef&) { t.isRef = 1; }},
      {"name", [](bpType& t, ClassDef&) { t.name = "B"; }},
      {"class", [](bpType& t, ClassDef& other) { t.classDef = &other; }},
      {"record", [](bpType& t, ClassDef& other) { t.record = &other; }},
      {"argument count", [](bpType& t, ClassDef&) { t.arguments.push_back(Kind(ETypeKind::Int)); }},
      {"argument's mark", [](bpType& t, ClassDef&) { t.arguments[0].isRef = 1; }},
      {"argument's class", [](bpType& t, ClassDef& other) { t.arguments[0].classDef = &other; }},
      {"argument's name", [](bpType& t, ClassDef&) { t.arguments[0].name = "B"; }},
  };
  ResolvedTypePool pool;
  const ResolvedTypeRef kept = pool.Share(base);
  EXPECT_TRUE(pool.Share(base).SameCopyAs(kept));
  EXPECT_TRUE(IdenticalTypes(kept.Get(), base));
  for (const Case& test : kCases) {
    bpType changed = base;
    test.apply(changed, second);
    EXPECT_FALSE(IdenticalTypes(changed, base)) << test.change;
    // Tested in both directions: with the "argument count" row, a comparison that walked only the
    // arguments of its first operand would miss the extra one from one side.
    EXPECT_FALSE(IdenticalTypes(base, changed)) << test.change;
    const ResolvedTypeRef other = pool.Share(changed);
    EXPECT_FALSE(other.SameCopyAs(kept)) << test.change;
    EXPECT_TRUE(IdenticalTypes(other.Get(), changed)) << test.change;
    EXPECT_TRUE(pool.Share(changed).SameCopyAs(other)) << test.change;
  }
  EXPECT_TRUE(IdenticalTypes(kept.Get(), base));  // no change reached the shared copy
  // One copy for the base and one for each of the nine rows gives 10. The repeated calls to Share
  // must not have added any.
  EXPECT_EQ(pool.size(), 1 + std::size(kCases));
  EXPECT_TRUE(pool.Share(bpType()).SameCopyAs(ResolvedTypeRef()));  // the empty type takes no copy
  // Compares addresses: a default reference gives back the one empty type object, so Get can be
  // called on it without a check.
  EXPECT_EQ(&ResolvedTypeRef().Get(), &EmptyType());
}

// A copy lives as long as its last reference, the pool's or a node's
// (under the sanitizers: no read after its free, and no copy left over).
TEST(OsselResolvedType, CopiesOutliveThePoolAndGoWithTheirLastReference) {
  ResolvedTypeRef kept;
  ResolvedTypeRef moved;
  {
    ResolvedTypePool pool;
    kept = pool.Share(bpType::ObjectType("Kept", 0));
    moved = pool.Share(Kind(ETypeKind::String));
    // Declared after the pool and so destroyed before it, which leaves the pool holding the last
    // reference to this copy when it goes itself.
    ResolvedTypeRef dropped = pool.Share(Kind(ETypeKind::Float));
  }
  EXPECT_EQ(kept.Get().name, "Kept");
  ResolvedTypeRef copy = kept;
  // The pool is already gone and kept now gives up its reference, so copy alone has to keep the
  // type alive.
  kept = ResolvedTypeRef();
  EXPECT_EQ(copy.Get().name, "Kept");
  ResolvedTypeRef taker = std::move(moved);
  EXPECT_EQ(taker.Get().kind, ETypeKind::String);
  // Assigning over a reference in use: taker has to let go of the string type and take up the copy
  // named "Kept".
  taker = copy;
  EXPECT_TRUE(taker.SameCopyAs(copy));
  EXPECT_EQ(taker.Get().name, "Kept");
}

// Applies each step to a list and to a vector and compares the two after every step. A second
// pair, other and otherExpected, receives and supplies whole lists, so sharing between two lists
// is exercised along the way.
TEST(OsselType, ArgumentListsBehaveAsVectors) {
  enum class EStep { Push, PushOwn, Emplace, InsertFront, InsertMiddle, Erase, Pop, Grow, Shrink, Clear,
                     CopyIn, CopyOut, MoveOut, SelfCopy };
  using S = EStep;
  // The fifth row reaches sizes 1, 2, 2, 3, 2, 1: CopyOut leaves two arguments in other, the next
  // Push must not reach them, and CopyIn brings them back. The last row starts with steps on an
  // empty list.
  const std::vector<std::vector<S>> sequences = {
      {S::Push, S::Push, S::Push, S::Push, S::Push},
      {S::InsertFront, S::InsertFront, S::InsertMiddle, S::Erase, S::Push},
      {S::Push, S::PushOwn, S::PushOwn, S::PushOwn, S::Pop, S::Emplace},
      {S::Grow, S::Shrink, S::Grow, S::Clear, S::Push},
      {S::Push, S::Push, S::CopyOut, S::Push, S::CopyIn, S::Erase},
      {S::Push, S::MoveOut, S::Push, S::SelfCopy, S::Grow, S::CopyIn},
      {S::Clear, S::Pop, S::Erase, S::Shrink, S::InsertMiddle},
  };
  // The number makes each name different, so an argument that ends up in the wrong place fails the
  // comparison. The -1 used for other cannot clash with the steps, which count from 0.
  auto name = [](int n) { return std::string("argument-number-") + std::to_string(n) + "-with-a-long-name"; };
  for (size_t row = 0; row < sequences.size(); ++row) {
    TypeArgumentList list;
    std::vector<bpType> expected;
    TypeArgumentList other{bpType::ObjectType(name(-1), 0), Kind(ETypeKind::Int)};
    std::vector<bpType> otherExpected = other.ToVector();
    int next = 0;
    for (const S step : sequences[row]) {
      // The number goes up on every step, used or not. In the second row the list reads 0, then 1
      // 0, then 1 2 0 after the middle insert at 2 / 2 = 1, then 2 0 after the erase, and last 2 0
      // 4.
      const bpType made = bpType::WithArgument(ETypeKind::Array, bpType::ObjectType(name(next++), 0));
      switch (step) {
        case S::Push:
          list.push_back(made);
          expected.push_back(made);
          break;
        case S::PushOwn:  // an argument of the list itself, while the list grows
          if (expected.empty()) break;
          list.push_back(list[0]);
          expected.push_back(expected[0]);
          break;
        case S::Emplace:
          list.emplace_back(made);
          expected.emplace_back(made);
          break;
        case S::InsertFront:
          list.insert(list.begin(), made);
          expected.insert(expected.begin(), made);
          break;
        case S::InsertMiddle:
          list.insert(list.begin() + list.size() / 2, made);
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2), made);
          break;
        case S::Erase:
          if (expected.empty()) break;
          list.erase(list.begin());
          expected.erase(expected.begin());
          break;
        case S::Pop:
          // Popping or erasing from an empty vector is undefined, so such a step is skipped for
          // both sides.
          if (expected.empty()) break;
          list.pop_back();
          expected.pop_back();
          break;
        case S::Grow:
          list.resize(list.size() + 3);
          expected.resize(expected.size() + 3);
          break;
        case S::Shrink:
          // Halves with rounding down. In the fourth row the sizes run 3, 1, 4, 0, 1.
          list.resize(list.size() / 2);
          expected.resize(expected.size() / 2);
          break;
        case S::Clear:
          list.clear();
          expected.clear();
          break;
        case S::CopyIn:
          list = other;
          expected = otherExpected;
          break;
        case S::CopyOut:
          other = list;
          otherExpected = expected;
          break;
        case S::MoveOut:
          other = std::move(list);
          otherExpected = std::move(expected);
          // A moved-from vector is valid but its content is unspecified, so both sides are cleared
          // to give the comparison a known state.
          list.clear();
          expected.clear();
          break;
        case S::SelfCopy: {
          const TypeArgumentList& same = list;
          list = same;
          break;
        }
      }
      // Stops the test on a mismatch, as the loops below index both sides up to expected.size().
      ASSERT_EQ(list.size(), expected.size()) << "row " << row;
      ASSERT_EQ(list.empty(), expected.empty());
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(list[i].Equals(expected[i])) << "row " << row << " at " << i;
      EXPECT_EQ(std::distance(list.begin(), list.end()), static_cast<std::ptrdiff_t>(expected.size()));
      // Reads the same arguments again through a const copy. It goes at the end of this pass, so
      // it no longer shares with list when the next step runs.
      const TypeArgumentList copy = list;
      ASSERT_EQ(copy.ToVector().size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(copy[i].GetName(false), expected[i].GetName(false));
    }
    // Compared only after the last step, so any later change to list that leaked into other shows
    // up here.
    ASSERT_EQ(other.size(), otherExpected.size());
    for (size_t i = 0; i < otherExpected.size(); ++i) EXPECT_TRUE(other[i].Equals(otherExpected[i]));
  }
}

// The pool keeps each text once however many it holds: names set while it
// grew, set again after many more, are still the very names set first, and
// texts that differ only in their length or last byte stay apart.
TEST(OsselPooledName, ThePoolKeepsEveryNameWhileItGrows) {
  constexpr int kNames = 40000;
  // The digits make every text unique and i % 7 adds up to six x's: 8 gives "GrowingPool8x" and 14
  // gives "GrowingPool14".
  auto text = [](int i) { return "GrowingPool" + std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'x'); };
  std::vector<PooledName> first;
  first.reserve(kNames);
  for (int i = 0; i < kNames; ++i) first.emplace_back(text(i));
  // Starts only once all names are in, so every lookup runs against the grown pool.
  for (int i = 0; i < kNames; ++i) {
    const PooledName again(text(i));
    ASSERT_EQ(again, first[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(again.str(), text(i)) << i;
    // Equal addresses show that both names refer to one kept text, which equal contents would not
    // prove.
    ASSERT_EQ(&again.str(), &first[static_cast<size_t>(i)].str()) << i;
    if (i % 7 > 0) {
      // For i = 9 the text ends in "9xx" and is set again as "9x". No other i gives that text, so
      // these checks keep adding new names to the pool during the second pass.
      ASSERT_FALSE(PooledName(text(i).substr(0, text(i).size() - 1)) == again) << i;
    }
  }
}

// Threads naming the same types at once all get the same names: each text
// is kept once, whichever thread sets it first.
TEST(OsselPooledNameThreads, EveryThreadGetsTheSameNames) {
  constexpr int kThreads = 4;
  constexpr int kNames = 500;
  // Sized before any thread starts, and each thread appends only to its own inner vector, so no
  // lock is needed here and the pool of names is what the threads contend for.
  std::vector<std::vector<PooledName>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &names] {
      for (int i = 0; i < kNames; ++i) {
        // Each thread goes its own way through the names.
        const int n = (i * (2 * t + 1)) % kNames;
        // The threads step by 1, 3, 5 and 7, so they meet the same texts at different times:
        // thread 1 at i = 200 sets name 600 % 500 = 100. Steps 1, 3 and 7 reach all 500 names,
        // while step 5 goes five times through the 100 multiples of 5.
        names[static_cast<size_t>(t)].emplace_back("ThreadName" + std::to_string(n));
      }
    });
  }
  // All threads must have ended before the vectors are read below.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNames; ++i) {
      const PooledName& name = names[static_cast<size_t>(t)][static_cast<size_t>(i)];
      // Thread 0 steps by 1, so its entry n holds the text for n. For t = 3 and i = 100 the index
      // is 700 % 500 = 200.
      const PooledName& first = names[0][static_cast<size_t>((i * (2 * t + 1)) % kNames)];
      ASSERT_EQ(name, first) << t << " " << i;
      ASSERT_EQ(name.str(), "ThreadName" + std::to_string((i * (2 * t + 1)) % kNames));
    }
  }
}

}  // namespace
