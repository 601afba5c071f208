// The analysis operations of types: the implicit-conversion rules with their
// messages, type texts and equality, instance sizes, boxing records and
// release routines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Nodes.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/TypeAnalysis.h"

namespace {

// Builds types and small class graphs by hand, with no source parsed, and checks what the analysis
// answers about them. The conversion tests pass pairs of types to CheckConvertible with a
// CompileScope that collects the diagnostics; the later ones ask the types, classes and functions
// directly. Some state outlives a single test: the global tables with the built-in array class,
// the box records, and the TypeRoutines that the last test replaces and puts back.
bpType Kind(ETypeKind kind) { return bpType::FromKind(kind); }
bpType ArrayOf(bpType element) { return bpType::WithArgument(ETypeKind::Array, std::move(element)); }
// Takes its argument by value, so marking the copy leaves the caller's type without the reference
// mark.
bpType RefOf(bpType type) {
  type.isRef = 1;
  return type;
}
// Carries both the name, which the messages print, and the class pointer, which tells apart
// classes of the same name. The type keeps the bare address, so the class has to outlive it.
bpType ObjectOf(ClassDef& classDef) {
  bpType type = bpType::ObjectType(classDef.name, 0);
  type.classDef = &classDef;
  return type;
}
// The argument order matters: the parameter comes first and the result last, as in Func<int,void>.
bpType Func(bpType parameter, bpType result) {
  return bpType::WithTwoArguments(ETypeKind::Closure, std::move(parameter), std::move(result));
}

// Two unrelated classes and a class derived from the first.
struct Classes {
  ClassDef base;
  ClassDef derived;
  ClassDef other;
  // Linked to no other class here: Foo has no base set, and still Foo and int[] convert to this
  // one in the cases below.
  ClassDef object;
  Classes() {
    base.name = "Foo";
    derived.name = "Sub";
    // Points into this same object, so a copy of Classes would leave its derived class tied to the
    // base of the original.
    derived.baseClass = &base;
    other.name = "Bar";
    object.name = "object";
  }
};

}  // namespace

