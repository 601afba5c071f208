// Anchors: one interior point of an exact run with the two points around it
// (normally the middles of its neighbouring segments), the joint between the
// two half-segments, the caps of the run's outer ends, and the inner side cut
// where a half-segment is too short for the line's width.
#include <algorithm>
#include <cmath>

#include "graphicslib/polyline/PolylineTessellator.h"

namespace {

constexpr double kTiny = kPolylineTiny;
constexpr double kTwoPi = 2.0 * M_PI;

// The core and fade start at 1 and 0 and go to WidthToCoreAndFade to be set for width w.
// Feathering then scales only the fade R, so it softens or sharpens the edge without changing the
// core t.
void CoreAndFade(double w, const TPolylineOptions& opt, double& t, double& R) {
  t = 1.0;
  R = 0.0;
  WidthToCoreAndFade(w, t, R);
  if (opt.feather && !opt.noFeatherAtCore && opt.feathering != 1.0) R *= opt.feathering;
}

// The unit normal of a direction turned so that it points away from `away`
// as seen from `from`.
TPointD NormalAwayFrom(const TPointD& direction, const TPointD& from, const TPointD& away) {
  // A dot product of exactly zero also selects -n, so a straight run, where `away` lies on the
  // line itself, still gets a definite normal.
  const TPointD n = direction.Normal();
  return n.Dot(from - away) > 0.0 ? n : -n;
}

// Keeps the magnitudes of v and takes only the sign of each component, so {3, -4} with the signs
// of {-1, -1} becomes {-3, -4}.
TPointD WithSignsOf(const TPointD& v, const TPointD& signs) {
  return {std::copysign(v.x, signs.x), std::copysign(v.y, signs.y)};
}

// Linear blend with the weight clamped to 0..1; a NaN weight counts as 0 and yields a. A weight of
// 0.25 gives three quarters of a and one quarter of b.
TColorRGBA Mix(const TColorRGBA& a, const TColorRGBA& b, double weightOnB) {
  const float w = static_cast<float>(std::clamp(std::isnan(weightOnB) ? 0.0 : weightOnB, 0.0, 1.0));
  const float v = 1.0f - w;
  return {a.r * v + b.r * w, a.g * v + b.g * w, a.b * v + b.b * w, a.a * v + b.a * w};
}

// Holds the colour by pointer, so the colour must outlive the corner; the corners below point into
// the caller's colour array or at a local that lives as long as they do.
struct TCorner {
  TPointD p;
  const TColorRGBA* c;
  bool transparent;
};

void Tri(TVertexHolder& h, const TCorner& a, const TCorner& b, const TCorner& c) {
  h.Push(a.p, *a.c, a.transparent);
  h.Push(b.p, *b.c, b.transparent);
  h.Push(c.p, *c.c, c.transparent);
}

// The triangles of a strip holder appended to a triangle holder.
void AppendStrip(TVertexHolder& holder, const TVertexHolder& strip) {
  TVertexHolder::Append(holder, strip);
}

}  // namespace

// The step shrinks with the outer radius t + r inside each band, which keeps the arc length per
// step at 0.6, 2.8 or 4.2. A radius of 2 gives 0.3 radians, 4 gives 0.7 and 10 gives 0.42.
float RoundStepAngle(double t, double r) {
  const float w = static_cast<float>(t + r);
  if (w <= 2.52f) return 0.6f / w;
  if (w <= 4.33f) return 2.8f / w;
  return 4.2f / w;
}

