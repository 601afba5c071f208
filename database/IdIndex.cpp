#include "database/internal/IdIndex.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstCapacity = 64;
// The index grows once more than seven eighths of its slots would be held.
bool Crowded(size_t count, size_t capacity) { return count * 8 > capacity * 7; }

}  // namespace

void TIdIndex::Insert(TEntry entry) {
  for (size_t i = Home(entry.id), distance = 0;; i = (i + 1) & mMask, ++distance) {
    TEntry& here = mEntries[i];
    if (here.slot == kFree) {
      here = entry;
      return;
    }
    // The entry nearer its home gives way and goes on probing.
    const size_t hereDistance = Distance(here, i);
    if (hereDistance < distance) {
      std::swap(here, entry);
      distance = hereDistance;
    }
  }
}

void TIdIndex::Grow() {
  std::vector<TEntry> old;
  old.swap(mEntries);
  const size_t capacity = old.empty() ? kFirstCapacity : old.size() * 2;
  mEntries.assign(capacity, TEntry{0, kFree});
  mMask = capacity - 1;
  for (const TEntry& entry : old)
    if (entry.slot != kFree) Insert(entry);
}

void TIdIndex::Set(int32_t id, int32_t slot) {
  if (const TEntry* found = Find(id)) {
    const_cast<TEntry&>(*found).slot = slot;
    return;
  }
  if (Crowded(mCount + 1, mEntries.size())) Grow();
  Insert(TEntry{id, slot});
  ++mCount;
}

bool TIdIndex::Erase(int32_t id) {
  const TEntry* found = Find(id);
  if (!found) return false;
  size_t hole = static_cast<size_t>(found - mEntries.data());
  // The displaced entries behind it move one slot nearer their home; the run
  // ends at a free slot or at an entry that sits at its home.
  for (size_t i = (hole + 1) & mMask; mEntries[i].slot != kFree && Distance(mEntries[i], i) > 0; i = (i + 1) & mMask) {
    mEntries[hole] = mEntries[i];
    hole = i;
  }
  mEntries[hole].slot = kFree;
  --mCount;
  return true;
}

void TIdIndex::Clear() {
  // The capacity stays, as the table's list keeps its own: a table emptied
  // for the next load fills up to about the same count again.
  std::fill(mEntries.begin(), mEntries.end(), TEntry{0, kFree});
  mCount = 0;
}
