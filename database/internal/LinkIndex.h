// The link index: one record per plain (non-child) link value held anywhere
// in a database, so that every holder of a link to an object can be found
// when the object goes away. Only the database root uses it.
//
// Records are kept sorted by (to table, to id, from table, from id, field id),
// so all records of one target are adjacent and found by binary search. A
// load appends its records unsorted behind a sorted prefix and sorts once at
// the end; searches only look at the sorted prefix meanwhile.
//
// A removal only marks its record dead (it keeps its place, so the order
// holds); the dead records are dropped in one pass when they make up an
// eighth of the index, or before the records or the sorted count are read
// or changed from outside, so no reader ever sees one. Likewise, while the
// whole index is sorted, sorted adds wait in a small sorted side list that
// is merged in once it grows to about the square root of the index (or
// before the records are read), so an add no longer moves the whole index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/Link.h"

// One plain reference: `from`'s field `fieldId` links to `to`.
struct TLinkRecord {
  TLink from;
  TLink to;
  int32_t fieldId = -1;

  bool operator==(const TLinkRecord& o) const {
    return from == o.from && to == o.to && fieldId == o.fieldId;
  }
};

// A link as one number that orders as (table, id) with signed comparisons.
inline uint64_t LinkOrderKey(const TLink& link) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(link.tableIndex) ^ 0x80000000u) << 32) |
         (static_cast<uint32_t>(link.objectId) ^ 0x80000000u);
}

// The index order (signed comparisons).
inline bool LinkRecordLess(const TLinkRecord& a, const TLinkRecord& b) {
  const uint64_t toA = LinkOrderKey(a.to), toB = LinkOrderKey(b.to);
  if (toA != toB) return toA < toB;
  const uint64_t fromA = LinkOrderKey(a.from), fromB = LinkOrderKey(b.from);
  if (fromA != fromB) return fromA < fromB;
  return a.fieldId < b.fieldId;
}

class TLinkIndex {
 public:
  // Appends, or with `keepSorted` inserts at its sorted place (an identical
  // record is not added twice then).
  void Add(const TLinkRecord& record, bool keepSorted);
  // Erases the identical record from the sorted prefix; false when it is not
  // there (also when it waits in the unsorted tail).
  bool Remove(const TLinkRecord& record);
  // Appends every record of the sorted prefix whose target is `to`, in index
  // order.
  void AppendReferrers(const TLink& to, std::vector<TLinkRecord>& out) const;
  // Sorts everything; the whole index counts as sorted afterwards.
  void Sort();
  // Records added from now on are appended behind the current ones unsorted.
  void BeginUnsorted() {
    MergeRecent();
    mSortedCount = static_cast<int32_t>(mRecords.size());
  }
  // -1: the whole index is sorted.
  int32_t GetSortedCount() const { return mSortedCount < 0 ? -1 : mSortedCount - static_cast<int32_t>(mDeadCount); }
  void SetSortedCount(int32_t count) {
    MergeRecent();
    DropDead();
    mSortedCount = count;
  }
  void Clear() {
    mRecords.clear();
    mRecent.clear();
    mMaybeUnsorted = false;
    mDead.clear();
    mDeadCount = 0;
    mSortedCount = -1;
  }

  const std::vector<TLinkRecord>& GetRecords() const {
    MergeRecent();
    DropDead();
    return mRecords;
  }
  size_t Size() const { return mRecords.size() - mDeadCount + mRecent.size(); }

 private:
  size_t SortedEnd() const;
  bool IsDead(size_t i) const { return mDeadCount && mDead[i]; }
  void DropDead() const {
    if (mDeadCount) DropDeadRecords();
  }
  void DropDeadRecords() const;
  // The side list is for an index known to be wholly sorted only.
  bool UsesRecent() const { return mSortedCount < 0 && !mMaybeUnsorted; }
  void MergeRecent() const {
    if (!mRecent.empty()) MergeRecentRecords();
  }
  void MergeRecentRecords() const;

  // Dead records are dropped by readers that are const to the caller.
  mutable std::vector<TLinkRecord> mRecords;
  // One mark per record while any is dead (dead ones lie in the sorted
  // prefix only); empty exactly when none is.
  mutable std::vector<uint8_t> mDead;
  mutable size_t mDeadCount = 0;
  // Counts dead records while they are kept.
  mutable int32_t mSortedCount = -1;
  // Sorted adds waiting to be merged in; never equal to a live record of
  // mRecords.
  mutable std::vector<TLinkRecord> mRecent;
  // An unsorted add since the last Sort: no side list until the next.
  bool mMaybeUnsorted = false;
};
