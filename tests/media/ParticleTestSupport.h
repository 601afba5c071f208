// Curves of the particle tests that hold one value over a particle's life.
#pragma once

#include <vector>

#include "media/particles/ValueCurve.h"

inline void SetConstant(ValueCurveRange& range, float v) { range.SetFromList(std::vector<float>{0, v, 0, v}); }
inline void SetConstant(ValueCurve& curve, float v) { curve.SetFromList(std::vector<float>{0, v}); }
