// The entity registry: ids, pools, iteration order, sorting by parent,
// destroy callbacks, the event service, and walks that survive callbacks
// removing entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "foundation/ProcessWide.h"
#include "scene/registry/Registry.h"

namespace {

// Checks ERegistry through its public calls: tests create entities, attach records to per-type
// pools, then remove, sort, walk or send events, and compare the visiting order with a literal
// list. The fixture installs a fresh process-wide registry, so ids start at 0 and can be written
// as numbers. Destroy callbacks are free functions and log through the global gCallbackLog, which
// a test must point at its own log before one of them runs. Event tests set a handler for a
// listener kind and event kind, give the listener its entity, subscribe, and then dispatch or
// broadcast.
struct TTag {};
struct TValue {
  int32_t value = 0;
};
struct TOther {
  float x = 0.0f;
};
struct TThird {
  int32_t n = 0;
};
struct TFourth {};

class RegistryTest : public ::testing::Test {
 protected:
  TProcessWideScope<ERegistry> fresh;
  // Bound after the scope above is built, so it names the fresh registry and keeps naming it while
  // a test swaps in another.
  ERegistry& registry = GetRegistry();
};

// Lists a pool's entities in walking order, from the last dense position to the first. Size counts
// positions, holes marked kNoEntity included, so holes are skipped here; Count gives the entities
// alone.
std::vector<TEntity> Visit(TSparseSet& pool) {
  std::vector<TEntity> order;
  TPoolWalk walk(pool);
  // The test comes before the decrement, so an empty pool makes no round and p does not wrap below
  // zero.
  for (uint32_t p = pool.Size(); p-- > 0;) {
    if (pool.EntityAt(p) != kNoEntity) order.push_back(pool.EntityAt(p));
  }
  return order;
}

TEST_F(RegistryTest, ReachedThroughOneFunctionAndSwappedByTheScope) {
  EXPECT_EQ(&GetRegistry(), fresh.Get());
  TEntity outer = registry.CreateEntity();
  {
    TProcessWideScope<ERegistry> inner;
    // Id 0 is already taken in the outer registry, so getting 0 here shows that the inner one
    // counts for itself.
    EXPECT_EQ(GetRegistry().CreateEntity(), 0u);
    EXPECT_NE(&GetRegistry(), &registry);
  }
  EXPECT_EQ(&GetRegistry(), &registry);
  // The id made in the inner registry leaves no trace: the outer one goes on from 0 to 1.
  EXPECT_EQ(registry.CreateEntity(), outer + 1);
}

TEST_F(RegistryTest, ReleasedIdsComeBackLastInFirstOut) {
  const TEntity a = registry.CreateEntity();
  const TEntity b = registry.CreateEntity();
  const TEntity c = registry.CreateEntity();
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(0u, 1u, 2u));
  registry.DestroyEntity(b);
  registry.DestroyEntity(c);
  registry.DestroyEntity(c);  // twice: released once
  // Ids 1 and 2 were released in that order, so 2 comes back first, then 1, then the unused 3 and
  // 4. Had the second destroy of c released it again, the next call would give 2 once more.
  EXPECT_EQ(registry.CreateEntity(), 2u);
  EXPECT_EQ(registry.CreateEntity(), 1u);
  EXPECT_EQ(registry.CreateEntity(), 3u);
  EXPECT_EQ(registry.CreateEntity(), 4u);
}

TEST_F(RegistryTest, AnIdNeverHandedOutIsNotReleased) {
  registry.CreateEntity();
  registry.DestroyEntity(7);
  // If 7 had gone onto the released ids, it would come back here in place of 1.
  EXPECT_EQ(registry.CreateEntity(), 1u);
  EXPECT_EQ(registry.CreateEntity(), 2u);
}

