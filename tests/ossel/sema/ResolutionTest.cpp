// Resolution of module sources: the reports of the checking tool over
// function bodies, the locals it types, class layouts, the rewrites
// resolution makes in the tree, overload choice, and trees with missing
// children.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/OsselLangInterface.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/Resolution.h"
#include "tests/ossel/sema/CheckToolSupport.h"

namespace {

struct ResolutionCase {
  const char* source;
  const char* expected;
};

// The programs of the checking tool: each through the library and through
// the tool itself, compared line by line.
const ResolutionCase kBodyReports[] = {
    {"class K {\n  int f(bool b) {\n    if b { return 1; }\n  }\n}", "2:2 must return something\n"},
    {"class K {\n  int f(bool b) {\n    if b { return 1; } else { return 2; }\n  }\n}", ""},
    {"class Coroutine { }\nclass K {\n  Coroutine f(bool b) {\n    if b { return null; }\n  }\n}", ""},
    {"class K {\n  void f(int x) { x = 1; }\n}", "2:18 arg cannot be converted to ref\n"},
    {"class K {\n  void f(ref int x) { x = 1; }\n}", ""},
    {"class K {\n  void f() {\n    var x = 1;\n    x;\n  }\n}", "4:4 statement is not executable\n"},
    {"class K {\n  void f() {\n    var n = 1;\n    n();\n  }\n}", "4:4 can't call on left node\n"},
    {"class K {\n  void f() {\n    break;\n  }\n}", "3:4 Can't break anything\n"},
    {"class K {\n  void g(int a, int b) { }\n  void f() { g(1); }\n}",
     "3:13 parameter count mismatch, expected 3, got 1\n"},
    {"class A { }\nclass K {\n  void f() { A(); }\n}", "3:13 refcount type must be instantiated with new\n"},
    {"class K {\n  void f(float v) {\n    switch v { case 1: return; }\n  }\n}", "3:11 can't switch on type float\n"},
    {"class K {\n  void f() {\n    var a = [];\n  }\n}", "3:12 can't infer type of empty array\n"},
    {"class A { int f() { return 1; } }\nclass K {\n  void g(A a) {\n    a?.f();\n  }\n}",
     "4:4 optional chaining does currently only work with void functions\n"},

    {"class A { static int n; }\nclass K {\n  int g(A a) {\n    return a.n;\n  }\n}",
     "4:11 var is static, cannot be accessed with object\n"},
};

// More reports, through the library only.
const ResolutionCase kMoreBodyReports[] = {
    {"class A { void f() { } }\nclass K {\n  void g(A a) {\n    a?.f();\n  }\n}", ""},
    // A name that is a local and a member is the local; inside a lambda an
    // outer local is not seen.
    {"class K {\n  string n;\n  int f() {\n    var n = 1;\n    return n;\n  }\n}", ""},
    {"class K {\n  void f() {\n    var n = 1;\n    var g = () => n;\n  }\n}", "4:18 Can't resolve n\n"},
    {"class K {\n  void f(int a) {\n    while a { }\n  }\n}", "3:10 unexpected type int, expected bool\n"},
    {"class K {\n  void f(int[] a) {\n    a.Len = 3;\n  }\n}", "3:4 value is not changable\n"},
    {"class K {\n  void f(int[] a) {\n    a[0] = 3;\n  }\n}", ""},
    {"class K {\n  int f(int x) {\n    return x ?? 1;\n  }\n}", "3:16 unexpected type object, expected int\n"},
    {"class B { virtual void f() { } }\nclass D : B {\n  void f() { }\n}", "3:2 override is missing\n"},
    {"class B { void f() { } }\nclass D : B {\n  override void f() { }\n}", "3:2 no function found to override\n"},
    {"interface I { void f(); }\nclass K : I {\n  void f(int a) { }\n}", "2:0 needs to override f from I\n"},
    // A lambda given to a generic function over an array takes the element
    // type as its parameter's; without the receiver's type it has none.
    {"extension Array {\n  static void each<T>(T[] a, Func<T, void> f) { }\n}\n"
     "class K {\n  void g(string s) { }\n  void f(int[] xs) {\n    xs.each([this] x => g(x));\n  }\n}",
     "7:26 unexpected type int, expected string\n"},
    {"extension Array {\n  static void each<T>(T[] a, Func<T, void> f) { }\n}\n"
     "class K {\n  void g(int n) { }\n  void f(int[] xs) {\n    xs.each([this] x => g(x));\n  }\n}",
     ""},
};

TEST(OsselResolution, ReportsOfFunctionBodies) {
  const auto check = [](const auto& table) {
    for (const ResolutionCase& test : table) {
      EXPECT_EQ(CheckModuleSource(test.source, false).text, test.expected) << test.source;
    }
  };
  check(kBodyReports);
  check(kMoreBodyReports);
}

TEST(OsselResolution, TheCheckingToolPrintsTheSameLines) {
  for (const ResolutionCase& test : kBodyReports) EXPECT_EQ(RunOsselCheck("", test.source), test.expected) << test.source;
}

ClassDef& ResolvedClassOf(const DeclaredModule& module, const char* name) {
  ClassDef* const* found = module.scope->classes.Lookup(name);
  EXPECT_TRUE(found) << name;
  return **found;
}

DeclaredModule Resolved(const char* source) {
  DeclaredModule module = DeclareModuleSource(source);
  ResolveModuleBodies(module);
  return module;
}

// The statements of a class's first function with that name.
const NodeList<>& BodyOf(const DeclaredModule& module, const char* cls, const char* function) {
  for (const auto& candidate : ResolvedClassOf(module, cls).functions) {
    if (candidate->name == function && candidate->body && candidate->body->kind == ENodeKind::BlockNode) {
      return static_cast<BlockNode&>(*candidate->body).statements;
    }
  }
  static const NodeList<> none;
  ADD_FAILURE() << cls << "." << function;
  return none;
}

bpType ClassTypeOf(const ClassDef& cls) {
  bpType type = bpType::ObjectType(cls.name, 0);
  type.classDef = const_cast<ClassDef*>(&cls);
  return type;
}

std::string Printed(const std::unique_ptr<INode>& node) { return node ? node->PrintSource(0) : "(none)"; }

TEST(OsselResolution, TypesOfLocals) {
  const char* prelude =
      "class Base { void print(string s) { } }\n"
      "class List<T> { T[] items; T Index(int i) { return items[i]; } int Len() { return items.Len; } "
      "void add(T v) { } }\n"
      "class Actor0 : Base {\n"
      "  int step(int x, ref List<int> out) {\n"
      "    var total = 0;\n"
      "    for item in out { print(\"item ${item|N2}\"); }\n"
      "    var f = (int a) => a + 1;\n"
      "    var g = [1, 2, 3];\n"
      "    var h = [\"a\": 1, \"b\": 2];\n"
      "    out.add(total);\n"
      "    return total;\n"
      "  }\n"
      "}\n";
  const std::string report = CheckModuleSource(prelude, true).text;
  for (const char* line : {"Actor0.step.total: int\n", "Actor0.step.item: int\n", "Actor0.step.f: Func<int,int>\n",
                           "Actor0.step.g: int[]\n", "Actor0.step.h: Map<string,int>\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  }
  EXPECT_EQ(report.find("Actor0."), 0u) << "no diagnostics expected:\n" << report;
}

// The accesses of one analysis that resolve to the same type share one copy,
// and the tree keeps reading it once the analysis' scope is gone.
TEST(OsselResolution, ResolvedTypesAreSharedAndOutliveTheScope) {
  DeclaredModule module = Resolved(
      "class K {\n  int a = 0;\n  string s = \"\";\n"
      "  void f() { a = 1; s = \"x\"; a = 2; s = \"y\"; }\n}\n");
  std::vector<IndexNode*> accesses;
  WalkCallback collect = [&](INode*, INode& node) {
    // A bare member name resolves through the access that replaced it.
    if (node.kind == ENodeKind::VarNode && static_cast<VarNode&>(node).Rewrite()) {
      accesses.push_back(static_cast<VarNode&>(node).Rewrite());
    }
  };
  for (const auto& statement : BodyOf(module, "K", "f")) statement->Walk(nullptr, collect);
  ASSERT_EQ(accesses.size(), 4u);
  EXPECT_TRUE(accesses[0]->accessType.SameCopyAs(accesses[2]->accessType));
  EXPECT_TRUE(accesses[1]->accessType.SameCopyAs(accesses[3]->accessType));
  EXPECT_FALSE(accesses[0]->accessType.SameCopyAs(accesses[1]->accessType));
  module.scope.reset();
  for (size_t i = 0; i < accesses.size(); ++i) {
    EXPECT_EQ(accesses[i]->GetType().kind, i % 2 ? ETypeKind::String : ETypeKind::Int) << i;
  }
}

// A call of a member access keeps its callee's type in the node, with no
// record of the rarer results; a call of a bare member name keeps the name
// as written in one. Calls of one function share the type's copy, and
// their results read on once the scope is gone.
TEST(OsselResolution, CallsKeepTheirCalleeTypeWithoutARecord) {
  DeclaredModule module = Resolved(
      "class K {\n  string g(int a) { return \"\"; }\n"
      "  void f() { var x = this.g(1); var y = this.g(2); var z = g(3); }\n}\n");
  std::vector<FunctionCallNode*> calls;
  WalkCallback collect = [&](INode*, INode& node) {
    if (node.kind == ENodeKind::FunctionCallNode) calls.push_back(static_cast<FunctionCallNode*>(&node));
  };
  for (const auto& statement : BodyOf(module, "K", "f")) statement->Walk(nullptr, collect);
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]->resolution != nullptr, i == 2) << i;
    EXPECT_FALSE(calls[i]->CalleeTypeOf().IsEmpty()) << i;
    EXPECT_TRUE(calls[i]->calleeType.SameCopyAs(calls[0]->calleeType)) << i;
  }
  ASSERT_TRUE(calls[2]->Resolution().writtenCallee);
  EXPECT_EQ(calls[2]->Resolution().writtenCallee->kind, ENodeKind::VarNode);
  module.scope.reset();
  for (FunctionCallNode* call : calls) EXPECT_EQ(call->GetType().kind, ETypeKind::String);
}

