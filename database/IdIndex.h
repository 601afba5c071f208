// Object id -> position in a table's id-ordered object list: a chained hash
// of 4096 buckets (bucket = id mod 4096, taken unsigned). Nodes live in one
// pool so that shifting every stored position is a walk over one array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TIdIndex {
 public:
  static constexpr uint32_t kBucketCount = 4096;

  TIdIndex() : mHeads(kBucketCount, -1) {}

  // Adds the id, or moves an indexed id to `position`.
  void Set(int32_t id, int32_t position);
  bool Find(int32_t id, int32_t& position) const {
    for (int32_t n = mHeads[Bucket(id)]; n >= 0; n = mNodes[static_cast<size_t>(n)].next) {
      const TNode& node = mNodes[static_cast<size_t>(n)];
      if (node.id == id) {
        position = node.position;
        return true;
      }
    }
    return false;
  }
  bool Erase(int32_t id);
  // Adds `delta` to every stored position that is >= `from`.
  void Shift(int32_t from, int32_t delta);
  void Clear();
  size_t Size() const { return mCount; }

 private:
  struct TNode {
    int32_t id;
    int32_t position;  // kFreeNode for a node on the free list
    int32_t next;
  };
  static constexpr int32_t kFreeNode = INT32_MIN;
  static size_t Bucket(int32_t id) { return static_cast<uint32_t>(id) % kBucketCount; }

  std::vector<int32_t> mHeads;
  std::vector<TNode> mNodes;
  int32_t mFreeList = -1;
  size_t mCount = 0;
};
