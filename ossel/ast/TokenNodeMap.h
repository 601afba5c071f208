// TokenNodeMap: the map from the first token index of a resolved variable
// reference to its VarNode, which the language service reads back (one per
// process, in TProcessWide<TokenNodeMap>; resolution fills it).
//
// Layout: an array of buckets whose entries are the heads of their chains (an
// empty bucket's link is all ones); further entries of a chain come from an
// entry pool and are linked right behind the head. The pool is a chain of
// blocks, the first of 32 entries, each next one twice the one before, at most
// 1,000,000; entries are never given back one by one, only the whole pool.
//
// Growth: a key that lands in an occupied bucket while the entry count has
// reached the bucket count first grows the map to the next bucket count (an
// odd number of at least twice the count plus one that no prime from 3 to 31
// divides; 31 at first) and moves every entry into the new array. A failed
// growth leaves the map as it was and is logged.
//
// Not synchronised: the compiling thread only. The map does not own its nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class VarNode;

class TokenNodeMap {
 public:
  struct Entry {
    Entry* link = nullptr;  // kEmptyLink in an empty bucket; null at a chain's end
    int64_t hash = 0;       // the key, sign-extended
    int32_t key = 0;
    VarNode* value = nullptr;
  };
  static constexpr uint32_t kFirstBucketCount = 31;
  static constexpr uint32_t kFirstBlockLength = 32;
  static constexpr uint32_t kMaxBlockLength = 1000000;

  TokenNodeMap();
  TokenNodeMap(const TokenNodeMap&) = delete;
  TokenNodeMap& operator=(const TokenNodeMap&) = delete;
  ~TokenNodeMap();

  // Stores or replaces the node for the key; false only when a needed growth
  // failed (the entry is then not stored).
  bool Set(int32_t key, VarNode* node);
  // The node stored for the key, or null.
  VarNode* Find(int32_t key) const;

  // Chooses the next bucket count and rehashes into it.
  [[nodiscard]] bool Grow();
  // Moves every entry into a new array of bucketCount buckets.
  [[nodiscard]] bool Rehash(uint32_t bucketCount);

  uint32_t Count() const { return mCount; }
  uint32_t BucketCount() const { return static_cast<uint32_t>(mBuckets.size()); }
  // Entries the pool has handed out (all chained entries behind a head).
  uint32_t PoolEntriesUsed() const { return mPool.used; }
  // The block lengths of the pool, in the order they were made.
  std::vector<uint32_t> PoolBlockLengths() const;

  static bool IsEmptyBucket(const Entry& entry);

 private:
  struct Pool {
    std::vector<std::unique_ptr<Entry[]>> blocks;
    std::vector<uint32_t> lengths;
    uint32_t inLast = 0;  // entries taken from the last block
    uint32_t used = 0;
    // An entry behind a head; null when a block could not be made.
    Entry* Take();
  };

  static uint32_t BucketOf(int64_t hash, uint32_t bucketCount);
  static bool Place(std::vector<Entry>& buckets, Pool& pool, const Entry& entry);

  std::vector<Entry> mBuckets;
  Pool mPool;
  uint32_t mCount = 0;
};
