/*
 * Pins down the conventions of the vector, matrix and color code with small inputs whose results
 * can be worked out by hand. The main one is order: in a product of matrices the left operand is
 * applied first, for 3x3 and 4x4 alike, and translations sit in the last elements of the array.
 * Exact comparison is used where the arithmetic is exact, and a tolerance where rotations or
 * divisions round. Some results look inconsistent, such as the turning direction of in-place
 * rotations, and are fixed here so that callers can rely on them.
 */
#include "foundation/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is needed because kPi is rounded, so a quarter turn leaves tiny values where zeros
// belong.
void ExpectNear(const TVector3& actual, const TVector3& expected, float eps = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

TEST(VectorMathMatrix3, ProductAppliesLeftOperandFirst) {
  const TMatrix3 t = TMatrix3::Translation(1, 0);
  const TMatrix3 s = TMatrix3::Scaling(2, 2);
  // Moving first gives x = 1 + 1 = 2, then doubling gives 4. In the other order x = 1 * 2 = 2,
  // then 2 + 1 = 3.
  EXPECT_EQ((t * s).Transform(TVector3(1, 0, 1)), TVector3(4, 0, 1));
  EXPECT_EQ((s * t).Transform(TVector3(1, 0, 1)), TVector3(3, 0, 1));
  EXPECT_EQ(TVector3(1, 0, 1) * (s * t), TVector3(3, 0, 1));

  TMatrix3 a = t;
  a *= s;
  EXPECT_EQ(a, t * s);
  EXPECT_EQ(TMatrix3::Multiply(t, s), t * s);
}

TEST(VectorMathMatrix3, ProductMatchesTheElementFormula) {
  TMatrix3 a, b;
  for (int i = 0; i < 9; ++i) {
    a.m[i] = static_cast<float>(i + 1);
    // Fills b with -5, -3, up to 11. Small whole numbers keep each sum exact in float, so the
    // results can be compared with EXPECT_EQ.
    b.m[i] = static_cast<float>(2 * i - 5);
  }
  const TMatrix3 r = a * b;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.m[3 * j + k] * b.m[3 * k + i];
      EXPECT_EQ(r.m[3 * j + i], sum) << i << "," << j;
    }
  }
  // Column-major B times A, so composition equals applying A then B.
  const TVector3 q(1, -2, 3);
  ExpectNear(r.Transform(q), b.Transform(a.Transform(q)));
}

TEST(VectorMathMatrix3, RotationsMoveTheExpectedAxis) {
  // Each positive quarter turn carries one axis to the next: x to y, y to z, z to x.
  ExpectNear(TMatrix3::RotationZ(kPi / 2).Transform(TVector3(1, 0, 1)), TVector3(0, 1, 1));
  ExpectNear(TMatrix3::RotationX(kPi / 2).Transform(TVector3(0, 1, 0)), TVector3(0, 0, 1));
  ExpectNear(TMatrix3::RotationY(kPi / 2).Transform(TVector3(0, 0, 1)), TVector3(1, 0, 0));
}

TEST(VectorMathMatrix3, InvertAndTranspose) {
  TMatrix3 m = TMatrix3::Translation(5, 7);
  m.Invert();
  EXPECT_EQ(m, TMatrix3::Translation(-5, -7));

  // The determinant is 25, so the inverse holds fractions that float cannot store exactly; hence
  // the tolerance below.
  const TMatrix3 general(2, 1, 0, 0, 3, 1, 1, 0, 4);
  TMatrix3 inv = general;
  inv.Invert();
  const TMatrix3 id = general * inv;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(id.m[i], TMatrix3().m[i], 1e-6f) << i;

  // The second row is twice the first, so the determinant is 0. The result shows this only through
  // elements that are not finite.
  TMatrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
  singular.Invert();
  EXPECT_FALSE(std::isfinite(singular.m[0]));

  TMatrix3 t(0, 1, 2, 3, 4, 5, 6, 7, 8);
  t.Transpose();
  EXPECT_EQ(t, TMatrix3(0, 3, 6, 1, 4, 7, 2, 5, 8));
}

TEST(VectorMathMatrix3, TransposedTransformUsesRows) {
  const TMatrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  TVector3 q(1, 1, 0);
  q *= m;
  // Here each result is a row sum: 1+2, 4+5, 7+8. The product q * m below takes columns instead:
  // 1+4, 2+5, 3+6. So q *= m is not short for q = q * m.
  EXPECT_EQ(q, TVector3(3, 9, 15));
  EXPECT_EQ(TVector3(1, 1, 0) * m, TVector3(5, 7, 9));
}

