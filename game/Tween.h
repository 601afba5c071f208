// TTween moves one double from a start to an end value over a duration along
// an easing curve, optionally looping and swinging back and forth. Easing
// curves are plain functions of progress 0..1, chosen by the easing number
// that game scripts use: 3 x family + variant (0 in, 1 out, 2 in-out), the
// families being back, bounce, circular, cubic, elastic, linear, step,
// quadratic, quartic, quintic and sine. Any number outside 0..32 gives the
// linear in-out curve.
//
// A plain value type; no allocation, usable from any thread.
#pragma once

#include <cstdint>

using EasingFunction = double (*)(double);

inline constexpr int32_t kEasingCount = 33;
inline constexpr int32_t kEasingDefault = 17;  // linear in-out

enum class EasingFamily : int32_t {
  Back = 0,
  Bounce,
  Circular,
  Cubic,
  Elastic,
  Linear,
  Step,
  Quadratic,
  Quartic,
  Quintic,
  Sine,
};
enum class EasingVariant : int32_t { In = 0, Out = 1, InOut = 2 };

inline constexpr int32_t EasingNumber(EasingFamily family, EasingVariant variant) {
  return 3 * static_cast<int32_t>(family) + static_cast<int32_t>(variant);
}

// The easing numbers under the names game scripts give them: "ease", the
// family's script name, the variant.
enum EasingConstant : int32_t {
  // clang-format off
  easeBackIn, easeBackOut, easeBackInOut,
  easeBounceIn, easeBounceOut, easeBounceInOut,
  easeCircIn, easeCircOut, easeCircInOut,
  easeCubicIn, easeCubicOut, easeCubicInOut,
  easeElasticIn, easeElasticOut, easeElasticInOut,
  easeLinearIn, easeLinearOut, easeLinearInOut,
  easeNoneIn, easeNoneOut, easeNoneInOut,
  easeQuadIn, easeQuadOut, easeQuadInOut,
  easeQuartIn, easeQuartOut, easeQuartInOut,
  easeQuintIn, easeQuintOut, easeQuintInOut,
  easeSineIn, easeSineOut, easeSineInOut,
  // clang-format on
};
static_assert(easeSineInOut + 1 == kEasingCount && easeLinearInOut == kEasingDefault);

EasingFunction EasingFunctionByNumber(int32_t number);

class TTween {
 public:
  // A duration of 0 or less becomes 1. A null easing is linear.
  void Init(double from, double to, double duration, EasingFunction easing, bool loop, bool pingPong);

  // Advances by dt (never past the duration), recomputes the current value
  // and, with loop set, restarts at the end (swapping from and to with
  // ping-pong). Returns the elapsed time after the step, before a restart.
  double Update(float dt);
  bool IsFinished() const { return mElapsed >= mDuration; }
  // Resumes at `elapsed` ms (kept within 0 .. duration); the current value
  // follows at the next step.
  void SetElapsed(double elapsed) { mElapsed = elapsed < 0.0 ? 0.0 : (elapsed > mDuration ? mDuration : elapsed); }

  double GetCurrent() const { return mCurrent; }
  double GetElapsed() const { return mElapsed; }
  double GetDuration() const { return mDuration; }
  double GetFrom() const { return mFrom; }
  double GetTo() const { return mTo; }
  bool IsLooping() const { return mLoop; }
  bool IsPingPong() const { return mPingPong; }
  EasingFunction GetEasing() const { return mEasing; }

 private:
  double mElapsed = 0.0;
  double mDuration = 1.0;
  double mFrom = 0.0;
  double mTo = 0.0;
  double mCurrent = 0.0;
  bool mLoop = false;
  bool mPingPong = false;
  EasingFunction mEasing = nullptr;
};