void EmitArcByAngles(TVertexHolder& holder, const TPointD& centre, const TColorRGBA& inner,
                     const TColorRGBA& outer, float step, double a1, double a2, double r, double r2,
                     bool skipEnds, const TPointD* fixed) {
  // Takes the short way round by moving the larger angle down a full turn. From 0.1 to 6.0 the end
  // becomes about -0.28, so the walk goes back 0.38 radians instead of forward 5.9.
  if (a2 > a1 && a2 - a1 > M_PI) {
    a2 -= kTwoPi;
  } else if (a1 >= a2 && a1 - a2 > M_PI) {
    a1 -= kTwoPi;
  }
  int32_t pairs = 0;
  auto emit = [&](double a) {
    const double c = std::cos(static_cast<float>(a));
    const double s = std::sin(static_cast<float>(a));
    // Each step pushes two vertices for a strip: one at radius r and its partner at r2, or the
    // fixed point, which turns the strip into a fan. The sine is negated, and EmitArc measures its
    // angles with the same flip, so the two must change together.
    holder.Push(centre + TPointD(c * r, -s * r), inner);
    if (fixed) {
      holder.Push(*fixed, inner);
    } else {
      holder.Push(centre + TPointD(c * r2, -s * r2), outer, true);
    }
    ++pairs;
  };
  // The sign of the step argument is ignored; the direction comes from the order of the adjusted
  // angles.
  const double delta = a2 >= a1 ? std::fabs(step) : -std::fabs(step);
  if (!skipEnds) emit(a1);
  // Counting steps instead of accumulating keeps the walk finite for any step.
  for (int32_t k = 1; pairs < kMaxArcPairs; ++k) {
    const double a = a1 + delta * k;
    if (!(delta > 0.0 ? a < a2 : a > a2)) break;
    emit(a);
  }
  // The exact end angle closes the arc, whatever remainder the steps left. If the walk already
  // used up kMaxArcPairs, as a zero step does between different angles, this last pair is dropped.
  if (!skipEnds && pairs < kMaxArcPairs) emit(a2);
}

void EmitArc(TVertexHolder& holder, const TPointD& centre, const TColorRGBA& inner,
             const TColorRGBA& outer, const TPointD& a, const TPointD& b, float step, double r,
             double r2, bool skipEnds, const TPointD* fixed) {
  // Turns an offset from the centre into an angle from 0 to two pi. acos covers only half the
  // circle, so a positive y selects the other half: the offset (0, r) gives three halves of pi,
  // which the negated sine maps back to (0, r). The clamp keeps rounding from pushing acos out of
  // its domain, and NaN is treated as 0.
  auto angle = [r](const TPointD& v) {
    const double x = std::clamp(v.x / r, -0.99999999999, 0.99999999999);
    const double base = std::acos(std::isnan(x) ? 0.0 : x);
    return v.y / r > 0.0 ? kTwoPi - base : base;
  };
  EmitArcByAngles(holder, centre, inner, outer, step, angle(a), angle(b), r, r2, skipEnds, fixed);
}

// Returns 0 for parallel lines, 2 for coincident ones, 1 when the crossing lies within both
// segments, 3 when only within p3-p4, 4 when only within p1-p2, and 5 when within neither. For 3
// to 5 the point is still the crossing of the extended lines. ua and ub are left untouched for 0
// and 2, so callers preset them.
int32_t IntersectSegments(const TPointD& p1, const TPointD& p2, const TPointD& p3,
                          const TPointD& p4, TPointD& point, double* ua, double* ub) {
  const double d = (p2.x - p1.x) * (p4.y - p3.y) - (p4.x - p3.x) * (p2.y - p1.y);
  const double na = (p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x);
  const double nb = (p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x);
  if (std::fabs(d) <= kTiny) {
    if (std::fabs(na) <= kTiny && std::fabs(nb) <= kTiny) {
      point = (p1 + p2) * 0.5;
      return 2;
    }
    point = TPointD();
    return 0;
  }
  // For (0,0)-(4,0) and (1,-1)-(1,1), d is 8, na is 2 and nb is 4, so a is 0.25, b is 0.5 and the
  // crossing is (1, 0).
  const double a = na / d;
  const double b = nb / d;
  if (ua) *ua = a;
  if (ub) *ub = b;
  point = p1 + (p2 - p1) * a;
  const bool aIn = a >= 0.0 && a <= 1.0;
  const bool bIn = b >= 0.0 && b <= 1.0;
  if (aIn && bIn) return 1;
  if (bIn) return 3;
  if (aIn) return 4;
  return 5;
}

// q and reference are direction vectors, not points: each is tested against the direction from a
// to b, and q is negated when they fall on different sides. A vector along the line counts as the
// positive side.
void MatchSide(TPointD& q, const TPointD& reference, const TPointD& a, const TPointD& b) {
  const TPointD line = b - a;
  const bool qSide = line.Cross(q) >= 0.0;
  const bool refSide = line.Cross(reference) >= 0.0;
  if (qSide != refSide) q = -q;
}

// ---------------------------------------------------------------------------
// Clipping

