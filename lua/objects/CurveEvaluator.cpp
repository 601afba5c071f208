/*
 * Evaluates curve objects for scripts: a point, a tangent or a direction angle at a position along
 * the curve. The natives get their evaluator from GetCurveEvaluator, which builds it from the
 * stored points on the first request and keeps it by object id. It holds Catmull-Rom splines and a
 * table of parameters spaced at roughly equal distances. ArcToParameter turns the position into a
 * global parameter, Locate finds the segment and local parameter for it, and Evaluate weighs the
 * control points. Later changes to a curve's points show only after ClearCurveEvaluators.
 */
#include "lua/objects/CurveEvaluator.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

constexpr int32_t kCurvesTable = 42;
// Distance aimed at between neighbouring arc table entries, in the units of the curve's points.
constexpr float kArcStep = 10.0f;

struct TKeptEvaluator {
  int32_t objectId;
  size_t position;
};
// An object id selects one of 128 chains, whose entries index `evaluators`. The unique_ptr keeps
// each evaluator at a fixed address, so references handed out survive growth of the vector.
struct TCurveEvaluators {
  std::array<std::vector<TKeptEvaluator>, 128> buckets;
  std::vector<std::unique_ptr<TCurveEvaluator>> evaluators;
};
TCurveEvaluators& Evaluators() { return TProcessWide<TCurveEvaluators>::Instance(); }

TCurvePoint Add(TCurvePoint a, TCurvePoint b, float w) { return {a.first + b.first * w, a.second + b.second * w}; }

// A point extrapolated from p away from q, ten times their distance.
TCurvePoint Extrapolate(TCurvePoint p, TCurvePoint q) {
  // With p = (0, 0) and q = (1, 0) the result is (-10, 0).
  return {p.first - 10.0f * (q.first - p.first), p.second - 10.0f * (q.second - p.second)};
}

// The four weights of the points i-1, i, i+1, i+2 at t (position or
// tangent), each used only where the spline has that neighbour.
template <typename Weights>
TCurvePoint Evaluate(const TCatmullRomSpline& spline, int32_t index, Weights weights) {
  const int32_t count = static_cast<int32_t>(spline.points.size());
  if (count == 0) return {0.0f, 0.0f};
  // The double modulo wraps negative indices too: with 4 points, -1 becomes 3 and 5 becomes 1.
  const auto at = [&](int32_t i) { return spline.points[static_cast<size_t>(((i % count) + count) % count)]; };
  const std::array<float, 4> w = weights;
  TCurvePoint result{0.0f, 0.0f};
  result = Add(result, at(index), w[1]);
  if (spline.closed || index > 0) result = Add(result, at(index - 1), w[0]);
  if (spline.closed || index < count - 1) result = Add(result, at(index + 1), w[2]);
  if (spline.closed || index < count - 2) result = Add(result, at(index + 2), w[3]);
  return result;
}

// Which spline, which control point and which local parameter the global
// parameter g falls on.
struct TSegment {
  // Null when the evaluator has no segment; the callers then answer (0, 0).
  const TCatmullRomSpline* spline;
  int32_t index;
  float t;
};
TSegment Locate(const TCurveEvaluator& evaluator, float g) {
  if (evaluator.composite) {
    const int32_t count = evaluator.pieceCount;
    if (count <= 0) return {nullptr, 0, 0.0f};
    // Below 0 (and NaN, from a position no number can reach) the first piece.
    const float b = static_cast<float>(count) * g;
    // At g = 1 the last piece is kept with t = 1. With 2 pieces, g = 0.75 gives b = 1.5, piece 1
    // and t = 0.5. Each piece has four points, so its one segment starts at index 1.
    const int32_t j = g >= 1.0f ? count - 1 : b > 0.0f ? std::min(static_cast<int32_t>(b), count - 1) : 0;
    return {&evaluator.pieces[static_cast<size_t>(j)], 1, static_cast<float>(count) * g - static_cast<float>(j)};
  }
  const TCatmullRomSpline& spline = evaluator.spline;
  const int32_t segments = spline.segments;
  if (segments <= 0) return {nullptr, 0, 0.0f};
  const float c = static_cast<float>(segments) * g;
  const int32_t s = g >= 1.0f ? segments - 1 : c > 0.0f ? std::min(static_cast<int32_t>(c), segments - 1) : 0;
  // An open spline's first segment starts at point 1, a closed one's at point 0. With 3 open
  // segments, g = 0.5 gives c = 1.5, s = 1, index 2 and t = 0.5.
  return {&spline, spline.closed ? s : s + 1, c - static_cast<float>(s)};
}

// The tangent is per unit of the local t; the rate per unit of g is larger by the number of
// segments or pieces.
TCurvePoint DerivativeAtParameter(const TCurveEvaluator& evaluator, float g) {
  const TSegment segment = Locate(evaluator, g);
  return segment.spline ? EvalCatmullRomTangent(*segment.spline, segment.index, segment.t) : TCurvePoint{0.0f, 0.0f};
}

