#include "ossel/sema/Completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ossel/sema/OsselLangInterface.h"
#include "ossel/sema/SourceDrivers.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/support/RecordingEditorHost.h"

namespace {

// A service over a recording editor that types into it: the text before
// the marker "|" is there, the caret stands at the marker, the rest follows.
struct CompletionFixture {
  CompletionFixture() : service(CreateOsselLangInterface(&editor)) { editor.service = service.get(); }
  void Open(const std::string& withCaret) {
    const size_t at = withCaret.find('|');
    editor.text = withCaret.substr(0, at) + (at == std::string::npos ? "" : withCaret.substr(at + 1));
    editor.caret = static_cast<int64_t>(at == std::string::npos ? editor.text.size() : at);
    service->OnStyle();
  }
  std::string TextWithCaret() const {
    return editor.text.substr(0, static_cast<size_t>(editor.caret)) + "|" +
           editor.text.substr(static_cast<size_t>(editor.caret));
  }
  std::vector<std::string> Details() const {
    std::vector<std::string> details;
    for (const CompletionEntry& entry : service->Completions()->entries) details.push_back(entry.detail);
    return details;
  }
  std::string DetailOf(const std::string& text) const {
    for (const CompletionEntry& entry : service->Completions()->entries) {
      if (entry.text == text) return entry.detail;
    }
    return "(none)";
  }

  TLogLevelScope quiet{1};
  TRecordingEditorHost editor;
  std::unique_ptr<OsselLangInterface> service;
};

const char* const kThingClass =
    "class Thing {\n  int alpha;\n  int Beta;\n  void go(int a) { }\n  void go(string s) { }\n"
    "  virtual void Foo(int x) { }\n}\n";

}  // namespace

TEST(OsselCompletion, IndentsAfterALineBreakAndUnindentsAtABrace) {
  const struct {
    const char* before;  // "|" marks the caret
    const char* typed;
    const char* after;
  } cases[] = {
      {"class K {\n    |", "}", "class K {\n  }|"},         // four spaces: two go
      {"class K {\n |", "}", "class K {\n }|"},             // one space: nothing
      {"    |", "}", "    }|"},                             // the first line: nothing
      {"class K\n    {|", "\n", "class K\n    {\n      |"},  // after "    {": 6
      {"class K\n\tx|", "\n", "class K\n\tx\n  |"},           // after one tab: 2
      {"class K { }|", "\n", "class K { }\n|"},               // no indentation
  };
  for (const auto& c : cases) {
    CompletionFixture f;
    f.Open(c.before);
    f.editor.Type(c.typed);
    EXPECT_EQ(f.TextWithCaret(), c.after) << c.before;
  }
  CompletionFixture f;
  f.Open("class K {\n    |");
  f.editor.calls.clear();
  f.editor.Type("}");
  EXPECT_EQ(f.editor.calls,
            (std::vector<std::string>{"changed 12 -2", "caret visible", "relayout", "emit", "restyle"}));
}

TEST(OsselCompletion, EntriesSortWithoutRegardToCase) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {{"abc", "ABC", false}, {"ABC", "abc", false}, {"ab", "ABC", true}, {"AB", "abc", true},
               {"ABC", "ab", false},  {"Ab", "b", true},     {"b", "AB", false}, {"", "a", true},
               {"a_b", "aZ", false}};  // '_' sorts after the upper-cased letters
  for (const auto& c : cases) {
    EXPECT_EQ(CompareEntriesNoCase(MakeEntry(c.a, "", CompletionKind::Local),
                                   MakeEntry(c.b, "", CompletionKind::Local)),
              c.less)
        << c.a << " < " << c.b;
  }
}

