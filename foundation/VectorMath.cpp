/*
 * Carries out the arithmetic of the vector and matrix types and of two packed-colour mixes. Both
 * matrix sizes share one product and one equality template. The 4x4 builders other than LookAt
 * start from the identity a default-constructed matrix holds, or from zeros for the projections,
 * and then set single elements. The matrix operators +, - and scaling copy the left operand and
 * hand over to the compound form, so a change there reaches both.
 */
#include "foundation/VectorMath.h"

#include <cmath>
#include <cstring>
#include <utility>

// ---- TVector3 ----

float TVector3::Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TVector3 TVector3::Cross(const TVector3& a, const TVector3& b) {
  return TVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

TVector3 TVector3::Project(const TVector3& a, const TVector3& b) {
  const float len = a.Length();
  return a * (Dot(a, b) / (len * len));
}

float TVector3::Length() const { return std::sqrt(x * x + y * y + z * z); }

float TVector3::Normalize() {
  const float len = Length();
  x /= len;
  y /= len;
  z /= len;
  return len;
}

// Turns the opposite way to TMatrix3::RotationX: a quarter turn takes (0, 1, 0) to (0, 0, -1),
// where that matrix gives (0, 0, 1). Both new values are worked out before either field is stored,
// since each needs the old y and z.
void TVector3::RotateX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float ny = y * c + z * s;
  const float nz = z * c - y * s;
  y = ny;
  z = nz;
}

// Also runs against its matrix: a quarter turn takes (1, 0, 0) to (0, 0, 1), while
// TMatrix3::RotationY gives (0, 0, -1). RotateZ and RotationZ agree.
void TVector3::RotateY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float nx = x * c - z * s;
  const float nz = x * s + z * c;
  x = nx;
  z = nz;
}

void TVector3::RotateZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float nx = x * c - y * s;
  const float ny = x * s + y * c;
  x = nx;
  y = ny;
}

void TVector3::TransformTransposed(const TMatrix3& mat) {
  const float* m = mat.m;
  // The copy is needed because x is overwritten before the lines for y and z read it.
  const TVector3 q = *this;
  x = m[0] * q.x + m[1] * q.y + m[2] * q.z;
  y = m[3] * q.x + m[4] * q.y + m[5] * q.z;
  z = m[6] * q.x + m[7] * q.y + m[8] * q.z;
}

// ---- shared element-wise helpers ----

namespace {

// R[n*j + i] = sum over k of A[n*j + k] * B[n*k + i]: in column-major terms
// the matrix B times A.
template <int N>
void MultiplyElements(const float* a, const float* b, float* r) {
  // r must not overlap a or b, whose elements are still read after the first store. Both Multiply
  // functions pass a local result, which lets operator*= name its own matrix as input.
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      float sum = a[N * j] * b[i];
      for (int k = 1; k < N; ++k) sum += a[N * j + k] * b[N * k + i];
      r[N * j + i] = sum;
    }
  }
}

// N counts elements here (9 or 16), not the side of the matrix. A NaN element makes a matrix
// unequal even to itself.
template <int N>
bool ElementsEqual(const float* a, const float* b) {
  for (int i = 0; i < N; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- TMatrix3 ----

void TMatrix3::SetIdentity() { *this = TMatrix3(); }

TMatrix3 TMatrix3::RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return TMatrix3(1, 0, 0, 0, c, s, 0, -s, c);
}

TMatrix3 TMatrix3::RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return TMatrix3(c, 0, -s, 0, 1, 0, s, 0, c);
}

TMatrix3 TMatrix3::RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return TMatrix3(c, s, 0, -s, c, 0, 0, 0, 1);
}

TMatrix3 TMatrix3::Scaling(float sx, float sy) { return TMatrix3(sx, 0, 0, 0, sy, 0, 0, 0, 1); }

// The offsets sit in the third column and are scaled by q.z: a point (x, y, 1) moves by (tx, ty),
// a direction (x, y, 0) stays as it is.
TMatrix3 TMatrix3::Translation(float tx, float ty) { return TMatrix3(1, 0, 0, 0, 1, 0, tx, ty, 1); }

TMatrix3 TMatrix3::Multiply(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  MultiplyElements<3>(a.m, b.m, r.m);
  return r;
}

TVector3 TMatrix3::Transform(const TVector3& q) const {
  return TVector3(m[0] * q.x + m[3] * q.y + m[6] * q.z, m[1] * q.x + m[4] * q.y + m[7] * q.z,
                  m[2] * q.x + m[5] * q.y + m[8] * q.z);
}

