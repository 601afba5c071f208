#include "ossel/sema/OsselLangInterface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
#include "foundation/ProcessWide.h"
#include "tests/foundation/CommandOutput.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/support/RecordingEditorHost.h"

namespace {

// A service over a recording editor, and a block container of a small
// database whose BlockContainerCode field receives the code.
struct LangServiceFixture {
  explicit LangServiceFixture(std::vector<std::string> theme = TRecordingEditorHost().themeStyles)
      : editor(std::move(theme)), service(CreateOsselLangInterface(&editor)) {
    block = database.CreateObject(eBlockContainers, database.GetGame(), fid::GameBlockContainers, false);
  }
  void Style(const std::string& text) {
    editor.text = text;
    service->OnStyle();
  }
  std::string Field() const { return ToUtf8(block.GetString(fid::BlockContainerCode)); }
  // The byte offset of the n-th occurrence (0-based) of a text.
  int32_t At(const std::string& what, int n = 0) const {
    size_t at = editor.text.find(what);
    for (int i = 0; i < n && at != std::string::npos; ++i) at = editor.text.find(what, at + 1);
    return static_cast<int32_t>(at);
  }
  // The style of the run that covers a byte offset; -1 for none.
  int32_t StyleAt(int32_t offset) const {
    for (const EditorStyleRun& run : editor.runs) {
      if (run.start <= offset && offset < run.end) return run.style;
    }
    return -1;
  }
  int32_t Theme(std::string_view name) const { return editor.LookUpStyle(name); }

  TPellucineGame database;
  TPelObjRef block;
  TRecordingEditorHost editor;
  std::unique_ptr<OsselLangInterface> service;
};

// The tokens of a text the way the service counts them (end of file last).
size_t TokenCountOf(const std::string& text) {
  TOsselParse parse(EOsselTreeForm::Compact);
  (void)parse.Parse(text, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly);
  return parse.Lexing().Tokens().size();
}

// The print of every class a compile unit of `text` holds, as built from
// the source without analysis.
std::string PrintOfSource(const std::string& text) {
  TOsselParse parse(EOsselTreeForm::Compact);
  EXPECT_TRUE(parse.Parse(text, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly));
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  std::optional<CompileResult> unit =
      creator.CreateCompileUnit(*parse.CompactTree(), diagnostics);
  std::string printed;
  if (unit) {
    for (const auto& cls : unit->classes) printed += cls->PrintSource(0);
  }
  return printed;
}

}  // namespace

TEST(OsselLangService, ColoursEveryTokenByItsKind) {
  const std::string text = "class K { void f() { var y = 1; var z = y; } } // c";
  LangServiceFixture f;
  f.Style(text);
  // One run per token but the end of file, each over its token's bytes.
  ASSERT_EQ(f.editor.runs.size(), TokenCountOf(text) - 1);
  ASSERT_EQ(f.service->Ranges().size(), 2 * f.editor.runs.size());
  std::string joined;
  for (const EditorStyleRun& run : f.editor.runs) {
    EXPECT_LT(run.start, run.end);
    EXPECT_EQ(run.flag, 0);
    joined += f.editor.Slice(run.start, run.end) + "|";
  }
  EXPECT_EQ(joined, "class|K|{|void|f|(|)|{|var|y|=|1|;|var|z|=|y|;|}|}|// c|");
  const struct {
    const char* what;
    int occurrence;
    const char* style;
  } cases[] = {
      {"class", 0, "keyword"},     {"var", 0, "keyword"},     {"var", 1, "keyword"},
      {"void", 0, "keyword"},      // a type name: the type written there decides
      {"y;", 0, "knownglobal"},    // the use of a bound local
      {"1", 0, "knownglobal"},     {"// c", 0, "comment"},    {"{", 0, "foreground"},
      {"K", 0, "foreground"},      {"=", 0, "foreground"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.StyleAt(f.At(c.what, c.occurrence)), f.Theme(c.style)) << c.what << " #" << c.occurrence;
  }
  EXPECT_TRUE(f.editor.indicators.empty());

  // A theme without a name gives that name's tokens style 0.
  LangServiceFixture plain({"keyword", "foreground"});
  plain.Style(text);
  EXPECT_EQ(plain.StyleAt(plain.At("// c")), 0);
  EXPECT_EQ(plain.StyleAt(plain.At("class")), plain.Theme("keyword"));
}

