// Internals of the polyline tessellator, open to the curve entry points and
// to tests: the input view, the runs, the two-point segment, the anchor (one
// interior point with the two points around it), arcs, line intersection and
// clipping of holders by lines.
//
// Names: P0, P1, P2 are an anchor's points (P1 the joint), t the core
// half-width and R the fade width of a point's width; a normal of a
// direction u is (-u.y, u.x); a "transparent" vertex has alpha 0.
#pragma once

#include <cstdint>

#include "graphicslib/polyline/Polyline.h"

// Directions of this length or less are used without normalising.
inline constexpr double kPolylineTiny = 1e-11;

// The alpha of a point thinner than one pixel fades with its width.
inline void ThinAlpha(TColorRGBA& c, double w) {
  if (w >= 0.0 && w < 1.0) c.a = static_cast<float>(c.a * w);
}
// The cap vector of an end: its direction, times feathering when the cap
// fade is feathered.
inline TPointD CapVector(const TPointD& direction, const TPolylineOptions& opt) {
  return opt.feather && !opt.noFeatherAtCap ? direction * opt.feathering : direction;
}
// Butt and square caps end the core one cap vector short of the end point.
inline bool CutsShort(uint8_t kind) { return kind == CapButt || kind == CapSquare; }

// The arrays of one polyline (or run) with the one-colour / one-width rules.
struct TPolylineInput {
  const TPointD* points = nullptr;
  const TColorRGBA* colours = nullptr;
  const double* widths = nullptr;
  int32_t count = 0;
  TPolylineRunFlags flags;

  const TColorRGBA& Color(int32_t i) const { return colours[flags.oneColor ? 0 : i]; }
  double Width(int32_t i) const { return widths[flags.oneWidth ? 0 : i]; }
};

enum class ESegmentPlace { Start, End, Middle };

struct TPolylinePoint {
  TPointD point;
  TColorRGBA colour;
  double width = 0.0;
};

// Point, colour and width at the start of segment i (point i), its end
// (point i+1) or its middle (averages; colours mixed half and half).
TPolylinePoint PointOnSegment(const TPolylineInput& input, int32_t i, ESegmentPlace place);

// Per point of an anchor or segment. All zero when reset.
struct TJointInfo {
  TPointD miter;      // P1 to the outer corner of the core (the joint only)
  TPointD fadeMiter;  // miter scaled to the fade width
  TPointD core;       // T, length t, towards the outer side of the turn
  TPointD fade;       // F, length R, along core
  TPointD step;       // the segment direction, unit or times 0.01
  TPointD core2;      // the other segment's normals at this point
  TPointD fade2;
  float t = 0.0f;
  float r = 0.0f;
  bool coreDegenerate = false;
  bool fadeDegenerate = false;
  bool precedingFull = false;  // the first half-segment is whole, the second cut
  TPointD cutPoint;
  TPointD fadeCutPoint;
  float cutParameter = 0.0f;
  bool fadeFullyDegenerate = false;
  uint8_t kind = 0;  // joint kind at the joint, cap kind at the ends
};

// Working record of a run, reused for every anchor; its holder collects the
// triangles of the whole run.
struct TPolylineAnchor {
  TPointD points[3];
  TColorRGBA colours[3];
  double widths[3] = {0.0, 0.0, 0.0};
  TPointD capStart;
  TPointD capEnd;
  TJointInfo infos[3];
  TVertexHolder holder;

  void Load(int32_t slot, const TPolylinePoint& p) {
    points[slot] = p.point;
    colours[slot] = p.colour;
    widths[slot] = p.width;
  }
};

void TessellateExactRun(const TPolylineInput& input, const TPolylineOptions* options);
void TessellateApproximateRun(const TPolylineInput& input, const TPolylineOptions* options);
// The run from point first to point last of a polyline: offsets the arrays,
// sets the joined and no-cap flags, and tessellates it exactly or
// approximately.
void TessellateRun(const TPolylineInput& whole, int32_t first, int32_t last, bool approximate,
                   const TPolylineOptions* options);