namespace {

// Signed side of p relative to the line a->b.
double Side(const TPointD& a, const TPointD& b, const TPointD& p) { return (b - a).Cross(p - a); }

struct TClipVertex {
  TPointD p;
  TColorRGBA c;
};

TClipVertex Crossing(const TClipVertex& from, const TClipVertex& to, double sideFrom, double sideTo) {
  const double denominator = sideFrom - sideTo;
  // The side values are proportional to the distance from the line, so 3 and -1 put the crossing
  // at 0.75 of the way. The colour is blended with the same weight, which keeps the gradient
  // unchanged along the cut edge.
  const double u = denominator != 0.0 ? std::clamp(sideFrom / denominator, 0.0, 1.0) : 0.0;
  return {from.p + (to.p - from.p) * u, Mix(from.c, to.c, u)};
}

// Keeps the part of a convex polygon where side * refSide <= 0 (the side of
// the reference is removed). Returns the new vertex count (at most n + 1).
int32_t ClipPolygon(const TClipVertex* in, int32_t n, TClipVertex* out, const TPointD& a,
                    const TPointD& b, double refSide) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TClipVertex& cur = in[i];
    const TClipVertex& next = in[(i + 1) % n];
    const double sc = Side(a, b, cur.p) * refSide;
    const double sn = Side(a, b, next.p) * refSide;
    // Vertices exactly on the line are kept. If the reference itself lies on the line, refSide is
    // 0 and nothing is removed.
    const bool keepCur = !(sc > 0.0);
    const bool keepNext = !(sn > 0.0);
    if (keepCur) out[m++] = cur;
    if (keepCur != keepNext) out[m++] = Crossing(cur, next, sc, sn);
  }
  return m;
}

}  // namespace

void ClipTriangleByLine(TVertexHolder& holder, int32_t first, const TPointD& a, const TPointD& b,
                        const TPointD& reference) {
  const double refSide = Side(a, b, reference);
  TClipVertex tri[3];
  int32_t removed = 0;
  for (int32_t k = 0; k < 3; ++k) {
    tri[k] = {holder.GetPosition(first + k), holder.GetColor(first + k)};
    if (Side(a, b, tri[k].p) * refSide > 0.0) ++removed;
  }
  if (removed == 0) return;
  if (removed == 3) {
    // A fully removed triangle collapses to a single point instead of being erased, so the indices
    // of the other triangles in the holder stay valid.
    holder.CopyVertex(first + 1, first);
    holder.CopyVertex(first + 2, first);
    return;
  }
  TClipVertex piece[4];
  const int32_t n = ClipPolygon(tri, 3, piece, a, b, refSide);
  if (n < 3) {
    holder.CopyVertex(first + 1, first);
    holder.CopyVertex(first + 2, first);
    return;
  }
  for (int32_t k = 0; k < 3; ++k) holder.SetVertex(first + k, piece[k].p, piece[k].c);
  // Cutting off one corner leaves a quad. Its first three vertices reuse the old slots and the
  // other half, 0-2-3, goes to the end of the holder, which must therefore be a triangle holder
  // filled with whole triangles.
  if (n == 4) {
    holder.Push(piece[0].p, piece[0].c);
    holder.Push(piece[2].p, piece[2].c);
    holder.Push(piece[3].p, piece[3].c);
  }
}

void ClipHolderByLine(TVertexHolder& holder, const TPointD& a, const TPointD& b,
                      const TPointD& reference) {
  if (holder.GetMode() != TVertexHolder::kTriangles) return;
  const int32_t triangles = holder.GetCount() / 3;  // appended pieces are not clipped again
  for (int32_t i = 0; i < triangles; ++i) ClipTriangleByLine(holder, 3 * i, a, b, reference);
}

