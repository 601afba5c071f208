/*
 * Turns a printf-style UTF-16 format and its arguments into text. One scanner, FormatCore, walks
 * the format, reads arguments in order from the va_list and writes through a sink, which is either
 * a growing string or a bounded buffer. Integers and decimals are first written into local arrays,
 * then go through PutPadded, which adds the padding and lowers the case. The public functions
 * choose the sink and own the va_list handling. Exact number texts take another route through
 * std::to_chars, and a few primitives for NUL-terminated text complete the set.
 */
#include "foundation/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Widths and precisions come from the format text; bounding them keeps a
// malformed format from asking for gigabytes of padding.
constexpr int32_t kMaxWidth = 100000;
constexpr int32_t kMaxPrecision = 100;
// The fraction multiplier is a 32-bit integer: digits past the ninth have no
// meaning and print as '0'.
constexpr int32_t kMeaningfulFractionDigits = 9;

// Digits come out lowest first, so they are gathered in tmp and copied back in reverse. The caller
// passes the magnitude and the sign apart, which keeps the arithmetic unsigned. For 255 in radix
// 16, tmp holds "FF"; for 10 in radix 2 it holds "0101" and out receives "1010".
template <typename U>
int32_t UnsignedToText(U value, char16_t* out, int32_t radix, bool negative) {
  // Radix 0 would divide by zero, radix 1 would never reduce the value, and more than 36 would
  // read past kDigits.
  if (radix < 2 || radix > 36) radix = 10;
  // The longest case is a 64-bit value in radix 2, with 64 digits.
  char16_t tmp[72];
  int32_t n = 0;
  // The test comes last so that 0 still yields one digit.
  do {
    tmp[n++] = kDigits[value % static_cast<U>(radix)];
    value /= static_cast<U>(radix);
  } while (value != 0);
  int32_t len = 0;
  if (negative) out[len++] = u'-';
  while (n > 0) out[len++] = tmp[--n];
  out[len] = 0;
  return len;
}

// Never full, so the scanner runs to the end of the format. Text is appended after whatever the
// string already holds.
struct StringSink {
  std::u16string& out;
  bool Full() const { return false; }
  void Put(char16_t c) { out.push_back(c); }
  void Put(const char16_t* s, size_t n) { out.append(s, n); }
  void Fill(char16_t c, size_t n) { out.append(n, c); }
};

// Units beyond the limit are dropped silently. The count never passes the limit, which leaves the
// last unit of the buffer free for the NUL written by FormatToBufferV.
struct BufferSink {
  char16_t* buffer;
  int32_t limit;  // capacity - 1
  int32_t count = 0;
  bool Full() const { return count >= limit; }
  void Put(char16_t c) {
    if (count < limit) buffer[count++] = c;
  }
  void Put(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n && count < limit; ++i) buffer[count++] = s[i];
  }
  void Fill(char16_t c, size_t n) {
    for (size_t i = 0; i < n && count < limit; ++i) buffer[count++] = c;
  }
};

struct Spec {
  bool alternate = false;
  bool forceSign = false;
  bool zeroPad = false;
  bool lowerCase = false;
  int32_t width = 0;
  // -1 means that no precision was given, which differs from an explicit 0.
  int32_t precision = -1;
  int32_t length = 0;  // 0 int, 1 long (32 bits), 2 long long
};

// The fill goes in front of the whole text, sign included, because the number arrives here as
// finished text. A text as long as the width or longer is written in full.
template <typename Sink>
void PutPadded(Sink& sink, const Spec& spec, const char16_t* text, size_t len) {
  if (spec.width > 0 && static_cast<size_t>(spec.width) > len)
    sink.Fill(spec.zeroPad ? u'0' : u' ', static_cast<size_t>(spec.width) - len);
  if (!spec.lowerCase) {
    sink.Put(text, len);
    return;
  }
  // kDigits has upper-case letters alone, so lower-case hex is made here, after the padding.
  for (size_t i = 0; i < len; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    sink.Put(c);
  }
}

// Number of fraction digits FormatString shows when no precision is given: the
// position of the last non-zero digit among digits 2 to 6, found in single
// precision, or 1.
int32_t AutomaticPrecision(double fraction) {
  // Each round moves one decimal digit in front of the point and removes it. 0.25 gives the digits
  // 2, 5, 0, 0, 0, 0, so the result is 2.
  float f = static_cast<float>(fraction);
  // Starting at 1 keeps one decimal for whole numbers: 2 prints as "2.0".
  int32_t last = 1;
  for (int32_t i = 1; i <= 6; ++i) {
    f *= 10.0f;
    const int32_t d = static_cast<int32_t>(f);
    f -= static_cast<float>(d);
    if (i >= 2 && d != 0) last = i;
  }
  return last;
}