TEST(OsselResolution, ObjectLayouts) {
  const DeclaredModule module = Resolved(
      "class B { long a; long b; long c; }\ninterface I { void f(); }\n"
      "class D : B, I { int x; void f() { } }\n"
      "struct S { int i; double d; }\nclass E { }\nclass F : E { }\nclass G { static int n; }\nclass H : G { }");
  ASSERT_TRUE(module.scope->diagnostics.empty()) << module.scope->diagnostics.front().message();
  EXPECT_EQ(ResolvedClassOf(module, "B").instanceSize, 40);
  const ClassDef& d = ResolvedClassOf(module, "D");
  ASSERT_EQ(d.Extras().interfaceOffsets.size(), 1u);
  EXPECT_EQ(d.Extras().interfaceOffsets[0], 40);
  EXPECT_EQ(d.variables[0]->index, 48);
  EXPECT_EQ(d.instanceSize, 52);
  ASSERT_EQ(d.Extras().interfaceTables.size(), 1u);
  ASSERT_EQ(d.Extras().interfaceTables[0].size(), 1u);
  EXPECT_EQ(d.Extras().interfaceTables[0][0], d.functions[0].get());
  // Classes without interfaces, elements, value routines or statics get no
  // record of the rarer fields; a class derived from one of them neither,
  // nor one derived from a class that has a record for its statics (G) or
  // for its native tables ("object").
  for (const char* name : {"B", "E", "F", "H"}) EXPECT_FALSE(ResolvedClassOf(module, name).extras) << name;
  const ClassDef& s = ResolvedClassOf(module, "S");
  EXPECT_EQ(s.valueSize, 12);
  EXPECT_EQ(s.variables[0]->index, 0);
  EXPECT_EQ(s.variables[1]->index, 4);
  EXPECT_EQ(ResolvedClassOf(module, "E").instanceSize, 16);
  EXPECT_EQ(ResolvedClassOf(module, "F").instanceSize, 16);
  ClassDef* const* object = GlobalClassTable().Lookup("object");
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)->instanceSize, 16);
  EXPECT_TRUE((*object)->extras);  // its table of entry points
  const ClassDef& g = ResolvedClassOf(module, "G");
  EXPECT_EQ(g.staticSize, 4);
  ASSERT_TRUE(g.staticConstructor && g.staticDestructor);
  EXPECT_TRUE(g.staticConstructor->resolving && g.staticDestructor->resolving);
  ASSERT_TRUE(g.Extras().staticData);
  EXPECT_EQ(g.variables[0]->staticAddress, g.Extras().staticData.get());
}

