// One pool of the entity registry: a sparse set of entity ids with, for a
// type that has data, the values in the same dense order. A tag type (an
// empty structure) keeps no values.
//
//   sparse index: by entity (low 20 bits) -> dense position, or kAbsent
//   dense array:  the entity ids that hold the component
//   values:       the records, in pages of kPageSize (a reference to a
//                 record stays valid while the pool grows; a page lives as
//                 long as the pool)
//
// Removal moves the last dense entry into the removed one's place, so it
// changes the order of the others. Iteration goes from the last dense
// position to the first: entities added later come first unless the pool was
// sorted. While a walk is running over a pool (TPoolWalk), a removal leaves
// a hole instead (the entity is gone at once for Contains and Get, its record
// is reset) and the walk steps over it; the holes are closed, each by the
// swap with the last entry, when the last walk ends. So a callback that
// removes entities during a walk, the current one or any other, makes the
// walk neither skip nor revisit an entity, and touches no freed record.
// Entities added during a walk are not visited by it.
//
// Owned by the registry (ERegistry); main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

using TEntity = uint32_t;
// Only the low 20 bits address pools; ids stay below 1,048,576.
inline constexpr uint32_t kEntityMask = 0xFFFFF;
// No entity (also a hole left by a removal during a walk).
inline constexpr TEntity kNoEntity = 0xFFFFFFFFu;

class TSparseSet {
 public:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  TSparseSet() = default;
  virtual ~TSparseSet() = default;
  TSparseSet(const TSparseSet&) = delete;
  TSparseSet& operator=(const TSparseSet&) = delete;

  bool Contains(TEntity entity) const { return PositionOf(entity) != kAbsent; }
  // The dense position of the entity, or kAbsent.
  uint32_t PositionOf(TEntity entity) const {
    return entity < mSparse.size() ? mSparse[entity] : kAbsent;
  }
  // Dense entries, holes of a running walk included.
  uint32_t Size() const { return static_cast<uint32_t>(mDense.size()); }
  // The entities that hold the component.
  uint32_t Count() const { return Size() - mHoles; }
  // The entity at a dense position; kNoEntity for a hole.
  TEntity EntityAt(uint32_t position) const { return mDense[position]; }
  const std::vector<TEntity>& Entities() const { return mDense; }
  // Changes with every entity that comes or goes and every move inside the
  // dense array (and with Touch), unique across all pools of the process:
  // what is derived from a pool's order stays valid while its stamp does.
  // A change only marks the pool; the next read takes a new number, so the
  // per-entity paths store a flag instead of counting on a shared clock.
  uint64_t GetStamp() const {
    if (mChanged) {
      mStamp = ++sClock;
      mChanged = false;
    }
    return mStamp;
  }
  void Touch() { mChanged = true; }

  // Removes the entity's entry (nothing when absent). Runs no callback: the
  // registry's Remove does that first.
  virtual void Erase(TEntity entity) = 0;

  // Reorders the pool so that iteration (last dense position first) visits
  // the entities by ascending `less`. Equal entities come in no defined
  // order. A pool already in that order is left as it is (one linear pass,
  // no allocation). Nothing happens while a walk is running. True when the
  // order changed.
  template <typename Less>
  bool Sort(Less less) {
    if (mWalks > 0 || IsSorted(less)) return false;
    std::vector<TEntity> order(mDense.rbegin(), mDense.rend());
    std::sort(order.begin(), order.end(), less);
    const uint32_t size = Size();
    for (uint32_t k = 0; k < size; ++k) {
      const uint32_t target = size - 1 - k;
      const uint32_t from = mSparse[order[k]];
      if (from != target) SwapPositions(from, target);
    }
    return true;
  }
  // Iteration already visits the entities by ascending `less`.
  template <typename Less>
  bool IsSorted(Less less) const {
    for (uint32_t position = Size(); position-- > 1;) {
      if (less(mDense[position - 1], mDense[position])) return false;
    }
    return true;
  }
  // Rearranges the pool to follow `other`: walking other's dense array from
  // its end, each entity this pool also holds is swapped into this pool's
  // next position counted from its end; this pool's remaining entities come
  // after them. Nothing happens while a walk is running over this pool.
  void Respect(const TSparseSet& other);

  // A running walk over the pool (see TPoolWalk).
  void BeginWalk() { ++mWalks; }
  void EndWalk() {
    if (--mWalks == 0 && mHoles > 0) CloseHoles();
  }

 protected:
  // Appends the entity (which must be absent and within the id range);
  // its dense position.
  uint32_t Append(TEntity entity) {
    Touch();
    if (entity >= mSparse.size()) GrowSparse(entity);
    const uint32_t position = Size();
    mSparse[entity] = position;
    if (mDense.size() == mDense.capacity()) mDense.reserve(GrownSize(mDense.size(), 0));
    mDense.push_back(entity);
    return position;
  }
  // Values follow the ids (nothing for a tag type).
  virtual void SwapValues(uint32_t a, uint32_t b) = 0;
  virtual void PopValue() = 0;
  virtual void ResetValue(uint32_t position) = 0;

  // The start of a removal: the entity leaves the sparse index; during a
  // walk its entry becomes a hole (true: nothing more to do).
  bool LeaveHole(TEntity entity, uint32_t position) {
    Touch();
    mSparse[entity] = kAbsent;
    if (mWalks == 0) return false;
    mDense[position] = kNoEntity;
    ResetValue(position);
    ++mHoles;
    return true;
  }
  // Moves the last dense id into `position`; false when that is the last.
  bool MoveLastInto(uint32_t position) {
    const uint32_t last = Size() - 1;
    if (position == last) return false;
    const TEntity moved = mDense[last];
    mDense[position] = moved;
    if (moved != kNoEntity) mSparse[moved] = position;
    return true;
  }