// Writes the decimal form of f and g into out (room for the integer part of
// any double plus kMaxPrecision fraction digits); returns its length.
int32_t DecimalText(double value, const Spec& spec, bool bufferMode, char16_t* out) {
  int32_t len = 0;
  // Zero leaves before sign and precision are looked at, so "%+.2f" of 0 prints "0", and so does
  // negative zero.
  if (value == 0.0) {
    out[len++] = u'0';
    if (spec.alternate) out[len++] = u'.';
    return len;
  }
  if (std::isnan(value)) {
    out[0] = u'n'; out[1] = u'a'; out[2] = u'n';
    return 3;
  }
  if (value < 0) {
    out[len++] = u'-';
    value = -value;
  } else if (spec.forceSign) {
    out[len++] = u'+';
  }
  // Tested after the sign so that "-inf" is possible, and before the split below, where infinity
  // minus infinity would give NaN and the digit conversion would be undefined.
  if (std::isinf(value)) {
    out[len++] = u'i'; out[len++] = u'n'; out[len++] = u'f';
    return len;
  }
  const double whole = std::trunc(value);
  // Converting a double beyond the target's range is undefined, hence the steps at 2^32 and 2^64.
  // Larger values, up to 309 digits, go through snprintf.
  if (whole < 4294967296.0) {
    len += UIntToText(static_cast<uint32_t>(whole), out + len, 10);
  } else if (whole < 18446744073709551616.0) {
    len += UInt64ToText(static_cast<uint64_t>(whole), out + len, 10);
  } else {
    char narrow[400];
    const int n = std::snprintf(narrow, sizeof narrow, "%.0f", whole);
    for (int i = 0; i < n && i < static_cast<int>(sizeof narrow) - 1; ++i) out[len++] = narrow[i];
  }
  double fraction = value - whole;

  int32_t precision = spec.precision;
  if (precision < 0) precision = bufferMode ? 6 : AutomaticPrecision(fraction);
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  // '#' keeps the point even without decimals: "%#.0f" of 3.7 gives "3.".
  if (spec.alternate || precision > 0) out[len++] = u'.';
  // m is 10 to the power i. It reaches 10^9 at the ninth digit, still within 32 bits; the wrapped
  // value after that is not used.
  uint32_t m = 10;
  for (int32_t i = 1; i <= precision; ++i) {
    if (i > kMeaningfulFractionDigits) {
      out[len++] = u'0';
      continue;
    }
    // For 0.25 the first digit is 2, and subtracting 0.2 leaves slightly less than 0.05. Times 100
    // that truncates to 4, not 5.
    const int32_t d = static_cast<int32_t>(static_cast<double>(m) * fraction);
    len += IntToText(d, out + len, 10);
    fraction -= static_cast<double>(d) / static_cast<double>(m);
    m *= 10;
  }
  return len;
}

