#include "database/internal/IdIndex.h"

#include <algorithm>

void TIdIndex::Set(int32_t id, TPellucineObject* object) {
  int32_t& head = mHeads[Bucket(id)];
  int32_t* link = &head;
  while (*link >= 0) {
    TNode& node = mNodes[static_cast<size_t>(*link)];
    if (node.id == id) {
      node.object = object;
      return;
    }
    link = &node.next;
  }
  int32_t index;
  if (mFreeList >= 0) {
    index = mFreeList;
    mFreeList = mNodes[static_cast<size_t>(index)].next;
    mNodes[static_cast<size_t>(index)] = {id, -1, object};
  } else {
    index = static_cast<int32_t>(mNodes.size());
    mNodes.push_back({id, -1, object});
    // push_back may have moved the pool: find the chain's end again.
    link = &mHeads[Bucket(id)];
    while (*link >= 0) link = &mNodes[static_cast<size_t>(*link)].next;
  }
  *link = index;  // appended at the end of its chain
  ++mCount;
}

bool TIdIndex::Erase(int32_t id) {
  int32_t* link = &mHeads[Bucket(id)];
  while (*link >= 0) {
    const int32_t index = *link;
    TNode& node = mNodes[static_cast<size_t>(index)];
    if (node.id == id) {
      *link = node.next;
      node.object = nullptr;
      node.next = mFreeList;
      mFreeList = index;
      --mCount;
      return true;
    }
    link = &node.next;
  }
  return false;
}

void TIdIndex::Clear() {
  std::fill(mHeads.begin(), mHeads.end(), -1);
  mNodes.clear();
  mFreeList = -1;
  mCount = 0;
}
