/*
 * Checks the easing curves and the tween that runs on them. The curves are fetched by number and
 * compared with values that a Python script prints while the test runs, so the expected numbers
 * are not written down here. The tween tests drive a TTween through Update and read its value,
 * ends and elapsed time afterwards. Order matters in them, since an Update continues from the
 * state the one before it left.
 */
#include "game/Tween.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs tests/fixtures/easing_reference.py: one line per easing number with
// its values at 0, 0.25, 0.5, 0.75 and 1 as hexadecimal floats.
std::vector<std::vector<double>> ReferenceTable() {
  // Both paths are quoted so that a space in either still gives the shell one word.
  const std::string command =
      std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR + "/tests/fixtures/easing_reference.py\"";
  std::vector<std::vector<double>> table;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // An empty table makes the caller's size assertion fail, so a script that cannot run does not
  // pass unnoticed.
  if (!pipe) return table;
  std::string output;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int number = 0;
    // The leading number is read only to step over it: a row's place in the table stands for the
    // easing number, so the script has to print its rows in order from 0.
    fields >> number;
    std::vector<double> values;
    // Read as text and converted by strtod, which understands hexadecimal floats; extracting a
    // double from a stream does not do so dependably.
    std::string value;
    while (fields >> value) values.push_back(std::strtod(value.c_str(), nullptr));
    table.push_back(values);
  }
  return table;
}

TEST(Easing, EveryCurveMatchesTheReference) {
  const std::vector<std::vector<double>> table = ReferenceTable();
  ASSERT_EQ(table.size(), static_cast<size_t>(kEasingCount));
  const double xs[] = {0.0, 0.25, 0.5, 0.75, 1.0};
  for (int32_t number = 0; number < kEasingCount; ++number) {
    // Stops here on a short row, as the loop below indexes five values.
    ASSERT_EQ(table[number].size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(EasingFunctionByNumber(number)(xs[i]), table[number][i], 1e-12)
          << "easing " << number << " at " << xs[i];
    }
  }
}

TEST(Easing, NumbersOutsideTheTableAreLinearInOut) {
  for (int32_t number : {33, -1, 1000}) {
    EXPECT_EQ(EasingFunctionByNumber(number), EasingFunctionByNumber(kEasingDefault)) << number;
  }
  EXPECT_DOUBLE_EQ(EasingFunctionByNumber(33)(0.3), 0.3);
}

TEST(Easing, ScriptConstantsAreTheNumbersOfTheirFamilyAndVariant) {
  EXPECT_EQ(easeBackInOut, 2);
  EXPECT_EQ(easeBackInOut, EasingNumber(EasingFamily::Back, EasingVariant::InOut));
  EXPECT_EQ(easeCircOut, EasingNumber(EasingFamily::Circular, EasingVariant::Out));
  EXPECT_EQ(easeNoneIn, EasingNumber(EasingFamily::Step, EasingVariant::In));
  EXPECT_EQ(easeQuartInOut, EasingNumber(EasingFamily::Quartic, EasingVariant::InOut));
  EXPECT_EQ(easeSineInOut, EasingNumber(EasingFamily::Sine, EasingVariant::InOut));
}

TEST(Easing, StepJumpsOnlyAtTheEnd) {
  // The range ends at Step's InOut, which is checked to be 20 below.
  for (int32_t number = 18; number <= 20; ++number) {
    EXPECT_EQ(EasingFunctionByNumber(number)(0.999999), 0.0);
    EXPECT_EQ(EasingFunctionByNumber(number)(1.0), 1.0);
  }
  EXPECT_EQ(EasingNumber(EasingFamily::Step, EasingVariant::InOut), 20);
  EXPECT_EQ(EasingNumber(EasingFamily::Back, EasingVariant::InOut), 2);
}

TEST(Tween, DurationOfZeroOrLessBecomesOne) {
  TTween tween;
  tween.Init(0.0, 10.0, -5.0, EasingFunctionByNumber(17), false, false);
  EXPECT_EQ(tween.GetDuration(), 1.0);
  tween.Init(0.0, 10.0, 0.0, EasingFunctionByNumber(17), false, false);
  EXPECT_EQ(tween.GetDuration(), 1.0);
}

TEST(Tween, StopsAtTheEnd) {
  TTween tween;
  tween.Init(2.0, 12.0, 100.0, EasingFunctionByNumber(21), false, false);
  EXPECT_EQ(tween.Update(40.0f), 40.0);
  // Curve 21 squares its input: at 40 of 100 it gives 0.16, so the value is 2 + 10 × 0.16 = 3.6.
  EXPECT_DOUBLE_EQ(tween.GetCurrent(), 2.0 + 10.0 * 0.4 * 0.4);
  EXPECT_FALSE(tween.IsFinished());
  // 40 + 500 runs past the duration, and the returned time is held to 100.
  EXPECT_EQ(tween.Update(500.0f), 100.0);
  EXPECT_EQ(tween.GetCurrent(), 12.0);
  EXPECT_TRUE(tween.IsFinished());
  EXPECT_EQ(tween.Update(10.0f), 100.0);  // stays at its end
  EXPECT_EQ(tween.GetCurrent(), 12.0);
}

TEST(Tween, PingPongLoopSwapsAtTheEnd) {
  const EasingFunction easing = EasingFunctionByNumber(EasingNumber(EasingFamily::Sine, EasingVariant::InOut));
  TTween tween;
  tween.Init(0.0, 10.0, 100.0, easing, true, true);
  // Update returns the time reached, 100, although the restart has already set the elapsed time
  // back to 0.
  EXPECT_EQ(tween.Update(100.0f), 100.0);
  EXPECT_EQ(tween.GetCurrent(), 10.0);
  EXPECT_EQ(tween.GetFrom(), 10.0);
  EXPECT_EQ(tween.GetTo(), 0.0);
  EXPECT_EQ(tween.GetElapsed(), 0.0);
  EXPECT_FALSE(tween.IsFinished());
  tween.Update(50.0f);
  EXPECT_DOUBLE_EQ(tween.GetCurrent(), 10.0 - 10.0 * easing(0.5));
}

TEST(Tween, LoopWithoutPingPongRestartsFromTheStart) {
  TTween tween;
  tween.Init(0.0, 10.0, 100.0, EasingFunctionByNumber(17), true, false);
  // Five is odd: if the ends were swapped at each restart, the tween would now start from 10.
  for (int i = 0; i < 5; ++i) tween.Update(100.0f);
  EXPECT_FALSE(tween.IsFinished());
  EXPECT_EQ(tween.GetFrom(), 0.0);
  tween.Update(25.0f);
  EXPECT_DOUBLE_EQ(tween.GetCurrent(), 2.5);
}

}  // namespace
