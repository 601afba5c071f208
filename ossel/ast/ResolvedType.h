// ResolvedTypeRef: a resolved type that the side records of many nodes share
// (one immutable copy, counted); ResolvedTypePool: the table through which an
// analysis hands out one copy of each distinct resolved type.
//
// Resolution gives some 50,000 expressions a type for a 20,000-line source,
// mostly the same few hundred: a side record holds a reference (one pointer)
// to the shared copy rather than a type of its own. A referenced type never
// changes; a node that resolves again takes another reference.
//
// Lifetime: a copy lives while any reference to it does, the pool's own
// included, so a tree keeps its types after its analysis has gone, and a
// tree freed after the pool frees them with it. The count is atomic: trees
// made by one analysis share copies and may be freed on different threads.
// A pool itself belongs to one analysis, on one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "ossel/ast/Type.h"

class ResolvedTypeRef {
 public:
  ResolvedTypeRef() noexcept = default;
  // A copy of its own, shared with nobody yet.
  explicit ResolvedTypeRef(bpType type);
  ResolvedTypeRef(const ResolvedTypeRef& other) noexcept : mEntry(other.mEntry) {
    if (mEntry) mEntry->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ResolvedTypeRef(ResolvedTypeRef&& other) noexcept : mEntry(other.mEntry) { other.mEntry = nullptr; }
  ResolvedTypeRef& operator=(const ResolvedTypeRef& other) noexcept {
    ResolvedTypeRef copy(other);
    std::swap(mEntry, copy.mEntry);
    return *this;
  }
  ResolvedTypeRef& operator=(ResolvedTypeRef&& other) noexcept {
    std::swap(mEntry, other.mEntry);
    return *this;
  }
  ~ResolvedTypeRef() { Release(); }

  // The type; the shared empty type for a reference to none.
  const bpType& Get() const { return mEntry ? mEntry->type : EmptyType(); }
  // Whether both refer to the very same copy (both to none included).
  bool SameCopyAs(const ResolvedTypeRef& other) const { return mEntry == other.mEntry; }

 private:
  struct Entry {
    std::atomic<uint32_t> refs;
    bpType type;
  };
  void Release() noexcept {
    if (mEntry && mEntry->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete mEntry;
    mEntry = nullptr;
  }

  Entry* mEntry = nullptr;
};

// Whether two types are the same in every field, on every level: kind,
// reference mark, name, class and record links, and arguments.
bool IdenticalTypes(const bpType& a, const bpType& b);

class ResolvedTypePool {
 public:
  // The pool's copy of a type identical to `type`, made on first use; a
  // reference to none for a type identical to the empty bpType().
  ResolvedTypeRef Share(const bpType& type);
  // The distinct types the pool holds.
  size_t size() const { return mTypes.size(); }

 private:
  std::unordered_multimap<uint64_t, ResolvedTypeRef> mTypes;  // by a hash of every field
};