// Cuts each source triangle by the lines in turn and appends what is left to the destination,
// leaving the source unchanged. The destination has to be in triangle mode, since the pieces are
// pushed three vertices at a time.
void ClipHolderByLines(const TVertexHolder& source, const TClipLine* lines, int32_t lineCount,
                       TVertexHolder& destination) {
  lineCount = std::clamp(lineCount, 0, kMaxClipLines);
  if (source.GetMode() != TVertexHolder::kTriangles) return;
  // One cut adds at most one vertex to a convex polygon, so 3 + kMaxClipLines entries are enough,
  // provided the line count is clamped as above. Two buffers are needed because ClipPolygon reads
  // its input while writing its output.
  TClipVertex bufferA[3 + kMaxClipLines];
  TClipVertex bufferB[3 + kMaxClipLines];
  for (int32_t i = 0; i + 2 < source.GetCount(); i += 3) {
    TClipVertex* cur = bufferA;
    TClipVertex* next = bufferB;
    for (int32_t k = 0; k < 3; ++k) cur[k] = {source.GetPosition(i + k), source.GetColor(i + k)};
    int32_t n = 3;
    for (int32_t l = 0; l < lineCount && n >= 3; ++l) {
      n = ClipPolygon(cur, n, next, lines[l].a, lines[l].b, Side(lines[l].a, lines[l].b, lines[l].reference));
      std::swap(cur, next);
    }
    // Fans the remaining polygon out from its first vertex: five vertices give three triangles,
    // and fewer than three give none.
    for (int32_t k = 1; k + 1 < n; ++k) {
      destination.Push(cur[0].p, cur[0].c);
      destination.Push(cur[k].p, cur[k].c);
      destination.Push(cur[k + 1].p, cur[k + 1].c);
    }
  }
}

// ---------------------------------------------------------------------------
// Anchor

void EmitAnchorCaps(const TPointD points[3], const TColorRGBA colours[3], const TJointInfo infos[3],
                    TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector) {
  const TJointInfo& joint = infos[1];
  const bool clip = joint.fadeDegenerate && joint.fadeFullyDegenerate;
  const struct {
    const TPointD& o;
    const TJointInfo& info;
    const TColorRGBA& c;
    const TPointD& k;
    // Only the cap of the shorter half-segment is clipped, because it would reach into the longer
    // one: the end cap when precedingFull is set, otherwise the start cap.
    bool clipped;
  } ends[2] = {{points[0], infos[0], colours[0], capStartVector, clip && !joint.precedingFull},
               {points[2], infos[2], colours[2], capEndVector, clip && joint.precedingFull}};
  for (const auto& end : ends) {
    // TessellateAnchor leaves the cap vector zero at an end that gets no cap.
    if (end.k.IsZero()) continue;
    const TPointD& T = end.info.core;
    const TPointD& F = end.info.fade;
    const TPointD& K = end.k;
    TVertexHolder cap(TVertexHolder::kTriangles);
    TPointD o = end.o;
    if (end.info.kind == CapRound) {
      TVertexHolder strip(TVertexHolder::kStrip);
      EmitRoundCap(strip, o, end.info, end.c, K);
      AppendStrip(cap, strip);
    } else {
      // For these kinds the cap is moved inward by its own length, so its fade ends at the point
      // instead of beyond it. EmitAnchorBody shortens A and E by the same vector; both must agree
      // or a gap or overlap appears.
      if (CutsShort(end.info.kind)) o -= K;
      const TCorner a{o + T + F, &end.c, true};
      const TCorner b{o + T + F + K, &end.c, true};
      const TCorner c{o + T, &end.c, false};
      const TCorner d{o - T - F + K, &end.c, true};
      const TCorner e{o - T, &end.c, false};
      const TCorner f{o - T - F, &end.c, true};
      // Four triangles form the fading end: the opaque edge c-e lies on the body's core, and the
      // outer corners a, b, d and f are transparent.
      Tri(cap, a, b, c);
      Tri(cap, b, c, d);
      Tri(cap, c, d, e);
      Tri(cap, d, e, f);
    }
    if (end.clipped) {
      if (end.info.kind == CapRound) {
        const TPointD far = joint.precedingFull ? points[0] - infos[0].core : points[2] - infos[2].core;
        ClipHolderByLine(cap, joint.cutPoint, far, o - T * 2.0 - F + K);
      } else {
        ClipHolderByLine(cap, joint.cutPoint, joint.fadeCutPoint, o - T - F + K);
      }
    }
    TVertexHolder::Append(holder, cap);
  }
}