TEST(OsselCompletion, ADotListsTheMembersOfTheValuesClass) {
  CompletionFixture f;
  f.Open(std::string(kThingClass) + "class K {\n  Thing foo;\n  void f() {\n    foo|\n  }\n}\n");
  f.editor.Type(".");
  ASSERT_TRUE(f.service->PopupVisible());
  const std::vector<std::string> rows = f.editor.RowTexts();
  const auto position = [&](const std::string& text) {
    return std::find(rows.begin(), rows.end(), text) - rows.begin();
  };
  ASSERT_LT(position("alpha"), static_cast<ptrdiff_t>(rows.size()));
  EXPECT_LT(position("alpha"), position("Beta"));
  EXPECT_LT(position("Beta"), position("go"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "go"), 1);  // the set once
  EXPECT_EQ(f.DetailOf("go"), "2 overloads");
  EXPECT_EQ(f.DetailOf("alpha"), "int");
  EXPECT_TRUE(std::is_sorted(f.service->Completions()->entries.begin(), f.service->Completions()->entries.end(),
                             CompareEntriesNoCase));
  EXPECT_EQ(f.editor.selection, 0);

  // A word typed after it opened selects the first entry beginning with it;
  // a word no entry begins with keeps the selection.
  f.editor.Type("g");
  EXPECT_EQ(f.editor.SelectedText(), "go");
  f.editor.Type("x");
  EXPECT_EQ(f.editor.SelectedText(), "go");
  EXPECT_TRUE(f.service->PopupVisible());
  // A character that is neither letter nor digit closes it.
  f.editor.Type(";");
  EXPECT_FALSE(f.service->PopupVisible());
}

TEST(OsselCompletion, KeysDriveThePopupAndTabAccepts) {
  CompletionFixture f;
  f.Open(std::string(kThingClass) + "class K {\n  Thing foo;\n  void f() {\n    foo|\n  }\n}\n");
  // Hidden: every key reaches the editor unchanged, before and after the
  // hook is installed (at the first typed character).
  EXPECT_TRUE(f.editor.Key(kEditorKeyTab));
  f.editor.Type(";");
  ASSERT_TRUE(f.editor.hook);
  ASSERT_FALSE(f.service->PopupVisible());
  EXPECT_TRUE(f.editor.Key(kEditorKeyTab));
  EXPECT_TRUE(f.editor.Key(kEditorKeyEscape));
  EXPECT_TRUE(f.editor.Key(kEditorKeyDown));
  f.Open(std::string(kThingClass) + "class K {\n  Thing foo;\n  void f() {\n    foo|\n  }\n}\n");
  f.editor.Type(".");
  ASSERT_TRUE(f.service->PopupVisible());
  const int32_t count = static_cast<int32_t>(f.editor.RowTexts().size());
  ASSERT_GE(count, 3);
  // Up stops at the first row, Down at the last; neither accepts.
  EXPECT_FALSE(f.editor.Key(kEditorKeyUp));
  EXPECT_EQ(f.editor.selection, 0);
  for (int32_t i = 0; i < count + 2; ++i) EXPECT_FALSE(f.editor.Key(kEditorKeyDown));
  EXPECT_EQ(f.editor.selection, count - 1);
  EXPECT_TRUE(f.service->PopupVisible());
  EXPECT_FALSE(f.editor.Key(kEditorKeyUp));
  EXPECT_EQ(f.editor.selection, count - 2);
  // Escape hides; other keys pass.
  EXPECT_TRUE(f.editor.Key(42));
  EXPECT_FALSE(f.editor.Key(kEditorKeyEscape));
  EXPECT_FALSE(f.service->PopupVisible());
  EXPECT_TRUE(f.editor.Key(kEditorKeyEscape));

  // Tab accepts the selected row in place of the begun word.
  f.Open(std::string(kThingClass) + "class K {\n  Thing foo;\n  void f() {\n    foo|\n  }\n}\n");
  f.editor.Type(".Be");
  ASSERT_EQ(f.editor.SelectedText(), "Beta");
  EXPECT_FALSE(f.editor.Key(kEditorKeyTab));
  EXPECT_NE(f.TextWithCaret().find("    foo.Beta|\n"), std::string::npos) << f.TextWithCaret();
  EXPECT_FALSE(f.service->PopupVisible());
  // A row picked in the list accepts it the same way.
  f.editor.Type(";\n");
  f.editor.Type("foo.");
  ASSERT_TRUE(f.service->PopupVisible());
  f.editor.selection = 0;
  f.editor.rows->OnSelectionChanged();
  EXPECT_NE(f.TextWithCaret().find("foo." + f.service->Completions()->entries[0].text + "|"), std::string::npos)
      << f.TextWithCaret();
}

