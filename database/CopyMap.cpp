// The database's copy map, the link-keyed map of the merge, and the
// revision and project-type bookkeeping of versioning.
#include <algorithm>
#include <climits>

#include "database/internal/CopyMerge.h"
#include "database/Pellucine.h"

namespace {

bool SourceLess(const TPellucine::TCopyPair& a, const TPellucine::TCopyPair& b) {
  if (a.source.tableIndex != b.source.tableIndex) return a.source.tableIndex < b.source.tableIndex;
  return a.source.objectId < b.source.objectId;
}

}  // namespace

TLink TPellucine::MapCopiedLink(const TLink& link) const {
  if (mCopyMap.empty()) return TLink();
  // The map is read while it still grows (a merge copies values between its
  // import and its end), so the sorted view is rebuilt whenever it is stale.
  if (!mSortedCopyMapValid) {
    mSortedCopyMap = mCopyMap;
    std::sort(mSortedCopyMap.begin(), mSortedCopyMap.end(), SourceLess);
    mSortedCopyMapValid = true;
  }
  const TCopyPair probe{link, TLink()};
  auto it = std::lower_bound(mSortedCopyMap.begin(), mSortedCopyMap.end(), probe, SourceLess);
  if (it == mSortedCopyMap.end() || !it->source.IsEqual(link)) return TLink();
  return it->copy;
}

void TPellucine::IncrementRevision() {
  if (mRevision <= 0)
    mRevision = 1;
  else if (mRevision < INT32_MAX)
    ++mRevision;
}

// ---- TLinkKeyedMap ----------------------------------------------------------------

TLinkKeyedMap::TLinkKeyedMap() : mBuckets(kBucketCount) {}

TLinkKeyedMap::~TLinkKeyedMap() {
  // Long chains are unlinked one node at a time instead of recursively.
  for (auto& head : mBuckets)
    while (head) head = std::move(head->next);
}

void TLinkKeyedMap::Insert(const TLink& key, const TLink& value) {
  std::unique_ptr<Node>* slot = &mBuckets[Bucket(key)];
  while (*slot) {
    if ((*slot)->key.IsEqual(key)) {
      (*slot)->value = value;
      return;
    }
    slot = &(*slot)->next;
  }
  *slot = std::make_unique<Node>();
  (*slot)->key = key;
  (*slot)->value = value;
  ++mCount;
}

bool TLinkKeyedMap::Find(const TLink& key, TLink& value) const {
  for (const Node* n = mBuckets[Bucket(key)].get(); n; n = n->next.get()) {
    if (n->key.IsEqual(key)) {
      value = n->value;
      return true;
    }
  }
  return false;
}

bool TLinkKeyedMap::Contains(const TLink& key) const {
  TLink ignored;
  return Find(key, ignored);
}

bool TLinkKeyedMap::Remove(const TLink& key) {
  std::unique_ptr<Node>* slot = &mBuckets[Bucket(key)];
  while (*slot) {
    if ((*slot)->key.IsEqual(key)) {
      std::unique_ptr<Node> rest = std::move((*slot)->next);
      *slot = std::move(rest);
      --mCount;
      return true;
    }
    slot = &(*slot)->next;
  }
  return false;
}

bool TLinkKeyedMap::First(TLink& key) const {
  for (const auto& head : mBuckets) {
    if (head) {
      key = head->key;
      return true;
    }
  }
  return false;
}
