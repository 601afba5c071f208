// Single-precision vectors and matrices for 2D affine (3x3) and 3D and
// projection (4x4) transforms, plus two packed-colour helpers.
//
// Matrices are stored column by column: row i, column j is m[n*j + i].
// A * B applies A first and B second:
//   (A * B).Transform(q) == B.Transform(A.Transform(q))
// so Scaling * Rotation * Translation scales, then rotates, then translates.
// Angles are in radians.
#pragma once

#include <cstdint>

struct TMatrix3;
struct TMatrix4;

struct TVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr TVector3() = default;
  constexpr TVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  static float Dot(const TVector3& a, const TVector3& b);
  static TVector3 Cross(const TVector3& a, const TVector3& b);
  // a scaled by (a . b) / |a|^2: the part of b along a, written in a's length.
  static TVector3 Project(const TVector3& a, const TVector3& b);

  float Length() const;
  // Divides by the length in place and returns the length. A zero vector
  // becomes NaN; callers guard against it.
  float Normalize();

  // In place, by an angle.
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);

  // In place by the rows of m (the transposed transform); see operator*=.
  void TransformTransposed(const TMatrix3& m);

  TVector3 operator+(const TVector3& o) const { return TVector3(x + o.x, y + o.y, z + o.z); }
  TVector3 operator-(const TVector3& o) const { return TVector3(x - o.x, y - o.y, z - o.z); }
  TVector3& operator+=(const TVector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  TVector3& operator-=(const TVector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  TVector3 operator*(float f) const { return TVector3(x * f, y * f, z * f); }
  TVector3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  TVector3 operator/(float f) const { return TVector3(x / f, y / f, z / f); }
  TVector3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
  // Dot product.
  float operator*(const TVector3& o) const { return Dot(*this, o); }
  // Cross product.
  TVector3 operator^(const TVector3& o) const { return Cross(*this, o); }
  // Applies the transposed matrix (rows, not columns): differs from
  // q = q * m unless m is symmetric.
  TVector3& operator*=(const TMatrix3& m) { TransformTransposed(m); return *this; }
  bool operator==(const TVector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const TVector3& o) const { return !(*this == o); }
};

inline TVector3 operator*(float f, const TVector3& v) { return v * f; }

struct TVector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr TVector4() = default;
  constexpr TVector4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

  bool operator==(const TVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const TVector4& o) const { return !(*this == o); }
};

struct TMatrix3 {
  // Identity by default.
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  constexpr TMatrix3() = default;
  constexpr TMatrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                     float m8)
      : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

  void SetIdentity();
  static TMatrix3 RotationX(float angle);
  static TMatrix3 RotationY(float angle);
  static TMatrix3 RotationZ(float angle);
  static TMatrix3 Scaling(float sx, float sy);
  static TMatrix3 Translation(float tx, float ty);

  static TMatrix3 Multiply(const TMatrix3& a, const TMatrix3& b);
  TVector3 Transform(const TVector3& q) const;
  // Embeds the 2D affine transform: it acts on x and y, z passes through.
  TMatrix4 ToMatrix4() const;

  // In place. A singular matrix yields infinite or NaN elements.
  void Invert();
  void Transpose();

  TMatrix3 operator*(const TMatrix3& o) const { return Multiply(*this, o); }
  TMatrix3& operator*=(const TMatrix3& o) { return *this = Multiply(*this, o); }
  TMatrix3 operator+(const TMatrix3& o) const;
  TMatrix3 operator-(const TMatrix3& o) const;
  TMatrix3& operator+=(const TMatrix3& o);
  TMatrix3& operator-=(const TMatrix3& o);
  TMatrix3 operator*(float f) const;
  TMatrix3& operator*=(float f);
  bool operator==(const TMatrix3& o) const;
  bool operator!=(const TMatrix3& o) const { return !(*this == o); }
};

inline TMatrix3 operator*(float f, const TMatrix3& a) { return a * f; }
// q * M is M.Transform(q).
inline TVector3 operator*(const TVector3& q, const TMatrix3& a) { return a.Transform(q); }

struct TMatrix4 {
  // Identity by default.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  constexpr TMatrix4() = default;

  void SetIdentity();
  static TMatrix4 RotationX(float angle);
  static TMatrix4 RotationY(float angle);
  static TMatrix4 RotationZ(float angle);
  static TMatrix4 Scaling(float sx, float sy, float sz);
  static TMatrix4 Translation(float tx, float ty, float tz);
  // The right-handed view from eye towards target with up roughly up: the
  // rows are the side, the corrected up and the backward direction, then the
  // eye moved to the origin (column-major like every matrix here).
  static void LookAt(TMatrix4& out, const TVector3& eye, const TVector3& target, const TVector3& up);
  // e is the eye distance; w and h the size of the view at the near plane.
  static TMatrix4 Perspective(float nearZ, float farZ, float e);
  static TMatrix4 PerspectiveSize(float nearZ, float farZ, float w, float h);
  // Maps a world vector to its components along right, up and the unit
  // forward vector f; u is made orthogonal to f and normalised first.
  static TMatrix4 FromDirection(const TVector3& f, const TVector3& u);
  // Forward from the angles a (around z) and b (from the z axis).
  static TMatrix4 FromAngles(float a, float b, const TVector3& u);

  static TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b);
  void Transpose();

  TMatrix4 operator*(const TMatrix4& o) const { return Multiply(*this, o); }
  TMatrix4& operator*=(const TMatrix4& o) { return *this = Multiply(*this, o); }
  TVector4 operator*(const TVector4& q) const;
  TMatrix4 operator+(const TMatrix4& o) const;
  TMatrix4 operator-(const TMatrix4& o) const;
  TMatrix4& operator+=(const TMatrix4& o);
  TMatrix4& operator-=(const TMatrix4& o);
  TMatrix4 operator*(float f) const;
  TMatrix4& operator*=(float f);
  bool operator==(const TMatrix4& o) const;
  bool operator!=(const TMatrix4& o) const { return !(*this == o); }
};

inline TMatrix4 operator*(float f, const TMatrix4& a) { return a * f; }

// Packed colours: one 8-bit channel in each byte.
// Per channel (a * b) / 255, integer division.
uint32_t MultiplyColors(uint32_t a, uint32_t b);
// Channels of bits 0-23: trunc(b * (1 - t) + a * t), so t = 0 gives b and
// t = 1 gives a; bits 24-31 are 0. A t outside [0, 1] is clamped per
// channel to 0..255 so one channel cannot spill into the next.
uint32_t BlendColors(uint32_t a, uint32_t b, float t);
