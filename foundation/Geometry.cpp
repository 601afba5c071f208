/*
 * Integer geometry for points, rectangles and polygons. Scaling and shifting of points runs in
 * float and comes back through TruncToInt32, while rectangle edges are computed with Add and Sub.
 * A flat point list is cut at separator points into a TPolygonList, which owns its point lists and
 * copies them deeply. The bounds and hit tests then walk that list, and IsPointInPolygons combines
 * the single-polygon results by parity.
 */
#include "foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "foundation/Log.h"

using pel_geometry::Add;
using pel_geometry::Sub;
using pel_geometry::TruncToInt32;

// The range test is negated so that NaN fails it too and gives INT32_MIN. The lower bound is the
// next float below -2147483648, which lets that value itself through.
int32_t pel_geometry::TruncToInt32(float value) {
  // Out-of-range float-to-int conversion is undefined in C++; pin the value
  // the hardware gives so results stay the same on every build.
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Clamps to the nearer limit, unlike TruncToInt32: 3e9 gives INT32_MAX here and INT32_MIN there.
// NaN has to be tested first because it fails both comparisons and would reach the cast.
int32_t pel_geometry::SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Truncates toward zero: 5 and -5 times 0.5 give 2 and -2. Coordinates beyond 2^24 may lose their
// low bits in the float.
TPoint TPoint::operator*(float f) const {
  return TPoint(TruncToInt32(static_cast<float>(x) * f), TruncToInt32(static_cast<float>(y) * f));
}

// Dividing by 0 gives infinity or NaN, and both end as INT32_MIN.
TPoint TPoint::operator/(float f) const {
  return TPoint(TruncToInt32(static_cast<float>(x) / f), TruncToInt32(static_cast<float>(y) / f));
}

// Adds the same amount to both coordinates. The sum is made in float, so a large coordinate can
// change even when f is 0.
TPoint& TPoint::operator+=(float f) {
  x = TruncToInt32(static_cast<float>(x) + f);
  y = TruncToInt32(static_cast<float>(y) + f);
  return *this;
}

TPoint& TPoint::operator-=(float f) {
  x = TruncToInt32(static_cast<float>(x) - f);
  y = TruncToInt32(static_cast<float>(y) - f);
  return *this;
}

// The far edges count as inside: x 0 with width 10 contains 10.
bool TRect::Contains(const TPoint& p) const {
  return x <= p.x && p.x <= Add(x, width) && y <= p.y && p.y <= Add(y, height);
}

// Strict comparisons, so rectangles that merely share an edge do not intersect.
bool TRect::Intersects(const TRect& o) const {
  return x < Add(o.x, o.width) && o.x < Add(x, width) && y < Add(o.y, o.height) &&
         o.y < Add(y, height);
}

void TRect::Intersect(const TRect& o) {
  // Both far edges must be taken before x and y are overwritten. For 0 to 10 and 5 to 15 the far
  // edge is 10, x becomes 5 and the width 5.
  const int32_t farX = std::min(Add(x, width), Add(o.x, o.width));
  const int32_t farY = std::min(Add(y, height), Add(o.y, o.height));
  x = std::max(x, o.x);
  y = std::max(y, o.y);
  width = Sub(farX, x);
  height = Sub(farY, y);
  if (width <= 0 || height <= 0) {
    width = 0;
    height = 0;
  }
}

// The gap on both axes must be smaller than d, and an overlap counts as a negative gap. Touching
// rectangles have gap 0 and need d of at least 1.
bool TRect::IsAdjacent(const TRect& o, int32_t d) const {
  return Sub(o.x, Add(x, width)) < d && Sub(x, Add(o.x, o.width)) < d &&
         Sub(o.y, Add(y, height)) < d && Sub(y, Add(o.y, o.height)) < d;
}

TRect TRect::Combined(const TRect& a, const TRect& b, int32_t d, bool strict) {
  if (!a.IsAdjacent(b, d)) {
    throw std::runtime_error(
        "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
  }
  TRect r;
  r.x = std::min(a.x, b.x);
  r.y = std::min(a.y, b.y);
  r.width = Sub(std::max(Add(a.x, a.width), Add(b.x, b.width)), r.x);
  r.height = Sub(std::max(Add(a.y, a.height), Add(b.y, b.height)), r.y);
  // Strict demands that on each axis one rectangle spans the other. Widths of 10 at x 0 and 5
  // would give 15 and throw.
  if (strict && (r.width > std::max(a.width, b.width) || r.height > std::max(a.height, b.height))) {
    throw std::runtime_error("combined(a,b): strict combination not available");
  }
  return r;
}

TPolygonList::TPolygonList(const TPolygonList& other) { Assign(other); }

TPolygonList& TPolygonList::operator=(const TPolygonList& other) {
  Assign(other);
  return *this;
}

TPolygonList::~TPolygonList() { Clear(); }

// Takes ownership, so the list must come from new and the caller must not delete it.
void TPolygonList::Push(TPointList* list) { Push(std::unique_ptr<TPointList>(list)); }

// Refusing null here lets the loops over the lists dereference entries without a test.
void TPolygonList::Push(std::unique_ptr<TPointList> list) {
  if (!list) {
    PEL_LOG_ERROR(u"TPolygonList::Push: null point list ignored");
    return;
  }
  mLists.push_back(std::move(list));
}

void TPolygonList::AddCopy(const TPointList& points) {
  mLists.push_back(std::make_unique<TPointList>(points));
}

void TPolygonList::Assign(const TPolygonList& other) {
  // Clearing first would destroy the source of a self-assignment.
  if (&other == this) return;
  Clear();
  for (const auto& list : other.mLists) AddCopy(*list);
}

void TPolygonList::Clear() { mLists.clear(); }

void TPolygonList::RemoveAt(size_t position) {
  if (position >= mLists.size()) {
    PEL_LOG_ERROR(u"TPolygonList::RemoveAt: position %d out of range (count %d)",
                  static_cast<int>(position), static_cast<int>(mLists.size()));
    return;
  }
  mLists.erase(mLists.begin() + static_cast<std::ptrdiff_t>(position));
}

// The list keeps ownership. The pointer survives later pushes, since the point lists are held
// separately, but not removal of its entry.
const TPointList* TPolygonList::Get(size_t position) const {
  return position < mLists.size() ? mLists[position].get() : nullptr;
}

TPointList* TPolygonList::Get(size_t position) {
  return position < mLists.size() ? mLists[position].get() : nullptr;
}

// Leading, trailing or repeated separators create no empty polygons. A polygon of 1 or 2 points is
// kept but makes the result false. The points must not belong to a list inside out, which is
// cleared first.
bool SplitPolygonPoints(const TPointList& points, TPolygonList& out) {
  out.Clear();
  bool regular = true;
  TPointList* current = nullptr;
  auto finish = [&] {
    if (current && (current->size() == 1 || current->size() == 2)) regular = false;
    current = nullptr;
  };
  for (const TPoint& p : points) {
    if (p == kPolygonSeparator) {
      finish();
      continue;
    }
    if (!current) {
      out.Push(std::make_unique<TPointList>());
      current = out.Get(out.GetCount() - 1);
    }
    current->push_back(p);
  }
  // The last polygon needs no separator after it, so it is checked here.
  finish();
  return regular;
}

TRect GetPolygonsBounds(const TPolygonList& polygons) {
  bool any = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < polygons.GetCount(); ++i) {
    for (const TPoint& p : *polygons.Get(i)) {
      if (!any) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        any = true;
        continue;
      }
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  if (!any) return TRect();
  // The far points belong to the area, hence the 1: x from 2 to 5 gives width 4, and a single
  // point gives 1 by 1.
  return TRect(minX, minY, pel_geometry::Add(pel_geometry::Sub(maxX, minX), 1),
               pel_geometry::Add(pel_geometry::Sub(maxY, minY), 1));
}

// Collects the x positions where the point's row meets the edges, sorts them and reads them as
// start and end pairs. The point must lie strictly between a pair: in a square from 0 to 10, (5,5)
// meets 0 and 10 and is inside, while (0,5) and (10,5) are not.
bool IsPointInPolygon(const TPoint& point, const TPointList& polygon) {
  const size_t n = polygon.size();
  if (n < 3) return false;
  const float px = static_cast<float>(point.x);
  const float py = static_cast<float>(point.y);
  float local[64];
  std::vector<float> heap;
  size_t count = 0;
  auto collect = [&](float x) {
    if (count < std::size(local)) {
      local[count++] = x;
      return;
    }
    // The 65th crossing moves all earlier ones to the heap, and later ones follow them there.
    if (heap.empty()) heap.assign(local, local + count);
    heap.push_back(x);
    ++count;
  };
  for (size_t i = 0; i < n; ++i) {
    const TPoint& a = polygon[i];
    const TPoint& b = polygon[(i + 1) % n];
    // A level edge would divide by zero below, so it adds its start point instead, and only on its
    // own row.
    if (a.y == b.y) {
      if (py == static_cast<float>(a.y)) collect(static_cast<float>(a.x));
      continue;
    }
    const float ay = static_cast<float>(a.y);
    const float t = (py - ay) / (static_cast<float>(b.y) - ay);
    // t of 0 is left out, so a vertex shared by two sloping edges is counted by the one that ends
    // there.
    if (!(t > 0 && t <= 1)) continue;
    const float x = static_cast<float>(a.x) + t * (static_cast<float>(b.x) - static_cast<float>(a.x));
    collect(x);
    if (t == 1) {
      // A vertex at a local top or bottom of the row counts twice.
      const float cy = static_cast<float>(polygon[(i + 2) % n].y);
      if ((cy < py && ay < py) || (cy > py && ay > py)) collect(x);
    }
  }
  float* begin = heap.empty() ? local : heap.data();
  std::sort(begin, begin + count);
  bool flag = false;
  for (size_t i = 0; i < count; ++i) {
    const float c = begin[i];
    if (!flag) {
      if (c >= px) return false;
    } else if (c > px) {
      return true;
    }
    flag = !flag;
  }
  return false;
}

bool IsPointInPolygons(const TPoint& point, const TPolygonList& polygons) {
  size_t inside = 0;
  for (size_t i = 0; i < polygons.GetCount(); ++i) inside += IsPointInPolygon(point, *polygons.Get(i));
  // Even-odd rule: a point inside an outer polygon and a second one within it counts 2 and lies in
  // a hole.
  return inside % 2 == 1;
}

// Whole degrees from 0 to 359, counter-clockwise with y pointing down, so (0,-1) is 90. A zero
// vector gives 270. For (-1,-1) q is -1, which truncates to -44, and adding 180 gives 136.
int32_t GetDirectionAngle(float dx, float dy) {
  if (dx == 0) return dy < 0 ? 90 : 270;
  const float q = -dy / dx;
  // 180 / 3.14159265359: a shade below 180 / pi, so atan(1) truncates to 44.
  const double degrees = std::atan(static_cast<double>(q)) * 57.29577950560105;
  int32_t a = static_cast<int32_t>(std::trunc(degrees));
  if (dy < 0) {
    if (dx < 0) a += 180;
  } else {
    a += dx > 0 ? 360 : 180;
  }
  // Brings the 360 of a vector pointing straight right back to 0.
  return a % 360;
}