TEST_F(RegistryTest, NewEntitiesTakeTheCurrentParent) {
  const TEntity root = registry.CreateEntity();
  const EParent& r = registry.Get<EParent>(root);
  // With no current parent an entity is a root: parent -1 and level 0. Order starts at -1 for
  // roots and children alike.
  EXPECT_EQ(std::make_tuple(r.parent, r.level, r.order), std::make_tuple(-1, 0, -1.0f));
  registry.SetCurrentParent(static_cast<int32_t>(root));
  const TEntity child = registry.CreateEntity();
  const EParent& c = registry.Get<EParent>(child);
  // The level is one more than the current parent's: 1 under the root, and 2 for the grandchild
  // made below. The references are read before the next entity is created, so the test does not
  // rely on records keeping their address.
  EXPECT_EQ(std::make_tuple(c.parent, c.level, c.order), std::make_tuple(static_cast<int32_t>(root), 1, -1.0f));
  registry.SetCurrentParent(static_cast<int32_t>(child));
  EXPECT_EQ(registry.Get<EParent>(registry.CreateEntity()).level, 2);
  registry.SetCurrentParent(-1);
  EXPECT_EQ(registry.Get<EParent>(registry.CreateEntity()).parent, -1);
  EXPECT_EQ(registry.GetCurrentParentLevel(), 0);
}

TEST_F(RegistryTest, PoolsIterateFromTheLastAndRemovalSwapsWithTheLast) {
  const TEntity a = registry.CreateEntity();
  const TEntity b = registry.CreateEntity();
  const TEntity c = registry.CreateEntity();
  for (TEntity e : {a, b, c}) registry.Emplace<TValue>(e, TValue{static_cast<int32_t>(e) * 10});
  EXPECT_EQ(Visit(registry.GetPool<TValue>()), (std::vector<TEntity>{c, b, a}));
  registry.Remove<TValue>(a);
  // Removing a from the dense order a, b, c moves c into its place, giving c, b, which is walked
  // from the back as b, c.
  EXPECT_EQ(Visit(registry.GetPool<TValue>()), (std::vector<TEntity>{b, c}));
  // The value 2 * 10 moved together with its entity.
  EXPECT_EQ(registry.Get<TValue>(c).value, 20);
  EXPECT_FALSE(registry.Has<TValue>(a));
  EXPECT_FALSE(registry.Has<TValue>(999999));  // beyond the sparse index
}

TEST_F(RegistryTest, TagTypesKeepNoValuesAndStillAnswerHas) {
  const TEntity a = registry.CreateEntity();
  registry.Emplace<TTag>(a);
  EXPECT_TRUE(registry.Has<TTag>(a));
  EXPECT_EQ(registry.GetPool<TTag>().Count(), 1u);
  registry.Remove<TTag>(a);
  EXPECT_FALSE(registry.Has<TTag>(a));
}

TEST_F(RegistryTest, RemovingTheCurrentEntityDuringAWalkVisitsTheRestOnce) {
  std::vector<TEntity> all;
  for (int i = 0; i < 5; ++i) {
    all.push_back(registry.CreateEntity());
    registry.Emplace<TValue>(all.back(), TValue{i});
  }
  std::vector<TEntity> seen;
  registry.GetPool<TValue>().Each([&](TEntity e, TValue&) {
    seen.push_back(e);
    // Removes the very record being visited; the walk must still go on to the entities at lower
    // positions.
    registry.Remove<TValue>(e);
  });
  EXPECT_EQ(seen, (std::vector<TEntity>{4, 3, 2, 1, 0}));
  // Size would still count holes, so 0 shows that the walk left none behind.
  EXPECT_EQ(registry.GetPool<TValue>().Size(), 0u);
}

// A run-time object with an owned record, destroyed by a script callback
// while another entity's walk runs.
struct TOwned {
  // Held on the heap so that a read through a destroyed record touches freed memory, which a
  // memory checker can report.
  std::unique_ptr<std::vector<int32_t>> data;
};

