/*
 * Checks conversion between UTF-8 and UTF-16, from single characters up to whole strings, and the
 * table that joins a letter with a combining mark. The converters are called twice: without a
 * buffer they return the size needed, with one they write and return the size written. A result of
 * -1 means too little room and -2 malformed input in strict mode. The string helpers are tested
 * for null, empty and undecodable input, and the table for its order and lookup.
 */
#include "foundation/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

// Converts with the two-pass pattern (measure, then convert into exactly that
// room) and checks that both passes agree.
struct Utf8Case {
  const char* name;
  std::string bytes;
  int32_t flags;
  int32_t expected;          // measured result (units, or -2)
  std::u16string converted;  // content when the result is not negative
};

class Utf8ToUtf16Cases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Cases, MeasureAndConvert) {
  const Utf8Case& c = GetParam();
  const int32_t n = static_cast<int32_t>(c.bytes.size());
  const int32_t measured = Utf8ToUtf16(c.flags, c.bytes.data(), n, nullptr, 0);
  EXPECT_EQ(measured, c.expected);
  // 16 units are more than any case needs, so a negative result here can only come from the input,
  // not from lack of room.
  std::vector<char16_t> out(16, u'#');
  const int32_t written = Utf8ToUtf16(c.flags, c.bytes.data(), n, out.data(), static_cast<int32_t>(out.size()));
  if (c.expected < 0) {
    EXPECT_EQ(written, c.expected);
    return;
  }
  ASSERT_EQ(written, c.expected);
  EXPECT_EQ(std::u16string(out.data(), static_cast<size_t>(written)), c.converted);
}

// Without the strict flag, malformed sequences are dropped and conversion goes on, so an overlong
// sequence followed by Z gives just Z. F4 90 80 80 would decode to 0x110000, one past the last
// code point. An encoded lone surrogate is let through as a unit. The resync literal is split in
// two because the A would otherwise be read as another digit of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    TextConvert, Utf8ToUtf16Cases,
    ::testing::Values(
        Utf8Case{"ascii", "Abc", 0, 3, u"Abc"},
        Utf8Case{"emoji", "\xF0\x9F\x98\x80", 0, 2, Units({0xD83D, 0xDE00})},
        Utf8Case{"overlongNul", std::string("\xC0\x80", 2), 0, 0, u""},
        Utf8Case{"overlongThree", "\xE0\x80\x80", 0, 0, u""},
        Utf8Case{"overlongThenAscii", "\xE0\x80\x80Z", 0, 1, u"Z"},
        Utf8Case{"truncatedAtEnd", "x\xE2\x82", 0, 1, u"x"},
        Utf8Case{"loneSurrogateEncoded", "\xED\xA0\x80", 0, 1, Units({0xD800})},
        Utf8Case{"aboveMax", "\xF4\x90\x80\x80", 0, 0, u""},
        Utf8Case{"aboveMaxStrict", "\xF4\x90\x80\x80", kUtf8Strict, -2, u""},
        Utf8Case{"badLeadStrict", "a\x80", kUtf8Strict, -2, u""},
        // A bad continuation byte is looked at again as a lead: "A" survives.
        Utf8Case{"resync", "\xC3" "A\xC3\xA9", 0, 2, Units({u'A', 0x00E9})},
        Utf8Case{"combining", "A\xCC\x81", 0, 2, Units({u'A', 0x0301})},
        Utf8Case{"composed", "A\xCC\x81", kUtfCompose, 1, Units({0x00C1})},
        // Two marks compose twice: o + horn + acute -> U+1EDB.
        Utf8Case{"composedTwice", "o\xCC\x9B\xCC\x81", kUtfCompose, 1, Units({0x1EDB})},
        // Composition exclusions are composed too: U+05E9 U+05C1 -> U+FB2A.
        Utf8Case{"composedExclusion", "\xD7\xA9\xD7\x81", kUtfCompose, 1, Units({0xFB2A})},
        // Surrogate pairs break the chain: the acute stays separate.
        Utf8Case{"composeAfterPair", "\xF0\x9F\x98\x80\xCC\x81", kUtfCompose, 3,
                 Units({0xD83D, 0xDE00, 0x0301})}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(TextConvert, ExactOutputSucceedsOneLessFails) {
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x98\x80";
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t need = Utf8ToUtf16(0, text.data(), n, nullptr, 0);
  // Five letters and a space take one unit each and the emoji takes two, which makes 8 units from
  // 11 bytes.
  ASSERT_EQ(need, 8);
  std::vector<char16_t> out(static_cast<size_t>(need));
  EXPECT_EQ(Utf8ToUtf16(0, text.data(), n, out.data(), need), need);
  EXPECT_EQ(Utf8ToUtf16(0, text.data(), n, out.data(), need - 1), -1);
  // One unit of room left for a surrogate pair is too small as well.
  EXPECT_EQ(Utf8ToUtf16(0, "\xF0\x9F\x98\x80", 4, out.data(), 1), -1);

  const std::u16string wide = u"h\u00e9\u20ac\U0001F600";
  const int32_t bytes = Utf16ToUtf8(0, wide.data(), static_cast<int32_t>(wide.size()), nullptr, 0);
  ASSERT_EQ(bytes, 1 + 2 + 3 + 4);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  EXPECT_EQ(Utf16ToUtf8(0, wide.data(), static_cast<int32_t>(wide.size()), narrow.data(), bytes), bytes);
  EXPECT_EQ(narrow, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(0, wide.data(), static_cast<int32_t>(wide.size()), narrow.data(), bytes - 1), -1);
}

TEST(TextConvert, ComposedFullOutputStillTakesMarks) {
  // Measured 1 unit; converting into exactly 1 unit must succeed.
  char16_t out[1];
  // The acute arrives when the output is already full. It changes the A that was written into
  // U+00C1 and needs no new unit, so the room check must not reject it.
  EXPECT_EQ(Utf8ToUtf16Composed(0, "A\xCC\x81", 3, out, 1), 1);
  EXPECT_EQ(out[0], 0x00C1);
  // B does not combine with A, so it needs a second unit and the call fails.
  EXPECT_EQ(Utf8ToUtf16Composed(0, "AB", 2, out, 1), -1);
}

TEST(TextConvert, Utf16ToUtf8Surrogates) {
  struct Case {
    std::u16string units;
    int32_t flags;
    int32_t expected;
    std::string bytes;
  };
  // A lone surrogate is dropped in this direction, or gives -2 in strict mode, whereas the
  // conversion from UTF-8 lets an encoded one through.
  const Case cases[] = {
      {Units({0xD83D, 0xDE00}), 0, 4, "\xF0\x9F\x98\x80"},
      {Units({0xDC00}), 0, 0, ""},
      {Units({0xDC00}), kUtf16Strict, -2, ""},
      {Units({u'a', 0xD800}), 0, 1, "a"},                 // high surrogate at the end
      {Units({0xD800, u'b'}), 0, 1, "b"},                 // high surrogate without low
      {Units({u'a', 0, u'b'}), 0, 3, std::string("a\0b", 3)},  // NUL inside the count
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.units.size());
    EXPECT_EQ(Utf16ToUtf8(c.flags, c.units.data(), n, nullptr, 0), c.expected);
    char out[16];
    const int32_t written = Utf16ToUtf8(c.flags, c.units.data(), n, out, sizeof out);
    ASSERT_EQ(written, c.expected);
    if (written >= 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(written)), c.bytes);
    }
  }
}

