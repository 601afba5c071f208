/*
 * Checks the polyline and curve tessellator by its geometry: vertices are collected into a
 * TVertexHolder, and their counts, positions and colour words are compared with values worked out
 * by hand. Most tests go through CollectUniform or a TCollecting, while the joint tests load a
 * TPolylineAnchor point by point and read what TessellateAnchor leaves in its infos and holder.
 * Many expected numbers derive from the core half-width t and the fade R that WidthToCoreAndFade
 * returns, so a change to its table also moves expectations in the segment, joint and property
 * tests. The closing tests feed in degenerate and random lines and check finiteness and distance
 * instead of exact values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "graphicslib/polyline/PolylineCurve.h"
#include "tests/graphicslib/PolylineTestSupport.h"

using namespace polyline_test;

namespace {

const TColorRGBA kWhite(1, 1, 1, 1);

// True for an empty holder as well, so input that yields no geometry passes; tests that need
// vertices have to check GetCount themselves.
bool AllFinite(const TVertexHolder& h) {
  for (const TPolyVertex& v : h.Vertices()) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  }
  return true;
}

TEST(PolylineWidths, TableRows) {
  // The sums spell out the interpolation between whole widths. Width 1.5 lies halfway between 1
  // (0.05, 0.768) and 2 (0.38, 1.08), which gives t = 0.05 + 0.165 and R = 0.768 + 0.156. From
  // width 6 on, the rows fit t = (w - 1) / 2.
  const struct {
    double w, t, R;
  } rows[] = {
      {0.0, 0.05, 0.768},        {0.5, 0.05, 0.768},          {1.0, 0.05, 0.768},
      {1.5, 0.05 + 0.165, 0.768 + 0.156}, {2.0, 0.38, 1.08}, {2.5, 0.38 + 0.29, 1.08},
      {3.5, 0.96 + 0.24, 1.08},  {4.5, 1.44 + 0.23, 1.08},   {5.5, 1.9 + 0.3, 1.08},
      {6.0, 2.5, 1.08},          {10.0, 4.5, 1.08},
      {-1.0, 1.0, 0.0},          {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0},
  };
  for (const auto& row : rows) {
    // The outputs start at 1 and 0, which is also what the rows for -1 and NaN expect, so a call
    // that rejects the width may leave them alone.
    double t = 1.0, R = 0.0;
    WidthToCoreAndFade(row.w, t, R);
    EXPECT_NEAR(t, row.t, 1e-12) << row.w;
    EXPECT_NEAR(R, row.R, 1e-12) << row.w;
  }
  // Continuous at every row boundary.
  for (double w = 1.0; w <= 6.0; w += 1.0) {
    // The two widths are 1e-9 apart, so on a continuous table the results differ by far less than
    // the 1e-6 tolerance, while a jump between two rows would exceed it.
    double ta = 1, Ra = 0, tb = 1, Rb = 0;
    WidthToCoreAndFade(w - 1e-9, ta, Ra);
    WidthToCoreAndFade(w, tb, Rb);
    EXPECT_NEAR(ta, tb, 1e-6) << w;
    EXPECT_NEAR(Ra, Rb, 1e-6) << w;
  }
}

// A one-pixel line on a whole coordinate is moved to the pixel centre and gets hard edges; at x =
// 10.3 it stays in place and is drawn with the table's core and fade.
TEST(PolylineSegment, OnePixelVerticalLineSnapsToPixelCentres) {
  TVertexHolder crisp = CollectUniform({{10, 0}, {10, 20}}, 1.0, JointBevel, CapButt);
  ASSERT_GT(crisp.GetCount(), 0);
  for (int32_t i = 0; i < crisp.GetCount(); ++i) {
    const double x = crisp.GetPosition(i).x;
    EXPECT_TRUE(x == 10.0 || x == 11.0) << x;  // 10.5 +- 0.5, no fade
  }
  TVertexHolder soft = CollectUniform({{10.3, 0}, {10.3, 20}}, 1.0, JointBevel, CapButt);
  // The extremes start outside any possible coordinate so that the first vertex replaces both. The
  // expected edges are 10.3 - 0.818 = 9.482 and 10.3 + 0.818 = 11.118.
  double minX = 1e9, maxX = -1e9;
  for (int32_t i = 0; i < soft.GetCount(); ++i) {
    minX = std::min(minX, soft.GetPosition(i).x);
    maxX = std::max(maxX, soft.GetPosition(i).x);
  }
  EXPECT_NEAR(minX, 10.3 - 0.818, 1e-5);  // table widths: core 0.05, fade 0.768
  EXPECT_NEAR(maxX, 10.3 + 0.818, 1e-5);
}

// Below one pixel the line keeps the core of width 1 and is made fainter instead. Alpha is the top
// byte of the colour word: 0.5 * 255 = 127.5, cut down to 127.
TEST(PolylineSegment, ThinWidthScalesAlpha) {
  TVertexHolder h = CollectUniform({{0, 0.5}, {20, 0.5}}, 0.5, JointBevel, CapButt);
  ASSERT_GT(h.GetCount(), 0);
  uint32_t maxAlpha = 0;
  for (int32_t i = 0; i < h.GetCount(); ++i) maxAlpha = std::max(maxAlpha, h.GetColorWord(i) >> 24);
  EXPECT_EQ(maxAlpha, 127u);  // alpha 1 times width 0.5
}

TEST(PolylineDispatch, CapsAndPointCounts) {
  // A single point has no segment, so nothing is emitted, not even a cap.
  EXPECT_EQ(CollectUniform({{0, 0}}, 4.0).GetCount(), 0);
  // Butt caps still add geometry: 18 vertices for the body and 12 for each end make 42. The counts
  // below take this sum apart by suppressing ends.
  const int32_t plain = CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, CapButt).GetCount();
  EXPECT_EQ(plain % 3, 0);
  EXPECT_EQ(plain, 18 + 2 * 12);  // six core and fade triangles, two six-vertex cap strips
  // 30 suppresses both caps, 10 the last, 20 the first.
  EXPECT_EQ(CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, 30).GetCount(), 18);
  EXPECT_EQ(CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, 10).GetCount(), 30);
  // 21 and 11 suppress opposite ends of the same line, so one cap of the same kind is left in both
  // cases and the counts must agree.
  EXPECT_EQ(CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, 21).GetCount(),
            CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, 11).GetCount());
  // Outset caps reach one cap vector beyond the end points.
  TVertexHolder outset = CollectUniform({{0, 0}, {50, 0}}, 4.0, JointBevel, CapOutset);
  double maxX = -1e9;
  for (int32_t i = 0; i < outset.GetCount(); ++i) maxX = std::max(maxX, outset.GetPosition(i).x);
  // The end point is at x = 50 and the cap vector is one unit long here, hence 51.
  EXPECT_NEAR(maxX, 51.0, 1e-9);
}

TEST(PolylineDispatch, CollinearPointsFormOneApproximateRun) {
  // Three strips of two pushes per point (three interior points and the
  // middle of the last segment), then the two end segments.
  TCollecting c(JointBevel, CapButt);
  const std::vector<TPointD> line = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
  DrawPolylineUniform(line.data(), kWhite, 4.0, 5, &c.options);
  // A strip over four points holds 2 * 4 = 8 vertices, which is 8 - 2 = 6 triangles or 18 vertices
  // once unrolled; three strips give 54. With 30 for each end segment the total is 114.
  const int32_t stripTriangles = 3 * 3 * (2 * 4 - 2);
  const int32_t firstEnd = 18 + 12;    // one cap
  const int32_t lastEnd = 18 + 12;
  EXPECT_EQ(c.holder.GetCount(), stripTriangles + firstEnd + lastEnd);
  // A thin one-width line is one exact run whatever its angles.
  TCollecting thin(JointBevel, CapButt);
  // Same points, but 1.5 wide instead of 4. The count is compared as different from the run above,
  // which shows that another path was taken, without fixing the exact number.
  DrawPolylineUniform(line.data(), kWhite, 1.5, 5, &thin.options);
  EXPECT_EQ(thin.holder.GetCount() % 3, 0);
  EXPECT_NE(thin.holder.GetCount(), c.holder.GetCount());
}

TEST(PolylineJoint, RightAngleMiterReachesTheMiterPoint) {
  // Slots 0 to 2 are the previous point, the joint and the next point, so infos[1] describes the
  // joint. The path runs right and then towards larger y, which puts the outer corner at larger x
  // and smaller y.
  TPolylineAnchor anchor;
  anchor.Load(0, {{0, 0}, kWhite, 6.0});
  anchor.Load(1, {{20, 0}, kWhite, 6.0});
  anchor.Load(2, {{20, 20}, kWhite, 6.0});
  TPolylineOptions options;
  options.joint = JointMiter;
  TessellateAnchor(anchor, &options, false, false);
  // The kind is read back after the call because the tessellator may replace the requested joint,
  // as the next test shows.
  EXPECT_EQ(anchor.infos[1].kind, JointMiter);
  // t = 2.5 for width 6: the outer core corner sits at (22.5, -2.5).
  EXPECT_NEAR(anchor.infos[1].miter.x, 2.5, 1e-9);
  EXPECT_NEAR(anchor.infos[1].miter.y, -2.5, 1e-9);
  EXPECT_TRUE(HasVertexNear(anchor.holder, {22.5, -2.5}, 1e-5));
  EXPECT_TRUE(AllFinite(anchor.holder));
}

TEST(PolylineJoint, SharpMiterBecomesBevel) {
  // The miter would reach 2.5 / sin(5 degrees), about 28.7, from the joint, which is why the
  // length check below uses 20.
  const double a = 170.0 * M_PI / 180.0;  // a turn of 170 degrees: interior angle 10
  TPolylineAnchor anchor;
  anchor.Load(0, {{0, 0}, kWhite, 6.0});
  anchor.Load(1, {{100, 0}, kWhite, 6.0});
  anchor.Load(2, {{100 + 100 * std::cos(a), 100 * std::sin(a)}, kWhite, 6.0});
  TPolylineOptions options;
  options.joint = JointMiter;
  TessellateAnchor(anchor, &options, false, false);
  EXPECT_EQ(anchor.infos[1].kind, JointBevel);
  // The miter vector is an offset from the joint and stays filled in even though a bevel was
  // chosen; adding the joint's position gives the place where no vertex may appear.
  const TPointD miterPoint = anchor.points[1] + anchor.infos[1].miter;
  EXPECT_GT(anchor.infos[1].miter.Length(), 20.0);
  EXPECT_FALSE(HasVertexNear(anchor.holder, miterPoint, 1.0));
}

TEST(PolylineJoint, ReversalDrawsOneHalfSegmentWithACap) {
  // The line goes from 0 to 20 and straight back past its start to -10. At such a fold the two
  // directions are opposite, so there is no usable outer corner to join.
  TPolylineOptions options;
  options.joint = JointRound;
  TPolylineAnchor anchor;
  anchor.Load(0, {{0, 0}, kWhite, 6.0});
  anchor.Load(1, {{20, 0}, kWhite, 6.0});
  anchor.Load(2, {{-10, 0}, kWhite, 6.0});
  TessellateAnchor(anchor, &options, false, false);

  // The same as the second half-segment alone with a round cap at its start.
  TPolylineAnchor alone;
  alone.Load(0, {{20, 0}, kWhite, 6.0});
  alone.Load(1, {{-10, 0}, kWhite, 6.0});
  TPolylineOptions roundCap = options;
  roundCap.cap = CapRound;
  roundCap.noFeatherAtCap = true;
  // The start cap comes from roundCap and the far end is given CapButt, so the fold point at x =
  // 20 is the end that gets the round cap.
  TessellateSegment(alone, &roundCap, true, false, CapButt);
  ASSERT_EQ(anchor.holder.GetCount(), alone.holder.GetCount());
  double maxX = -1e9;
  for (int32_t i = 0; i < anchor.holder.GetCount(); ++i) {
    EXPECT_EQ(anchor.holder.GetPosition(i).x, alone.holder.GetPosition(i).x);
    maxX = std::max(maxX, anchor.holder.GetPosition(i).x);
  }
  // Core 2.5 and fade 1.08 for width 6 put the tip at 23.58. The tolerance is wide because the arc
  // is made of steps and need not have a vertex exactly at its tip.
  EXPECT_NEAR(maxX, 20 + 2.5 + 1.08, 0.05);  // the round cap bulges past the reversal point
}

TEST(PolylineJoint, RoundStepAngleAndArcLimit) {
  double t = 1, R = 0;
  // Width 2 gives t + R = 0.38 + 1.08 = 1.46 and width 8 gives 3.5 + 1.08 = 4.58. The numerator
  // depends on the range the sum falls in, and a sum of exactly 2.52 still takes 0.6.
  WidthToCoreAndFade(2.0, t, R);
  EXPECT_FLOAT_EQ(RoundStepAngle(t, R), 0.6f / 1.46f);
  WidthToCoreAndFade(8.0, t, R);
  EXPECT_FLOAT_EQ(RoundStepAngle(t, R), 4.2f / 4.58f);
  WidthToCoreAndFade(4.0, t, R);  // t + R = 2.52, the first boundary
  EXPECT_FLOAT_EQ(RoundStepAngle(t, R), 0.6f / 2.52f);
  EXPECT_FLOAT_EQ(RoundStepAngle(2.0, 1.08), 2.8f / 3.08f);

  // Steps of 0.001 over 3 radians would need about 3000 pairs, so the limit has to end the arc.
  // Each pair is one inner and one outer vertex, hence the factor 2.
  TVertexHolder strip(TVertexHolder::kStrip);
  EmitArcByAngles(strip, {0, 0}, kWhite, kWhite, 0.001f, 0.0, 3.0, 5.0, 6.0, false, nullptr);
  EXPECT_EQ(strip.GetCount(), 2 * kMaxArcPairs);
  TVertexHolder half(TVertexHolder::kStrip);
  EmitArcByAngles(half, {0, 0}, kWhite, kWhite, 0.5f, 0.0, 1.0, 5.0, 6.0, false, nullptr);
  EXPECT_EQ(half.GetCount(), 2 * 3);  // 0, 0.5, then exactly 1
  // Vertex 4 is the inner one of the third pair, at radius 5 and angle 1. Its y is negated, so
  // growing angles turn towards smaller y.
  EXPECT_NEAR(half.GetPosition(4).x, 5 * std::cos(1.0), 1e-6);
  EXPECT_NEAR(half.GetPosition(4).y, -5 * std::sin(1.0), 1e-6);
  EXPECT_EQ(half.GetColorWord(5) >> 24, 0u);  // the outer ring is transparent
  TVertexHolder inner(TVertexHolder::kStrip);
  EmitArcByAngles(inner, {0, 0}, kWhite, kWhite, 0.5f, 0.0, 1.0, 5.0, 6.0, true, nullptr);
  EXPECT_EQ(inner.GetCount(), 2);
}

// The return value tells the cases apart: 1 for a crossing inside both segments, 0 for parallel, 2
// for collinear, 3 for a crossing beyond the first segment, 4 beyond the second and 5 beyond both.
// The two parameters are optional and may be null.
TEST(PolylineGeometry, IntersectSegmentsResults) {
  TPointD x;
  double ua = 0, ub = 0;
  EXPECT_EQ(IntersectSegments({0, 0}, {10, 0}, {5, -5}, {5, 5}, x, &ua, &ub), 1);
  EXPECT_EQ(x, TPointD(5, 0));
  EXPECT_DOUBLE_EQ(ua, 0.5);
  EXPECT_EQ(IntersectSegments({0, 0}, {10, 0}, {0, 1}, {10, 1}, x, nullptr, nullptr), 0);
  EXPECT_EQ(IntersectSegments({0, 0}, {10, 0}, {2, 0}, {4, 0}, x, nullptr, nullptr), 2);
  EXPECT_EQ(x, TPointD(5, 0));
  EXPECT_EQ(IntersectSegments({0, 0}, {1, 0}, {5, -5}, {5, 5}, x, nullptr, nullptr), 3);
  EXPECT_EQ(IntersectSegments({0, 0}, {10, 0}, {5, 1}, {5, 2}, x, nullptr, nullptr), 4);
  EXPECT_EQ(IntersectSegments({0, 0}, {1, 0}, {5, 1}, {5, 2}, x, nullptr, nullptr), 5);
  TPointD q(0, 1);
  // The second argument gives the wanted side of the line through the last two: q starts at (0, 1)
  // and has to end on the side of (0, -1).
  MatchSide(q, {0, -1}, {0, 0}, {1, 0});
  EXPECT_EQ(q, TPointD(0, -1));
}

TEST(PolylineGeometry, ClipHolderByLine) {
  TVertexHolder h;
  const TColorRGBA red(1, 0, 0, 1), blue(0, 0, 1, 1);
  // One vertex on the removed side: a quadrilateral, two triangles.
  h.Push({0, 0}, red);
  h.Push({10, 0}, red);
  h.Push({0, 10}, blue);
  // All three removed: collapses.
  h.Push({0, 20}, red);
  h.Push({1, 20}, red);
  h.Push({0, 21}, red);
  // The cut is y = 5, and the last point marks the side to remove. The first triangle is cut at
  // (5, 5) and (0, 5), and its second half is appended at the end, so the count is 6 + 3 = 9. The
  // removed triangle keeps its three slots with all vertices in one place, which leaves the
  // indices of the others unchanged.
  ClipHolderByLine(h, {-5, 5}, {15, 5}, {0, 100});
  ASSERT_EQ(h.GetCount(), 9);
  for (int32_t i : {0, 1, 2, 6, 7, 8}) EXPECT_LE(h.GetPosition(i).y, 5.0 + 1e-9) << i;
  EXPECT_EQ(h.GetPosition(3), h.GetPosition(4));
  EXPECT_EQ(h.GetPosition(3), h.GetPosition(5));
  // The new vertex on the red-blue edge is mixed half and half.
  bool mixed = false;
  for (int32_t i = 0; i < h.GetCount(); ++i) {
    if (h.GetPosition(i) == TPointD(0, 5)) mixed = (h.GetColorWord(i) & 0xFF) == 127;
  }
  EXPECT_TRUE(mixed);

  TVertexHolder pieces;
  // Each entry is two points on the line and one on the removed side, so x > 5 and y > 5 go. Of
  // the 10 by 10 square a 5 by 5 corner is left, area 25; the absolute value below makes the
  // winding of the pieces irrelevant.
  const TClipLine lines[2] = {{{5, -100}, {5, 100}, {100, 0}}, {{-100, 5}, {100, 5}, {0, 100}}};
  TVertexHolder square;
  PushQuad(square, std::array<TPointD, 4>{TPointD(0, 0), TPointD(10, 0), TPointD(0, 10), TPointD(10, 10)}.data(),
           std::array<TColorRGBA, 4>{red, red, red, red}.data());
  ClipHolderByLines(square, lines, 2, pieces);
  double area = 0;
  for (int32_t i = 0; i + 2 < pieces.GetCount(); i += 3) {
    area += 0.5 * std::fabs((pieces.GetPosition(i + 1) - pieces.GetPosition(i))
                                .Cross(pieces.GetPosition(i + 2) - pieces.GetPosition(i)));
  }
  EXPECT_NEAR(area, 25.0, 1e-9);
}

TEST(PolylineCurve, CollinearControlPointsFlattenToTheirEnds) {
  const TPointD line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  TCurvePoints result;
  const TCurveContinuation skip{true, nullptr};
  DrawPolyBezier(line, nullptr, 4, nullptr, &skip, &result);
  ASSERT_EQ(result.count, 2);
  EXPECT_EQ(result.points[1], TPointD(30, 0));
  EXPECT_DOUBLE_EQ(result.totalLength, 30.0);
  // Two pieces sharing their end point do not repeat it.
  const TPointD chain[7] = {{0, 0}, {10, 0}, {20, 0}, {50, 0}, {60, 0}, {80, 0}, {100, 0}};
  DrawPolyBezier(chain, nullptr, 7, nullptr, &skip, &result);
  EXPECT_EQ(result.count, 3);
  // A real curve flattens into points that stay on it.
  const TPointD arc[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  DrawPolyBezier(arc, nullptr, 4, nullptr, &skip, &result);
  EXPECT_GT(result.count, 8);
  // With control heights 0, 100, 100, 0 the curve peaks at its middle: 3/8 * 100 + 3/8 * 100 = 75.
  for (const TPointD& p : result.points) EXPECT_TRUE(p.y >= 0 && p.y <= 75.0 + 1e-9) << p.y;
}

TEST(PolylineCurve, WidthGradientAlongTheLength) {
  const TPointD chain[7] = {{0, 0}, {10, 0}, {20, 0}, {50, 0}, {60, 0}, {80, 0}, {100, 0}};
  TGradientStop stops[2];
  stops[0].position = 0.0;
  stops[0].kind = GradientWidth;
  stops[0].value.width = 2.0;
  stops[1].position = 1.0;
  stops[1].kind = GradientWidth;
  stops[1].value.width = 10.0;
  // Stop positions are fractions of the whole length. The shared point lies at 50 of 100, so its
  // width is 2 + (10 - 2) * 0.5 = 6.
  const TGradient gradient{stops, 2, 0};
  TCurvePoints result;
  const TCurveContinuation skip{true, nullptr};
  DrawPolyBezier(chain, &gradient, 7, nullptr, &skip, &result);
  ASSERT_EQ(result.count, 3);
  EXPECT_DOUBLE_EQ(result.widths[0], 2.0);
  EXPECT_DOUBLE_EQ(result.widths[1], 6.0);
  EXPECT_DOUBLE_EQ(result.widths[2], 10.0);
  // Colours untouched without colour stops.
  EXPECT_EQ(result.colours[1], TColorRGBA(0, 0, 0, 1));
}

TEST(PolylineCurve, SimpleGradientGivesEveryPointItsColourAndWidth) {
  TGradientStop stops[2];
  stops[0].kind = GradientColor;
  stops[0].value.rgba[0] = 1;
  stops[0].value.rgba[3] = 1;
  stops[1].kind = GradientWidth;
  stops[1].value.width = 3.0;
  TColorRGBA colours[3];
  double widths[3] = {1, 1, 1};
  const double lengths[3] = {0, 5, 5};
  // A null gradient must leave the arrays as they were, so the widths keep their 1.
  ApplyGradient(nullptr, colours, widths, lengths, 3, 10);
  EXPECT_EQ(widths[1], 1.0);
  // With one stop of each kind there is nothing to interpolate, so all points get the same values,
  // including the two that share length 5.
  const TGradient gradient{stops, 2, 0};
  ApplyGradient(&gradient, colours, widths, lengths, 3, 10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(colours[i], TColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(widths[i], 3.0);
  }
  // Drawing it collects geometry with that colour.
  TCollecting c;
  TCurveOptions curveOptions{&c.options};
  const TPointD arc[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  DrawPolyBezierSimple(arc, TColorRGBA(1, 0, 0, 1), 3.0, 4, &curveOptions);
  ASSERT_GT(c.holder.GetCount(), 0);
  // The mask drops the alpha byte, which varies between core and fade. What is left is full red in
  // the lowest byte, with green and blue zero.
  for (int32_t i = 0; i < c.holder.GetCount(); ++i) EXPECT_EQ(c.holder.GetColorWord(i) & 0xFFFFFF, 0xFFu);
}

TEST(PolylineRobustness, DegenerateInputGivesFiniteVertices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Repeated points, NaN and infinite coordinates, a line folded onto itself and segments around
  // 1e-12 long: inputs whose direction or length cannot be normalised in the usual way. Eight
  // lines with 3 joints, 4 caps and 6 widths make 576 runs.
  const std::vector<std::vector<TPointD>> cases = {
      {{5, 5}, {5, 5}},
      {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
      {{0, 0}, {10, 0}, {10, 0}, {20, 5}},
      {{0, 0}, {nan, 3}, {10, 10}, {20, 0}},
      {{0, 0}, {inf, 0}, {10, 10}},
      {{nan, nan}, {nan, nan}},
      {{0, 0}, {10, 0}, {0, 0}, {10, 0}},
      {{0, 0}, {1e-12, 0}, {2e-12, 1e-12}},
  };
  for (uint8_t joint : {JointMiter, JointBevel, JointRound}) {
    for (uint8_t cap : {CapButt, CapRound, CapSquare, CapOutset}) {
      for (const auto& points : cases) {
        for (double width : {0.5, 1.0, 3.0, 12.0, nan, -2.0}) {
          const TVertexHolder h = CollectUniform(points, width, joint, cap);
          EXPECT_TRUE(AllFinite(h)) << int(joint) << " " << int(cap) << " " << width;
        }
      }
    }
  }
  // Curves with control points that are not finite end at once.
  const TPointD bad[4] = {{0, 0}, {nan, 1}, {inf, 2}, {3, 3}};
  TCurvePoints result;
  const TCurveContinuation skip{true, nullptr};
  DrawPolyBezier(bad, nullptr, 4, nullptr, &skip, &result);
  EXPECT_LE(result.count, 4);
}

// Random polylines: every vertex lies within half the width, the fade and
// one pixel of the polyline (the joints push fade corners one pixel along
// the segments), and is finite.
TEST(PolylineProperty, VerticesStayNearTheLine) {
  // The fixed seed makes a failure repeatable, and the polyline number in the message identifies
  // the case. The distributions are not specified bit for bit, so another standard library may
  // draw other lines from the same seed.
  std::mt19937 random(20240601);
  std::uniform_real_distribution<double> coordinate(0.0, 400.0);
  std::uniform_real_distribution<double> widthOf(0.2, 16.0);
  std::uniform_int_distribution<int> pointsOf(2, 9);
  int failures = 0;
  for (int n = 0; n < 3000 && failures < 5; ++n) {
    std::vector<TPointD> line(pointsOf(random));
    for (TPointD& p : line) p = {coordinate(random), coordinate(random)};
    const double w = widthOf(random);
    // The two parities walk through all four pairs of joint and cap every four polylines.
    const uint8_t joint = n % 2 == 0 ? JointBevel : JointRound;
    const uint8_t cap = (n / 2) % 2 == 0 ? CapRound : CapButt;
    double t = 1, R = 0;
    WidthToCoreAndFade(w, t, R);
    // For width 6 the bound is 3 + 1.08 + 1 = 5.08, and the last term absorbs rounding.
    const double bound = w / 2 + R + 1 + 1e-4;
    const TVertexHolder h = CollectUniform(line, w, joint, cap);
    for (int32_t i = 0; i < h.GetCount(); ++i) {
      const TPointD p = h.GetPosition(i);
      const double d = DistanceToPolyline(p, line);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || d > bound) {
        ++failures;
        ADD_FAILURE() << "polyline " << n << " width " << w << " joint " << int(joint) << " cap "
                      << int(cap) << ": vertex " << i << " (" << p.x << ", " << p.y
                      << ") lies " << d << " away, bound " << bound;
        // One report per polyline is enough; together with the limit of five failures in the loop
        // this keeps a broken tessellator from flooding the output.
        break;
      }
    }
  }
}

}  // namespace
