// The kerning table of a bitmap font, read from its FontKerning text:
// entries "XY=n" (the pair X then Y) and "X=n" (after X, before any
// character), separated by '|'. A kerning value replaces the letter spacing
// between the two characters, moving them n pixels closer.
//
// Keys are 32-bit unsigned: a pair (first a, second b) is b << 16 | a, a
// single character its own code, so characters of U+8000 and above do not
// overflow the key.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class TFontKerning {
 public:
  // Replaces the table with the entries of `text`. An entry without exactly
  // one '=' logs "Invalid kerning for font '%s' (id: %d). Kerning is
  // ignored." and empties the table; a left part of more than two
  // characters logs "Invalid kerning value in font '%s' (id: %d) for '%s'."
  // and is skipped.
  void Parse(const std::u16string& text, const std::u16string& fontName, int32_t fontId);
  // The pen movement between `previous` and `current` beyond the advance:
  // -n for a kerning entry (pair first, then `previous` alone), else the
  // letter spacing. Empty tables always answer the letter spacing.
  int32_t Get(char16_t current, char16_t previous, int32_t letterSpacing) const;

  bool IsEmpty() const { return mTable.empty(); }
  void Clear() { mTable.clear(); }
  static uint32_t PairKey(char16_t first, char16_t second) {
    return static_cast<uint32_t>(second) << 16 | static_cast<uint32_t>(first);
  }

 private:
  std::map<uint32_t, int32_t> mTable;
};