// The curve's object, the position argument; raises for another table.
TPelObjRef CurveArgument(lua_State* L, float& u) {
  TPelObjRef curve = CheckObjectArg(L, 1, true);
  // The position is read at index 1 as well, which relies on CheckObjectArg having taken the
  // object off the stack.
  u = static_cast<float>(luaL_checknumber(L, 1));
  if (curve.GetIdLink().tableIndex != kCurvesTable) {
    lua_pushliteral(L, "expected curve object");
    lua_error(L);
  }
  return curve;
}

void PushVector(lua_State* L, TCurvePoint v) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, static_cast<lua_Number>(v.first));
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, static_cast<lua_Number>(v.second));
  lua_setfield(L, -2, "y");
}

}  // namespace

// Angle of (dx, dy) in radians, from a cubic approximation of the arctangent that is meant for
// ratios from -1 to 1. For dy = dx = 1 it gives about 0.7804, where the exact value is 0.7854.
float CurveDirectionAngle(float dy, float dx) {
  constexpr float kPi = 3.14159265f;
  constexpr float kHalfPi = 1.57079633f;
  const auto atan = [](float t) { return t * (0.9723941f - 0.19194795f * t * t); };
  // Handled first because a zero vector would otherwise divide 0 by 0; it gets angle 0.
  if (dx == 0.0f) return dy > 0.0f ? kHalfPi : dy < 0.0f ? -kHalfPi : 0.0f;
  if (std::fabs(dx) >= std::fabs(dy)) {
    const float a = atan(dy / dx);
    if (dx < 0.0f) return a + (std::signbit(dy) ? -kPi : kPi);
    return a;
  }
  // For steep vectors the ratio is inverted to stay within -1 and 1, and the angle is measured
  // from the vertical: dy = 2, dx = 1 gives 1.5708 - 0.4622, about 1.1086.
  return (std::signbit(dy) ? -kHalfPi : kHalfPi) - atan(dx / dy);
}

TCurvePoint EvalCatmullRom(const TCatmullRomSpline& spline, int32_t index, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // The weights are 0, 1, 0, 0 at t = 0 and 0, 0, 1, 0 at t = 1, so the segment runs from point
  // `index` exactly to the next one.
  return Evaluate(spline, index,
                  std::array<float, 4>{-0.5f * t3 + t2 - 0.5f * t, 1.5f * t3 - 2.5f * t2 + 1.0f,
                                       -1.5f * t3 + 2.0f * t2 + 0.5f * t, 0.5f * t3 - 0.5f * t2});
}

TCurvePoint EvalCatmullRomTangent(const TCatmullRomSpline& spline, int32_t index, float t) {
  const float t2 = t * t;
  // These are the derivatives of the weights in EvalCatmullRom; a change to one set needs the same
  // change in the other.
  return Evaluate(spline, index,
                  std::array<float, 4>{-1.5f * t2 + 2.0f * t - 0.5f, 4.5f * t2 - 5.0f * t, -4.5f * t2 + 4.0f * t + 0.5f,
                                       1.5f * t2 - t});
}

TCurveEvaluator BuildCurveEvaluator(int32_t curveType, const std::vector<TCurvePoint>& points, const char* name) {
  TCurveEvaluator evaluator;
  const int32_t n = static_cast<int32_t>(points.size());
  float scale = 0.0f;
  if (curveType == 2) {
    evaluator.composite = true;
    evaluator.controlPoints = points;
    // The first piece takes four points and each further one three: 7 points give 2 pieces, and an
    // eighth would be unused.
    const int32_t count = n >= 4 ? (n - 1) / 3 : 0;
    evaluator.pieceCount = count;
    for (int32_t k = 0; k < count; ++k) {
      TCatmullRomSpline piece;
      piece.segments = 1;
      if (k == 0) {
        piece.points = {Extrapolate(points[0], points[1]), points[1], points[2], Extrapolate(points[3], points[2])};
      } else {
        const size_t i = static_cast<size_t>(3 * k + 1);
        // points[i - 2] is the end of the previous piece, so the pieces join: piece 0 runs from
        // point 1 to 2, piece 1 from point 2 to 5.
        piece.points = {Extrapolate(points[i], points[i - 2]), points[i - 2], points[i + 1],
                        Extrapolate(points[i + 2], points[i + 1])};
      }
      evaluator.pieces.push_back(std::move(piece));
    }
    scale = static_cast<float>(count);
  } else {
    evaluator.spline.points = points;
    evaluator.spline.closed = curveType == 1;
    // Too few points for a segment give none: every sample is (0, 0).
    evaluator.spline.segments = evaluator.spline.closed ? n : std::max(n - 3, 0);
    scale = static_cast<float>(evaluator.spline.segments);
  }

  float g = 0.0f;
  evaluator.arcTable.push_back(0.0f);
  if (scale > 0.0f) {
    while (g < 1.0f) {
      if (evaluator.arcTable.size() >= kMaxArcTableEntries) {
        PEL_LOG_AT(1,
                   u"Curve %s: its arc table stops at %d entries (the curve barely moves); samples past that "
                   u"point are extrapolated.",
                   FromUtf8(name ? name : "").c_str(), static_cast<int>(kMaxArcTableEntries));
        break;
      }
      // The speed per unit of g is scale times the tangent's length, so this step covers about
      // kArcStep: scale 2 and length 50 give 0.1. A zero tangent makes the step infinite, and the
      // table then ends at 1.
      const TCurvePoint d = DerivativeAtParameter(evaluator, g);
      const float step = kArcStep / (scale * std::hypot(d.first, d.second));
      g = std::isfinite(step) ? std::min(g + step, 1.0f) : 1.0f;
      evaluator.arcTable.push_back(g);
    }
  } else {
    // Two entries are enough for ArcToParameter to interpolate, even with no segment to sample.
    evaluator.arcTable.push_back(1.0f);
  }
  evaluator.length = kArcStep * static_cast<float>(evaluator.arcTable.size());
  return evaluator;
}

