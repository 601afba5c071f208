#include "foundation/WideString.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <limits>
#include <stdexcept>

#include "foundation/Format.h"
#include "foundation/TextConvert.h"

namespace {

char16_t Lower(char16_t c) { return static_cast<char16_t>(std::towlower(c)); }

template <bool kNoCase>
int32_t CompareUnits(const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  // Past its end a text reads as 0, so the shorter one sorts first: "ab" against "abc" compares 0
  // with 'c' and gives -1. An embedded NUL also ends the comparison, so a result of 0 does not
  // promise that StringsEqual is true.
  for (size_t i = 0;; ++i) {
    char16_t ca = i < na ? a[i] : 0;
    char16_t cb = i < nb ? b[i] : 0;
    if (kNoCase) {
      ca = Lower(ca);
      cb = Lower(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// The one-at-a-time hash over units up to the first NUL.
template <typename Unit, typename Widen>
uint32_t HashUnits(const Unit* p, size_t n, Widen widen) {
  // All steps wrap in 32 bits. Empty text hashes to 0, the value the C-string versions return for
  // null.
  uint32_t h = 0;
  for (size_t i = 0; i < n && p[i] != 0; ++i) {
    h += widen(p[i]);
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

// Gives the same value whether char is signed or unsigned on the platform: byte 0xE9 becomes
// 0xFFFFFFE9.
uint32_t SignedByte(char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); }

// Shared field walk of the four splitters.
template <typename Unit, typename Emit>
void SplitUnits(const Unit* text, size_t n, Unit separator, Emit emit) {
  // Empty fields between separators are kept, but none follows a final one: "a,,b" gives "a", ""
  // and "b"; "a," gives "a" alone; empty text gives nothing.
  size_t pos = 0;
  while (pos < n) {
    size_t next = pos;
    while (next < n && text[next] != separator) ++next;
    emit(text + pos, next - pos);
    if (next >= n) return;
    pos = next + 1;
  }
}

// Reads an optional minus, digits and a fraction, then stops at the first other character, so
// "1e3" gives 1 and " 5" gives 0. "-12.5" collects fraction 5 and scale 10, and 12 + 0.5 is
// negated at the end.
template <typename Char>
double ReadDecimal(const Char* p) {
  if (!p) return 0.0;
  const bool negative = *p == '-';
  if (negative) ++p;
  double value = 0.0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10.0 + (*p - '0');
  if (*p == '.') {
    ++p;
    double fraction = 0.0;
    double scale = 1.0;
    // Digits past what a double can hold are read but do not count, so a long
    // run cannot turn the division into inf / inf.
    for (int32_t digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
      if (digits < 300) {
        fraction = fraction * 10.0 + (*p - '0');
        scale *= 10.0;
      }
    }
    value += fraction / scale;
  }
  return negative ? -value : value;
}

}  // namespace

int32_t CompareStrings(std::u16string_view a, std::u16string_view b) {
  return CompareUnits<false>(a.data(), a.size(), b.data(), b.size());
}

int32_t CompareStringsNoCase(std::u16string_view a, std::u16string_view b) {
  return CompareUnits<true>(a.data(), a.size(), b.data(), b.size());
}

int32_t CompareWideCStrings(const char16_t* a, const char16_t* b) {
  // Null equals only null and sorts before every other string, the empty one included.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return CompareUnits<false>(a, std::char_traits<char16_t>::length(a), b,
                             std::char_traits<char16_t>::length(b));
}

int32_t CompareWideCStringsNoCase(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return CompareUnits<true>(a, std::char_traits<char16_t>::length(a), b,
                            std::char_traits<char16_t>::length(b));
}

bool StringsEqual(std::u16string_view a, std::u16string_view b) { return a == b; }

bool CStringsEqual(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// An empty sub is found at 0, so ContainsString holds for it with any text.
int32_t FindString(std::u16string_view text, std::u16string_view sub) {
  const size_t pos = text.find(sub);
  return pos == std::u16string_view::npos ? -1 : static_cast<int32_t>(pos);
}

bool ContainsString(std::u16string_view text, std::u16string_view sub) { return FindString(text, sub) != -1; }

bool StartsWith(std::u16string_view text, std::u16string_view prefix) { return text.starts_with(prefix); }

bool EndsWith(std::u16string_view text, std::u16string_view suffix) { return text.ends_with(suffix); }

char16_t CharAt(std::u16string_view text, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= text.size()) return 0;
  return text[static_cast<size_t>(index)];
}

std::u16string Substring(std::u16string_view text, int32_t start, int32_t count) {
  // start may equal the length, which gives an empty result. A negative count means the rest of
  // the text, and substr cuts a count that runs past the end.
  if (start < 0 || static_cast<size_t>(start) > text.size())
    throw std::out_of_range("Substring: start beyond the end of the text");
  const size_t n = count < 0 ? std::u16string_view::npos : static_cast<size_t>(count);
  return std::u16string(text.substr(static_cast<size_t>(start), n));
}

std::u16string TextAfterFirst(std::u16string_view text, char separator) {
  // Widened with its sign: an ASCII separator keeps its value, byte 0xE9 becomes 0xFFE9.
  const char16_t sep = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(separator)));
  const size_t pos = text.find(sep);
  if (pos == std::u16string_view::npos) return {};
  return std::u16string(text.substr(pos + 1));
}

std::u16string TextBeforeFirst(std::u16string_view text, char separator) {
  const char16_t sep = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(separator)));
  // Without a separator find returns npos, which substr takes as the whole text; TextAfterFirst
  // returns an empty one in that case.
  return std::u16string(text.substr(0, text.find(sep)));
}

