// The link index: one record per plain (non-child) link value held anywhere
// in a database, so that every holder of a link to an object can be found
// when the object goes away. Only the database root uses it.
//
// Records are kept sorted by (to table, to id, from table, from id, field id),
// so all records of one target are adjacent and found by binary search. A
// load appends its records unsorted behind a sorted prefix and sorts once at
// the end; searches only look at the sorted prefix meanwhile.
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

// The index order (signed comparisons).
bool LinkRecordLess(const TLinkRecord& a, const TLinkRecord& b);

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
  void BeginUnsorted() { mSortedCount = static_cast<int32_t>(mRecords.size()); }
  // -1: the whole index is sorted.
  int32_t GetSortedCount() const { return mSortedCount; }
  void SetSortedCount(int32_t count) { mSortedCount = count; }
  void Clear() {
    mRecords.clear();
    mSortedCount = -1;
  }

  const std::vector<TLinkRecord>& GetRecords() const { return mRecords; }
  size_t Size() const { return mRecords.size(); }

 private:
  size_t SortedEnd() const;

  std::vector<TLinkRecord> mRecords;
  int32_t mSortedCount = -1;
};