TMatrix4 TMatrix3::ToMatrix4() const {
  TMatrix4 r;
  // The third row and column move to the fourth and a unit z axis is slipped in between, so the
  // translation in m[6] and m[7] ends up in r.m[12] and r.m[13].
  const float e[16] = {m[0], m[1], 0, m[2], m[3], m[4], 0, m[5], 0, 0, 1, 0, m[6], m[7], 0, m[8]};
  for (int i = 0; i < 16; ++i) r.m[i] = e[i];
  return r;
}

void TMatrix3::Invert() {
  const float c0 = m[4] * m[8] - m[5] * m[7];
  const float c3 = m[5] * m[6] - m[3] * m[8];
  const float c6 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c0 + m[1] * c3 + m[2] * c6;
  // The cofactors are laid out transposed, and all nine are finished before m is overwritten.
  // Scaling(2, 4) has c0 = 4 and det = 8, so m[0] becomes 0.5 and m[4] becomes 2 / 8 = 0.25.
  const float adj[9] = {
      c0,
      m[2] * m[7] - m[1] * m[8],
      m[1] * m[5] - m[2] * m[4],
      c3,
      m[0] * m[8] - m[2] * m[6],
      m[2] * m[3] - m[0] * m[5],
      c6,
      m[1] * m[6] - m[0] * m[7],
      m[0] * m[4] - m[1] * m[3],
  };
  for (int i = 0; i < 9; ++i) m[i] = adj[i] / det;
}

void TMatrix3::Transpose() {
  std::swap(m[1], m[3]);
  std::swap(m[2], m[6]);
  std::swap(m[5], m[7]);
}

TMatrix3 TMatrix3::operator+(const TMatrix3& o) const {
  TMatrix3 r = *this;
  return r += o;
}

TMatrix3 TMatrix3::operator-(const TMatrix3& o) const {
  TMatrix3 r = *this;
  return r -= o;
}

TMatrix3& TMatrix3::operator+=(const TMatrix3& o) {
  for (int i = 0; i < 9; ++i) m[i] += o.m[i];
  return *this;
}

TMatrix3& TMatrix3::operator-=(const TMatrix3& o) {
  for (int i = 0; i < 9; ++i) m[i] -= o.m[i];
  return *this;
}

TMatrix3 TMatrix3::operator*(float f) const {
  TMatrix3 r = *this;
  return r *= f;
}

TMatrix3& TMatrix3::operator*=(float f) {
  for (float& e : m) e *= f;
  return *this;
}

bool TMatrix3::operator==(const TMatrix3& o) const { return ElementsEqual<9>(m, o.m); }

// ---- TMatrix4 ----

namespace {
// The projections need m[15] = 0, which the identity default would leave at 1.
TMatrix4 Zero4() {
  TMatrix4 r;
  for (float& e : r.m) e = 0;
  return r;
}
}  // namespace

void TMatrix4::SetIdentity() { *this = TMatrix4(); }

TMatrix4 TMatrix4::RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix4 r;
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = -s;
  r.m[10] = c;
  return r;
}

TMatrix4 TMatrix4::RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix4 r;
  r.m[0] = c;
  r.m[2] = -s;
  r.m[8] = s;
  r.m[10] = c;
  return r;
}

TMatrix4 TMatrix4::RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix4 r;
  r.m[0] = c;
  r.m[1] = s;
  r.m[4] = -s;
  r.m[5] = c;
  return r;
}

TMatrix4 TMatrix4::Scaling(float sx, float sy, float sz) {
  TMatrix4 r;
  r.m[0] = sx;
  r.m[5] = sy;
  r.m[10] = sz;
  return r;
}

TMatrix4 TMatrix4::Translation(float tx, float ty, float tz) {
  TMatrix4 r;
  r.m[12] = tx;
  r.m[13] = ty;
  r.m[14] = tz;
  return r;
}

// m[11] = 1 makes the result's w the input z, so dividing by w maps nearZ to depth 0 and farZ to
// 1. With distances 1 and 2, m[10] = 2 and m[14] = -2: z = 2 gives 2 / 2 = 1. The two distances
// must differ.
TMatrix4 TMatrix4::Perspective(float nearZ, float farZ, float e) {
  TMatrix4 r = Zero4();
  r.m[0] = nearZ / e;
  r.m[5] = nearZ / e;
  r.m[10] = farZ / (farZ - nearZ);
  r.m[11] = 1;
  r.m[14] = -nearZ * farZ / (farZ - nearZ);
  return r;
}

TMatrix4 TMatrix4::PerspectiveSize(float nearZ, float farZ, float w, float h) {
  TMatrix4 r = Zero4();
  r.m[0] = 2 * nearZ / w;
  r.m[5] = 2 * nearZ / h;
  r.m[10] = farZ / (farZ - nearZ);
  r.m[11] = 1;
  r.m[14] = -nearZ * farZ / (farZ - nearZ);
  return r;
}

