// The inline parts of an animation's per-frame step, for the files that run
// it (Animation.cpp and the running-animation list's update): the usual case
// of a sprite animation moving on inside its pass is done here without a call
// and without reading a database field; everything else goes to
// TCAnimation::StepFrame. Main thread only.
#pragma once

#include <cstdint>

#include "database/Pellucine.h"
#include "scene/animation/Animation.h"

inline void TCAnimation::MarkDatabaseModified() { mDatabase->SetModified(true); }

inline bool TGAnimation::QuickStep(int32_t ms) {
  // StepFrame(false) restated for what `mQuick.ready` says: the frame stays,
  // or moves on by one inside the pass (or, endless, back to the pass's
  // start) without releasing the frame it leaves.
  if (!mQuick.ready) [[unlikely]] {
    UpdateQuickSteps();
    if (!mQuick.ready) return false;
  }
  const int32_t elapsed = mElapsed + ms;
  if (elapsed < mQuick.pause) {
    mElapsed = elapsed;
    return true;
  }
  const int32_t index = mState.index;
  int32_t next = index + mQuick.step;
  // A deleted ActiveAnimation is never ready (its handler hears of it), so
  // a quick step never reads the object itself.
  if (index == mQuick.turn) next = mQuick.wrap;
  if (next < 0) return false;
  mElapsed = 0;
  mState.index = next;
  StoreIndexField();
  mShownFrame = next;
  return true;
}

inline TGAnimation::EAdvance TGAnimation::Advance(int32_t ms) {
  if (QuickStep(ms)) return EAdvance::kQuick;
  if (mActive.IsEmpty()) [[unlikely]] {
    // The ActiveAnimation was deleted (by a script): the animation is
    // inactive and the clean-up takes it out, without its end.
    mState.active = false;
    mQuick.ready = false;
    return EAdvance::kSkipped;
  }
  if (mPaused || mStoppedForMenu || !mState.active) return EAdvance::kSkipped;
  mElapsed += ms;
  StepFrame(false);
  return mState.active ? EAdvance::kStepped : EAdvance::kEnded;
}

// Fetches what a step will touch: the first line of the animation ahead of
// time, the index field (a prefetch of null does nothing) a little later.
inline void TGAnimation::PrefetchForAdvance(const TGAnimation* animation) { __builtin_prefetch(animation); }
inline void TGAnimation::PrefetchIndexField(const TGAnimation* animation) {
  __builtin_prefetch(animation->mIndexField, 1);
}
