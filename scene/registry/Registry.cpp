/*
 * Hands out and recycles entity ids, tears entities down across the component pools, and delivers
 * events to subscribed listeners. Parent links and subscriptions are themselves component records,
 * so they live in pools and vanish with their entity. Callbacks and handlers may re-enter the
 * registry, so teardown and dispatch work from copies, fresh lookups or a pool walk rather than
 * from references held across a call. Handlers must be entered before a dispatch can reach them; a
 * subscription without one is passed over.
 */
#include "scene/registry/Registry.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"

namespace {

// The subscriptions of one entity as they stood when a dispatch began (a
// handler may subscribe, or destroy entities, while the dispatch runs). Few
// entities have more than a handful.
class TSubscriptionsCopy {
 public:
  explicit TSubscriptionsCopy(const std::vector<TSubscription>& subscriptions) : mCount(subscriptions.size()) {
    if (mCount <= kInline) {
      std::copy(subscriptions.begin(), subscriptions.end(), mInline);
    } else {
      mHeap = subscriptions;
    }
  }
  size_t Size() const { return mCount; }
  const TSubscription& operator[](size_t i) const { return mCount <= kInline ? mInline[i] : mHeap[i]; }

 private:
  static constexpr size_t kInline = 4;
  size_t mCount;
  TSubscription mInline[kInline];
  std::vector<TSubscription> mHeap;
};

// Searches the live record by value, since a handler may have destroyed the entity or grown its
// subscription list since the copy was made. Has comes first because Get is only valid for an
// entity that holds the record.
bool StillSubscribed(ERegistry& registry, TEntity entity, const TSubscription& subscription) {
  if (!registry.Has<EEvents>(entity)) return false;
  for (const TSubscription& s : registry.Get<EEvents>(entity).subscriptions) {
    if (s.kind == subscription.kind && s.listener == subscription.listener) return true;
  }
  return false;
}

}  // namespace

ERegistry& GetRegistry() { return TProcessWide<ERegistry>::Instance(); }

// Uses the object's own id as the key, so its entity must have been created before this call.
void EComponent::Subscribe(uint32_t listenerKind) { GetRegistry().Subscribe(entity, listenerKind, this); }

ERegistry::ERegistry() {
  // The event pool exists before anything subscribes.
  GetPool<EEvents>();
  GetPool<EParent>();
}

ERegistry::~ERegistry() = default;

TEntity ERegistry::CreateEntity() {
  TEntity entity;
  if (!mReleased.empty()) {
    entity = mReleased.back();
    // The id's entry in mReleasedPositions goes stale here; IsReleased allows for that.
    mReleased.pop_back();
  } else if (mNextId <= kEntityMask) {
    entity = mNextId++;
  } else {
    PEL_LOG_ERROR(u"ERegistry::CreateEntity: every entity id below %d is in use", kEntityMask + 1);
    return kNoEntity;
  }
  Emplace<EParent>(entity, EParent{mCurrentParent, mCurrentParentLevel, -1.0f});
  return entity;
}

void ERegistry::DestroyEntity(TEntity entity) {
  if (entity >= mNextId || IsReleased(entity)) return;
  // A callback may destroy its own entity again, or others in a nested call, hence a list and not
  // a single id.
  if (std::find(mBeingDestroyed.begin(), mBeingDestroyed.end(), entity) != mBeingDestroyed.end()) return;
  mBeingDestroyed.push_back(entity);
  // Every callback first: each still sees the entity's other records. A
  // callback may make pools, so the table is read afresh each step.
  for (size_t type = mPools.size(); type-- > 0;) {
    if (!mPools[type] || !mPools[type]->Contains(entity)) continue;
    if (type < mDestroyCallbacks.size() && mDestroyCallbacks[type]) mDestroyCallbacks[type](*this, entity);
  }
  // The table size is read again, so pools made by the callbacks are covered too. Erase ignores a
  // pool that lacks the entity.
  for (size_t type = mPools.size(); type-- > 0;) {
    if (mPools[type]) mPools[type]->Erase(entity);
  }
  mBeingDestroyed.erase(std::find(mBeingDestroyed.begin(), mBeingDestroyed.end(), entity));
  Release(entity);
}

// Constant-time test: the stored position counts only if mReleased still holds this id there.
// After releasing 5 then 7, position 1 belongs to 7; once 7 is reused the list has one entry, so 1
// is out of range and 7 reads as in use.
bool ERegistry::IsReleased(TEntity entity) const {
  if (entity >= mReleasedPositions.size()) return false;
  const uint32_t position = mReleasedPositions[entity];
  return position < mReleased.size() && mReleased[position] == entity;
}