TMatrix4 TMatrix4::FromDirection(const TVector3& f, const TVector3& u) {
  // Taking out the part along f works only for an f of unit length. A u parallel to f leaves
  // nothing to normalise, and the division yields NaN.
  TVector3 up = u - f * TVector3::Dot(f, u);
  up = up / up.Length();
  const TVector3 right = TVector3::Cross(up, f);
  TMatrix4 r;  // identity: m3, m7, m11, m12, m13, m14 = 0 and m15 = 1
  r.m[0] = right.x;
  r.m[4] = right.y;
  r.m[8] = right.z;
  r.m[1] = up.x;
  r.m[5] = up.y;
  r.m[9] = up.z;
  r.m[2] = f.x;
  r.m[6] = f.y;
  r.m[10] = f.z;
  return r;
}

TMatrix4 TMatrix4::FromAngles(float a, float b, const TVector3& u) {
  // The squares add up to 1, which gives FromDirection the unit f it needs. At b = 0 f is the z
  // axis whatever a is, so u must not lie along z there.
  const TVector3 f(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
  return FromDirection(f, u);
}

TMatrix4 TMatrix4::Multiply(const TMatrix4& a, const TMatrix4& b) {
  TMatrix4 r;
  MultiplyElements<4>(a.m, b.m, r.m);
  return r;
}

void TMatrix4::Transpose() {
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[3], m[12]);
  std::swap(m[6], m[9]);
  std::swap(m[7], m[13]);
  std::swap(m[11], m[14]);
}

// q is a column on the right, yet products still apply left to right: (A * B) * q equals B * (A *
// q), up to rounding.
TVector4 TMatrix4::operator*(const TVector4& q) const {
  return TVector4(m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12] * q.w,
                  m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13] * q.w,
                  m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14] * q.w,
                  m[3] * q.x + m[7] * q.y + m[11] * q.z + m[15] * q.w);
}

TMatrix4 TMatrix4::operator+(const TMatrix4& o) const {
  TMatrix4 r = *this;
  return r += o;
}

TMatrix4 TMatrix4::operator-(const TMatrix4& o) const {
  TMatrix4 r = *this;
  return r -= o;
}

TMatrix4& TMatrix4::operator+=(const TMatrix4& o) {
  for (int i = 0; i < 16; ++i) m[i] += o.m[i];
  return *this;
}

TMatrix4& TMatrix4::operator-=(const TMatrix4& o) {
  for (int i = 0; i < 16; ++i) m[i] -= o.m[i];
  return *this;
}

TMatrix4 TMatrix4::operator*(float f) const {
  TMatrix4 r = *this;
  return r *= f;
}

TMatrix4& TMatrix4::operator*=(float f) {
  for (float& e : m) e *= f;
  return *this;
}

bool TMatrix4::operator==(const TMatrix4& o) const { return ElementsEqual<16>(m, o.m); }

// ---- colours ----

uint32_t MultiplyColors(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    r |= ((ca * cb) / 255) << shift;
  }
  return r;
}

uint32_t BlendColors(uint32_t a, uint32_t b, float t) {
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    const float v = cb * (1 - t) + ca * t;
    // The comparisons also send NaN to 0.
    uint32_t c = 0;
    // Clamped before the cast, as converting a float outside the uint32 range is undefined. For
    // channels 200 and 100, t = 0.25 gives 75 + 50 = 125, and t = 2 gives 300, cut to 255.
    if (v >= 255.0f) c = 255;
    else if (v > 0.0f) c = static_cast<uint32_t>(v);
    r |= c << shift;
  }
  return r;
}

void TMatrix4::LookAt(TMatrix4& out, const TVector3& eye, const TVector3& target, const TVector3& up) {
  auto normalise = [](TVector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned as it is, so an eye equal to the target gives zero axes and no
    // NaN.
    return length > 0.0f ? TVector3(v.x / length, v.y / length, v.z / length) : v;
  };
  auto cross = [](const TVector3& a, const TVector3& b) {
    return TVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  auto dot = [](const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const TVector3 f = normalise(TVector3(target.x - eye.x, target.y - eye.y, target.z - eye.z));
  const TVector3 s = normalise(cross(f, up));
  const TVector3 u = cross(s, f);
  // Points ahead get a negative z, whereas FromDirection puts forward on positive z. An eye at (0,
  // 0, 5) looking at the origin has f = (0, 0, -1), so m[14] is -5, the origin's z in the view.
  const float m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, -dot(s, eye), -dot(u, eye),
                       dot(f, eye), 1};
  std::memcpy(out.m, m, sizeof m);
}
