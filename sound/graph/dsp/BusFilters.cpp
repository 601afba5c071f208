#include "sound/graph/dsp/BusFilters.h"

#include <cmath>

namespace soundengine {

namespace {

constexpr float kMixRate = 44100.0f;
constexpr float kAmountCutoff = 500.0f / kMixRate;  // 0.011337869

enum EStage { kLowPass, kHighPass, kLowShelf, kMid1, kMid2, kHighShelf };

// Runs `count` values through K biquads in a row. The states are worked on in
// local copies, so that their histories stay out of memory; with `tracked`
// the last two values after the first stage are kept there.
template <int K>
void RunChainOf(TFilterState* const* chain, const float* in, float* out, int32_t count, float* tracked) {
  TFilterState s[K];
  for (int k = 0; k < K; ++k) s[k] = *chain[k];
  float last = tracked ? tracked[1] : 0, beforeLast = tracked ? tracked[0] : 0;
  for (int32_t i = 0; i < count; ++i) {
    float v = s[0].Process(in[i]);
    beforeLast = last;
    last = v;
    for (int k = 1; k < K; ++k) v = s[k].Process(v);
    out[i] = v;
  }
  for (int k = 0; k < K; ++k) *chain[k] = s[k];
  if (tracked) {
    tracked[0] = beforeLast;
    tracked[1] = last;
  }
}

void RunChain(TFilterState* const* chain, int32_t stages, const float* in, float* out, int32_t count, float* tracked) {
  switch (stages) {
    case 1:
      return RunChainOf<1>(chain, in, out, count, tracked);
    case 2:
      return RunChainOf<2>(chain, in, out, count, tracked);
    case 3:
      return RunChainOf<3>(chain, in, out, count, tracked);
    case 4:
      return RunChainOf<4>(chain, in, out, count, tracked);
    case 5:
      return RunChainOf<5>(chain, in, out, count, tracked);
    default:
      return RunChainOf<6>(chain, in, out, count, tracked);
  }
}

}  // namespace

float AmountGain(float amount) { return 1.0f - std::sqrt(amount / 101.0f); }

const float* FilterBlock(TBusFilterStates& states, float lpf, float hpf, const TEqualiserValues& eq, float* resampled,
                         float* other, int32_t count, int32_t& activeFilters) {
  const float lowGain = AmountGain(lpf);
  const float highGain = AmountGain(hpf);
  activeFilters = (highGain != 1.0f ? 2 : 0) | (lowGain != 1.0f ? 1 : 0);
  if (states.amountsFor[0] != lpf || states.amountsFor[1] != hpf) {
    SetFilterParams(states[kLowPass], EFilterType::kHighShelf, lowGain, kAmountCutoff, RcpQFromSlope(lowGain));
    SetFilterParams(states[kHighPass], EFilterType::kLowShelf, highGain, kAmountCutoff, RcpQFromSlope(highGain));
    states.amountsFor[0] = lpf;
    states.amountsFor[1] = hpf;
  }
  states[kLowPass].ClampHistory();
  states[kHighPass].ClampHistory();

  const float mid1 = eq[0], mid2 = eq[3], low = eq[6], high = eq[8];
  const bool stage[4] = {low != 1.0f, mid1 != 1.0f, mid2 != 1.0f, high != 1.0f};
  if (!stage[0] && !stage[1] && !stage[2] && !stage[3])
    return DoFilters(states[kLowPass], states[kHighPass], other, resampled, count, activeFilters);
  if (!states.equaliserMade || states.equaliserFor != eq) {
    const float lowShelf = std::sqrt(low), highShelf = std::sqrt(high);
    SetFilterParams(states[kLowShelf], EFilterType::kLowShelf, lowShelf, eq[7] / kMixRate, RcpQFromSlope(lowShelf));
    SetFilterParams(states[kMid1], EFilterType::kPeaking, mid1, eq[1] / kMixRate,
                    RcpQFromBandwidth(eq[1] / kMixRate, eq[2]));
    SetFilterParams(states[kMid2], EFilterType::kPeaking, mid2, eq[4] / kMixRate,
                    RcpQFromBandwidth(eq[4] / kMixRate, eq[5]));
    SetFilterParams(states[kHighShelf], EFilterType::kHighShelf, highShelf, eq[9] / kMixRate, RcpQFromSlope(highShelf));
    states.equaliserFor = eq;
    states.equaliserMade = true;
  }

  // The amounts and the equaliser in one pass over the block: the same
  // operations in the same order per value as running the amounts first,
  // with the stages' recursions overlapping.
  const float* in = resampled;
  float* out = other;
  if (activeFilters == 0) {
    DoFilters(states[kLowPass], states[kHighPass], other, resampled, count, 0);  // histories follow the signal
  } else {
    out = resampled;  // the amounts' result would be in `other`, the equaliser's back here
  }
  // An amount that does not run follows the signal at its place: the input
  // for the low-pass state, the low-pass output for the high-pass state.
  if (activeFilters == 2) FollowSignal(states[kLowPass], in, count);
  TFilterState* chain[6];
  int32_t n = 0;
  if (activeFilters & 1) chain[n++] = &states[kLowPass];
  if (activeFilters & 2) chain[n++] = &states[kHighPass];
  for (int32_t k = 0; k < 4; ++k)
    if (stage[k]) chain[n++] = &states[static_cast<std::size_t>(kLowShelf + k)];
  float tracked[2] = {states[kHighPass].x2, states[kHighPass].x1};
  RunChain(chain, n, in, out, count, activeFilters == 1 ? tracked : nullptr);
  if (activeFilters == 1 && count > 0) {
    TFilterState& hp = states[kHighPass];
    hp.x2 = hp.y2 = tracked[0];
    hp.x1 = hp.y1 = tracked[1];
  }
  return out;
}

}  // namespace soundengine