TEST(OsselSemaTypes, ConversionRulesAndTheirMessages) {
  Classes c;
  struct Case {
    const char* what;
    bpType target;
    bpType source;
    bool converts;
    const char* message;  // "" when nothing is reported
  };
  // Target comes first, source second. A failed array conversion reports once with both whole
  // array types, not the element that failed. A closure compares its arguments in the same
  // direction as plain types: Func<int,void> accepts Func<char,void> because int accepts char, and
  // the reverse reports just the inner pair, "unexpected type int, expected char".
  const Case cases[] = {
      {"int <- char", Kind(ETypeKind::Int), Kind(ETypeKind::Char), true, ""},
      {"char <- int", Kind(ETypeKind::Char), Kind(ETypeKind::Int), false, "unexpected type int, expected char"},
      {"int[] <- string[]", ArrayOf(Kind(ETypeKind::Int)), ArrayOf(Kind(ETypeKind::String)), false,
       "unexpected array type string[], expected int[]"},
      {"ref int <- int", RefOf(Kind(ETypeKind::Int)), Kind(ETypeKind::Int), false,
       "unexpected type int, expected ref int"},
      {"int <- ref int", Kind(ETypeKind::Int), RefOf(Kind(ETypeKind::Int)), false,
       "unexpected type ref int, expected int"},
      {"float <- int", Kind(ETypeKind::Float), Kind(ETypeKind::Int), false, "unexpected type int, expected float"},
      {"object <- null", ObjectOf(c.object), NullType(), true, ""},
      {"int[] <- null", ArrayOf(Kind(ETypeKind::Int)), NullType(), true, ""},
      {"Func <- null", Func(Kind(ETypeKind::Int), Kind(ETypeKind::Void)), NullType(), true, ""},
      {"any <- any", Kind(ETypeKind::Any), Kind(ETypeKind::Any), true, ""},
      {"any <- int", Kind(ETypeKind::Any), Kind(ETypeKind::Int), false, "unexpected type int, expected any"},
      {"int <- any", Kind(ETypeKind::Int), Kind(ETypeKind::Any), false, "unexpected type any, expected int"},
      {"byte <- int", Kind(ETypeKind::Byte), Kind(ETypeKind::Int), false, "unexpected type int, expected byte"},
      {"int <- byte", Kind(ETypeKind::Int), Kind(ETypeKind::Byte), false, "unexpected type byte, expected int"},
      {"object <- int[]", ObjectOf(c.object), ArrayOf(Kind(ETypeKind::Int)), true, ""},
      {"object <- Foo", ObjectOf(c.object), ObjectOf(c.base), true, ""},
      {"Foo <- object", ObjectOf(c.base), ObjectOf(c.object), false, "can't convert object object to expected Foo"},
      {"Foo <- Sub", ObjectOf(c.base), ObjectOf(c.derived), true, ""},
      {"Sub <- Foo", ObjectOf(c.derived), ObjectOf(c.base), false, "can't convert object Foo to expected Sub"},
      {"Foo <- Bar", ObjectOf(c.base), ObjectOf(c.other), false, "can't convert object Bar to expected Foo"},
      // Object elements convert derived to base, not between unrelated classes.
      {"Foo[] <- Sub[]", ArrayOf(ObjectOf(c.base)), ArrayOf(ObjectOf(c.derived)), true, ""},
      {"Foo[] <- Bar[]", ArrayOf(ObjectOf(c.base)), ArrayOf(ObjectOf(c.other)), false,
       "unexpected array type Bar[], expected Foo[]"},
      {"Foo[][] <- Bar[][]", ArrayOf(ArrayOf(ObjectOf(c.base))), ArrayOf(ArrayOf(ObjectOf(c.other))), false,
       "unexpected array type Bar[][], expected Foo[][]"},
      {"Func<int,void> <- Func<char,void>", Func(Kind(ETypeKind::Int), Kind(ETypeKind::Void)),
       Func(Kind(ETypeKind::Char), Kind(ETypeKind::Void)), true, ""},
      {"Func<char,void> <- Func<int,void>", Func(Kind(ETypeKind::Char), Kind(ETypeKind::Void)),
       Func(Kind(ETypeKind::Int), Kind(ETypeKind::Void)), false, "unexpected type int, expected char"},
      {"range <- range", Kind(ETypeKind::Range), Kind(ETypeKind::Range), true, ""},
  };
  for (const Case& row : cases) {
    // A new scope for each row keeps the diagnostic count below from including reports of earlier
    // rows.
    CompileScope scope;
    // Serves as the place to report at: its span starts at token 3, which is what the diagnostic's
    // first must show.
    BoolNode at(1, TokenSpan{3, 4});
    EXPECT_EQ(CheckConvertible(scope, &row.target, &row.source, &at, false), row.converts) << row.what;
    if (*row.message) {
      // An assertion rather than an expectation, because the next lines index the list; a wrong
      // count ends the whole test, with the remaining rows unchecked.
      ASSERT_EQ(scope.diagnostics.size(), 1u) << row.what;
      EXPECT_EQ(scope.diagnostics[0].message(), row.message) << row.what;
      EXPECT_EQ(scope.diagnostics[0].first, 3);
    } else {
      EXPECT_TRUE(scope.diagnostics.empty()) << row.what;
    }
    // The same pair again with the last argument true: the verdict must stay the same while no
    // diagnostic is recorded, even for the rows that fail.
    CompileScope quiet;
    EXPECT_EQ(CheckConvertible(quiet, &row.target, &row.source, &at, true), row.converts) << row.what;
    EXPECT_TRUE(quiet.diagnostics.empty()) << row.what;
  }
  CompileScope scope;
  const bpType any = Kind(ETypeKind::Any);
  // A missing type on either side gives false without a report, although reporting is switched on
  // here.
  EXPECT_FALSE(CheckConvertible(scope, nullptr, &any, nullptr, false));
  EXPECT_FALSE(CheckConvertible(scope, &any, nullptr, nullptr, false));
  EXPECT_TRUE(scope.diagnostics.empty());
}