TEST(VectorMathMatrix3, ToMatrix4KeepsTheAffinePart) {
  const TMatrix4 m = TMatrix3::Translation(3, 4).ToMatrix4();
  EXPECT_EQ(m.m[12], 3);
  EXPECT_EQ(m.m[13], 4);
  EXPECT_EQ(m.m[10], 1);
  EXPECT_EQ(m.m[15], 1);
  // The translation adds 3 to x and 4 to y, while z = 9 passes through because m[10] is 1.
  EXPECT_EQ(m * TVector4(1, 1, 9, 1), TVector4(4, 5, 9, 1));
}

TEST(VectorMathMatrix3, ElementWiseOperatorsAndNaN) {
  const TMatrix3 a = TMatrix3::Scaling(2, 3);
  EXPECT_EQ(a + a, a * 2.0f);
  EXPECT_EQ(2.0f * a, a * 2.0f);
  EXPECT_EQ(a - a, TMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
  TMatrix3 n = a;
  n.m[4] = std::nanf("");
  // NaN differs from itself, so the comparison must go by float value; comparing raw bytes would
  // call these equal.
  EXPECT_FALSE(n == n);
}

TEST(VectorMathMatrix4, BuildersAndProduct) {
  const TMatrix4 t = TMatrix4::Translation(1, 2, 3);
  const TMatrix4 s = TMatrix4::Scaling(2, 2, 2);
  // Translation first: (1+1)*2 = 4, (1+2)*2 = 6, (1+3)*2 = 8. Scaling first: 2+1 = 3, 2+2 = 4, 2+3
  // = 5.
  EXPECT_EQ((t * s) * TVector4(1, 1, 1, 1), TVector4(4, 6, 8, 1));
  EXPECT_EQ((s * t) * TVector4(1, 1, 1, 1), TVector4(3, 4, 5, 1));

  const TVector4 r = TMatrix4::RotationZ(kPi / 2) * TVector4(1, 0, 0, 1);
  EXPECT_NEAR(r.x, 0, 1e-6f);
  EXPECT_NEAR(r.y, 1, 1e-6f);

  TMatrix4 tr = t;
  tr.Transpose();
  // Transposing moves the translation from elements 12 to 14 to elements 3, 7 and 11.
  EXPECT_EQ(tr.m[3], 1);
  EXPECT_EQ(tr.m[7], 2);
  EXPECT_EQ(tr.m[11], 3);
  EXPECT_EQ(tr.m[12], 0);
}

TEST(VectorMathMatrix4, Perspective) {
  const TMatrix4 p = TMatrix4::Perspective(1, 11, 2);
  EXPECT_EQ(p.m[0], 0.5f);
  EXPECT_EQ(p.m[5], 0.5f);
  // With near 1 and far 11 this is 11 / (11 - 1) = 1.1, and m[14] is the same value times -1.
  EXPECT_EQ(p.m[10], 1.1f);
  EXPECT_EQ(p.m[11], 1);
  EXPECT_EQ(p.m[14], -1.1f);
  EXPECT_EQ(p.m[15], 0);
  // A point on the far plane ends at depth 1 after the divide by w.
  const TVector4 far = p * TVector4(0, 0, 11, 1);
  // z = 11 * 1.1 - 1.1 = 11 and w = 11, so the depth is 1. A point at z = 1 would get 1.1 - 1.1 =
  // 0.
  EXPECT_NEAR(far.z / far.w, 1.0f, 1e-6f);

  const TMatrix4 ps = TMatrix4::PerspectiveSize(1, 11, 4, 8);
  // Twice the near distance over the size: 2 * 1 / 4 = 0.5 and 2 * 1 / 8 = 0.25.
  EXPECT_EQ(ps.m[0], 0.5f);
  EXPECT_EQ(ps.m[5], 0.25f);
}

TEST(VectorMathMatrix4, FromDirectionBuildsAnOrthonormalBasis) {
  // The up vector is neither of unit length nor at right angles to forward, so the builder has to
  // correct it to (0, 1, 0).
  const TMatrix4 m = TMatrix4::FromDirection(TVector3(0, 0, 1), TVector3(0, 2, 0.5f));
  const TVector4 f = m * TVector4(0, 0, 1, 0);
  EXPECT_EQ(f, TVector4(0, 0, 1, 0));
  const TVector4 up = m * TVector4(0, 1, 0, 0);
  EXPECT_NEAR(up.y, 1, 1e-6f);
  // right = up x forward = (1, 0, 0)
  const TVector4 right = m * TVector4(1, 0, 0, 0);
  EXPECT_NEAR(right.x, 1, 1e-6f);
  EXPECT_EQ(m.m[15], 1);

  const TMatrix4 a = TMatrix4::FromAngles(0, 0, TVector3(0, 1, 0));
  EXPECT_NEAR(a.m[10], 1, 1e-6f);
}

TEST(VectorMathVector3, Products) {
  const TVector3 a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(TVector3::Dot(a, b), 32);
  EXPECT_EQ(a * b, 32);
  EXPECT_EQ(TVector3::Cross(a, b), TVector3(-3, 6, -3));
  EXPECT_EQ(a ^ b, TVector3(-3, 6, -3));
  // The second vector is projected onto the first: 6 / 4 * (2, 0, 0) = (3, 0, 0). With the
  // arguments swapped the result would lie along (3, 4, 0).
  EXPECT_EQ(TVector3::Project(TVector3(2, 0, 0), TVector3(3, 4, 0)), TVector3(3, 0, 0));
  EXPECT_EQ(a * 2.0f, TVector3(2, 4, 6));
  EXPECT_EQ(2.0f * a, TVector3(2, 4, 6));
  EXPECT_EQ(b / 2.0f, TVector3(2, 2.5f, 3));
  TVector3 c = a;
  c += b;
  c -= TVector3(1, 1, 1);
  c /= 2;
  EXPECT_EQ(c, TVector3(2, 3, 4));
}

TEST(VectorMathVector3, NormalizeReturnsTheLength) {
  TVector3 v(3, 0, 4);
  EXPECT_EQ(v.Length(), 5);
  // Normalize returns the length from before the scaling, so callers need no separate Length call.
  EXPECT_EQ(v.Normalize(), 5);
  EXPECT_EQ(v, TVector3(0.6f, 0, 0.8f));
}

TEST(VectorMathVector3, RotationsInPlace) {
  TVector3 z(1, 0, 0);
  z.RotateZ(kPi / 2);
  ExpectNear(z, TVector3(0, 1, 0));
  TVector3 x(0, 1, 0);
  x.RotateX(kPi / 2);
  // RotateX and RotateY turn the opposite way from the matrices: RotationX takes y to +z, this
  // takes it to -z. RotateZ agrees with RotationZ, so the two forms cannot be swapped freely.
  ExpectNear(x, TVector3(0, 0, -1));
  TVector3 y(1, 0, 0);
  y.RotateY(kPi / 2);
  ExpectNear(y, TVector3(0, 0, 1));
}

TEST(VectorMathColors, MultiplyAndBlend) {
  EXPECT_EQ(MultiplyColors(0xFFFFFFFFu, 0x80808080u), 0x80808080u);
  // Channel by channel, with 0xFF acting as one: 0x80 stays, 0x40 times 0 is 0, 0x20 * 0x80 / 0xFF
  // = 16.06 gives 0x10, and 0x10 stays.
  EXPECT_EQ(MultiplyColors(0x80402010u, 0xFF0080FFu), 0x80001010u);
  // 255 * 0.5 = 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(BlendColors(0x000000FFu, 0x00000000u, 0.5f), 0x0000007Fu);
  EXPECT_EQ(BlendColors(0xFF112233u, 0x00445566u, 0.0f), 0x00445566u);
  // Weight 1 selects the first color and weight 0 the second, but the top byte comes out 0
  // although the first color has 0xFF there.
  EXPECT_EQ(BlendColors(0xFF112233u, 0x00445566u, 1.0f), 0x00112233u);
  // Outside [0, 1] each channel saturates instead of spilling over.
  EXPECT_EQ(BlendColors(0x00FF00FFu, 0x00000000u, 2.0f), 0x00FF00FFu);
  EXPECT_EQ(BlendColors(0x00FF00FFu, 0x00000000u, -1.0f), 0x00000000u);
  // A NaN weight must end as 0 in each channel; converting NaN straight to an integer is undefined
  // in C++.
  EXPECT_EQ(BlendColors(0x00FFFFFFu, 0x00000000u, std::nanf("")), 0u);
}

}  // namespace

TEST(VectorMath, LookAtTurnsAndMovesTheEyeToTheOrigin) {
  TMatrix4 view;
  // From (0, 0, 5) towards the origin with y up: no turn, the eye moves by -5 in z.
  TMatrix4::LookAt(view, TVector3(0, 0, 5), TVector3(0, 0, 0), TVector3(0, 1, 0));
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view.m[i] + 0.0f, expected[i]) << i;
  // From above (the shadow light): forward is -y, the rows are side, up, back.
  TMatrix4::LookAt(view, TVector3(0, 4, 0), TVector3(0, 0, 0), TVector3(0, 0, 1));
  // side = forward x up = (-1, 0, 0), up = side x forward = (0, 0, 1).
  EXPECT_FLOAT_EQ(view.m[0], -1.0f);
  // Rows lie across the array in steps of four: up = (0, 0, 1) puts its 1 at m[9], and back = (0,
  // 1, 0) puts its 1 at m[6]. m[14] is minus back times eye, so -4.
  EXPECT_FLOAT_EQ(view.m[9], 1.0f);
  EXPECT_FLOAT_EQ(view.m[6], 1.0f);
  EXPECT_FLOAT_EQ(view.m[14], -4.0f);
}