TEST(OsselLangService, FindsTokensByTheirInclusiveRanges) {
  LangServiceFixture f;
  f.Style("class K  { }");
  // class 0-4, K 6, { 9, } 11.
  const struct {
    int32_t position, at, atOrAfter;
  } cases[] = {{0, 0, 0}, {4, 0, 0}, {5, -1, 1}, {6, 1, 1}, {7, -1, 2}, {8, -1, 2},
               {9, 2, 2}, {11, 3, 3}, {12, -1, -1}, {400, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.service->FindTokenAt(c.position), c.at) << c.position;
    EXPECT_EQ(f.service->FindTokenAtOrAfter(c.position), c.atOrAfter) << c.position;
  }
  EXPECT_EQ(f.service->TokenSpanText(0, 2), "classK{");
  EXPECT_EQ(f.service->TokenSpanText(-1, 2), "");

  // Multi-byte characters before a token: byte offsets, not code points.
  f.Style("class K { string s = \"\xC3\xA4\xE2\x82\xAC\"; int n; }");
  const int32_t n = f.At("n;");
  EXPECT_EQ(f.editor.Slice(f.editor.runs[f.service->FindTokenAt(n)].start, f.editor.runs[f.service->FindTokenAt(n)].end),
            "n");

  // A byte-order mark, which the lexer drops, shifts every token by its
  // three bytes.
  f.Style("\xEF\xBB\xBF" "class K { }");
  ASSERT_FALSE(f.editor.runs.empty());
  EXPECT_EQ(f.editor.runs[0].start, 3);
  EXPECT_EQ(f.editor.Slice(f.editor.runs[1].start, f.editor.runs[1].end), "K");

  // An empty text: no runs, no ranges, one null entry in the node table.
  f.Style("");
  EXPECT_TRUE(f.editor.runs.empty());
  EXPECT_TRUE(f.service->Ranges().empty());
  ASSERT_EQ(f.service->NodeTable().size(), 1u);
  EXPECT_EQ(f.service->NodeTable()[0], nullptr);
  for (int32_t position : {-1, 0, 1, 5}) EXPECT_EQ(f.service->GetVariableAtPos(position), "");
}

TEST(OsselLangService, MarksDiagnosticsOncePerSpan) {
  LangServiceFixture f;
  std::string reported;
  f.service->SetDiagnosticsCallback([&](const std::string& text) { reported = text; });
  f.Style("class K : Foo { }");
  // The base is reported twice over the class's span: one indicator.
  size_t reports = 0;
  for (const Diagnostic& diagnostic : f.service->Scope().diagnostics) reports += diagnostic.message() == "can't resolve Foo";
  EXPECT_EQ(reports, 2u);
  ASSERT_EQ(f.editor.indicators.size(), 1u);
  const EditorIndicator& indicator = f.editor.indicators[0];
  EXPECT_EQ(indicator.style, f.Theme("error"));
  EXPECT_EQ(indicator.hasMessage, 1);
  EXPECT_EQ(indicator.message, "can't resolve Foo");
  EXPECT_EQ(f.editor.Slice(indicator.start, indicator.end), "class K : Foo { }");
  EXPECT_EQ(reported, "can't resolve Foo\ncan't resolve Foo\n");

  // A second diagnostic of a span adds no indicator; the others go in order
  // of their start.
  f.editor.indicators.clear();
  f.service->InsertIndicatorSorted({5, 7, 1, 1, "b"});
  f.service->InsertIndicatorSorted({2, 3, 1, 1, "a"});
  f.service->InsertIndicatorSorted({5, 6, 1, 1, "c"});
  ASSERT_EQ(f.editor.indicators.size(), 3u);
  EXPECT_EQ(f.editor.indicators[0].message, "a");
  EXPECT_EQ(f.editor.indicators[1].message, "b");  // equal starts: after the earlier one
  EXPECT_EQ(f.editor.indicators[2].message, "c");
}

TEST(OsselLangService, TwoDiagnosticsOfOneSpanMakeOneIndicator) {
  LangServiceFixture f;
  // The same unresolved name twice over one token range: both reports stay
  // in the text, one indicator marks it.
  std::string reported;
  f.service->SetDiagnosticsCallback([&](const std::string& text) { reported = text; });
  f.Style("class K { void f() { g(1); } void h() { } }");
  const CompileScope& scope = f.service->Scope();
  ASSERT_FALSE(scope.diagnostics.empty());
  std::set<std::pair<int32_t, int32_t>> spans;
  for (const Diagnostic& diagnostic : scope.diagnostics) spans.insert({diagnostic.first, diagnostic.last});
  EXPECT_EQ(f.editor.indicators.size(), spans.size());
  size_t lines = 0;
  for (char c : reported) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, scope.diagnostics.size());
}

