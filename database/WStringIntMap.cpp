/*
 * Maps UTF-16 strings to 32-bit integers in hash chains; no method here changes the bucket count,
 * so chains lengthen as keys are added.
 */
#include "database/internal/WStringIntMap.h"

// Zero becomes one bucket, because Set and Find take the hash modulo the count.
TWStringIntMap::TWStringIntMap(uint32_t bucketCount) : mBuckets(bucketCount ? bucketCount : 1) {}

uint32_t TWStringIntMap::Hash(std::u16string_view key) {
  uint32_t h = 0;
  for (char16_t unit : key) {
    h += unit;
    // Same as h + (h << 10), wrapping modulo 2^32.
    h *= 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

void TWStringIntMap::Set(std::u16string_view key, int32_t value) {
  auto& chain = mBuckets[Hash(key) % mBuckets.size()];
  for (TNode& node : chain) {
    if (node.key == key) {
      node.value = value;
      return;
    }
  }
  chain.push_back({std::u16string(key), value});
  ++mSize;
}

bool TWStringIntMap::Find(std::u16string_view key, int32_t& value) const {
  for (const TNode& node : mBuckets[Hash(key) % mBuckets.size()]) {
    if (node.key == key) {
      value = node.value;
      return true;
    }
  }
  return false;
}

void TWStringIntMap::Clear() {
  for (auto& chain : mBuckets) chain.clear();
  mSize = 0;
}
