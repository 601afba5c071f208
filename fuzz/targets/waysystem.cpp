// A way system's border from arbitrary point lists: Load's split, hole
// marking and triangulation, then the path search, the steering move, the
// nearest walkable point and a walk along the found path.
// Input: pairs of little-endian int16 (x, y); (-1, -1) in the data stands
// for the polygon separator; the last four pairs are start and target,
// which the first byte may route to the border-vertex search alone.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "actions/waysystem/WaySystem.h"
#include "fuzz/FuzzSupport.h"

namespace {
// A search's budget of edge tests, smaller than the game's so that a search
// that gives up stays well inside the fuzzer's time-out.
constexpr uint64_t kSearchBudget = uint64_t{1} << 18;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 9) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  std::vector<TPoint> points;
  for (size_t at = 0; at + 4 <= size; at += 4) {
    int16_t x, y;
    std::memcpy(&x, data + at, 2);
    std::memcpy(&y, data + at + 2, 2);
    points.push_back(x == -1 && y == -1 ? kPolygonSeparator : TPoint(x, y));
  }
  if (points.size() < 2) return 0;
  const TPoint target = points.back();
  points.pop_back();
  const TPoint start = points.back();
  points.pop_back();
  TGWaySystem ws;
  ws.SetSearchBudget(kSearchBudget);
  const bool loaded = ws.LoadBorder(points);
  fuzz::Check(loaded == (points.size() >= 3), "the load result counts the points");
  std::vector<TPoint> path;
  if (mode & 1) {
    if (ws.FindBorderVertexPath(start, target, path)) fuzz::Check(!path.empty(), "a found path has points");
  } else if (ws.FindPath(TPelObjRef(), start, target)) {
    float x = static_cast<float>(start.x), y = static_cast<float>(start.y);
    int32_t direction = 0;
    bool arrived = false;
    for (int frame = 0; frame < 20000 && !arrived; ++frame) arrived = ws.Advance(x, y, direction, 37.5f);
    fuzz::Check(direction >= 0 && direction < 360, "directions stay in 0..359");
  }
  if (mode & 2) (void)ws.FindDirectMove(start, target);
  (void)ws.NearestWalkablePoint(target);
  return 0;
}
