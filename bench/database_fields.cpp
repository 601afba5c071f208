// Typed field access by field id on a data object against a plain struct
// member. The *Ratio benchmarks time both sides in the same iterations and
// report ratio = data object time / struct time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/BenchRatio.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"

namespace {

constexpr int32_t kFieldCount = 8;
constexpr int32_t kFirstField = 600;
constexpr int kRounds = 1000;

class TBenchDatabase : public TPellucine {
 public:
  TBenchDatabase() : TPellucine(nullptr, 199) { GetFieldMap().Reset(TFieldMap::kGameFieldCount); }
  void BuildSchema(int32_t) override {}
};

// A table of a few mixed fields with eight int fields among them.
struct TFixture {
  TBenchDatabase db;
  std::unique_ptr<TTypeGroup> group;
  TPellucineObject* object = nullptr;

  TFixture() {
    SetLogLevel(-1);
    group = std::make_unique<TTypeGroup>(&db, 327, 20, 2, -1, -1, -1, -1);
    group->ResetForVersion(199, 199);
    for (int32_t i = 0; i < kFieldCount; ++i) {
      TFieldDescriptor text, number;
      text.Init(kFirstField + 2 * i + 1, eFieldString, -1, -1);
      number.Init(kFirstField + 2 * i, eFieldInt, -1, -1);
      group->AddField(text);
      group->AddField(number);
    }
    object = TPellucineObject::Create(1, 1, 20, &db, group.get());
  }
  ~TFixture() { object->Release(); }
};

struct TPlain {
  int32_t values[kFieldCount] = {};
};

struct GetEngine {
  TFixture f;
  void operator()() {
    int32_t sum = 0;
    for (int r = 0; r < kRounds; ++r)
      for (int32_t i = 0; i < kFieldCount; ++i) sum += f.object->GetInt(kFirstField + 2 * i);
    benchmark::DoNotOptimize(sum);
  }
};

struct GetPlain {
  TPlain plain;
  TPlain* p = &plain;
  void operator()() {
    benchmark::DoNotOptimize(p);
    int32_t sum = 0;
    for (int r = 0; r < kRounds; ++r) {
      for (int32_t i = 0; i < kFieldCount; ++i) sum += p->values[i];
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
  }
};

struct SetEngine {
  TFixture f;
  int32_t next = 0;
  void operator()() {
    for (int r = 0; r < kRounds; ++r)
      for (int32_t i = 0; i < kFieldCount; ++i) f.object->SetInt(kFirstField + 2 * i, ++next, ENotifyMode::Never);
    benchmark::ClobberMemory();
  }
};

struct SetPlain {
  TPlain plain;
  TPlain* p = &plain;
  int32_t next = 0;
  void operator()() {
    benchmark::DoNotOptimize(p);
    for (int r = 0; r < kRounds; ++r) {
      for (int32_t i = 0; i < kFieldCount; ++i) p->values[i] = ++next;
      benchmark::ClobberMemory();
    }
  }
};

template <typename Work>
void BM_Throughput(benchmark::State& state) {
  Work work;
  for (auto _ : state) work();
  state.SetItemsProcessed(state.iterations() * kRounds * kFieldCount);
}

}  // namespace

BENCHMARK(BM_Throughput<GetEngine>)->Name("GetInt/object");
BENCHMARK(BM_Throughput<GetPlain>)->Name("GetInt/struct");
PEL_BENCH_RATIO(GetIntRatio, 3.0, GetEngine, GetPlain);
BENCHMARK(BM_Throughput<SetEngine>)->Name("SetInt/object");
BENCHMARK(BM_Throughput<SetPlain>)->Name("SetInt/struct");
PEL_BENCH_RATIO(SetIntRatio, 6.0, SetEngine, SetPlain);
