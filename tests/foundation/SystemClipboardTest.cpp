// The system clipboard under a private Xvfb server.
#include <gtest/gtest.h>

#include <string>

#include "foundation/SystemClipboard.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/foundation/ClipboardVideo.h"

// SDL's video start opens the session bus, and libdbus keeps a few blocks
// until its own shutdown, which this SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Starts the clipboard's video for each test. If that is not possible, the test is skipped with
// the reason given instead of failing.
class SystemClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    if (!mVideo.Start(skip)) GTEST_SKIP() << skip;
  }

  TClipboardVideo mVideo;
};

TEST_F(SystemClipboardTest, TextRoundTripsAsUtf8) {
  // Covers UTF-8 sequences of one to four bytes; the emoji takes two UTF-16 units.
  const std::u16string text = u"Sz\u00e8ne \u4e2d\u6587 \U0001F600 <xml/>";
  ASSERT_TRUE(SystemClipboard::SetText(text));
  std::u16string back;
  ASSERT_TRUE(SystemClipboard::GetText(back));
  EXPECT_EQ(back, text);
}

TEST_F(SystemClipboardTest, OneMegabyteRoundTrips) {
  std::u16string text;
  text.reserve(1 << 20);
  // A changing pattern lets the content comparison notice misplaced pieces that a single repeated
  // letter would hide.
  for (int i = 0; i < (1 << 20); ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  ASSERT_TRUE(SystemClipboard::SetText(text));
  std::u16string back;
  ASSERT_TRUE(SystemClipboard::GetText(back));
  EXPECT_EQ(back.size(), text.size());
  EXPECT_TRUE(back == text);
}

TEST_F(SystemClipboardTest, TextOverTheLimitIsRefusedAndLogged) {
  ASSERT_TRUE(SystemClipboard::SetText(std::u16string(2000, u'x')));
  TLogLevelScope level(0);
  TLogCapture log;
  std::u16string back = u"old";
  // The limit counts UTF-8 bytes. Each x is one byte, so 2000 units exceed 1000, while a limit of
  // exactly 2000 still passes below. The old content shows that a refusal empties the output.
  EXPECT_FALSE(SystemClipboard::GetText(back, 1000));
  EXPECT_TRUE(back.empty());
  EXPECT_NE(log.Text().find("refused a text of 2000 bytes (the limit is 1000 bytes)"), std::string::npos)
      << log.Text();
  EXPECT_TRUE(SystemClipboard::GetText(back, 2000));
  EXPECT_EQ(back.size(), 2000u);
}

// Uses no fixture, so this test starts no video itself. Both directions must return false, and
// reading must still clear the output string.
TEST(SystemClipboardNoVideoTest, FailsWithoutTheVideoSubsystem) {
  TLogLevelScope level(0);
  TLogCapture log;
  std::u16string back = u"old";
  EXPECT_FALSE(SystemClipboard::GetText(back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(SystemClipboard::SetText(u"x"));
  EXPECT_NE(log.Text().find("without the video subsystem"), std::string::npos);
}

}  // namespace
