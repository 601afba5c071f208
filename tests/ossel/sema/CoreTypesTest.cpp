// The core classes and the type keywords after RegisterCoreTypes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ProgramTables.h"

namespace {

// Checks what RegisterCoreTypes puts into the process-wide OsselGlobalTables: the type keywords,
// the classes filed by name and the classes filed by type kind. Each test calls it first and then
// reads the shared tables, so a test can run alone or after another. KindClass fetches a class by
// the numeric value of its kind and gives null when there is none. Rows flattens a class's methods
// to text, so that a whole method list can be compared in one step, order included.
ClassDef* KindClass(ETypeKind kind) {
  ClassDef** found = TProcessWide<OsselGlobalTables>::Instance().kindClasses.Find(static_cast<uint32_t>(kind));
  // Find gives the address of the stored pointer, so a missing entry is a null address and has to
  // be tested before the dereference.
  return found ? *found : nullptr;
}

// "Name(param types)->result=op" for each method, in order.
std::vector<std::string> Rows(const ClassDef& classDef) {
  std::vector<std::string> rows;
  for (const auto& function : classDef.functions) {
    std::string row = function->name + "(";
    for (size_t i = 0; i < function->params.size(); ++i) {
      if (i > 0) row += ",";
      row += function->params[i]->type.GetName(false);
    }
    row += ")->" + function->returnType.GetName(false);
    // For these core members the entry holds a small operation number instead of an address, so it
    // is read back as an integer.
    const auto op = reinterpret_cast<intptr_t>(function->Code().nativeEntry);
    // A method without a number gets no suffix: Add prints as "Add(int,int)->int=31", but the
    // conversion to text as "ToString(int)->string".
    if (op != 0) row += "=" + std::to_string(op);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(OsselSemaCore, TypeKeywordsGiveTheirKindsWithoutName) {
  RegisterCoreTypes();
  struct Case {
    const char* keyword;
    ETypeKind kind;
  };
  for (const Case& row :
       {Case{"int", ETypeKind::Int}, Case{"byte", ETypeKind::Byte}, Case{"FuncPtr", ETypeKind::FuncPtr},
        Case{"Func", ETypeKind::Closure}, Case{"void", ETypeKind::Void}, Case{"range", ETypeKind::Range}}) {
    const std::optional<bpType> type = TypeOfKeyword(row.keyword);
    ASSERT_TRUE(type.has_value()) << row.keyword;
    EXPECT_EQ(type->kind, row.kind) << row.keyword;
    EXPECT_TRUE(type->name.empty()) << row.keyword;
  }
  // Kind numbers serve as table keys in KindClass, so the values themselves are pinned here. The
  // loop above would still pass if the enumerators were renumbered.
  EXPECT_EQ(static_cast<int32_t>(TypeOfKeyword("int")->kind), 5);
  EXPECT_EQ(static_cast<int32_t>(TypeOfKeyword("byte")->kind), 22);
  EXPECT_EQ(static_cast<int32_t>(TypeOfKeyword("FuncPtr")->kind), 16);
  // "object" is a class found by name, not a keyword with a kind of its own.
  EXPECT_FALSE(TypeOfKeyword("object").has_value());
  // The loop tries six keywords only; the total shows when one of the others is added or dropped.
  EXPECT_EQ(TProcessWide<OsselGlobalTables>::Instance().typeKeywords.Count(), 15u);
}

TEST(OsselSemaCore, CoreClassesAreInTheirTables) {
  RegisterCoreTypes();
  RegisterCoreTypes();  // a second call changes nothing
  OsselGlobalTables& globals = TProcessWide<OsselGlobalTables>::Instance();
  for (const char* name : {"object", "pobject", "Array", "Map", "wstring"}) {
    ClassDef** found = globals.classes.Lookup(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ((*found)->name, name);
  }
  EXPECT_EQ((*globals.classes.Lookup("Map"))->templateParams.size(), 2u);
  EXPECT_EQ((*globals.classes.Lookup("wstring"))->valueSize, 32);
  EXPECT_EQ(globals.classes.Lookup("int"), nullptr);  // kind classes are found by kind
  for (ETypeKind kind : {ETypeKind::String, ETypeKind::Int, ETypeKind::Long, ETypeKind::Float, ETypeKind::Double,
                         ETypeKind::Bool, ETypeKind::Char, ETypeKind::Byte}) {
    EXPECT_NE(KindClass(kind), nullptr) << static_cast<int>(kind);
  }
  EXPECT_EQ(KindClass(ETypeKind::Enum), EnumValueClass());
  // Needed beside the comparison above, which would also hold if both sides were null.
  ASSERT_NE(EnumValueClass(), nullptr);
  // The accessors reach the same tables; the game's own table is apart.
  EXPECT_EQ(&GlobalClassTable(), &globals.classes);
  EXPECT_EQ(&KindClassTable(), &globals.kindClasses);
  EXPECT_EQ(&TypeKeywordTable(), &globals.typeKeywords);
  EXPECT_EQ(&GlobalEnumTable(), &globals.enumerations);
  EXPECT_EQ(GameClassTable().Lookup("object"), nullptr);
}

TEST(OsselSemaCore, IntMembersAreTheTableRowsInOrder) {
  RegisterCoreTypes();
  const ClassDef* intClass = KindClass(ETypeKind::Int);
  ASSERT_NE(intClass, nullptr);
  // The ten assigning forms come first: they take the left side by ref, return void and share the
  // number of the plain operator, as 31 in both AddAssign and Add. Vectors compare element by
  // element, so moving a row fails the test just as changing one does.
  const std::vector<std::string> expected = {
      "AddAssign(ref int,int)->void=31",
      "SubAssign(ref int,int)->void=36",
      "MulAssign(ref int,int)->void=41",
      "DivAssign(ref int,int)->void=46",
      "BorAssign(ref int,int)->void=59",
      "BandAssign(ref int,int)->void=57",
      "ShlAssign(ref int,int)->void=63",
      "ShrAssign(ref int,int)->void=65",
      "XorAssign(ref int,int)->void=61",
      "ModAssign(ref int,int)->void=53",
      "Add(int,int)->int=31",
      "Sub(int,int)->int=36",
      "Mul(int,int)->int=41",
      "Div(int,int)->int=46",
      "Mod(int,int)->int=53",
      "Ge(int,int)->bool=93",
      "Le(int,int)->bool=79",
      "Geq(int,int)->bool=100",
      "Leq(int,int)->bool=86",
      "Eq(int,int)->bool=69",
      "Neq(int,int)->bool=74",
      "Bor(int,int)->int=59",
      "Band(int,int)->int=57",
      "Shl(int,int)->int=63",
      "Shr(int,int)->int=65",
      "Xor(int,int)->int=61",
      "Bnot(int)->int=1002",
      "Neg(int)->int=26",
      "Inc(ref int)->void=1003",
      "Dec(ref int)->void=1004",
      "ToString(int)->string",
      "ToString(int,string)->string",
      "Parse(string)->int",
  };
  EXPECT_EQ(Rows(*intClass), expected);
  // The three conversions are the constructor overloads (the newest first).
  ASSERT_NE(intClass->constructors, nullptr);
  ASSERT_EQ(intClass->constructors->functions.size(), 3u);
  EXPECT_EQ(intClass->constructors->functions[0]->params[0]->type.kind, ETypeKind::Long);
  EXPECT_EQ(reinterpret_cast<intptr_t>(intClass->constructors->functions[0]->Code().nativeEntry), 1001);
  ASSERT_EQ(intClass->properties.size(), 2u);
  EXPECT_EQ(intClass->properties[0]->name, "MaxValue");
  EXPECT_EQ(intClass->properties[0]->type.kind, ETypeKind::Int);
  EXPECT_EQ(intClass->properties[0]->isStatic, 1);
  // Signatures: the parameter types, then the result.
  const FunctionDef& add = *intClass->functions[10];
  // Index 10 is the first row after the ten assigning forms, Add(int,int)->int. Its signature
  // lists both operands and then the result, hence three times int.
  EXPECT_EQ(add.signature.GetName(false), "FuncPtr<int,int,int>");
  EXPECT_EQ(add.isStatic, 1);
  EXPECT_EQ(add.owner, intClass);
}

TEST(OsselSemaCore, MemberCountsOfTheKindClasses) {
  RegisterCoreTypes();
  struct Case {
    ETypeKind kind;
    size_t members;  // methods and constructor overloads
    size_t properties;
  };
  for (const Case& row : {Case{ETypeKind::String, 38, 9}, Case{ETypeKind::Int, 36, 2}, Case{ETypeKind::Long, 36, 2},
                          Case{ETypeKind::Float, 24, 1}, Case{ETypeKind::Double, 21, 0}, Case{ETypeKind::Bool, 7, 0},
                          Case{ETypeKind::Char, 7, 1}}) {
    const ClassDef* kindClass = KindClass(row.kind);
    ASSERT_NE(kindClass, nullptr);
    // A class without conversions may have no constructor set at all, which counts as zero
    // overloads.
    const size_t constructors = kindClass->constructors ? kindClass->constructors->functions.size() : 0;
    // For int this is the 33 rows listed in the test above plus 3 constructor overloads, 36 in
    // all.
    EXPECT_EQ(kindClass->functions.size() + constructors, row.members) << kindClass->name;
    EXPECT_EQ(kindClass->properties.size(), row.properties) << kindClass->name;
  }
  const ClassDef* longClass = KindClass(ETypeKind::Long);
  // Unlike the int row, the first operand prints without ref here, and the number is 30, not 31.
  EXPECT_EQ(Rows(*longClass)[0], "AddAssign(long,long)->void=30");
  // Index 26 is also where Bnot stands in the int list, after ten assigning forms and sixteen
  // binary operators.
  EXPECT_EQ(Rows(*longClass)[26], "Bnot(long)->long=1007");
  const ClassDef* stringClass = KindClass(ETypeKind::String);
  EXPECT_EQ(Rows(*stringClass)[3], "Assign(ref string,string)->void");
  EXPECT_EQ(Rows(*stringClass)[0], "ToCharArray(string)->char[]");
}
