// The code table: one record per natively compiled script function (where
// its machine code lies, which function and class it is, where its line
// marks are), kept sorted by code address so that the script stack trace
// can find the function a return address belongs to.
//
// Ownership: one table per process, TProcessWide<CodeTable>. The compile
// driver appends the entries of every module it links and sorts the table
// after each module; entries live for the rest of the process. The words of
// an entry point into the syntax tree and the generated code, which the
// table neither owns nor reads itself: it reads names through the label
// reader that the compile driver installs (TCodeLabelReader), and line marks
// through the code record, whose first member is the function's LineTable.
//
// Threads: filled and sorted on the main thread during game load, under the
// one script lock; read by the traps on whatever thread runs script code.
// Nothing locks the table: it must not change while script code runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line mark of a function's machine code: code from this offset on
// belongs to this source line (up to the next mark).
struct LineTableMark {
  int32_t codeOffset = 0;
  int32_t line = 0;
};
// The line marks of one function in ascending code offset, one per line
// mark the code generator met. May be empty.
using LineTable = std::vector<LineTableMark>;

// Five 64-bit words, in this order.
struct CodeTableEntry {
  uint64_t codeRecord = 0;   // the function's code record; its first member is its LineTable (0: none)
  uint64_t classDef = 0;     // the ClassDef the function belongs to: the first part of a trace line
  uint64_t function = 0;     // the function's node: a FunctionDef, or the FunctionNode of a lambda
  int64_t codeSize = 0;      // bytes of machine code (a 32-bit signed size, widened)
  uint64_t codeAddress = 0;  // first byte of the machine code; the sort key
};
static_assert(sizeof(CodeTableEntry) == 40, "five 64-bit words");

// The node kinds of the syntax tree that a code-table function can be.
inline constexpr int32_t kFunctionDefNodeKind = 4;  // FunctionDef: "Class::name"
inline constexpr int32_t kFunctionNodeKind = 17;    // FunctionNode of a lambda: "Class::<anonymous>"

// What a trace line names: the node kind of the entry's function and the
// UTF-8 names of its class and function.
struct TCodeLabel {
  int32_t nodeKind = -1;
  std::string className;
  std::string functionName;
};

// Reads the names behind an entry's class and function words. Installed by
// the compile driver, which knows the tree; called on the trapping thread.
class TCodeLabelReader {
 public:
  virtual ~TCodeLabelReader() = default;
  // Fills `label`; false when the entry's words name nothing it knows.
  virtual bool Read(const CodeTableEntry& entry, TCodeLabel& label) const = 0;
};

class CodeTable {
 public:
  void Append(const CodeTableEntry& entry) { mEntries.push_back(entry); }
  // Ascending code address, unsigned; entries with equal addresses keep no
  // defined order.
  void Sort();
  const std::vector<CodeTableEntry>& Entries() const { return mEntries; }

  // The entry whose machine code holds `word` strictly inside: a word equal
  // to the first byte, or to the byte just past the end, is not in the
  // function (a pointer to a function's start is not a return address into
  // it). Null when none. The table must be sorted.
  const CodeTableEntry* Find(uint64_t word) const;

  // Borrowed; null removes it. Without a reader no word gets a trace line.
  void SetLabelReader(const TCodeLabelReader* reader) { mLabels = reader; }

  // Appends the trace line of `word` to `text` ("K::f+0x1C line 42+4\n")
  // when the word lies inside a function whose node is a FunctionDef or a
  // lambda's FunctionNode; answers whether it appended one.
  bool AppendTraceLine(std::string& text, uint64_t word) const;

 private:
  std::vector<CodeTableEntry> mEntries;
  const TCodeLabelReader* mLabels = nullptr;
};

// The position part of a trace line, UTF-8: "+0x%X line %d+%X" with the code
// offset, the line of the last mark at or below the offset and the distance
// from that mark (hexadecimal in upper case): an offset of 28 after a mark
// for line 42 at 24 gives "+0x1C line 42+4". Without such a mark (or without
// a line table) the line is -1 and the distance 0.
std::string CodeOffsetText(uint64_t offset, const LineTable* lines);
