// Value forms that the command line and config.ini share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "game/StartupSettings.h"
#include "foundation/Geometry.h"

// Decimal digits with an optional leading '-' and nothing else, within the
// 32-bit range; nothing for anything else (empty text, blanks, signs alone).
std::optional<int32_t> ParseWholeNumber(std::u16string_view text);

// Digits, a lower-case 'x' and digits with nothing else ("800x600").
std::optional<TSize> ParseCustomSize(std::u16string_view text);

// "Error", "Warning", "Info", "Max" (any case) as 0..3.
std::optional<int32_t> ParseLogLevelName(std::u16string_view text);

// Same length and equal without regard to case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// "Desktop", "Game", "Auto" (any case) or a custom size.
struct ResolutionSetting {
  ResolutionMode mode = ResolutionMode::Auto;
  TSize size;  // only for ResolutionMode::Custom
};
std::optional<ResolutionSetting> ParseResolutionValue(std::u16string_view text);

// The device names of the command line ("dx9", "dx11", "gl", "metal") and of
// config.ini ("DX9", "DX11", "OGL", "Metal"), any case.
enum class DeviceSpelling { CommandLine, ConfigFile };
std::optional<GraphicsDevice> ParseDeviceName(std::u16string_view text, DeviceSpelling spelling);