TEST(OsselSemaTypes, ArraysConvertToTheBuiltinArrayClass) {
  // The one instance held by the global tables; the array conversion depends on this very class
  // and not on its name.
  ClassDef& arrayClass = TProcessWide<OsselGlobalTables>::Instance().ArrayClass();
  CompileScope scope;
  const bpType target = ObjectOf(arrayClass);
  const bpType source = ArrayOf(Kind(ETypeKind::String));
  EXPECT_TRUE(CheckConvertible(scope, &target, &source, nullptr, false));
  ClassDef lookalike;  // another class of the same name is not it
  lookalike.name = "Array";
  const bpType other = ObjectOf(lookalike);
  EXPECT_FALSE(CheckConvertible(scope, &other, &source, nullptr, true));
}

// The relation runs one way, from a class up to its bases and interfaces, and a null on either
// side answers false.
TEST(OsselSemaTypes, DerivationWalksBasesInterfacesAndTheArrayBase) {
  Classes c;
  ClassDef iface;
  iface.name = "IFoo";
  // Attached to the base and not to the derived class, so the row asking whether Sub derives from
  // IFoo passes only if the walk climbs to Foo and then looks at its interfaces.
  c.base.interfaces.push_back(&iface);
  ClassDef intArray;  // an array class: flagged, element type int
  intArray.name = "int[]";
  // No baseClass is set on this class, so its link to the built-in array class has to come from
  // the flag and the element type.
  intArray.isArray = 1;
  intArray.EditExtras().elementType = Kind(ETypeKind::Int);
  ClassDef& arrayBase = TProcessWide<OsselGlobalTables>::Instance().ArrayClass();
  ClassDef lookalike;  // named like the array base, but not its own element type
  lookalike.name = "Array";
  struct Row {
    const ClassDef* target;
    const ClassDef* cls;
    bool derives;
  };
  const Row rows[] = {
      {&c.base, &c.derived, true},     {&iface, &c.derived, true},     {&c.derived, &c.base, false},
      {&c.other, &c.derived, false},   {&arrayBase, &intArray, true},  {&lookalike, &intArray, false},
      {&arrayBase, &c.derived, false}, {&intArray, &arrayBase, false}, {nullptr, &c.derived, false},
      {&c.base, nullptr, false},
  };
  for (const Row& row : rows) {
    // The last rows hold null pointers, so the failure text must test each pointer before reading
    // its name.
    EXPECT_EQ(DerivesFrom(row.target, row.cls), row.derives)
        << (row.cls ? row.cls->name : "null") << " from " << (row.target ? row.target->name : "null");
  }
}

TEST(OsselSemaTypes, GenericArgumentsReportEachThenTheObject) {
  ClassDef list;
  list.name = "List";
  // WithArgument sets the kind and the type argument; name and class are filled in afterwards.
  // Both sides share one class, which leaves the arguments int and string as the sole difference.
  bpType target = bpType::WithArgument(ETypeKind::Object, Kind(ETypeKind::Int));
  target.name = "List";
  target.classDef = &list;
  bpType source = bpType::WithArgument(ETypeKind::Object, Kind(ETypeKind::String));
  source.name = "List";
  source.classDef = &list;
  CompileScope scope;
  EXPECT_FALSE(CheckConvertible(scope, &target, &source, nullptr, false));
  // One failed check leaves two entries, the argument mismatch before the object mismatch that
  // encloses it. They are recorded although no node was given to place them.
  ASSERT_EQ(scope.diagnostics.size(), 2u);
  EXPECT_EQ(scope.diagnostics[0].message(), "unexpected type string, expected int");
  EXPECT_EQ(scope.diagnostics[1].message(), "can't convert object List<string> to expected List<int>");
}

TEST(OsselSemaTypes, StructsAndEngineClassesConvertOnlyWhenRelated) {
  Classes c;
  bpType vec2 = bpType::FromKind(ETypeKind::Struct);
  vec2.name = "vec2";
  // Copied from vec2 and then renamed, so the name is all that separates the two structs.
  bpType vec3 = vec2;
  vec3.name = "vec3";
  CompileScope scope;
  EXPECT_TRUE(CheckConvertible(scope, &vec2, &vec2, nullptr, false));
  EXPECT_FALSE(CheckConvertible(scope, &vec2, &vec3, nullptr, false));
  bpType baseHandle = ObjectOf(c.base);
  // Changing just the kind keeps the class pointer, so these handles follow the same derivation
  // rule as objects: Foo accepts Sub but not Bar.
  baseHandle.kind = ETypeKind::Native;
  bpType derivedHandle = ObjectOf(c.derived);
  derivedHandle.kind = ETypeKind::Native;
  bpType otherHandle = ObjectOf(c.other);
  otherHandle.kind = ETypeKind::Native;
  EXPECT_TRUE(CheckConvertible(scope, &baseHandle, &derivedHandle, nullptr, false));
  EXPECT_FALSE(CheckConvertible(scope, &baseHandle, &otherHandle, nullptr, false));
  // The scope is shared by all four checks, so the two entries belong to the two failures, in call
  // order.
  ASSERT_EQ(scope.diagnostics.size(), 2u);
  EXPECT_EQ(scope.diagnostics[0].message(), "unexpected type vec3, expected vec2");
  EXPECT_EQ(scope.diagnostics[1].message(), "can't convert object Bar to expected Foo");
}

