/*
 * Turns elapsed time into a value between two endpoints, shaped by an easing curve picked by
 * number from a fixed table. Init sets the range, duration and curve; each Update then advances
 * the clock and recomputes the current value.
 */
#include "game/Tween.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {
using std::numbers::pi;

// Four parabolas that meet at 1.0: at t = 4/11 the first gives 7.5625 * 16/121 = 1, and the second
// gives 0.25 + 0.75. Changing one constant alone breaks the joins.
double Bounce(double t) {
  constexpr double k = 7.5625;
  if (t < 0.36363636363636365) return k * t * t;
  if (t < 0.7272727272727273) {
    t -= 0.5454545454545454;
    return k * t * t + 0.75;
  }
  if (t < 0.9090909090909091) {
    t -= 0.8181818181818182;
    return k * t * t + 0.9375;
  }
  t -= 0.9545454545454546;
  return k * t * t + 0.984375;
}

// The in curve of each family.
double BackIn(double x) { return x * x * (2.70158 * x - 1.70158); }
double BounceIn(double x) { return 1.0 - Bounce(1.0 - x); }
double CircularIn(double x) { return 1.0 - std::sqrt(1.0 - x * x); }
double CubicIn(double x) { return x * x * x; }
double ElasticIn(double x) {
  const double t = x - 1.0;
  return -(std::pow(2.0, 10.0 * t) * std::sin((t - 0.075) * 2.0 * pi / 0.3));
}
double LinearIn(double x) { return x; }
double StepIn(double x) { return x == 1.0 ? 1.0 : 0.0; }
double QuadraticIn(double x) { return x * x; }
double QuarticIn(double x) { return x * x * x * x; }
double QuinticIn(double x) { return x * x * x * x * x; }
double SineIn(double x) { return 1.0 - std::cos(x * pi / 2.0); }

template <double (*In)(double)>
double Out(double x) {
  return 1.0 - In(1.0 - x);
}

// Each half runs the in curve at double speed and half height, the second mirrored. QuadraticIn at
// 0.75: (1 - 0.25) / 2 + 0.5 = 0.875.
template <double (*In)(double)>
double InOut(double x) {
  if (x < 0.5) return In(2.0 * x) / 2.0;
  return (1.0 - In(2.0 - 2.0 * x)) / 2.0 + 0.5;
}

#define PEL_EASING_FAMILY(in) in, Out<in>, InOut<in>
// The position is the easing's number: family * 3, plus 0 for in, 1 for out, 2 for in-out, so 10
// is cubic out. Reordering changes what existing numbers select.
constexpr std::array<EasingFunction, kEasingCount> kEasings = {
    PEL_EASING_FAMILY(BackIn),      PEL_EASING_FAMILY(BounceIn),  PEL_EASING_FAMILY(CircularIn),
    PEL_EASING_FAMILY(CubicIn),     PEL_EASING_FAMILY(ElasticIn), PEL_EASING_FAMILY(LinearIn),
    StepIn,                         StepIn,                       StepIn,  // out and in-out are the same
    PEL_EASING_FAMILY(QuadraticIn), PEL_EASING_FAMILY(QuarticIn), PEL_EASING_FAMILY(QuinticIn),
    PEL_EASING_FAMILY(SineIn),
};
#undef PEL_EASING_FAMILY
}  // namespace

EasingFunction EasingFunctionByNumber(int32_t number) {
  if (number < 0 || number >= kEasingCount) number = kEasingDefault;
  return kEasings[static_cast<size_t>(number)];
}

void TTween::Init(double from, double to, double duration, EasingFunction easing, bool loop, bool pingPong) {
  mElapsed = 0.0;
  // Keeps the division in Update away from zero.
  mDuration = duration <= 0.0 ? 1.0 : duration;
  mFrom = from;
  mTo = to;
  mLoop = loop;
  mPingPong = pingPong;
  mEasing = easing ? easing : EasingFunctionByNumber(kEasingDefault);
}

double TTween::Update(float dt) {
  const double remaining = mDuration - mElapsed;
  // Time past the end is dropped, not carried into the next loop: with 0.1 left, a dt of 0.3
  // advances 0.1.
  const double step = dt < remaining ? static_cast<double>(dt) : remaining;
  mElapsed += step;
  const EasingFunction easing = mEasing ? mEasing : EasingFunctionByNumber(kEasingDefault);
  mCurrent = mFrom + (mTo - mFrom) * easing(mElapsed / mDuration);
  // Saved before the loop reset, so the caller still sees the finished pass's full time.
  const double elapsed = mElapsed;
  if (mElapsed >= mDuration && mLoop) {
    if (mPingPong) std::swap(mFrom, mTo);
    mElapsed = 0.0;
  }
  return elapsed;
}
