// Small parsers of value texts: sizes ("1280x720"), hex colours ("ff8000")
// and leading numbers.
#pragma once

#include <cstdint>
#include <string_view>

struct TColor;

// Decimal digits, the lowercase letter "x", decimal digits, nothing else.
// A side above the int32 range is refused. On failure the outputs stay.
bool ParseSizeText(std::u16string_view text, int32_t& width, int32_t& height);

// Exactly six hexadecimal digits, two each for red, green and blue; the
// fourth channel is 0. On failure the colour stays.
bool ParseHexColour(std::u16string_view text, TColor& colour);

// The number the text starts with (ToDouble / ToLong base 10); 0 when the
// text holds none.
float TextToFloat(std::u16string_view text);
int32_t TextToInt(std::u16string_view text);
