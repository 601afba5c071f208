// What the copy protocol and the merge of two databases keep between steps:
// the merge cursor the merge driver carries from table to table, and a small
// hash map keyed by object links.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/Link.h"
#include "database/PellucineObject.h"

// The merge driver's position and its last stop. The objects are not owned:
// they belong to the two databases' tables for the duration of the merge.
struct TMergeCursor {
  int32_t tablePosition = -1;   // -1 before the start and after the end
  int32_t objectPosition = -1;  // -1: the start of the table
  TPellucineObject* here = nullptr;   // the object of this database
  TPellucineObject* there = nullptr;  // the object of the other database
  TFieldDifferenceList differences;   // between here and there
  bool thereIsNewer = false;
};

// Chained hash map from a link to a link, 128 buckets; bucket = (id + table)
// mod 128 in unsigned arithmetic. Also used as a set of links.
class TLinkKeyedMap {
 public:
  static constexpr uint32_t kBucketCount = 128;

  TLinkKeyedMap();
  ~TLinkKeyedMap();
  TLinkKeyedMap(const TLinkKeyedMap&) = delete;
  TLinkKeyedMap& operator=(const TLinkKeyedMap&) = delete;

  // Adds the key at the end of its chain, or gives an existing key the new
  // value.
  void Insert(const TLink& key, const TLink& value = TLink());
  bool Find(const TLink& key, TLink& value) const;
  bool Contains(const TLink& key) const;
  // False when the key is not there.
  bool Remove(const TLink& key);
  bool IsEmpty() const { return mCount == 0; }
  size_t GetCount() const { return mCount; }
  // The first key of the lowest non-empty bucket; false when empty.
  bool First(TLink& key) const;

  static uint32_t Bucket(const TLink& key) {
    return (static_cast<uint32_t>(key.objectId) + static_cast<uint32_t>(key.tableIndex)) % kBucketCount;
  }

 private:
  struct Node {
    TLink key;
    TLink value;
    std::unique_ptr<Node> next;
  };
  std::vector<std::unique_ptr<Node>> mBuckets;
  size_t mCount = 0;
};