// A property whose accessors are generated already is left as it stands.
TEST(OsselResolution, GeneratedPropertiesAreSkipped) {
  for (const bool generated : {false, true}) {
    DeclaredModule module = DeclareModuleSource("class K {\n  int p { get { return \"x\"; } }\n}");
    ASSERT_TRUE(module.scope->diagnostics.empty());
    ClassDef& k = ResolvedClassOf(module, "K");
    ASSERT_EQ(k.properties.size(), 1u);
    k.properties[0]->generated = generated ? 1 : 0;
    ResolveModuleBodies(module);
    EXPECT_EQ(module.scope->diagnostics.empty(), generated);
  }
}

TEST(OsselResolution, VirtualMethodListsFollowTheSlots) {
  const DeclaredModule module = Resolved(
      "class B { virtual void f() { } virtual void g() { } }\n"
      "class D : B { override void g() { } virtual void h() { } }");
  ASSERT_TRUE(module.scope->diagnostics.empty()) << module.scope->diagnostics.front().message();
  const ClassDef& b = ResolvedClassOf(module, "B");
  const ClassDef& d = ResolvedClassOf(module, "D");
  ASSERT_EQ(d.vtable.size(), 4u);
  EXPECT_EQ(d.vtable[0], d.destructor.get());
  EXPECT_EQ(d.vtable[1], b.functions[0].get());
  EXPECT_EQ(d.vtable[2], d.functions[0].get());
  EXPECT_EQ(d.vtable[3], d.functions[1].get());
}