TEST(OsselLangService, SyntaxErrorsAreColouredAndStoreNothing) {
  LangServiceFixture f;
  f.service->SetTargetObject(f.block.Get());
  f.Style("class K { int n = 1; }");
  const std::string stored = f.Field();
  ASSERT_TRUE(stored.starts_with("#"));

  const std::string broken = "class K { int n = ; void f() { var q = 2; } }";
  f.Style(broken);
  EXPECT_EQ(f.Field(), stored);
  EXPECT_EQ(f.editor.runs.size(), TokenCountOf(broken) - 1);
  EXPECT_EQ(f.StyleAt(f.At("class")), f.Theme("keyword"));
  ASSERT_FALSE(f.editor.indicators.empty());
  EXPECT_EQ(f.editor.indicators[0].style, f.Theme("warning"));
  EXPECT_EQ(f.editor.indicators[0].hasMessage, 1);
  // The tree after the parser's recovery is still analysed and walked.
  EXPECT_NE(f.service->NodeTable()[static_cast<size_t>(f.service->FindTokenAt(f.At("q")))], nullptr);

  // A character the lexer refuses withholds the code too.
  f.Style("class K { int n = 2; } @");
  EXPECT_EQ(f.Field(), stored);

  // Type errors: the field keeps its code and an annotation says why.
  f.Style("class K { int n = \"text\"; void f() { undefined(); } }");
  EXPECT_EQ(f.Field(), stored);
  ASSERT_EQ(f.editor.annotations.size(), 1u);
  EXPECT_EQ(f.editor.annotations[0], "code not stored: " + std::to_string(f.service->Scope().diagnostics.size()) +
                                         " errors");
  f.Style("class K { int n = 3; }");
  EXPECT_NE(f.Field(), stored);
  EXPECT_TRUE(f.editor.annotations.empty());

  // No target: nothing stored and no annotation.
  f.service->SetTargetObject(nullptr);
  const std::string last = f.Field();
  f.Style("class K { int n = 4; }");
  EXPECT_EQ(f.Field(), last);
}

TEST(OsselLangService, HoverDescribesTheSymbolAndMarksTheUsesOfALocal) {
  LangServiceFixture f;
  f.Style("class K { void f(int a) { var y = 1; var z = y; z = y + a; } }");
  const int32_t use = f.At("y;");
  const std::string hover = f.service->GetVariableAtPos(use);
  EXPECT_TRUE(hover.ends_with(" Var: int y class VarNode -> int")) << hover;
  EXPECT_TRUE(hover.starts_with(std::to_string(use) + " " + std::to_string(f.service->FindTokenAt(use)) + " "))
      << hover;
  // The definition and both uses, sorted, style "scope", without message.
  std::vector<std::string> marked;
  for (const EditorIndicator& indicator : f.editor.indicators) {
    EXPECT_EQ(indicator.style, f.Theme("scope"));
    EXPECT_EQ(indicator.hasMessage, 0);
    marked.push_back(f.editor.Slice(indicator.start, indicator.end));
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"var y = 1", "y", "y"}));
  for (size_t i = 1; i < f.editor.indicators.size(); ++i) {
    EXPECT_LE(f.editor.indicators[i - 1].start, f.editor.indicators[i].start);
  }

  // The next hover removes them first.
  const std::string argument = f.service->GetVariableAtPos(f.At("a;"));
  EXPECT_TRUE(argument.ends_with(" Arg: int a class VarNode -> int")) << argument;
  EXPECT_TRUE(f.editor.indicators.empty());
  const std::string type = f.service->GetVariableAtPos(f.At("int a"));
  EXPECT_NE(type.find(" Type: int "), std::string::npos) << type;
  // Between two tokens: nothing.
  EXPECT_EQ(f.service->GetVariableAtPos(f.At(" f(")), "");

  // Marks of another style survive a hover.
  f.editor.indicators.push_back({0, 1, f.Theme("error"), 1, "kept"});
  (void)f.service->GetVariableAtPos(use);
  EXPECT_EQ(f.editor.indicators.size(), 4u);
  (void)f.service->GetVariableAtPos(0);
  ASSERT_EQ(f.editor.indicators.size(), 1u);
  EXPECT_EQ(f.editor.indicators[0].message, "kept");

  // A skin without "scope" marks with style 0.
  LangServiceFixture plain({"keyword"});
  plain.Style(f.editor.text);
  (void)plain.service->GetVariableAtPos(plain.At("y;"));
  ASSERT_EQ(plain.editor.indicators.size(), 3u);
  EXPECT_EQ(plain.editor.indicators[0].style, 0);
}

