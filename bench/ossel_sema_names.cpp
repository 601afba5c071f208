// Class look-up in the global class table against
// std::unordered_map<std::string, ClassDef*> with the same names, looked up
// in the same order (each iteration: every present name once and as many
// missing ones):
//  - GlobalClassesRatio: 1,000 class names besides the core classes;
//  - TenThousandClassesRatio: 10,000 names in the same 128 fixed buckets;
//  - BM_NameHashOnly: the hash of the 1,000-name run's keys alone.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "ossel/ast/Definitions.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ProgramTables.h"

namespace {

// Class names as games and the built-in library spell them.
std::vector<std::string> MakeClassNames(int count, const char* flavour) {
  static const char* const kStems[] = {"Scene",  "Character", "Inventory", "DialogChoice", "Button",  "Door",
                                       "Puzzle", "Item",      "Behaviour", "StateMachine", "Closure", "List"};
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back(std::string(flavour) + kStems[i % 12] + std::to_string(i));
  return names;
}

template <int Count>
struct TClassNames {
  std::vector<std::string> present = MakeClassNames(Count, "G");
  std::vector<std::string> missing = MakeClassNames(Count, "M");
  ClassDef placeholder;
};

template <int Count>
TClassNames<Count>& Names() {
  static TClassNames<Count> names;
  return names;
}

template <int Count>
class TGlobalClassFind {
 public:
  TGlobalClassFind() {
    RegisterCoreTypes();
    for (const std::string& name : Names<Count>().present) GlobalClassTable().At(name) = &Names<Count>().placeholder;
  }
  ~TGlobalClassFind() {
    for (const std::string& name : Names<Count>().present) GlobalClassTable().Erase(name);
  }
  void operator()() {
    const ClassMap& table = GlobalClassTable();
    size_t hits = 0;
    for (const std::string& name : Names<Count>().present) hits += table.Find(name).node != nullptr;
    for (const std::string& name : Names<Count>().missing) hits += table.Find(name).node != nullptr;
    benchmark::DoNotOptimize(hits);
  }
};

template <int Count>
class TUnorderedClassFind {
 public:
  TUnorderedClassFind() {
    for (const std::string& name : Names<Count>().present) mMap[name] = &Names<Count>().placeholder;
  }
  void operator()() {
    size_t hits = 0;
    for (const std::string& name : Names<Count>().present) hits += mMap.find(name) != mMap.end();
    for (const std::string& name : Names<Count>().missing) hits += mMap.find(name) != mMap.end();
    benchmark::DoNotOptimize(hits);
  }

 private:
  std::unordered_map<std::string, ClassDef*> mMap;
};

// The name hash alone over the same names, present and missing: the part of
// a look-up that no chain layout can save.
void BM_NameHashOnly(benchmark::State& state) {
  const TClassNames<1000>& names = Names<1000>();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string& name : names.present) sum += NameHash(name);
    for (const std::string& name : names.missing) sum += NameHash(name);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NameHashOnly)->Unit(benchmark::kMicrosecond);

PEL_BENCH_RATIO(GlobalClassesRatio, 1.0, TGlobalClassFind<1000>, TUnorderedClassFind<1000>)
    ->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(TenThousandClassesRatio, 2.0, TGlobalClassFind<10000>, TUnorderedClassFind<10000>)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
