// The one seam through which the scene runtime starts an Actions object: the
// Action of a property frame or of an animation's natural end, and the
// actions a click on an object matched (scene/interaction/). Main thread
// only.
#pragma once

class TPelObjRef;

// The action runtime lives above the scene runtime and fills the services
// record's `actionStarter` slot (AddActionServices); an empty slot answers
// with a neutral one that starts nothing, as in a game without actions.
class TActionStarter {
 public:
  virtual ~TActionStarter() = default;
  // A running action is not started twice.
  virtual void StartAction(const TPelObjRef& /*action*/) {}
};
TActionStarter& ActionStarter();
