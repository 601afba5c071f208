// The scene action areas as the run-time characters ask for them: which
// areas of a scene apply to a character and hold its position. The areas'
// table (built at game load by the scene runtime) installs its answer here;
// until one is installed no scene has areas.
//
// A process-wide object (TProcessWide). Main thread only.
#pragma once

#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

// Appends to `out` the ActionArea objects of `scene`, in table order, that
// are active for `character` and contain `position`.
using TActionAreaLookup = void (*)(const TPelObjRef& scene, const TPelObjRef& character, TPoint position,
                                   std::vector<TPelObjRef>& out);

// Null removes the lookup.
void SetActionAreaLookup(TActionAreaLookup lookup);
void FindCharacterActionAreas(const TPelObjRef& scene, const TPelObjRef& character, TPoint position,
                              std::vector<TPelObjRef>& out);
