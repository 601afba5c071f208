/*
 * These tests pin the exact text produced by the engine's own printf-style formatter and number
 * conversions, which differ from the C library on purpose-built points such as padding, ignored
 * flags and fraction digits. Most formatter checks are table rows: the text is formatted while the
 * table is built, then ExpectCases compares it with the expected text. FormatString returns a
 * string, FormatStringV appends to one, and FormatToBuffer fills a fixed array under slightly
 * different rules. The last test covers ExactNumberText, whose output must instead read back as
 * the same value.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "foundation/TextConvert.h"

namespace {

struct Case {
  const char* label;
  std::u16string got;
  std::u16string expected;
};

void ExpectCases(std::initializer_list<Case> cases) {
  // Both sides are turned into UTF-8 so that a failure prints readable text, with the label naming
  // the row.
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.got), ToUtf8(c.expected)) << c.label;
}

// Typed as a text pointer, so the variable argument list receives what %s reads.
const char16_t* const kNullText = nullptr;

// Padding goes in front of the finished text, sign included: "-42" in width 5 with zeros becomes
// "00-42". Unsigned and hex conversions pad with zeros even without the 0 flag, so 10 as %2x is
// "0a". A width never shortens a number, and integer precision and the minus flag change nothing.
TEST(FormatString, Integers) {
  // One l still reads 32 bits, while ll, lll and I64 read 64; a size that disagrees with the
  // argument would misread the list. In the last row 0xE9 is taken as a signed byte, -23, and
  // widened to 0xFFE9.
  ExpectCases({
      {"percent", FormatString(u"%d%%", 5), u"5%"},
      {"width", FormatString(u"%5d", -42), u"  -42"},
      {"zero pad before sign", FormatString(u"%05d", -42), u"00-42"},
      {"int min", FormatString(u"%d", INT_MIN), u"-2147483648"},
      {"i", FormatString(u"%i", 7), u"7"},
      {"width not cut", FormatString(u"%2d", 12345), u"12345"},
      {"precision ignored", FormatString(u"%.5d", 42), u"42"},
      {"left-justify ignored", FormatString(u"%-4d|", 7), u"   7|"},
      {"unsigned zero pad", FormatString(u"%5u", 42u), u"00042"},
      {"hex lower", FormatString(u"%x", 255u), u"ff"},
      {"hex upper", FormatString(u"%X", 255u), u"FF"},
      {"hex width", FormatString(u"%2x", 10u), u"0a"},
      {"hex zero width", FormatString(u"%06x", 0x12ABu), u"0012ab"},
      {"octal", FormatString(u"%o", 8u), u"10"},
      {"u of -1", FormatString(u"%u", -1), u"4294967295"},
      {"l is 32 bits", FormatString(u"%ld", -5), u"-5"},
      {"lld", FormatString(u"%lld", -9000000000LL), u"-9000000000"},
      {"llu", FormatString(u"%llu", 18446744073709551615ULL), u"18446744073709551615"},
      {"I64u", FormatString(u"%I64u", 4294967296ULL), u"4294967296"},
      {"lll stays 64", FormatString(u"%lllx", 0x123456789ULL), u"123456789"},
      {"h ignored", FormatString(u"%hd", 3), u"3"},
      {"I not 64 skipped", FormatString(u"%Id", 4), u"4"},
      {"pointer", FormatString(u"%p", reinterpret_cast<void*>(0xABCDEF0123ULL)), u"abcdef0123"},
      {"char", FormatString(u"[%c]", 'A'), u"[A]"},
      {"char signed byte", FormatString(u"%c", 0xE9), std::u16string(1, char16_t(0xFFE9))},
  });
}

// Width pads on the left whatever the minus flag says: "ab" in width 5 gets three spaces in front.
// Precision, which would cut the text in C, is ignored. Characters outside the basic plane pass
// through as their two UTF-16 units.
TEST(FormatString, Strings) {
  ExpectCases({
      {"null", FormatString(u"%s", kNullText), u"NULL"},
      {"precision does not cut", FormatString(u"%.2s", u"abc"), u"abc"},
      {"width", FormatString(u"%5s", u"ab"), u"   ab"},
      {"minus still right-aligns", FormatString(u"%-5s", u"ab"), u"   ab"},
      {"utf16", FormatString(u"<%s>", u"\u00e9\U0001F600"), u"<\u00e9\U0001F600>"},
      {"several", FormatString(u"%s=%d;%s", u"a", 1, u"b"), u"a=1;b"},
  });
}

// The engine truncates fraction digits and chooses their number itself; stored
// texts and game displays depend on these exact outputs.
TEST(FormatString, DecimalForm) {
  // Digits are cut, not rounded: 3.9 with precision 0 is "3". A value that is exact in binary can
  // still lose its last place, as 1.25 gives "1.24", while 0.5 and 10.75 come out whole. Zero is
  // just "0" at a given precision too, and negative zero drops its sign. The # flag keeps the dot
  // when no digits follow it.
  ExpectCases({
      {"zero", FormatString(u"%f", 0.0), u"0"},
      {"zero precision", FormatString(u"%.2f", 0.0), u"0"},
      {"zero alternate", FormatString(u"%#f", 0.0), u"0."},
      {"negative zero", FormatString(u"%f", -0.0), u"0"},
      {"two", FormatString(u"%f", 2.0), u"2.0"},
      {"half", FormatString(u"%f", 0.5), u"0.5"},
      {"10.75", FormatString(u"%f", 10.75), u"10.75"},
      {"1.25 truncated", FormatString(u"%f", 1.25), u"1.24"},
      {"0.125 truncated", FormatString(u"%f", 0.125), u"0.124"},
      {"negative", FormatString(u"%f", -3.5), u"-3.5"},
      {"2.675", FormatString(u"%.2f", 2.675), u"2.67"},
      {"1.25 p2", FormatString(u"%.2f", 1.25), u"1.24"},
      {"p0", FormatString(u"%.0f", 3.9), u"3"},
      {"p0 alternate", FormatString(u"%#.0f", 3.9), u"3."},
      {"dot alone", FormatString(u"%.f", 3.9), u"3"},
      {"force sign", FormatString(u"a=%+.1f", 2.5), u"a=+2.5"},
      {"zero pad before sign", FormatString(u"%06.1f", -2.5), u"00-2.5"},
      {"space pad", FormatString(u"%6.1f", 2.5), u"   2.5"},
      {"g is f", FormatString(u"%g", 10.75), u"10.75"},
      {"float arg", FormatString(u"%.1f", 0.5f), u"0.5"},
      {"large", FormatString(u"%.1f", 5000000000.5), u"5000000000.5"},
      {"many digits are zeros past nine", FormatString(u"%.12f", 0.5), u"0.500000000000"},
  });
}

TEST(FormatString, MalformedAndUnknown) {
  // An unknown conversion prints nothing and consumes no argument, so the 7 still reaches the %d
  // after it. A format that breaks off inside a conversion keeps the text before it and drops the
  // rest.
  ExpectCases({
      {"unknown takes no argument", FormatString(u"%q%d", 7), u"7"},
      {"P only in FormatToBuffer", FormatString(u"%P%d", 7), u"7"},
      {"lone percent ends output", FormatString(u"ab%"), u"ab"},
      {"ends inside a conversion", FormatString(u"ab%05l"), u"ab"},
      {"null format", FormatString(nullptr), u""},
      {"literal only", FormatString(u"plain"), u"plain"},
  });
  // A huge width is bounded instead of allocating gigabytes.
  EXPECT_LE(FormatString(u"%999999999999d", 1).size(), 100000u);
}

// Builds the va_list that FormatStringV expects. The returned count is checked against the whole
// string, not just the added part: "x=" plus "4,y" gives 5.
std::u16string AppendV(std::u16string& out, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = FormatStringV(out, format, args);
  va_end(args);
  EXPECT_EQ(n, static_cast<int32_t>(out.size()));
  return out;
}

TEST(FormatString, ArgumentListFormAppends) {
  std::u16string out = u"x=";
  EXPECT_EQ(AppendV(out, u"%d,%s", 4, u"y"), u"x=4,y");
}

TEST(FormatToBuffer, DefaultPrecisionAndTruncation) {
  char16_t buf[64];
  // Without a precision this function writes six fraction digits, where FormatString picks the
  // number itself: 1.5 is "1.500000", 8 characters. Truncation shows here as well, with 1.25
  // ending in 49999.
  EXPECT_EQ(FormatToBuffer(buf, 64, u"%f", 1.5), 8);
  EXPECT_EQ(std::u16string(buf), u"1.500000");
  FormatToBuffer(buf, 64, u"%f", 1.25);
  EXPECT_EQ(std::u16string(buf), u"1.249999");
  // %P is upper case hex here, though FormatString treats it as unknown.
  FormatToBuffer(buf, 64, u"%P|%p", reinterpret_cast<void*>(0xBEEFULL), reinterpret_cast<void*>(0xBEEFULL));
  EXPECT_EQ(std::u16string(buf), u"BEEF|beef");

  char16_t small[8];
  for (char16_t& c : small) c = u'#';
  // The full text "14:05:09.123: " has 14 characters. Capacity 8 includes the terminator, so 7 are
  // kept, and the result is the number stored rather than the number needed.
  EXPECT_EQ(FormatToBuffer(small, 8, u"%d:%02d:%02d.%03d: ", 14, 5, 9, 123), 7);
  EXPECT_EQ(std::u16string(small), u"14:05:0");

  char16_t guard[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(FormatToBuffer(guard, 0, u"abc"), 0);
  EXPECT_EQ(guard[0], u'#');  // capacity 0 writes nothing
  // Capacity 1 has room for the terminator only, so the count is 0 and the second element stays
  // untouched.
  EXPECT_EQ(FormatToBuffer(guard, 1, u"abc"), 0);
  EXPECT_EQ(guard[0], 0);
  EXPECT_EQ(guard[1], u'#');
}

TEST(FormatNumbers, TextConversions) {
  // Large enough for 64 bits in base 2: 64 digits, a sign and the terminator make 66.
  char16_t buf[72];
  // The smallest value has no positive counterpart in its own type, so the conversion cannot
  // simply negate it and print the digits. The 64-bit call below has the same edge.
  IntToText(INT_MIN, buf, 10);
  EXPECT_EQ(std::u16string(buf), u"-2147483648");
  Int64ToText(LLONG_MIN, buf, 10);
  EXPECT_EQ(std::u16string(buf), u"-9223372036854775808");
  UIntToText(0, buf, 10);
  EXPECT_EQ(std::u16string(buf), u"0");
  UInt64ToText(35, buf, 36);
  EXPECT_EQ(std::u16string(buf), u"Z");
  // A negative number in base 16 is a sign and a magnitude, "-FF", not its two's complement bits.
  // Digits above 9 are upper case.
  IntToText(-255, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"-FF");
}

TEST(FormatNumbers, ParseWideInt) {
  struct P {
    const char16_t* text;
    int32_t value;
    int32_t consumed;
  };
  // consumed is how far the end pointer moves. "0x" without a hex digit counts as the number 0
  // followed by an x, so one unit is used; "abc" uses none. A number too large stops at INT_MAX,
  // yet its 11 digits are still consumed.
  const P cases[] = {{u"12x", 12, 2},     {u"-7", -7, 2},        {u"0x1fZ", 31, 4}, {u"0X1F", 31, 4},
                     {u"0x", 0, 1},       {u"abc", 0, 0},        {u"99999999999", INT_MAX, 11}};
  for (const P& c : cases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(ParseWideInt(c.text, &end), c.value) << ToUtf8(c.text);
    EXPECT_EQ(end - c.text, c.consumed) << ToUtf8(c.text);
  }
}

TEST(FormatNumbers, WidePrimitives) {
  // An array rather than a pointer to the literal, because the next two calls change the text in
  // place.
  char16_t text[] = u"AbC";
  LowerWide(text);
  EXPECT_EQ(std::u16string(text), u"abc");
  ReverseWide(text);
  EXPECT_EQ(std::u16string(text), u"cba");
  char16_t dest[3];
  // The capacity includes the terminator, so 3 leaves room for "he" and the result is 2. With
  // capacity 0 the result is the source length, 5, so it must not be taken as a count of copied
  // characters.
  EXPECT_EQ(CopyWideBounded(dest, u"hello", 3), 2);
  EXPECT_EQ(std::u16string(dest), u"he");
  EXPECT_EQ(CopyWideBounded(dest, u"hello", 0), 5);
  // Only the first two units are compared, so the difference at the third does not count until the
  // limit is 3.
  EXPECT_EQ(CompareWideN(u"abc", u"abd", 2), 0);
  EXPECT_LT(CompareWideN(u"abc", u"abd", 3), 0);
  const char16_t* s = u"a,b";
  EXPECT_EQ(FindWideChar(s, u','), s + 1);
  EXPECT_EQ(FindWideChar(s, u';'), nullptr);
}

}  // namespace

TEST(Format, ExactNumberTextReadsBackAsTheSameValue) {
  // Hides the table type of the same name above; here the value stays a float.
  struct Case {
    float value;
    const char* text;
  };
  // The engine's "%f" look where it is exact; its truncation (0.25 -> "0.24") never.
  const Case cases[] = {{0.0f, "0"}, {2.0f, "2.0"}, {0.5f, "0.5"}, {0.25f, "0.25"}, {1.25f, "1.25"},
                        {0.125f, "0.125"}, {-3.75f, "-3.75"}, {0.1f, "0.1"}, {100000.0f, "100000.0"},
                        {1e-7f, "0.0000001"}};
  // The text must identify the float, not spell out its binary value: 0.1f is about 0.100000001 as
  // a double but is expected as "0.1". Small values are written out in full, without an exponent.
  for (const Case& c : cases) EXPECT_EQ(ExactNumberText(c.value), c.text) << c.text;
  EXPECT_EQ(ExactNumberText(0.25), "0.25");
  // Seeded random floats of every magnitude, and doubles, read back exactly.
  std::mt19937 random(68);
  // Random bit patterns reach very small and very large floats equally well. The seed is fixed, so
  // a failure repeats. Infinities and NaN are skipped, and with them the double check of that
  // round.
  for (int i = 0; i < 20000; ++i) {
    uint32_t bits = static_cast<uint32_t>(random());
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    const std::string text = ExactNumberText(f);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
    // Dividing by 2^32 gives a value from 0 up to but not including 1, which is then scaled by a
    // power of two from -100 to 99.
    const double d = std::ldexp(static_cast<double>(random()) / 4294967296.0, static_cast<int>(random() % 200) - 100);
    EXPECT_EQ(std::strtod(ExactNumberText(d).c_str(), nullptr), d);
  }
}
