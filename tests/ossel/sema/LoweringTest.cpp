// Lambdas and coroutines as the resolution lowers them: closure classes
// with their fields, constructor and forwarding "Call", plain functions,
// shared classes of method bindings, and state machines whose `Resume`
// bodies are compared with the golden texts in tests/fixtures/ossel/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/ast/WrittenForm.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/ProgramTables.h"
#include "tests/ossel/sema/CheckToolSupport.h"

namespace {

// Declares the source first and resolves its bodies second, since bodies can only be resolved on a
// declared module. The tests look for closure classes and state machines after this step. Errors
// stay in the module's scope and stop nothing here, so a test has to ask Reports for them.
DeclaredModule Resolved(const std::string& source) {
  DeclaredModule module = DeclareModuleSource(source);
  ResolveModuleBodies(module);
  return module;
}

// Each diagnostic adds its message and a newline, so an empty string proves there were none at
// all, not merely none with text.
std::string Reports(const DeclaredModule& module) {
  std::string text;
  for (const Diagnostic& diagnostic : module.scope->diagnostics) text += diagnostic.message() + "\n";
  return text;
}

// The classes of the scope whose names begin with the prefix, in table order.
std::vector<ClassDef*> ClassesNamed(const DeclaredModule& module, std::string_view prefix) {
  // Holds the pointers found in the scope's table, not copies. Matching is by prefix alone, so a
  // class written in the source counts too if its name fits.
  std::vector<ClassDef*> found;
  module.scope->classes.ForEach([&](std::string_view name, ClassDef* cls) {
    if (name.starts_with(prefix)) found.push_back(cls);
  });
  return found;
}

// Returns the first function of that name, or null. Overloads are not told apart, and only the
// class's own function list is searched: constructors are kept elsewhere, under `constructors`.
FunctionDef* Method(const ClassDef& cls, std::string_view name) {
  for (const auto& function : cls.functions) {
    if (function && function->name == name) return function.get();
  }
  return nullptr;
}

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that can't
// be opened yields an empty string, which then shows up as a mismatch in the calling test.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/ossel/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kClosureProgram =
    "class K {\n"
    "  void g(int a) { }\n"
    "  void h(FuncPtr<int,void> p) { }\n"
    "  void f() {\n"
    "    var a = 1;\n"
    "    var c = [a, this] () { g(a); };\n"
    "  }\n"
    "}\n";

// Follows one lambda through both lowerings. Stored in a variable it needs an object to carry its
// captures, hence a class; passed where a FuncPtr is expected it stays a function node and no
// class may appear.
TEST(OsselClosures, ACapturingLambdaBecomesAClosureClass) {
  EXPECT_EQ(RunOsselCheck("", kClosureProgram), "");
  DeclaredModule module = Resolved(kClosureProgram);
  EXPECT_EQ(Reports(module), "");
  const std::vector<ClassDef*> closures = ClassesNamed(module, "ScopeNode");
  ASSERT_EQ(closures.size(), 1u);
  const ClassDef& cls = *closures[0];
  // Fields follow the capture list `[a, this]` in order. The captured `this` is stored as `_this`,
  // which keeps it apart from the closure's own `this`.
  ASSERT_EQ(cls.variables.size(), 2u);
  EXPECT_EQ(cls.variables[0]->name, "a");
  EXPECT_EQ(cls.variables[0]->GetType().GetName(false), "int");
  EXPECT_EQ(cls.variables[1]->name, "_this");
  EXPECT_EQ(cls.variables[1]->GetType().GetName(false), "K");
  ASSERT_TRUE(cls.constructors);
  ASSERT_EQ(cls.constructors->functions.size(), 1u);
  const FunctionDef& constructor = *cls.constructors->functions[0];
  std::vector<std::string> parameters;
  for (const auto& param : constructor.params) parameters.push_back(param->name);
  // The implicit `this` is listed as an ordinary first parameter, so two captures give three
  // parameters.
  EXPECT_EQ(parameters, (std::vector<std::string>{"this", "a", "_this"}));
  EXPECT_EQ(constructor.body->PrintSource(0), "this.a = a;\nthis._this = _this;\n");
  const FunctionDef* call = Method(cls, "Call");
  ASSERT_TRUE(call);
  // Virtual without being an override: `Call` is introduced by the closure class itself.
  EXPECT_TRUE(call->isVirtual);
  EXPECT_FALSE(call->isOverride);
  ASSERT_EQ(call->body->kind, ENodeKind::BlockNode);
  // The body of `Call` must be one return statement wrapping a call, even though the lambda yields
  // nothing. The kinds are asserted before each static_cast because the casts themselves check
  // nothing.
  const NodeList<>& statements = static_cast<BlockNode&>(*call->body).statements;
  ASSERT_EQ(statements.size(), 1u);
  ASSERT_EQ(statements[0]->kind, ENodeKind::ReturnNode);
  const INode* forwarded = static_cast<ReturnNode&>(*statements[0]).value.get();
  ASSERT_TRUE(forwarded && forwarded->kind == ENodeKind::FunctionCallNode);
  const auto& forward = static_cast<const FunctionCallNode&>(*forwarded);
  ASSERT_TRUE(forward.callee && forward.callee->kind == ENodeKind::FunctionNode);
  const auto& implementation = static_cast<const FunctionNode&>(*forward.callee);
  // The lambda's code lives in a plain function that receives the captures as arguments, not
  // through the closure object.
  EXPECT_TRUE(implementation.isPlain);
  EXPECT_EQ(implementation.type.kind, ETypeKind::FuncPtr);
  // The lambda has no parameters of its own, so the two arguments are just the captures, read from
  // the fields in field order.
  ASSERT_EQ(forward.args.size(), 2u);
  EXPECT_EQ(forward.args[0]->PrintSource(0), "this.a");
  EXPECT_EQ(forward.args[1]->PrintSource(0), "this._this");
  EXPECT_EQ(call->signature.GetName(false), "MemFuncPtr<" + cls.name + ",void>");

  // The same lambda where a function pointer is expected: a plain function.
  const std::string plain =
      std::string(kClosureProgram)
          .replace(std::string(kClosureProgram).find("var c = "), std::string("var c = [a, this] () { g(a); };").size(),
                   "h([a, this] (int x) { g(a); });");
  // The replacement above finds the start of the declaration of `c` and swaps out the whole
  // statement, so `f` now reads `var a = 1; h([a, this] (int x) { g(a); });`. The lambda gains an
  // int parameter to fit `FuncPtr<int,void>`.
  DeclaredModule direct = Resolved(plain);
  EXPECT_EQ(Reports(direct), "");
  EXPECT_TRUE(ClassesNamed(direct, "ScopeNode").empty());
  const NodeList<>& body =
      static_cast<BlockNode&>(*Method(*direct.scope->classes.Lookup("K")[0], "f")->body).statements;
  // Statement 0 is the declaration of `a`; statement 1 is the call of `h`, whose first argument is
  // the lambda.
  ASSERT_EQ(body.size(), 2u);
  const auto& passed = static_cast<FunctionCallNode&>(*body[1]);
  ASSERT_EQ(passed.args[0]->kind, ENodeKind::FunctionNode);
  const auto& lambda = static_cast<FunctionNode&>(*passed.args[0]);
  EXPECT_EQ(lambda.type.kind, ETypeKind::FuncPtr);
  EXPECT_EQ(lambda.type.GetName(false), "FuncPtr<int,void>");
  EXPECT_FALSE(lambda.closureClass);
}

// One program and the exact report text expected for it, empty when the program must pass. Lines
// count from 1 and columns from 0: in the first lambda case, `x` follows four spaces and the eight
// characters of `var c = `, giving 3:12.
struct LoweringCase {
  const char* source;
  const char* expected;
};

// Reports of lambdas, through the checking tool (positions and texts exact).
const LoweringCase kLambdaReports[] = {
    {"class K {\n  void f() {\n    var c = x => x * 2;\n  }\n}", "3:12 Can't resolve type of param from context\n"},
    {"class K {\n  void f() {\n    var r = (bool b) { if b { return 1; }\n      return \"s\"; };\n  }\n}",
     "4:6 unexpected type string, expected int\n"},
    {"class K {\n  void f() {\n    Func<int,int> d = x => x * 2;\n  }\n}", ""},
    {"class K {\n  void f() {\n    var n = 1;\n    var c = [m] () => n;\n  }\n}",
     "4:12 Could not resolve m for capturing\n"},
};

TEST(OsselClosures, ReportsOfLambdas) {
  for (const LoweringCase& test : kLambdaReports) EXPECT_EQ(RunOsselCheck("", test.source), test.expected) << test.source;
}

TEST(OsselClosures, ClassesOfClosuresAndMethodBindings) {
  // Two closures of one function: two classes.
  DeclaredModule two = Resolved("class K {\n  void f() {\n    var e = () => 1;\n    var d = () => 2;\n  }\n}");
  EXPECT_EQ(Reports(two), "");
  const std::vector<ClassDef*> pair = ClassesNamed(two, "ScopeNode");
  ASSERT_EQ(pair.size(), 2u);
  // Names must differ because both classes live in the same scope's table.
  EXPECT_NE(pair[0]->name, pair[1]->name);
  // The last argument of the signature is the result type, here inferred from `() => 1`.
  EXPECT_EQ(Method(*pair[0], "Call")->signature.arguments.back().GetName(false), "int");

  // References to one void method share a class; a method with a result
  // gets its own.
  DeclaredModule bound = Resolved(
      "class A { void m(int x) { } int n(int x) { return x; } }\n"
      "class K {\n"
      "  void take(Func<int,void> f) { }\n"
      "  void take2(Func<int,int> f) { }\n"
      "  void f(A a) { take(a.m); take(a.m); take2(a.n); Func<int,void> q = a.m; }\n"
      "}\n");
  EXPECT_EQ(Reports(bound), "");
  const std::vector<ClassDef*> made = ClassesNamed(bound, "ScopeNode");
  // `a.m` is referenced three times, twice as an argument and once as an initializer, and yields
  // one class; `a.n` yields the other.
  ASSERT_EQ(made.size(), 2u);
  for (const ClassDef* cls : made) EXPECT_FALSE(GlobalClassTable().Lookup(cls->name)) << cls->name;
  // The shared class has a predictable name, the prefix followed by class and method, so it can be
  // looked up directly.
  const ClassDef* shared = *bound.scope->classes.Lookup("ScopeNodeA_m");
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->variables.size(), 1u);
  EXPECT_EQ(shared->variables[0]->name, "a");
  // The one field holds the receiver, and its mode must be weak.
  EXPECT_EQ(shared->variables[0]->refMode, bpCapture::kWeak);
  EXPECT_EQ(Method(*shared, "Call")->params.size(), 2u);
  EXPECT_EQ(Method(*shared, "Call")->params[1]->name, "_arg1");
}

