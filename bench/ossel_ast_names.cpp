// The compiler's name tables against std::unordered_map<std::string, ...>
// with the same keys, looked up in the same order:
//  - ClassNamesRatio: NameTable::Find over a class table of 1,000 names
//    (128 fixed buckets: chains of about 8), every name once per iteration;
//  - MemberNamesRatio: a member table of 100 names (chains of about 1);
//  - TenThousandNamesRatio: 10,000 names in the same 128 buckets (chains
//    of about 80); reported without a goal, since the tables never grow.
// Each iteration also looks up as many missing names as present ones.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "ossel/ast/NameTable.h"

namespace {

// Names as a game's scripts have them: a few stems with a number.
std::vector<std::string> MakeNames(int count, const char* flavour) {
  static const char* const kStems[] = {"Scene",  "Character", "Inventory", "DialogChoice", "Button",    "Door",
                                       "Puzzle", "Item",      "Helper",    "State",        "Animation", "Sound"};
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string name = flavour;
    name += kStems[i % 12];
    name += std::to_string(i);
    names.push_back(std::move(name));
  }
  return names;
}

template <int Count>
struct TKeys {
  std::vector<std::string> present = MakeNames(Count, "T");
  std::vector<std::string> missing = MakeNames(Count, "Q");
};

template <int Count>
const TKeys<Count>& Keys() {
  static const TKeys<Count> keys;
  return keys;
}

template <int Count>
class TNameTableFind {
 public:
  TNameTableFind() {
    for (const std::string& name : Keys<Count>().present) mTable.At(name) = reinterpret_cast<INode*>(&mTable);
  }
  void operator()() {
    size_t hits = 0;
    for (const std::string& name : Keys<Count>().present) hits += mTable.Find(name).node != nullptr;
    for (const std::string& name : Keys<Count>().missing) hits += mTable.Find(name).node != nullptr;
    benchmark::DoNotOptimize(hits);
  }

 private:
  NodeMap mTable;
};

template <int Count>
class TUnorderedMapFind {
 public:
  TUnorderedMapFind() {
    for (const std::string& name : Keys<Count>().present) mMap[name] = reinterpret_cast<INode*>(&mMap);
  }
  void operator()() {
    size_t hits = 0;
    for (const std::string& name : Keys<Count>().present) hits += mMap.find(name) != mMap.end();
    for (const std::string& name : Keys<Count>().missing) hits += mMap.find(name) != mMap.end();
    benchmark::DoNotOptimize(hits);
  }

 private:
  std::unordered_map<std::string, INode*> mMap;
};

PEL_BENCH_RATIO(ClassNamesRatio, 1.5, TNameTableFind<1000>, TUnorderedMapFind<1000>)->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(MemberNamesRatio, 1.5, TNameTableFind<100>, TUnorderedMapFind<100>)->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(TenThousandNamesRatio, 0, TNameTableFind<10000>, TUnorderedMapFind<10000>)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
