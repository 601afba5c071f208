// Object id -> the object's slot in its table's id-ordered list (the list
// holds the object). An open-addressing table (a power of two long, at least
// one group, at most seven eighths full) cut into groups of 64 slots: the
// ids of one group of 64 (id / 64) keep their order in one group of slots,
// and the groups are spread over the table by the group number's Fibonacci
// hash. A table's ids are mostly dense, so consecutive ids sit in
// consecutive slots (a load that adds them in order, or a walk that looks
// them up in order, reads the index line by line), and ids far apart do not
// pile into one run: a table whose ids move on while its first objects stay
// (the running animations') would otherwise, with the id masked to the
// capacity, wrap its new ids into the run of the old ones, and every insert
// and erase would shift the whole run. Ids that collide probe linearly; runs
// are kept in order of home slot (an entry further from its home goes
// first), so a lookup stops at the first entry closer to its home than the
// probe, and an erase only shifts back the displaced entries behind it. The
// capacity grows with the count, never with the largest id. An entry is 8
// bytes: the object is read from the list, which the index's lookups reach
// anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TIdIndex {
 public:
  struct TEntry {
    int32_t id;
    int32_t slot;  // position in the table's list; kFree: the entry is free
  };
  static constexpr int32_t kFree = -1;

  // Adds the id at `slot` (not negative), or moves an indexed id there.
  void Set(int32_t id, int32_t slot);
  // The entry of the id, or null.
  const TEntry* Find(int32_t id) const {
    if (mCount == 0) return nullptr;
    for (size_t i = Home(id), distance = 0;; i = (i + 1) & mMask, ++distance) {
      const TEntry& entry = mEntries[i];
      if (entry.slot == kFree || Distance(entry, i) < distance) return nullptr;
      if (entry.id == id) return &entry;
    }
  }
  bool Erase(int32_t id);
  void Clear();
  size_t Size() const { return mCount; }
  // The slots held (a power of two, or 0).
  size_t Capacity() const { return mEntries.size(); }

  // Calls visit(entry) for every entry, which may change its slot.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    for (TEntry& entry : mEntries)
      if (entry.slot != kFree) visit(entry);
  }

 private:
  size_t Home(int32_t id) const {
    const uint32_t bits = static_cast<uint32_t>(id);
    const uint64_t group = static_cast<uint32_t>((bits >> kGroupBits) * 2654435769u);
    return static_cast<size_t>((group >> mGroupShift) << kGroupBits) | (bits & ((1u << kGroupBits) - 1));
  }
  // How far the entry at slot i sits from its home.
  size_t Distance(const TEntry& entry, size_t i) const { return (i - Home(entry.id)) & mMask; }
  // Puts an id that is not indexed into its run.
  void Insert(TEntry entry);
  void Grow();

  std::vector<TEntry> mEntries;  // empty, or a power of two long
  size_t mMask = 0;
  static constexpr uint32_t kGroupBits = 6;
  uint32_t mGroupShift = 32;  // 32 - log2 of the number of groups
  size_t mCount = 0;
};
