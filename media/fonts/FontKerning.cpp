/*
 * Turns a kerning text into a map from character keys to pixel values, then answers the pen
 * movement between two characters from it, falling back to the letter spacing.
 */
#include "media/fonts/FontKerning.h"

#include <cstdint>

#include "foundation/LineFile.h"
#include "foundation/Log.h"
#include "foundation/WideString.h"

void TFontKerning::Parse(const std::u16string& text, const std::u16string& fontName, int32_t fontId) {
  mTable.clear();
  if (text.empty()) return;
  StringTokenizer entries(text, u'|');
  while (entries.HasMoreTokens()) {
    const std::u16string entry = entries.GetNextToken();
    StringTokenizer parts(entry, u'=');
    if (parts.CountTokens() != 2) {
      PEL_LOG_WARNING(u"Invalid kerning for font '%s' (id: %d). Kerning is ignored.", fontName.c_str(), fontId);
      mTable.clear();
      // One malformed entry also discards the entries stored before it, so Get then answers the
      // plain letter spacing for the whole font.
      return;
    }
    const std::u16string left = parts.GetNextToken();
    const std::u16string right = parts.GetNextToken();
    if (left.empty() || left.size() > 2) {
      PEL_LOG_WARNING(u"Invalid kerning value in font '%s' (id: %d) for '%s'.", fontName.c_str(), fontId,
                      entry.c_str());
      continue;
    }
    int32_t value = 0;
    ToLong(right, value, 10);
    // "AV=2" is stored under 0x00560041, so Get('V', 'A', spacing) answers -2; a repeated key
    // keeps its last value.
    const uint32_t key = left.size() == 1 ? static_cast<uint32_t>(left[0]) : PairKey(left[0], left[1]);
    mTable[key] = value;
  }
}

int32_t TFontKerning::Get(char16_t current, char16_t previous, int32_t letterSpacing) const {
  if (mTable.empty()) return letterSpacing;
  auto it = mTable.find(PairKey(previous, current));
  if (it == mTable.end()) it = mTable.find(static_cast<uint32_t>(previous));
  if (it == mTable.end()) return letterSpacing;
  // Negating INT32_MIN would overflow, so INT32_MAX is returned instead.
  return it->second == INT32_MIN ? INT32_MAX : -it->second;
}
