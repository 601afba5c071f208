#include "database/internal/IdIndex.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstCapacity = 64;

}  // namespace

void TIdIndex::Insert(TEntry entry) {
  for (size_t i = Home(entry.id), distance = 0;; i = (i + 1) & mMask, ++distance) {
    TEntry& here = mEntries[i];
    if (!here.object) {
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
  mEntries.assign(capacity, TEntry{0, 0, nullptr});
  mMask = capacity - 1;
  for (const TEntry& entry : old)
    if (entry.object) Insert(entry);
}

void TIdIndex::Set(int32_t id, TPellucineObject* object, int32_t slot) {
  if (const TEntry* found = Find(id)) {
    TEntry& entry = const_cast<TEntry&>(*found);
    entry.object = object;
    entry.slot = slot;
    return;
  }
  if ((mCount + 1) * 2 > mEntries.size()) Grow();
  Insert(TEntry{id, slot, object});
  ++mCount;
}

bool TIdIndex::Erase(int32_t id) {
  const TEntry* found = Find(id);
  if (!found) return false;
  size_t hole = static_cast<size_t>(found - mEntries.data());
  // The displaced entries behind it move one slot nearer their home; the run
  // ends at a free slot or at an entry that sits at its home.
  for (size_t i = (hole + 1) & mMask; mEntries[i].object && Distance(mEntries[i], i) > 0; i = (i + 1) & mMask) {
    mEntries[hole] = mEntries[i];
    hole = i;
  }
  mEntries[hole].object = nullptr;
  --mCount;
  return true;
}

void TIdIndex::Clear() {
  // The capacity stays, as the table's list keeps its own: a table emptied
  // for the next load fills up to about the same count again.
  std::fill(mEntries.begin(), mEntries.end(), TEntry{0, 0, nullptr});
  mCount = 0;
}
