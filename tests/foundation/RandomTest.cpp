/*
 * Checks the random generator against fixed outputs and its scaling rule. Rand and Random advance
 * one process-wide seed, so the tests set it before drawing, and the fixture's scope object
 * restores it.
 */
#include "foundation/Random.h"

#include <gtest/gtest.h>

#include "foundation/ProcessWide.h"

namespace {

class RandomTest : public ::testing::Test {
 protected:
  TProcessWideScope<TRandomSeed> seed_;  // the process's seed comes back afterwards
};

TEST_F(RandomTest, SequenceFromTheStartSeed) {
  RandomSeed() = 0x12345678;
  EXPECT_EQ(Rand(), 64094);
  EXPECT_EQ(Rand(), 53206);
  EXPECT_EQ(Rand(), 887);
}

TEST_F(RandomTest, RandomStaysBelowItsBound) {
  RandomSeed() = 0x12345678;
  for (int32_t n : {1, 2, 100, 32767, 32768, 40000, 65536, 1000000, INT32_MAX}) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t v = Random(n);
      ASSERT_GE(v, 0) << n;
      ASSERT_LT(v, n) << n;
    }
  }
}

TEST_F(RandomTest, RandomScalesTheNextRand) {
  // Both the 32-bit and the 64-bit branch give floor(Rand() * n / 65536).
  for (int32_t n : {100, 40000, INT32_MAX}) {
    RandomSeed() = 0x12345678;
    // Widened to 64 bits because 64094 * INT32_MAX overflows 32. For n = 100 it gives 6409400 /
    // 65536 = 97.
    const int64_t expected = int64_t{64094} * n / 65536;
    RandomSeed() = 0x12345678;
    EXPECT_EQ(Random(n), expected) << n;
  }
}

TEST_F(RandomTest, NonPositiveBoundGivesZeroAndAdvances) {
  RandomSeed() = 0x12345678;
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  // 887 is the third value from this seed, so both calls above used up a step although they
  // returned 0.
  EXPECT_EQ(Rand(), 887);
}

TEST_F(RandomTest, SeedRandomChangesTheSeed) {
  RandomSeed() = 0x12345678;
  SeedRandom();
  EXPECT_NE(RandomSeed(), 0x12345678);
}

}  // namespace
