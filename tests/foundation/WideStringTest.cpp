/*
 * Fixes the exact behavior of the string helpers: comparing, searching, cutting, replacing,
 * splitting, number conversion and hashing. Much of it concerns edges where similar functions
 * differ, such as embedded NULs, null pointers, empty text, missing separators and trailing
 * characters after a number. The split tests run one table through the narrow, UTF-8 and wide
 * variants, so that these stay in step. Hashes are compared with fixed numbers, so a change to the
 * mixing shows up at once.
 */
#include "foundation/WideString.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/TextConvert.h"

namespace {

using Fields = std::vector<std::u16string>;

TEST(WideString, Compare) {
  struct C {
    std::u16string a, b;
    int32_t expected;
  };
  const C cases[] = {{u"abc", u"abd", -1},
                     {u"ab", u"abc", -1},
                     {u"b", u"abc", 1},
                     {u"", u"", 0},
                     {u"\u00e9", u"z", 1},  // by unsigned code unit
                     {std::u16string(u"a\0x", 3), std::u16string(u"a\0y", 3), 0}};  // stops at NUL
  for (const C& c : cases) {
    EXPECT_EQ(CompareStrings(c.a, c.b), c.expected) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    // Swapping the operands must flip the sign, which sorting relies on.
    EXPECT_EQ(CompareStrings(c.b, c.a), -c.expected);
  }
  EXPECT_EQ(CompareStringsNoCase(u"ABC", u"abc"), 0);
  EXPECT_EQ(CompareStringsNoCase(u"ABD", u"abc"), 1);
  // A null pointer sorts before even the empty string, and two null pointers are equal.
  EXPECT_EQ(CompareWideCStrings(nullptr, u""), -1);
  EXPECT_EQ(CompareWideCStrings(u"", nullptr), 1);
  EXPECT_EQ(CompareWideCStrings(nullptr, nullptr), 0);
  EXPECT_EQ(CompareWideCStringsNoCase(u"Key", u"kEY"), 0);
  EXPECT_TRUE(StringsEqual(std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3)));
  // StringsEqual looks at the full length, beyond the NUL. Two strings can therefore compare as 0
  // in CompareStrings and still not be equal here.
  EXPECT_FALSE(StringsEqual(std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3)));
  EXPECT_TRUE(CStringsEqual("x", "x"));
  EXPECT_FALSE(CStringsEqual("x", "xy"));
  EXPECT_FALSE(CStringsEqual(nullptr, ""));
  EXPECT_TRUE(TWideStringLess()(u"a", u"b"));
}

TEST(WideString, Search) {
  EXPECT_EQ(FindString(u"abcabc", u"ca"), 2);
  EXPECT_EQ(FindString(u"abc", u"x"), -1);
  EXPECT_EQ(FindString(u"abc", u""), 0);
  EXPECT_TRUE(ContainsString(u"abc", u"bc"));
  // The suffix also occurs at index 1, so testing only its first occurrence would give the wrong
  // answer.
  EXPECT_TRUE(EndsWith(u"a.svg/pic.svg", u".svg"));
  // The text is shorter than the suffix, so the start position must not be computed below zero.
  EXPECT_FALSE(EndsWith(u"svg", u".svg"));
  EXPECT_TRUE(EndsWith(u"abc", u""));
  EXPECT_TRUE(StartsWith(u"abc", u""));
  EXPECT_FALSE(StartsWith(u"xabc", u"abc"));
  EXPECT_EQ(CharAt(u"abc", 1), u'b');
  // An index outside the text, on either side, gives 0 instead of failing.
  EXPECT_EQ(CharAt(u"abc", 3), 0);
  EXPECT_EQ(CharAt(u"abc", -1), 0);
}