TEST_F(RegistryTest, ACallbackDestroyingOtherEntitiesNeitherSkipsNorRevisits) {
  // Table of (entity destroyed by the callback, at which visited entity).
  struct TCase {
    int32_t atVisit;
    int32_t destroyed;
  };
  // Each pair is {atVisit, destroyed}. {5, 0} and {5, 4} destroy an entity still to come, {3, 5}
  // and {0, 1} one already visited, and {2, 2} the current one.
  const TCase cases[] = {{5, 0}, {5, 4}, {3, 5}, {0, 1}, {2, 2}, {4, 0}};
  for (const TCase& c : cases) {
    TProcessWideScope<ERegistry> scope;
    ERegistry& r = GetRegistry();
    for (int i = 0; i < 6; ++i) {
      const TEntity e = r.CreateEntity();
      // The list's entries and TOther's x both hold the entity's number, so the walk can tell
      // whether the two records belong together.
      r.Emplace<TOwned>(e, TOwned{std::make_unique<std::vector<int32_t>>(8, i)});
      r.Emplace<TOther>(e, TOther{static_cast<float>(i)});
    }
    std::vector<TEntity> seen;
    r.Each<TOwned, TOther>([&](TEntity e, TOwned& owned, TOther& other) {
      seen.push_back(e);
      EXPECT_EQ((*owned.data)[7], static_cast<int32_t>(other.x));  // never a freed or foreign record
      if (static_cast<int32_t>(e) == c.atVisit) {
        r.DestroyEntity(static_cast<TEntity>(c.destroyed));
        // The id released last is handed out first, so this gives back c.destroyed and the next
        // line can use that number.
        r.CreateEntity();  // takes the id back; not visited by this walk
        // The reborn entity gets no TOther, so it does not match the view. Its 99 equals no x from
        // 0 to 5 and would fail the check above if it were met.
        r.Emplace<TOwned>(static_cast<TEntity>(c.destroyed), TOwned{std::make_unique<std::vector<int32_t>>(8, 99)});
      }
    });
    std::vector<TEntity> expected;
    // The walk runs from 5 down to 0, so only a destroyed id below atVisit is missing: {5, 4}
    // expects 5, 3, 2, 1, 0, while {3, 5} expects all six.
    for (int32_t e = 5; e >= 0; --e) {
      // An entity destroyed before its turn is not visited.
      if (e == c.destroyed && c.destroyed < c.atVisit) continue;
      expected.push_back(static_cast<TEntity>(e));
    }
    EXPECT_EQ(seen, expected) << "destroyed " << c.destroyed << " at " << c.atVisit;
    EXPECT_EQ(r.GetPool<TOwned>().Size(), r.GetPool<TOwned>().Count());  // holes closed
  }
}

TEST_F(RegistryTest, ViewsCoverTwoToFourPools) {
  std::vector<TEntity> e;
  for (int i = 0; i < 6; ++i) e.push_back(registry.CreateEntity());
  for (int i : {0, 1, 2, 3, 4}) registry.Emplace<TValue>(e[i], TValue{i});
  for (int i : {1, 2, 3, 5}) registry.Emplace<TOther>(e[i]);
  for (int i : {2, 3}) registry.Emplace<TThird>(e[i]);
  // An empty type still counts as a pool in a view, and the callback still takes a reference to
  // it.
  for (int i : {3}) registry.Emplace<TFourth>(e[i]);
  std::vector<TEntity> two, three, four;
  registry.Each<TValue, TOther>([&](TEntity x, TValue& v, TOther&) {
    EXPECT_EQ(v.value, static_cast<int32_t>(x));
    two.push_back(x);
  });
  registry.Each<TValue, TOther, TThird>([&](TEntity x, TValue&, TOther&, TThird&) { three.push_back(x); });
  registry.Each<TValue, TOther, TThird, TFourth>(
      [&](TEntity x, TValue&, TOther&, TThird&, TFourth&) { four.push_back(x); });
  // A view visits the entities found in each of its pools: 0 to 4 and {1, 2, 3, 5} share 1, 2 and
  // 3, met from the back.
  EXPECT_EQ(two, (std::vector<TEntity>{3, 2, 1}));
  EXPECT_EQ(three, (std::vector<TEntity>{3, 2}));
  EXPECT_EQ(four, (std::vector<TEntity>{3}));
}

