// The filter stage of a leaf bus for one channel and one block: the bus's
// low-pass and high-pass amounts (a high shelf and a low shelf at 500 Hz),
// then its four-band equaliser (low shelf, two peaking bands, high shelf).
// Stages whose gain is exactly 1.0 do no work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/graph/dsp/Filters.h"

namespace soundengine {

// The ten equaliser values: mid 1 gain, centre, width; mid 2 gain, centre,
// width; low gain, cutoff; high gain, cutoff.
using TEqualiserValues = std::array<float, 10>;

// The six states of one channel, in the order low-pass amount, high-pass
// amount, low shelf, mid 1, mid 2, high shelf, and the settings their
// coefficients were last made for (a block with the same settings keeps
// them: the same coefficients without the trigonometry).
struct TBusFilterStates {
  std::array<TFilterState, 6> stages{};
  float amountsFor[2] = {-1, -1};
  TEqualiserValues equaliserFor{};
  bool equaliserMade = false;

  TFilterState& operator[](std::size_t i) { return stages[i]; }
  const TFilterState& operator[](std::size_t i) const { return stages[i]; }
  std::size_t size() const { return stages.size(); }
};

// The gain of a low-pass or high-pass amount (0..100): 1 - sqrt(amount/101).
float AmountGain(float amount);

// Filters `count` values of `resampled`, using `other` as the second buffer;
// answers the buffer that holds the result. `activeFilters` receives the
// amounts' bits (1 low-pass, 2 high-pass).
const float* FilterBlock(TBusFilterStates& states, float lpf, float hpf, const TEqualiserValues& eq, float* resampled,
                         float* other, int32_t count, int32_t& activeFilters);

}  // namespace soundengine
