// Integer geometry in pixels: points, sizes, rectangles, a four-byte colour
// and an owning list of polygons, with the split of stored point lists into
// polygons, their bounds and the point-in-polygon tests that the scene and
// the way system share. Plain value types, copied everywhere; free functions
// without state.
//
// Integer sums wrap as 32-bit values (they are computed in unsigned
// arithmetic so that an overflow is defined). Float results are truncated
// toward zero when stored back into an int32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pel_geometry {
// Wrapping 32-bit arithmetic.
constexpr int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Truncation toward zero; NaN and values outside the int32 range give
// INT32_MIN, the value the x86 conversion instruction produces.
int32_t TruncToInt32(float value);
// Truncation toward zero, saturated at the ends of the int32 range; NaN
// gives 0. For numbers from outside (scripts, data files).
int32_t SaturateToInt32(double value);
}  // namespace pel_geometry

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr TPoint() = default;
  constexpr TPoint(int32_t px, int32_t py) : x(px), y(py) {}

  int32_t GetX() const { return x; }
  int32_t GetY() const { return y; }
  void Set(int32_t px, int32_t py) { x = px; y = py; }

  bool Equals(const TPoint& o) const { return x == o.x && y == o.y; }
  bool NotEquals(const TPoint& o) const { return x != o.x || y != o.y; }
  TPoint Subtract(const TPoint& o) const {
    return TPoint(pel_geometry::Sub(x, o.x), pel_geometry::Sub(y, o.y));
  }
  TPoint& Offset(const TPoint& o) {
    x = pel_geometry::Add(x, o.x);
    y = pel_geometry::Add(y, o.y);
    return *this;
  }

  bool operator==(const TPoint& o) const { return Equals(o); }
  bool operator!=(const TPoint& o) const { return NotEquals(o); }
  TPoint operator+(const TPoint& o) const {
    return TPoint(pel_geometry::Add(x, o.x), pel_geometry::Add(y, o.y));
  }
  TPoint operator-(const TPoint& o) const { return Subtract(o); }
  TPoint operator-() const { return TPoint(pel_geometry::Sub(0, x), pel_geometry::Sub(0, y)); }
  TPoint operator*(float f) const;
  TPoint operator/(float f) const;
  TPoint& operator+=(const TPoint& o) { return Offset(o); }
  TPoint& operator-=(const TPoint& o) {
    x = pel_geometry::Sub(x, o.x);
    y = pel_geometry::Sub(y, o.y);
    return *this;
  }
  TPoint& operator+=(float f);
  TPoint& operator-=(float f);
};

struct TSize {
  int32_t width = 0;
  int32_t height = 0;

  constexpr TSize() = default;
  constexpr TSize(int32_t w, int32_t h) : width(w), height(h) {}

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  void Set(int32_t w, int32_t h) { width = w; height = h; }

  bool operator==(const TSize& o) const { return width == o.width && height == o.height; }
  bool operator!=(const TSize& o) const { return !(*this == o); }
};

