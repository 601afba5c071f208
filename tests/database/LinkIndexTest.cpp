#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "database/internal/LinkIndex.h"

namespace {

// The index as a plain vector that erases on every removal: what every
// reader of the index must go on seeing.
struct TPlainIndex {
  std::vector<TLinkRecord> records;
  int32_t sortedCount = -1;

  size_t SortedEnd() const {
    if (sortedCount >= 0 && static_cast<size_t>(sortedCount) < records.size()) return static_cast<size_t>(sortedCount);
    return records.size();
  }
  void Add(const TLinkRecord& r, bool keepSorted) {
    if (!keepSorted || records.empty()) {
      records.push_back(r);
      return;
    }
    const auto end = records.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
    const auto it = std::lower_bound(records.begin(), end, r, LinkRecordLess);
    if (it != end && *it == r) return;
    records.insert(it, r);
    if (sortedCount >= 0) ++sortedCount;
  }
  bool Remove(const TLinkRecord& r) {
    const auto end = records.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
    const auto it = std::lower_bound(records.begin(), end, r, LinkRecordLess);
    if (it == end || !(*it == r)) return false;
    records.erase(it);
    if (sortedCount > 0) --sortedCount;
    return true;
  }
  std::vector<TLinkRecord> Referrers(const TLink& to) const {
    std::vector<TLinkRecord> out;
    for (size_t i = 0; i < SortedEnd(); ++i)
      if (records[i].to == to) out.push_back(records[i]);
    return out;
  }
};

}  // namespace

TEST(LinkIndex, OrderIsSignedTargetThenHolderThenField) {
  const std::vector<TLinkRecord> sorted = {
      {TLink(9, 3), TLink(0, -1), 5},       {TLink(-1, -1), TLink(-1, 0), 5}, {TLink(-1, -1), TLink(7, 0), 5},
      {TLink(2, -1), TLink(7, 0), 5},       {TLink(1, 0), TLink(7, 0), -3},   {TLink(1, 0), TLink(7, 0), 4},
      {TLink(1, 0), TLink(0x7FFFFF, 0), 1}, {TLink(0, 0), TLink(0, 43), 0},
  };
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(LinkRecordLess(sorted[i], sorted[i + 1])) << i;
    EXPECT_FALSE(LinkRecordLess(sorted[i + 1], sorted[i])) << i;
    EXPECT_FALSE(LinkRecordLess(sorted[i], sorted[i])) << i;
  }
}

namespace {

// Random adds, removals and, with `loads`, loads (unsorted appends, then a
// sort) on a small key space, so that records repeat and targets share
// holders: after every step the size, the sorted count and the referrers
// match the plain index, and every `recordsEvery` steps the records.
void RunAgainstPlainIndex(uint32_t seed, bool loads, int32_t recordsEvery) {
  std::mt19937 random(seed);
  auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  auto record = [&] { return TLinkRecord{TLink(pick(6), pick(3)), TLink(pick(8), pick(2)), pick(2)}; };
  TLinkIndex index;
  TPlainIndex plain;
  for (int32_t step = 0; step < 4000; ++step) {
    const int32_t what = pick(100);
    if (what < 45) {
      const TLinkRecord r = record();
      index.Add(r, true);
      plain.Add(r, true);
    } else if (what < 85) {
      const TLinkRecord r = record();
      ASSERT_EQ(index.Remove(r), plain.Remove(r)) << step;
    } else if (what < 90) {
      // As a load does: unsorted behind the sorted prefix only.
      if (!loads || plain.sortedCount < 0) continue;
      const TLinkRecord r = record();
      index.Add(r, false);
      plain.Add(r, false);
    } else if (what < 93) {
      if (!loads || plain.sortedCount >= 0) continue;
      if (what == 90)
        index.SetSortedCount(static_cast<int32_t>(index.GetRecords().size()));
      else
        index.BeginUnsorted();
      plain.sortedCount = static_cast<int32_t>(plain.records.size());
    } else if (what < 96) {
      if (!loads) continue;
      index.Sort();
      std::sort(plain.records.begin(), plain.records.end(), LinkRecordLess);
      plain.sortedCount = -1;
    } else {
      const TLink to(pick(8), pick(2));
      std::vector<TLinkRecord> out;
      index.AppendReferrers(to, out);
      ASSERT_EQ(out, plain.Referrers(to)) << step;
    }
    ASSERT_EQ(index.Size(), plain.records.size()) << step;
    ASSERT_EQ(index.GetSortedCount(), plain.sortedCount) << step;
    if (step % recordsEvery == 0) {
      ASSERT_EQ(index.GetRecords(), plain.records) << step;
    }
  }
  index.SetSortedCount(1);
  plain.sortedCount = 1;
  EXPECT_EQ(index.GetRecords(), plain.records);
  EXPECT_EQ(index.GetSortedCount(), 1);
}

}  // namespace

TEST(LinkIndex, ReadersSeeWhatAnErasingIndexShows) { RunAgainstPlainIndex(39, true, 7); }

// At run time (no loads) with the records read seldom, adds and removals
// meet the records still waiting to be merged.
TEST(LinkIndex, RunTimeChangesSeeWhatAnErasingIndexShows) { RunAgainstPlainIndex(40, false, 97); }

// Large loads are sorted by packed keys when the parts' spans fit 64 bits,
// else by comparisons: both give the index order.
TEST(LinkIndex, LargeSortsGiveTheIndexOrder) {
  std::mt19937 random(7);
  auto pick = [&random](int32_t low, int32_t high) {
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(random() % span));
  };
  // Readers add a table's records in holder order; the sort may then skip
  // the holder's digits, and an index already in order needs no sort.
  enum EInput { kShuffled, kHolderOrder, kIndexOrder };
  struct TCase {
    const char* name;
    int32_t idLow, idHigh;
    EInput input;
    int32_t targetIdHigh = INT32_MAX;  // targets' ids up to this (and idHigh)
  };
  const auto holderLess = [](const TLinkRecord& a, const TLinkRecord& b) {
    if (a.from != b.from) return LinkOrderKey(a.from) < LinkOrderKey(b.from);
    return a.fieldId < b.fieldId;
  };
  for (const TCase& c : {TCase{"project-like", -1, 200000, kShuffled},
                         TCase{"ids across all of int32", INT32_MIN, INT32_MAX, kShuffled},
                         TCase{"project-like in holder order", -1, 200000, kHolderOrder},
                         TCase{"few targets in holder order", -1, 200000, kHolderOrder, 200},
                         TCase{"project-like in index order", -1, 200000, kIndexOrder}}) {
    TLinkIndex index;
    std::vector<TLinkRecord> expected;
    for (int32_t n = 0; n < 6000; ++n) {
      TLinkRecord r{TLink(pick(c.idLow, c.idHigh), pick(-1, 43)),
                    TLink(pick(c.idLow, std::min(c.idHigh, c.targetIdHigh)), pick(-1, 43)), pick(-2, 1200)};
      if (n % 10 == 0 && !expected.empty()) r = expected[static_cast<size_t>(pick(0, n - 1))];  // repeats
      expected.push_back(r);
    }
    if (c.input == kHolderOrder) std::stable_sort(expected.begin(), expected.end(), holderLess);
    if (c.input == kIndexOrder) std::sort(expected.begin(), expected.end(), LinkRecordLess);
    for (const TLinkRecord& r : expected) index.Add(r, false);
    index.Sort();
    std::sort(expected.begin(), expected.end(), LinkRecordLess);
    EXPECT_EQ(index.GetRecords(), expected) << c.name;
  }
}
