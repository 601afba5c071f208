// Helpers of the trap and code-table tests: stand-ins for the tree's class
// and function nodes, a label reader over them, and a code table installed
// for one scope.
#pragma once

#include <cstdint>

#include "foundation/ProcessWide.h"
#include "ossel/sema/CodeTable.h"

// A class or function node as the fake reader sees it.
struct TFakeNode {
  int32_t kind = 0;
  const char* name = "";
};

class TFakeLabels : public TCodeLabelReader {
 public:
  bool Read(const CodeTableEntry& entry, TCodeLabel& label) const override {
    if (!entry.classDef || !entry.function) return false;
    const auto* owner = reinterpret_cast<const TFakeNode*>(entry.classDef);
    const auto* function = reinterpret_cast<const TFakeNode*>(entry.function);
    label.nodeKind = function->kind;
    label.className = owner->name;
    label.functionName = function->name;
    return true;
  }
};

inline CodeTableEntry FakeEntry(uint64_t codeAddress, int64_t codeSize, const TFakeNode* owner,
                                const TFakeNode* function, const LineTable* lines = nullptr) {
  CodeTableEntry entry;
  entry.codeRecord = reinterpret_cast<uint64_t>(lines);
  entry.classDef = reinterpret_cast<uint64_t>(owner);
  entry.function = reinterpret_cast<uint64_t>(function);
  entry.codeSize = codeSize;
  entry.codeAddress = codeAddress;
  return entry;
}

// A fresh code table with the fake reader, for the scope.
class TFakeCodeTableScope {
 public:
  TFakeCodeTableScope() { mTable->SetLabelReader(&mLabels); }
  CodeTable& operator*() const { return *mTable; }
  CodeTable* operator->() const { return mTable.Get(); }

 private:
  TFakeLabels mLabels;
  TProcessWideScope<CodeTable> mTable;
};
