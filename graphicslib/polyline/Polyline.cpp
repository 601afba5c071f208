/*
 * Turns polylines and single segments into anti-aliased triangles. The drawing calls end in
 * TessellatePolyline, which drops points that are not finite and cuts the line where it changes
 * between bent and nearly straight. TessellateRun hands each piece to an exact run, built anchor
 * by anchor, or to a cheaper run made of strips. Neighbouring runs share one segment and meet at
 * its middle, so their joined and no-cap flags must agree with their index ranges. Each run fills
 * its own holders, then draws them or appends them to the caller's.
 */
#include <cmath>
#include <vector>

#include "graphicslib/polyline/Polyline.h"
#include "graphicslib/polyline/PolylineTessellator.h"

namespace {

constexpr double kTiny = kPolylineTiny;

bool IsWhole(double v) { return std::floor(v) == v; }

void OutputRun(TVertexHolder& holder, const TPolylineOptions& opt) {
  const TTessellatorOptions* tess = opt.tessellator;
  if (tess && tess->collect && tess->holder) {
    TVertexHolder::Append(*tess->holder, holder);
  } else {
    holder.Draw();
  }
  if (tess && tess->outlineTriangles) holder.DrawOutline();
}

}  // namespace

// Both outputs are piecewise linear and the pieces meet at each whole width, so a width gradient
// shows no jump: as w nears 2, t goes to 0.05 + 0.33 = 0.38 and R to 0.768 + 0.312 = 1.08, where
// the next piece starts. Width 2.5 gives t = 0.38 + 0.58 * 0.5 = 0.67.
void WidthToCoreAndFade(double w, double& t, double& R) {
  if (!(w >= 0.0)) return;  // negative or NaN
  const double f = w - std::trunc(w);
  if (w < 1.0) {
    t = 0.05;
    R = 0.768;
  } else if (w < 2.0) {
    t = 0.05 + 0.33 * f;
    R = 0.768 + 0.312 * f;
  } else if (w < 3.0) {
    t = 0.38 + 0.58 * f;
    R = 1.08;
  } else if (w < 4.0) {
    t = 0.96 + 0.48 * f;
    R = 1.08;
  } else if (w < 5.0) {
    t = 1.44 + 0.46 * f;
    R = 1.08;
  } else if (w < 6.0) {
    t = 1.9 + 0.6 * f;
    R = 1.08;
  } else {
    t = 2.5 + 0.5 * (w - 6.0);
    R = 1.08;
  }
}