// Resolution gives script functions no code record: only a native entry,
// a coroutine, linking or a constructor's implicit base call make one.
TEST(OsselResolution, ScriptFunctionsKeepNoCodeRecord) {
  const char* source =
      "class B { B() { } }\n"
      "class K : B {\n  int n;\n  K() { }\n  int f(int a) { var g = (int x) => x + 1; return g(a) + n; }\n"
      "  static void s() { }\n}";
  const DeclaredModule module = Resolved(source);
  EXPECT_EQ(CheckModuleSource(source, false).text, "");
  const ClassDef& k = ResolvedClassOf(module, "K");
  ASSERT_EQ(k.functions.size(), 2u);
  for (const auto& function : k.functions) EXPECT_FALSE(function->code) << function->name.str();
  ASSERT_TRUE(k.constructors && !k.constructors->functions.empty());
  // The written constructor calls the base's own one without a call of its
  // own: that link is the record's.
  const FunctionDef& constructor = *k.constructors->functions[0];
  ASSERT_TRUE(constructor.code);
  EXPECT_EQ(constructor.Code().implicitBaseCall, ResolvedClassOf(module, "B").constructors->functions[0].get());
  EXPECT_EQ(constructor.Code().nativeEntry, nullptr);
}

TEST(OsselResolution, RewritesOfTheTree) {
  const DeclaredModule module = Resolved(
      "struct S { int a; int b; }\n"
      "class K {\n"
      "  int n;\n  static int m;\n"
      "  void f(float v) { }\n  void f(int v) { }\n"
      "  void g() {\n"
      "    n = 1;\n    m = 2;\n    var s = S(1, 2);\n    var t = \"${n}\";\n    var d = default(int);\n    f(3);\n"
      "  }\n"
      "}");
  ASSERT_TRUE(module.scope->diagnostics.empty()) << module.scope->diagnostics.front().message();
  const NodeList<>& body = BodyOf(module, "K", "g");
  ASSERT_EQ(body.size(), 6u);
  EXPECT_EQ(Printed(body[0]), "this.n = 1");
  EXPECT_EQ(Printed(body[1]), "K.m = 2");
  const auto& creation = static_cast<VarDefNode&>(*body[2]).initialValue;
  EXPECT_EQ(Printed(creation), "new S(1, 2)");
  const auto& text = static_cast<VarDefNode&>(*body[3]).initialValue;
  ASSERT_TRUE(text && text->kind == ENodeKind::StringNode);
  ASSERT_EQ(static_cast<StringNode&>(*text).Interpolation().parts.size(), 1u);
  EXPECT_EQ(Printed(static_cast<StringNode&>(*text).Interpolation().parts[0]), "this.n.ToString()");
  const auto& fallback = static_cast<VarDefNode&>(*body[4]).initialValue;
  ASSERT_TRUE(fallback && fallback->kind == ENodeKind::DefaultNode);
  const auto& value = static_cast<DefaultNode&>(*fallback).valueNode;
  ASSERT_TRUE(value && value->kind == ENodeKind::IntNode);
  EXPECT_EQ(static_cast<IntNode&>(*value).value, 0);
  // The call chooses by the arguments' own types: f(int).
  ASSERT_TRUE(body[5]->kind == ENodeKind::FunctionCallNode);
  const auto& call = static_cast<FunctionCallNode&>(*body[5]);
  ASSERT_TRUE(call.callee && call.callee->kind == ENodeKind::IndexNode);
  const INode* chosen = static_cast<IndexNode&>(*call.callee).Member();
  ASSERT_TRUE(chosen && chosen->kind == ENodeKind::FunctionDef);
  EXPECT_EQ(static_cast<const FunctionDef*>(chosen)->params[1]->type.kind, ETypeKind::Int);
  // Choice by argument nodes: the float overload also takes an int literal,
  // and it comes first.
  INode* set = ResolvedClassOf(module, "K").FindMember("f");
  ASSERT_TRUE(set && set->kind == ENodeKind::OverloadNode);
  LocalNode receiver;
  receiver.type = std::make_unique<bpType>(ClassTypeOf(ResolvedClassOf(module, "K")));
  IntNode three(3, kNoSpan);
  const FunctionDef* byArguments = ChooseByArguments(static_cast<OverloadNode&>(*set), {&receiver, &three});
  ASSERT_TRUE(byArguments);
  EXPECT_EQ(byArguments->params[1]->type.kind, ETypeKind::Float);
}

