#include "ossel/sema/CodeTable.h"

#include <algorithm>

#include "foundation/Format.h"
#include "foundation/TextConvert.h"

void CodeTable::Sort() {
  std::sort(mEntries.begin(), mEntries.end(),
            [](const CodeTableEntry& a, const CodeTableEntry& b) { return a.codeAddress < b.codeAddress; });
}

const CodeTableEntry* CodeTable::Find(uint64_t word) const {
  if (mEntries.empty()) return nullptr;
  // The first entry starting at or after the word, else the last one; a
  // word below that entry's start belongs to the entry before it, if any.
  auto it = std::lower_bound(mEntries.begin(), mEntries.end(), word,
                             [](const CodeTableEntry& e, uint64_t w) { return e.codeAddress < w; });
  if (it == mEntries.end()) --it;
  if (word < it->codeAddress && it != mEntries.begin()) --it;
  if (word <= it->codeAddress || it->codeSize <= 0) return nullptr;
  // Compared as a distance so that a range at the top of the address space
  // cannot wrap.
  if (word - it->codeAddress >= static_cast<uint64_t>(it->codeSize)) return nullptr;
  return &*it;
}

bool CodeTable::AppendTraceLine(std::string& text, uint64_t word) const {
  const CodeTableEntry* entry = Find(word);
  if (!entry || !mLabels) return false;
  TCodeLabel label;
  if (!mLabels->Read(*entry, label)) return false;
  if (label.nodeKind != kFunctionDefNodeKind && label.nodeKind != kFunctionNodeKind) return false;
  text += label.className;
  text += "::";
  text += label.nodeKind == kFunctionDefNodeKind ? label.functionName : std::string("<anonymous>");
  text += CodeOffsetText(word - entry->codeAddress, reinterpret_cast<const LineTable*>(entry->codeRecord));
  text += '\n';
  return true;
}

std::string CodeOffsetText(uint64_t offset, const LineTable* lines) {
  int32_t line = -1;
  uint64_t delta = 0;
  if (lines) {
    const int64_t at = static_cast<int64_t>(offset);
    for (const LineTableMark& mark : *lines) {
      if (mark.codeOffset > at) break;
      line = mark.line;
      delta = static_cast<uint64_t>(at - mark.codeOffset);
    }
  }
  // The engine formatter's %x is lower case; trace lines are upper case.
  return ToUtf8(FormatString(u"+0x%X line %d+%X", static_cast<uint32_t>(offset), line, static_cast<uint32_t>(delta)));
}
