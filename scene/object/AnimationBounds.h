// The screen rectangle an entity's current animation covers (RAnimation):
// its frame picture at the animation's size, mapped by a 3D model that
// draws into it, or the skeleton's bounds. The scene's object lookup under
// the cursor uses it. Reads the process's registry; main thread only.
#pragma once

#include "foundation/Geometry.h"
#include "scene/registry/Registry.h"

// (0, 0, 0, 0) without RAnimation or without anything shown.
TRect GetAnimationBounds(TEntity entity);
// Whether a 3D model the entity's animation shows covers the point (false
// without one).
bool ModelAnimationHit(TEntity entity, TPoint point);
