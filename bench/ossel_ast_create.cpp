// The Ossel tree creator on the parse of the generated 20,000-line source:
//
// - BM_CreateRatio: building the syntax tree from the parse as a module
//   compile does (tokens compacted, the parse tree freed on the way), and
//   freeing it, beside the parse itself (lexing included, SLL, the compact
//   tree the creator reads), alternating in one run; each creation takes a
//   parse made before the timing. Goal: ratio 0.25 or below.
// - BM_ProcessPeakMemoryRatio: the peak resident memory of one
//   `ossel-parse --ast FILE` process (parse, tree, printing) over the
//   source's size. Goal: 40 or below, as for the parse.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OsselSources.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"

namespace {

const std::string& Source() {
  static const std::string source = bench::GenerateOsselSource();
  return source;
}

constexpr int kCreations = 6;

void BM_CreateRatio(benchmark::State& state) {
  // The creation frees the parse it reads: one parse for each.
  std::vector<std::unique_ptr<TOsselParse>> parses;
  for (int i = 0; i < kCreations; ++i) {
    parses.push_back(std::make_unique<TOsselParse>(EOsselTreeForm::Compact));
    if (!parses.back()->Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
    parses.back()->CompactTokens();
  }
  size_t next = 0;
  // The part of the creation spent freeing the tree again, for the report.
  double freeNs = 0;
  auto create = [&parses, &next, &freeNs] {
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    creator.recordTokenTypes = false;  // as the module compile: only the language service reads them
    auto unit = creator.CreateCompileUnitReleasing(*parses.at(next++)->CompactTreeToRelease(), diagnostics);
    if (!unit || !diagnostics.empty()) std::abort();
    benchmark::DoNotOptimize(unit->classes.data());
    const auto start = std::chrono::steady_clock::now();
    unit.reset();
    freeNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  };
  auto parse = [] {
    TOsselParse parse(EOsselTreeForm::Compact);
    if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
    benchmark::DoNotOptimize(parse.CompactTree());
  };
  parse();  // warms the shared prediction caches
  double parseNs = 0;
  const double createNs = bench::AlternateWithReference(state, create, parse, &parseNs);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["create_ms"] = createNs / iterations / 1e6;
  state.counters["parse_ms"] = parseNs / iterations / 1e6;
  state.counters["free_ms"] = freeNs / iterations / 1e6;
  state.counters["ratio"] = parseNs > 0 ? createNs / parseNs : 0;
  state.counters["goal"] = 0.25;
  state.SetLabel("goal: ratio <= 0.25 (tree creation vs the parse it reads)");
}

void BM_ProcessPeakMemoryRatio(benchmark::State& state) {
  bench::TSourceFile file(Source(), ".ossel");
  size_t peak = 0;
  for (auto _ : state) peak = std::max(peak, bench::PeakMemoryOfRun(PEL_OSSEL_PARSE, "--ast", file.Path().c_str()));
  state.counters["peak_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["source_kb"] = static_cast<double>(file.Size()) / 1024.0;
  state.counters["ratio"] = static_cast<double>(peak) / static_cast<double>(file.Size());
  state.counters["goal"] = 40;
  state.SetLabel("goal: ratio <= 40 (ossel-parse --ast peak resident memory over source size)");
}

}  // namespace

BENCHMARK(BM_CreateRatio)->Unit(benchmark::kMillisecond)->Iterations(kCreations);
BENCHMARK(BM_ProcessPeakMemoryRatio)->Unit(benchmark::kMillisecond)->Iterations(3);
