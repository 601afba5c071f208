// The link list keeps its entries in one block behind one pointer; every
// sequence of operations must leave it holding exactly what a std::vector
// given the same operations holds, across each growth of the block, at both
// ends, and when a list is copied from itself or from an empty list.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "database/LinkList.h"

namespace {

using TModel = std::vector<TLinkValue>;

TLinkValue Entry(int32_t i) { return TLinkValue::ForField(TLink(i, i % 3), 700 + i % 2, i % 2 == 0); }

enum class EOp {
  kPushBack,      // Entry(n)
  kPushOwnFront,  // a copy of the first entry, taken from the list itself
  kEmplaceBack,   // Entry(n) through emplace_back
  kInsertFront,   // Entry(n) before the first
  kInsertBack,    // Entry(n) after the last
  kInsertAt,      // Entry(100 + n) before entry n
  kEraseFront,
  kEraseBack,
  kEraseRange,    // entries [1, 1 + n)
  kReserve,       // room for n
  kResize,        // to n entries
  kClear,
  kShrink,
  kSelfCopy,      // list = list
  kCopyRound,     // list = a copy of a copy of itself
  kMoveRound,     // list = a list moved out of it
  kAssignEmpty,   // list = a default list
  kAssignCleared, // list = a list that has room but no entries
};

struct TStep {
  EOp op;
  int32_t n = 0;
};

template <typename List>
void Apply(List& list, const TStep& step) {
  switch (step.op) {
    case EOp::kPushBack: list.push_back(Entry(step.n)); break;
    case EOp::kPushOwnFront: list.push_back(list[0]); break;
    case EOp::kEmplaceBack: list.emplace_back(TLink(step.n, 1), static_cast<int16_t>(step.n), uint8_t{0}); break;
    case EOp::kInsertFront: list.insert(list.begin(), Entry(step.n)); break;
    case EOp::kInsertBack: list.insert(list.end(), Entry(step.n)); break;
    case EOp::kInsertAt: list.insert(list.begin() + step.n, Entry(100 + step.n)); break;
    case EOp::kEraseFront: list.erase(list.begin()); break;
    case EOp::kEraseBack: list.erase(list.end() - 1); break;
    case EOp::kEraseRange: list.erase(list.begin() + 1, list.begin() + 1 + step.n); break;
    case EOp::kReserve: list.reserve(static_cast<size_t>(step.n)); break;
    case EOp::kResize: list.resize(static_cast<size_t>(step.n)); break;
    case EOp::kClear: list.clear(); break;
    case EOp::kShrink: list.shrink_to_fit(); break;
    case EOp::kSelfCopy: {
      const List& self = list;
      list = self;
      break;
    }
    case EOp::kCopyRound: {
      const List first(list);
      List second;
      second = first;
      list = second;
      break;
    }
    case EOp::kMoveRound: {
      List taken(std::move(list));
      list = List();
      list = std::move(taken);
      break;
    }
    case EOp::kAssignEmpty: list = List(); break;
    case EOp::kAssignCleared: {
      List cleared(list);
      cleared.push_back(Entry(9));
      cleared.clear();
      list = cleared;
      break;
    }
  }
}

void ExpectSame(const TLinkList& list, const TModel& model) {
  ASSERT_EQ(list.size(), model.size());
  EXPECT_EQ(list.empty(), model.empty());
  EXPECT_GE(list.capacity(), list.size());
  EXPECT_EQ(static_cast<size_t>(list.end() - list.begin()), model.size());
  size_t i = 0;
  for (const TLinkValue& v : list) {
    const TLinkValue& m = model[i];
    EXPECT_TRUE(v.link == m.link && v.fieldId == m.fieldId && v.flags == m.flags) << "entry " << i;
    ++i;
  }
  if (!model.empty()) {
    EXPECT_EQ(list.back().link, model.back().link);
    EXPECT_EQ(list.data(), &list[0]);
  }
}

std::vector<TStep> Pushes(int32_t count) {
  std::vector<TStep> steps;
  for (int32_t i = 0; i < count; ++i) steps.push_back({EOp::kPushBack, i});
  return steps;
}

std::vector<TStep> Join(std::vector<TStep> a, const std::vector<TStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TScript {
  const char* name;
  std::vector<TStep> steps;
};

}  // namespace

TEST(LinkList, EverySequenceOfOperationsLeavesWhatAVectorHolds) {
  const TScript scripts[] = {
      {"growth one by one across every doubling", Pushes(70)},
      {"growth after a reserve, past it",
       Join({{EOp::kReserve, 3}}, Join(Pushes(5), {{EOp::kReserve, 2}, {EOp::kReserve, 40}, {EOp::kPushBack, 6}}))},
      {"an entry of the list itself appended at each capacity",
       Join({{EOp::kPushBack, 1}}, {{EOp::kPushOwnFront}, {EOp::kPushOwnFront}, {EOp::kPushOwnFront},
                                    {EOp::kPushOwnFront}, {EOp::kPushOwnFront}, {EOp::kEmplaceBack, 8}})},
      {"inserts at both ends and inside",
       {{EOp::kInsertFront, 1}, {EOp::kInsertBack, 2}, {EOp::kInsertFront, 3}, {EOp::kInsertAt, 1},
        {EOp::kInsertBack, 4}, {EOp::kInsertAt, 4}, {EOp::kInsertFront, 5}, {EOp::kInsertAt, 7}}},
      {"erasures at both ends and of a range",
       Join(Pushes(9), {{EOp::kEraseFront}, {EOp::kEraseBack}, {EOp::kEraseRange, 3}, {EOp::kEraseRange, 0},
                        {EOp::kEraseBack}, {EOp::kEraseFront}, {EOp::kEraseFront}, {EOp::kEraseBack}})},
      {"emptied, then filled again in the kept block",
       Join(Pushes(6), Join({{EOp::kClear}, {EOp::kInsertFront, 7}, {EOp::kClear}, {EOp::kShrink}}, Pushes(3)))},
      {"resized up and down", {{EOp::kResize, 3}, {EOp::kPushBack, 4}, {EOp::kResize, 9}, {EOp::kResize, 2},
                               {EOp::kResize, 0}, {EOp::kPushBack, 5}, {EOp::kShrink}}},
      {"copied from itself", Join(Pushes(5), {{EOp::kSelfCopy}, {EOp::kCopyRound}, {EOp::kPushBack, 9}})},
      {"moved out and back", Join(Pushes(4), {{EOp::kMoveRound}, {EOp::kPushBack, 9}})},
      {"copies of an empty list", {{EOp::kSelfCopy}, {EOp::kCopyRound}, {EOp::kMoveRound}, {EOp::kAssignCleared},
                                   {EOp::kPushBack, 1}, {EOp::kAssignEmpty}, {EOp::kPushBack, 2}}},
      {"a list with entries given an empty one",
       Join(Pushes(3), {{EOp::kAssignCleared}, {EOp::kPushBack, 4}, {EOp::kAssignEmpty}, {EOp::kShrink}})},
  };
  for (const TScript& script : scripts) {
    SCOPED_TRACE(script.name);
    TLinkList list;
    TModel model;
    for (size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE(i);
      Apply(list, script.steps[i]);
      Apply(model, script.steps[i]);
      ExpectSame(list, model);
    }
  }
}

// The empty list holds no block: zero bytes are one (a new object's slot is
// never constructed), copies of it stay without a block, and a list emptied
// by its reset gives its block back.
TEST(LinkList, TheEmptyListIsANullPointer) {
  static_assert(sizeof(TLinkList) == sizeof(void*));
  alignas(TLinkList) unsigned char zeroed[sizeof(TLinkList)];
  std::memset(zeroed, 0, sizeof zeroed);
  TLinkList& fromZeroes = *std::launder(reinterpret_cast<TLinkList*>(zeroed));
  EXPECT_TRUE(fromZeroes.empty());
  EXPECT_EQ(fromZeroes.begin(), fromZeroes.end());
  fromZeroes.reserve(0);
  EXPECT_EQ(fromZeroes.data(), nullptr);
  fromZeroes.push_back(Entry(1));
  EXPECT_EQ(fromZeroes.size(), 1u);
  fromZeroes.~TLinkList();

  TLinkList cleared = {Entry(1), Entry(2)};
  cleared.clear();
  const TLinkList copy(cleared);
  EXPECT_EQ(copy.data(), nullptr);
  TLinkList assigned;
  assigned = cleared;
  EXPECT_EQ(assigned.data(), nullptr);
  cleared = TLinkList();
  EXPECT_EQ(cleared.data(), nullptr);
}

TEST(LinkList, EqualityComparesEveryPartOfEveryEntry) {
  const TLinkList base = {Entry(1), Entry(2)};
  const struct {
    const char* name;
    TLinkList other;
    bool equal;
  } cases[] = {
      {"same entries", {Entry(1), Entry(2)}, true},
      {"other order", {Entry(2), Entry(1)}, false},
      {"one entry fewer", {Entry(1)}, false},
      {"another field id", {Entry(1), TLinkValue::ForField(Entry(2).link, 650, Entry(2).IsChild())}, false},
      {"another child bit", {Entry(1), TLinkValue::ForField(Entry(2).link, Entry(2).fieldId, !Entry(2).IsChild())},
       false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(c.other == base, c.equal);
  }
  EXPECT_TRUE(TLinkList() == TLinkList());
}