// Covers columns x .. x + width - 1 and rows y .. y + height - 1. Nothing is
// normalised: width and height may be zero or negative.
struct TRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  constexpr TRect() = default;
  constexpr TRect(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}
  constexpr TRect(const TPoint& p, const TSize& s) : x(p.x), y(p.y), width(s.width), height(s.height) {}

  int32_t GetX() const { return x; }
  int32_t GetY() const { return y; }
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  int32_t GetRight() const { return pel_geometry::Sub(pel_geometry::Add(x, width), 1); }
  int32_t GetBottom() const { return pel_geometry::Sub(pel_geometry::Add(y, height), 1); }
  TPoint GetPosition() const { return TPoint(x, y); }
  TSize GetSize() const { return TSize(width, height); }

  void SetX(int32_t v) { x = v; }
  void SetY(int32_t v) { y = v; }
  void SetWidth(int32_t v) { width = v; }
  void SetHeight(int32_t v) { height = v; }
  void SetRight(int32_t r) { width = pel_geometry::Add(pel_geometry::Sub(r, x), 1); }
  void SetBottom(int32_t b) { height = pel_geometry::Add(pel_geometry::Sub(b, y), 1); }
  void SetPosition(const TPoint& p) { x = p.x; y = p.y; }
  void SetSize(const TSize& s) { width = s.width; height = s.height; }

  void Offset(int32_t dx, int32_t dy) {
    x = pel_geometry::Add(x, dx);
    y = pel_geometry::Add(y, dy);
  }
  void Offset(const TPoint& p) { Offset(p.x, p.y); }

  bool IsZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }

  // Inclusive of the column x + width and the row y + height: the hit tests
  // of interfaces, sprites and scroll bars are built on these bounds.
  bool Contains(const TPoint& p) const;
  // Far edges exclusive.
  bool Intersects(const TRect& o) const;
  // Clips this rectangle to o; an empty result keeps the clipped position
  // with width and height 0.
  void Intersect(const TRect& o);
  // True when every gap between the two rectangles is smaller than d:
  // d = 0 needs an overlap, d = 1 lets touching edges count.
  bool IsAdjacent(const TRect& o, int32_t d) const;
  // Bounding rectangle of a and b. Throws std::runtime_error when they are
  // not adjacent within d, or, with strict, when the union is wider or taller
  // than the larger of the two.
  static TRect Combined(const TRect& a, const TRect& b, int32_t d, bool strict);

  bool operator==(const TRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};

struct TColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr TColor() = default;
  constexpr TColor(uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) : r(cr), g(cg), b(cb), a(ca) {}

  void Set(uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) { r = cr; g = cg; b = cb; a = ca; }

  bool operator==(const TColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const TColor& o) const { return !(*this == o); }
};

using TPointList = std::vector<TPoint>;

// An ordered list of heap point lists that it owns. Copies are deep.
class TPolygonList {
 public:
  TPolygonList() = default;
  TPolygonList(const TPolygonList& other);
  TPolygonList& operator=(const TPolygonList& other);
  TPolygonList(TPolygonList&&) noexcept = default;
  TPolygonList& operator=(TPolygonList&&) noexcept = default;
  ~TPolygonList();

  // Takes ownership; a null list is refused with a log line.
  void Push(TPointList* list);
  void Push(std::unique_ptr<TPointList> list);
  void AddCopy(const TPointList& points);
  void Assign(const TPolygonList& other);
  // Deletes every point list; the capacity is kept.
  void Clear();
  // An out-of-range position is refused with a log line.
  void RemoveAt(size_t position);

  bool IsEmpty() const { return mLists.empty(); }
  size_t GetCount() const { return mLists.size(); }
  // Null for an out-of-range position.
  const TPointList* Get(size_t position) const;
  TPointList* Get(size_t position);

 private:
  std::vector<std::unique_ptr<TPointList>> mLists;
};

// Separates polygons inside one stored point list.
inline constexpr TPoint kPolygonSeparator{-10000, -10000};
// Splits at kPolygonSeparator; `out` is cleared first. Leading or repeated
// separators make no empty polygon. False when a polygon has one or two
// points (it stays in the list).
bool SplitPolygonPoints(const TPointList& points, TPolygonList& out);
// {min x, min y, max x - min x + 1, max y - min y + 1}; all zero without points.
TRect GetPolygonsBounds(const TPolygonList& polygons);
// Sorted crossings of the point's row; a point on a crossing is outside.
// Polygons of fewer than 3 points contain nothing.
bool IsPointInPolygon(const TPoint& point, const TPointList& polygon);
// Inside an odd number of the polygons (a polygon inside another cuts a hole).
bool IsPointInPolygons(const TPoint& point, const TPolygonList& polygons);

// Whole degrees 0..359 of a screen vector: 0 right, 90 up, 180 left, 270
// down; (0, 0) gives 270.
int32_t GetDirectionAngle(float dx, float dy);
