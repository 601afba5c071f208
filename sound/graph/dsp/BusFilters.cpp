#include "sound/graph/dsp/BusFilters.h"

#include <cmath>

namespace soundengine {

namespace {

constexpr float kMixRate = 44100.0f;
constexpr float kAmountCutoff = 500.0f / kMixRate;  // 0.011337869

enum EStage { kLowPass, kHighPass, kLowShelf, kMid1, kMid2, kHighShelf };

}  // namespace

float AmountGain(float amount) { return 1.0f - std::sqrt(amount / 101.0f); }

const float* FilterBlock(TBusFilterStates& states, float lpf, float hpf, const TEqualiserValues& eq, float* resampled,
                         float* other, int32_t count, int32_t& activeFilters) {
  const float lowGain = AmountGain(lpf);
  const float highGain = AmountGain(hpf);
  activeFilters = (highGain != 1.0f ? 2 : 0) | (lowGain != 1.0f ? 1 : 0);
  SetFilterParams(states[kLowPass], EFilterType::kHighShelf, lowGain, kAmountCutoff, RcpQFromSlope(lowGain));
  SetFilterParams(states[kHighPass], EFilterType::kLowShelf, highGain, kAmountCutoff, RcpQFromSlope(highGain));
  states[kLowPass].ClampHistory();
  states[kHighPass].ClampHistory();
  const float* result = DoFilters(states[kLowPass], states[kHighPass], other, resampled, count, activeFilters);

  const float mid1 = eq[0], mid2 = eq[3], low = eq[6], high = eq[8];
  const bool stage[4] = {low != 1.0f, mid1 != 1.0f, mid2 != 1.0f, high != 1.0f};
  if (!stage[0] && !stage[1] && !stage[2] && !stage[3]) return result;
  const float lowShelf = std::sqrt(low), highShelf = std::sqrt(high);
  SetFilterParams(states[kLowShelf], EFilterType::kLowShelf, lowShelf, eq[7] / kMixRate, RcpQFromSlope(lowShelf));
  SetFilterParams(states[kMid1], EFilterType::kPeaking, mid1, eq[1] / kMixRate,
                  RcpQFromBandwidth(eq[1] / kMixRate, eq[2]));
  SetFilterParams(states[kMid2], EFilterType::kPeaking, mid2, eq[4] / kMixRate,
                  RcpQFromBandwidth(eq[4] / kMixRate, eq[5]));
  SetFilterParams(states[kHighShelf], EFilterType::kHighShelf, highShelf, eq[9] / kMixRate, RcpQFromSlope(highShelf));
  float* out = result == other ? resampled : other;
  for (int32_t i = 0; i < count; ++i) {
    float v = result[i];
    if (stage[0]) v = states[kLowShelf].Process(v);
    if (stage[1]) v = states[kMid1].Process(v);
    if (stage[2]) v = states[kMid2].Process(v);
    if (stage[3]) v = states[kHighShelf].Process(v);
    out[i] = v;
  }
  return out;
}

}  // namespace soundengine
