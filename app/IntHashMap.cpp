/*
 * A chained hash map whose nodes sit in one vector and link by index, so the chains stay valid
 * when the vector moves its storage. kNone marks both an empty bucket and the end of a chain.
 */
#include "app/IntHashMap.h"

void IntHashMap::Insert(uint32_t key, int32_t value) {
  const size_t bucket = Bucket(key);
  int32_t last = kNone;
  for (int32_t n = mHeads[bucket]; n != kNone; n = mNodes[static_cast<size_t>(n)].next) {
    TNode& node = mNodes[static_cast<size_t>(n)];
    if (node.key == key) {
      node.value = value;
      return;
    }
    // Remembers the tail for the append; it stays kNone only for an empty bucket.
    last = n;
  }
  const int32_t index = static_cast<int32_t>(mNodes.size());
  mNodes.push_back(TNode{key, value, kNone});
  if (last == kNone) {
    mHeads[bucket] = index;
  } else {
    mNodes[static_cast<size_t>(last)].next = index;
  }
}

bool IntHashMap::Find(uint32_t key, int32_t& value) const {
  for (int32_t n = mHeads[Bucket(key)]; n != kNone; n = mNodes[static_cast<size_t>(n)].next) {
    const TNode& node = mNodes[static_cast<size_t>(n)];
    if (node.key == key) {
      // Written only on a hit; a miss leaves the caller's value as it was.
      value = node.value;
      return true;
    }
  }
  return false;
}

void IntHashMap::Clear() {
  mNodes.clear();
  // Heads left as they were would index into the emptied vector.
  for (int32_t& head : mHeads) head = kNone;
}
