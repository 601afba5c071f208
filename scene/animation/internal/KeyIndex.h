// TKeyIndex: the running-animation list's map from a 64-bit object key to a
// small value, in one array: open addressing with linear probing, each key's
// home slot taken from a multiplicative hash, runs kept in order of home slot
// (an entry further from its home goes first, so a lookup stops at the first
// entry closer to its home than the probe) and erases shifting the displaced
// entries behind back. The capacity is a power of two, at most seven eighths
// full; Clear gives the storage back. A list of many animations then costs
// its entries and a little slack instead of a node and a bucket each.
//
// A reference or pointer to a value lives until the next Insert or Erase.
// Main thread only (its owner's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename TValue>
class TKeyIndex {
 public:
  // The value of the key, or null.
  TValue* Find(uint64_t key) {
    const size_t at = PositionOf(key);
    return at == kNone ? nullptr : &mSlots[at].value;
  }
  const TValue* Find(uint64_t key) const {
    const size_t at = PositionOf(key);
    return at == kNone ? nullptr : &mSlots[at].value;
  }
  // The value of the key; a key not held gets a value-initialised one.
  TValue& Insert(uint64_t key) {
    if (TValue* found = Find(key)) return *found;
    if ((mCount + 1) * 8 > mSlots.size() * 7) Grow();
    ++mCount;
    return mSlots[Place(TSlot{key, TValue{}})].value;
  }
  // False when the key is not held.
  bool Erase(uint64_t key) {
    size_t hole = PositionOf(key);
    if (hole == kNone) return false;
    for (size_t i = (hole + 1) & mMask; mUsed[i] && Distance(i) > 0; i = (i + 1) & mMask) {
      mSlots[hole] = std::move(mSlots[i]);
      hole = i;
    }
    mUsed[hole] = 0;
    mSlots[hole] = TSlot{};
    --mCount;
    return true;
  }
  void Clear() {
    std::vector<TSlot>().swap(mSlots);
    std::vector<uint8_t>().swap(mUsed);
    mMask = 0;
    mCount = 0;
  }
  size_t Size() const { return mCount; }
  size_t Capacity() const { return mSlots.size(); }

 private:
  struct TSlot {
    uint64_t key = 0;
    TValue value{};
  };
  static constexpr size_t kFirstCapacity = 16;
  static constexpr size_t kNone = SIZE_MAX;

  size_t Home(uint64_t key) const {
    // Fibonacci hashing: the keys' table and id parts both reach the bits
    // kept.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask;
  }
  size_t Distance(size_t i) const { return (i - Home(mSlots[i].key)) & mMask; }
  size_t PositionOf(uint64_t key) const {
    if (mCount == 0) return kNone;
    for (size_t i = Home(key), distance = 0;; i = (i + 1) & mMask, ++distance) {
      if (!mUsed[i] || Distance(i) < distance) return kNone;
      if (mSlots[i].key == key) return i;
    }
  }
  // Puts a key that is not held into its run; where its slot ended up.
  size_t Place(TSlot slot) {
    size_t placed = kNone;
    for (size_t i = Home(slot.key), distance = 0;; i = (i + 1) & mMask, ++distance) {
      if (!mUsed[i]) {
        mSlots[i] = std::move(slot);
        mUsed[i] = 1;
        return placed == kNone ? i : placed;
      }
      const size_t hereDistance = Distance(i);
      if (hereDistance < distance) {
        std::swap(mSlots[i], slot);
        if (placed == kNone) placed = i;
        distance = hereDistance;
      }
    }
  }
  void Grow() {
    std::vector<TSlot> old;
    std::vector<uint8_t> used;
    old.swap(mSlots);
    used.swap(mUsed);
    const size_t capacity = old.empty() ? kFirstCapacity : old.size() * 2;
    mSlots.assign(capacity, TSlot{});
    mUsed.assign(capacity, 0);
    mMask = capacity - 1;
    for (size_t i = 0; i < old.size(); ++i)
      if (used[i]) Place(std::move(old[i]));
  }

  std::vector<TSlot> mSlots;  // empty, or a power of two long
  std::vector<uint8_t> mUsed;
  size_t mMask = 0;
  size_t mCount = 0;
};
