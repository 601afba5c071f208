// Diagnostic: one error or warning of an Ossel compilation, as the compile
// scope collects them and the tree creator's syntax-error listener appends
// them: the message, its kind and the source position of the node it
// concerns (first and last token index; 0 and 0 when no node was given).
// The message text is immutable and shared: a large module repeats a few
// wordings thousands of times, and the diagnostics of one wording hold one
// text between them (copies of a diagnostic share it too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct Diagnostic {
  static constexpr int32_t kWarning = 0;
  static constexpr int32_t kError = 1;

  std::shared_ptr<const std::string> text;  // null reads as ""
  int32_t kind = kError;
  int32_t first = 0;
  int32_t last = 0;

  Diagnostic() = default;
  Diagnostic(std::shared_ptr<const std::string> message, int32_t kind, int32_t first, int32_t last)
      : text(std::move(message)), kind(kind), first(first), last(last) {}
  Diagnostic(std::string_view message, int32_t kind, int32_t first, int32_t last)
      : Diagnostic(std::make_shared<const std::string>(message), kind, first, last) {}

  const std::string& message() const {
    static const std::string kNone;
    return text ? *text : kNone;
  }
};
