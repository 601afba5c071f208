// The entity registry of the scene runtime (ERegistry): every thing of a
// running game that the scene runtime updates or draws (the scene, its
// objects, the characters, the interfaces with their buttons and items, the
// cursor) is an entity, a bare number; what it is and how it looks is held in
// component records kept in one pool per component type (scene/registry/
// Components.h lists them). The run-time objects derive from EComponent, own
// one entity each (created first in the constructor, destroyed last in the
// destructor) and put the records on it; the scene systems walk the pools
// every frame.
//
// The registry also carries a small event service: run-time objects
// subscribe to the events of their own entity (EComponent::Subscribe), the
// animation runtime and the physics world send events to entities
// (Dispatch) or to all of them (Broadcast). A handler is registered per
// (listener kind, event kind) with SetPointer; within one entity the
// subscriptions are called in the order they were made.
//
// There is one registry per process, a process-wide object
// (foundation/ProcessWide.h) made on first use by GetRegistry(); tests swap
// in a fresh one with TProcessWideScope<ERegistry>. Destroying the registry
// frees the pools without running destroy callbacks.
//
// Entity ids are handed out from 0 upward, only the low 20 bits are used and
// a released id comes back unchanged, the most recently released first.
//
// Main thread only; nothing is locked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/registry/Pool.h"
#include "scene/registry/TypeFamily.h"

class EComponent;
class ERegistry;

// Hierarchy and draw order, given to every entity by CreateEntity.
struct EParent {
  int32_t parent = -1;  // entity id of the parent, -1 for none
  int32_t level = 0;    // 0 without parent, else the parent's level + 1
  float order = -1.0f;  // sort key among siblings
};

// One subscription of an entity: the listener kind and the listener.
struct TSubscription {
  uint32_t kind = 0;
  EComponent* listener = nullptr;
};
// The subscriptions of an entity, in the order they were made.
struct EEvents {
  std::vector<TSubscription> subscriptions;
};

// The base of the run-time objects that are entities. Each subclass creates
// its entity first in its constructor and destroys it (after releasing its
// other resources) in its destructor; this destructor does nothing.
class EComponent {
 public:
  virtual ~EComponent() = default;
  // Subscribes this object, as a listener of `listenerKind`, to the events
  // of its own entity (after the SetPointer calls of its class).
  void Subscribe(uint32_t listenerKind);

  uint32_t entity = kNoEntity;
};

// A destroy or construct callback of a component type.
using TEntityCallback = void (*)(ERegistry& registry, TEntity entity);
// An event handler: the listener (cast back to its class by the handler)
// and the payload (null for a broadcast).
using TEventHandler = void (*)(EComponent* listener, const void* payload);

class ERegistry {
 public:
  ERegistry();
  ~ERegistry();
  ERegistry(const ERegistry&) = delete;
  ERegistry& operator=(const ERegistry&) = delete;

  // A new entity with EParent {current parent, its level, -1.0}. kNoEntity
  // (logged) once every id below 1,048,576 is in use.
  TEntity CreateEntity();
  // Runs the destroy callbacks of all the entity's records (highest type
  // number first) before any record is removed, removes them and releases
  // the id. An id released already, never handed out, or being destroyed
  // (a callback destroying its own entity) is left alone.
  void DestroyEntity(TEntity entity);
  // Parent and level for the entities created next; -1 for none.
  void SetCurrentParent(int32_t entity);
  int32_t GetCurrentParent() const { return mCurrentParent; }
  int32_t GetCurrentParentLevel() const { return mCurrentParentLevel; }
  // The id the next entity gets when no released id is left.
  TEntity GetNextId() const { return mNextId; }

  // The pool of T, created on first use.
  template <typename T>
  TPool<T>& GetPool() {
    const uint32_t type = ComponentType<T>();
    if (type >= mPools.size()) mPools.resize(type + 1);
    if (!mPools[type]) mPools[type] = std::make_unique<TPool<T>>();
    return static_cast<TPool<T>&>(*mPools[type]);
  }
  // Stores the record (the caller adds only what the entity lacks; an
  // existing record is replaced), then runs the type's construct callback.
  template <typename T, typename... Args>
  T& Emplace(TEntity entity, Args&&... args) {
    TPool<T>& pool = GetPool<T>();
    T& value = pool.Emplace(entity, std::forward<Args>(args)...);
    const uint32_t type = ComponentType<T>();
    if (type < mConstructCallbacks.size() && mConstructCallbacks[type]) {
      mConstructCallbacks[type](*this, entity);
      return pool.Get(entity);
    }
    return value;
  }
  // False for an id beyond the pool's sparse index.
  template <typename T>
  bool Has(TEntity entity) {
    return GetPool<T>().Contains(entity);
  }
  // Only for an entity that has T.
  template <typename T>
  T& Get(TEntity entity) {
    return GetPool<T>().Get(entity);
  }
  // The type's destroy callback, then the removal; nothing when the entity
  // lacks T.
  template <typename T>
  void Remove(TEntity entity) {
    TPool<T>& pool = GetPool<T>();
    if (!pool.Contains(entity)) return;
    const uint32_t type = ComponentType<T>();
    if (type < mDestroyCallbacks.size() && mDestroyCallbacks[type]) {
      mDestroyCallbacks[type](*this, entity);
    }
    pool.Erase(entity);
  }