// The lowered coroutines, with their Resume bodies printed.
const char* const kCoroutines =
    "class K {\n"
    "  int g(int a) { return a; }\n"
    "  Coroutine<int> gen() { yield return 1; yield return 2; }\n"
    "  void frame(int p) { var before = 1; NextFrame(); var after = before + p; g(after); }\n"
    "  CoroutineVoid wait(bool b) { if b { NextFrame(); } else { g(1); } g(2); }\n"
    "  Coroutine<int> loop(int n) {\n"
    "    var i = 0;\n"
    "    while i < n {\n"
    "      switch i { case 3: break; case 4: yield return i; }\n"
    "      for (var k = 0; k < 2; k++) { if k == 1 { break; } g(k); }\n"
    "      switch i { case 5: g(i); break; }\n"
    "      i = i + 1;\n"
    "    }\n"
    "  }\n"
    "}\n";

// Finds the state machine through the lowered function's code record, not by name. The function
// must belong to class K. A missing machine is recorded as a failure but does not stop the test,
// and the result is then null.
ClassDef* MachineOf(const DeclaredModule& module, const char* function) {
  FunctionDef* lowered = Method(**module.scope->classes.Lookup("K"), function);
  EXPECT_TRUE(lowered && lowered->Code().coroutine) << function;
  return lowered ? static_cast<ClassDef*>(lowered->Code().coroutine) : nullptr;
}

