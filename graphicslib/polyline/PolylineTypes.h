// Value types of the polyline tessellator: a point in double precision and an
// RGBA colour of four floats (0..1). All tessellation geometry is computed in
// doubles; coordinates become floats only when a vertex is stored.
#pragma once

#include <cmath>

struct TPointD {
  double x = 0.0;
  double y = 0.0;

  constexpr TPointD() = default;
  constexpr TPointD(double px, double py) : x(px), y(py) {}

  constexpr TPointD operator+(const TPointD& o) const { return {x + o.x, y + o.y}; }
  constexpr TPointD operator-(const TPointD& o) const { return {x - o.x, y - o.y}; }
  constexpr TPointD operator-() const { return {-x, -y}; }
  constexpr TPointD operator*(double f) const { return {x * f, y * f}; }
  constexpr TPointD& operator+=(const TPointD& o) { x += o.x; y += o.y; return *this; }
  constexpr TPointD& operator-=(const TPointD& o) { x -= o.x; y -= o.y; return *this; }
  constexpr TPointD& operator*=(double f) { x *= f; y *= f; return *this; }
  constexpr bool operator==(const TPointD& o) const { return x == o.x && y == o.y; }
  constexpr bool IsZero() const { return x == 0.0 && y == 0.0; }

  double Length() const { return std::sqrt(x * x + y * y); }
  constexpr double Dot(const TPointD& o) const { return x * o.x + y * o.y; }
  constexpr double Cross(const TPointD& o) const { return x * o.y - y * o.x; }
  // The left normal (-y, x).
  constexpr TPointD Normal() const { return {-y, x}; }
  // Divided by its length when that is above 1e-11; shorter vectors are
  // returned as they are (never NaN).
  TPointD Normalized() const {
    const double len = Length();
    return len > 1e-11 ? TPointD(x / len, y / len) : *this;
  }
};

inline constexpr TPointD operator*(double f, const TPointD& p) { return p * f; }

struct TColorRGBA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr TColorRGBA() = default;
  constexpr TColorRGBA(float cr, float cg, float cb, float ca) : r(cr), g(cg), b(cb), a(ca) {}
  constexpr bool operator==(const TColorRGBA& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
};
