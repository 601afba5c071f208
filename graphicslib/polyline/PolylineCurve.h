// Cubic Bezier chains flattened into polylines, with colours and widths
// taken from a gradient along the curve's length, and drawn through the
// polyline tessellator.
#pragma once

#include <cstdint>
#include <vector>

#include "graphicslib/polyline/Polyline.h"

// The flattened curve.
struct TCurvePoints {
  std::vector<TPointD> points;
  std::vector<TColorRGBA> colours;
  std::vector<double> widths;
  // Entry i (i >= 1) is the length of the segment ending at point i; entry 0
  // is 0.
  std::vector<double> lengths{0.0};
  int32_t count = 0;
  double totalLength = 0.0;

  // A point equal to the last one is ignored. The colour defaults to the
  // last one (else opaque black); a width of 0 to the last one (else 1).
  void Add(const TPointD& point, const TColorRGBA* colour, double width);
};
// Callback form of TCurvePoints::Add (context is the TCurvePoints).
void AddCurvePoint(void* context, double x, double y);

enum : uint8_t {
  GradientColor = 1,        // colour with alpha
  GradientColorNoAlpha = 2, // colour without alpha
  GradientAlpha = 3,        // alpha only (the fourth float)
  GradientWidth = 4,
};

struct TGradientStop {
  double position = 0.0;
  uint8_t kind = GradientColor;
  union {
    float rgba[4];
    double width;
  } value{};
};

struct TGradient {
  const TGradientStop* stops = nullptr;
  int32_t count = 0;
  // 0: positions are fractions of the total length; 1: lengths in pixels.
  uint8_t unit = 0;
};

struct TCurveOptions {
  // Null draws with the default options (all zero except JointBevel).
  const TPolylineOptions* polyline = nullptr;
};

struct TCurveContinuation {
  bool skipDrawing = false;
  // Copied as the starting state when given.
  const TCurvePoints* start = nullptr;
};

using TCurvePointCallback = void (*)(void* context, double x, double y);

// Adaptive subdivision of one cubic; emits the inner points of the
// flattened curve (not P1 and P4).
void FlattenCubicBezier(const TPointD& p1, const TPointD& p2, const TPointD& p3, const TPointD& p4,
                        int32_t level, double angleTolerance, double cuspLimit,
                        double distanceToleranceSquared, TCurvePointCallback callback, void* context);
// P1, the subdivision with the distance tolerance of a scale, then P4.
void FlattenCubicBezierScaled(const TPointD& p1, const TPointD& p2, const TPointD& p3,
                              const TPointD& p4, double angleTolerance, double cuspLimit,
                              double scale, TCurvePointCallback callback, void* context);

void ApplyGradient(const TGradient* gradient, TColorRGBA* colours, double* widths,
                   const double* lengths, int32_t count, double totalLength);

// Control points 3k .. 3k+3 make piece k. The flattened points are kept in
// `result` when given (for tests and continuations).
void DrawPolyBezier(const TPointD* controlPoints, const TGradient* gradient, int32_t count,
                    const TCurveOptions* options, const TCurveContinuation* continuation,
                    TCurvePoints* result = nullptr);
void DrawPolyBezierGradient(const TPointD* controlPoints, const TGradient& gradient, int32_t count,
                            const TCurveOptions* options);
void DrawPolyBezierSimple(const TPointD* controlPoints, const TColorRGBA& colour, double width,
                          int32_t count, const TCurveOptions* options);