TEST(OsselSemaTypes, NamesAndEquality) {
  EXPECT_EQ(NullType().GetName(false), "object");
  // The brackets are written for an array with one argument; with two, the text falls back to the
  // bare kind name.
  EXPECT_EQ(bpType::WithTwoArguments(ETypeKind::Array, Kind(ETypeKind::Int), Kind(ETypeKind::Int)).GetName(false),
            "Array");
  const bpType refInts = RefOf(ArrayOf(Kind(ETypeKind::Int)));
  EXPECT_EQ(refInts.GetName(false), "ref int[]");
  // With true the reference mark is dropped: "ref int[]" becomes "int[]".
  EXPECT_EQ(refInts.GetName(true), "int[]");
  bpType typeValue = Kind(ETypeKind::TypeValue);
  typeValue.name = "Foo";
  EXPECT_EQ(typeValue.GetName(false), "Class<Foo>");
  const bpType object = bpType::ObjectType("object", 0);
  // Equality is not symmetric here: the object type accepts the null type as equal, but the null
  // type does not accept the object type. Swapping the operands in a caller changes the answer.
  EXPECT_TRUE(object.Equals(NullType()));
  EXPECT_FALSE(NullType().Equals(object));
}

TEST(OsselSemaTypes, InstanceSizePacksTheVariablesAfterTheHeader) {
  ClassDef value;
  value.name = "Block24";
  value.isStruct = 1;
  // The size a variable of this struct type takes inside an instance comes from its class, reached
  // through classDef below.
  value.valueSize = 24;
  bpType structType = Kind(ETypeKind::Struct);
  structType.name = value.name;
  structType.classDef = &value;

  ClassDef holder;
  holder.variables.push_back(std::make_unique<VariableDef>("b", std::make_unique<bpType>(Kind(ETypeKind::Bool)), 0));
  holder.variables.push_back(std::make_unique<VariableDef>("s", std::make_unique<bpType>(Kind(ETypeKind::String)), 0));
  holder.variables.push_back(std::make_unique<VariableDef>("v", std::make_unique<bpType>(structType), 0));
  auto shared = std::make_unique<VariableDef>("k", std::make_unique<bpType>(Kind(ETypeKind::Long)), 0);
  shared->isStatic = 1;  // statics live outside the instance
  holder.variables.push_back(std::move(shared));
  // Counts the three instance variables and leaves out the static long.
  EXPECT_EQ(holder.GetInstanceSize(false), 76);

  ClassDef face;
  ClassDef derived;
  derived.baseClass = &holder;
  derived.interfaces = {&face};
  derived.variables.push_back(std::make_unique<VariableDef>("i", std::make_unique<bpType>(Kind(ETypeKind::Int)), 0));
  // The derived class continues where its base ends: 76 plus 4 for the int gives 80. Passing true
  // adds 8 more for the one interface in its list, giving 88.
  EXPECT_EQ(derived.GetInstanceSize(false), 80);
  EXPECT_EQ(derived.GetInstanceSize(true), 88);
  EXPECT_TRUE(derived.HasInterface(&face));
  EXPECT_FALSE(derived.HasInterface(&holder));  // the base is not an interface of the list
}

