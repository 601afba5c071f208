// Diagnostic: one error or warning of an Ossel compilation, as the compile
// scope collects them and the tree creator's syntax-error listener appends
// them: the message, its kind and the source position of the node it
// concerns (first and last token index; 0 and 0 when no node was given).
#pragma once

#include <cstdint>
#include <string>

struct Diagnostic {
  static constexpr int32_t kWarning = 0;
  static constexpr int32_t kError = 1;

  std::string message;
  int32_t kind = kError;
  int32_t first = 0;
  int32_t last = 0;
};