TEST(OsselLangService, StoredCodeDecodesFromItsFormatAndReadsBackToTheTree) {
  const std::string text =
      "enum Color { Red, Green }\n"
      "class K {\n  int n = 1;\n  int Twice(int x) { return x * 2; }\n}\n"
      "extension string { static int Size(string s) { return 3; } }\n";
  LangServiceFixture f;
  f.service->SetTargetObject(f.block.Get());
  f.Style(text);
  const std::string field = f.Field();
  ASSERT_TRUE(field.starts_with("#")) << field;

  TTestTempDir dir;
  const std::string fieldPath = dir.Path() + "/field.txt";
  const std::string blobPath = dir.Path() + "/blob.bin";
  std::ofstream(fieldPath, std::ios::binary) << field;
  std::istringstream out(
      CommandOutput(PythonFixtureCommand("check_stored_code_field.py") + " \"" + fieldPath + "\" \"" + blobPath + "\""));
  uint64_t stated = 0, inflated = 0;
  std::string head;
  ASSERT_TRUE(out >> stated >> inflated >> head);
  EXPECT_EQ(stated, inflated);
  EXPECT_EQ(head, "ff04000000");  // FF 04 00 00 00

  // The reader gives back the classes the source makes, in their print, and
  // the extension and enumeration.
  std::ifstream in(blobPath, std::ios::binary);
  const std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TResult<TStoredBlob> decoded = DecodeStoredCodeField(field, "field 903");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::vector<uint8_t>(decoded->begin(), decoded->end()), blob);
  TResult<StoredModule> module = ReadStoredBlob(blob.data(), blob.size(), "field 903");
  ASSERT_TRUE(module);
  std::string printed;
  for (const auto& cls : module->classes) printed += cls->PrintSource(0);
  EXPECT_EQ(printed, PrintOfSource(text));
  ASSERT_EQ(module->extensions.size(), 1u);
  ASSERT_EQ(module->enumerations.size(), 1u);
  EXPECT_EQ(module->enumerations[0]->name, "Color");

  // An empty text stores the code of an empty program: the header alone.
  f.Style("");
  TResult<TStoredBlob> empty = DecodeStoredCodeField(f.Field(), "field 903");
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::vector<uint8_t>(empty->begin(), empty->end()), (std::vector<uint8_t>{0xFF, 0x04, 0x00, 0x00, 0x00}));
}

TEST(OsselLangService, RepeatedAnalysesLeaveNothingBehindInTheGlobalClasses) {
  const std::string text =
      "class L<T> { T item; T Get() { return item; } }\n"
      "class K {\n"
      "  L<int> list;\n  L<K> mine;\n  K[] many;\n"
      "  void f() { var g = (int a) => a + 1; var n = g(2); many[0] = this; }\n"
      "}\n"
      "extension string { static int Twice(string s) { return 2; } }\n";
  TLogLevelScope quiet(1);
  LangServiceFixture f;
  f.service->SetTargetObject(f.block.Get());
  for (int i = 0; i < 200; ++i) {
    f.editor.text = text + "// " + std::to_string(i);
    f.service->OnStyle();
  }
  const CompileScope& scope = f.service->Scope();
  EXPECT_NE(scope.classes.Lookup("L<K>"), nullptr);
  // Every class a global class links to is a global class or one of the
  // last analysis.
  std::set<const ClassDef*> known;
  const OsselGlobalTables& globals = TProcessWide<OsselGlobalTables>::Instance();
  globals.classes.ForEach([&](std::string_view, ClassDef* cls) { known.insert(cls); });
  globals.templates.ForEach([&](std::string_view, ClassDef* cls) { known.insert(cls); });
  scope.classes.ForEach([&](std::string_view, ClassDef* cls) { known.insert(cls); });
  known.insert(&const_cast<OsselGlobalTables&>(globals).ArrayClass());
  for (int32_t kind = 0; kind < kTypeKindCount; ++kind) {  // the core classes (an earlier test's "int[]" links one)
    if (ClassDef* const* core = globals.kindClasses.Find(static_cast<uint32_t>(kind))) known.insert(*core);
  }
  known.insert(nullptr);
  const auto checkType = [&](const bpType& type, const std::string& where) {
    EXPECT_TRUE(known.contains(type.classDef)) << where << " " << type.GetName(false);
  };
  globals.classes.ForEach([&](std::string_view name, ClassDef* cls) {
    if (!cls) return;
    EXPECT_TRUE(known.contains(cls->baseClass)) << name;
    for (const ClassDef* implemented : cls->interfaces) EXPECT_TRUE(known.contains(implemented)) << name;
    checkType(cls->Extras().elementType, std::string(name));
    cls->memberTable.ForEach([&](std::string_view member, INode* node) {
      if (!node) return;
      const auto checkFunction = [&](const FunctionDef& function) {
        EXPECT_TRUE(known.contains(function.owner)) << name << "." << member;
        checkType(function.signature, std::string(name) + "." + std::string(member));
      };
      if (node->kind == ENodeKind::FunctionDef) checkFunction(static_cast<FunctionDef&>(*node));
      if (node->kind == ENodeKind::OverloadNode) {
        for (const auto& function : static_cast<OverloadNode&>(*node).functions) checkFunction(*function);
      }
    });
  });
  // The extension of the global string class is in it once, from the last
  // analysis.
  ClassDef* const* stringClass = globals.kindClasses.Find(static_cast<uint32_t>(ETypeKind::String));
  ASSERT_NE(stringClass, nullptr);
  INode* const* twice = (*stringClass)->memberTable.Lookup("Twice");
  ASSERT_NE(twice, nullptr);
  ASSERT_EQ((*twice)->kind, ENodeKind::FunctionDef);
  EXPECT_EQ(static_cast<FunctionDef*>(*twice), f.service->Unit()->extensions[0]->members[0].get());
  f.service->Reset();
  EXPECT_EQ((*stringClass)->memberTable.Lookup("Twice"), nullptr);
}

