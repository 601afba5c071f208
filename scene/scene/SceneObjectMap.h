// The map from a scene's objects to their entities: a chained hash table of
// 128 buckets keyed by the object's link (object id, table index), the bucket
// being their unsigned sum modulo 128. A new key goes to the end of its
// bucket's chain; inserting a key again replaces its entity. Owned by its
// scene; main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "database/Link.h"

class TSceneObjectMap {
 public:
  static constexpr uint32_t kBuckets = 128;

  void Insert(const TLink& key, int32_t entity) {
    std::vector<TEntry>& chain = Chain(key);
    for (TEntry& entry : chain) {
      if (Same(entry.key, key)) {
        entry.entity = entity;
        return;
      }
    }
    chain.push_back(TEntry{key, entity});
  }
  // -1 for a key without entry.
  int32_t Find(const TLink& key) const {
    for (const TEntry& entry : Chain(key)) {
      if (Same(entry.key, key)) return entry.entity;
    }
    return -1;
  }
  // Drops the key's entry while it still names `entity` (the entity of a
  // run-time object being deleted; a newer entry of the key stays).
  void Erase(const TLink& key, int32_t entity) {
    std::vector<TEntry>& chain = Chain(key);
    chain.erase(std::remove_if(chain.begin(), chain.end(),
                               [&](const TEntry& e) { return Same(e.key, key) && e.entity == entity; }),
                chain.end());
  }
  size_t Size() const {
    size_t size = 0;
    for (const std::vector<TEntry>& chain : mBuckets) size += chain.size();
    return size;
  }
  static uint32_t Bucket(const TLink& key) {
    return (static_cast<uint32_t>(key.objectId) + static_cast<uint32_t>(key.tableIndex)) % kBuckets;
  }

 private:
  struct TEntry {
    TLink key;
    int32_t entity = -1;
  };
  static bool Same(const TLink& a, const TLink& b) { return a.objectId == b.objectId && a.tableIndex == b.tableIndex; }
  std::vector<TEntry>& Chain(const TLink& key) { return mBuckets[Bucket(key)]; }
  const std::vector<TEntry>& Chain(const TLink& key) const { return mBuckets[Bucket(key)]; }

  std::array<std::vector<TEntry>, kBuckets> mBuckets;
};
