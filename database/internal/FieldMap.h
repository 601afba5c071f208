// The database-wide map from a field id to the type group that holds the field
// and the position of its descriptor there. Field ids are global (one
// dictionary), so a field id alone finds its descriptor in constant time.
//
// Each type group keeps its own flat table of inline slots by field id (see
// TTypeGroup::GetInlineSlot) for the typed getters and setters. That table
// is only valid while the map agrees with it, so the map knows the groups
// attached to it and tells them whenever it takes ids away from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/FieldIds.h"

class TTypeGroup;

struct TFieldMapEntry {
  int32_t groupId = -1;
  int32_t position = -1;
  uint8_t present = 0;  // an entry was made since the map was last cleared
};

class TFieldMap {
 public:
  // Field ids 0..909 of the field-name dictionary.
  static constexpr int32_t kGameFieldCount = fid::PellucineAdventureMax;

  TFieldMap() = default;
  TFieldMap(const TFieldMap&) = delete;
  TFieldMap& operator=(const TFieldMap&) = delete;
  // Groups that outlive the map are detached from it.
  ~TFieldMap();

  // Sizes the map to `count` entries (on first use) and clears every present
  // flag, ahead of a rebuild of all groups.
  void Reset(int32_t count);

  int32_t GetSize() const { return mSize; }
  bool IsValidId(int32_t fieldId) const {
    return static_cast<uint32_t>(fieldId) < static_cast<uint32_t>(mSize);
  }
  // Null for an id outside the map.
  const TFieldMapEntry* Find(int32_t fieldId) const {
    return IsValidId(fieldId) ? &mEntries[static_cast<size_t>(fieldId)] : nullptr;
  }

  // Records that `group` holds the field at `position`; false for an id
  // outside the map. A group that held the id before loses its inline slot.
  bool Assign(int32_t fieldId, TTypeGroup& group, int32_t position);
  // Moves a field of `group` to another position (shuffled descriptors).
  void SetPosition(int32_t fieldId, const TTypeGroup& group, int32_t position);

  // Called by TTypeGroup when it joins or leaves this map.
  void Attach(TTypeGroup& group);
  void Detach(TTypeGroup& group);

 private:
  std::vector<TFieldMapEntry> mEntries;
  std::vector<TTypeGroup*> mGroups;  // attached groups, not owned
  int32_t mSize = 0;  // kept apart so that a lookup needs no division
};