TEST(WideString, PiecesAndTrim) {
  EXPECT_EQ(Substring(u"abcdef", 2), u"cdef");
  EXPECT_EQ(Substring(u"abcdef", 2, 100), u"cdef");
  EXPECT_EQ(Substring(u"abcdef", 1, 2), u"bc");
  // A start equal to the length is allowed and gives empty text; only a start beyond it throws.
  EXPECT_EQ(Substring(u"abc", 3), u"");
  EXPECT_THROW(Substring(u"abc", 4), std::out_of_range);
  EXPECT_EQ(TextAfterFirst(u"key=val=x", '='), u"val=x");
  // Without a separator the part after it is empty, while the part before it is the whole text.
  EXPECT_EQ(TextAfterFirst(u"key", '='), u"");
  EXPECT_EQ(TextBeforeFirst(u"key=val", '='), u"key");
  EXPECT_EQ(TextBeforeFirst(u"key", '='), u"key");

  std::u16string t = u" \t a b \r\n";
  EXPECT_EQ(TrimWhitespace(t), u"a b");
  t = u"\r\n";
  EXPECT_EQ(TrimWhitespace(t), u"");
  t = u"x";
  // Trimming works in place and returns a reference to its argument, not a copy.
  EXPECT_EQ(&TrimWhitespace(t), &t);

  t = u"MiXed";
  MakeLower(t);
  EXPECT_EQ(t, u"mixed");
  PrependString(t, u"pre-");
  EXPECT_EQ(t, u"pre-mixed");
}

TEST(WideString, ReplaceDoesNotRescanItsOutput) {
  std::u16string t = u"aaa";
  // The replacement contains the searched text, so scanning the output again would never end.
  EXPECT_EQ(ReplaceString(t, u"a", u"aa", true), 3);
  EXPECT_EQ(t, u"aaaaaa");
  t = u"aaa";
  EXPECT_EQ(ReplaceString(t, u"a", u"aa", false), 1);
  EXPECT_EQ(t, u"aaaa");
  t = u"abc";
  EXPECT_EQ(ReplaceString(t, u"", u"x", true), 0);
  EXPECT_EQ(t, u"abc");
  t = u"aaaa";
  EXPECT_EQ(ReplaceString(t, u"aa", u"b", true), 2);  // left to right, no overlap
  EXPECT_EQ(t, u"bb");

  // A network-share prefix survives while a later doubled backslash collapses.
  t = u"\\\\srv\\\\dir";
  // The search starts at index 1, where a single backslash is followed by 's', so the leading pair
  // is not matched. The pair at index 5 is the one that collapses.
  EXPECT_EQ(ReplaceStringFrom(t, u"\\\\", u"\\", 1), 1);
  EXPECT_EQ(t, u"\\\\srv\\dir");

  const std::u16string source = u"x-x-x";
  EXPECT_EQ(ReplacedCopy(source, u"x", u"y", 1), u"x-y-y");
  EXPECT_EQ(source, u"x-x-x");
}

TEST(WideString, SplitKeepsEmptyFieldsButNoTrailingOne) {
  struct C {
    const char* text;
    std::vector<std::string> fields;
  };
  // A separator ends a field but opens none after it: "a,,b," gives three fields, "," gives one
  // empty field, and empty text gives none.
  const C cases[] = {{"a,,b,", {"a", "", "b"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}}, {"abc", {"abc"}}};
  for (const C& c : cases) {
    // The old entry proves that the output is cleared first, not appended to.
    std::vector<std::string> narrow{"stale"};
    SplitNarrow(c.text, ',', narrow);
    EXPECT_EQ(narrow, c.fields) << c.text;

    Fields expected;
    for (const std::string& f : c.fields) expected.push_back(FromUtf8(f));
    Fields wide{u"stale"};
    SplitUtf8ToWide(c.text, ',', wide);
    EXPECT_EQ(wide, expected) << c.text;
    const std::u16string w = FromUtf8(c.text);
    SplitWide(w.c_str(), u',', wide);
    EXPECT_EQ(wide, expected) << c.text;
    EXPECT_EQ(SplitWideToVector(w, u','), expected) << c.text;
  }
  Fields decoded;
  SplitUtf8ToWide("\xC3\xA9|\xE2\x82\xAC", '|', decoded);
  EXPECT_EQ(decoded, (Fields{u"\u00e9", u"\u20ac"}));
  // Null text counts as no fields and still clears the output.
  SplitWide(nullptr, u',', decoded);
  EXPECT_TRUE(decoded.empty());
}

