#include "database/internal/LinkIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

constexpr auto kLess = [](const TLinkRecord& a, const TLinkRecord& b) { return LinkRecordLess(a, b); };

// The parts of a record's order, most significant first.
constexpr size_t kParts = 5;
std::array<int64_t, kParts> Parts(const TLinkRecord& r) {
  return {r.to.tableIndex, r.to.objectId, r.from.tableIndex, r.from.objectId, r.fieldId};
}

// The holder part of the index order: holder, then field.
bool HolderLess(const TLinkRecord& a, const TLinkRecord& b) {
  const uint64_t fromA = LinkOrderKey(a.from), fromB = LinkOrderKey(b.from);
  if (fromA != fromB) return fromA < fromB;
  return a.fieldId < b.fieldId;
}

// Sorts into the index order. The records of a project span few tables,
// ids and fields, so the five parts, each taken from its smallest value,
// usually fit one 64-bit key together; then a radix sort of the keys (with
// the records' positions) does it in a few linear passes. Equal keys are
// equal records, so the result is the one std::sort gives.
// A reader adds a table's records in holder order. Records that already
// ascend by holder need only a stable sort by target: one counting pass
// over the records themselves when the targets' span is small, else the
// radix passes from the target's digits on. Records in index order stay.
void SortRecords(std::vector<TLinkRecord>& records) {
  constexpr size_t kRadixFrom = 2048;
  if (records.size() < kRadixFrom || records.size() > UINT32_MAX) {
    std::sort(records.begin(), records.end(), kLess);
    return;
  }
  std::array<int64_t, kParts> low = Parts(records.front()), high = low;
  bool holdersAscend = true, recordsAscend = true;
  for (size_t n = 0; n < records.size(); ++n) {
    const TLinkRecord& r = records[n];
    const auto parts = Parts(r);
    for (size_t i = 0; i < kParts; ++i) {
      low[i] = std::min(low[i], parts[i]);
      high[i] = std::max(high[i], parts[i]);
    }
    if (n > 0) {
      holdersAscend = holdersAscend && !HolderLess(r, records[n - 1]);
      recordsAscend = recordsAscend && !LinkRecordLess(r, records[n - 1]);
    }
  }
  if (recordsAscend) return;
  std::array<int, kParts> bits{};
  int totalBits = 0;
  for (size_t i = 0; i < kParts; ++i) {
    bits[i] = std::bit_width(static_cast<uint64_t>(high[i] - low[i]));
    totalBits += bits[i];
  }
  if (totalBits > 64) {
    std::sort(records.begin(), records.end(), kLess);
    return;
  }
  const int holderBits = bits[2] + bits[3] + bits[4];
  constexpr int kDirectTargetBits = 16;
  if (holdersAscend && totalBits - holderBits <= kDirectTargetBits) {
    auto target = [&](const TLinkRecord& r) {
      return static_cast<size_t>(((r.to.tableIndex - low[0]) << bits[1]) | (r.to.objectId - low[1]));
    };
    std::vector<uint32_t> counts(size_t{1} << (totalBits - holderBits));
    for (const TLinkRecord& r : records) ++counts[target(r)];
    uint32_t start = 0;
    for (uint32_t& c : counts) start += std::exchange(c, start);
    std::vector<TLinkRecord> sorted(records.size());
    for (const TLinkRecord& r : records) sorted[counts[target(r)]++] = r;
    records.swap(sorted);
    return;
  }
  struct TKeyed {
    uint64_t key;
    uint32_t position;
  };
  std::vector<TKeyed> keyed(records.size()), spare(records.size());
  for (size_t n = 0; n < records.size(); ++n) {
    const auto parts = Parts(records[n]);
    uint64_t key = 0;
    for (size_t i = 0; i < kParts; ++i)
      key = (bits[i] == 0 ? key : (key << bits[i])) | static_cast<uint64_t>(parts[i] - low[i]);
    keyed[n] = {key, static_cast<uint32_t>(n)};
  }
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  std::vector<uint32_t> counts(kBuckets);
  for (int shift = holdersAscend ? holderBits : 0; shift < totalBits; shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const TKeyed& k : keyed) ++counts[(k.key >> shift) & (kBuckets - 1)];
    if (*std::max_element(counts.begin(), counts.end()) == keyed.size()) continue;  // one digit value
    uint32_t start = 0;
    for (uint32_t& c : counts) start += std::exchange(c, start);
    for (const TKeyed& k : keyed) spare[counts[(k.key >> shift) & (kBuckets - 1)]++] = k;
    keyed.swap(spare);
  }
  std::vector<TLinkRecord> sorted;
  sorted.reserve(records.size());
  for (const TKeyed& k : keyed) sorted.push_back(records[k.position]);
  records.swap(sorted);
}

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

void TLinkIndex::MergeRecentRecords() const {
  DropDead();
  // From the back, in place: main and recent records are never equal.
  size_t i = mRecords.size(), j = mRecent.size();
  mRecords.resize(i + j);
  for (size_t k = mRecords.size(); j > 0;) {
    if (i > 0 && LinkRecordLess(mRecent[j - 1], mRecords[i - 1]))
      mRecords[--k] = mRecords[--i];
    else
      mRecords[--k] = mRecent[--j];
  }
  mRecent.clear();
}

void TLinkIndex::Add(const TLinkRecord& record, bool keepSorted) {
  if (!keepSorted || (mRecords.empty() && mRecent.empty())) {
    MergeRecent();
    if (!keepSorted) mMaybeUnsorted = true;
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
  const auto recentAt = std::lower_bound(mRecent.begin(), mRecent.end(), record, kLess);
  if (recentAt != mRecent.end() && *recentAt == record) return;
  // A dead record on either side of the sorted place (the same record
  // removed before, say) can take the record without moving anything.
  for (const size_t i : {at, at - 1}) {
    if (i < end && IsDead(i)) {
      mRecords[i] = record;
      mDead[i] = 0;
      if (--mDeadCount == 0) mDead.clear();
      return;
    }
  }
  if (UsesRecent()) {
    mRecent.insert(recentAt, record);
    // Inserts here move about as much as the merges cost them.
    constexpr size_t kLeastMerge = 64;
    if (mRecent.size() > kLeastMerge && mRecent.size() * mRecent.size() > 2 * mRecords.size()) MergeRecent();
    return;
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
  const auto it = std::lower_bound(mRecent.begin(), mRecent.end(), record, kLess);
  if (it == mRecent.end() || !(*it == record)) return false;
  mRecent.erase(it);
  return true;
}

void TLinkIndex::AppendReferrers(const TLink& to, std::vector<TLinkRecord>& out) const {
  const uint64_t key = LinkOrderKey(to);
  const auto before = [](const TLinkRecord& r, uint64_t k) { return LinkOrderKey(r.to) < k; };
  const auto begin = mRecords.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(SortedEnd());
  const size_t first = out.size();
  for (auto it = std::lower_bound(begin, end, key, before); it != end && it->to.IsEqual(to); ++it)
    if (!IsDead(static_cast<size_t>(it - begin))) out.push_back(*it);
  const size_t middle = out.size();
  for (auto it = std::lower_bound(mRecent.begin(), mRecent.end(), key, before);
       it != mRecent.end() && it->to.IsEqual(to); ++it)
    out.push_back(*it);
  if (middle != first && middle != out.size())
    std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(middle),
                       out.end(), kLess);
}

void TLinkIndex::Sort() {
  MergeRecent();
  DropDead();
  SortRecords(mRecords);
  mSortedCount = -1;
  mMaybeUnsorted = false;
}