// The segment in slots 0 and 1 of the anchor, into the anchor's holder.
// endCapKind 255 takes the options' cap kind at the end.
void TessellateSegment(TPolylineAnchor& anchor, const TPolylineOptions* options, bool capStart,
                       bool capEnd, uint8_t endCapKind);
void EmitSegment(const TPointD points[2], const TColorRGBA colours[2], const TJointInfo infos[2],
                 TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector);

// Core and fade normals, unit direction, t, R and length of the segment
// p0 -> p1 with the feathering rule; with snap, a one-pixel horizontal or
// vertical line on whole coordinates moves to the pixel centres (p0 and p1
// change) and loses its fade.
struct TSegmentVectors {
  TPointD core;
  TPointD fade;
  TPointD direction;
  double t = 1.0;
  double r = 0.0;
  double length = 0.0;
};
TSegmentVectors ComputeSegmentVectors(TPointD& p0, TPointD& p1, double width,
                                      const TPolylineOptions& options, bool snap);

void TessellateAnchor(TPolylineAnchor& anchor, const TPolylineOptions* options, bool capStart,
                      bool capEnd);
void EmitAnchorCaps(const TPointD points[3], const TColorRGBA colours[3], const TJointInfo infos[3],
                    TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector);
void EmitAnchorBody(const TPointD points[3], const TColorRGBA colours[3], const TJointInfo infos[3],
                    TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector);

// The round cap at o, on the side of the cap vector k (a half disc and its
// fade ring), into a strip holder.
void EmitRoundCap(TVertexHolder& strip, const TPointD& o, const TJointInfo& info,
                  const TColorRGBA& colour, const TPointD& k);

// Pairs of vertices along an arc around centre from vector a to vector b
// (both of length r): the inner point at radius r, then either the fixed
// point (inner colour) or the outer point at radius r2 (outer colour,
// transparent). At most kMaxArcPairs pairs.
inline constexpr int32_t kMaxArcPairs = 102;
void EmitArc(TVertexHolder& holder, const TPointD& centre, const TColorRGBA& inner,
             const TColorRGBA& outer, const TPointD& a, const TPointD& b, float step, double r,
             double r2, bool skipEnds, const TPointD* fixed);
void EmitArcByAngles(TVertexHolder& holder, const TPointD& centre, const TColorRGBA& inner,
                     const TColorRGBA& outer, float step, double a1, double a2, double r, double r2,
                     bool skipEnds, const TPointD* fixed);
float RoundStepAngle(double t, double r);

// Lines P1-P2 and P3-P4: 2 coincident (point: middle of P1, P2), 0 parallel
// (point (0, 0)); otherwise the crossing with ua along P1->P2 and ub along
// P3->P4: 1 both in 0..1, 3 only ua outside, 4 only ub outside, 5 both.
int32_t IntersectSegments(const TPointD& p1, const TPointD& p2, const TPointD& p3,
                          const TPointD& p4, TPointD& point, double* ua, double* ub);
// Negates q when q and reference lie on different sides of the line a->b.
void MatchSide(TPointD& q, const TPointD& reference, const TPointD& a, const TPointD& b);

// Removes from every triangle of a triangle holder the part on the side of
// the line a-b where the reference point lies; a triangle cut to a
// quadrilateral appends one more triangle.
void ClipHolderByLine(TVertexHolder& holder, const TPointD& a, const TPointD& b,
                      const TPointD& reference);
// One triangle (vertex index first, first+1, first+2) of a triangle holder.
void ClipTriangleByLine(TVertexHolder& holder, int32_t first, const TPointD& a, const TPointD& b,
                        const TPointD& reference);

struct TClipLine {
  TPointD a;
  TPointD b;
  TPointD reference;  // the side of the line to remove
};
inline constexpr int32_t kMaxClipLines = 10;
// Clips every triangle of source by up to kMaxClipLines lines and pushes
// the surviving pieces, as triangles, into destination.
void ClipHolderByLines(const TVertexHolder& source, const TClipLine* lines, int32_t lineCount,
                       TVertexHolder& destination);