// Handles one conversion per round: flags, width, precision, length, then the letter. The types
// read from args must match the format exactly, since nothing here can check them. Scanning stops
// once the sink is full, and the remaining arguments stay unread.
template <typename Sink>
void FormatCore(Sink& sink, bool bufferMode, const char16_t* p, va_list args) {
  if (!p) return;
  char16_t number[72];
  // Holds a sign, up to 309 integer digits, the point and kMaxPrecision decimals.
  char16_t decimal[1024];
  while (*p && !sink.Full()) {
    if (*p != u'%') {
      const char16_t* start = p;
      while (*p && *p != u'%') ++p;
      sink.Put(start, static_cast<size_t>(p - start));
      continue;
    }
    ++p;
    Spec spec;
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" sets zeroPad
    // and leaves 8 as the width.
    for (;; ++p) {
      if (*p == u'#') spec.alternate = true;
      else if (*p == u'+') spec.forceSign = true;
      else if (*p == u'-') {}  // left-justify: accepted, no effect
      else if (*p == u'0') spec.zeroPad = true;
      else break;
    }
    if (*p >= u'0' && *p <= u'9') {
      // ParseWideInt saturates instead of overflowing, so even a width of 99999999999 arrives as a
      // positive number and is cut to kMaxWidth.
      spec.width = ParseWideInt(p, &p);
      if (spec.width > kMaxWidth) spec.width = kMaxWidth;
    }
    if (*p == u'.') {
      ++p;
      // A bare point, as in "%.f", means no decimals rather than the automatic count.
      spec.precision = 0;
      if (*p >= u'0' && *p <= u'9') spec.precision = ParseWideInt(p, &p);
      if (spec.precision < 0) spec.precision = 0;
    }
    char16_t conv = 0;
    // 'h' and a lone 'I' are skipped, and further 'l's after the second change nothing. The tests
    // for "64" stop at the first mismatch, so they don't read past the NUL.
    while (*p) {
      if (*p == u'h') {
        ++p;
      } else if (*p == u'l') {
        if (spec.length < 2) ++spec.length;
        ++p;
      } else if (*p == u'I') {
        if (p[1] == u'6' && p[2] == u'4') {
          spec.length = 2;
          p += 3;
        } else {
          ++p;
        }
      } else {
        conv = *p++;
        break;
      }
    }
    if (conv == 0) return;  // the format ends inside a conversion

    switch (conv) {
      case u'%':
        sink.Put(u'%');
        break;
      case u'c': {
        // A char argument is promoted to int. The low byte is sign-extended, so ASCII alone passes
        // unchanged. Width is not applied.
        const int v = va_arg(args, int);
        sink.Put(static_cast<char16_t>(static_cast<signed char>(v & 0xFF)));
        break;
      }
      case u'd':
      case u'i': {
        int32_t n;
        // A 64-bit argument needs "ll" or "I64"; with a single 'l' an int is read.
        if (spec.length >= 2) n = Int64ToText(va_arg(args, long long), number, 10);
        else n = IntToText(va_arg(args, int), number, 10);
        PutPadded(sink, spec, number, static_cast<size_t>(n));
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        // Padding with zeros needs no flag here: "%4x" of 255 makes "FF", is filled to "00FF" and
        // comes out as "00ff".
        spec.zeroPad = true;
        spec.lowerCase = conv == u'x';
        const int32_t radix = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
        int32_t n;
        if (spec.length >= 2) n = UInt64ToText(va_arg(args, unsigned long long), number, radix);
        else n = UIntToText(va_arg(args, unsigned int), number, radix);
        PutPadded(sink, spec, number, static_cast<size_t>(n));
        break;
      }
      case u'P':
        // The pointer stays unread, so the next conversion would receive it.
        if (!bufferMode) break;  // FormatString has no P conversion
        [[fallthrough]];
      case u'p': {
        spec.zeroPad = true;
        spec.lowerCase = conv == u'p';
        const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        const int32_t n = UInt64ToText(static_cast<uint64_t>(v), number, 16);
        PutPadded(sink, spec, number, static_cast<size_t>(n));
        break;
      }
      case u'f':
      case u'g': {
        const int32_t n = DecimalText(va_arg(args, double), spec, bufferMode, decimal);
        spec.lowerCase = false;
        PutPadded(sink, spec, decimal, static_cast<size_t>(n));
        break;
      }
      case u's': {
        const char16_t* s = va_arg(args, const char16_t*);
        if (!s) s = u"NULL";
        PutPadded(sink, spec, s, std::char_traits<char16_t>::length(s));
        break;
      }
      default:
        break;  // unknown conversion: prints nothing, takes no argument
    }
  }
}

}  // namespace

int32_t IntToText(int32_t value, char16_t* out, int32_t radix) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for INT32_MIN, whose magnitude 2147483648 does not
  // fit in int32_t.
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return UnsignedToText<uint32_t>(magnitude, out, radix, negative);
}

int32_t Int64ToText(int64_t value, char16_t* out, int32_t radix) {
  const bool negative = value < 0;
  // The subtraction is done in 64 bits because the other operand is 64 bits wide, so INT64_MIN
  // works too.
  const uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return UnsignedToText<uint64_t>(magnitude, out, radix, negative);
}

int32_t UIntToText(uint32_t value, char16_t* out, int32_t radix) {
  return UnsignedToText<uint32_t>(value, out, radix, false);
}

int32_t UInt64ToText(uint64_t value, char16_t* out, int32_t radix) {
  return UnsignedToText<uint64_t>(value, out, radix, false);
}

