// PooledHashMap: a hash map from 32-bit non-negative keys (token indices) to
// values, whose first entry of every chain lives in the bucket array itself
// and whose further entries come from a ChainPool of growing blocks instead
// of one allocation each. It holds TokenTypeTable, the type the tree
// creator built at each type-name token, which the language service reads
// after a tree is built.
//
// Failures leave the map and the pool as they were: growth beyond the size
// type ("The new required capacity is not supported in this environment."),
// a negative block size ("size became too big."), a block of no entries
// ("capacity must be at least 1.") and failed allocations (std::bad_alloc)
// come out as the standard exceptions; the tree creator catches them at its
// entry. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "ossel/ast/Type.h"

// Storage for the chained entries of a map: blocks of 32, 64, 128 ...
// entries, at most kMaxBlockCapacity each, and a free list of returned ones.
template <typename Entry>
class ChainPool {
 public:
  static constexpr int64_t kFirstBlockCapacity = 32;
  static constexpr int64_t kMaxBlockCapacity = 1000000;

  ChainPool() {
    mFirst.storage = Storage(kFirstBlockCapacity);
    mFirst.capacity = kFirstBlockCapacity;
    mCurrent = mFirst.storage;
    mCapacity = kFirstBlockCapacity;
  }
  ChainPool(const ChainPool&) = delete;
  ChainPool& operator=(const ChainPool&) = delete;
  ~ChainPool() {
    BlockRecord* record = mFirst.next;
    while (record) {
      BlockRecord* next = record->next;
      ::operator delete(record->storage);
      delete record;
      record = next;
    }
    ::operator delete(mFirst.storage);
  }

  // Uninitialised room for one entry.
  void* Allocate() {
    if (mFreeList) {
      void* entry = mFreeList;
      mFreeList = *static_cast<void**>(mFreeList);
      return entry;
    }
    if (mUsed < mCapacity) return mCurrent + static_cast<size_t>(mUsed++) * sizeof(Entry);
    if (mUsed < 0) throw std::overflow_error("size became too big.");
    const int64_t capacity = mUsed >= kMaxBlockCapacity ? kMaxBlockCapacity : std::min(2 * mUsed, kMaxBlockCapacity);
    if (capacity < 1) throw std::invalid_argument("capacity must be at least 1.");
    auto record = std::make_unique<BlockRecord>();
    record->storage = Storage(capacity);
    record->capacity = capacity;
    mLast->next = record.get();
    mLast = record.release();
    mCurrent = mLast->storage;
    mCapacity = capacity;
    mUsed = 1;
    return mCurrent;
  }
  // Gives the room of a destroyed entry back.
  void Free(void* entry) {
    *static_cast<void**>(entry) = mFreeList;
    mFreeList = entry;
  }

  // The capacity of every block, first to last.
  std::vector<int64_t> BlockCapacities() const {
    std::vector<int64_t> capacities;
    for (const BlockRecord* record = &mFirst; record; record = record->next) capacities.push_back(record->capacity);
    return capacities;
  }

 private:
  struct BlockRecord {
    unsigned char* storage = nullptr;
    int64_t capacity = 0;
    BlockRecord* next = nullptr;
  };
  static unsigned char* Storage(int64_t capacity) {
    return static_cast<unsigned char*>(::operator new(static_cast<size_t>(capacity) * sizeof(Entry)));
  }

  unsigned char* mCurrent = nullptr;
  void* mFreeList = nullptr;
  int64_t mUsed = 0;
  int64_t mCapacity = 0;
  BlockRecord mFirst;
  BlockRecord* mLast = &mFirst;
};

template <typename V>
class PooledHashMap {
 public:
  static constexpr uint64_t kInitialBuckets = 31;

  struct Entry {
    Entry* next;
    uint64_t hash;
    int32_t key;
    V value;
  };

  PooledHashMap() : mBuckets(MakeBuckets(kInitialBuckets)), mBucketCount(kInitialBuckets) {}
  PooledHashMap(const PooledHashMap&) = delete;
  PooledHashMap& operator=(const PooledHashMap&) = delete;
  ~PooledHashMap() { Destroy(mBuckets.get(), mBucketCount); }

  void InsertOrAssign(int32_t key, const V& value) {
    const uint64_t hash = static_cast<uint64_t>(static_cast<uint32_t>(key));
    Entry* bucket = &mBuckets[hash % mBucketCount];
    if (IsEmpty(*bucket)) {
      PlaceInBucket(*bucket, hash, key, value);
      return;
    }
    for (Entry* entry = bucket; entry; entry = entry->next) {
      if (entry->hash == hash && entry->key == key) {
        entry->value = value;
        return;
      }
    }
    if (mCount >= mBucketCount) {
      Grow();
      bucket = &mBuckets[hash % mBucketCount];
      if (IsEmpty(*bucket)) {
        PlaceInBucket(*bucket, hash, key, value);
        return;
      }
    }
    if (!mPool) mPool = std::make_unique<ChainPool<Entry>>();
    Chain(*mPool, *bucket, hash, key, value);
    ++mCount;
  }

