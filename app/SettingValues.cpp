/*
 * Turns setting texts into typed values and returns nullopt for text that does not fit as a whole,
 * so callers can tell a bad value from a real one. ParseDigits does the number work for whole
 * numbers and custom sizes, while the named values are compared without regard to case.
 */
#include "app/SettingValues.h"

#include <array>
#include <limits>

#include "foundation/WideString.h"

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Unsigned digits only, at least one, within int32.
std::optional<int64_t> ParseDigits(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char16_t c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - u'0');
    // Allows 2147483648, one above the int32 maximum, so that "-2147483648" can be parsed; callers
    // must refuse it as a positive value. Checking at each digit also keeps long input from
    // overflowing.
    if (value > std::numeric_limits<int32_t>::max() + int64_t{1}) return std::nullopt;
  }
  return value;
}
}  // namespace

std::optional<int32_t> ParseWholeNumber(std::u16string_view text) {
  const bool negative = !text.empty() && text.front() == u'-';
  std::optional<int64_t> digits = ParseDigits(negative ? text.substr(1) : text);
  if (!digits) return std::nullopt;
  const int64_t value = negative ? -*digits : *digits;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<TSize> ParseCustomSize(std::u16string_view text) {
  // The first 'x' divides the text, so "800x600x2" fails on the second 'x' and "x600" on its empty
  // width.
  const size_t x = text.find(u'x');
  if (x == std::u16string_view::npos) return std::nullopt;
  std::optional<int64_t> width = ParseDigits(text.substr(0, x));
  std::optional<int64_t> height = ParseDigits(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  if (*width > std::numeric_limits<int32_t>::max() || *height > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return TSize(static_cast<int32_t>(*width), static_cast<int32_t>(*height));
}

std::optional<int32_t> ParseLogLevelName(std::u16string_view text) {
  // The position is the result, so the order matters: "Info" gives 2.
  static constexpr std::array<std::u16string_view, 4> kNames = {u"Error", u"Warning", u"Info", u"Max"};
  for (size_t level = 0; level < kNames.size(); ++level) {
    if (CompareStringsNoCase(text, kNames[level]) == 0) return static_cast<int32_t>(level);
  }
  return std::nullopt;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareStringsNoCase(a, b) == 0;
}

std::optional<ResolutionSetting> ParseResolutionValue(std::u16string_view text) {
  if (EqualsNoCase(text, u"Desktop")) return ResolutionSetting{ResolutionMode::Desktop, {}};
  if (EqualsNoCase(text, u"Game")) return ResolutionSetting{ResolutionMode::Game, {}};
  if (EqualsNoCase(text, u"Auto")) return ResolutionSetting{ResolutionMode::Auto, {}};
  // Tried after the names; only this form fills in the size.
  if (std::optional<TSize> size = ParseCustomSize(text)) return ResolutionSetting{ResolutionMode::Custom, *size};
  return std::nullopt;
}

std::optional<GraphicsDevice> ParseDeviceName(std::u16string_view text, DeviceSpelling spelling) {
  const bool commandLine = spelling == DeviceSpelling::CommandLine;
  if (EqualsNoCase(text, u"dx9")) return GraphicsDevice::DX9;
  if (EqualsNoCase(text, u"dx11")) return GraphicsDevice::DX11;
  // Only OpenGL is spelled differently: "gl" is refused in config.ini and "OGL" on the command
  // line.
  if (EqualsNoCase(text, commandLine ? u"gl" : u"OGL")) return GraphicsDevice::OpenGL;
  if (EqualsNoCase(text, u"metal")) return GraphicsDevice::Metal;
  return std::nullopt;
}
