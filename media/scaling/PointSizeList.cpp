/*
 * Turns way points into a table of y and size, sorted by y, leaving out points without a size.
 */
#include "media/scaling/PointSizeList.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"

void BuildScaleTable(std::vector<PointSizeEntry>& table, const TPellucineObjectList& points) {
  table.clear();
  for (const TPellucineObject* point : points) {
    const int32_t size = point->GetInt(fid::PointSize);
    if (size == -1) continue;
    const TPoint* position = point->GetPoint(fid::PointPosition);
    // A point without a position counts as y 0. The size wraps at 16 bits: 40000 becomes -25536.
    table.push_back(PointSizeEntry{position ? position->y : 0, static_cast<int16_t>(static_cast<uint16_t>(size))});
  }
  std::sort(table.begin(), table.end(), [](const PointSizeEntry& a, const PointSizeEntry& b) { return a.y < b.y; });
}