// The caller passes the lead byte and a position just after it. Where the position ends up after a
// failure decides which byte is looked at next.
TEST(TextConvert, DecodeUtf8CharPositions) {
  const uint8_t bad[] = {0xE2, 0x41, 0x42};
  const uint8_t* pos = bad + 1;
  EXPECT_EQ(DecodeUtf8Char(bad[0], pos, bad + 3), -1);
  EXPECT_EQ(pos, bad + 1);  // stays on the bad continuation byte

  const uint8_t truncated[] = {0xF0, 0x9F};
  pos = truncated + 1;
  EXPECT_EQ(DecodeUtf8Char(truncated[0], pos, truncated + 2), -1);
  // For a sequence cut off by the end, the position stays right after the lead, so the remaining
  // bytes are looked at again one by one.
  EXPECT_EQ(pos, truncated + 1);

  const uint8_t overlong[] = {0xE0, 0x80, 0x80};
  pos = overlong + 1;
  EXPECT_EQ(DecodeUtf8Char(overlong[0], pos, overlong + 3), -1);
  EXPECT_EQ(pos, overlong + 3);  // the whole sequence is consumed

  const uint8_t euro[] = {0xE2, 0x82, 0xAC};
  pos = euro + 1;
  // The payload bits are 2, 2 and 0x2C, so the value is 0x2000 + 0x80 + 0x2C = 0x20AC.
  EXPECT_EQ(DecodeUtf8Char(euro[0], pos, euro + 3), 0x20AC);
  EXPECT_EQ(pos, euro + 3);
}