TEST(OsselResolution, CalculatedCaseValues) {
  DeclaredModule module = DeclareModuleSource("class K {\n  void f(int n) {\n    switch n { case 1: return; }\n  }\n}");
  ASSERT_TRUE(module.scope->diagnostics.empty());
  auto& cls = *module.unit->classes[0];
  auto& body = static_cast<BlockNode&>(*cls.functions[0]->body);
  auto& choice = static_cast<SwitchNode&>(*body.statements[0]);
  ASSERT_EQ(choice.caseLabels.size(), 1u);
  // case 1 + 1: (the grammar writes only constants; stored trees may hold more)
  NodeList<> args;
  args.push_back(std::make_unique<IntNode>(1, choice.caseLabels[0][0]->span));
  auto callee =
      std::make_unique<IndexNode>(std::make_unique<IntNode>(1, choice.caseLabels[0][0]->span),
                                  std::make_unique<StringNode>("Add", kNoSpan), choice.caseLabels[0][0]->span, 1);
  const TokenSpan span = choice.caseLabels[0][0]->span;
  choice.caseLabels[0][0] = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span);
  ResolveModuleBodies(module);
  ASSERT_EQ(module.scope->diagnostics.size(), 1u);
  EXPECT_EQ(module.scope->diagnostics[0].message(), "switch value must not be calculated");
}

// Stored trees come from game packages: any required child may be missing.
TEST(OsselResolution, MissingChildrenAreReportedNotFollowed) {
  RegisterCoreTypes();
  std::vector<std::unique_ptr<INode>> nodes;
  nodes.push_back(std::make_unique<BranchNode>());
  nodes.push_back(std::make_unique<WhileNode>());
  nodes.push_back(std::make_unique<ForeachNode>());
  nodes.push_back(std::make_unique<SwitchNode>());
  nodes.push_back(std::make_unique<IndexNode>());
  nodes.push_back(std::make_unique<FunctionCallNode>());
  nodes.push_back(std::make_unique<AssignNode>());
  nodes.push_back(std::make_unique<TernaryNode>());
  nodes.push_back(std::make_unique<OptNode>());
  nodes.push_back(std::make_unique<IsNode>());
  nodes.push_back(std::make_unique<AsNode>());
  nodes.push_back(std::make_unique<NewClassNode>());
  for (const auto& node : nodes) {
    CompileScope scope;
    scope.PushScope(true);
    EXPECT_FALSE(ResolveNode(node.get(), scope)) << NodeKindName(node->kind);
    EXPECT_FALSE(scope.diagnostics.empty()) << NodeKindName(node->kind);
  }
  // A call with a missing argument, an array literal with a missing element.
  CompileScope scope;
  scope.PushScope(true);
  NodeList<> args;
  args.push_back(nullptr);
  FunctionCallNode call(std::make_unique<VarNode>("f", kNoSpan, 0), std::move(args), kNoSpan);
  EXPECT_FALSE(ResolveNode(&call, scope));
  ArrayConstructor array;
  array.elements.push_back(nullptr);
  EXPECT_FALSE(ResolveNode(&array, scope));
  EXPECT_FALSE(ResolveNode(nullptr, scope));
}

