// The database-wide map from a field id to the type group that holds the field
// and the position of its descriptor there. Field ids are global (one
// dictionary), so a field id alone finds its descriptor in constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TFieldMapEntry {
  int32_t groupId = -1;
  int32_t position = -1;
  uint8_t present = 0;  // an entry was made since the map was last cleared
};

class TFieldMap {
 public:
  // Field ids 0..909 of the field-name dictionary.
  static constexpr int32_t kGameFieldCount = 910;

  // Sizes the map to `count` entries (on first use) and clears every present
  // flag, ahead of a rebuild of all groups.
  void Reset(int32_t count) {
    if (count < 0) count = 0;
    if (count != mSize) mEntries.assign(static_cast<size_t>(count), {});
    for (TFieldMapEntry& e : mEntries) e.present = 0;
    mSize = count;
  }

  int32_t GetSize() const { return mSize; }
  bool IsValidId(int32_t fieldId) const {
    return static_cast<uint32_t>(fieldId) < static_cast<uint32_t>(mSize);
  }
  // Null for an id outside the map.
  const TFieldMapEntry* Find(int32_t fieldId) const {
    return IsValidId(fieldId) ? &mEntries[static_cast<size_t>(fieldId)] : nullptr;
  }
  TFieldMapEntry* Find(int32_t fieldId) {
    return IsValidId(fieldId) ? &mEntries[static_cast<size_t>(fieldId)] : nullptr;
  }

 private:
  std::vector<TFieldMapEntry> mEntries;
  int32_t mSize = 0;  // kept apart so that a lookup needs no division
};
