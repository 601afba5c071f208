// Helpers of the polyline tests: tessellate into a collecting holder and
// measure where its vertices lie.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphicslib/polyline/Polyline.h"
#include "graphicslib/polyline/PolylineTessellator.h"

namespace polyline_test {

// Options that collect every run into `holder`.
struct TCollecting {
  TVertexHolder holder;
  TTessellatorOptions tessellator;
  TPolylineOptions options;

  // The options point at this object's own members. A copied or moved TCollecting would still
  // point at the old one, so build it in place and pass &options on.
  explicit TCollecting(uint8_t joint = JointBevel, uint8_t cap = CapRound) {
    tessellator.collect = true;
    tessellator.holder = &holder;
    options.tessellator = &tessellator;
    options.joint = joint;
    options.cap = cap;
  }
};

inline TVertexHolder CollectUniform(const std::vector<TPointD>& points, double width,
                                    uint8_t joint = JointBevel, uint8_t cap = CapRound,
                                    TColorRGBA colour = TColorRGBA(1, 1, 1, 1)) {
  TCollecting c(joint, cap);
  std::vector<TColorRGBA> colours(points.size(), colour);
  std::vector<double> widths(points.size(), width);
  DrawPolyline(points.data(), colours.data(), widths.data(), static_cast<int32_t>(points.size()),
               &c.options);
  // The holder is a member, not a local variable, so without std::move it would be copied on
  // return.
  return std::move(c.holder);
}

inline double DistanceToSegment(const TPointD& p, const TPointD& a, const TPointD& b) {
  const TPointD ab = b - a;
  const double len2 = ab.Dot(ab);
  // A segment of zero length, or one whose length is NaN, falls back to u = 0, the distance to a.
  // Clamping keeps the nearest point on the segment: past b, u stays 1.
  const double u = len2 > 0.0 ? std::clamp((p - a).Dot(ab) / len2, 0.0, 1.0) : 0.0;
  return (p - (a + ab * u)).Length();
}

inline double DistanceToPolyline(const TPointD& p, const std::vector<TPointD>& line) {
  // Starting from the first point makes a line of one point work; an empty line counts as distance
  // 0.
  double best = line.empty() ? 0.0 : (p - line[0]).Length();
  for (size_t i = 1; i < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
  return best;
}

inline bool HasVertexNear(const TVertexHolder& h, const TPointD& p, double tolerance) {
  for (int32_t i = 0; i < h.GetCount(); ++i) {
    if ((h.GetPosition(i) - p).Length() <= tolerance) return true;
  }
  return false;
}

}  // namespace polyline_test
