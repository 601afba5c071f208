// The seam through which animations start the Action of a property frame or
// of an animation's natural end. Main thread only.
#pragma once

class TPelObjRef;

// Starts the Action of a property frame or of an animation's natural end.
// The action runtime lives above the scene runtime and fills the services
// record's `animationActions` slot with its starter; an empty slot answers
// with a neutral one that starts nothing, as in a game without actions.
class TAnimationActionStarter {
 public:
  virtual ~TAnimationActionStarter() = default;
  virtual void StartAction(const TPelObjRef& /*action*/) {}
};
TAnimationActionStarter& AnimationActionStarter();
