#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <climits>

#include "foundation/TextConvert.h"

namespace {

TEST(FormatString, Basics) {
  EXPECT_EQ(FormatString(u"%d%%", 5), u"5%");
  EXPECT_EQ(FormatString(u"%05d", -42), u"00-42");
  EXPECT_EQ(FormatString(u"%s", static_cast<const char16_t*>(nullptr)), u"NULL");
  EXPECT_EQ(FormatString(u"%f", 1.25), u"1.24");
  EXPECT_EQ(FormatString(u"%.2f", 2.675), u"2.67");
}

}  // namespace
