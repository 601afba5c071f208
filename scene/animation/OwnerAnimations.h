// What the run-time objects that show animations for their entity (scene
// objects, buttons) do when the running-animation list reports an animation
// started or stopped for that entity: the object's own animation (the one
// its data names) becomes its current animation (RAnimation), any other one
// joins its further animations (RAnimations), and a stopped one leaves.
//
// The object keeps the current animation and the list; these functions
// update them and the entity's records. Main thread only.
#pragma once

#include <vector>

#include "database/ObjRef.h"
#include "scene/registry/Components.h"

class TGAnimation;

// `own` is the Animations object the entity's data shows; a current
// animation other than `animation` is hidden for the entity first.
// ERenderable is given either way.
void NoteAnimationStarted(TEntity entity, const TPelObjRef& own, TGAnimation* animation, TGAnimation*& current,
                          std::vector<TOwnedAnimation*>& others);
void NoteAnimationStopped(TEntity entity, TGAnimation* animation, TGAnimation*& current,
                          std::vector<TOwnedAnimation*>& others);
