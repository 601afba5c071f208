/*
 * Prints word code as text by stepping from opcode to opcode with the operand counts of the opcode
 * table. An unknown word advances by one, so the walk goes on after it.
 */
#include "ossel/ast/WordCode.h"

#include <cinttypes>
#include <cstdio>

#include "ossel/ast/ValueTypes.h"

namespace {

void AppendOperand(std::string& text, uint64_t word) {
  const std::string_view routine = RoutineName(reinterpret_cast<const void*>(static_cast<uintptr_t>(word)));
  char number[24];
  if (!routine.empty()) {
    text += routine;
    return;
  }
  // Tested before the size check, since this value exceeds 32 bits and would otherwise print in
  // hexadecimal.
  if (word == kNoExtraWord) {
    text += "none";
    return;
  }
  if (word <= UINT32_MAX) {
    std::snprintf(number, sizeof number, "%" PRIu64, word);
  } else {
    std::snprintf(number, sizeof number, "0x%" PRIx64, word);
  }
  text += number;
}

}  // namespace

std::string WordCodeText(const WordCode& code, size_t first, size_t last) {
  std::string text;
  // Clamping keeps the reads inside the code; a first at or past last gives empty text.
  if (last > code.size()) last = code.size();
  for (size_t i = first; i < last;) {
    const OpcodeInfo* info = FindOpcode(code[i]);
    if (!info) {
      text += "? ";
      AppendOperand(text, code[i]);
      text += '\n';
      ++i;
      continue;
    }
    text += info->name;
    size_t operand = i + 1;
    for (; operand < i + 1 + info->operandCount && operand < last; ++operand) {
      text += ' ';
      AppendOperand(text, code[operand]);
    }
    // An opCall with one word left prints that operand, then the mark.
    if (operand < i + 1 + info->operandCount) text += " <cut>";
    text += '\n';
    i = operand;
  }
  return text;
}

std::string WordCodeText(const WordCode& code) { return WordCodeText(code, 0, code.size()); }