TEST(OsselCompletion, CaseListsTheValuesOfTheSwitchedEnumeration) {
  CompletionFixture f;
  f.Open("enum Color { Red, Green, Blue }\nclass K {\n  void f(Color c) {\n    switch c {\n      case|\n    }\n  }\n}\n");
  f.editor.Type(" ");
  ASSERT_TRUE(f.service->PopupVisible());
  const std::vector<std::string> rows = f.editor.RowTexts();
  for (const char* value : {"Red", "Green", "Blue"}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), value), rows.end()) << value;
  }
  EXPECT_EQ(f.DetailOf("Red"), "enum");
  f.editor.Type("R");
  ASSERT_EQ(f.editor.SelectedText(), "Red");
  EXPECT_FALSE(f.editor.Key(kEditorKeyTab));
  EXPECT_NE(f.TextWithCaret().find("case Color.Red|\n"), std::string::npos) << f.TextWithCaret();
}

TEST(OsselCompletion, StubsWriteAnOverrideAndAnImplementation) {
  CompletionFixture f;
  f.Open(std::string(kThingClass) +
         "interface I { void Bar(int y); }\nclass K : Thing, I {\n  void Bar(int y) { }\n    |\n}\n");
  f.editor.Type("Fo");  // the second letter analyses again: the entries outlive their nodes
  ASSERT_TRUE(f.service->PopupVisible());
  const std::vector<std::string> rows = f.editor.RowTexts();
  ASSERT_NE(std::find(rows.begin(), rows.end(), "Foo (Create Override)"), rows.end());
  ASSERT_NE(std::find(rows.begin(), rows.end(), "Bar (Create Implementation)"), rows.end());
  f.editor.selection = static_cast<int32_t>(std::find(rows.begin(), rows.end(), "Foo (Create Override)") - rows.begin());
  EXPECT_FALSE(f.editor.Key(kEditorKeyTab));
  EXPECT_NE(f.TextWithCaret().find("\n    override void Foo(int x)\n    {\n      |\n    }\n"), std::string::npos)
      << f.TextWithCaret();

  f.Open("interface I { void Bar(int y); }\nclass K : I {\n  |\n}\n");
  f.editor.Type("B");
  const std::vector<std::string> implementations = f.editor.RowTexts();
  const auto bar = std::find(implementations.begin(), implementations.end(), "Bar (Create Implementation)");
  ASSERT_NE(bar, implementations.end());
  f.editor.selection = static_cast<int32_t>(bar - implementations.begin());
  EXPECT_FALSE(f.editor.Key(kEditorKeyTab));
  EXPECT_NE(f.TextWithCaret().find("\n  void Bar(int y)\n  {\n    |\n  }\n"), std::string::npos) << f.TextWithCaret();
}

TEST(OsselCompletion, CallTipsShowEverySignatureOfTheSet) {
  CompletionFixture f;
  f.Open(std::string(kThingClass) + "class K {\n  Thing foo;\n  void f() {\n    foo.go|\n  }\n}\n");
  f.editor.Type("(");
  ASSERT_TRUE(f.editor.tooltipVisible);
  EXPECT_EQ(f.editor.tooltip, "void Thing.go(int a)\nvoid Thing.go(string s)");
  // The caret leaving the call hides it.
  f.editor.caret = 0;
  f.service->OnUpdateUI();
  EXPECT_FALSE(f.editor.tooltipVisible);
}