TEST_F(RegistryTest, ParentSortOrdersEveryFollowingPool) {
  // A fixed seed, so a failure can be repeated.
  std::mt19937 random(47);
  std::vector<TEntity> entities;
  for (int i = 0; i < 200; ++i) {
    const TEntity e = registry.CreateEntity();
    entities.push_back(e);
    EParent& p = registry.Get<EParent>(e);
    p.level = static_cast<int32_t>(random() % 4);
    // The parents are just numbers from 0 to 19 and need not form a real tree, since the check
    // below compares only the stored fields.
    p.parent = p.level == 0 ? -1 : static_cast<int32_t>(random() % 20);
    p.order = static_cast<float>(random() % 50) - 10.0f;
  }
  // The followers hold random subsets, some entities beyond EParent order.
  std::shuffle(entities.begin(), entities.end(), random);
  for (TEntity e : entities) {
    // A remainder other than zero adds the record, so about two thirds of the entities get a
    // TValue, half a TOther, and so on.
    if (random() % 3) registry.Emplace<TValue>(e);
    if (random() % 2) registry.Emplace<TOther>(e);
    if (random() % 4) registry.Emplace<TTag>(e);
    if (random() % 5) registry.Emplace<TThird>(e);
  }
  registry.SortByParent<TValue, TOther, TTag, TThird>();
  // The tuple compares level first, then parent, then order.
  auto key = [&](TEntity e) {
    const EParent& p = registry.Get<EParent>(e);
    return std::make_tuple(p.level, p.parent, p.order);
  };
  // Tests the order a walk meets, not the dense order, which is the reverse. Counting the visited
  // entities first catches some lost in the sort.
  auto ascending = [&](TSparseSet& pool) {
    const std::vector<TEntity> order = Visit(pool);
    EXPECT_EQ(order.size(), pool.Count());
    for (size_t i = 1; i < order.size(); ++i) {
      // Strictly greater, because equal keys occur and may stand in either order.
      if (key(order[i - 1]) > key(order[i])) return false;
    }
    return true;
  };
  EXPECT_TRUE(ascending(registry.GetPool<EParent>()));
  EXPECT_TRUE(ascending(registry.GetPool<TValue>()));
  EXPECT_TRUE(ascending(registry.GetPool<TOther>()));
  EXPECT_TRUE(ascending(registry.GetPool<TTag>()));
  EXPECT_TRUE(ascending(registry.GetPool<TThird>()));
  // Values moved with their entities.
  registry.Each<TValue>([&](TEntity e, TValue&) { EXPECT_TRUE(registry.Has<TValue>(e)); });
}

TEST_F(RegistryTest, RespectPutsTheFollowedEntitiesFirstAndTheRestAfter) {
  const TEntity a = registry.CreateEntity();
  const TEntity b = registry.CreateEntity();
  const TEntity c = registry.CreateEntity();
  const TEntity d = registry.CreateEntity();
  registry.Get<EParent>(a).order = 3.0f;
  registry.Get<EParent>(b).order = 1.0f;
  registry.Get<EParent>(c).order = 2.0f;
  for (TEntity e : {d, a, b, c}) registry.Emplace<TValue>(e, TValue{static_cast<int32_t>(e)});
  // Erased from the pool directly, so d stays an entity with a TValue and only lacks the record to
  // sort by.
  registry.GetPool<EParent>().Erase(d);  // d has no EParent
  registry.SortByParent<TValue>();
  EXPECT_EQ(Visit(registry.GetPool<EParent>()), (std::vector<TEntity>{b, c, a}));
  // The three roots differ only in order, 1, 2 and 3 for b, c and a. d has no key and comes last
  // in the walk, although it was added first.
  EXPECT_EQ(Visit(registry.GetPool<TValue>()), (std::vector<TEntity>{b, c, a, d}));
  EXPECT_EQ(registry.Get<TValue>(d).value, static_cast<int32_t>(d));
}

// Records the destroy callbacks with what each saw.
std::vector<std::string>* gCallbackLog = nullptr;

