#include "foundation/ValueText.h"

#include "foundation/Geometry.h"
#include "foundation/WideString.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A run of at least one digit that fits into int32.
bool ParseDigits(std::u16string_view digits, int32_t& value) {
  if (digits.empty()) return false;
  int64_t v = 0;
  for (const char16_t c : digits) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - u'0');
    // Checked after each digit, so v cannot outgrow int64 on a long run; 2147483648 is refused.
    if (v > INT32_MAX) return false;
  }
  value = int32_t(v);
  return true;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool ParseSizeText(std::u16string_view text, int32_t& width, int32_t& height) {
  const size_t x = text.find(u'x');
  if (x == std::u16string_view::npos) return false;
  int32_t w, h;
  // A second x falls into the height part and fails as a non-digit: "1x2x3" is refused, and so is
  // "5x".
  if (!ParseDigits(text.substr(0, x), w) || !ParseDigits(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

bool ParseHexColour(std::u16string_view text, TColor& colour) {
  if (text.size() != 6) return false;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    channel[i] = high * 16 + low;
  }
  colour.Set(uint8_t(channel[0]), uint8_t(channel[1]), uint8_t(channel[2]), 0);
  return true;
}

float TextToFloat(std::u16string_view text) {
  double value = 0;
  ToDouble(text, value);
  return float(value);
}

int32_t TextToInt(std::u16string_view text) {
  int32_t value = 0;
  ToLong(text, value, 10);
  return value;
}