TEST(OsselSemaTypes, SignatureTextLeavesReferenceMarksOut) {
  FunctionDef function("f", Kind(ETypeKind::Void));
  // The result is the last argument of the signature and is printed like the parameters, after a
  // comma.
  function.signature = bpType::WithThreeArguments(ETypeKind::FuncPtr, RefOf(Kind(ETypeKind::Int)),
                                                  ArrayOf(Kind(ETypeKind::String)), Kind(ETypeKind::Void));
  EXPECT_EQ(function.GetSignatureText(), "(int,string[],void)");
  // The text is built from the signature alone: once that is empty it reads "()", although the
  // function was created with a void result.
  function.signature.arguments.clear();
  EXPECT_EQ(function.GetSignatureText(), "()");
}

TEST(OsselSemaTypes, BoxRecordsAreSharedByEqualTypes) {
  // Records stay for the life of the process and other tests may have added some, so the count is
  // compared with this starting value. It has to be read before the first GetBoxInfo below, and
  // the name used there must be new to the process for the count to grow by 1.
  const uint32_t before = ValueTypeRecordCount();
  bpType first = bpType::ObjectType("BoxedThing", 0);
  bpType second = bpType::ObjectType("BoxedThing", 1);  // the reference mark is not compared
  const ValueTypeRecord* a = first.GetBoxInfo();
  const ValueTypeRecord* b = second.GetBoxInfo();
  EXPECT_EQ(a, b);
  EXPECT_EQ(ValueTypeRecordCount(), before + 1);
  EXPECT_EQ(a->size, 8);
  EXPECT_NE(bpType::ObjectType("OtherBoxedThing", 0).GetBoxInfo(), a);

  const ValueTypeRecord* text = Kind(ETypeKind::String).GetBoxInfo();
  EXPECT_EQ(text->size, 32);
  EXPECT_EQ(text->byPointer, 0);
  // A closure is marked as held by pointer, whereas the 32-byte string above is not.
  EXPECT_EQ(Func(Kind(ETypeKind::Int), Kind(ETypeKind::Void)).GetBoxInfo()->byPointer, 1);
  EXPECT_EQ(Kind(ETypeKind::Float).GetBoxInfo()->size, 4);
  bpType outside;
  // A kind forced in by a cast still gets a record, with a size of 8 and no release routine,
  // instead of a null pointer.
  outside.kind = static_cast<ETypeKind>(40);
  EXPECT_EQ(outside.GetBoxInfo()->size, 8);
  EXPECT_EQ(outside.GetBoxInfo()->release, nullptr);
}

TEST(OsselSemaTypes, ReleaseRoutinesFollowKindAndReferenceMark) {
  // Only the addresses of these variables matter, as distinct marks to compare; nothing calls
  // through them.
  static int decRef;
  static int weakDecRef;
  static int closureDecRef;
  TypeRoutines& routines = TProcessWide<TypeRoutines>::Instance();
  // The routines are shared by the whole process, so the old values are kept and written back on
  // the last line. The checks between are expectations, which carry on after a failure, so the
  // restore is still reached.
  const TypeRoutines saved = routines;
  routines.objectDecRef = &decRef;
  routines.objectWeakDecRef = &weakDecRef;
  routines.closureDecRef = &closureDecRef;

  const bpType object = bpType::ObjectType("Foo", 0);
  const bpType refObject = bpType::ObjectType("Foo", 1);
  bpType handle = object;
  handle.kind = ETypeKind::Native;
  // The second flag selects the weak routine. A reference-marked type has nothing to release
  // unless the first flag is true, which makes it count like the unmarked type.
  EXPECT_EQ(object.GetReleaseFunction(false, false), &decRef);
  EXPECT_EQ(object.GetReleaseFunction(false, true), &weakDecRef);
  EXPECT_EQ(refObject.GetReleaseFunction(false, false), nullptr);
  EXPECT_EQ(refObject.GetReleaseFunction(true, false), &decRef);
  EXPECT_EQ(ArrayOf(Kind(ETypeKind::Int)).GetReleaseFunction(false, false), &decRef);
  EXPECT_EQ(Func(Kind(ETypeKind::Int), Kind(ETypeKind::Void)).GetReleaseFunction(false, false), &closureDecRef);
  // The first flag overrides the reference mark but not the kind: a native handle and an int have
  // no release routine even when it is true.
  EXPECT_EQ(handle.GetReleaseFunction(true, false), nullptr);
  EXPECT_EQ(Kind(ETypeKind::Int).GetReleaseFunction(true, false), nullptr);
  routines = saved;
}
