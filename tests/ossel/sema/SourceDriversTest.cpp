// The compile pipeline and the source compile drivers: the module
// generation over the generator-factory seam (a recording factory), the
// error report under the source lines, the byte offsets of tokens, and the
// drivers without a code generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CodeTable.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/GeneratorFactory.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/ScriptTraps.h"
#include "ossel/sema/SourceDrivers.h"
#include "tests/ossel/sema/CheckToolSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/RecordingSeams.h"

namespace {

TEST(OsselSourceDrivers, TheReportShowsTheLineAndMarksTheError) {
  const std::string line = "line 1: can't resolve Foo:\nclass K : Foo { }\n#################\n";
  EXPECT_EQ(RunOsselCheck("--report ", "class K : Foo { }"), line + line);
  // Two tabs before the column move the marker by 6 more than the column.
  EXPECT_EQ(RunOsselCheck("--report ", "class K {\n\t\tFoo x;\n}\n"),
            "line 2: can't resolve Foo:\n\t\tFoo x;\n        #\n");
  EXPECT_EQ(RunOsselCheck("--report ", "class K {\n  Foo x;\n}\n"), "line 2: can't resolve Foo:\n  Foo x;\n  #####\n");

  // Without a position; warnings are left out.
  std::vector<Diagnostic> diagnostics;
  diagnostics.push_back(Diagnostic{"no position", Diagnostic::kError, -1, -1});
  diagnostics.push_back(Diagnostic{"only a warning", Diagnostic::kWarning, 0, 0});
  EXPECT_EQ(CompileErrorTexts("", diagnostics, {}, {}), std::vector<std::string>{"no position: <unknown>"});
  TLogCapture log(2);
  LogUnplacedErrors(diagnostics);
  EXPECT_TRUE(log.Contains("no position: <unknown>"));
  EXPECT_FALSE(log.Contains("only a warning"));
}

struct PositionCase {
  const char* source;
  size_t token;  // index in the token list
  int32_t start;
  int32_t end;
};

TEST(OsselSourceDrivers, TokenTextPositionsAreByteOffsets) {
  const PositionCase cases[] = {
      {"abc = 1;", 0, 0, 2},                                     // the end is inclusive
      {"x = \"\xc3\xa9\"; y = 1;", 6, 10, 10},                   // "é": 1 byte more than its code point
      {"x = \"\xe6\x97\xa5\xe6\x9c\xac\"; yy = 1;", 6, 14, 15},  // "日本": 4 more
  };
  for (const PositionCase& test : cases) {
    TOsselParse parse(EOsselTreeForm::Contexts);
    ASSERT_TRUE(parse.Parse(test.source, EOsselStartRule::Block, EOsselPrediction::SllOnly)) << test.source;
    const SourceTokens& tokens = parse.Lexing().Tokens();
    ASSERT_LT(test.token, tokens.size()) << test.source;
    const TokenTextPositions positions = ComputeTokenTextPositions(test.source, tokens);
    const TokenTextPosition at = positions.At(static_cast<int64_t>(test.token));
    EXPECT_EQ(at.start, test.start) << test.source << " token " << parse.Lexing().Tokens()[test.token]->getText();
    EXPECT_EQ(at.end, test.end) << test.source;
    const TokenTextPosition eof = positions.At(static_cast<int64_t>(tokens.size()) - 1);
    EXPECT_EQ(eof.start, 0);
    EXPECT_EQ(eof.end, 0);
  }
}

// Classes and functions made by hand, as a resolved program holds them.
struct Program {
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::vector<std::unique_ptr<FunctionDef>> functions;

