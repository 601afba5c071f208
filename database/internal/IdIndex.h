// Object id -> object of a table: a chained hash of 4096 buckets (bucket =
// id mod 4096, taken unsigned), nodes in one pool. It holds the object
// rather than its position in the table's id-ordered list, so inserting or
// erasing in the middle of the list never rewrites the index; a position is
// found by binary search over the list when one is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPellucineObject;

class TIdIndex {
 public:
  static constexpr uint32_t kBucketCount = 4096;

  TIdIndex() : mHeads(kBucketCount, -1) {}

  // Adds the id, or points an indexed id to `object`.
  void Set(int32_t id, TPellucineObject* object);
  bool Find(int32_t id, TPellucineObject*& object) const {
    for (int32_t n = mHeads[Bucket(id)]; n >= 0; n = mNodes[static_cast<size_t>(n)].next) {
      const TNode& node = mNodes[static_cast<size_t>(n)];
      if (node.id == id) {
        object = node.object;
        return true;
      }
    }
    return false;
  }
  bool Erase(int32_t id);
  void Clear();
  size_t Size() const { return mCount; }

 private:
  struct TNode {
    int32_t id;
    int32_t next;
    TPellucineObject* object;  // null for a node on the free list
  };
  static size_t Bucket(int32_t id) { return static_cast<uint32_t>(id) % kBucketCount; }

  std::vector<int32_t> mHeads;
  std::vector<TNode> mNodes;
  int32_t mFreeList = -1;
  size_t mCount = 0;
};
