/*
 * Tests the Perlin and simplex noise functions through one value worked by hand, the rounding to
 * grid cells, the zeros at integer coordinates, the range of results and a file of expected
 * values. The range test and the file test reach the functions through one table that maps a name
 * to its number of coordinates and a common call form.
 */
#include "lua/system/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TNoise = std::function<float(const float*)>;

// The names are also the first field of each row in the golden file. A function added here
// therefore needs 20 rows there, or the golden test fails.
const std::map<std::string, std::pair<int, TNoise>>& Functions() {
  static const std::map<std::string, std::pair<int, TNoise>> functions = {
      {"PerlinNoise1", {1, [](const float* a) { return PerlinNoise1(a[0]); }}},
      {"PerlinNoise2", {2, [](const float* a) { return PerlinNoise2(a[0], a[1]); }}},
      {"PerlinNoise3", {3, [](const float* a) { return PerlinNoise3(a[0], a[1], a[2]); }}},
      {"PerlinNoise4", {4, [](const float* a) { return PerlinNoise4(a[0], a[1], a[2], a[3]); }}},
      {"SimplexNoise1", {1, [](const float* a) { return SimplexNoise1(a[0]); }}},
      {"SimplexNoise2", {2, [](const float* a) { return SimplexNoise2(a[0], a[1]); }}},
  };
  return functions;
}

TEST(Noise, TheWorkedValueOfPerlinNoise1) {
  // At 0.5 the two corners give 8 * 0.5 = 4 and 1 * -0.5 = -0.5. Halfway between them lies 1.75,
  // which the factor 0.188 scales to 0.329.
  EXPECT_NEAR(PerlinNoise1(0.5f), 0.188 * 1.75, 1e-6);
  // The hashes perm[0] and perm[1] give the gradients 8 and 1.
  EXPECT_EQ(NoisePermutation[0], 151);
  EXPECT_EQ(NoisePermutation[1], 160);
  // Index 256 repeats index 0, so a lookup that runs past 255 needs no second wrap.
  EXPECT_EQ(NoisePermutation[256], 151);
  EXPECT_EQ(NoisePermutation[511], 180);
}

TEST(Noise, CellsAtAndBelowZeroLieOneLower) {
  // Positive values are truncated; zero and below are truncated and lowered by one, so -1.0 gives
  // -2. Huge values saturate instead of overflowing, and NaN gives the same cell as zero.
  const std::pair<float, int32_t> cases[] = {{0.5f, 0},          {1.0f, 1},   {0.0f, -1},           {-0.0f, -1},
                                             {-0.5f, -1},        {-1.0f, -2}, {-1.5f, -2},          {3e9f, INT32_MAX},
                                             {-3e9f, INT32_MIN}, {NAN, -1},   {INFINITY, INT32_MAX}};
  for (const auto& [value, cell] : cases) EXPECT_EQ(FastFloor(value), cell) << value;
  // So PerlinNoise1(0) works in the cells 255 and 0 (fraction 1, then 0).
  EXPECT_EQ(static_cast<uint32_t>(FastFloor(0.0f)) & 255u, 255u);
  // Arguments a script may pass: no fault, no hang.
  for (float odd : {NAN, INFINITY, -INFINITY, 3e38f, -3e38f}) {
    (void)PerlinNoise4(odd, odd, odd, odd);
    (void)SimplexNoise2(odd, odd);
    (void)SimplexNoise1(odd);
  }
}

TEST(Noise, ClassicNoiseIsZeroAtIntegerCoordinates) {
  // The range takes in zero and negatives, where the fraction is 1 instead of 0 and the noise must
  // still vanish. A result of -0.0 passes too, since it compares equal to 0.0.
  for (int x = -3; x <= 3; ++x) {
    EXPECT_EQ(PerlinNoise1(static_cast<float>(x)), 0.0f) << x;
    for (int y = -3; y <= 3; ++y) {
      EXPECT_EQ(PerlinNoise2(static_cast<float>(x), static_cast<float>(y)), 0.0f) << x << "," << y;
      for (int z = -3; z <= 3; ++z) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
        EXPECT_EQ(PerlinNoise3(fx, fy, fz), 0.0f) << x << "," << y << "," << z;
        for (int w = -3; w <= 3; ++w) EXPECT_EQ(PerlinNoise4(fx, fy, fz, static_cast<float>(w)), 0.0f);
      }
    }
  }
}

TEST(Noise, ValuesStayWithinTheUnitRange) {
  // A fixed seed keeps a failure repeatable. The functions share this generator, so adding one
  // changes the coordinates drawn for those after it in name order.
  std::mt19937 random(79);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  for (const auto& [name, function] : Functions()) {
    float lowest = 0, highest = 0;
    float a[4];
    for (int i = 0; i < 1000000; ++i) {
      for (int d = 0; d < function.first; ++d) a[d] = coordinate(random);
      const float value = function.second(a);
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
    // The small margin beyond 1 leaves room for scale factors that are not exact.
    EXPECT_GE(lowest, -1.01f) << name;
    EXPECT_LE(highest, 1.01f) << name;
    EXPECT_GT(highest - lowest, 0.5f) << name;  // the scale factor is applied, not 0
  }
}

// tests/fixtures/noise_golden.txt, written by make_noise_golden.py from the
// functions' definitions.
TEST(Noise, TheGoldenTable) {
  std::ifstream file(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/noise_golden.txt");
  ASSERT_TRUE(file) << "tests/fixtures/noise_golden.txt is missing: run tests/fixtures/make_noise_golden.py";
  std::map<std::string, int> counts;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    const auto found = Functions().find(name);
    // Stops at an unknown name, because the lines below dereference the iterator.
    ASSERT_NE(found, Functions().end()) << line;
    float a[4];
    // The row length depends on the function: a PerlinNoise2 row holds the name, two coordinates
    // and the expected value.
    for (int d = 0; d < found->second.first; ++d) fields >> a[d];
    float expected = 0;
    fields >> expected;
    // One check is enough for the whole row, since a stream that failed once stays failed.
    ASSERT_TRUE(fields) << line;
    EXPECT_NEAR(found->second.second(a), expected, 1e-6) << line;
    // The same arguments give the same value.
    EXPECT_EQ(found->second.second(a), found->second.second(a));
    ++counts[name];
  }
  // A name missing from the file is created here with count 0 and fails, so an empty file cannot
  // pass.
  for (const auto& [name, function] : Functions()) EXPECT_EQ(counts[name], 20) << name;
}

}  // namespace
