// The polyline tessellator: turns a list of points, each with its own colour
// and width, into anti-aliased triangles -- a solid core along the line, a
// fade band on both sides going to full transparency, joints where segments
// meet and caps at the two ends. Geometry is computed in doubles and stored in
// TVertexHolder (12-byte vertices). Nothing is kept between calls; every run
// makes its own temporary holders. Main thread only (the renderer's).
//
// Entry points: DrawPolyline and its one-colour / one-width shortcuts, single
// segments, and cubic Bezier chains flattened with a colour/width gradient
// (PolylineCurve.h). The internals (runs, segments, anchors, arcs, clipping)
// are declared in PolylineTessellator.h.
#pragma once

#include <cstdint>

#include "graphicslib/polyline/PolylineTypes.h"
#include "graphicslib/polyline/VertexHolder.h"

enum : uint8_t { JointMiter = 0, JointBevel = 1, JointRound = 2 };
// Cap kinds; a tens digit suppresses caps: +10 none at the last point, +20
// none at the first point, +30 none at all (21 = round cap at the last only).
enum : uint8_t { CapButt = 0, CapRound = 1, CapSquare = 2, CapOutset = 3 };

struct TTessellatorOptions {
  // Debugging aid: each run's triangles are also drawn as thin outlines.
  bool outlineTriangles = false;
  bool unused = false;
  // With a holder: every run is appended to it instead of being drawn.
  bool collect = false;
  TVertexHolder* holder = nullptr;
};

struct TPolylineOptions {
  const TTessellatorOptions* tessellator = nullptr;
  uint8_t joint = JointMiter;
  uint8_t cap = CapButt;
  bool feather = false;
  // Scales the fade width (and the cap fade) when feather is set.
  double feathering = 0.0;
  bool noFeatherAtCap = false;
  bool noFeatherAtCore = false;
};

// Internal to the dispatcher and its runs; absent means all clear.
struct TPolylineRunFlags {
  bool oneColor = false;  // colours[0] serves every point
  bool oneWidth = false;  // widths[0] serves every point
  bool noCapFirst = false;
  bool noCapLast = false;
  bool joinedFirst = false;  // the run begins in the middle of its first segment
  bool joinedLast = false;   // and ends in the middle of its last one
  // Entry i (i >= 1) is the length of the segment from point i-1 to point i.
  const double* segmentLengths = nullptr;
};

// Core half-width t and fade width R of a line of full width w. A negative
// or not-a-number width leaves t and R as they are (callers start from t = 1,
// R = 0).
void WidthToCoreAndFade(double w, double& t, double& R);

// The renderer's polyline: no run flags. Points that are not finite are
// dropped first.
void DrawPolyline(const TPointD* points, const TColorRGBA* colours, const double* widths,
                  int32_t count, const TPolylineOptions* options);
// The dispatcher: splits the polyline into exact and approximate runs.
void TessellatePolyline(const TPointD* points, const TColorRGBA* colours, const double* widths,
                        int32_t count, const TPolylineOptions* options,
                        const TPolylineRunFlags* runFlags);

void DrawPolylineWidth(const TPointD* points, const TColorRGBA* colours, double width,
                       int32_t count, const TPolylineOptions* options);
void DrawPolylineColor(const TPointD* points, const TColorRGBA& colour, const double* widths,
                       int32_t count, const TPolylineOptions* options);
void DrawPolylineUniform(const TPointD* points, const TColorRGBA& colour, double width,
                         int32_t count, const TPolylineOptions* options);
void DrawSegment(const TPointD& p0, const TPointD& p1, const TColorRGBA& c0, const TColorRGBA& c1,
                 double w0, double w1, const TPolylineOptions* options);
void DrawSegmentWidth(const TPointD& p0, const TPointD& p1, const TColorRGBA& c0,
                      const TColorRGBA& c1, double width, const TPolylineOptions* options);
void DrawSegmentColor(const TPointD& p0, const TPointD& p1, const TColorRGBA& colour, double w0,
                      double w1, const TPolylineOptions* options);
void DrawSegmentUniform(const TPointD& p0, const TPointD& p1, const TColorRGBA& colour,
                        double width, const TPolylineOptions* options);

// Ready-made geometry into a holder (triangle mode expected).
void PushTriangle(TVertexHolder& holder, const TPointD points[3], const TColorRGBA colours[3],
                  const bool transparent[3]);
// Triangles (a, b, c) and (b, c, d).
void PushQuad(TVertexHolder& holder, const TPointD points[4], const TColorRGBA colours[4],
              const bool transparent[4]);
void PushQuad(TVertexHolder& holder, const TPointD points[4], const TColorRGBA colours[4]);
