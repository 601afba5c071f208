// The reference of the walkable-area triangulation in tests and benchmarks:
// CGAL's constrained Delaunay triangulation of a polygon with holes (exact
// predicates), keeping the faces inside the outline and outside every hole.
// Never linked into the player or its libraries.
#pragma once

#include <array>
#include <vector>

#include "foundation/Geometry.h"

using TReferenceTriangle = std::array<TPoint, 3>;

std::vector<TReferenceTriangle> CgalTriangulatePolygon(const TPointList& outline,
                                                       const std::vector<const TPointList*>& holes);
