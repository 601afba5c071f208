// The entity registry against the plain containers it replaces:
//  - PoolRatio: 1,000,000 cycles of emplace, get and remove of one record on
//    a pool of the registry (reached once, as a system holds it), against std::unordered_map<uint32_t, T> doing the
//    same; both hold 32,768 other entities meanwhile (goal: the pool at least
//    5 times faster, ratio <= 0.2);
//  - RegistryCallsRatio: the same cycles through the registry's Emplace,
//    Get and Remove (no goal; shows what the type lookup and the callback
//    checks add);
//  - ViewRatio: a walk over a view of two pools held by 10,000 entities,
//    against a walk over one plain vector of {entity, both records} doing
//    the same work per entity (goal: ratio <= 2).
// ratio = engine time / reference time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/ProcessWide.h"
#include "scene/registry/Registry.h"

namespace {

struct TBody {
  float x = 0.0f;
  float y = 0.0f;
  int32_t flags = 0;
};
struct TVelocity {
  float dx = 1.0f;
  float dy = 0.5f;
};

constexpr uint32_t kIds = 65536;
constexpr int32_t kCycles = 1000000;
// The odd ids, in a scattered order, for the cycles.
TEntity CycleId(int32_t i) { return ((static_cast<uint32_t>(i) * 40503u) & (kIds / 2 - 1)) * 2 + 1; }

class TPoolCycles {
 public:
  TPoolCycles() {
    for (uint32_t e = 0; e < kIds; e += 2) mPool.Emplace(e);
  }
  void operator()() {
    int64_t sum = 0;
    for (int32_t i = 0; i < kCycles; ++i) {
      const TEntity e = CycleId(i);
      mPool.Emplace(e, TBody{static_cast<float>(i), 1.0f, i});
      sum += mPool.Get(e).flags;
      mPool.Erase(e);
    }
    benchmark::DoNotOptimize(sum);
  }

 private:
  ERegistry mRegistry;
  TPool<TBody>& mPool = mRegistry.GetPool<TBody>();
};

// The same cycles through the registry's calls (Emplace, Get, Remove: the
// pool looked up by type, the construct and destroy callbacks checked).
class TRegistryCycles {
 public:
  TRegistryCycles() {
    for (uint32_t e = 0; e < kIds; e += 2) mRegistry.Emplace<TBody>(e);
  }
  void operator()() {
    int64_t sum = 0;
    for (int32_t i = 0; i < kCycles; ++i) {
      const TEntity e = CycleId(i);
      mRegistry.Emplace<TBody>(e, TBody{static_cast<float>(i), 1.0f, i});
      sum += mRegistry.Get<TBody>(e).flags;
      mRegistry.Remove<TBody>(e);
    }
    benchmark::DoNotOptimize(sum);
  }

 private:
  ERegistry mRegistry;
};

class TMapCycles {
 public:
  TMapCycles() {
    for (uint32_t e = 0; e < kIds; e += 2) mMap.emplace(e, TBody{});
  }
  void operator()() {
    int64_t sum = 0;
    for (int32_t i = 0; i < kCycles; ++i) {
      const uint32_t e = CycleId(i);
      mMap.emplace(e, TBody{static_cast<float>(i), 1.0f, i});
      sum += mMap.find(e)->second.flags;
      mMap.erase(e);
    }
    benchmark::DoNotOptimize(sum);
  }

 private:
  std::unordered_map<uint32_t, TBody> mMap;
};

constexpr uint32_t kViewEntities = 10000;

// Every entity has both records; the pools were filled in different orders,
// as a running game's are.
class TViewWalk {
 public:
  TViewWalk() {
    for (uint32_t i = 0; i < kViewEntities; ++i) mRegistry.Emplace<TBody>(mRegistry.CreateEntity());
    for (uint32_t i = kViewEntities; i-- > 0;) mRegistry.Emplace<TVelocity>(i);
  }
  void operator()() {
    mRegistry.Each<TBody, TVelocity>([](TEntity, TBody& body, TVelocity& velocity) {
      body.x += velocity.dx;
      body.y += velocity.dy;
    });
    benchmark::DoNotOptimize(mRegistry.Get<TBody>(7).x);
  }

 private:
  ERegistry mRegistry;
};

class TVectorWalk {
 public:
  TVectorWalk() : mRows(kViewEntities) {
    for (uint32_t i = 0; i < kViewEntities; ++i) mRows[i].entity = i;
  }
  void operator()() {
    auto fn = [](TEntity, TBody& body, TVelocity& velocity) {
      body.x += velocity.dx;
      body.y += velocity.dy;
    };
    for (size_t i = mRows.size(); i-- > 0;) fn(mRows[i].entity, mRows[i].body, mRows[i].velocity);
    benchmark::DoNotOptimize(mRows[7].body.x);
  }

 private:
  struct TRow {
    TEntity entity = 0;
    TBody body;
    TVelocity velocity;
  };
  std::vector<TRow> mRows;
};

}  // namespace

PEL_BENCH_RATIO(PoolRatio, 0.2, TPoolCycles, TMapCycles)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(RegistryCallsRatio, 0, TRegistryCycles, TMapCycles)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(ViewRatio, 2.0, TViewWalk, TVectorWalk)->Unit(benchmark::kMicrosecond);
