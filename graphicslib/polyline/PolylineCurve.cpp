/*
 * Turns chains of cubic Bezier curves into polylines and draws them. DrawPolyBezier halves each
 * piece until it is nearly flat, gathers points and lengths in TCurvePoints, lays the gradient
 * over the chain by distance along it, and hands the arrays to TessellatePolyline. The order
 * matters: a gradient measured in fractions needs the total length, which is known only once the
 * last piece is in.
 */
#include "graphicslib/polyline/PolylineCurve.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCollinear = 1e-30;
constexpr double kAngleToleranceLimit = 0.01;
constexpr int32_t kRecursionLimit = 32;

// The angle between the directions a->b and b->c, folded into 0..pi.
double TurnAngle(const TPointD& a, const TPointD& b, const TPointD& c) {
  // Raw atan2 differences can reach 2 pi: directions of 170 and -170 degrees differ by 340, which
  // folds to a turn of 20.
  double angle = std::fabs(std::atan2(c.y - b.y, c.x - b.x) - std::atan2(b.y - a.y, b.x - a.x));
  if (angle >= M_PI) angle = 2.0 * M_PI - angle;
  return angle;
}

double Squared(const TPointD& a, const TPointD& b) {
  const TPointD d = a - b;
  return d.Dot(d);
}

}  // namespace

// An exact repeat of the last point is dropped, which removes the shared end of two pieces and
// keeps out segments of length zero. A null colour or a width of 0 carries on the last value, or
// starts with opaque black and 1.
void TCurvePoints::Add(const TPointD& point, const TColorRGBA* colour, double width) {
  if (!points.empty() && points.back() == point) return;
  if (!points.empty()) {
    const double length = (point - points.back()).Length();
    lengths.push_back(length);
    totalLength += length;
  }
  points.push_back(point);
  colours.push_back(colour ? *colour : (colours.empty() ? TColorRGBA(0, 0, 0, 1) : colours.back()));
  widths.push_back(width != 0.0 ? width : (widths.empty() ? 1.0 : widths.back()));
  ++count;
}

void AddCurvePoint(void* context, double x, double y) {
  static_cast<TCurvePoints*>(context)->Add({x, y}, nullptr, 0.0);
}

// Calls back for points between the ends only, in order from p1 to p4; callers add the ends
// themselves.
void FlattenCubicBezier(const TPointD& p1, const TPointD& p2, const TPointD& p3, const TPointD& p4,
                        int32_t level, double angleTolerance, double cuspLimit,
                        double distanceToleranceSquared, TCurvePointCallback callback, void* context) {
  if (level > kRecursionLimit) return;
  // Splits the curve at its middle: p1, p12, p123, p1234 control the first half and p1234, p234,
  // p34, p4 the second.
  const TPointD p12 = (p1 + p2) * 0.5;
  const TPointD p23 = (p2 + p3) * 0.5;
  const TPointD p34 = (p3 + p4) * 0.5;
  const TPointD p123 = (p12 + p23) * 0.5;
  const TPointD p234 = (p23 + p34) * 0.5;
  const TPointD p1234 = (p123 + p234) * 0.5;
  auto emit = [&](const TPointD& p) { callback(context, p.x, p.y); };

  const double dx = p4.x - p1.x;
  const double dy = p4.y - p1.y;
  // Each cross product is the control point's distance from the chord times the chord's length.
  // Comparing its square with tolerance * k then needs no root or division: at chord 10, distance
  // 0.8 and tolerance 1, 64 passes against 100.
  double d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
  double d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
  const double k = dx * dx + dy * dy;
  // Control points that are not finite (or overflow) would subdivide to the
  // recursion limit on every branch: 2^32 calls.
  if (!std::isfinite(d2 + d3 + k)) return;

  const bool significant2 = d2 > kCollinear;
  const bool significant3 = d3 > kCollinear;
  if (!significant2 && !significant3) {
    if (k == 0.0) {
      d2 = Squared(p1, p2);
      d3 = Squared(p3, p4);
    } else {
      const double a = ((p2.x - p1.x) * dx + (p2.y - p1.y) * dy) / k;
      const double b = ((p3.x - p1.x) * dx + (p3.y - p1.y) * dy) / k;
      // All four points lie on one line with both control points between the ends, so the curve
      // never leaves the chord and needs no extra point.
      if (a > 0.0 && a < 1.0 && b > 0.0 && b < 1.0) return;
      auto distance = [&](const TPointD& p, double u) {
        if (u <= 0.0) return Squared(p, p1);
        if (u >= 1.0) return Squared(p, p4);
        return Squared(p, p1 + TPointD(dx, dy) * u);
      };
      // From here d2 and d3 are squared distances, in which a control point past an end counts.
      // Ends at 0 and 10 with p2 at 12 give a = 1.2 and d2 = 4; against a tolerance of 1 the curve
      // is halved again.
      d2 = distance(p2, a);
      d3 = distance(p3, b);
    }
    if (d2 > d3) {
      if (d2 < distanceToleranceSquared) {
        emit(p2);
        return;
      }
    } else if (d3 < distanceToleranceSquared) {
      emit(p3);
      return;
    }
  } else if (significant2 != significant3) {
    // One control point off the chord: flat enough when its distance is
    // small, then decided by the turn at it.
    const double d = significant2 ? d2 : d3;
    if (d * d <= distanceToleranceSquared * k) {
      if (angleTolerance < kAngleToleranceLimit) {
        emit(p23);
        return;
      }
      const double a = significant2 ? TurnAngle(p1, p2, p3) : TurnAngle(p2, p3, p4);
      if (a < angleTolerance) {
        emit(p2);
        emit(p3);
        return;
      }
      if (cuspLimit != 0.0 && a > cuspLimit) {
        emit(significant2 ? p2 : p3);
        return;
      }
    }
  } else if ((d2 + d3) * (d2 + d3) <= distanceToleranceSquared * k) {
    if (angleTolerance < kAngleToleranceLimit) {
      emit(p23);
      return;
    }
    const double a1 = TurnAngle(p1, p2, p3);
    const double a2 = TurnAngle(p2, p3, p4);
    if (a1 + a2 < angleTolerance) {
      emit(p23);
      return;
    }
    if (cuspLimit != 0.0) {
      if (a1 > cuspLimit) {
        emit(p2);
        return;
      }
      if (a2 > cuspLimit) {
        emit(p3);
        return;
      }
    }
  }
  // The first half goes first, so that points arrive in curve order.
  FlattenCubicBezier(p1, p12, p123, p1234, level + 1, angleTolerance, cuspLimit,
                     distanceToleranceSquared, callback, context);
  FlattenCubicBezier(p1234, p234, p34, p4, level + 1, angleTolerance, cuspLimit,
                     distanceToleranceSquared, callback, context);
}

