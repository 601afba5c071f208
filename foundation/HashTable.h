// HashTable: the engine's chained hash table from uint32 keys to values, with
// a fixed number of buckets set by InitBuckets. A key goes to bucket key mod
// bucket count; a new key is appended at the end of its bucket's chain and an
// existing key has its value replaced. Each node is allocated on its own, so
// a reference to a value stays valid until that key is cleared: callers may
// hold one value while they add others (the glyph cache of the fonts does).
//
// The table owns its nodes; it is not synchronised (one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <typename TValue>
class HashTable {
 public:
  HashTable() = default;
  explicit HashTable(uint32_t bucketCount) { InitBuckets(bucketCount); }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable() { Clear(); }

  // Empties the table and gives it bucketCount empty buckets (at least one).
  void InitBuckets(uint32_t bucketCount) {
    Clear();
    mBuckets.clear();
    mBuckets.resize(bucketCount == 0 ? 1 : bucketCount);
  }

  // The value stored for the key; a missing key gets a node holding a
  // value-initialised TValue at the end of its chain.
  TValue& GetOrAdd(uint32_t key) {
    if (mBuckets.empty()) InitBuckets(1);
    std::unique_ptr<TNode>* link = &mBuckets[key % mBuckets.size()];
    for (; *link; link = &(*link)->next) {
      if ((*link)->key == key) return (*link)->value;
    }
    *link = std::make_unique<TNode>();
    (*link)->key = key;
    ++mCount;
    return (*link)->value;
  }
  // Stores the value under the key, replacing the one stored before.
  TValue& Insert(uint32_t key, TValue value) { return GetOrAdd(key) = std::move(value); }

  // The value stored for the key, or null.
  TValue* Find(uint32_t key) {
    if (mBuckets.empty()) return nullptr;
    for (TNode* node = mBuckets[key % mBuckets.size()].get(); node; node = node->next.get()) {
      if (node->key == key) return &node->value;
    }
    return nullptr;
  }
  const TValue* Find(uint32_t key) const { return const_cast<HashTable*>(this)->Find(key); }

  // Deletes every node; the buckets stay.
  void Clear() {
    for (std::unique_ptr<TNode>& head : mBuckets) {
      // One node at a time: a long chain never recurses.
      while (head) head = std::move(head->next);
    }
    mCount = 0;
  }

  size_t Size() const { return mCount; }
  uint32_t BucketCount() const { return static_cast<uint32_t>(mBuckets.size()); }

 private:
  struct TNode {
    uint32_t key = 0;
    TValue value{};
    std::unique_ptr<TNode> next;
  };

  std::vector<std::unique_ptr<TNode>> mBuckets;
  size_t mCount = 0;
};