  // Installed once per component type at start-up; null removes one.
  template <typename T>
  void SetDestroyCallback(TEntityCallback callback) {
    SetCallback(mDestroyCallbacks, ComponentType<T>(), callback);
  }
  template <typename T>
  void SetConstructCallback(TEntityCallback callback) {
    SetCallback(mConstructCallbacks, ComponentType<T>(), callback);
  }

  // Walks the entities that hold every one of T... (two to four pools, or
  // one): through the dense array of the first pool, last position first,
  // skipping those another pool lacks; fn(entity, T&...). Entities removed
  // during the walk are not visited after their removal, entities added
  // during it not at all.
  template <typename First, typename... Rest, typename Fn>
  void Each(Fn&& fn) {
    static_assert(sizeof...(Rest) <= 3, "views cover one to four pools");
    TPool<First>& first = GetPool<First>();
    [[maybe_unused]] std::tuple<TPool<Rest>&...> rest(GetPool<Rest>()...);
    [[maybe_unused]] std::tuple<TPageCursor<Rest>...> records(TPageCursor<Rest>(GetPool<Rest>())...);
    TPoolWalk walks[] = {TPoolWalk(first), TPoolWalk(GetPool<Rest>())...};
    (void)walks;
    // Page by page through the first pool; the others by their sparse
    // index (a hole of a running walk has no position in any pool) and
    // their records through a cursor that keeps the last page read.
    constexpr uint32_t kPage = TPool<First>::kPageSize;
    for (uint32_t end = first.Size(); end > 0;) {
      const uint32_t begin = (end - 1) & ~(kPage - 1);
      First* page = first.PageOf(begin);
      First* value = page + (TPool<First>::kTag ? 0 : end - begin);
      for (uint32_t position = end; position-- > begin;) {
        if constexpr (!TPool<First>::kTag) --value;
        const TEntity entity = first.EntityAt(position);
        if constexpr (sizeof...(Rest) == 0) {
          if (entity == kNoEntity) continue;
          fn(entity, *value);
        } else {
          const uint32_t positions[] = {std::get<TPool<Rest>&>(rest).PositionOf(entity)...};
          if (std::find(std::begin(positions), std::end(positions), TSparseSet::kAbsent) != std::end(positions))
            continue;
          CallWith(fn, entity, *value, records, positions, std::index_sequence_for<Rest...>());
        }
      }
      // A walk may have grown the pool; its new entries are not visited.
      end = begin;
    }
  }

  // Sorts the EParent pool so that iteration visits the entities by
  // ascending level, then parent, then order, and rearranges the pools of
  // `Followers` to follow it (their entities with EParent first, in that
  // order, the rest after them). A pool in that order already is left
  // alone, so a frame in which no entity came, went or changed its level,
  // parent or order costs one linear pass per pool. True when the EParent
  // order changed. The EParent pool's stamp moves either way: the order
  // derived from it is established anew.
  template <typename... Followers>
  bool SortByParent() {
    const bool changed = SortParents();
    TSparseSet& parents = GetPool<EParent>();
    parents.Touch();
    (GetPool<Followers>().Respect(parents), ...);
    return changed;
  }

  // Events. Enters or replaces the handler of (listener kind, event kind).
  void SetPointer(uint32_t listenerKind, uint32_t eventKind, TEventHandler handler);
  // Appends {listener kind, listener} to the entity's EEvents (made when it
  // has none); a pair subscribed already is not added twice.
  void Subscribe(TEntity entity, uint32_t listenerKind, EComponent* listener);
  // Calls, for each subscription of the entity in the order made, the
  // handler of (its kind, event kind) with the listener and the payload.
  // A subscription a handler has removed meanwhile (its entity destroyed,
  // say) is not called.
  void Dispatch(TEntity entity, uint32_t eventKind, const void* payload);
  template <typename E>
  void Dispatch(TEntity entity, const E& event) {
    Dispatch(entity, EventKind<E>(), &event);
  }
  // Dispatch with no payload to every entity with EEvents, in iteration
  // order (the most recently subscribed entity first).
  void Broadcast(uint32_t eventKind);
  template <typename E>
  void Broadcast() {
    Broadcast(EventKind<E>());
  }

 private:
  template <typename Fn, typename Value, typename Cursors, size_t... I>
  static void CallWith(Fn& fn, TEntity entity, Value& value, Cursors& cursors, const uint32_t* positions,
                       std::index_sequence<I...>) {
    fn(entity, value, std::get<I>(cursors).At(positions[I])...);
  }
  bool SortParents();
  void Release(TEntity entity);
  bool IsReleased(TEntity entity) const;
  TEventHandler FindHandler(uint32_t listenerKind, uint32_t eventKind) const;
  static void SetCallback(std::vector<TEntityCallback>& callbacks, uint32_t type, TEntityCallback callback);

  // The released ids (last released last) and, by id, its position there.
  std::vector<TEntity> mReleased;
  std::vector<uint32_t> mReleasedPositions;
  TEntity mNextId = 0;
  std::vector<std::unique_ptr<TSparseSet>> mPools;               // by component type
  std::vector<std::vector<TEventHandler>> mHandlers;             // by listener kind, then event kind
  std::vector<TEntityCallback> mDestroyCallbacks;                // by component type
  std::vector<TEntityCallback> mConstructCallbacks;              // by component type
  std::vector<TEntity> mBeingDestroyed;
  int32_t mCurrentParent = -1;
  int32_t mCurrentParentLevel = 0;
};

// The process's registry, made on first use.
ERegistry& GetRegistry();
