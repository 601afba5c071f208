// Sampling the motion paths of the Curves table: CurveType (0 open, 1
// closed, 2 a chain of one-segment pieces) and CurvePoints, as uniform
// Catmull-Rom splines reparameterised by arc length through a table of
// parameters taken every 10 units along the curve, so that a position u in
// 0..1 is a fraction of the length.
//
// An evaluator is built on a curve's first sample and kept (128 buckets by
// object id) until another game is loaded: later changes of the object's
// fields are not seen. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct lua_State;
class TPelObjRef;

using TCurvePoint = std::pair<float, float>;

struct TCatmullRomSpline {
  std::vector<TCurvePoint> points;
  bool closed = false;
  int32_t segments = 0;
};

struct TCurveEvaluator {
  float length = 0.0f;
  std::vector<float> arcTable;
  bool composite = false;
  TCatmullRomSpline spline;
  // Composite curves: the control points and the one-segment pieces.
  std::vector<TCurvePoint> controlPoints;
  int32_t pieceCount = 0;
  std::vector<TCatmullRomSpline> pieces;
};

// The arc table stops growing here, with a log line: a curve whose
// derivative nearly vanishes would otherwise ask for millions of entries.
inline constexpr size_t kMaxArcTableEntries = 1 << 16;

TCurvePoint EvalCatmullRom(const TCatmullRomSpline& spline, int32_t index, float t);
TCurvePoint EvalCatmullRomTangent(const TCatmullRomSpline& spline, int32_t index, float t);
// The evaluator of a curve type and its points; `name` names the curve in
// the log line of a capped arc table.
TCurveEvaluator BuildCurveEvaluator(int32_t curveType, const std::vector<TCurvePoint>& points, const char* name);
float ArcToParameter(const TCurveEvaluator& evaluator, float u);
// The point and the derivative at position u.
TCurvePoint CurvePointAt(const TCurveEvaluator& evaluator, float u);
TCurvePoint CurveDerivativeAt(const TCurveEvaluator& evaluator, float u);

// The angle of (dx, dy) in radians, in [-pi, pi] like atan2, with atan
// approximated by t (0.9723941 - 0.19194795 t^2). (The particles' own fast
// atan2 answers 2 pi on the vertical, as their effects were tuned on.)
float CurveDirectionAngle(float dy, float dx);

// The kept evaluator of a Curves object, built on first use.
const TCurveEvaluator& GetCurveEvaluator(const TPelObjRef& curve);
// Drops every kept evaluator (a game is loaded or replaced).
void ClearCurveEvaluators();

// The object methods curveAt, curveDerivate and curveDirection.
int ObjectCurveAt(lua_State* L);
int ObjectCurveDerivate(lua_State* L);
int ObjectCurveDirection(lua_State* L);
