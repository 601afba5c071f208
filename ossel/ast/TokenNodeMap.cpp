/*
 * Stores key-to-node pairs in a chained hash table. Set looks along the key's bucket first,
 * replaces a match in place, and otherwise hands a new entry to Place, which fills an empty head
 * or links a pool entry behind it. When an occupied bucket meets a full count, Grow picks a larger
 * size and Rehash builds a second array and pool through the same Place, taking them over only
 * once every entry has moved. Find walks the same chains without changing them.
 */
#include "ossel/ast/TokenNodeMap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "foundation/Log.h"

namespace {

TokenNodeMap::Entry* EmptyLink() { return reinterpret_cast<TokenNodeMap::Entry*>(~uintptr_t{0}); }

std::vector<TokenNodeMap::Entry> EmptyBuckets(uint32_t count) {
  std::vector<TokenNodeMap::Entry> buckets(count);
  for (TokenNodeMap::Entry& entry : buckets) entry.link = EmptyLink();
  return buckets;
}

constexpr std::array<uint32_t, 10> kSmallOddPrimes = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31};

}  // namespace

TokenNodeMap::TokenNodeMap() : mBuckets(EmptyBuckets(kFirstBucketCount)) {}

TokenNodeMap::~TokenNodeMap() = default;

bool TokenNodeMap::IsEmptyBucket(const Entry& entry) { return entry.link == EmptyLink(); }

// The hash is made unsigned before the division, so negative keys also get a valid bucket: key -1
// becomes 2^64 - 1, which is bucket 15 of 31.
uint32_t TokenNodeMap::BucketOf(int64_t hash, uint32_t bucketCount) {
  return static_cast<uint32_t>(static_cast<uint64_t>(hash) % bucketCount);
}

TokenNodeMap::Entry* TokenNodeMap::Pool::Take() {
  if (blocks.empty() || inLast == lengths.back()) {
    // Doubling in 64 bits cannot overflow before the cap is applied: lengths run 32, 64 and so on
    // to 524288, then stay at 1000000.
    const uint64_t wanted = blocks.empty() ? uint64_t{kFirstBlockLength} : uint64_t{lengths.back()} * 2;
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(wanted, kMaxBlockLength));
    if (length == 0) {
      PEL_LOG_ERROR(u"TokenNodeMap: capacity must be at least 1.");
      return nullptr;
    }
    auto block = std::unique_ptr<Entry[]>(new (std::nothrow) Entry[length]);
    if (!block) {
      PEL_LOG_ERROR(u"TokenNodeMap: out of memory for a block of %u entries", length);
      return nullptr;
    }
    blocks.push_back(std::move(block));
    lengths.push_back(length);
    inLast = 0;
  }
  ++used;
  return &blocks.back()[inLast++];
}

std::vector<uint32_t> TokenNodeMap::PoolBlockLengths() const { return mPool.lengths; }

bool TokenNodeMap::Place(std::vector<Entry>& buckets, Pool& pool, const Entry& entry) {
  Entry& head = buckets[BucketOf(entry.hash, static_cast<uint32_t>(buckets.size()))];
  if (IsEmptyBucket(head)) {
    head = entry;
    head.link = nullptr;
    return true;
  }
  Entry* chained = pool.Take();
  if (!chained) return false;
  *chained = entry;
  // The new entry takes over the head's old link before the head points at it; the other way round
  // the rest of the chain would be lost. Pool blocks stay where they are, so links survive later
  // growth.
  chained->link = head.link;
  head.link = chained;
  return true;
}

bool TokenNodeMap::Set(int32_t key, VarNode* node) {
  const int64_t hash = key;
  Entry* head = &mBuckets[BucketOf(hash, BucketCount())];
  if (!IsEmptyBucket(*head)) {
    for (Entry* entry = head; entry; entry = entry->link) {
      if (entry->hash == hash && entry->key == key) {
        entry->value = node;
        return true;
      }
    }
    // Growing changes every bucket, so head must not be used after this; Place below works out the
    // bucket again from the new size.
    if (mCount >= BucketCount()) {
      if (!Grow()) return false;
    }
  }
  const Entry fresh{nullptr, hash, key, node};
  if (!Place(mBuckets, mPool, fresh)) return false;
  ++mCount;
  return true;
}

VarNode* TokenNodeMap::Find(int32_t key) const {
  const int64_t hash = key;
  const Entry& head = mBuckets[BucketOf(hash, BucketCount())];
  if (IsEmptyBucket(head)) return nullptr;
  for (const Entry* entry = &head; entry; entry = entry->link) {
    if (entry->hash == hash && entry->key == key) return entry->value;
  }
  return nullptr;
}

bool TokenNodeMap::Grow() {
  const uint32_t current = BucketCount();
  uint32_t n = kFirstBucketCount;
  // From 31 buckets the search starts at 63, skips it (3) and 65 (5), and stops at 67. Below 16
  // buckets the first count is used.
  if (uint64_t{current} * 2 >= 32) {
    n = current * 2 + 1;  // odd; wraps on overflow, caught below
    for (;; n += 2) {
      bool divisible = false;
      for (uint32_t p : kSmallOddPrimes) divisible = divisible || n % p == 0;
      if (!divisible || n < current) break;
    }
  }
  if (n < current) {
    PEL_LOG_ERROR(u"TokenNodeMap: The new required capacity is not supported in this environment.");
    return false;
  }
  return Rehash(n);
}

bool TokenNodeMap::Rehash(uint32_t bucketCount) {
  if (bucketCount == 0) {
    PEL_LOG_ERROR(u"TokenNodeMap: capacity must be at least 1.");
    return false;
  }
  std::vector<Entry> buckets;
  try {
    buckets = EmptyBuckets(bucketCount);
  } catch (const std::bad_alloc&) {
    PEL_LOG_ERROR(u"TokenNodeMap: out of memory for %u buckets", bucketCount);
    return false;
  }
  Pool pool;
  uint32_t moved = 0;
  for (const Entry& head : mBuckets) {
    if (moved == mCount) break;
    if (IsEmptyBucket(head)) continue;
    for (const Entry* entry = &head; entry && moved < mCount; entry = entry->link, ++moved) {
      if (!Place(buckets, pool, *entry)) return false;  // the new array and pool go with their scope
    }
  }
  mBuckets = std::move(buckets);
  mPool = std::move(pool);
  return true;
}
