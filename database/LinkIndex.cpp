#include "database/internal/LinkIndex.h"

#include <algorithm>

namespace {

constexpr auto kLess = [](const TLinkRecord& a, const TLinkRecord& b) { return LinkRecordLess(a, b); };

}  // namespace

size_t TLinkIndex::SortedEnd() const {
  if (mSortedCount >= 0 && static_cast<size_t>(mSortedCount) < mRecords.size())
    return static_cast<size_t>(mSortedCount);
  return mRecords.size();
}

void TLinkIndex::DropDeadRecords() const {
  size_t kept = 0;
  for (size_t i = 0; i < mRecords.size(); ++i)
    if (!mDead[i]) mRecords[kept++] = mRecords[i];
  mRecords.resize(kept);
  // Dead records lie in the sorted prefix only.
  if (mSortedCount >= 0) mSortedCount -= static_cast<int32_t>(mDeadCount);
  mDead.clear();
  mDeadCount = 0;
}

void TLinkIndex::Add(const TLinkRecord& record, bool keepSorted) {
  if (!keepSorted || mRecords.empty()) {
    mRecords.push_back(record);
    if (!mDead.empty()) mDead.push_back(0);
    return;
  }
  // Inserting into the sorted prefix keeps it sorted and one longer.
  const size_t end = SortedEnd();
  const size_t at = static_cast<size_t>(std::lower_bound(mRecords.begin(), mRecords.begin() + static_cast<std::ptrdiff_t>(end),
                                                   record, kLess) -
                                  mRecords.begin());
  for (size_t i = at; i < end && mRecords[i] == record; ++i)
    if (!IsDead(i)) return;
  // A dead record on either side of the sorted place (the same record
  // removed before, say) can take the record without moving anything.
  for (const size_t i : {at, at - 1}) {
    if (i < end && IsDead(i)) {
      mRecords[i] = record;
      mDead[i] = 0;
      --mDeadCount;
      return;
    }
  }
  mRecords.insert(mRecords.begin() + static_cast<std::ptrdiff_t>(at), record);
  if (!mDead.empty()) mDead.insert(mDead.begin() + static_cast<std::ptrdiff_t>(at), 0);
  if (mSortedCount >= 0) ++mSortedCount;
}

bool TLinkIndex::Remove(const TLinkRecord& record) {
  const size_t end = SortedEnd();
  size_t i = static_cast<size_t>(std::lower_bound(mRecords.begin(), mRecords.begin() + static_cast<std::ptrdiff_t>(end),
                                                  record, kLess) -
                                 mRecords.begin());
  for (; i < end && mRecords[i] == record; ++i) {
    if (IsDead(i)) continue;
    if (mDead.empty()) mDead.assign(mRecords.size(), 0);
    mDead[i] = 1;
    ++mDeadCount;
    if (mDeadCount * 8 > mRecords.size()) DropDeadRecords();
    return true;
  }
  return false;
}

void TLinkIndex::AppendReferrers(const TLink& to, std::vector<TLinkRecord>& out) const {
  const uint64_t key = LinkOrderKey(to);
  const auto begin = mRecords.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(SortedEnd());
  for (auto it = std::lower_bound(begin, end, key,
                                  [](const TLinkRecord& r, uint64_t k) { return LinkOrderKey(r.to) < k; });
       it != end && it->to.IsEqual(to); ++it)
    if (!IsDead(static_cast<size_t>(it - begin))) out.push_back(*it);
}

void TLinkIndex::Sort() {
  DropDead();
  std::sort(mRecords.begin(), mRecords.end(), kLess);
  mSortedCount = -1;
}
