/*
 * Checks the curves that drive particle values: flat lists of alternating keys and values go in
 * through SetFromList, Evaluate interpolates between them, and Describe writes them back as text.
 * A range pairs a lower and an upper curve and blends them by a given fraction. The exact text
 * matters because descriptions are read again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "media/particles/ValueCurve.h"

namespace {

// The list alternates key and value: {0, 10, 1, 20} means 10 at 0 and 20 at 1.
ValueCurve Curve(std::vector<float> list) {
  ValueCurve c;
  c.SetFromList(list);
  return c;
}

TEST(ParticleCurve, EvaluatesKeysAndExtendsTheFirstSegment) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Below the first key the slope continues: at -1 the value is 10 - 1 * 10 = 0. With equal keys
  // at 1 the step counts as 1, so 0.5 gives 10 - 0.5 * 10 = 5.
  const struct {
    std::vector<float> list;
    float x, expected;
  } cases[] = {
      {{}, 3.0f, 0.0f},
      {{0, 7}, -5.0f, 7.0f},
      {{0, 10, 1, 20}, 0.5f, 15.0f},
      {{0, 10, 1, 20}, 2.0f, 20.0f},   // flat above the last key
      {{0, 10, 1, 20}, -1.0f, 0.0f},   // first segment extended
      {{0, 10, 1, 20}, 0.0f, 10.0f},
      {{0, 10, 1, 20}, nan, 20.0f},    // NaN answers the last value
      {{1, 10, 1, 20}, 1.0f, 10.0f},   // equal keys: step taken as 1
      {{1, 10, 1, 20}, 0.5f, 5.0f},
      {{1, 10, 1, 20}, 1.5f, 20.0f},
      {{0, 5, 1}, 0.7f, 5.0f},         // a last key without value
      {{0, 0, 1, 10, 3, 30}, 2.0f, 20.0f},
  };
  for (const auto& k : cases) {
    EXPECT_FLOAT_EQ(Curve(k.list).Evaluate(k.x), k.expected) << k.list.size() << " at " << k.x;
  }
  const ValueCurve odd = Curve({0, 5, 1});
  EXPECT_EQ(odd.Keys().size(), 2u);
  EXPECT_EQ(odd.Values().size(), 1u);
}

TEST(ParticleCurve, ColorsInterpolatePerChannel) {
  ColorCurve c;
  const std::vector<float> list = {0, float(0x0000FF), 1, float(0xFF0000)};
  c.SetFromList(list);
  // Red and blue each halve 255 to 127.5, cut to 0x7F. Halving the packed numbers instead would
  // leak 0x80 into green.
  EXPECT_EQ(c.Evaluate(0.5f), 0x7F007Fu);
  EXPECT_EQ(c.Evaluate(0.0f), 0x0000FFu);
  EXPECT_EQ(c.Evaluate(5.0f), 0xFF0000u);
  ColorCurve empty;
  EXPECT_EQ(empty.Evaluate(0.5f), 0u);
  std::string text;
  c.Describe(text);
  EXPECT_EQ(text, "{0,0xff,1.0,0xff0000}");  // numbers as the engine's %f prints them
}

TEST(ParticleCurve, BothRangeListFormsGiveTheSameCurve) {
  // The value -10000 splits the list into lower and upper; without it, an even list is cut in the
  // middle.
  ValueCurveRange withSeparator;
  withSeparator.SetFromList(std::vector<float>{0, 1, -10000, 0, 3});
  ValueCurveRange halves;
  halves.SetFromList(std::vector<float>{0, 1, 0, 3});
  for (const ValueCurveRange* r : {&withSeparator, &halves}) {
    EXPECT_EQ(r->Lower().Keys(), std::vector<float>{0});
    EXPECT_EQ(r->Lower().Values(), std::vector<float>{1});
    EXPECT_EQ(r->Upper().Values(), std::vector<float>{3});
    // Halfway between lower 1 and upper 3 is 1 + 0.5 * (3 - 1) = 2.
    EXPECT_FLOAT_EQ(r->Evaluate(0.3f, 0.5f), 2.0f);
  }
  // Odd length without a separator: all of it is the lower curve.
  ValueCurveRange noSeparator;
  noSeparator.SetFromList(std::vector<float>{0, 4, 1});
  EXPECT_EQ(noSeparator.Lower().Values(), std::vector<float>{4});
  EXPECT_TRUE(noSeparator.Upper().IsEmpty());
  // Only the lower curve set: draws between 0 and it.
  EXPECT_FLOAT_EQ(noSeparator.Evaluate(0, 1.0f), 0.0f);
  // The empty upper curve counts as 0, so fraction 0 gives 4 and fraction 1 gives 4 + 1 * (0 - 4)
  // = 0.
  EXPECT_FLOAT_EQ(noSeparator.Evaluate(0, 0.0f), 4.0f);
}

TEST(ParticleCurve, DescriptionNumbersReadBackExactly) {
  // "%f" truncation wrote 0.25 as 0.24; a description is read again.
  std::string text;
  // 1/3 needs eight digits to give the same float again, and 1e-6 is written without an exponent.
  Curve({0, 0.25f, 0.3f, 1.0f / 3.0f, 1, 1e-6f}).Describe(text);
  EXPECT_EQ(text, "{0,0.25,0.3,0.33333334,1.0,0.000001}");
  ColorCurve colors;
  colors.SetFromList(std::vector<float>{0.125f, float(0xFF), 0.7f, 0});
  text.clear();
  colors.Describe(text);
  EXPECT_EQ(text, "{0.125,0xff,0.7,0x0}");
}

TEST(ParticleCurve, DescriptionsReadBackAsTheSameLists) {
  std::string text;
  Curve({0, 10, 1, 20}).Describe(text);
  EXPECT_EQ(text, "{0,10.0,1.0,20.0}");
  text.clear();
  Curve({}).Describe(text);
  EXPECT_EQ(text, "{}");
  text.clear();
  ValueCurveRange range;
  range.SetFromList(std::vector<float>{0, 1, -10000, 0, 3});
  range.Describe(text);
  EXPECT_EQ(text, "{0,1.0,-10000,0,3.0}");
  text.clear();
  ValueCurveRange empty;
  empty.Describe(text);
  // The separator is written even when both curves are empty.
  EXPECT_EQ(text, "{-10000,}");
  text.clear();
  Curve({0.5f, 2.5f}).Describe(text);
  EXPECT_EQ(text, "{0.5,2.5}");
}

}  // namespace
