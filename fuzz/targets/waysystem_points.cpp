// A way system as the game loads it: a WaySystems object of a scene with
// way points (positions and sizes over the whole int32 range, relations
// between them) and a border of int32 points, then what a walk request and
// the walk's frames ask of it: the scale table, the nearest way point, the
// path search towards it, the steps along the path.
// Input: byte 0 flags (1: no goal, the walk ends on the path; 2: the border-
// vertex search alone; 4: a steering move), byte 1 the way-point count
// (modulo 33), then per way point int32 x, int32 y, int16 size and a uint32
// of relations (bit k: to way point k); then int32 start x, y and target x,
// y; then the border as int32 pairs, (-10000, -10000) between polygons. All
// little-endian.
// fuzz-max-len: 32768
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actions/waysystem/WaySystem.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "fuzz/FuzzSupport.h"

namespace {

class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  template <typename T>
  bool Take(T& out) {
    if (mSize - mAt < sizeof(T)) return false;
    std::memcpy(&out, mData + mAt, sizeof(T));
    mAt += sizeof(T);
    return true;
  }
  size_t Left() const { return mSize - mAt; }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mAt = 0;
};

unsigned __int128 Squared(const TPoint& a, const TPoint& b) {
  const __int128 dx = __int128{a.x} - b.x, dy = __int128{a.y} - b.y;
  return static_cast<unsigned __int128>(dx * dx + dy * dy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TReader in(data, size);
  uint8_t flags = 0, count = 0;
  if (!in.Take(flags) || !in.Take(count)) return 0;
  count %= 33;
  struct TWayPointData {
    int32_t x, y;
    int16_t size;
    uint32_t relations;
  };
  std::vector<TWayPointData> wayPoints(count);
  for (TWayPointData& p : wayPoints)
    if (!in.Take(p.x) || !in.Take(p.y) || !in.Take(p.size) || !in.Take(p.relations)) return 0;
  int32_t sx, sy, tx, ty;
  if (!in.Take(sx) || !in.Take(sy) || !in.Take(tx) || !in.Take(ty)) return 0;
  TPointList border;
  for (int32_t x, y; in.Left() >= 8 && in.Take(x) && in.Take(y);) border.emplace_back(x, y);

  TPellucineGame db;
  TPellucineObjectList points;
  for (const TWayPointData& p : wayPoints) {
    TPelObjRef point = db.CreateObject(ePoints, TPelObjRef(), -1, false);
    point.SetPoint(fid::PointPosition, TPoint(p.x, p.y), ENotifyMode::Always);
    point.SetInt(fid::PointSize, p.size, ENotifyMode::Always);
    points.Add(point.Get());
  }
  for (size_t i = 0; i < wayPoints.size(); ++i) {
    TPellucineObjectList related;
    for (size_t k = 0; k < wayPoints.size(); ++k)
      if (wayPoints[i].relations >> k & 1) related.Add(points.At(k));
    TPelObjRef::FromObject(points.At(i)).SetLinks(fid::PointRelations, related, false);
  }
  TPelObjRef scene = db.CreateObject(eScenes, TPelObjRef(), -1, false);
  TPelObjRef waySystem = db.CreateObject(eWaySystems, scene, fid::SceneWaySystems, false);
  waySystem.SetPointList(fid::WaySystemBorder, border, ENotifyMode::Always);
  waySystem.SetLinks(fid::WaySystemPoints, points, false);

  TGWaySystem ws;
  ws.SetSearchBudget(uint64_t{1} << 18);  // the game's is larger: quick searches that give up
  const bool loaded = ws.Load(waySystem);
  fuzz::Check(loaded == (border.size() >= 3), "the load result counts the points");
  ws.RebuildScaleTable();
  (void)ws.GetScaleAt(TPoint(sx, sy));
  const TPoint start(sx, sy), target(tx, ty);
  const TPelObjRef goal = ws.FindNearestWayPoint(target);
  fuzz::Check(goal.IsEmpty() == (count == 0), "a way point is found when there is one");
  if (!goal.IsEmpty()) {
    const TPoint at = *goal.Get()->GetPoint(fid::PointPosition);
    for (size_t i = 0; i < points.Size(); ++i)
      fuzz::Check(Squared(at, target) <= Squared(*points.At(i)->GetPoint(fid::PointPosition), target),
                  "the nearest way point is no farther than any other");
  }
  std::vector<TPoint> path;
  if (flags & 2) {
    if (ws.FindBorderVertexPath(start, target, path)) fuzz::Check(!path.empty(), "a found path has points");
  } else if (!goal.IsEmpty() && ws.FindPath(goal, start, (flags & 1) ? TPoint(-1, -1) : target)) {
    fuzz::Check(ws.GetPathIndex() == 0, "a found path starts at its first point");
    float x = static_cast<float>(sx), y = static_cast<float>(sy);
    int32_t direction = 0;
    bool arrived = false;
    for (int frame = 0; frame < 4000 && !arrived; ++frame) {
      arrived = ws.Advance(x, y, direction, 37.5f);
      (void)ws.GetDirectionToNextPoint(TPoint(pel_geometry::TruncToInt32(x), pel_geometry::TruncToInt32(y)));
    }
    fuzz::Check(direction >= 0 && direction < 360, "directions stay in 0..359");
  }
  if (flags & 4) (void)ws.FindDirectMove(start, target);
  (void)ws.NearestWalkablePoint(target);
  return 0;
}
