// Object id -> the object's slot in its table's id-ordered list (the list
// holds the object). An open-addressing table whose slot for an id is the
// id itself masked to the capacity (a power of two, at most seven eighths
// full): a table's ids are mostly dense, so consecutive ids sit in
// consecutive slots, a lookup is one load, and ids that do not fit probe
// linearly (the ordered runs keep probes short at that load, and dense ids
// hardly collide at all). Runs are kept in order of home slot (an entry
// further from its home goes first), so a lookup stops at the first entry
// closer to its home than the probe, and an erase only shifts back the
// displaced entries behind it. The capacity grows with the count, never
// with the largest id. An entry is 8 bytes: the object is read from the
// list, which the index's lookups reach anyway.
// The masked id keeps a load (ids in order) and a walk in id order reading
// the index line by line; hashed homes cost the loads a third more. Its
// weak case: a table whose first objects stay while new ids move on past
// the capacity (running animations) homes the new ids inside the old ones'
// run, and each such insert and erase shifts the rest of that run.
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
  size_t Home(int32_t id) const { return static_cast<uint32_t>(id) & mMask; }
  // How far the entry at slot i sits from its home.
  size_t Distance(const TEntry& entry, size_t i) const { return (i - Home(entry.id)) & mMask; }
  // Puts an id that is not indexed into its run.
  void Insert(TEntry entry);
  void Grow();

  std::vector<TEntry> mEntries;  // empty, or a power of two long
  size_t mMask = 0;
  size_t mCount = 0;
};