TEST(OsselLangService, WrittenTypesDecideAndGenericClassesAreNotWalked) {
  LangServiceFixture f;
  f.Style("class L<T> { T item; }\nclass K { L<int> list; K other; int n; void f() { K k = other; n = 1; } }");
  // A name token the tree creator recorded a type at is styled from it: an
  // object type as a field, a value type as a keyword.
  EXPECT_EQ(f.StyleAt(f.At("K other")), f.Theme("field"));
  EXPECT_EQ(f.StyleAt(f.At("int n")), f.Theme("keyword"));
  EXPECT_EQ(f.StyleAt(f.At("K k")), f.Theme("field"));
  // A reference to a member with a type: "field".
  EXPECT_EQ(f.StyleAt(f.At("other;", 1)), f.Theme("field"));
  // The tokens of the generic class as written have no node; K's have.
  const std::vector<INode*>& nodes = f.service->NodeTable();
  EXPECT_EQ(nodes[static_cast<size_t>(f.service->FindTokenAt(f.At("item")))], nullptr);
  EXPECT_NE(nodes[static_cast<size_t>(f.service->FindTokenAt(f.At("n = 1")))], nullptr);
  // The walk set the parents.
  INode* assigned = nodes[static_cast<size_t>(f.service->FindTokenAt(f.At("n = 1")))];
  ASSERT_NE(assigned, nullptr);
  EXPECT_NE(assigned->parent, nullptr);
}

TEST(OsselLangService, AFailedTreeKeepsTheLastColoursAndSaysSo) {
  LangServiceFixture f;
  f.service->SetTargetObject(f.block.Get());
  f.Style("class K { int n = 1; }");
  const std::vector<EditorStyleRun> runs = f.editor.runs;
  const std::string stored = f.Field();
  f.service->failTreeAtVisit = 3;
  f.Style("class K { int n = 2; }");
  EXPECT_EQ(f.editor.runs, runs);
  ASSERT_EQ(f.editor.annotations.size(), 1u);
  EXPECT_TRUE(f.editor.annotations[0].starts_with("analysis failed: tree creation failed")) << f.editor.annotations[0];
  EXPECT_EQ(f.Field(), stored);
  EXPECT_EQ(f.service->GetVariableAtPos(f.At("n")), "");
  f.service->failTreeAtVisit = 0;
  f.Style("class K { int n = 2; }");
  EXPECT_TRUE(f.editor.annotations.empty());
  EXPECT_NE(f.Field(), stored);
}

TEST(OsselLangService, ErrorsAreLoggedWithTheirLineAndMarker) {
  TLogCapture log(2);
  LangServiceFixture f;
  f.Style("\n\tclass K : Bar { }");
  const std::string text = log.Text();
  EXPECT_NE(text.find("parse done"), std::string::npos);
  // The error spans the class after a tab: the marker starts 1 + 3 columns
  // in and ends with the line.
  EXPECT_NE(text.find("line 2: can't resolve Bar:\n\tclass K : Bar { }\n    " + std::string(15, '#') + "\n"),
            std::string::npos)
      << text;
}
