// Starting and stopping an animation object for the action parts and for
// script commands alike: an animation of an outfit plays as its character's
// character animation, any other one is shown through the running-animation
// list for the entity that shows its owner. The handlers of the animation
// and effect commands are in AnimationEffectCommands.cpp.
//
// Main thread only.
#pragma once

class TGAnimation;
class TPelObjRef;

// Null when nothing started: an outfit animation the character does not
// play, an animation that runs and is active already, or one that cannot be
// shown.
TGAnimation* StartAnimation(const TPelObjRef& animation, bool opposite);
// Nothing for the empty object; an outfit animation stops only while it is
// its character's current character animation.
void StopAnimation(const TPelObjRef& animation);
// An Animation that runs and is active, or a Character object whose
// run-time character plays a character animation; false for anything else.
bool IsAnimationRunning(const TPelObjRef& object);