int32_t ParseWideInt(const char16_t* text, const char16_t** end) {
  if (!text) {
    if (end) *end = text;
    return 0;
  }
  const char16_t* p = text;
  // A '-' without digits gives 0, with the end just after the sign.
  const bool negative = *p == u'-';
  if (negative) ++p;
  auto hexValue = [](char16_t c) -> int32_t {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  int32_t base = 10;
  // Without a hex digit after it, "0x" is read as the number 0 and the end points at the 'x'.
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && hexValue(p[2]) >= 0) {
    base = 16;
    p += 2;
  }
  int64_t value = 0;
  // One more than INT32_MAX, so that "-2147483648" can be reached. Clamping in every round also
  // keeps the 64-bit value from overflowing on long digit runs.
  const int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (;; ++p) {
    const int32_t d = hexValue(*p);
    if (d < 0 || d >= base) break;
    value = value * base + d;
    if (value > limit) value = limit;
  }
  if (end) *end = p;
  if (negative) return static_cast<int32_t>(-value);
  return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(value);
}

// Works in place, unit by unit; towlower follows the current C locale.
void LowerWide(char16_t* text) {
  if (!text) return;
  for (; *text; ++text) *text = static_cast<char16_t>(towlower(*text));
}

void ReverseWide(char16_t* text) {
  if (!text) return;
  char16_t* a = text;
  char16_t* b = text + std::char_traits<char16_t>::length(text);
  // b starts at the NUL and steps back before each swap. The first comparison keeps it from
  // stepping in front of an empty text.
  while (a < b && a < --b) {
    const char16_t t = *a;
    *a++ = *b;
    *b = t;
  }
}

// A null source counts as empty, and a null destination just measures the source. A result of
// capacity - 1 can mean either an exact fit or a cut.
int32_t CopyWideBounded(char16_t* dest, const char16_t* src, int32_t capacity) {
  if (!src) src = u"";
  if (capacity <= 0 || !dest) return static_cast<int32_t>(std::char_traits<char16_t>::length(src));
  int32_t n = 0;
  while (n < capacity - 1 && src[n]) {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = 0;
  return n;
}

int32_t CompareWideN(const char16_t* a, const char16_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
    // Both texts end here, so what lies behind the NUL is not compared.
    if (a[i] == 0) return 0;
  }
  return 0;
}

// The terminator is not searched, so unit 0 gives null.
const char16_t* FindWideChar(const char16_t* text, char16_t unit) {
  if (!text) return nullptr;
  for (; *text; ++text)
    if (*text == unit) return text;
  return nullptr;
}

// args is used up by the call; the caller still has to end it with va_end.
int32_t FormatStringV(std::u16string& out, const char16_t* format, va_list args) {
  StringSink sink{out};
  FormatCore(sink, false, format, args);
  return static_cast<int32_t>(out.size());
}

std::u16string FormatStringV(const char16_t* format, va_list args) {
  std::u16string out;
  StringSink sink{out};
  FormatCore(sink, false, format, args);
  return out;
}

std::u16string FormatString(const char16_t* format, ...) {
  std::u16string out;
  va_list args;
  va_start(args, format);
  StringSink sink{out};
  FormatCore(sink, false, format, args);
  va_end(args);
  return out;
}

// The result counts the units stored, not the length the full text would need, so it can't be used
// to size a larger buffer.
int32_t FormatToBufferV(char16_t* buffer, int32_t capacity, const char16_t* format, va_list args) {
  if (!buffer || capacity <= 0) return 0;
  BufferSink sink{buffer, capacity - 1};
  FormatCore(sink, true, format, args);
  buffer[sink.count] = 0;
  return sink.count;
}

int32_t FormatToBuffer(char16_t* buffer, int32_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = FormatToBufferV(buffer, capacity, format, args);
  va_end(args);
  return n;
}

namespace {

// Kept generic so that a float is shortened as a float: 0.1f gives "0.1", while widened to double
// it would need many more digits.
template <typename T>
std::string ExactNumberTextOf(T value) {
  if (!std::isfinite(value)) {
    const std::u16string wide = FormatString(u"%f", static_cast<double>(value));
    return std::string(wide.begin(), wide.end());
  }
  // The sign of zero is kept here, although "%f" drops it.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Without an exponent, the smallest doubles need more than 300 decimals.
  char buffer[400];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, r.ec == std::errc() ? r.ptr : buffer);
  // to_chars writes whole numbers without a point.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string ExactNumberText(float value) { return ExactNumberTextOf(value); }
std::string ExactNumberText(double value) { return ExactNumberTextOf(value); }
