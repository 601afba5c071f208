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
#include "foundation/CompactString.h"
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

// The reference: a plain struct laid out like the engine object's fields (a
// text, then an int, eight times), read and written member by member through
// an object pointer held in a local, the same fields in the same order as
// the engine's calls. Both sides clobber memory after every round, so that
// neither can keep values in registers from one round to the next, and both
// unroll the eight accesses of a round (as a caller naming its fields does).
struct TPlainFields {
  TCompactString text;
  int32_t number = 0;
};
struct TPlainObject {
  TPlainFields fields[kFieldCount];
};

template <typename Object, typename Read>
void ReadRounds(const Object* object, Read read) {
  int32_t sum = 0;
  for (int r = 0; r < kRounds; ++r) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < kFieldCount; ++i) sum += read(object, i);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}

// Every write stores a new value, continuing from `next`.
template <typename Object, typename Write>
void WriteRounds(Object* object, int32_t& next, Write write) {
  int32_t value = next;
  for (int r = 0; r < kRounds; ++r) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < kFieldCount; ++i) write(object, i, ++value);
    benchmark::ClobberMemory();
  }
  next = value;
}

int32_t FieldId(int32_t i) { return kFirstField + 2 * i; }

struct GetEngine {
  TFixture f;
  void operator()() {
    ReadRounds(f.object, [](const TPellucineObject* o, int32_t i) { return o->GetInt(FieldId(i)); });
  }
};

struct GetPlain {
  TPlainObject plain;
  void operator()() {
    const TPlainObject* object = &plain;
    benchmark::DoNotOptimize(object);
    ReadRounds(object, [](const TPlainObject* o, int32_t i) { return o->fields[i].number; });
  }
};

// Mode 2 (ENotifyMode::Never).
struct SetEngine {
  TFixture f;
  int32_t next = 0;
  void operator()() {
    WriteRounds(f.object, next, [](TPellucineObject* o, int32_t i, int32_t value) {
      o->SetInt(FieldId(i), value, ENotifyMode::Never);
    });
  }
};

// The generic setter the typed ones forward to, in mode 2.
struct SetValueEngine {
  TFixture f;
  int32_t next = 0;
  void operator()() {
    WriteRounds(f.object, next, [](TPellucineObject* o, int32_t i, int32_t value) {
      o->SetValue(FieldId(i), &value, eFieldInt, ENotifyMode::Never);
    });
  }
};

struct SetPlain {
  TPlainObject plain;
  int32_t next = 0;
  void operator()() {
    TPlainObject* object = &plain;
    benchmark::DoNotOptimize(object);
    WriteRounds(object, next, [](TPlainObject* o, int32_t i, int32_t value) { o->fields[i].number = value; });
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
BENCHMARK(BM_Throughput<SetValueEngine>)->Name("SetValue/object");
PEL_BENCH_RATIO(SetValueRatio, 6.0, SetValueEngine, SetPlain);
