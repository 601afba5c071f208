// The mixer's signal routines: the linear resampler with a 12-bit fraction,
// the biquad filter record with its shelf and peaking set-up, and the pass
// of a bus's low-pass and high-pass amounts over one block.
//
// The coefficients are the Audio EQ Cookbook's biquads (R. Bristow-Johnson)
// with the given gain taken as the amplitude A and normalised by a0; the
// caller passes 1/Q (`rcpQ`), from a shelf slope (RcpQFromSlope) or a
// band width in octaves (RcpQFromBandwidth).
//
// Plain functions over caller-owned records and buffers: no allocation, no
// state of their own, any thread.
#pragma once

#include <cstdint>

namespace soundengine {

// One biquad: input history x1, x2, output history y1, y2 and the
// coefficients, a0 normalised to 1.
struct TFilterState {
  float x1 = 0, x2 = 0;
  float y1 = 0, y2 = 0;
  float a1 = 0, a2 = 0;
  float b0 = 1, b1 = 0, b2 = 0;

  // y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, summed so that the term of
  // the previous output comes last: the recursion then waits on one
  // multiply and one subtraction a value, not three operations.
  float Process(float x) {
    const float partial = b0 * x + b1 * x1 + b2 * x2 - a2 * y2;
    const float y = partial - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  // Output histories outside -1..1 or not a number are zeroed (a filter
  // that ran away does not stay so).
  void ClampHistory();
};

enum class EFilterType : int32_t { kHighShelf = 0, kLowShelf = 1, kPeaking = 2 };

// The fraction bits of the resampler's position.
inline constexpr int32_t kFractionBits = 12;
inline constexpr uint32_t kFractionOne = 1u << kFractionBits;
inline constexpr uint32_t kFractionMask = kFractionOne - 1;

// Sets the coefficients; `f0norm` is the frequency over the sample rate. The
// histories are kept.
void SetFilterParams(TFilterState& state, EFilterType type, float gain, float f0norm, float rcpQ);

// 1/Q of a shelf of gain `gain` and slope 0.75 (the 0.33333337 is 1/S - 1).
float RcpQFromSlope(float gain);
// 1/Q of a peaking band `octaves` wide at `f0norm`.
float RcpQFromBandwidth(float f0norm, float octaves);

// out[i] = s[j] + (s[j+1] - s[j]) * f / 4096 for `count` values, starting at
// source index 0 with fraction `fraction`, advancing `step` (12-bit fixed
// point) a value. Reads one value beyond the last index it reaches.
void ResampleLinear(const float* source, uint32_t fraction, uint32_t step, float* out, int32_t count);

// The low-pass and high-pass amounts over one block: `active` 0 none (the
// histories follow the signal unchanged; the answer is `source`), 1 the
// low-pass state, 2 the high-pass state, 3 both in that order; the answer is
// the buffer with the result (`out` unless `active` is 0).
const float* DoFilters(TFilterState& lowPass, TFilterState& highPass, float* out, const float* source, int32_t count,
                       int32_t active);
// The histories of a state that passed `count` values through unchanged.
void FollowSignal(TFilterState& state, const float* values, int32_t count);

}  // namespace soundengine
