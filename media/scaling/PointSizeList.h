// The point size list of a way system: one entry per way point that has a
// size (PointSize not -1), its y and its size, sorted by y ascending. The
// characters' scaling interpolates a character's size at its y from it.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPellucineObjectList;

struct PointSizeEntry {
  int32_t y = 0;
  int16_t size = 0;  // PointSize narrowed to its low 16 bits
};

// Empties `table`, then appends the sized points of `points` (no nulls),
// ordered by y; equal ys in no defined order. Reuses the storage.
void BuildScaleTable(std::vector<PointSizeEntry>& table, const TPellucineObjectList& points);

class PointSizeList {
 public:
  // BuildScaleTable into this list.
  void Rebuild(const TPellucineObjectList& points) { BuildScaleTable(mEntries, points); }

  const std::vector<PointSizeEntry>& GetEntries() const { return mEntries; }
  size_t GetCount() const { return mEntries.size(); }

 private:
  std::vector<PointSizeEntry> mEntries;
};