void MakeLower(std::u16string& text) {
  for (char16_t& c : text) c = Lower(c);
}

std::u16string& TrimWhitespace(std::u16string& text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; };
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  // Stopping at first keeps the backward scan of an all-blank text in range; such a text becomes
  // empty.
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  if (first == 0 && last == text.size()) return text;
  text = text.substr(first, last - first);
  return text;
}

void PrependString(std::u16string& text, std::u16string_view prefix) { text.insert(0, prefix); }

int32_t ReplaceString(std::u16string& text, std::u16string_view from, std::u16string_view to, bool all) {
  if (!all) {
    if (from.empty()) return 0;
    const size_t pos = text.find(from);
    if (pos == std::u16string::npos) return 0;
    text.replace(pos, from.size(), to);
    return 1;
  }
  return ReplaceStringFrom(text, from, to, 0);
}

int32_t ReplaceStringFrom(std::u16string& text, std::u16string_view from, std::u16string_view to,
                          int32_t start) {
  // An empty from would match at every position and the loop would never end.
  if (from.empty()) return 0;
  if (start < 0) start = 0;
  int32_t count = 0;
  size_t pos = static_cast<size_t>(start);
  while (pos <= text.size()) {
    pos = text.find(from, pos);
    if (pos == std::u16string::npos) break;
    text.replace(pos, from.size(), to);
    // Goes past the inserted text, so replacing "a" with "aa" ends. A match that a removal forms
    // across pos is not found either: taking "ab" out of "aabb" leaves "ab".
    pos += to.size();
    ++count;
  }
  return count;
}

std::u16string ReplacedCopy(std::u16string_view text, std::u16string_view from, std::u16string_view to,
                            int32_t start) {
  std::u16string copy(text);
  ReplaceStringFrom(copy, from, to, start);
  return copy;
}

void SplitNarrow(const char* text, char separator, std::vector<std::string>& out) {
  out.clear();
  if (!text) return;
  SplitUnits(text, std::strlen(text), separator, [&](const char* p, size_t n) { out.emplace_back(p, n); });
}

void SplitUtf8ToWide(const char* utf8, char separator, std::vector<std::u16string>& out) {
  out.clear();
  if (!utf8) return;
  // Holds a NUL-terminated copy of each piece for AssignFromUtf8 and is reused from field to
  // field. Cutting before decoding works for an ASCII separator, since each byte of a longer UTF-8
  // sequence is 0x80 or above.
  std::string field;
  SplitUnits(utf8, std::strlen(utf8), separator, [&](const char* p, size_t n) {
    field.assign(p, n);
    out.emplace_back();
    AssignFromUtf8(out.back(), field.c_str());
  });
}

void SplitWide(const char16_t* text, char16_t separator, std::vector<std::u16string>& out) {
  out.clear();
  if (!text) return;
  SplitUnits(text, std::char_traits<char16_t>::length(text), separator,
             [&](const char16_t* p, size_t n) { out.emplace_back(p, n); });
}