float ArcToParameter(const TCurveEvaluator& evaluator, float u) {
  const auto& table = evaluator.arcTable;
  const int32_t m = static_cast<int32_t>(table.size());
  if (m < 2 || evaluator.length <= 0.0f) return 0.0f;
  const float scaled = evaluator.length * u / kArcStep;
  // The clamp precedes the cast, because converting a float outside the int32_t range is
  // undefined.
  int32_t k = std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, -1.0f, static_cast<float>(m))) : 0;
  if (k >= m - 1) k = m - 2;
  // Positions below 0 take the first step.
  if (k < 0) k = 0;
  // f is how far u lies past entry k, in steps. With 11 entries the length is 110, so u = 0.5
  // gives k = 5 and f = 0.5, halfway between entries 5 and 6.
  const float f = (u - static_cast<float>(k) * kArcStep / evaluator.length) / kArcStep * evaluator.length;
  return (1.0f - f) * table[static_cast<size_t>(k)] + f * table[static_cast<size_t>(k + 1)];
}

TCurvePoint CurvePointAt(const TCurveEvaluator& evaluator, float u) {
  const TSegment segment = Locate(evaluator, ArcToParameter(evaluator, u));
  return segment.spline ? EvalCatmullRom(*segment.spline, segment.index, segment.t) : TCurvePoint{0.0f, 0.0f};
}

TCurvePoint CurveDerivativeAt(const TCurveEvaluator& evaluator, float u) {
  return DerivativeAtParameter(evaluator, ArcToParameter(evaluator, u));
}

// The returned reference stays valid until ClearCurveEvaluators destroys the kept evaluators.
const TCurveEvaluator& GetCurveEvaluator(const TPelObjRef& curve) {
  TCurveEvaluators& kept = Evaluators();
  const int32_t id = curve.GetIdLink().objectId;
  // The unsigned cast keeps the bucket in range for a negative id: -1 falls into bucket 127.
  auto& chain = kept.buckets[static_cast<uint32_t>(id) % 128];
  for (const TKeptEvaluator& entry : chain)
    if (entry.objectId == id) return *kept.evaluators[entry.position];
  TPointList stored;
  curve.GetPointList(fid::CurvePoints, stored);
  std::vector<TCurvePoint> points;
  points.reserve(stored.size());
  for (const TPoint& p : stored) points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  kept.evaluators.push_back(std::make_unique<TCurveEvaluator>(
      BuildCurveEvaluator(curve.GetInt(fid::CurveType), points, curve.GetName().CStr())));
  // The chain entry is added after the evaluator is stored, so it never names a position that does
  // not exist yet.
  chain.push_back(TKeptEvaluator{id, kept.evaluators.size() - 1});
  return *kept.evaluators.back();
}

void ClearCurveEvaluators() { Evaluators() = TCurveEvaluators(); }

int ObjectCurveAt(lua_State* L) {
  float u = 0.0f;
  const TPelObjRef curve = CurveArgument(L, u);
  const TCurvePoint p = CurvePointAt(GetCurveEvaluator(curve), u);
  // The point is cut to whole numbers, toward zero: 12.9 becomes 12 and -0.5 becomes 0.
  // ObjectCurveDerivate keeps its fractions.
  PushLuaPoint(L, TPoint(LuaNumberToInt32(p.first), LuaNumberToInt32(p.second)));
  return 1;
}

int ObjectCurveDerivate(lua_State* L) {
  float u = 0.0f;
  const TPelObjRef curve = CurveArgument(L, u);
  PushVector(L, CurveDerivativeAt(GetCurveEvaluator(curve), u));
  return 1;
}

int ObjectCurveDirection(lua_State* L) {
  float u = 0.0f;
  const TPelObjRef curve = CurveArgument(L, u);
  const TCurvePoint d = CurveDerivativeAt(GetCurveEvaluator(curve), u);
  lua_pushnumber(L, static_cast<lua_Number>(CurveDirectionAngle(d.second, d.first)));
  return 1;
}