void EmitAnchorBody(const TPointD points[3], const TColorRGBA colours[3], const TJointInfo infos[3],
                    TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector) {
  holder.SetMode(TVertexHolder::kTriangles);
  const TJointInfo& i0 = infos[0];
  const TJointInfo& i1 = infos[1];
  const TJointInfo& i2 = infos[2];
  // The body stops where a shortened cap begins, matching the shift in EmitAnchorCaps.
  const TPointD A = CutsShort(i0.kind) ? points[0] - capStartVector : points[0];
  const TPointD E = CutsShort(i2.kind) ? points[2] - capEndVector : points[2];
  const TPointD& B = points[1];
  const TColorRGBA* c0 = &colours[0];
  const TColorRGBA* c1 = &colours[1];
  const TColorRGBA* c2 = &colours[2];

  const TPointD uncutN = B - i1.miter;
  const TCorner m{B + i1.miter, c1, false};
  const TCorner mf{m.p + i1.fadeMiter, c1, true};
  // The inner corner is the miter mirrored through B, unless a half-segment is too short to reach
  // it; then the cut point found in TessellateAnchor takes its place. The fade corner below
  // follows the same rule separately.
  const TCorner n{i1.coreDegenerate ? i1.cutPoint : uncutN, c1, false};
  const TCorner nf{i1.fadeDegenerate ? i1.fadeCutPoint : uncutN - i1.fadeMiter, c1, true};
  // At the joint, core2 and fade2 belong to the first half-segment, while core and fade belong to
  // the second. The steps push the two outer fade corners along their lines, qf forward and pf
  // back, towards and past each other.
  const TCorner q{B + i1.core2, c1, false};
  const TCorner qf{q.p + i1.fade2 + i0.step, c1, true};
  const TCorner p{B + i1.core, c1, false};
  const TCorner pf{p.p + i1.fade - i1.step, c1, true};
  const TCorner r{A + i0.core, c0, false};
  const TCorner rf{r.p + i0.fade, c0, true};
  const TCorner s{A - i0.core, c0, false};
  const TCorner sf{s.p - i0.fade, c0, true};
  const TCorner e{E + i2.core, c2, false};
  const TCorner ef{e.p + i2.fade, c2, true};
  const TCorner g{E - i2.core, c2, false};
  const TCorner gf{g.p - i2.fade, c2, true};

  // The colour where a half-segment is cut.
  const double root = std::sqrt(std::max(static_cast<double>(i1.cutParameter), 0.0));
  // The cut parameter runs from 0 at the outer end to 1 at the joint, so its root weights the
  // joint's colour on either side. A parameter of 0.25 gives a root of 0.5, an even mix of the two
  // colours.
  const TColorRGBA cut = i1.precedingFull ? Mix(*c0, *c1, root) : Mix(*c1, *c2, 1.0 - root);
  const TCorner cutCorner{i1.cutPoint, &cut, false};

  // Core.
  if (i1.coreDegenerate) {
    // With the core cut, the shorter half-segment keeps only the triangle on its outer edge, and
    // the full one keeps both of its triangles.
    Tri(holder, r, q, n);
    Tri(holder, n, p, e);
    if (i1.precedingFull) {
      Tri(holder, n, r, s);
    } else {
      Tri(holder, n, e, g);
    }
  } else if (i1.fadeDegenerate && i1.cutParameter > 0.0001f) {
    const TCorner un{uncutN, c1, false};
    if (i1.precedingFull) {
      Tri(holder, un, p, e);
      Tri(holder, un, e, g);
      Tri(holder, r, q, un);
      Tri(holder, r, cutCorner, un);
      Tri(holder, r, cutCorner, s);
    } else {
      Tri(holder, r, q, un);
      Tri(holder, un, r, s);
      Tri(holder, p, un, e);
      Tri(holder, un, e, cutCorner);
      Tri(holder, g, cutCorner, e);
    }
  } else {
    Tri(holder, r, q, n);
    Tri(holder, n, r, s);
    Tri(holder, n, p, e);
    Tri(holder, n, e, g);
  }

  // Joint core.
  const float step = RoundStepAngle(i1.t, i1.r);
  if (i1.kind == JointMiter) {
    Tri(holder, q, p, m);
    Tri(holder, q, p, n);
  } else if (i1.kind == JointBevel) {
    Tri(holder, q, p, n);
  } else {
    TVertexHolder strip(TVertexHolder::kStrip);
    // With n as the fixed point, the round joint becomes a fan from the inner corner to the arc
    // between the two outer core corners.
    EmitArc(strip, B, *c1, *c1, i1.core2, i1.core, step, i1.t, i1.t, false, &n.p);
    AppendStrip(holder, strip);
  }

  // Inner fade.
  if (!i1.fadeDegenerate) {
    Tri(holder, n, s, nf);
    Tri(holder, s, nf, sf);
    Tri(holder, n, g, nf);
    Tri(holder, g, nf, gf);
  } else {
    const TCorner x{i1.cutPoint, i1.coreDegenerate ? c1 : &cut, false};
    const TCorner y{i1.fadeCutPoint, c1, true};
    // Only the full half-segment gets an inner fade, since the inner edge of the shorter one lies
    // within it.
    const TCorner& near = i1.precedingFull ? s : g;
    const TCorner& nearFade = i1.precedingFull ? sf : gf;
    const TCorner& other = i1.precedingFull ? g : s;
    Tri(holder, x, near, y);
    Tri(holder, near, y, nearFade);
    if (!i1.coreDegenerate) {
      const TCorner z{(x.p + other.p) * 0.5, c1, true};
      Tri(holder, n, x, z);
      Tri(holder, n, other, z);
    }
  }

  // Outer fades of the half-segments.
  Tri(holder, q, r, qf);
  Tri(holder, r, qf, rf);
  Tri(holder, p, e, pf);
  Tri(holder, e, pf, ef);

  // Joint fade.
  if (i1.kind == JointMiter) {
    Tri(holder, m, p, mf);
    Tri(holder, p, mf, pf);
    Tri(holder, m, q, mf);
    Tri(holder, q, mf, qf);
  } else if (i1.kind == JointBevel) {
    Tri(holder, q, p, qf);
    Tri(holder, p, qf, pf);
  } else {
    TVertexHolder strip(TVertexHolder::kStrip);
    // The same arc again, now as a ring from the core radius to the transparent outer radius.
    EmitArc(strip, B, *c1, *c1, i1.core2, i1.core, step, i1.t, i1.t + i1.r, false, nullptr);
    AppendStrip(holder, strip);
  }
}

