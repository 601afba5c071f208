#include "foundation/TextConvert.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConvert, RoundTrip) {
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
