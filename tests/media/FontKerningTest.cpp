/*
 * Parses kerning strings and checks the spacing that Get answers for a character and the one
 * before it. Get takes the current character first, the reverse of the order in the string. An
 * entry's value comes back negated and replaces the default passed in, so AT=2 with default 3
 * gives -2, not 1; without a matching entry the default is returned.
 */
#include "media/fonts/FontKerning.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/LogCapture.h"

namespace {

TEST(FontKerning, PairsAndSingleCharactersReplaceTheLetterSpacing) {
  TFontKerning kerning;
  kerning.Parse(u"AT=2|L=1", u"Title", 7);
  EXPECT_EQ(kerning.Get(u'T', u'A', 3), -2);  // A then T: closer by 2
  EXPECT_EQ(kerning.Get(u'x', u'L', 3), -1);  // after L, before anything
  EXPECT_EQ(kerning.Get(u'A', u'T', 3), 3);   // T then A is another pair
  EXPECT_EQ(kerning.Get(u'B', u'A', 3), 3);
  // Parsing again drops the earlier entries, even for an empty string.
  kerning.Parse(u"", u"Title", 7);
  EXPECT_TRUE(kerning.IsEmpty());
  EXPECT_EQ(kerning.Get(u'T', u'A', 3), 3);
}

TEST(FontKerning, AnEntryWithoutValueIgnoresAllKerning) {
  TLogCapture log;
  TFontKerning kerning;
  kerning.Parse(u"AT=2|X", u"Title", 7);
  EXPECT_TRUE(kerning.IsEmpty());
  EXPECT_EQ(kerning.Get(u'T', u'A', 3), 3);
  EXPECT_TRUE(log.Text().find("Invalid kerning for font 'Title' (id: 7). Kerning is ignored.") != std::string::npos);
}

TEST(FontKerning, ALongLeftPartIsSkippedAndTheRestKept) {
  TLogCapture log;
  TFontKerning kerning;
  kerning.Parse(u"ABC=1|AT=2|AT=4", u"Title", 7);
  EXPECT_EQ(kerning.Get(u'T', u'A', 0), -4);  // a later entry replaces an earlier one
  EXPECT_TRUE(log.Text().find("Invalid kerning value in font 'Title' (id: 7) for 'ABC=1'.") != std::string::npos);
}

TEST(FontKerning, CharactersFromU8000OnDoNotOverflowTheKey) {
  TFontKerning kerning;
  kerning.Parse(u"\u9000\uFFFE=5|\uFFFF=1", u"Wide", 1);
  EXPECT_EQ(kerning.Get(u'\uFFFE', u'\u9000', 0), -5);
  EXPECT_EQ(kerning.Get(u'\u9000', u'\uFFFE', 0), 0);
  EXPECT_EQ(kerning.Get(u'a', u'\uFFFF', 0), -1);
  // The right-hand character fills the upper 16 bits, so the key needs all 32 bits unsigned.
  EXPECT_EQ(TFontKerning::PairKey(u'\u9000', u'\uFFFE'), 0xFFFE9000u);
}

}  // namespace