// Works out normals, miter and cuts into anchor.infos, then emits caps and body from them. Thin
// and reversing lines go to TessellateSegment instead and return early. The points and colours are
// adjusted in the copies P and C, so the anchor's own arrays keep the input on the main path.
void TessellateAnchor(TPolylineAnchor& anchor, const TPolylineOptions* options, bool capStart,
                      bool capEnd) {
  TPolylineOptions opt = options ? *options : TPolylineOptions();
  for (TJointInfo& info : anchor.infos) info = TJointInfo();
  anchor.holder.SetMode(TVertexHolder::kTriangles);
  anchor.capStart = TPointD();
  anchor.capEnd = TPointD();
  const double w0 = anchor.widths[0];
  const double w1 = anchor.widths[1];
  const double w2 = anchor.widths[2];
  const uint8_t roundOrButt = opt.joint == JointRound ? CapRound : CapButt;

  // Thin lines: two plain segments, no joint geometry.
  if (w1 + (opt.feather ? opt.feathering : 0.0) < 1.6) {
    TessellateSegment(anchor, &opt, capStart, false, roundOrButt);
    const uint8_t capKind = opt.cap;
    // Slot 0 has to take the middle point before slot 1 is reloaded with the last one.
    anchor.Load(0, {anchor.points[1], anchor.colours[1], w1});
    anchor.Load(1, {anchor.points[2], anchor.colours[2], w2});
    opt.cap = roundOrButt;
    TessellateSegment(anchor, &opt, false, capEnd, capKind);
    return;
  }

  TPointD P[3] = {anchor.points[0], anchor.points[1], anchor.points[2]};
  TColorRGBA C[3] = {anchor.colours[0], anchor.colours[1], anchor.colours[2]};
  ThinAlpha(C[0], w0);
  ThinAlpha(C[1], w1);
  ThinAlpha(C[2], w2);
  TJointInfo* info = anchor.infos;
  double t0, r0, t1, r1, t2, r2;
  CoreAndFade(w0, opt, t0, r0);
  CoreAndFade(w1, opt, t1, r1);
  CoreAndFade(w2, opt, t2, r2);

  // Caps of the anchor's outer ends.
  const TPointD u0 = (P[1] - P[0]).Normalized();
  if (capStart) {
    // A square cap is made by lengthening the line by its whole half-width, core plus fade; the
    // cap vector then adds the fading edge at the moved point.
    if (opt.cap == CapSquare) P[0] -= u0 * (t0 + r0);
    anchor.capStart = CapVector(-u0, opt);
  }
  if (capEnd) {
    const TPointD u1 = (P[2] - P[1]).Normalized();
    if (opt.cap == CapSquare) P[2] += u1 * (t2 + r2);
    info[2].step = u1;
    anchor.capEnd = CapVector(u1, opt);
  }

  // The ends the half-segments run between.
  const TPointD A = CutsShort(opt.cap) ? P[0] - anchor.capStart : P[0];
  const TPointD E = CutsShort(opt.cap) ? P[2] - anchor.capEnd : P[2];
  const TPointD d0 = (P[1] - A).Normalized();
  const TPointD d1 = (E - P[1]).Normalized();
  // Both normals point to the outer side of the bend. For A (0,0), joint (10,0) and E (10,10) they
  // are (0,-1) and (1,0), so minus T or Tb below means the inner side.
  const TPointD n0 = NormalAwayFrom(d0, P[1], E);
  const TPointD n1 = NormalAwayFrom(d1, P[1], A);
  const TPointD T0 = n0 * t0, F0 = n0 * r0, T1 = n0 * t1, F1 = n0 * r1;
  const TPointD Tb1 = n1 * t1, Fb1 = n1 * r1, Tb2 = n1 * t2, Fb2 = n1 * r2;
  // The cosine of the angle between the two half-segments at the joint: -1 for a straight line, 0
  // for a right angle and 1 when the line turns back on itself.
  const double kappa = -d0.Dot(d1);
  const bool reverses = std::fabs(kappa - 1.0) < kTiny;

  info[0].core = T0;
  info[0].fade = F0;
  info[0].step = u0;
  info[0].t = static_cast<float>(t0);
  info[0].r = static_cast<float>(r0);
  info[0].kind = opt.cap;
  info[1].core = Tb1;
  info[1].fade = Fb1;
  info[1].core2 = T1;
  info[1].fade2 = F1;
  info[1].step = d1;
  info[1].t = static_cast<float>(t1);
  info[1].r = static_cast<float>(r1);
  info[2].core2 = Tb2;
  info[2].fade2 = Fb2;

  const bool smallSteps = opt.joint == JointRound || (opt.joint == JointMiter && opt.cap == CapRound) ||
                          (opt.joint == JointBevel && kappa < 0.0);
  if (smallSteps) {
    for (TJointInfo& in : anchor.infos) in.step *= 0.01;
  }

  // Outer miter.
  TPointD crossing;
  const int32_t outer = IntersectSegments(A + T0, P[1] + T1, E + Tb2, P[1] + Tb1, crossing, nullptr, nullptr);
  const bool parallel = outer == 0;
  if (parallel) {
    info[1].miter = Tb1;
    info[1].fadeMiter = Fb1;
  } else {
    // In that right-angle bend with a core of 2, the outer edges cross at (12,-2), so the miter is
    // (2,-2). Scaling by r1 / t1 keeps the fade at its own width along both edges; a fade of 1
    // gives (1,-1).
    info[1].miter = crossing - P[1];
    info[1].fadeMiter = info[1].miter * (r1 / t1);
  }

  // Inner side: is a half-segment too short for the width?
  TPointD x1, x2, x3, x4;
  double u3 = 0.0, u4 = 0.0;
  // Tests 1 and 3 ask whether the line across the last end hits the first half-segment's inner
  // edge, with and without the fade; a hit means the second half-segment is the short one. Tests 2
  // and 4 are the mirror case. Unless the lines are parallel, x3 and x4 hold a crossing even when
  // their test fails, and the fade case below uses that.
  const bool test1 = IntersectSegments(E + Tb2 + Fb2, E - Tb2 - Fb2, A - T0 - F0, P[1] - T1 - F1, x1,
                                       nullptr, nullptr) == 1;
  const bool test2 = IntersectSegments(A + T0 + F0, A - T0 - F0, E - Tb2 - Fb2, P[1] - Tb1 - Fb1, x2,
                                       nullptr, nullptr) == 1;
  const bool test3 = IntersectSegments(E + Tb2, E - Tb2, A - T0, P[1] - T1, x3, nullptr, &u3) == 1;
  const bool test4 = IntersectSegments(A + T0, A - T0, E - Tb2, P[1] - Tb1, x4, nullptr, &u4) == 1;

  if (reverses) {
    // The second half-segment runs back along the first: one of them is
    // drawn, with a cap at its first point.
    opt.noFeatherAtCap = true;
    // Test 3 succeeds when the second half-segment ends within the first, so the first, already in
    // slots 0 and 1, is drawn. Otherwise the second is loaded and drawn.
    if (!test3) {
      const uint8_t capKind = opt.cap;
      anchor.Load(0, {anchor.points[1], anchor.colours[1], w1});
      anchor.Load(1, {anchor.points[2], anchor.colours[2], w2});
      opt.cap = roundOrButt;
      TessellateSegment(anchor, &opt, true, capEnd, capKind);
    } else {
      TessellateSegment(anchor, &opt, true, capEnd, roundOrButt);
    }
    return;
  }

  TJointInfo& joint = info[1];
  if (test1 || test2) {
    const TPointD edgeA = A - T0 - F0;
    const TPointD edgeB = P[1] - T1 - F1;
    const double sideEnd = (edgeB - edgeA).Cross(E - Tb2 - Fb2 - edgeA);
    const double sideJoint = (edgeB - edgeA).Cross(P[1] - Tb1 - Fb1 - edgeA);
    // The crossing counts only if the end's inner edge and the joint's inner edge lie on the same
    // side of the first half-segment's inner fade edge.
    if ((sideEnd >= 0.0) == (sideJoint >= 0.0)) {
      joint.fadeDegenerate = true;
      joint.precedingFull = test1;
      joint.cutPoint = test1 ? x3 : x4;
      joint.fadeCutPoint = test1 ? x1 : x2;
      const double u = test1 ? u3 : u4;
      joint.cutParameter = static_cast<float>(u < 0.0 ? 0.0001 : u);
      joint.fadeFullyDegenerate = false;
      const bool outset = opt.cap == CapRound || opt.cap == CapOutset;
      // Caps that reach beyond the point are included in the extent, so this second test tells
      // whether the short half-segment, cap and all, still ends inside the other one's inner fade.
      // Only then does EmitAnchorCaps clip its cap.
      const TPointD P0e = outset ? anchor.points[0] + anchor.capStart : P[0];
      const TPointD P2e = outset ? anchor.points[2] + anchor.capEnd : P[2];
      TPointD full;
      const int32_t result =
          test1 ? IntersectSegments(P2e + Tb2 + Fb2, P2e - Tb2, P0e - T0 - F0, P[1] - T1 - F1, full, nullptr, nullptr)
                : IntersectSegments(P0e + T0 + F0, P0e - T0, P2e - Tb2 - Fb2, P[1] - Tb1 - Fb1, full, nullptr, nullptr);
      if (result == 1) {
        joint.fadeFullyDegenerate = true;
        joint.fadeCutPoint = full;
      }
    }
  }
  // Comes after the fade case on purpose: when the core is cut too, its side, cut point and
  // parameter replace those set above, while fadeCutPoint stays.
  if (test3 || test4) {
    joint.coreDegenerate = true;
    joint.precedingFull = test3;
    joint.cutPoint = test3 ? x3 : x4;
    joint.cutParameter = static_cast<float>(test3 ? u3 : u4);
  }
  joint.kind = opt.joint;
  // Below about 11.7 degrees between the half-segments the miter tip would become very long, so
  // the joint is bevelled.
  if (opt.joint == JointMiter && kappa >= 0.979386) joint.kind = JointBevel;
  if (parallel || kappa < -0.9999) {
    // Nearly straight: both half-segments on one side, no wedge.
    MatchSide(joint.core, info[0].core, P[1], A);
    joint.fade = joint.core.Normalized() * r1;
    joint.core2 = WithSignsOf(joint.core2, joint.core);
    joint.fade2 = WithSignsOf(joint.fade2, joint.core);
    joint.miter = joint.core;
    joint.fadeMiter = joint.fade;
    joint.kind = JointMiter;
  }

  // End info, on the joint's side.
  TPointD n2 = (P[2] - P[1]).Normalized().Normal();
  MatchSide(n2, joint.core, P[1], P[2]);
  info[2].core = n2 * t2;
  info[2].fade = n2 * r2;
  info[2].t = static_cast<float>(t2);
  info[2].r = static_cast<float>(r2);
  info[2].kind = opt.cap;

  // Both emitters read all three infos, so this comes after the last of them is filled in.
  if (capStart || capEnd) EmitAnchorCaps(P, C, info, anchor.holder, anchor.capStart, anchor.capEnd);
  EmitAnchorBody(P, C, info, anchor.holder, anchor.capStart, anchor.capEnd);
}