// Segment i runs from point i to point i + 1, so i may be at most count - 2. Two runs that meet at
// a middle get the same position, colour and width from here.
TPolylinePoint PointOnSegment(const TPolylineInput& input, int32_t i, ESegmentPlace place) {
  if (place == ESegmentPlace::Start) return {input.points[i], input.Color(i), input.Width(i)};
  if (place == ESegmentPlace::End) return {input.points[i + 1], input.Color(i + 1), input.Width(i + 1)};
  const TColorRGBA& a = input.Color(i);
  const TColorRGBA& b = input.Color(i + 1);
  return {(input.points[i] + input.points[i + 1]) * 0.5,
          TColorRGBA((a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, (a.a + b.a) * 0.5f),
          (input.Width(i) + input.Width(i + 1)) * 0.5};
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// Is interior point i nearly straight? Small turns go into the cheaper strip
// form; wide lines on short segments tolerate more.
bool NearlyStraight(const TPolylineInput& in, int32_t i) {
  const TPointD* p = in.points;
  TPointD d0 = p[i] - p[i - 1];
  TPointD d1 = p[i + 1] - p[i];
  double L;
  const double* lengths = in.flags.segmentLengths;
  // lengths[i] belongs to the segment ending at point i, so the outgoing one is lengths[i + 1]. A
  // segment too short to normalise keeps its tiny vector; the dot product then stays near 0 and
  // the point counts as bent.
  if (lengths) {
    if (lengths[i] > kTiny) d0 *= 1.0 / lengths[i];
    if (lengths[i + 1] > kTiny) d1 *= 1.0 / lengths[i + 1];
    L = 0.5 * lengths[i] + 0.5 * lengths[i + 1];
  } else {
    const double l0 = d0.Length();
    const double l1 = d1.Length();
    if (l0 > kTiny) d0 *= 1.0 / l0;
    if (l1 > kTiny) d1 *= 1.0 / l1;
    L = 0.5 * l0 + 0.5 * l1;
  }
  const double kappa = d0.Dot(d1);
  const double w = in.Width(i);
  static const double cos10 = std::cos(10.0 * M_PI / 180.0);
  static const double cos15 = std::cos(15.0 * M_PI / 180.0);
  static const double cos25 = std::cos(25.0 * M_PI / 180.0);
  // kappa is the cosine of the turn. A 12 degree turn (0.978) passes at width 5, where the limit
  // is 15 degrees, but not at width 10 with segments of length 50, where it is 10. At width 10 and
  // mean length 8 even 20 degrees passes.
  return (w < 7.0 && kappa > cos15) || kappa > cos10 || (w > L && kappa > cos25);
}

bool FinitePoint(const TPointD& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A polyline whose points are not all finite, with those points removed.
struct TFinitePolyline {
  std::vector<TPointD> points;
  std::vector<TColorRGBA> colours;
  std::vector<double> widths;
};

}  // namespace

// Cuts out points first..last, both included, as an input of its own. Points 3..6 of 10 give count
// 4, joined at both ends and without caps, since caps belong to the real ends of the line.
void TessellateRun(const TPolylineInput& whole, int32_t first, int32_t last, bool approximate,
                   const TPolylineOptions* options) {
  TPolylineInput run = whole;
  run.points = whole.points + first;
  // A shared colour or width sits at index 0, so its pointer must not move. Moving the lengths by
  // first keeps entry i on the segment before the run's point i.
  if (!whole.flags.oneColor) run.colours = whole.colours + first;
  if (!whole.flags.oneWidth) run.widths = whole.widths + first;
  if (whole.flags.segmentLengths) run.flags.segmentLengths = whole.flags.segmentLengths + first;
  run.count = last - first + 1;
  run.flags.joinedFirst = first != 0;
  run.flags.joinedLast = last != whole.count - 1;
  run.flags.noCapFirst = whole.flags.noCapFirst || first != 0;
  run.flags.noCapLast = whole.flags.noCapLast || last != whole.count - 1;
  if (approximate && run.count >= 3) {
    TessellateApproximateRun(run, options);
  } else {
    TessellateExactRun(run, options);
  }
}

void TessellatePolyline(const TPointD* points, const TColorRGBA* colours, const double* widths,
                        int32_t count, const TPolylineOptions* options,
                        const TPolylineRunFlags* runFlags) {
  if (count < 2 || !points || !colours || !widths) return;
  TPolylineOptions opt = options ? *options : TPolylineOptions();
  TPolylineInput in{points, colours, widths, count, runFlags ? *runFlags : TPolylineRunFlags()};
  if (opt.cap >= 10) {
    // Cap 21 splits into 20 and 1: no cap at the first point, a round one at the last. Flags are
    // set but not cleared here, so the caller's own no-cap flags stay.
    const int32_t d = (opt.cap / 10) * 10;
    if (d == 10 || d == 30) in.flags.noCapLast = true;
    if (d == 20 || d == 30) in.flags.noCapFirst = true;
    opt.cap = static_cast<uint8_t>(opt.cap - d);
  }

  // Points that are not finite would spread NaN through every vertex near
  // them; they are left out (and with them the given segment lengths).
  TFinitePolyline finite;
  for (int32_t i = 0; i < count; ++i) {
    if (FinitePoint(points[i])) continue;
    // One pass copies every finite point, then the outer loop ends. During the copy the input
    // still describes the caller's arrays, so Color and Width resolve shared values; pointers and
    // flags switch over only afterwards. The copies hold one entry per point, hence the cleared
    // sharing flags.
    for (int32_t k = 0; k < count; ++k) {
      if (!FinitePoint(points[k])) continue;
      finite.points.push_back(points[k]);
      finite.colours.push_back(in.Color(k));
      finite.widths.push_back(in.Width(k));
    }
    in.points = finite.points.data();
    in.colours = finite.colours.data();
    in.widths = finite.widths.data();
    in.count = static_cast<int32_t>(finite.points.size());
    in.flags.oneColor = in.flags.oneWidth = false;
    in.flags.segmentLengths = nullptr;
    if (in.count < 2) return;
    break;
  }

  if (in.flags.oneWidth && in.widths[0] < 1.6) {
    TessellateExactRun(in, &opt);
    return;
  }
  bool approximate = false;
  int32_t s = 0;
  int32_t e = 0;
  // A run is closed each time the state flips between straight and bent. With only points 3 to 5
  // straight: at i = 3 the exact run 0..3 goes out and s = 3; at i = 6 the approximate run 2..6
  // goes out and e = 6; the last exact run begins at 5. Starting one point back puts the shared
  // segment (2-3, then 5-6) into both neighbours, and each draws half of it.
  for (int32_t i = 1; i <= in.count - 2; ++i) {
    const bool straight = NearlyStraight(in, i);
    if (straight && !approximate) {
      approximate = true;
      s = i == 1 ? 0 : i;
      if (s > 1) TessellateRun(in, std::max(e - 1, 0), s, false, &opt);
    } else if (!straight && approximate) {
      approximate = false;
      TessellateRun(in, std::max(s - 1, 0), i, true, &opt);
      e = i;
    }
  }
  // The loop closes a run only on a flip, so the last one is still open. A line of two points
  // skips the loop and goes out here as one exact run.
  if (approximate) {
    TessellateRun(in, std::max(s - 1, 0), in.count - 1, true, &opt);
  } else if (s < in.count - 1) {
    TessellateRun(in, std::max(e - 1, 0), in.count - 1, false, &opt);
  }
}

void DrawPolyline(const TPointD* points, const TColorRGBA* colours, const double* widths,
                  int32_t count, const TPolylineOptions* options) {
  TessellatePolyline(points, colours, widths, count, options, nullptr);
}

// ---------------------------------------------------------------------------
// Runs

void TessellateExactRun(const TPolylineInput& in, const TPolylineOptions* options) {
  if (in.count < 2) return;
  const TPolylineOptions opt = options ? *options : TPolylineOptions();
  const bool capFirst = !in.flags.noCapFirst;
  const bool capLast = !in.flags.noCapLast;
  TPolylineAnchor anchor;
  TPolylinePoint start =
      PointOnSegment(in, 0, in.flags.joinedFirst ? ESegmentPlace::Middle : ESegmentPlace::Start);
  if (in.count == 2) {
    anchor.Load(0, start);
    anchor.Load(1, PointOnSegment(in, 0, in.flags.joinedLast ? ESegmentPlace::Middle : ESegmentPlace::End));
    TessellateSegment(anchor, &opt, capFirst, capLast, 255);
  } else {
    // One anchor per interior point, from the middle of the segment before it to the middle of the
    // one after; at an end that is not joined it reaches the end point instead. Four points give
    // start-1-middle and middle-2-end. With three points the single anchor is both first and last
    // and can carry both caps.
    for (int32_t i = 1; i <= in.count - 2; ++i) {
      const bool lastAnchor = i == in.count - 2;
      const TPolylinePoint end = PointOnSegment(
          in, i, lastAnchor && !in.flags.joinedLast ? ESegmentPlace::End : ESegmentPlace::Middle);
      anchor.Load(0, start);
      anchor.Load(1, PointOnSegment(in, i, ESegmentPlace::Start));
      anchor.Load(2, end);
      TessellateAnchor(anchor, &opt, capFirst && i == 1, capLast && lastAnchor);
      start = end;
    }
  }
  OutputRun(anchor.holder, opt);
}

void TessellateApproximateRun(const TPolylineInput& in, const TPolylineOptions* options) {
  if (in.count < 3) {
    TessellateExactRun(in, options);
    return;
  }
  const TPolylineOptions opt = options ? *options : TPolylineOptions();
  // The core and the two fades each need a strip of their own, because a strip can only continue
  // from its last two vertices.
  TVertexHolder core(TVertexHolder::kStrip);
  TVertexHolder sideA(TVertexHolder::kStrip);
  TVertexHolder sideB(TVertexHolder::kStrip);
  // Adds one cross-section to all three strips. Its normal comes from the incoming segment alone,
  // without a joint, which is why only small turns may come here. t and R need starting values
  // because a negative or NaN width leaves them untouched.
  auto pushAt = [&](const TPointD& p, const TColorRGBA& c, double w, const TPointD& incoming) {
    double t = 1.0;
    double R = 0.0;
    WidthToCoreAndFade(w, t, R);
    if (opt.feather && !opt.noFeatherAtCore) R *= opt.feathering;
    const TPointD n = incoming.Normalized().Normal();
    const TPointD T = n * t;
    core.Push(p + T, c);
    core.Push(p - T, c);
    sideA.Push(p + T, c);
    sideA.Push(p + T + n * R, c, true);
    sideB.Push(p - T, c);
    sideB.Push(p - T - n * R, c, true);
  };
  for (int32_t i = 1; i <= in.count - 2; ++i) {
    pushAt(in.points[i], in.Color(i), in.Width(i), in.points[i] - in.points[i - 1]);
  }
  // The strips cover point 1 to the middle of the last segment; the separate pieces below supply
  // what lies before and after, and carry the caps.
  const TPolylinePoint m = PointOnSegment(in, in.count - 2, ESegmentPlace::Middle);
  pushAt(m.point, m.colour, m.width, in.points[in.count - 1] - in.points[in.count - 2]);

  TPolylineAnchor firstEnd;
  firstEnd.Load(0, PointOnSegment(in, 0, in.flags.joinedFirst ? ESegmentPlace::Middle : ESegmentPlace::Start));
  firstEnd.Load(1, PointOnSegment(in, 1, ESegmentPlace::Start));
  TessellateSegment(firstEnd, &opt, !in.flags.noCapFirst, false, 255);
  TPolylineAnchor lastEnd;
  // When the run is joined, the next run begins at this same middle, so nothing is added and
  // lastEnd gets no geometry.
  if (!in.flags.joinedLast) {
    lastEnd.Load(0, m);
    lastEnd.Load(1, PointOnSegment(in, in.count - 2, ESegmentPlace::End));
    TessellateSegment(lastEnd, &opt, false, !in.flags.noCapLast, 255);
  }

  const TTessellatorOptions* tess = opt.tessellator;
  const bool collect = tess && tess->collect && tess->holder;
  for (TVertexHolder* part : {&core, &sideA, &sideB, &firstEnd.holder, &lastEnd.holder}) {
    if (collect) {
      TVertexHolder::Append(*tess->holder, *part);
    } else {
      part->Draw();
    }
  }
  // A second pass after all the fills, so that a later fill does not cover an earlier outline.
  if (tess && tess->outlineTriangles) {
    for (TVertexHolder* part : {&core, &sideA, &sideB, &firstEnd.holder, &lastEnd.holder}) {
      part->DrawOutline();
    }
  }
}

// ---------------------------------------------------------------------------
// Segment

TSegmentVectors ComputeSegmentVectors(TPointD& p0, TPointD& p1, double width,
                                      const TPolylineOptions& opt, bool snap) {
  TSegmentVectors v;
  WidthToCoreAndFade(width, v.t, v.r);
  const bool feathered = opt.feather && !opt.noFeatherAtCore && opt.feathering != 1.0;
  if (feathered) {
    v.r *= opt.feathering;
  } else if (snap && width > 0.0 && width <= 1.0) {
    // A thin upright or level line on a whole coordinate moves by half a unit: x = 10 becomes 10.5
    // with t = 0.5 and no fade, which covers exactly 10 to 11 instead of blurring to both sides.
    // p0 and p1 are the caller's variables, so its later geometry follows the shift.
    const TPointD d = p1 - p0;
    if (std::fabs(d.x) < kTiny && IsWhole(p0.x)) {
      p0.x = p1.x = std::trunc(p0.x) + 0.5;
      v.t = 0.5;
      v.r = 0.0;
    } else if (std::fabs(d.y) < kTiny && IsWhole(p0.y)) {
      p0.y = p1.y = std::trunc(p0.y) + 0.5;
      v.t = 0.5;
      v.r = 0.0;
    }
  }
  const TPointD d = p1 - p0;
  v.length = d.Length();
  v.direction = d.Normalized();
  const TPointD n = v.direction.Normal();
  v.core = n * v.t;
  v.fade = n * v.r;
  return v;
}

void TessellateSegment(TPolylineAnchor& anchor, const TPolylineOptions* options, bool capStart,
                       bool capEnd, uint8_t endCapKind) {
  const TPolylineOptions opt = options ? *options : TPolylineOptions();
  // Copies, because snapping, ThinAlpha and square caps alter them while the anchor keeps its
  // input.
  TPointD p[2] = {anchor.points[0], anchor.points[1]};
  TColorRGBA c[2] = {anchor.colours[0], anchor.colours[1]};
  const double w0 = anchor.widths[0];
  const double w1 = anchor.widths[1];
  ThinAlpha(c[0], w0);
  ThinAlpha(c[1], w1);

  const TSegmentVectors start = ComputeSegmentVectors(p[0], p[1], w0, opt, true);
  const TSegmentVectors end = w0 != w1 ? ComputeSegmentVectors(p[0], p[1], w1, opt, true) : start;
  const TPointD u = start.direction;

  // Stays zero without a cap, which tells EmitSegment to add nothing at this end. Otherwise
  // CapVector gets the direction out of the segment: -u here, u at the far end.
  TPointD capStartVector;
  if (capStart) {
    // A square cap is the segment itself made longer by its whole half-width: at width 4 that is
    // 1.44 + 1.08 = 2.52.
    if (opt.cap == CapSquare) p[0] -= u * (start.t + start.r);
    capStartVector = CapVector(-u, opt);
  }
  TJointInfo infos[2];
  infos[0].core = start.core;
  infos[0].fade = start.fade;
  infos[0].step = u * 0.01;
  infos[0].t = static_cast<float>(start.t);
  infos[0].r = static_cast<float>(start.r);
  infos[0].kind = opt.cap;

  // 255 stands for the kind in the options; another value changes the end cap alone.
  const uint8_t endKind = endCapKind == 255 ? opt.cap : endCapKind;
  TPointD capEndVector;
  if (capEnd) {
    if (endKind == CapSquare) p[1] += u * (end.t + end.r);
    capEndVector = CapVector(u, opt);
  }
  infos[1].core = end.core;
  infos[1].fade = end.fade;
  infos[1].step = u * 0.01;
  infos[1].t = static_cast<float>(end.t);
  infos[1].r = static_cast<float>(end.r);
  infos[1].kind = endKind;

  EmitSegment(p, c, infos, anchor.holder, capStartVector, capEndVector);
}

namespace {

void PushTri(TVertexHolder& h, const TPointD& a, const TColorRGBA& ca, bool ta, const TPointD& b,
             const TColorRGBA& cb, bool tb, const TPointD& c, const TColorRGBA& cc, bool tc) {
  h.Push(a, ca, ta);
  h.Push(b, cb, tb);
  h.Push(c, cc, tc);
}

}  // namespace

void EmitRoundCap(TVertexHolder& strip, const TPointD& o, const TJointInfo& info,
                  const TColorRGBA& colour, const TPointD& k) {
  const TPointD& T = info.core;
  const double t = info.t;
  const double R = info.r;
  // The step along the segment, turned to the cap's side.
  TPointD s(std::fabs(info.step.x), std::fabs(info.step.y));
  if (!(k.x > 0.0)) s.x = -s.x;
  if (!(k.y > 0.0)) s.y = -s.y;
  const float angle = RoundStepAngle(t, R);
  const TPointD fixed = o + T;
  // T and -T point in exactly opposite directions, which leaves open the side the half circle
  // takes; adding s to both leans them outwards and settles it. The exact edge points are pushed
  // separately, so the cap meets the segment's corners.
  EmitArc(strip, o, colour, colour, s + T, s - T, angle, t, t, false, &fixed);
  strip.Push(o - T, colour);
  strip.Push(o + T, colour);
  strip.Jump();
  // Scales T from length t to t + R: with t = 1.44 and R = 1.08 the factor is 1.75 and the outer
  // edge lies at 2.52. The test avoids a division by zero.
  const double outward = t > 0.0 ? (t + R) / t : 1.0;
  strip.Push(o + T, colour);
  strip.Push(o + T * outward, colour, true);
  EmitArc(strip, o, colour, colour, s + T, s - T, angle, t, t + R, false, nullptr);
  strip.Push(o - T, colour);
  strip.Push(o - T * outward, colour, true);
}

void EmitSegment(const TPointD points[2], const TColorRGBA colours[2], const TJointInfo infos[2],
                 TVertexHolder& holder, const TPointD& capStartVector, const TPointD& capEndVector) {
  holder.SetMode(TVertexHolder::kTriangles);
  // For the kinds CutsShort picks, the body is set back by the cap vector, so that A plus the
  // vector is the given point again. Without a cap the vector is zero and the point stays put.
  const TPointD A = CutsShort(infos[0].kind) ? points[0] - capStartVector : points[0];
  const TPointD B = CutsShort(infos[1].kind) ? points[1] - capEndVector : points[1];
  const TPointD& T0 = infos[0].core;
  const TPointD& F0 = infos[0].fade;
  const TPointD& T1 = infos[1].core;
  const TPointD& F1 = infos[1].fade;
  const TColorRGBA& c0 = colours[0];
  const TColorRGBA& c1 = colours[1];
  // Two triangles each for the core, the fade on the +T side and the fade on the -T side. Only the
  // outermost vertices are transparent, so alpha falls from the core's edge to nothing.
  PushTri(holder, A + T0, c0, false, A - T0, c0, false, B + T1, c1, false);
  PushTri(holder, A - T0, c0, false, B + T1, c1, false, B - T1, c1, false);
  PushTri(holder, A + T0, c0, false, A + T0 + F0, c0, true, B + T1, c1, false);
  PushTri(holder, A + T0 + F0, c0, true, B + T1, c1, false, B + T1 + F1, c1, true);
  PushTri(holder, A - T0, c0, false, A - T0 - F0, c0, true, B - T1, c1, false);
  PushTri(holder, A - T0 - F0, c0, true, B - T1, c1, false, B - T1 - F1, c1, true);

  const struct {
    const TPointD& k;
    const TPointD& o;
    const TColorRGBA& c;
    const TJointInfo& info;
  } ends[2] = {{capStartVector, A, c0, infos[0]}, {capEndVector, B, c1, infos[1]}};
  for (const auto& end : ends) {
    if (end.k.IsZero()) continue;
    TVertexHolder strip(TVertexHolder::kStrip);
    if (end.info.kind == CapRound) {
      EmitRoundCap(strip, end.o, end.info, end.c, end.k);
    } else {
      const TPointD& T = end.info.core;
      const TPointD& F = end.info.fade;
      // Six strip vertices make four triangles. Only -T and +T are opaque, so the cap fades out
      // along k as well as towards both outer sides.
      strip.Push(end.o - T - F, end.c, true);
      strip.Push(end.o - T - F + end.k, end.c, true);
      strip.Push(end.o - T, end.c);
      strip.Push(end.o + T + F + end.k, end.c, true);
      strip.Push(end.o + T, end.c);
      strip.Push(end.o + T + F, end.c, true);
    }
    TVertexHolder::Append(holder, strip);
  }
}

// ---------------------------------------------------------------------------
// Shortcuts

void DrawPolylineWidth(const TPointD* points, const TColorRGBA* colours, double width,
                       int32_t count, const TPolylineOptions* options) {
  // The parameter's address serves as a one-entry array; oneWidth keeps readers at index 0, and
  // the pointer is not needed after the call.
  TPolylineRunFlags flags;
  flags.oneWidth = true;
  TessellatePolyline(points, colours, &width, count, options, &flags);
}

void DrawPolylineColor(const TPointD* points, const TColorRGBA& colour, const double* widths,
                       int32_t count, const TPolylineOptions* options) {
  TPolylineRunFlags flags;
  flags.oneColor = true;
  TessellatePolyline(points, &colour, widths, count, options, &flags);
}

void DrawPolylineUniform(const TPointD* points, const TColorRGBA& colour, double width,
                         int32_t count, const TPolylineOptions* options) {
  TPolylineRunFlags flags;
  flags.oneColor = true;
  flags.oneWidth = true;
  TessellatePolyline(points, &colour, &width, count, options, &flags);
}

void DrawSegment(const TPointD& p0, const TPointD& p1, const TColorRGBA& c0, const TColorRGBA& c1,
                 double w0, double w1, const TPolylineOptions* options) {
  const TPointD points[2] = {p0, p1};
  const TColorRGBA colours[2] = {c0, c1};
  const double widths[2] = {w0, w1};
  TessellatePolyline(points, colours, widths, 2, options, nullptr);
}

void DrawSegmentWidth(const TPointD& p0, const TPointD& p1, const TColorRGBA& c0,
                      const TColorRGBA& c1, double width, const TPolylineOptions* options) {
  DrawSegment(p0, p1, c0, c1, width, width, options);
}

void DrawSegmentColor(const TPointD& p0, const TPointD& p1, const TColorRGBA& colour, double w0,
                      double w1, const TPolylineOptions* options) {
  DrawSegment(p0, p1, colour, colour, w0, w1, options);
}

void DrawSegmentUniform(const TPointD& p0, const TPointD& p1, const TColorRGBA& colour,
                        double width, const TPolylineOptions* options) {
  const TPointD points[2] = {p0, p1};
  TPolylineRunFlags flags;
  flags.oneColor = true;
  flags.oneWidth = true;
  TessellatePolyline(points, &colour, &width, 2, options, &flags);
}

void PushTriangle(TVertexHolder& holder, const TPointD points[3], const TColorRGBA colours[3],
                  const bool transparent[3]) {
  for (int i = 0; i < 3; ++i) holder.Push(points[i], colours[i], transparent[i]);
}

void PushQuad(TVertexHolder& holder, const TPointD points[4], const TColorRGBA colours[4],
              const bool transparent[4]) {
  // The triangles share edge 1-2, so corners must come in zigzag order: (0,0), (1,0), (0,1), (1,1)
  // fill the square, while corners listed around the outline would overlap and leave a gap.
  for (int i : {0, 1, 2, 1, 2, 3}) holder.Push(points[i], colours[i], transparent[i]);
}

void PushQuad(TVertexHolder& holder, const TPointD points[4], const TColorRGBA colours[4]) {
  const bool opaque[4] = {false, false, false, false};
  PushQuad(holder, points, colours, opaque);
}