TEST(OsselResolution, DeepTreesAreCut) {
  std::string source = "class K {\n  int f(int a) {\n    return ";
  for (int i = 0; i < 3000; ++i) source += "a + ";
  source += "a;\n  }\n}";
  const ModuleCheckReport report = CheckModuleSource(source, false);
  EXPECT_TRUE(report.hasErrors);
  EXPECT_NE(report.text.find("the code is nested too deeply"), std::string::npos) << report.text.substr(0, 300);
}

// A source the check takes over is reported as its view is, in every form
// of the report: errors, warnings, locals' types, the compile report's
// quoted lines, a syntax error.
TEST(OsselResolution, ATakenSourceIsReportedAsItsViewIs) {
  const char* const sources[] = {
      "class K {\n  int f(bool b) {\n    if b { return 1; }\n  }\n}\n",
      "class K {\n  int f(int a) {\n    var b = a;\n    return b;\n  }\n}\n",
      "class K {\n  void f() {\n    break;\n  }\n}\n",
      "class K {\n  int f( { }\n}\n",
  };
  for (const char* source : sources) {
    for (const bool types : {false, true}) {
      for (const bool compileReport : {false, true}) {
        const ModuleCheckReport viewed = CheckModuleSource(source, types, compileReport);
        const ModuleCheckReport taken = CheckModuleSourceTaking(std::string(source), types, compileReport);
        EXPECT_EQ(taken.text, viewed.text) << source << " types " << types << " report " << compileReport;
        EXPECT_EQ(taken.hasErrors, viewed.hasErrors) << source;
      }
    }
  }
  // The cases say something: a quoted line, a local's type.
  EXPECT_NE(
      CheckModuleSourceTaking(sources[0], false, true).text.find("line 2: must return something:\n  int f(bool b) {"),
      std::string::npos);
  EXPECT_NE(CheckModuleSourceTaking(sources[1], true).text.find("K.f.b: int"), std::string::npos);
  // Taken, not copied: the caller's text is gone.
  std::string text = sources[1];
  (void)CheckModuleSourceTaking(std::move(text), true);
  EXPECT_TRUE(text.empty());
}

// The index of variable references is the language service's: its front
// end fills it, a module check leaves it alone.
TEST(OsselResolution, OnlyTheLanguageServiceRecordsVariableReferences) {
  const std::string source = "class K {\n  int f(int a) {\n    var b = a;\n    return b;\n  }\n}\n";
  VariableReferences().Clear();
  const ModuleCheckReport report = CheckModuleSource(source, false);
  EXPECT_FALSE(report.hasErrors) << report.text;
  EXPECT_EQ(VariableReferences().Count(), 0u);
  {
    CompileScope scope;
    LangAnalysis analysis = RunLangFrontEnd(source, scope);
    ASSERT_TRUE(analysis.unit);
    EXPECT_GE(VariableReferences().Count(), 2u);  // a and b as values
  }
  VariableReferences().Clear();
}

TEST(OsselResolution, VariableReferencesByPosition) {
  VariableReferenceIndex index;
  std::vector<std::unique_ptr<VarNode>> names;
  for (int32_t i = 0; i < 200; ++i) {
    names.push_back(std::make_unique<VarNode>("v", kNoSpan, 0));
    index.Insert(i * 7, names.back().get());
  }
  EXPECT_EQ(index.Count(), 200u);
  EXPECT_GT(index.BucketCount(), 31u);
  EXPECT_EQ(index.BucketCount() % 2, 1u);
  for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(index.Find(i * 7), names[static_cast<size_t>(i)].get());
  index.Insert(7, names[0].get());  // a later node at a position replaces the earlier one
  EXPECT_EQ(index.Find(7), names[0].get());
  EXPECT_EQ(index.Count(), 200u);
  EXPECT_EQ(index.Find(3), nullptr);
}

}  // namespace