TEST(OsselCompletion, WordsListVisibleNamesTypesAndKeywords) {
  CompletionFixture f;
  ASSERT_EQ(CompileModuleSource("class CompletionLoadedPanel { }").size(), 1u);  // a loaded script class
  f.Open("enum Color { Red }\nclass K {\n  int count;\n  void f(int width) {\n    int height = 1;\n    |\n  }\n}\n");
  f.editor.Type("w");
  ASSERT_TRUE(f.service->PopupVisible());
  const std::vector<std::string> rows = f.editor.RowTexts();
  for (const char* name : {"width", "height", "count", "K", "Color", "int", "while", "var", "Delay", "NextFrame",
                           "CompletionLoadedPanel"}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
  }
  EXPECT_EQ(f.editor.SelectedText(), "weak");  // the first entry beginning with "w"
  EXPECT_EQ(f.DetailOf("var"), "keyword");
  EXPECT_EQ(f.DetailOf("Color"), "enum");
  EXPECT_EQ(f.DetailOf("K"), "class");
  EXPECT_EQ(f.DetailOf("width"), "int");
  EXPECT_EQ(f.DetailOf("CompletionLoadedPanel"), "class");
  EXPECT_EQ(f.DetailOf("NextFrame"), "FuncPtr<object,void>");  // a global value: its type
}

TEST(OsselCompletion, RowsDrawTheirIconAndGreyDetail) {
  CompletionFixture f;
  f.editor.uiScale = 2.0f;
  f.Open("class K {\n  int count;\n  void f() {\n    |\n  }\n}\n");
  f.editor.Type("c");
  ASSERT_TRUE(f.service->PopupVisible());
  const std::vector<std::string> rows = f.editor.RowTexts();
  const int32_t row = static_cast<int32_t>(std::find(rows.begin(), rows.end(), "count") - rows.begin());
  ASSERT_LT(row, static_cast<int32_t>(rows.size()));
  f.editor.calls.clear();
  f.editor.rows->DrawRow(row, 10, 100, 3);
  EXPECT_EQ(f.editor.calls, (std::vector<std::string>{"icon autocompl/var.svg 18 103 16777215",
                                                      "text count int 50 103 [6,10) 6710886"}));
}

TEST(OsselCompletion, TypingEveryPrefixOfAScriptNeverFails) {
  // A 200-line script of one base class and classes of one shape, each
  // prefix of the base class, the first derived class and the last one
  // (after 190 lines of its kind) typed key by key and analysed:
  // half-written expressions and syntax errors on the way give a popup, a
  // tip or none, never a crash. The classes between add nothing a prefix of
  // them would not show in the first one: they come in as one paste.
  const auto derived = [](int i) {
    const std::string n = std::to_string(i);
    return "class A" + n + ":B{\nint n;\nvoid f(B o){\no.f(this);\nswitch n{\ncase 1:n=2;\n}\n}\n}\n";
  };
  const int count = 25;  // 3 + 8 * 25 lines
  std::string between;
  for (int i = 1; i + 1 < count; ++i) between += derived(i);
  CompletionFixture f;
  f.Open("");
  const auto typeKeyByKey = [&](const std::string& text) {
    for (char c : text) {
      f.editor.Type(std::string(1, c));
      if (f.editor.popupVisible && c == '.') {
        EXPECT_FALSE(f.editor.Key(kEditorKeyEscape));
      }
    }
  };
  typeKeyByKey("class B{\nvirtual void f(B b){}\n}\n" + derived(0));
  f.editor.text.insert(static_cast<size_t>(f.editor.caret), between);
  f.editor.caret += static_cast<int64_t>(between.size());
  f.service->OnStyle();
  typeKeyByKey(derived(count - 1));
  size_t lines = 0;
  for (char c : f.editor.text) lines += c == '\n' ? 1 : 0;
  EXPECT_GE(lines, 200u);
  EXPECT_FALSE(f.editor.runs.empty());
}