void FlattenCubicBezierScaled(const TPointD& p1, const TPointD& p2, const TPointD& p3,
                              const TPointD& p4, double angleTolerance, double cuspLimit,
                              double scale, TCurvePointCallback callback, void* context) {
  callback(context, p1.x, p1.y);
  // Half a unit at the output scale: scale 2 gives 0.25, squared to 0.0625. scale must not be
  // zero.
  const double tolerance = 0.5 / scale;
  FlattenCubicBezier(p1, p2, p3, p4, 0, angleTolerance, cuspLimit, tolerance * tolerance, callback,
                     context);
  callback(context, p4.x, p4.y);
}

void ApplyGradient(const TGradient* gradient, TColorRGBA* colours, double* widths,
                   const double* lengths, int32_t count, double totalLength) {
  if (!gradient || !gradient->stops || gradient->count < 2) return;
  const TGradientStop* stops = gradient->stops;
  const int32_t n = gradient->count;
  enum { kWidth, kColour, kAlpha };
  auto inClass = [](int32_t c, uint8_t kind) {
    if (c == kWidth) return kind == GradientWidth;
    if (c == kColour) return kind == GradientColor || kind == GradientColorNoAlpha;
    return kind == GradientColor || kind == GradientAlpha;
  };
  // The stops around a point are remembered per class. As f only grows, the search resumes at the
  // last upper stop, which needs stops sorted by rising position.
  int32_t upper[3] = {0, 0, 0};
  int32_t lower[3] = {0, 0, 0};
  // A class without any stop leaves its quantity alone.
  bool found[3] = {false, false, false};
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    sum += lengths[i];
    const double f = gradient->unit == 0 ? (totalLength > 0.0 ? sum / totalLength : 0.0) : sum;
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t j = upper[c]; j < n; ++j) {
        if (inClass(c, stops[j].kind) && stops[j].position >= f) {
          upper[c] = j;
          found[c] = true;
          break;
        }
      }
      // Once f has passed the upper stop and no later one exists, this search ends on that same
      // stop and its value is held.
      for (int32_t j = upper[c]; j >= 0; --j) {
        if (inClass(c, stops[j].kind) && stops[j].position <= f) {
          lower[c] = j;
          found[c] = true;
          break;
        }
      }
    }
    // The weight of the upper stop between lower and upper; 0 when they
    // stand at one position.
    auto weight = [&](int32_t c) {
      const double span = stops[upper[c]].position - stops[lower[c]].position;
      return span != 0.0 ? (f - stops[lower[c]].position) / span : 0.0;
    };
    auto usable = [&](int32_t c) {
      // An index may still be the initial 0, which can belong to another class. With a colour stop
      // first and a lone width stop at 0.5, f = 0.2 finds no lower width stop, so the width stays
      // as it was.
      return found[c] && inClass(c, stops[lower[c]].kind) && inClass(c, stops[upper[c]].kind);
    };
    if (usable(kColour)) {
      const float* lo = stops[lower[kColour]].value.rgba;
      const float* hi = stops[upper[kColour]].value.rgba;
      if (lower[kColour] == upper[kColour]) {
        colours[i] = {lo[0], lo[1], lo[2], lo[3]};
      } else {
        const float w = static_cast<float>(std::clamp(weight(kColour), 0.0, 1.0));
        colours[i] = {lo[0] + (hi[0] - lo[0]) * w, lo[1] + (hi[1] - lo[1]) * w,
                      lo[2] + (hi[2] - lo[2]) * w, lo[3] + (hi[3] - lo[3]) * w};
      }
    }
    if (usable(kWidth)) {
      const double lo = stops[lower[kWidth]].value.width;
      const double hi = stops[upper[kWidth]].value.width;
      // Widths 2 at position 0 and 6 at position 1 give 2 + 0.25 * 4 = 3 a quarter of the way
      // along.
      widths[i] = lower[kWidth] == upper[kWidth] ? lo : lo + weight(kWidth) * (hi - lo);
    }
    // Has to follow the colour step, which writes all four channels; a GradientColor stop serves
    // both classes.
    if (usable(kAlpha)) {
      const double lo = stops[lower[kAlpha]].value.rgba[3];
      const double hi = stops[upper[kAlpha]].value.rgba[3];
      colours[i].a = static_cast<float>(lower[kAlpha] == upper[kAlpha] ? lo : lo + weight(kAlpha) * (hi - lo));
    }
  }
}

