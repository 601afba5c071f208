/*
 * Makes biquad coefficients from a gain, a frequency and 1/Q, runs them over blocks, and resamples
 * by linear interpolation. SetFilterParams changes only coefficients and DoFilters only histories,
 * so new settings carry on from the past signal. A stage that does not run still has its histories
 * moved along, so it can be switched on at a later block without stale values.
 */
#include "sound/graph/dsp/Filters.h"

#include <algorithm>
#include <cmath>

namespace soundengine {

namespace {

constexpr float kTau = 6.2831855f;
// The shelf slope 0.75 as 1/S - 1.
constexpr float kShelfSlopeTerm = 0.33333337f;
// Gains are limited to -100 dB.
constexpr float kMinGain = 0.00001f;

}  // namespace

void FollowSignal(TFilterState& state, const float* values, int32_t count) {
  // Only the last two values matter to the next block, and output equals input here. With one
  // value, x1 must move to x2 before it is overwritten.
  if (count >= 2) {
    state.x2 = state.y2 = values[count - 2];
    state.x1 = state.y1 = values[count - 1];
  } else if (count == 1) {
    state.x2 = state.x1;
    state.y2 = state.y1;
    state.x1 = state.y1 = values[0];
  }
}

namespace {

// The state is worked on in a local copy: stores to `out` could otherwise
// alias it and force every history value through memory.
void Run(TFilterState& state, float* out, const float* source, int32_t count) {
  TFilterState s = state;
  for (int32_t i = 0; i < count; ++i) out[i] = s.Process(source[i]);
  state = s;
}

}  // namespace

void TFilterState::ClampHistory() {
  const auto usable = [](float v) { return v >= -1.0f && v <= 1.0f; };  // false for NaN
  if (!usable(y1)) y1 = 0;
  if (!usable(y2)) y2 = 0;
}

void SetFilterParams(TFilterState& state, EFilterType type, float gain, float f0norm, float rcpQ) {
  // Without the floor a gain of 0 would divide by zero in the peaking case's alpha / a.
  const float a = std::max(gain, kMinGain);
  const float w0 = kTau * f0norm;
  const float cosW0 = std::cos(w0);
  const float alpha = std::sin(w0) / 2.0f * rcpQ;
  float b[3] = {1, 0, 0};
  float d[3] = {1, 0, 0};  // the denominator, a0 a1 a2
  switch (type) {
    case EFilterType::kHighShelf: {
      // The gain is 1 at the bottom and a squared at the top: 0.5 leaves a quarter, so a caller
      // wanting 0.5 there passes its square root.
      const float s = 2.0f * std::sqrt(a) * alpha;
      b[0] = a * ((a + 1) + (a - 1) * cosW0 + s);
      b[1] = -2.0f * a * ((a - 1) + (a + 1) * cosW0);
      b[2] = a * ((a + 1) + (a - 1) * cosW0 - s);
      d[0] = (a + 1) - (a - 1) * cosW0 + s;
      d[1] = 2.0f * ((a - 1) - (a + 1) * cosW0);
      d[2] = (a + 1) - (a - 1) * cosW0 - s;
      break;
    }
    case EFilterType::kLowShelf: {
      const float s = 2.0f * std::sqrt(a) * alpha;
      b[0] = a * ((a + 1) - (a - 1) * cosW0 + s);
      b[1] = 2.0f * a * ((a - 1) - (a + 1) * cosW0);
      b[2] = a * ((a + 1) - (a - 1) * cosW0 - s);
      d[0] = (a + 1) + (a - 1) * cosW0 + s;
      d[1] = -2.0f * ((a - 1) + (a + 1) * cosW0);
      d[2] = (a + 1) + (a - 1) * cosW0 - s;
      break;
    }
    case EFilterType::kPeaking:
      b[0] = 1.0f + alpha * a;
      b[1] = -2.0f * cosW0;
      b[2] = 1.0f - alpha * a;
      d[0] = 1.0f + alpha / a;
      d[1] = -2.0f * cosW0;
      d[2] = 1.0f - alpha / a;
      break;
  }
  state.b0 = b[0] / d[0];
  state.b1 = b[1] / d[0];
  state.b2 = b[2] / d[0];
  state.a1 = d[1] / d[0];
  state.a2 = d[2] / d[0];
}

// A gain and its reciprocal give the same result; gain 1 gives sqrt(2 / 3 + 2), about 1.633.
float RcpQFromSlope(float gain) { return std::sqrt((1.0f / gain + gain) * kShelfSlopeTerm + 2.0f); }

float RcpQFromBandwidth(float f0norm, float octaves) {
  const float w0 = kTau * f0norm;
  // sin(w0) divides here, so f0norm must lie strictly between 0 and 0.5. One octave at a low
  // frequency gives about 0.707.
  return 2.0f * std::sinh(std::log(2.0f) / 2.0f * octaves * w0 / std::sin(w0));
}

void ResampleLinear(const float* source, uint32_t fraction, uint32_t step, float* out, int32_t count) {
  size_t j = 0;
  for (int32_t i = 0; i < count; ++i) {
    out[i] = source[j] + (source[j + 1] - source[j]) * (static_cast<float>(fraction) * (1.0f / kFractionOne));
    // Step 6144 from fraction 0 visits positions 0, 1.5 and 3: the whole part moves j, the low 12
    // bits stay. Both are local, so the caller advances its own position.
    fraction += step;
    j += fraction >> kFractionBits;
    fraction &= kFractionMask;
  }
}

const float* DoFilters(TFilterState& lowPass, TFilterState& highPass, float* out, const float* source, int32_t count,
                       int32_t active) {
  switch (active) {
    case 0:
      FollowSignal(lowPass, source, count);
      FollowSignal(highPass, source, count);
      return source;
    case 1:
      Run(lowPass, out, source, count);
      // The high-pass state would have read the low-pass output, so that is the signal it follows.
      FollowSignal(highPass, out, count);
      return out;
    case 2:
      FollowSignal(lowPass, source, count);
      Run(highPass, out, source, count);
      return out;
    default:
      Run(lowPass, out, source, count);
      Run(highPass, out, out, count);
      return out;
  }
}

}  // namespace soundengine