// Notes which of the entity's other records still exist at the moment of the call; 1 means not yet
// removed.
void LogValueDestroyed(ERegistry& r, TEntity e) {
  gCallbackLog->push_back(std::string("value other=") + (r.Has<TOther>(e) ? "1" : "0") +
                          " tag=" + (r.Has<TTag>(e) ? "1" : "0"));
}
void LogOtherDestroyed(ERegistry& r, TEntity e) {
  gCallbackLog->push_back(std::string("other value=") + (r.Has<TValue>(e) ? "1" : "0"));
}

TEST_F(RegistryTest, DestroyRunsEveryCallbackBeforeAnyRemoval) {
  std::vector<std::string> log;
  gCallbackLog = &log;
  registry.SetDestroyCallback<TValue>(LogValueDestroyed);
  registry.SetDestroyCallback<TOther>(LogOtherDestroyed);
  const TEntity e = registry.CreateEntity();
  registry.Emplace<TValue>(e);
  registry.Emplace<TOther>(e);
  registry.Emplace<TTag>(e);
  registry.DestroyEntity(e);
  ASSERT_EQ(log.size(), 2u);
  // Each callback must still see the other records. Both lines are searched for because the order
  // of the two callbacks is not part of the rule.
  EXPECT_TRUE(std::find(log.begin(), log.end(), "value other=1 tag=1") != log.end());
  EXPECT_TRUE(std::find(log.begin(), log.end(), "other value=1") != log.end());
  EXPECT_FALSE(registry.Has<TValue>(e) || registry.Has<TOther>(e) || registry.Has<TTag>(e) ||
               registry.Has<EParent>(e));
  // Remove runs the one callback, then removes.
  log.clear();
  const TEntity f = registry.CreateEntity();
  registry.Emplace<TValue>(f);
  registry.Remove<TValue>(f);
  registry.Remove<TValue>(f);  // absent: no callback
  // One line for two Remove calls. The zeros are right here: f was never given a TOther or a TTag.
  EXPECT_EQ(log, (std::vector<std::string>{"value other=0 tag=0"}));
  // The log is local to the test, so the global pointer is cleared before the log goes.
  gCallbackLog = nullptr;
}

// Destroys the entity whose destruction is already under way. The inner call must not run this
// callback again, or it would call itself without end.
void DestroyOwnEntity(ERegistry& r, TEntity e) {
  gCallbackLog->push_back("again");
  r.DestroyEntity(e);
}

TEST_F(RegistryTest, ACallbackDestroyingItsOwnEntityRunsNothingTwice) {
  std::vector<std::string> log;
  gCallbackLog = &log;
  registry.SetDestroyCallback<TValue>(DestroyOwnEntity);
  const TEntity e = registry.CreateEntity();
  registry.Emplace<TValue>(e);
  registry.DestroyEntity(e);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(registry.CreateEntity(), e);
  // Had both destroy calls released the id, this would return e a second time.
  EXPECT_EQ(registry.CreateEntity(), e + 1);  // released once
  gCallbackLog = nullptr;
}

// Get works only if the record is already in the pool, so the added 100 proves the order.
void CountConstructed(ERegistry& r, TEntity e) { r.Get<TValue>(e).value += 100; }

TEST_F(RegistryTest, TheConstructCallbackRunsAfterTheRecordIsAdded) {
  registry.SetConstructCallback<TValue>(CountConstructed);
  const TEntity e = registry.CreateEntity();
  // Emplace hands back the record as the callback left it: 5 + 100 = 105.
  EXPECT_EQ(registry.Emplace<TValue>(e, TValue{5}).value, 105);
}

// Event service.
struct TPing {
  int32_t n = 0;
};
struct TTick {};