TEST(WideString, Numbers) {
  EXPECT_FLOAT_EQ(ParseFloatText(u"-12.50x"), -12.5f);
  EXPECT_FLOAT_EQ(ParseFloatText(u"7."), 7.0f);
  EXPECT_FLOAT_EQ(ParseFloatText(u"1e3"), 1.0f);
  EXPECT_FLOAT_EQ(ParseFloatText(u" 5"), 0.0f);  // no leading blanks
  EXPECT_FLOAT_EQ(ParseFloatText(u"+5"), 0.0f);  // no '+'
  EXPECT_DOUBLE_EQ(ParseDecimalNarrow("3.25"), 3.25);
  EXPECT_DOUBLE_EQ(ParseDecimalNarrow(nullptr), 0.0);
  EXPECT_EQ(ParseIntNarrow("-42abc"), -42);
  EXPECT_EQ(ParseIntNarrow("x"), 0);
  // Unchecked: every character counts as a digit.
  EXPECT_EQ(ParseDecimalInt("123"), 123);
  EXPECT_EQ(ParseDecimalInt("-7"), -7);
  // 'a' counts as 97 - 48 = 49, so the result is 1 * 10 + 49 = 59.
  EXPECT_EQ(ParseDecimalInt("1a"), 10 + ('a' - '0'));

  double d = -1;
  EXPECT_TRUE(ToDouble(u"2.5e1kg", d));
  EXPECT_DOUBLE_EQ(d, 25.0);
  // Text without digits still returns true and sets 0, so the return value does not tell whether a
  // number was there.
  EXPECT_TRUE(ToDouble(u"abc", d));
  EXPECT_DOUBLE_EQ(d, 0.0);
  int32_t l = -1;
  // Base 0 lets the prefix choose the base: 0x1F is read as hexadecimal, and 017 as octal, 8 + 7 =
  // 15.
  EXPECT_TRUE(ToLong(u"0x1F", l, 0));
  EXPECT_EQ(l, 31);
  EXPECT_TRUE(ToLong(u"017", l, 0));
  EXPECT_EQ(l, 15);
  EXPECT_TRUE(ToLong(u"99999999999", l, 10));
  // A value too large for 32 bits is held at the maximum instead of wrapping.
  EXPECT_EQ(l, INT32_MAX);

  // "1.2.3" counts as a number text: stored data relies on this.
  EXPECT_TRUE(IsNumberText(u"1.2.3"));
  EXPECT_TRUE(IsNumberText(u"42"));
  EXPECT_FALSE(IsNumberText(u""));
  EXPECT_FALSE(IsNumberText(u"-1"));

  const int32_t i = -5;
  // Above INT32_MAX, so treating it as signed would print a negative number.
  const uint32_t u = 4000000000u;
  EXPECT_EQ(IntToString(&i), u"-5");
  EXPECT_EQ(LongToString(&i), u"-5");
  EXPECT_EQ(UIntToString(&u), u"4000000000");
  EXPECT_EQ(ULongToString(&u), u"4000000000");
  EXPECT_EQ(Int64ToString(-9000000000LL), u"-9000000000");
}

TEST(WideString, Hashes) {
  EXPECT_EQ(HashWideString(u"a"), 0xCA2E9442u);
  EXPECT_EQ(HashWideString(u"Text"), 0xB5A7CD47u);
  EXPECT_EQ(HashWideCString(u"Text"), 0xB5A7CD47u);
  EXPECT_EQ(HashWideString(u""), 0u);
  EXPECT_EQ(HashWideCString(nullptr), 0u);
  EXPECT_EQ(HashNarrowString(""), 0u);
  EXPECT_EQ(HashNarrowCString(""), 0u);
  EXPECT_EQ(HashNarrowString("Text"), 0xB5A7CD47u);  // ASCII hashes like wide
  // Up to the first NUL only.
  EXPECT_EQ(HashWideString(std::u16string(u"a\0b", 3)), 0xCA2E9442u);
  // Bytes of 0x80 and above are added as negative (sign-extended) values.
  EXPECT_EQ(HashNarrowCString("\xE9"), 0x409848FFu);
  EXPECT_EQ(HashNarrowString("\xE9"), 0x409848FFu);
  // The wide character adds 233 where the narrow byte 0xE9 adds -23, so the two hashes agree for
  // ASCII but not here.
  EXPECT_EQ(HashWideString(u"\u00e9"), 0x7D4B7A55u);
  EXPECT_EQ(NarrowCStringLength("abc"), 3);
  EXPECT_EQ(WideCStringLength(u"ab"), 2);
}

}  // namespace