// The placeholder "(none)" stands in when the machine, its `Resume` or the body is absent, so the
// golden comparison fails with readable text and no null is followed.
std::string ResumeText(const DeclaredModule& module, const char* function) {
  ClassDef* machine = MachineOf(module, function);
  FunctionDef* resume = machine ? Method(*machine, "Resume") : nullptr;
  return resume && resume->body ? resume->body->PrintSource(0) : "(none)";
}

// The four functions cover yields in sequence, a wait between two locals, a wait in only one
// branch of an `if`, and a yield within a `switch` inside a `while`, beside loops and breaks that
// hold no state point.
TEST(OsselCoroutines, ResumeBodiesMatchTheGoldenTexts) {
  DeclaredModule module = Resolved(kCoroutines);
  EXPECT_EQ(Reports(module), "");
  for (const char* function : {"gen", "frame", "wait", "loop"}) {
    const std::string text = ResumeText(module, function);
    // The file name comes from the function, so `gen` is compared with resume_gen.txt. On a
    // mismatch the whole printed body is shown.
    EXPECT_EQ(text, Fixture(std::string("resume_") + function + ".txt")) << function << ":\n" << text;
  }
}

TEST(OsselCoroutines, MachinesHoldTheStateParametersAndLocals) {
  DeclaredModule module = Resolved(kCoroutines);
  // Made by this analysis, the classes stay in its scope's table.
  for (const char* function : {"gen", "frame", "wait", "loop"}) {
    EXPECT_FALSE(GlobalClassTable().Lookup(MachineOf(module, function)->name)) << function;
  }
  const ClassDef& generator = *MachineOf(module, "gen");
  EXPECT_TRUE(std::string_view(generator.name).starts_with("StateMachine"));
  ASSERT_TRUE(generator.baseClass);
  EXPECT_EQ(generator.baseClass->name, "Coroutine<int>");
  const FunctionDef& resume = *Method(generator, "Resume");
  EXPECT_TRUE(resume.isOverride);
  // The generator's `Resume` returns a bool, while that of the void function `frame`, checked
  // below, returns nothing.
  EXPECT_EQ(resume.returnType.kind, ETypeKind::Bool);

  const ClassDef& frame = *MachineOf(module, "frame");
  std::vector<std::string> fields;
  for (const auto& variable : frame.variables) fields.push_back(variable->name);
  // State comes first, then the receiver, parameters and locals in order of declaration. `after`
  // is declared and used only past the wait, yet it becomes a field too.
  EXPECT_EQ(fields, (std::vector<std::string>{"__state", "__this", "__p", "__before", "__after"}));
  EXPECT_TRUE(Method(frame, "Resume")->isVirtual);
  EXPECT_EQ(Method(frame, "Resume")->returnType.kind, ETypeKind::Void);
  // The function itself now starts its machine with copies of the parameters.
  FunctionDef& started = *Method(**module.scope->classes.Lookup("K"), "frame");
  EXPECT_EQ(started.body->PrintSource(0), "new " + frame.name + "(){ ...}.Resume();\n");
  // The printed form shortens the initializers to `...`, so they are checked on the nodes: the
  // call's callee is a member access whose receiver is the `new` expression.
  const auto& start = static_cast<FunctionCallNode&>(*static_cast<BlockNode&>(*started.body).statements[0]);
  const auto& creation = static_cast<NewNode&>(*static_cast<IndexNode&>(*start.callee).receiver);
  // Only the receiver and the parameter are passed in. The other three of the five fields,
  // `__state`, `__before` and `__after`, get no initializer here.
  ASSERT_EQ(creation.initializers.size(), 2u);
  EXPECT_EQ(creation.initializers[0].name, "__this");
  EXPECT_EQ(creation.initializers[1].name, "__p");
  EXPECT_EQ(WrittenInitializerValue(creation.initializers[1])->PrintSource(0), "p");
  FunctionDef& generated = *Method(**module.scope->classes.Lookup("K"), "gen");
  // Unlike `frame`, the generator hands its machine to the caller without calling `Resume`.
  EXPECT_EQ(generated.body->PrintSource(0), "return new " + generator.name + "(){ ...};\n");
  // The stored form keeps the body as written.
  ASSERT_TRUE(generated.writtenBody);
  const NodeList<>& written = static_cast<BlockNode&>(*generated.writtenBody).statements;
  ASSERT_EQ(written.size(), 2u);
  EXPECT_TRUE(static_cast<ReturnNode&>(*written[1]).isYield);
  // Printing leaves out the word `yield`, which is why the flag is checked separately above.
  EXPECT_EQ(written[1]->PrintSource(0), "return 2");
}

