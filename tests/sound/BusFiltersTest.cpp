// The leaf filter stage against a Python reference that computes |H(e^jw)|
// from the formulas (tests/fixtures/filter_reference.py), sine gains at five
// frequencies; a neutral equaliser does no work; the linear resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/graph/dsp/BusFilters.h"
#include "sound/graph/dsp/Filters.h"

using namespace soundengine;

namespace {

constexpr double kRate = 44100;
const std::vector<double> kFrequencies = {50, 200, 1000, 3000, 10000};

struct FilterCase {
  const char* name;
  float lpf, hpf;
  TEqualiserValues eq;
};

constexpr TEqualiserValues kNeutral = {1, 500, 200, 1, 3000, 200, 1, 200, 1, 6000};

std::vector<double> ReferenceGains(const FilterCase& c) {
  std::string command = std::string(PEL_PYTHON) + " '" + PEL_TEST_SOURCE_DIR + "/tests/fixtures/filter_reference.py'";
  char number[32];
  for (float v : {c.lpf, c.hpf}) {
    std::snprintf(number, sizeof number, " %.9g", v);
    command += number;
  }
  for (float v : c.eq) {
    std::snprintf(number, sizeof number, " %.9g", v);
    command += number;
  }
  for (double f : kFrequencies) command += " " + std::to_string(f);
  std::vector<double> gains;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    double g;
    while (std::fscanf(pipe, "%lf", &g) == 1) gains.push_back(g);
    pclose(pipe);
  }
  return gains;
}

// The stage's gain (dB) for a sine of `f` Hz once it has settled.
double MeasuredGain(const FilterCase& c, double f) {
  TBusFilterStates states{};
  const int32_t block = 1024;
  std::vector<float> in(block), other(block);
  double sumIn = 0, sumOut = 0;
  const int32_t total = static_cast<int32_t>(1.5 * kRate), settle = static_cast<int32_t>(1.0 * kRate);
  for (int32_t start = 0; start < total; start += block) {
    for (int32_t i = 0; i < block; ++i) in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * (start + i) / kRate));
    std::vector<float> source = in;
    int32_t active = 0;
    const float* out = FilterBlock(states, c.lpf, c.hpf, c.eq, source.data(), other.data(), block, active);
    if (start < settle) continue;
    for (int32_t i = 0; i < block; ++i) {
      sumIn += double(in[i]) * in[i];
      sumOut += double(out[i]) * out[i];
    }
  }
  return 10 * std::log10(sumOut / sumIn);
}

TEST(BusFilters, SineGainsMatchTheFormulas) {
  TEqualiserValues eq = kNeutral;
  eq[6] = 2.0f;  // low shelf 2.0 at 200 Hz
  eq[3] = 0.5f;  // mid 2 0.5 at 3 kHz, one octave wide
  eq[5] = 1.0f;
  const FilterCase cases[] = {{"lpf 100", 100, 0, kNeutral}, {"hpf 50", 0, 50, kNeutral}, {"eq", 0, 0, eq}};
  EXPECT_NEAR(AmountGain(100), 0.00496, 0.00001);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> reference = ReferenceGains(c);
    ASSERT_EQ(reference.size(), kFrequencies.size());
    for (size_t i = 0; i < kFrequencies.size(); ++i) {
      SCOPED_TRACE(kFrequencies[i]);
      EXPECT_NEAR(MeasuredGain(c, kFrequencies[i]), reference[i], 0.1);
    }
  }
}

TEST(BusFilters, NeutralStagesDoNoWork) {
  // Gains of exactly 1.0 with other cutoffs and widths: the input comes back,
  // the equaliser states untouched.
  const TEqualiserValues eq = {1, 800, 3, 1, 5000, 0.5f, 1, 90, 1, 9000};
  TBusFilterStates states{};
  std::vector<float> in = {0.25f, -0.5f, 0.75f, 0.1f}, other(4);
  int32_t active = -1;
  const float* out = FilterBlock(states, 0, 0, eq, in.data(), other.data(), 4, active);
  EXPECT_EQ(out, in.data());
  EXPECT_EQ(active, 0);
  for (size_t i = 2; i < states.size(); ++i) EXPECT_EQ(states[i].b0, 1.0f) << i;
  // The amounts' histories followed the signal.
  EXPECT_EQ(states[0].x1, 0.1f);
  EXPECT_EQ(states[0].y2, 0.75f);
}

TEST(BusFilters, RunawayHistoryIsZeroed) {
  TBusFilterStates states{};
  states[0].y1 = std::nanf("");
  states[1].y2 = 7.0f;
  std::vector<float> in(8, 0.0f), other(8);
  int32_t active = 0;
  const float* out = FilterBlock(states, 30, 30, kNeutral, in.data(), other.data(), 8, active);
  EXPECT_EQ(active, 3);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(out[i]) && std::fabs(out[i]) < 1e-6f) << i;
}

TEST(LinearResampler, StepsInTwelveBitFixedPoint) {
  const float source[] = {0.0f, 1.0f, 3.0f, 7.0f, 7.0f};
  float out[6];
  ResampleLinear(source, 0, 4096, out, 4);  // step 1: the values themselves
  EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(source, source + 4));
  ResampleLinear(source, 0, 2048, out, 6);  // half steps: the midpoints between
  EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f}));
  ResampleLinear(source, 1024, 8192, out, 2);  // start a quarter in, two at a time
  EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{0.25f, 4.0f}));
}

}  // namespace
