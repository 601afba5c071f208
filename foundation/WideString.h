// Free functions around the engine's text type, std::u16string. Positions and
// counts are int32_t; -1 means "not found" or "to the end". Comparison is by
// unsigned 16-bit code unit; lower-casing is towlower per unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Comparison: -1, 0 or 1; stops at the first NUL unit or the first difference,
// a text that ends first is smaller.
int32_t CompareStrings(std::u16string_view a, std::u16string_view b);
int32_t CompareStringsNoCase(std::u16string_view a, std::u16string_view b);
// As CompareStrings; a null text is smaller than any other, two nulls equal.
int32_t CompareWideCStrings(const char16_t* a, const char16_t* b);
int32_t CompareWideCStringsNoCase(const char16_t* a, const char16_t* b);
// Same length and every unit equal (embedded NULs included).
bool StringsEqual(std::u16string_view a, std::u16string_view b);
// Byte-equal up to and including the NUL; null equals only null.
bool CStringsEqual(const char* a, const char* b);

// Ordering for sorted key lists and maps.
struct TWideStringLess {
  bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareStrings(a, b) < 0; }
};

// Search.
int32_t FindString(std::u16string_view text, std::u16string_view sub);
bool ContainsString(std::u16string_view text, std::u16string_view sub);
bool StartsWith(std::u16string_view text, std::u16string_view prefix);
bool EndsWith(std::u16string_view text, std::u16string_view suffix);
// The unit at index, or 0 outside the text.
char16_t CharAt(std::u16string_view text, int32_t index);

// Pieces and edits.
// count -1 (or past the end) takes the rest; a start beyond the length throws
// std::out_of_range like the standard substring.
std::u16string Substring(std::u16string_view text, int32_t start, int32_t count = -1);
// The separator is sign-extended to 16 bits (callers pass ASCII).
std::u16string TextAfterFirst(std::u16string_view text, char separator);   // empty if absent
std::u16string TextBeforeFirst(std::u16string_view text, char separator);  // whole text if absent
void MakeLower(std::u16string& text);
// Removes leading and trailing space, tab, CR and LF; returns text.
std::u16string& TrimWhitespace(std::u16string& text);
void PrependString(std::u16string& text, std::u16string_view prefix);
// Replacements go left to right without overlap and never rescan inserted
// text. An empty `from` replaces nothing. Each returns the number replaced.
int32_t ReplaceString(std::u16string& text, std::u16string_view from, std::u16string_view to, bool all);
int32_t ReplaceStringFrom(std::u16string& text, std::u16string_view from, std::u16string_view to,
                          int32_t start);
std::u16string ReplacedCopy(std::u16string_view text, std::u16string_view from, std::u16string_view to,
                            int32_t start);

inline bool IsEmptyString(std::u16string_view text) { return text.empty(); }
inline bool IsNotEmpty(std::u16string_view text) { return !text.empty(); }
inline int32_t StringLength(std::u16string_view text) { return static_cast<int32_t>(text.size()); }
inline void ClearString(std::u16string& text) { text.clear(); }

// Splitting: the output is cleared first; an empty input gives no fields,
// consecutive or leading separators give empty fields, a final separator gives
// no empty last field ("a,,b," -> "a", "", "b"). Null input counts as empty.
void SplitNarrow(const char* text, char separator, std::vector<std::string>& out);
void SplitUtf8ToWide(const char* utf8, char separator, std::vector<std::u16string>& out);
void SplitWide(const char16_t* text, char16_t separator, std::vector<std::u16string>& out);
std::vector<std::u16string> SplitWideToVector(std::u16string_view text, char16_t separator);

// Numbers.
// strtod over the UTF-8 form; stores 0 when nothing parses; always true.
bool ToDouble(std::u16string_view text, double& out);
// strtol in `base` (0 = automatic); the result is clamped to 32 bits; always true.
bool ToLong(std::u16string_view text, int32_t& out, int32_t base);
// The engine's decimal reader: optional '-', digits, optional '.' and digits;
// no blanks, '+' or exponent; stops at the first other character.
float ParseFloatText(const char16_t* text);
double ParseDecimalNarrow(const char* text);
// Optional '-', then decimal digits up to the first other character.
int32_t ParseIntNarrow(const char* text);
// Optional '-', then every character c adds c - '0' to ten times the value so
// far, unchecked, up to the NUL (wraps around on overflow).
int32_t ParseDecimalInt(const char* text);
// Not empty and only 0-9 and '.' ("1.2.3" counts as a number).
bool IsNumberText(std::u16string_view text);
std::u16string Int64ToString(int64_t value);
std::u16string IntToString(const int32_t* value);
std::u16string UIntToString(const uint32_t* value);
std::u16string LongToString(const int32_t* value);
std::u16string ULongToString(const uint32_t* value);

// One-at-a-time hashes of text keys, up to the first NUL; the narrow forms
// take each byte as a signed value.
uint32_t HashNarrowString(const std::string& text);
uint32_t HashNarrowCString(const char* text);
uint32_t HashWideString(const std::u16string& text);
uint32_t HashWideCString(const char16_t* text);
// The narrow form over size bytes (stopping at a NUL among them).
uint32_t HashNarrowBytes(const char* data, size_t size);

int32_t NarrowCStringLength(const char* text);
int32_t WideCStringLength(const char16_t* text);