  ClassDef& Class(const char* name) {
    classes.push_back(std::make_unique<ClassDef>());
    classes.back()->name = name;
    return *classes.back();
  }
  FunctionDef& Function(ClassDef& owner, const char* name) {
    functions.push_back(std::make_unique<FunctionDef>(kNoSpan));
    functions.back()->name = name;
    functions.back()->owner = &owner;
    return *functions.back();
  }
};

TEST(OsselSourceDrivers, GenerateModuleFollowsTheQueues) {
  TProcessWideScope<CodeTable> table;
  Program program;
  ClassDef& a = program.Class("A");
  ClassDef& b = program.Class("B");
  ClassDef& c = program.Class("C");
  FunctionDef& shared = program.Function(b, "shared");
  FunctionDef& later = program.Function(c, "later");
  FunctionDef& old = program.Function(b, "old");
  old.generated = 1;  // an earlier module has its code
  FunctionDef constructor(&c, FunctionDef::kConstructor);

  TRecordingGeneratorFactory factory;
  factory.queuesClasses[&a] = {&b};
  factory.queuesFunctions[&a] = {&shared, &old};
  factory.queuesFunctions[&b] = {&shared, &later};   // queued twice: once in the queue
  factory.queuesFunctions[&later] = {&constructor};  // a special function queues its class
  GenerateModule(a, factory);
  EXPECT_EQ(factory.calls, (std::vector<std::string>{"functions A", "functions B", "mir B.shared", "mir C.later",
                                                     "functions C", "link", "finish A", "finish B", "finish C"}));
  EXPECT_EQ(factory.queued.functions.size(), 3u);
  EXPECT_EQ(a.Extras().generators.size(), 2u);
  // One entry per queued function generated, sorted by address (the link
  // handed them out downwards).
  const std::vector<CodeTableEntry>& entries = TProcessWide<CodeTable>::Instance().Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].function, reinterpret_cast<uint64_t>(&later));
  EXPECT_EQ(entries[1].function, reinterpret_cast<uint64_t>(&shared));
  EXPECT_LT(entries[0].codeAddress, entries[1].codeAddress);
  EXPECT_EQ(entries[0].classDef, reinterpret_cast<uint64_t>(&a));
  EXPECT_EQ(entries[0].codeSize, 0x40);

  // A second module: what was generated is skipped, the table sorted anew.
  TRecordingGeneratorFactory second;
  second.nextAddress = 0xF0000;
  second.queuesFunctions[&c] = {&later, &program.Function(c, "fresh")};
  GenerateModule(c, second);
  EXPECT_EQ(second.calls, (std::vector<std::string>{"functions C", "mir C.fresh", "link", "finish C"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].codeAddress < entries[1].codeAddress && entries[1].codeAddress < entries[2].codeAddress);
}

TEST(OsselSourceDrivers, OneErrorAnywhereGeneratesNothing) {
  TRecordingGeneratorFactory failing;
  DeclaredModule bad = CompileModule("class A { }\nclass B { void f() { g(); } }\n", failing);
  EXPECT_TRUE(bad.scope->HasErrors());
  EXPECT_TRUE(failing.calls.empty());

  TRecordingGeneratorFactory clean;
  DeclaredModule good = CompileModule("class A { }\nclass B { void f() { } }\n", clean);
  EXPECT_FALSE(good.scope->HasErrors());
  std::vector<std::string> modules;
  good.scope->classes.ForEach(
      [&](std::string_view name, ClassDef*) { modules.push_back("functions " + std::string(name)); });
  std::vector<std::string> started;
  for (const std::string& call : clean.calls) {
    if (call.starts_with("functions ")) started.push_back(call);
  }
  EXPECT_EQ(started, modules);  // one module per class, in class-table order

  // A syntax error never reaches the analysis (its reports are warnings).
  TRecordingGeneratorFactory syntax;
  DeclaredModule broken = CompileModule("class A { void f( }", syntax);
  EXPECT_TRUE(broken.syntaxErrors);
  EXPECT_TRUE(syntax.calls.empty());
  TLogCapture log(2);
  EXPECT_TRUE(CompileModuleSource("class A { void f( }").empty());
  EXPECT_FALSE(log.Text().empty());
}

