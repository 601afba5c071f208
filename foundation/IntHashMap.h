// IntHashMap: a chained hash from uint32 keys to int32 values. A key goes to
// bucket key mod bucket count; a new key is appended at the end of its chain,
// an existing key keeps its node and takes the new value. Nodes live in one
// pool, so inserting allocates only when the pool grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IntHashMap {
 public:
  explicit IntHashMap(uint32_t bucketCount) : mHeads(bucketCount == 0 ? 1 : bucketCount, kNone) {}

  void Insert(uint32_t key, int32_t value) { GetOrAdd(key) = value; }
  // The value stored for the key; a missing key gets a new node {key, 0} at
  // the end of its chain. The reference lives until the next insertion.
  int32_t& GetOrAdd(uint32_t key);
  bool Find(uint32_t key, int32_t& value) const;
  // Deletes every node; the buckets stay.
  void Clear();
  size_t Size() const { return mNodes.size(); }
  uint32_t BucketCount() const { return static_cast<uint32_t>(mHeads.size()); }

 private:
  static constexpr int32_t kNone = -1;
  struct TNode {
    uint32_t key;
    int32_t value;
    int32_t next;
  };
  size_t Bucket(uint32_t key) const { return key % mHeads.size(); }

  std::vector<int32_t> mHeads;
  std::vector<TNode> mNodes;
};

// The map from object ids to positions in a list (fonts by font object,
// actions by action object): the same chained map under the name its
// users know.
using IdIndexMap = IntHashMap;