// A listener that writes its name and the event into a shared log. It keeps only a reference to
// the log, so the log must outlive it. The handlers are static and get the listener back by
// casting the EComponent they are given.
class TListener : public EComponent {
 public:
  TListener(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
  static void OnPing(EComponent* self, const void* payload) {
    auto* me = static_cast<TListener*>(self);
    me->mLog.push_back(me->mName + " ping " + std::to_string(static_cast<const TPing*>(payload)->n));
  }
  static void OnTick(EComponent* self, const void*) {
    auto* me = static_cast<TListener*>(self);
    me->mLog.push_back(me->mName + " tick");
    // Runs after the line is logged, so a tick is on record before onTick deletes other listeners.
    if (me->onTick) me->onTick();
  }
  std::function<void()> onTick;

 private:
  std::vector<std::string>& mLog;
  std::string mName;
};
// The same behaviour under a type of its own, which gives it a separate listener kind.
class TOtherListener : public TListener {
 public:
  using TListener::TListener;
};

TEST_F(RegistryTest, DispatchCallsTheSubscriptionsInTheOrderMade) {
  std::vector<std::string> log;
  registry.SetPointer(ListenerKind<TListener>(), EventKind<TPing>(), TListener::OnPing);
  registry.SetPointer(ListenerKind<TOtherListener>(), EventKind<TPing>(), TListener::OnPing);
  registry.SetPointer(ListenerKind<TListener>(), EventKind<TPing>(), TListener::OnPing);  // harmless again
  TListener first(log, "first");
  TOtherListener second(log, "second");
  first.entity = second.entity = registry.CreateEntity();
  first.Subscribe(ListenerKind<TListener>());
  second.Subscribe(ListenerKind<TOtherListener>());
  first.Subscribe(ListenerKind<TListener>());  // once only
  registry.Dispatch(first.entity, TPing{7});
  // Each listener appears once despite the repeated SetPointer and Subscribe, and the order
  // follows the subscriptions across both kinds.
  EXPECT_EQ(log, (std::vector<std::string>{"first ping 7", "second ping 7"}));
  log.clear();
  registry.Dispatch(first.entity, TTick{});          // no handler for the pair
  registry.Dispatch(registry.CreateEntity(), TPing{1});  // no EEvents
  EXPECT_TRUE(log.empty());
}

TEST_F(RegistryTest, BroadcastReachesTheLatestEntityFirst) {
  std::vector<std::string> log;
  registry.SetPointer(ListenerKind<TListener>(), EventKind<TTick>(), TListener::OnTick);
  TListener a(log, "a"), b(log, "b"), c(log, "c");
  for (TListener* l : {&a, &b, &c}) {
    l->entity = registry.CreateEntity();
    l->Subscribe(ListenerKind<TListener>());
  }
  registry.Broadcast<TTick>();
  // Like the pool walks, the broadcast starts from what was added last.
  EXPECT_EQ(log, (std::vector<std::string>{"c tick", "b tick", "a tick"}));
}

TEST_F(RegistryTest, ABroadcastHandlerDeletingOtherObjectsTouchesNoneOfThem) {
  std::vector<std::string> log;
  registry.SetPointer(ListenerKind<TListener>(), EventKind<TTick>(), TListener::OnTick);
  std::vector<std::unique_ptr<TListener>> objects;
  for (int i = 0; i < 5; ++i) {
    objects.push_back(std::make_unique<TListener>(log, std::to_string(i)));
    objects.back()->entity = registry.CreateEntity();
    objects.back()->Subscribe(ListenerKind<TListener>());
  }
  // A second listener on entity 3, which its first listener deletes.
  auto extra = std::make_unique<TListener>(log, "3b");
  extra->entity = objects[3]->entity;
  extra->Subscribe(ListenerKind<TListener>());
  // The entity goes first, while its listener still exists, and the listener's memory is freed
  // after that.
  auto kill = [&](std::unique_ptr<TListener>& object) {
    registry.DestroyEntity(object->entity);
    object.reset();
  };
  // objects[3] must not delete itself here, since its own onTick is running. Its entity does go,
  // because extra shares it, so the dispatch has to end without reaching extra.
  objects[3]->onTick = [&] {
    kill(extra);
    kill(objects[1]);  // not yet reached
  };
  objects[2]->onTick = [&] { kill(objects[4]); };  // already reached
  registry.Broadcast<TTick>();
  // 4 ticks, then 3 deletes 3b and 1, then 2 deletes 4, which has had its tick, and 0 comes last.
  // Neither "3b tick" nor "1 tick" may appear.
  EXPECT_EQ(log, (std::vector<std::string>{"4 tick", "3 tick", "2 tick", "0 tick"}));
}

}  // namespace