void DrawPolyBezier(const TPointD* controlPoints, const TGradient* gradient, int32_t count,
                    const TCurveOptions* options, const TCurveContinuation* continuation,
                    TCurvePoints* result) {
  TCurvePoints curve;
  if (continuation && continuation->start) curve = *continuation->start;
  // Pieces share their end points: 7 control points make two, 0..3 and 3..6. Leftover points that
  // do not complete a piece are ignored.
  for (int32_t k = 0; 3 * k + 3 < count; ++k) {
    const TPointD* p = controlPoints + 3 * k;
    curve.Add(p[0], nullptr, 0.0);
    FlattenCubicBezier(p[0], p[1], p[2], p[3], 0, 0.2617993877991494, 5.0, 1.0, AddCurvePoint, &curve);
    curve.Add(p[3], nullptr, 0.0);
  }
  if (gradient) {
    ApplyGradient(gradient, curve.colours.data(), curve.widths.data(), curve.lengths.data(),
                  curve.count, curve.totalLength);
  }
  if ((!continuation || !continuation->skipDrawing) && curve.count > 0) {
    TPolylineOptions defaults;
    defaults.joint = JointBevel;
    const TPolylineOptions* polyline = options && options->polyline ? options->polyline : &defaults;
    TPolylineRunFlags flags;
    // Points into curve, so curve may be moved to the result only after the tessellator has
    // returned.
    flags.segmentLengths = curve.lengths.data();
    TessellatePolyline(curve.points.data(), curve.colours.data(), curve.widths.data(), curve.count,
                       polyline, &flags);
  }
  if (result) *result = std::move(curve);
}

void DrawPolyBezierGradient(const TPointD* controlPoints, const TGradient& gradient, int32_t count,
                            const TCurveOptions* options) {
  DrawPolyBezier(controlPoints, &gradient, count, options, nullptr);
}

void DrawPolyBezierSimple(const TPointD* controlPoints, const TColorRGBA& colour, double width,
                          int32_t count, const TCurveOptions* options) {
  // With both stops at position 0, a point at f = 0 finds them and later points find no further
  // one, so colour and width hold along the chain. Two entries also meet ApplyGradient's minimum.
  TGradientStop stops[2];
  stops[0].position = 0.0;
  stops[0].kind = GradientColor;
  stops[0].value.rgba[0] = colour.r;
  stops[0].value.rgba[1] = colour.g;
  stops[0].value.rgba[2] = colour.b;
  stops[0].value.rgba[3] = colour.a;
  stops[1].position = 0.0;
  stops[1].kind = GradientWidth;
  stops[1].value.width = width;
  const TGradient gradient{stops, 2, 0};
  DrawPolyBezier(controlPoints, &gradient, count, options, nullptr);
}