  // The length a growing array of `size` entries takes to hold index
  // `needed`: half as long again (not twice: a scene of many entities would
  // leave a third of every pool's index and entity arrays unused).
  static size_t GrownSize(size_t size, size_t needed) { return std::max(needed + 1, size + size / 2 + 1); }

  std::vector<uint32_t> mSparse;
  std::vector<TEntity> mDense;
  uint32_t mWalks = 0;
  uint32_t mHoles = 0;
  mutable uint64_t mStamp = ++sClock;
  mutable bool mChanged = false;
  static inline uint64_t sClock = 0;

 private:
  void GrowSparse(TEntity entity);
  void SwapPositions(uint32_t a, uint32_t b);
  void EraseAt(uint32_t position);
  void CloseHoles();
};

// Marks a walk over a pool for its lifetime.
class TPoolWalk {
 public:
  explicit TPoolWalk(TSparseSet& pool) : mPool(pool) { mPool.BeginWalk(); }
  ~TPoolWalk() { mPool.EndWalk(); }
  TPoolWalk(const TPoolWalk&) = delete;
  TPoolWalk& operator=(const TPoolWalk&) = delete;

 private:
  TSparseSet& mPool;
};

template <typename T>
class TPool final : public TSparseSet {
 public:
  static constexpr bool kTag = std::is_empty_v<T>;
  static constexpr uint32_t kPageBits = 10;
  static constexpr uint32_t kPageSize = 1u << kPageBits;

  // Stores the value for the entity; an entity that already has one gets it
  // replaced. An id beyond the range is not stored (its value is a scratch
  // record).
  template <typename... Args>
  T& Emplace(TEntity entity, Args&&... args) {
    uint32_t position = PositionOf(entity);
    if (position == kAbsent) {
      if (entity > kEntityMask) return Scratch() = T(std::forward<Args>(args)...);
      position = Append(entity);
      if constexpr (!kTag) {
        if ((position >> kPageBits) >= mPages.size()) mPages.push_back(std::make_unique<T[]>(kPageSize));
      }
    }
    if constexpr (kTag) {
      return Scratch();
    } else {
      T& slot = ValueAt(position);
      slot = T(std::forward<Args>(args)...);
      return slot;
    }
  }
  // Only for an entity that holds T (so its id is inside the sparse index).
  T& Get(TEntity entity) { return ValueAt(mSparse[entity]); }
  void Erase(TEntity entity) override {
    const uint32_t position = PositionOf(entity);
    if (position == kAbsent) return;
    if (LeaveHole(entity, position)) return;
    const uint32_t last = Size() - 1;
    if (MoveLastInto(position)) {
      if constexpr (!kTag) ValueAt(position) = std::move(ValueAt(last));
    }
    mDense.pop_back();
    ResetValue(last);
  }
  // The value at a dense position (for walks).
  T& ValueAt(uint32_t position) {
    if constexpr (kTag) {
      return Scratch();
    } else {
      return mPages[position >> kPageBits][position & (kPageSize - 1)];
    }
  }

  // Walks the pool (last dense position first), calling fn(entity, value).
  template <typename Fn>
  void Each(Fn&& fn) {
    TPoolWalk walk(*this);
    for (uint32_t position = Size(); position-- > 0;) {
      const TEntity entity = EntityAt(position);
      if (entity != kNoEntity) fn(entity, ValueAt(position));
    }
  }
  // The values of one page, from `position` down to the page's start
  // (for walks that go page by page).
  T* PageOf(uint32_t position) {
    if constexpr (kTag) {
      return &Scratch();
    } else {
      return mPages[position >> kPageBits].get();
    }
  }

 protected:
  void SwapValues(uint32_t a, uint32_t b) override {
    if constexpr (!kTag) std::swap(ValueAt(a), ValueAt(b));
  }
  void PopValue() override { ResetValue(Size()); }
  void ResetValue(uint32_t position) override {
    // A record that owns nothing needs no reset.
    if constexpr (!kTag && !std::is_trivially_destructible_v<T>) ValueAt(position) = T();
  }

 private:
  static T& Scratch() {
    static T scratch;
    return scratch;
  }
  std::vector<std::unique_ptr<T[]>> mPages;  // only ever appended to
};

// Reads the records of a pool by dense position for a walk over another
// pool, keeping the page of the last position read: where the two pools
// hold their entities in a similar order, the page table is read once a
// page instead of once an entity. Pages are never freed while the pool
// lives, so the kept page stays valid whatever the walk's callback does.
template <typename T>
class TPageCursor {
 public:
  explicit TPageCursor(TPool<T>& pool) : mPool(pool) {}
  T& At(uint32_t position) {
    if constexpr (TPool<T>::kTag) {
      return mPool.ValueAt(position);
    } else {
      uint32_t offset = position - mBase;
      if (offset >= TPool<T>::kPageSize) {
        mBase = position & ~(TPool<T>::kPageSize - 1);
        mPage = mPool.PageOf(mBase);
        offset = position - mBase;
      }
      return mPage[offset];
    }
  }

 private:
  TPool<T>& mPool;
  T* mPage = nullptr;
  // No position is this far from any page start (ids stay below 2^20).
  uint32_t mBase = 0x80000000u;
};
