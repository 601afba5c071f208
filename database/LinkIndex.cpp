#include "database/internal/LinkIndex.h"

#include <algorithm>
#include <tuple>

namespace {

auto Key(const TLinkRecord& r) {
  return std::make_tuple(r.to.tableIndex, r.to.objectId, r.from.tableIndex, r.from.objectId,
                         r.fieldId);
}

bool TargetBefore(const TLinkRecord& r, const TLink& to) {
  return std::make_tuple(r.to.tableIndex, r.to.objectId) < std::make_tuple(to.tableIndex, to.objectId);
}

}  // namespace

bool LinkRecordLess(const TLinkRecord& a, const TLinkRecord& b) { return Key(a) < Key(b); }

size_t TLinkIndex::SortedEnd() const {
  if (mSortedCount >= 0 && static_cast<size_t>(mSortedCount) < mRecords.size())
    return static_cast<size_t>(mSortedCount);
  return mRecords.size();
}

void TLinkIndex::Add(const TLinkRecord& record, bool keepSorted) {
  if (!keepSorted || mRecords.empty()) {
    mRecords.push_back(record);
    return;
  }
  // Inserting into the sorted prefix keeps it sorted and one longer.
  const auto end = mRecords.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
  const auto it = std::lower_bound(mRecords.begin(), end, record, LinkRecordLess);
  if (it != end && *it == record) return;
  mRecords.insert(it, record);
  if (mSortedCount >= 0) ++mSortedCount;
}

bool TLinkIndex::Remove(const TLinkRecord& record) {
  const auto end = mRecords.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
  const auto it = std::lower_bound(mRecords.begin(), end, record, LinkRecordLess);
  if (it == end || !(*it == record)) return false;
  mRecords.erase(it);
  // The prefix that is known to be sorted is one shorter now; leaving the
  // count would pull the first unsorted record into later searches.
  if (mSortedCount > 0) --mSortedCount;
  return true;
}

void TLinkIndex::AppendReferrers(const TLink& to, std::vector<TLinkRecord>& out) const {
  const auto end = mRecords.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
  for (auto it = std::lower_bound(mRecords.begin(), end, to, TargetBefore);
       it != end && it->to.IsEqual(to); ++it)
    out.push_back(*it);
}

void TLinkIndex::Sort() {
  std::sort(mRecords.begin(), mRecords.end(), LinkRecordLess);
  mSortedCount = -1;
}
