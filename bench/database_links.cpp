// The link machinery of the object database at the size of a large game:
//  - LoadLinkedObjects: 100,000 objects created as a reader does (ids
//    given, child links and plain links written, parent records), then the
//    parent records applied and the link index sorted once;
//  - CreateLinkedObjects: the same number made through the ordinary
//    creation and link operations (sorted link-index inserts);
//  - DeleteObjects: 10,000 objects with plain links to and from them deleted
//    through their handles (DeleteObjectsRatio prints the microseconds per
//    object beside the goal of 5);
//  - ActiveObjectRatio: TTable::GetActiveObject over 5,000 active objects
//    against the scan over every active object it replaces; both are timed
//    in the same iterations and ratio = scan time / indexed time.
// Counters time_per_object give the time per object (seconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"

namespace {

constexpr int32_t kOwners = 0;   // table of owners: children list 700, plain list 702
constexpr int32_t kItems = 1;    // table of children: plain link 711
constexpr int32_t kActive = 2;   // active objects: link 624
constexpr int32_t kChildren = 700;
constexpr int32_t kOwnerRefs = 702;
constexpr int32_t kItemLink = 711;
constexpr int32_t kActiveLink = 624;

std::unique_ptr<TTypeGroup> MakeGroup(TPellucine* db, int32_t groupId, std::initializer_list<std::pair<int32_t, int32_t>> fields) {
  auto group = std::make_unique<TTypeGroup>(db, 351, groupId, 2, -1, -1, -1, -1);
  group->ResetForVersion(199, 199);
  for (const auto& [id, kind] : fields) {
    TFieldDescriptor d;
    d.InitFull(id, kind, 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
  return group;
}

class TBenchDatabase : public TPellucine {
 public:
  TBenchDatabase() : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    SetLogLevel(-1);
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    ReserveTables(3);
    AddTable(351, kOwners, u"eOwners", u"Owner", u"Owners",
             MakeGroup(this, kOwners, {{kChildren, eFieldLinkList}, {kOwnerRefs, eFieldLinkList}}), -1, 0);
    AddTable(105, kItems, u"eItems", u"Item", u"Items",
             MakeGroup(this, kItems, {{kItemLink, eFieldLink}, {712, eFieldInt}}), -1, 0);
    AddTable(372, kActive, u"eActives", u"Active", u"Actives",
             MakeGroup(this, kActive, {{kActiveLink, eFieldLink}}), kActiveLink, 0);
    CreateGameObject();
  }
  void BuildSchema(int32_t) override {}
};

// A cheap deterministic spread of link targets.
uint32_t Scatter(uint32_t i) { return i * 2654435761u; }

constexpr int32_t kObjectCount = 100000;
constexpr int32_t kChildrenPerOwner = 99;  // 1,000 owners with 99 children each

// Fills the database as a project reader does.
void LoadLikeAReader(TBenchDatabase& db) {
  TTable& owners = *db.GetTableByIndex(kOwners);
  TTable& items = *db.GetTableByIndex(kItems);
  db.BeginUnsortedLinks();
  const int32_t ownerCount = kObjectCount / (kChildrenPerOwner + 1);
  int32_t itemId = 0;
  for (int32_t o = 0; o < ownerCount; ++o) {
    TPellucineObject* owner = owners.AppendObjectWithId(o);
    TLinkList& children = AsLinkListValue(owner->GetValue(kChildren, eFieldLinkList));
    for (int32_t c = 0; c < kChildrenPerOwner; ++c, ++itemId) {
      TPellucineObject* item = items.AppendObjectWithId(itemId);
      children.push_back(TLinkValue::ForField(item->GetIdLink(), kChildren, true));
      db.AddPendingParent(owner->GetIdLink(), item->GetIdLink(), kChildren);
      // A plain link to some other item, found by the link index.
      const TLink target(static_cast<int32_t>(Scatter(static_cast<uint32_t>(itemId)) % (ownerCount * kChildrenPerOwner)),
                         kItems);
      AsLinkValue(item->GetValue(kItemLink, eFieldLink)) = TLinkValue::ForField(target, kItemLink, false);
      db.AddLink(item->GetIdLink(), target, kItemLink, false);
    }
  }
  owners.RaiseIdCounter(ownerCount - 1);
  items.RaiseIdCounter(itemId - 1);
}

void BM_LoadLinkedObjects(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TBenchDatabase>();
    state.ResumeTiming();
    LoadLikeAReader(*db);
    db->ApplyPendingParents();
    db->SortLinkTable();
    benchmark::DoNotOptimize(db->GetLinkTable().data());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["time_per_object"] = benchmark::Counter(
      static_cast<double>(kObjectCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadLinkedObjects)->Unit(benchmark::kMillisecond);

void BM_CreateLinkedObjects(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TBenchDatabase>();
    state.ResumeTiming();
    const int32_t ownerCount = kObjectCount / (kChildrenPerOwner + 1);
    std::vector<TPelObjRef> items;
    items.reserve(static_cast<size_t>(kObjectCount));
    for (int32_t o = 0; o < ownerCount; ++o) {
      TPelObjRef owner = db->CreateObject(kOwners, TPelObjRef(), -1, false);
      for (int32_t c = 0; c < kChildrenPerOwner; ++c) {
        TPelObjRef item = db->CreateObject(kItems, owner, kChildren, false);
        if (!items.empty())
          item.SetLink(kItemLink, items[Scatter(static_cast<uint32_t>(items.size())) % items.size()], false);
        items.push_back(std::move(item));
      }
    }
    benchmark::DoNotOptimize(db->GetLinkTable().data());
    state.PauseTiming();
    items.clear();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["time_per_object"] = benchmark::Counter(
      static_cast<double>(kObjectCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateLinkedObjects)->Unit(benchmark::kMillisecond);

constexpr int32_t kDeleteCount = 10000;

void BM_DeleteObjects(benchmark::State& state) {
  double deleteNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TBenchDatabase>();
    LoadLikeAReader(*db);
    db->ApplyPendingParents();
    db->SortLinkTable();
    // Every tenth item: each has its own plain link and is the target of
    // about one other item's link.
    std::vector<TPelObjRef> victims(static_cast<size_t>(kDeleteCount));
    for (int32_t i = 0; i < kDeleteCount; ++i)
      db->ResolveLink(TLink(i * 9, kItems), victims[static_cast<size_t>(i)], false);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (TPelObjRef& victim : victims) victim.DeleteObject();
    benchmark::DoNotOptimize(db->GetLinkTable().size());
    deleteNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    victims.clear();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["time_per_object"] = benchmark::Counter(
      static_cast<double>(kDeleteCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Against a fixed budget rather than a reference: microseconds per deleted
  // object (reading the link table afterwards included), goal 5.
  if (state.iterations() > 0) {
    state.counters["ratio"] = deleteNs / 1000.0 / static_cast<double>(state.iterations()) / kDeleteCount;
    state.counters["goal"] = 5;
  }
}
BENCHMARK(BM_DeleteObjects)->Unit(benchmark::kMillisecond);
// The same under the name scripts/bench.sh reports, its "ratio" in
// microseconds per object.
BENCHMARK(BM_DeleteObjects)->Name("DeleteObjectsRatio/microseconds_each")->Unit(benchmark::kMillisecond);

constexpr int32_t kActiveCount = 5000;

// One frame's worth of active-object lookups (texts, say), through the
// table's index and by a scan of the table.
struct TActiveLookups {
  TActiveLookups() : actives(*db.GetTableByIndex(kActive)) {
    for (int32_t i = 0; i < kActiveCount; ++i) {
      data.push_back(db.CreateObject(kItems, TPelObjRef(), -1, false));
      db.CreateActiveObject(kActive, data.back());
    }
  }
  static constexpr int32_t kLookups = 256;
  TBenchDatabase db;
  TTable& actives;
  std::vector<TPelObjRef> data;
  uint32_t n = 0;
};
struct TIndexedLookups : TActiveLookups {
  void operator()() {
    for (int32_t i = 0; i < kLookups; ++i)
      benchmark::DoNotOptimize(actives.GetActiveObject(data[Scatter(n + i) % kActiveCount].GetIdLink()));
    n += kLookups;
  }
};
struct TScannedLookups : TActiveLookups {
  void operator()() {
    for (int32_t i = 0; i < kLookups; ++i)
      benchmark::DoNotOptimize(actives.GetActiveObjectByScan(data[Scatter(n + i) % kActiveCount].GetIdLink()));
    n += kLookups;
  }
};
// Goal: the index at least 4 times faster than a scan.
PEL_BENCH_RATIO(ActiveObjectRatio, 0.25, TIndexedLookups, TScannedLookups)
    ->Unit(benchmark::kMillisecond);

}  // namespace
