// The argument readers the command families share: a positional argument
// or flag the call may have left out, read with the command's default, and
// a script name looked up in a family's table of names (exact comparison,
// the row index is the code).
//
// Main thread only, inside a command's Run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/services/ArgVariant.h"

namespace command_args {

inline const std::u16string& String(const TArgVariant* value) {
  static const std::u16string kEmpty;
  return value ? value->GetString() : kEmpty;
}

inline int32_t Int(const TArgVariant* value, int32_t fallback) { return value ? value->GetInt() : fallback; }

inline bool Bool(const TArgVariant* value, bool fallback) { return value ? value->GetBool() : fallback; }

// The row of `name`, -1 when no row has it.
template <size_t N>
int32_t IndexOf(const std::array<std::u16string_view, N>& names, std::u16string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// A value in 0..last, compared as unsigned so that negatives are outside.
inline bool InRange(int32_t value, uint32_t last) { return static_cast<uint32_t>(value) <= last; }

}  // namespace command_args
