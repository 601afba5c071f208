// The code table's lookup by address and the text of one trace line.
#include <gtest/gtest.h>

#include <string>

#include "TrapsTestSupport.h"
#include "ossel/sema/CodeTable.h"

namespace {

// The class node and kNotAFunction share kind 8, so the trace test can show that a node of that
// kind gives no line when it stands in the function's place. The lambda is named "ignored" because
// that text must never show up: its line reads <anonymous>.
const TFakeNode kTableClassK{8, "K"};
const TFakeNode kTableFunctionF{kFunctionDefNodeKind, "f"};
const TFakeNode kTableLambda{kFunctionNodeKind, "ignored"};
const TFakeNode kNotAFunction{8, "Inner"};

}  // namespace

TEST(OsselTraps, CodeOffsetTextTakesTheLastMarkAtOrBelowTheOffset) {
  const LineTable mark42At24{{24, 42}};
  const LineTable twoMarks{{0, 10}, {16, 42}};
  const LineTable threeMarks{{0, 10}, {16, 42}, {300, 50}};
  const LineTable markAbove{{8, 3}};
  const LineTable empty;
  struct TCase {
    uint64_t offset;
    // May be null, which must read the same as an empty table or one whose first mark lies above
    // the offset: line -1 with remainder 0.
    const LineTable* lines;
    const char* text;
  };
  const TCase cases[] = {
      {28, &mark42At24, "+0x1C line 42+4"},
      {24, &mark42At24, "+0x18 line 42+0"},
      {5, &markAbove, "+0x5 line -1+0"},
      {5, &empty, "+0x5 line -1+0"},
      {5, nullptr, "+0x5 line -1+0"},
      {15, &twoMarks, "+0xF line 10+F"},
      {16, &twoMarks, "+0x10 line 42+0"},
      {255, &threeMarks, "+0xFF line 42+EF"},
      {0xABCDE, &threeMarks, "+0xABCDE line 50+ABBB2"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CodeOffsetText(c.offset, c.lines), c.text) << c.offset;
}

TEST(OsselTraps, CodeTableFindsAWordOnlyStrictlyInsideAFunction) {
  CodeTable table;
  const TFakeNode a{kFunctionDefNodeKind, "a"}, b{kFunctionDefNodeKind, "b"}, c{kFunctionDefNodeKind, "c"};
  const TFakeNode empty{kFunctionDefNodeKind, "empty"}, top{kFunctionDefNodeKind, "top"};
  // Appended out of order, as modules and classes add them.
  table.Append(FakeEntry(0x3000, 0x10, &kTableClassK, &b));
  // Start plus size would wrap to 0x100 here, so an end computed by adding would lose these words.
  // The distance from the start still works: 0xFF is below 0x200.
  table.Append(FakeEntry(0xFFFFFFFFFFFFFF00u, 0x200, &kTableClassK, &top));
  table.Append(FakeEntry(0x1000, 0x100, &kTableClassK, &a));
  table.Append(FakeEntry(0x4000, 0, &kTableClassK, &empty));
  table.Append(FakeEntry(0x2000, 0x80, &kTableClassK, &c));
  table.Sort();
  // Strictly ascending addresses also prove that no entry was doubled while sorting.
  for (size_t i = 1; i < table.Entries().size(); ++i)
    EXPECT_LT(table.Entries()[i - 1].codeAddress, table.Entries()[i].codeAddress);

  struct TCase {
    uint64_t word;
    const TFakeNode* function;  // null: in no function
  };
  const TCase cases[] = {
      {0, nullptr},
      {0x0FFF, nullptr},
      {0x1000, nullptr},  // the first byte: a pointer to the function, not into it
      {0x1001, &a},
      {0x10FF, &a},
      {0x1100, nullptr},  // just past the end
      {0x1FFF, nullptr},
      {0x2001, &c},
      {0x207F, &c},
      {0x2080, nullptr},
      {0x3008, &b},
      {0x3010, nullptr},
      {0x4000, nullptr},
      {0x4001, nullptr},  // no code at all
      {0x7FFF0000, nullptr},
      {0xFFFFFFFFFFFFFF01u, &top},
      {0xFFFFFFFFFFFFFFFFu, &top},  // a range reaching past the top of the address space does not wrap
  };
  for (const TCase& t : cases) {
    const CodeTableEntry* entry = table.Find(t.word);
    // An entry holds its function as an integer, so the expected pointer is cast to compare; a
    // null pointer becomes the 0 used for a word that finds no entry.
    const uint64_t expected = reinterpret_cast<uint64_t>(t.function);
    EXPECT_EQ(entry ? entry->function : 0, expected) << std::hex << t.word;
  }
  // An empty table that was never sorted must answer null too.
  EXPECT_EQ(CodeTable().Find(0x1001), nullptr);
}

TEST(OsselTraps, TraceLineNamesFunctionsAndLambdasOnly) {
  const LineTable lines{{0, 10}, {16, 42}};
  CodeTable table;
  TFakeLabels labels;
  table.Append(FakeEntry(0x1000, 0x100, &kTableClassK, &kTableFunctionF, &lines));
  table.Append(FakeEntry(0x2000, 0x100, &kTableClassK, &kTableLambda, &lines));
  table.Append(FakeEntry(0x3000, 0x100, &kTableClassK, &kNotAFunction, &lines));
  table.Append(FakeEntry(0x4000, 0x100, nullptr, &kTableFunctionF, &lines));  // the reader knows no such class
  table.Append(FakeEntry(0x5000, 0x100, &kTableClassK, &kTableFunctionF));         // no code record
  table.Sort();

  std::string text;
  // The word lies inside the first entry, so only the lack of a reader can make this fail.
  EXPECT_FALSE(table.AppendTraceLine(text, 0x1020)) << "no reader installed";
  table.SetLabelReader(&labels);
  struct TCase {
    uint64_t word;
    const char* line;  // null: no line
  };
  const TCase cases[] = {
      {0x1020, "K::f+0x20 line 42+10\n"},
      {0x1008, "K::f+0x8 line 10+8\n"},
      {0x2020, "K::<anonymous>+0x20 line 42+10\n"},
      {0x3020, nullptr},
      {0x4020, nullptr},
      {0x5020, "K::f+0x20 line -1+0\n"},
      {0x6020, nullptr},
  };
  for (const TCase& c : cases) {
    // Starting from existing text shows that a line is appended, not assigned, and that a refused
    // word leaves the text untouched.
    text = "before\n";
    EXPECT_EQ(table.AppendTraceLine(text, c.word), c.line != nullptr) << std::hex << c.word;
    EXPECT_EQ(text, std::string("before\n") + (c.line ? c.line : "")) << std::hex << c.word;
  }
}
