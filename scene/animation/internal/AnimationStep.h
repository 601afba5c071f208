// The inline parts of an animation's per-frame step, for the files that run
// it (Animation.cpp and the running-animation list's update): the usual case
// of a sprite animation moving on inside its pass is done on its clock
// without a call and without reading a database field or the animation
// object; everything else goes to TCAnimation::StepFrame. Main thread only.
#pragma once

#include <cstdint>

#include "database/Pellucine.h"
#include "scene/animation/Animation.h"

inline bool TAnimationClock::QuickStep(int32_t ms) {
  // StepFrame(false) restated for what `quick.ready` says.
  if (!quick.ready) return false;
  const int32_t sum = elapsed + ms;
  if (sum < quick.pause) {
    elapsed = sum;
    return true;
  }
  int32_t next = index + quick.step;
  // A deleted ActiveAnimation is never ready (its handler hears of it), so
  // a quick step never reads the object itself.
  if (index == quick.turn) next = quick.wrap;
  if (next < 0) return false;
  elapsed = 0;
  index = next;
  // The silent write of a field of an object marked modified (see
  // TCAnimation::SetIndex).
  *indexField = next;
  database->SetModified(true);
  shownFrame = next;
  return true;
}

inline void TCAnimation::MarkDatabaseModified() { mClock->database->SetModified(true); }

inline bool TGAnimation::QuickStep(int32_t ms) {
  if (!mClock->quick.ready) [[unlikely]] {
    UpdateQuickSteps();
    if (!mClock->quick.ready) return false;
  }
  return mClock->QuickStep(ms);
}

inline TGAnimation::EAdvance TGAnimation::Advance(int32_t ms) {
  if (QuickStep(ms)) return EAdvance::kQuick;
  if (mActive.IsEmpty()) [[unlikely]] {
    // The ActiveAnimation was deleted (by a script): the animation is
    // inactive and the clean-up takes it out, without its end.
    mState.active = false;
    mClock->quick.ready = false;
    return EAdvance::kSkipped;
  }
  if (mPaused || mStoppedForMenu || !mState.active) return EAdvance::kSkipped;
  mClock->elapsed += ms;
  StepFrame(false);
  return mState.active ? EAdvance::kStepped : EAdvance::kEnded;
}