// Later tests pick entries 2 and 3 by index, so a new case belongs at the end.
const LoweringCase kCoroutineReports[] = {
    {"class K {\n  Coroutine<int> f() {\n    for x in [1] { yield return x; }\n  }\n}",
     "3:4 foreach cannot be used with states inside\n"},
    {"class K {\n  CoroutineVoid f() {\n    NextFrame();\n    return 1;\n  }\n}",
     "4:4 unexpected type int, expected void\n"},
    {"class StateMachineOwn {\n  void f() {\n    NextFrame();\n  }\n}", ""},
    {"class K {\n  Coroutine<int> f() {\n    yield return 1;\n    yield return 2;\n    yield return 3;\n  }\n}", ""},
    {"class K {\n  Coroutine<int> f() {\n    yield return \"s\";\n  }\n}",
     "3:4 unexpected type string, expected int\n"},
};

TEST(OsselCoroutines, ReportsOfCoroutines) {
  for (const LoweringCase& test : kCoroutineReports)
    EXPECT_EQ(RunOsselCheck("", test.source), test.expected) << test.source;
  // A state point inside a lambda makes no state machine of the function
  // (nor of the closure's "Call").
  DeclaredModule inLambda = Resolved("class K {\n  void f() {\n    var c = () => { NextFrame(); };\n  }\n}");
  EXPECT_EQ(Reports(inLambda), "");
  EXPECT_TRUE(ClassesNamed(inLambda, "StateMachine").empty());
  // A class named like a state machine keeps its function as written.
  DeclaredModule own = Resolved(kCoroutineReports[2].source);
  // The prefix also matches the class written in the source, so a count of one means no machine
  // was added beside it.
  EXPECT_TRUE(ClassesNamed(own, "StateMachine").size() == 1u);
  EXPECT_FALSE(Method(**own.scope->classes.Lookup("StateMachineOwn"), "f")->Code().coroutine);
}

// Although the lowered body returns a state machine object, the listed type must still show
// `Coroutine<int>`.
TEST(OsselCoroutines, TheTypesOfACoroutineAreItsDeclaredOnes) {
  EXPECT_EQ(RunOsselCheck("--types ", kCoroutineReports[3].source), "K.f: MemFuncPtr<K,Coroutine<int>>\n");
}

}  // namespace