// Splits the full view, past an embedded NUL where SplitWide would stop.
std::vector<std::u16string> SplitWideToVector(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> out;
  SplitUnits(text.data(), text.size(), separator, [&](const char16_t* p, size_t n) { out.emplace_back(p, n); });
  return out;
}

// Returns true even when no number was read; out is then 0. strtod skips leading blanks and
// ignores what follows the number, so "12px" gives 12, and its decimal point follows the C locale.
bool ToDouble(std::u16string_view text, double& out) {
  const std::string utf8 = ToUtf8(text);
  out = std::strtod(utf8.c_str(), nullptr);
  return true;
}

// Also returns true whatever the text holds. In base 10 "3000000000" becomes 2147483647, and text
// without a number gives 0.
bool ToLong(std::u16string_view text, int32_t& out, int32_t base) {
  const std::string utf8 = ToUtf8(text);
  const long value = std::strtol(utf8.c_str(), nullptr, base);
  // long is 64 bits here; clamp like a 32-bit strtol would.
  if (value > std::numeric_limits<int32_t>::max()) out = std::numeric_limits<int32_t>::max();
  else if (value < std::numeric_limits<int32_t>::min()) out = std::numeric_limits<int32_t>::min();
  else out = static_cast<int32_t>(value);
  return true;
}

float ParseFloatText(const char16_t* text) { return static_cast<float>(ReadDecimal(text)); }

double ParseDecimalNarrow(const char* text) { return ReadDecimal(text); }

// Unsigned arithmetic lets long input wrap instead of overflowing a signed value, and lets
// "-2147483648" come out exactly. Reading stops at the first non-digit.
int32_t ParseIntNarrow(const char* text) {
  if (!text) return 0;
  const bool negative = *text == '-';
  if (negative) ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Expects nothing but digits after the optional minus: the loop runs to the NUL without checking
// them, so "1.5" gives (1 * 10 - 2) * 10 + 5 = 85.
int32_t ParseDecimalInt(const char* text) {
  if (!text) return 0;
  const bool negative = *text == '-';
  if (negative) ++text;
  uint32_t value = 0;
  for (; *text; ++text) value = value * 10u + static_cast<uint32_t>(static_cast<int32_t>(*text) - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Checks characters only: "1.2.3" and "." pass, while a sign or a blank fails.
bool IsNumberText(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || c == u'.')) return false;
  return true;
}

std::u16string Int64ToString(int64_t value) { return FormatString(u"%lld", static_cast<long long>(value)); }

// Null gives empty text, here and in the three functions that follow.
std::u16string IntToString(const int32_t* value) { return value ? FormatString(u"%d", *value) : std::u16string(); }

std::u16string UIntToString(const uint32_t* value) { return value ? FormatString(u"%u", *value) : std::u16string(); }

std::u16string LongToString(const int32_t* value) { return value ? FormatString(u"%ld", *value) : std::u16string(); }

std::u16string ULongToString(const uint32_t* value) {
  return value ? FormatString(u"%lu", *value) : std::u16string();
}

uint32_t HashNarrowString(const std::string& text) { return HashUnits(text.data(), text.size(), SignedByte); }

uint32_t HashNarrowBytes(const char* data, size_t size) { return HashUnits(data, size, SignedByte); }

uint32_t HashNarrowCString(const char* text) {
  if (!text) return 0;
  return HashUnits(text, std::strlen(text), SignedByte);
}

// Units widen without a sign, unlike the narrow bytes; ASCII text still hashes the same in both
// forms.
uint32_t HashWideString(const std::u16string& text) {
  return HashUnits(text.data(), text.size(), [](char16_t c) { return static_cast<uint32_t>(c); });
}

uint32_t HashWideCString(const char16_t* text) {
  if (!text) return 0;
  return HashUnits(text, std::char_traits<char16_t>::length(text),
                   [](char16_t c) { return static_cast<uint32_t>(c); });
}

int32_t NarrowCStringLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

int32_t WideCStringLength(const char16_t* text) {
  return text ? static_cast<int32_t>(std::char_traits<char16_t>::length(text)) : 0;
}
