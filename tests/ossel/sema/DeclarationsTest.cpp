// The declaration pass over module sources: the report of the checking
// front end (bases, interfaces, member clashes, generics), the implicit
// members, member tables, generic instances and virtual slots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/Declarations.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/TypeRecords.h"
#include "tests/foundation/CommandOutput.h"
#include "tests/ossel/sema/CheckToolSupport.h"

namespace {

// Feeds Ossel source text to the declaration pass and checks either the report or the definitions
// that come out. Report tests compare the text of CheckModuleSource, in which diagnostics come
// first and, on request, one line per typed member follows; the command line tool must print the
// same. Structure tests call DeclareModuleSource, make sure that the scope holds no diagnostics,
// and then reach the classes by name through ClassOf. The last tests also build definitions by
// hand, put a native class into the process-wide table for a while, and build type records after
// the bodies are resolved.
struct CheckCase {
  const char* source;
  bool types;
  const char* expected;
};

TEST(OsselDeclarations, ReportsOfTheCheckingFrontEnd) {
  // Positions are line:column, with lines counted from 1 and columns from 0. In "class D : B { int
  // p" the member starts after 14 characters, so on the second line it is reported at 2:14. Equal
  // diagnostics are not merged, which is why an unresolved base appears twice. With types set,
  // members are listed even when diagnostics were found, and a generic instance gets lines of its
  // own, such as "L<int>.v: int".
  const CheckCase cases[] = {
      {"class K : Foo { }", false, "1:0 can't resolve Foo\n1:0 can't resolve Foo\n"},
      {"interface A { }\nclass K : A, A { }", false, "2:0 class already contains interface A\n"},
      {"sealed class B { }\nclass D : B { }", false, "2:0 superclass is sealed\n"},
      {"class C : C { }", false, "1:0 class can't be derived from itself\n"},
      {"struct S { static int n; }", false, "1:0 struct cannot have static vars\n"},
      {"class K { var v = 3; }", true, "K.v: int\n"},
      {"class K { }\nextension K { void f() { } static int g() { return 1; } }", false,
       "2:14 extension must be static only\n"},
      {"class K {\n  int f(int a) { return a; }\n  void f(int a) { }\n}", false,
       "3:2 f cannot be only different by return type\n"},
      {"class K {\n  void f(int a) { }\n  void f(int a) { }\n}", false, "3:2 f already exists with these parameters\n"},
      {"class B { virtual int p { get; set; } }\nclass D : B { int p { get; set; } }", false,
       "2:14 Field p must have override specifier\n"},
      {"class B { int p { get; set; } }\nclass D : B { int p { get; set; } }", false,
       "2:14 Can't override field p, is not virtual\n"},
      {"class K { int n; void n() { } }", false, "1:10 Name n is already taken\n"},
      {"class L<T> { T v; }\nclass K { L<int> a; L<int> b; L<int,int> c; int<int> d; }", true,
       "2:30 template arguments count mismatch\n2:44 type cannot be templated\n"
       "K.a: L<int>\nK.b: L<int>\nK.c: L<int,int>\nK.d: int\nL<int>.v: int\n"},
      {"class L<T> { L<L<T>> x; }\nclass K { L<int> a; }", false, "1:13 template nesting too deep\n"},
      // A struct holds its members by value: each instance needs a deeper one,
      // also where its assignment declares them again (no position there).
      {"struct L<T> { T v; L<L<T>> x; }\nclass K { L<int> a; }", false,
       "1:19 template nesting too deep\n"
       "template nesting too deep: <unknown>\n" "template nesting too deep: <unknown>\n"
       "template nesting too deep: <unknown>\n" "template nesting too deep: <unknown>\n"
       "template nesting too deep: <unknown>\n" "template nesting too deep: <unknown>\n"
       "template nesting too deep: <unknown>\n" "template nesting too deep: <unknown>\n"
       "template nesting too deep: <unknown>\n"},
      {"enum E { a }\nclass M { E e; Nope n; }", true, "2:15 can't resolve Nope\nM.e: E\nM.n: Nope\n"},
      {"class A : B { }\nclass B : A { }", false, "1:0 class can't be derived from itself\n"},
      {"class K { int f( }", false, "1:17 no viable alternative at input 'intf(}'\n"},
  };
  for (const CheckCase& test : cases) {
    const ModuleCheckReport report = CheckModuleSource(test.source, test.types);
    EXPECT_EQ(report.text, test.expected) << test.source;
  }
}

TEST(OsselDeclarations, LongBaseChainsAreCut) {
  std::string source;
  // Builds A0 : A1 up to A2499 : A2500, a chain of 2500 steps in which each class names a base
  // declared one line further down.
  for (int i = 0; i < 2500; ++i) source += "class A" + std::to_string(i) + " : A" + std::to_string(i + 1) + " { }\n";
  // Ends the chain with a class that exists, so that no base name is left unresolved.
  source += "class A2500 { }\n";
  const ModuleCheckReport report = CheckModuleSource(source, false);
  EXPECT_TRUE(report.hasErrors);
  // Only the presence of the message is checked, not the depth at which the chain is cut or how
  // often it is reported. The leading space stands between the position and the message.
  EXPECT_NE(report.text.find(" class hierarchy too deep\n"), std::string::npos);
}

TEST(OsselDeclarations, ToolExitStatus) {
  // The quotes keep a path with spaces together as one word for the shell.
  const std::string tool = std::string("\"") + PEL_OSSEL_CHECK + "\" ";
  EXPECT_EQ(CommandOutput("printf 'class K { var v = 3; }' | " + tool + "--types -"), "K.v: int\n");
  // std::system returns a wait status, from which WEXITSTATUS takes the exit code. Both output
  // streams are dropped, because only the code counts here.
  auto status = [&](const std::string& arguments) {
    return WEXITSTATUS(std::system((tool + arguments + " >/dev/null 2>&1").c_str()));
  };
  // An empty module is valid and gives 0. An unknown option or a file that can't be opened gives
  // 2, and a module with diagnostics gives 1.
  EXPECT_EQ(status("- < /dev/null"), 0);
  EXPECT_EQ(status("--nope -"), 2);
  EXPECT_EQ(status("/nonexistent/file.oss"), 2);
  // The shell returns the status of the last command in a pipeline, which is the tool's and not
  // that of printf.
  EXPECT_EQ(WEXITSTATUS(std::system(("printf 'class C : C { }' | " + tool + "- >/dev/null").c_str())), 1);
}

// A module of some thousands of diagnostics, closure classes and generic
// instances: the tool (linked on its own, with its own heap settings) prints
// each diagnostic once, in source order, as the library reports it.
TEST(OsselDeclarations, ToolReportsALargeModuleWhole) {
  // Each class yields three diagnostics, so the report has 4500 lines.
  constexpr int kClasses = 1500;
  std::string source = "class List<T> { T[] items; void add(T v) { } }\n";
  std::string expected;
  for (int i = 0; i < kClasses; ++i) {
    const std::string n = std::to_string(i);
    const std::string line = "class K" + n + " { int c = " + n +
                             "; List<int> l; int f() { var g = (int a) => a + c; l.add(g(1)); nope" + n +
                             "(); return c; } }";
    source += line + "\n";
    const std::string at = std::to_string(i + 2) + ":";
    // find gives the column of "a", and the c follows four characters later. Columns count from 0,
    // so the sum is used as it is.
    expected += at + std::to_string(line.find("a + c") + 4) + " Can't resolve c\n";
    // A result of the unresolved c: the closure's type becomes Func<int,void>, so g(1) yields void
    // where add of List<int> expects an int.
    expected += at + std::to_string(line.find("g(1)")) + " unexpected type void, expected int\n";
    expected += at + std::to_string(line.find("nope")) + " Can't resolve nope" + n + "\n";
  }
  // The library is held to the text built by hand first; the tool is then compared with the same
  // text, so a failure shows which of the two differs.
  EXPECT_EQ(CheckModuleSource(source, false).text, expected);
  EXPECT_EQ(RunOsselCheck("", source), expected);
  const std::string types = RunOsselCheck("--types ", source);
  EXPECT_EQ(types, CheckModuleSource(source, true).text);
  // The type lines come after the whole report, so the text with types must begin with the text
  // without them.
  EXPECT_TRUE(types.starts_with(expected));
  // Looks for a member of the last class, which would be missing if the list were cut short. The
  // newline in front ties the match to the start of a line.
  EXPECT_NE(types.find("\nK" + std::to_string(kClasses - 1) + ".f.g: Func<int,void>\n"), std::string::npos);
}

// The name must exist in the module's scope, because the result is dereferenced after the check.
// Instances are stored under their full written name, such as "L<int>" or "K[]".
ClassDef& ClassOf(const DeclaredModule& module, const char* name) {
  ClassDef* const* found = module.scope->classes.Lookup(name);
  EXPECT_TRUE(found) << name;
  return **found;
}

// The names come in declaration order and include the implicit "this", which is an ordinary first
// entry in params.
std::vector<std::string> ParamNames(const FunctionDef& function) {
  std::vector<std::string> names;
  for (const auto& param : function.params) names.push_back(param->name);
  return names;
}

TEST(OsselDeclarations, OverloadsShareOneSetAndInstancesOneClass) {
  const DeclaredModule module = DeclareModuleSource(
      "class K { void f(int a) { } void f(float a) { } }\n"
      "class L<T> { T v; }\nclass M { L<int> a; L<int> b; L<float> c; K[] d; int[] e; Func<K,int> f; Func<K,int> g; }");
  ASSERT_TRUE(module.scope->diagnostics.empty());
  INode* f = ClassOf(module, "K").FindMember("f");
  // Two functions of one name are held by a single OverloadNode in the member table; the cast
  // below relies on this kind.
  ASSERT_TRUE(f && f->kind == ENodeKind::OverloadNode);
  EXPECT_EQ(static_cast<OverloadNode*>(f)->functions.size(), 2u);
  const ClassDef& m = ClassOf(module, "M");
  ASSERT_EQ(m.variables.size(), 7u);
  EXPECT_TRUE(m.variables[0]->type->classDef);
  // Pointer equality is meant: both fields written as L<int> must share one class object, while
  // L<float> gets another.
  EXPECT_EQ(m.variables[0]->type->classDef, m.variables[1]->type->classDef);
  EXPECT_EQ(m.variables[0]->type->classDef, &ClassOf(module, "L<int>"));
  EXPECT_NE(m.variables[2]->type->classDef, m.variables[0]->type->classDef);
  // Instances of scope classes stay out of the global table.
  EXPECT_FALSE(GlobalClassTable().Lookup("L<int>"));
  EXPECT_EQ(m.variables[3]->type->classDef, &ClassOf(module, "K[]"));
  EXPECT_FALSE(GlobalClassTable().Lookup("K[]"));
  ClassDef* const* ints = GlobalClassTable().Lookup("int[]");
  ASSERT_TRUE(ints);
  // int[] names no class of the scope, so its array class is in the global table, unlike K[].
  EXPECT_EQ(m.variables[4]->type->classDef, *ints);
  // One closure class per signature, the scope's since it names K.
  EXPECT_TRUE(m.variables[5]->type->classDef);
  EXPECT_EQ(m.variables[5]->type->classDef, m.variables[6]->type->classDef);
  EXPECT_FALSE(GlobalClassTable().Lookup(m.variables[5]->type->GetName(true)));
}

TEST(OsselDeclarations, ImplicitMembers) {
  const DeclaredModule module = DeclareModuleSource(
      "struct S { int x; int y; }\n"
      "class Base { Base(int n) { } }\n"
      "class D : Base { outlet float m; float k; }\n"
      "class K { int p { get; set; } int r { get; } }\n");
  ASSERT_TRUE(module.scope->diagnostics.empty());
  const ClassDef& s = ClassOf(module, "S");
  // A struct gets no implicit base, whereas the class Base below gets object.
  EXPECT_EQ(s.baseClass, nullptr);
  // Two constructors are added: one takes only "this", the other also takes one parameter per
  // field in field order, here x and y.
  ASSERT_EQ(s.constructors->functions.size(), 2u);
  EXPECT_EQ(ParamNames(*s.constructors->functions[0]), std::vector<std::string>({"this"}));
  EXPECT_EQ(ParamNames(*s.constructors->functions[1]), std::vector<std::string>({"this", "x", "y"}));
  EXPECT_TRUE(s.constructors->functions[1]->params[0]->type.isRef);
  ASSERT_EQ(s.functions.size(), 2u);
  EXPECT_EQ(s.functions[0]->name, "Assign");
  EXPECT_EQ(s.functions[1]->name, "Clone");
  EXPECT_EQ(s.functions[1]->specialKind, 4);
  EXPECT_EQ(ParamNames(*s.functions[0]), std::vector<std::string>({"a", "b"}));

  ClassDef* const* object = GlobalClassTable().Lookup("object");
  ASSERT_TRUE(object);
  EXPECT_EQ(ClassOf(module, "Base").baseClass, *object);
  const ClassDef& d = ClassOf(module, "D");
  // D writes no constructor, so one is made from its base and its outlet fields: "this", then n
  // from Base(int n), then m. The plain field k adds no parameter.
  ASSERT_EQ(d.constructors->functions.size(), 1u);
  const FunctionDef& constructor = *d.constructors->functions[0];
  EXPECT_EQ(ParamNames(constructor), std::vector<std::string>({"this", "n", "m"}));
  // The base call comes before the field, and Base receives one argument, matching its single
  // written parameter.
  ASSERT_EQ(constructor.initializers.size(), 2u);
  EXPECT_EQ(constructor.initializers[0].name, "Base");
  EXPECT_EQ(constructor.initializers[0].args.size(), 1u);
  EXPECT_EQ(constructor.initializers[1].name, "m");
  EXPECT_EQ(constructor.params[2]->type.kind, ETypeKind::Float);

  const ClassDef& k = ClassOf(module, "K");
  // K declares only properties, so both variables are generated backing fields, one for p and one
  // for the getter-only r.
  ASSERT_EQ(k.variables.size(), 2u);
  EXPECT_TRUE(k.variables[0]->name.starts_with("_backing_p_"));
  // Something follows the prefix, so code should not look the field up by the prefix alone.
  EXPECT_GT(k.variables[0]->name.size(), std::string("_backing_p_").size());
  EXPECT_TRUE(k.variables[0]->isGenerated);
  const FieldDef& p = *k.properties[0];
  ASSERT_TRUE(p.getter && p.setter);
  EXPECT_EQ(p.getter->name, "p_get");
  EXPECT_EQ(p.setter->name, "p_set");
  EXPECT_EQ(ParamNames(*p.setter), std::vector<std::string>({"this", "newValue"}));
  // The accessor's signature names the class first and the result last.
  EXPECT_EQ(p.getter->signature.GetName(false), "MemFuncPtr<K,int>");
  EXPECT_TRUE(k.properties[1]->getter);
  EXPECT_FALSE(k.properties[1]->setter);
}

TEST(OsselDeclarations, VirtualSlots) {
  const DeclaredModule module = DeclareModuleSource(
      "class B { virtual void f() { } virtual int p { get; set; } void g() { } }\n"
      "class D : B { override void f() { } virtual void h() { } }\n");
  ASSERT_TRUE(module.scope->diagnostics.empty());
  const ClassDef& b = ClassOf(module, "B");
  EXPECT_EQ(b.functions[0]->vtableIndex, 1);  // slot 0 is the destructor
  // The property holds the first of the two slots for its accessors. With the destructor at 0, f
  // at 1 and the accessors at 2 and 3, B has 4 slots.
  EXPECT_EQ(b.properties[0]->vtableIndex, 2);
  // A method that is not virtual has no slot and keeps -1. g is functions[1] because properties
  // are kept in a list of their own.
  EXPECT_EQ(b.functions[1]->vtableIndex, -1);
  EXPECT_EQ(b.slotCount, 4);
  const ClassDef& d = ClassOf(module, "D");
  // An override reuses the slot of the base method; the new virtual h takes the first free number,
  // 4, which raises the count to 5.
  EXPECT_EQ(d.functions[0]->vtableIndex, 1);
  EXPECT_EQ(d.functions[1]->vtableIndex, 4);
  EXPECT_EQ(d.slotCount, 5);
  // The override replaced the base entry in the member table.
  EXPECT_EQ(d.FindMember("f"), d.functions[0].get());
}

TEST(OsselDeclarations, FormsTheParserDoesNotWrite) {
  RegisterCoreTypes();
  // Structs of source hold variables only; one with its own Assign gets
  // neither Assign nor Clone.
  CompileScope scope;
  ClassDef assigning(TokenSpan{0, 0});
  assigning.name = "A";
  // The table stores the address of the local object, so the pass works on this very definition.
  scope.classes.At("A") = &assigning;
  assigning.isStruct = 1;
  assigning.variables.push_back(std::make_unique<VariableDef>("x", std::make_unique<bpType>(SharedType(ETypeKind::Int)), 0));
  assigning.functions.push_back(std::make_unique<FunctionDef>(TokenSpan{0, 0}));
  assigning.functions[0]->name = "Assign";
  ResolveDeclarations(assigning, scope);
  // Still only the method added by hand. A struct without it, like S in ImplicitMembers, ends up
  // with Assign and Clone.
  EXPECT_EQ(assigning.functions.size(), 1u);
  EXPECT_TRUE(scope.diagnostics.empty());
  // The parser requires a value after "var"; the pass still reports a
  // variable that reaches it without one.
  ClassDef cls(TokenSpan{0, 0});
  cls.name = "K";
  scope.classes.At("K") = &cls;
  // The null type stands for "var": there is nothing to take the type from until a value is given.
  cls.variables.push_back(std::make_unique<VariableDef>("v", nullptr, 0));
  ResolveDeclarations(cls, scope);
  ResolveVariables(cls, scope);
  // Both passes have run by now, and together they must report the variable exactly once.
  ASSERT_EQ(scope.diagnostics.size(), 1u);
  EXPECT_EQ(scope.diagnostics[0].message(), "var needs a value");
}

// These two are not called. The test only compares their addresses to tell which method an entry
// belongs to.
void NativeF() {}
void NativeG() {}

TEST(OsselDeclarations, NativeClassesTakeTheBindingsMethodTable) {
  RegisterCoreTypes();
  // A native class: its slots and entries come from the bindings' own table.
  ClassDef native;
  native.name = "Native";
  native.EditExtras().nativeMethodTable = {reinterpret_cast<void*>(&NativeF), reinterpret_cast<void*>(&NativeG)};
  for (size_t i = 0; i < 2; ++i) {
    // Each method carries the address found at its own index in the native table, so f is expected
    // in slot 1 and g in slot 2, after the destructor's slot.
    native.functions.push_back(std::make_unique<FunctionDef>(i == 0 ? "f" : "g", native.Extras().nativeMethodTable[i],
                                                             EmptyType(), bpType::ObjectType("Native", 0)));
    native.functions.back()->specialKind = FunctionDef::kNativeSpecial;
  }
  // The process-wide table now points at a local object, so the entry has to be erased before this
  // function ends.
  GlobalClassTable().At("Native") = &native;
  {
    // The inner block ends the module's life, and with it the derived class S, before Native is
    // taken out of the table.
    const DeclaredModule module = DeclareModuleSource("class S : Native { override void g() { } }");
    EXPECT_TRUE(module.scope->diagnostics.empty());
    EXPECT_EQ(native.functions[0]->vtableIndex, 1);
    EXPECT_EQ(native.functions[1]->vtableIndex, 2);
    EXPECT_EQ(native.functions[1]->Code().nativeEntry, reinterpret_cast<void*>(&NativeG));
    // The destructor's slot counts although it stays empty: 1 + 2 methods = 3.
    EXPECT_EQ(native.slotCount, 3);
    // The descriptor's first word is our table, past its first word: slot 0
    // (no destructor), then the methods' entries.
    ASSERT_TRUE(native.typeRecord);
    void* const* table = *static_cast<void* const* const*>(native.typeRecord);
    EXPECT_EQ(table[0], nullptr);
    EXPECT_EQ(table[1], reinterpret_cast<void*>(&NativeF));
    EXPECT_EQ(table[2], reinterpret_cast<void*>(&NativeG));
    // The word before slot 0 names the table's type record.
    ASSERT_EQ(native.Extras().vtableLocators.size(), 1u);
    EXPECT_EQ(table[-1], native.Extras().vtableLocators[0]);
    const auto* record = static_cast<const VTableRecord*>(table[-1]);
    EXPECT_EQ(record->index, 0u);
    EXPECT_EQ(record->offset, 0u);
    EXPECT_EQ(record->owner, &native);
    EXPECT_EQ(record->descriptor, native.typeRecord);
    ASSERT_EQ(record->hierarchy, native.hierarchyRecord);
    EXPECT_EQ(record->hierarchy->attributes, 1u);
    // Native has no base, so its hierarchy lists only itself.
    ASSERT_EQ(record->hierarchy->entryCount, 1u);
    EXPECT_EQ(static_cast<BaseClassEntry**>(*record->hierarchy->entries)[0]->descriptor, native.typeRecord);
    const ClassDef& s = ClassOf(module, "S");
    // g is overridden in place at slot 2, and S adds nothing, so the count stays at 3.
    EXPECT_EQ(s.functions[0]->vtableIndex, 2);
    EXPECT_EQ(s.slotCount, 3);
    // Read as an array of words, the descriptor holds the table pointer at index 0 and the class
    // name at index 2.
    EXPECT_EQ(std::string(static_cast<const char* const*>(s.typeRecord)[2]), "S");
  }
  // Later tests share this table and would otherwise find a pointer to an object that no longer
  // exists.
  GlobalClassTable().Erase("Native");
}

// The class chain to the root, then the interfaces; one table record per
// table, the interface's at its offset. A second build adds nothing.
TEST(OsselDeclarations, TypeRecordsListTheChainThenTheInterfaces) {
  DeclaredModule module =
      DeclareModuleSource("interface I { void f(); }\nclass A { }\nclass B : A { }\nclass K : B, I { void f() { } }");
  ASSERT_TRUE(module.scope->diagnostics.empty());
  // The records are built from a fully resolved module, so the bodies are resolved and the
  // diagnostics checked again before BuildTypeInfo.
  ResolveModuleBodies(module);
  ASSERT_TRUE(module.scope->diagnostics.empty());
  ClassDef& k = ClassOf(module, "K");
  EXPECT_TRUE(k.Extras().vtableLocators.empty());  // script classes: at generation
  BuildTypeInfo(k);
  BuildTypeInfo(k);
  // One table for the class chain and one for I. Two builds that each added their records would
  // give 4.
  ASSERT_EQ(k.Extras().vtableLocators.size(), 2u);
  ASSERT_EQ(k.Extras().interfaceOffsets.size(), 1u);
  const auto* main = static_cast<const VTableRecord*>(k.Extras().vtableLocators[0]);
  const auto* iface = static_cast<const VTableRecord*>(k.Extras().vtableLocators[1]);
  EXPECT_EQ(main->index, 0u);
  EXPECT_EQ(main->offset, 0u);
  EXPECT_EQ(iface->index, 1u);
  EXPECT_EQ(iface->offset, static_cast<uint32_t>(k.Extras().interfaceOffsets[0]));
  // The main table sits at offset 0, so the interface needs a place of its own further into the
  // object.
  EXPECT_NE(iface->offset, 0u);
  EXPECT_EQ(iface->descriptor, k.typeRecord);
  EXPECT_EQ(iface->hierarchy, k.hierarchyRecord);
  const auto* hierarchy = static_cast<const ClassHierarchy*>(k.hierarchyRecord);
  ASSERT_EQ(hierarchy->entryCount, 5u);
  BaseClassEntry* const* entries = static_cast<BaseClassEntry* const*>(*hierarchy->entries);
  const char* const names[] = {"K", "B", "A", "object", "I"};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(entries[i]->descriptor) << i;
    EXPECT_STREQ(entries[i]->descriptor->name, names[i]);
    // The value follows the part of the list, not the depth: the four classes of the chain each
    // hold 1, the interface holds 0.
    EXPECT_EQ(entries[i]->containedBases, i < 4 ? 1u : 0u);
    EXPECT_EQ(entries[i]->memberOffset, i < 4 ? 0 : k.Extras().interfaceOffsets[0]);
    EXPECT_EQ(entries[i]->virtualBaseOffset, -1);
  }
}

}  // namespace