TEST(TextConvert, SequenceLength) {
  // Bytes that cannot start a valid sequence count as length 1: the continuation byte 0x80, 0xC1,
  // which could only start overlong forms, and 0xF5 and 0xFF, which lie beyond the Unicode range.
  // A caller stepping by this length therefore still moves forward.
  const std::pair<uint8_t, int32_t> cases[] = {{0x41, 1}, {0xC3, 2}, {0xE2, 3}, {0xF0, 4},
                                               {0x80, 1}, {0xC1, 1}, {0xF5, 1}, {0xFF, 1}};
  for (const auto& [lead, len] : cases) EXPECT_EQ(Utf8SequenceLength(lead), len) << int(lead);
}

TEST(TextConvert, StringConveniences) {
  std::u16string s = u"abc";
  // The assign helpers leave the target as it was when the source is null, empty or decodes to
  // nothing; they do not clear it.
  AssignFromUtf8(s, nullptr);
  EXPECT_EQ(s, u"abc");
  AssignFromUtf8(s, "");
  EXPECT_EQ(s, u"abc");
  AssignFromUtf8(s, "\xC0\x80");  // nothing decodes
  EXPECT_EQ(s, u"abc");
  AssignFromUtf8(s, "\xC3\xA9");
  EXPECT_EQ(s, Units({0x00E9}));
  AppendUtf8(s, "x\xE2\x82\xAC");
  EXPECT_EQ(s, u"\u00e9x\u20ac");
  AppendUtf8(s, nullptr);
  EXPECT_EQ(s, u"\u00e9x\u20ac");

  std::string narrow = "keep";
  AssignUtf16AsUtf8(narrow, nullptr);
  AssignUtf16AsUtf8(narrow, u"");
  EXPECT_EQ(narrow, "keep");
  AssignUtf16AsUtf8(narrow, u"\u00e9");
  EXPECT_EQ(narrow, "\xC3\xA9");

  EXPECT_EQ(ToUtf8(u""), "");
  std::string out = "old";
  // Returns a reference to the string passed in, whose old content is replaced.
  EXPECT_EQ(&ToUtf8String(u"\u20ac", out), &out);
  EXPECT_EQ(out, "\xE2\x82\xAC");
  EXPECT_EQ(MakeWideFromUtf8(nullptr), u"");
  EXPECT_EQ(MakeWideFromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  // With an explicit length, a NUL in the middle is ordinary content and does not end the text.
  EXPECT_EQ(FromUtf8(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(FromUtf8(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(ToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(ToUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

// The index is sorted by the second character. The pairs of entry i run from its firstPair up to
// the firstPair of entry i + 1, sorted by first character.
TEST(CompositionTable, SizeOrderAndPairs) {
  EXPECT_EQ(kCompositionIndex[0].second, 0x0300);
  EXPECT_EQ(kCompositionIndex[kCompositionSecondCount - 1].second, 0x309A);
  // One extra entry after the last closes the final range, so reading entry i + 1 is valid for the
  // last i too.
  EXPECT_EQ(kCompositionIndex[kCompositionSecondCount].firstPair, kCompositionPairCount);
  for (int32_t i = 0; i + 1 < kCompositionSecondCount; ++i)
    EXPECT_LT(kCompositionIndex[i].second, kCompositionIndex[i + 1].second);
  for (int32_t i = 0; i < kCompositionSecondCount; ++i) {
    const int32_t a = kCompositionIndex[i].firstPair;
    const int32_t b = kCompositionIndex[i + 1].firstPair;
    // Strictly less, so no second character has an empty range.
    ASSERT_LT(a, b);
    for (int32_t k = a; k + 1 < b; ++k) EXPECT_LT(kCompositionPairs[k].first, kCompositionPairs[k + 1].first);
    // Every pair is reachable through the lookup.
    for (int32_t k = a; k < b; ++k)
      EXPECT_EQ(ComposeCharacters(kCompositionPairs[k].first, kCompositionIndex[i].second),
                kCompositionPairs[k].composed);
  }
  EXPECT_EQ(ComposeCharacters(u'A', 0x0301), 0x00C1);
  EXPECT_EQ(ComposeCharacters(u'e', 0x0300), 0x00E8);
  EXPECT_EQ(ComposeCharacters(0x304B, 0x3099), 0x304C);  // ka + dakuten -> ga
  EXPECT_EQ(ComposeCharacters(0x0915, 0x093C), 0x0958);  // an exclusion, still composed
  // 0 means that the two characters do not combine.
  EXPECT_EQ(ComposeCharacters(u'q', 0x0301), 0);
  EXPECT_EQ(ComposeCharacters(u'A', u'B'), 0);
}

}  // namespace