  // The value at the key, or null.
  const V* Find(int32_t key) const {
    const uint64_t hash = static_cast<uint64_t>(static_cast<uint32_t>(key));
    const Entry* bucket = &mBuckets[hash % mBucketCount];
    if (IsEmpty(*bucket)) return nullptr;
    for (const Entry* entry = bucket; entry; entry = entry->next) {
      if (entry->hash == hash && entry->key == key) return &entry->value;
    }
    return nullptr;
  }

  // Empties the map; it keeps its bucket count.
  void Clear() {
    Destroy(mBuckets.get(), mBucketCount);
    mBuckets = MakeBuckets(mBucketCount);
    mPool.reset();
    mCount = 0;
  }

  uint64_t Count() const { return mCount; }
  uint64_t BucketCount() const { return mBucketCount; }
  // The number of entries in the bucket of the key (tests).
  size_t ChainLength(int32_t key) const {
    const Entry* bucket = &mBuckets[static_cast<uint64_t>(static_cast<uint32_t>(key)) % mBucketCount];
    size_t length = 0;
    if (IsEmpty(*bucket)) return 0;
    for (const Entry* entry = bucket; entry; entry = entry->next) ++length;
    return length;
  }

  // The bucket count a growth from `count` buckets gives: 31 below 16, else
  // the smallest odd number from 2 count + 1 that no prime up to 31 divides;
  // 0 when that overflows.
  static uint64_t GrownBucketCount(uint64_t count) {
    if (count > UINT64_MAX / 2 - 1) return 0;
    if (2 * count < 32) return 31;
    static constexpr uint64_t kPrimes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
    for (uint64_t n = 2 * count + 1; n >= count; n += 2) {
      bool divisible = false;
      for (uint64_t p : kPrimes) divisible |= n % p == 0;
      if (!divisible) return n;
    }
    return 0;
  }

 private:
  static Entry* EmptyMark() { return reinterpret_cast<Entry*>(~uintptr_t{0}); }
  static bool IsEmpty(const Entry& entry) { return entry.next == EmptyMark(); }

  struct BucketArrayDeleter {
    void operator()(Entry* entries) const { ::operator delete(entries); }
  };
  using BucketArray = std::unique_ptr<Entry[], BucketArrayDeleter>;

  // Bucket storage; only the `next` word of an empty bucket is written.
  static BucketArray MakeBuckets(uint64_t count) {
    if (count > SIZE_MAX / sizeof(Entry)) throw std::bad_alloc();
    BucketArray buckets(static_cast<Entry*>(::operator new(static_cast<size_t>(count) * sizeof(Entry))));
    for (uint64_t i = 0; i < count; ++i) buckets[i].next = EmptyMark();
    return buckets;
  }
  static void Destroy(Entry* buckets, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      if (IsEmpty(buckets[i])) continue;
      for (Entry* entry = buckets[i].next; entry; entry = entry->next) entry->value.~V();
      buckets[i].value.~V();
    }
  }
  void PlaceInBucket(Entry& bucket, uint64_t hash, int32_t key, const V& value) {
    new (&bucket.value) V(value);
    bucket.hash = hash;
    bucket.key = key;
    bucket.next = nullptr;
    ++mCount;
  }
  // Links a new entry second in the chain of `bucket`.
  static void Chain(ChainPool<Entry>& pool, Entry& bucket, uint64_t hash, int32_t key, const V& value) {
    void* room = pool.Allocate();
    Entry* entry;
    try {
      entry = new (room) Entry{bucket.next, hash, key, value};
    } catch (...) {
      pool.Free(room);
      throw;
    }
    bucket.next = entry;
  }

  void Grow() {
    const uint64_t count = GrownBucketCount(mBucketCount);
    if (count < mBucketCount) {
      throw std::out_of_range("The new required capacity is not supported in this environment.");
    }
    Rehash(count);
  }

  // Copies every entry into a new array and pool (the old ones stay intact
  // until the copy is complete), then drops the old ones.
  void Rehash(uint64_t count) {
    BucketArray buckets = MakeBuckets(count);
    std::unique_ptr<ChainPool<Entry>> pool;
    uint64_t moved = 0;
    try {
      for (uint64_t i = 0; i < mBucketCount && moved < mCount; ++i) {
        if (IsEmpty(mBuckets[i])) continue;
        for (Entry* entry = &mBuckets[i]; entry; entry = entry->next) {
          Entry& target = buckets[entry->hash % count];
          if (IsEmpty(target)) {
            new (&target.value) V(entry->value);
            target.hash = entry->hash;
            target.key = entry->key;
            target.next = nullptr;
          } else {
            if (!pool) pool = std::make_unique<ChainPool<Entry>>();
            Chain(*pool, target, entry->hash, entry->key, entry->value);
          }
          ++moved;
        }
      }
    } catch (...) {
      Destroy(buckets.get(), count);
      throw;
    }
    Destroy(mBuckets.get(), mBucketCount);
    mBuckets = std::move(buckets);
    mBucketCount = count;
    mPool = std::move(pool);
  }

  BucketArray mBuckets;
  uint64_t mCount = 0;
  uint64_t mBucketCount;
  std::unique_ptr<ChainPool<Entry>> mPool;

 public:
  const ChainPool<Entry>* Pool() const { return mPool.get(); }
};

// The process-wide table of the type written at each type-name token.
using TokenTypeMap = PooledHashMap<bpType>;
TokenTypeMap& TokenTypeTable();