TEST(OsselSourceDrivers, DriversWithoutACodeGenerator) {
  {
    TLogCapture log(3);
    EXPECT_TRUE(CompileModuleSource("").empty());
    EXPECT_EQ(log.Text(), "");
  }
  {
    TLogCapture log(3);
    EXPECT_EQ(CompileAndRun("return 6*7;"), 0u);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no code generator"), std::string::npos) << lines[0];
  }
  {
    TLogCapture log(2);
    EXPECT_EQ(CompileAndRun("var x = ;"), 0u);
    EXPECT_NE(log.Text().find("line 1"), std::string::npos) << log.Text();
  }
  {
    // A factory that links but gives no address: the run is refused.
    TRecordingGeneratorFactory empty;
    empty.nextAddress = 0;
    TLogCapture log(2);
    EXPECT_EQ(CompileAndRun("return 6*7;", &empty), 0u);
    EXPECT_EQ(empty.calls, (std::vector<std::string>{"mir ", "link"}));
    EXPECT_TRUE(log.Contains("got no native code"));
  }
  {
    // A compile error: null, nothing logged.
    TLogCapture log(3);
    EXPECT_EQ(CompileAndRun("return nothere;"), 0u);
    EXPECT_EQ(log.Text(), "");
  }
  {
    // An error of a module is logged under its line, and nothing is kept.
    TLogCapture log(2);
    EXPECT_TRUE(CompileModuleSource("class K : Foo { }").empty());
    EXPECT_TRUE(log.Contains("line 1: can't resolve Foo:"));
  }
}

}  // namespace

namespace {

extern "C" uint64_t SumOfTwo(uint64_t a, uint64_t b) { return a + b; }
extern "C" uint64_t TwiceOf(uint64_t a, int32_t b) { return a * 2 + static_cast<uint64_t>(b); }
extern "C" uint64_t Trapping(uint64_t, uint64_t) { RangeCheckFail(); }
extern "C" uint64_t MadeFrom(uint64_t self, uint64_t object) { return self == 0 ? object + 1 : 0; }
extern "C" uint64_t MadeEmpty() { return 77; }

template <typename F>
void* Code(F* function) {
  return reinterpret_cast<void*>(function);
}

FunctionDef* Named(ClassDef& cls, const char* name) {
  INode* member = cls.FindMember(name);
  return member && member->kind == ENodeKind::FunctionDef ? static_cast<FunctionDef*>(member) : nullptr;
}

TEST(OsselSourceDrivers, CallRoutinesRunCompiledCode) {
  NeutralGeneratorFactory none;
  DeclaredModule module = CompileModule(
      "class Other { }\n"
      "class K {\n"
      "  K() { }\n"
      "  K(Other o) { }\n"
      "  static int sum(int a, int b) { return a; }\n"
      "  static int twice(int a, int b) { return a; }\n"
      "  static int trap(int a, int b) { return a; }\n"
      "  int count;\n"
      "}\n",
      none);
  ASSERT_FALSE(module.scope->HasErrors());
  ClassDef& k = **module.scope->classes.Lookup("K");
  // Without native code nothing runs.
  EXPECT_EQ(CallStaticFunction(k, "sum", 1, 2), 0u);
  Named(k, "sum")->EditCode().codeAddress = Code(&SumOfTwo);
  Named(k, "twice")->EditCode().codeAddress = Code(&TwiceOf);
  Named(k, "trap")->EditCode().codeAddress = Code(&Trapping);
  EXPECT_EQ(CallStaticFunction(k, "sum", 40, 2), 42u);
  EXPECT_EQ(CallStaticProcedure(k, "twice", 20, 2), 42u);
  EXPECT_EQ(CallStaticFunction(k, "count", 1, 2), 0u);    // not a function
  EXPECT_EQ(CallStaticFunction(k, "missing", 1, 2), 0u);  // no member
  EXPECT_EQ(CallStaticFunction(k, "trap", 1, 2), 0u);     // a trap ends the call
  EXPECT_EQ(ProtectedCallTop(), -1);

  ASSERT_EQ(k.constructors->functions.size(), 2u);
  EXPECT_EQ(ConstructFromObject(k, "Other", 41), 0u);  // no code yet
  for (const auto& constructor : k.constructors->functions) {
    constructor->EditCode().codeAddress = constructor->params.size() == 2 ? Code(&MadeFrom) : Code(&MadeEmpty);
  }
  EXPECT_EQ(ConstructFromObject(k, "Other", 41), 42u);
  EXPECT_EQ(ConstructFromObject(k, "K", 41), 0u);  // no constructor takes a K
  EXPECT_EQ(ConstructDefault(k), 77u);
}

}  // namespace