void ERegistry::Release(TEntity entity) {
  if (entity >= mReleasedPositions.size()) {
    // Grows by half beyond the need: id 9 gives 15 entries. The zero fill is harmless because
    // IsReleased compares the id as well.
    mReleasedPositions.resize(static_cast<size_t>((static_cast<uint64_t>(entity) + 1) * 3 / 2), 0);
  }
  mReleasedPositions[entity] = static_cast<uint32_t>(mReleased.size());
  mReleased.push_back(entity);
}

void ERegistry::SetCurrentParent(int32_t entity) {
  mCurrentParent = entity;
  if (entity < 0) {
    mCurrentParent = -1;
    mCurrentParentLevel = 0;
    return;
  }
  const TEntity parent = static_cast<TEntity>(entity);
  // The level is taken now and not updated if the parent's level changes later. A parent at level
  // 2 gives 3; one without EParent gives 1.
  mCurrentParentLevel = Has<EParent>(parent) ? Get<EParent>(parent).level + 1 : 1;
}

bool ERegistry::SortParents() {
  TPool<EParent>& parents = GetPool<EParent>();
  // The comparator may look records up by entity because Sort orders a copy of the ids and moves
  // pool entries only afterwards.
  return parents.Sort([&parents](TEntity a, TEntity b) {
    const EParent& pa = parents.Get(a);
    const EParent& pb = parents.Get(b);
    if (pa.level != pb.level) return pa.level < pb.level;
    if (pa.parent != pb.parent) return pa.parent < pb.parent;
    return pa.order < pb.order;
  });
}

void ERegistry::SetCallback(std::vector<TEntityCallback>& callbacks, uint32_t type, TEntityCallback callback) {
  if (type >= callbacks.size()) callbacks.resize(type + 1, nullptr);
  callbacks[type] = callback;
}

void ERegistry::SetPointer(uint32_t listenerKind, uint32_t eventKind, TEventHandler handler) {
  if (listenerKind >= mHandlers.size()) mHandlers.resize(listenerKind + 1);
  std::vector<TEventHandler>& row = mHandlers[listenerKind];
  // Rows grow separately and gaps are null, which FindHandler returns just like an index out of
  // range.
  if (eventKind >= row.size()) row.resize(eventKind + 1, nullptr);
  row[eventKind] = handler;
}

TEventHandler ERegistry::FindHandler(uint32_t listenerKind, uint32_t eventKind) const {
  if (listenerKind >= mHandlers.size()) return nullptr;
  const std::vector<TEventHandler>& row = mHandlers[listenerKind];
  return eventKind < row.size() ? row[eventKind] : nullptr;
}

void ERegistry::Subscribe(TEntity entity, uint32_t listenerKind, EComponent* listener) {
  if (!Has<EEvents>(entity)) Emplace<EEvents>(entity);
  std::vector<TSubscription>& subscriptions = Get<EEvents>(entity).subscriptions;
  for (const TSubscription& s : subscriptions) {
    if (s.kind == listenerKind && s.listener == listener) return;
  }
  subscriptions.push_back(TSubscription{listenerKind, listener});
}

void ERegistry::Dispatch(TEntity entity, uint32_t eventKind, const void* payload) {
  if (!Has<EEvents>(entity)) return;
  // Subscriptions added by a handler are not in the copy, so they first count at the next
  // dispatch.
  const TSubscriptionsCopy subscriptions(Get<EEvents>(entity).subscriptions);
  for (size_t i = 0; i < subscriptions.Size(); ++i) {
    const TSubscription& subscription = subscriptions[i];
    const TEventHandler handler = FindHandler(subscription.kind, eventKind);
    if (!handler) continue;
    // The first is called as found; a later one only while it stands.
    if (i > 0 && !StillSubscribed(*this, entity, subscription)) continue;
    handler(subscription.listener, payload);
  }
}

void ERegistry::Broadcast(uint32_t eventKind) {
  TPool<EEvents>& pool = GetPool<EEvents>();
  // Keeps positions steady while handlers destroy entities: a removal leaves a hole, skipped
  // below, instead of moving the last entry.
  TPoolWalk walk(pool);
  for (uint32_t position = pool.Size(); position-- > 0;) {
    const TEntity entity = pool.EntityAt(position);
    if (entity != kNoEntity) Dispatch(entity, eventKind, nullptr);
  }
}
