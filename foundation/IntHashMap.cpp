/*
 * Looks keys up by walking a bucket's chain, whose links are indices into the shared node pool
 * with kNone as the end.
 */
#include "foundation/IntHashMap.h"

int32_t& IntHashMap::GetOrAdd(uint32_t key) {
  const size_t bucket = Bucket(key);
  // Remembers the chain's tail, so that a new key can be linked after it; kNone means an empty
  // bucket.
  int32_t last = kNone;
  for (int32_t n = mHeads[bucket]; n != kNone; n = mNodes[static_cast<size_t>(n)].next) {
    TNode& node = mNodes[static_cast<size_t>(n)];
    if (node.key == key) return node.value;
    last = n;
  }
  const int32_t index = static_cast<int32_t>(mNodes.size());
  mNodes.push_back(TNode{key, 0, kNone});
  if (last == kNone) {
    mHeads[bucket] = index;
  } else {
    mNodes[static_cast<size_t>(last)].next = index;
  }
  return mNodes.back().value;
}

// A missing key leaves value untouched.
bool IntHashMap::Find(uint32_t key, int32_t& value) const {
  for (int32_t n = mHeads[Bucket(key)]; n != kNone; n = mNodes[static_cast<size_t>(n)].next) {
    const TNode& node = mNodes[static_cast<size_t>(n)];
    if (node.key == key) {
      value = node.value;
      return true;
    }
  }
  return false;
}

void IntHashMap::Clear() {
  mNodes.clear();
  for (int32_t& head : mHeads) head = kNone;
}
