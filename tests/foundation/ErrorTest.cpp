/*
 * Checks how errors travel up through TResult and how they are logged. Parse fails with an inner
 * error, Load wraps it in an outer one, and the tests follow that chain by code, by Inner and by
 * text.
 */
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include "tests/foundation/LogCapture.h"

namespace {

TResult<int> Parse(bool good) {
  if (!good) return TError(EErrorCode::Truncated, u"file x.bin ends at byte 12 (needs 16)");
  return 5;
}

TResult<void> Load(bool good) {
  auto value = Parse(good);
  if (!value) return value.TakeError().Wrap(EErrorCode::BadFormat, u"Failed to load x.bin");
  return Success();
}

TEST(ErrorTest, ResultsCarryAValueOrAWrappedError) {
  auto ok = Parse(true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  EXPECT_TRUE(Load(true).Ok());

  auto failed = Load(false);
  ASSERT_FALSE(failed);
  const TError& error = failed.Error();
  EXPECT_EQ(error.Code(), EErrorCode::BadFormat);
  EXPECT_EQ(error.RootCode(), EErrorCode::Truncated);
  EXPECT_TRUE(error.Has(EErrorCode::Truncated));
  EXPECT_FALSE(error.Has(EErrorCode::NotFound));
  ASSERT_NE(error.Inner(), nullptr);
  EXPECT_EQ(error.Inner()->Inner(), nullptr);
  // Describe puts the outermost text first, the reverse of the order in which LogError writes its
  // lines.
  EXPECT_EQ(error.Describe(), u"Failed to load x.bin: file x.bin ends at byte 12 (needs 16)");
}

TEST(ErrorTest, LoggedOnceInnermostFirstAndPercentSignsKept) {
  TLogCapture log(3);
  // Used as a printf format, "% b" would be taken for a conversion and spoil the text.
  const TError error = TError(EErrorCode::Corrupt, u"100% broken").Wrap(EErrorCode::ReadFailed, u"outer");
  LogError(error, 1);
  const auto lines = log.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("100% broken"), std::string::npos);
  EXPECT_NE(lines[1].find("outer"), std::string::npos);

  TLogCapture quiet(0);
  LogError(error, 1);  // below the threshold: nothing
  EXPECT_TRUE(quiet.Take().empty());
}

}  // namespace
