// The Ossel analysis of the generated 20,000-line source (with a prelude
// holding the class `Base` and the generic `List<T>` it uses):
//
// - BM_AnalysisRatio: declaration and resolution of every class and body
//   (the checking tool's passes after the tree) beside the parse of the same
//   text, alternating in one run; each round analyses a tree made outside
//   the timing. Prints the diagnostic count. Goal: ratio 1.0 or below.
// - BM_CompileModuleSource: the whole source compile driver on the text
//   (parse, tree, declaration, resolution, the error report's token
//   positions; no code generator) beside the parse alone: the driver's cost
//   over what BM_AnalysisRatio measures. No goal of its own.
// - BM_ProcessPeakMemoryRatio: the peak resident memory of one
//   `ossel-check FILE` process (the same pipeline) over the source's size.
//   Goal: 40 or below.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "OsselSources.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
#include "foundation/Log.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/SourceDrivers.h"

namespace {

const std::string& Source() { return bench::OsselAnalysisSource(); }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_AnalysisRatio(benchmark::State& state) {
  TOsselParse kept(EOsselTreeForm::Compact);
  if (!kept.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
  auto parse = [] {
    TOsselParse parse(EOsselTreeForm::Contexts);
    if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
    benchmark::DoNotOptimize(parse.Tree());
  };
  parse();  // warms the shared prediction caches
  double analysisNs = 0;
  double parseNs = 0;
  size_t diagnostics = 0;
  bool analysisFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Diagnostic> creatorDiagnostics;
    OsselTreeCreator creator;
    std::optional<CompileResult> unit =
        creator.CreateCompileUnit(*kept.CompactTree(), creatorDiagnostics);
    if (!unit || !creatorDiagnostics.empty()) std::abort();
    auto scope = std::make_unique<CompileScope>();
    state.ResumeTiming();
    auto analyse = [&] {
      const auto start = std::chrono::steady_clock::now();
      DeclareDefinitions(*scope, unit->classes, unit->extensions, unit->enums);
      ResolveDefinitions(*scope, unit->classes, unit->extensions);
      analysisNs += Since(start);
    };
    auto reference = [&] {
      const auto start = std::chrono::steady_clock::now();
      parse();
      parseNs += Since(start);
    };
    if (analysisFirst) {
      analyse();
      reference();
    } else {
      reference();
      analyse();
    }
    analysisFirst = !analysisFirst;
    state.PauseTiming();
    diagnostics = scope->diagnostics.size();
    unit.reset();  // before the scope: it owns the instances the classes name
    scope.reset();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["analysis_ms"] = analysisNs / iterations / 1e6;
  state.counters["parse_ms"] = parseNs / iterations / 1e6;
  state.counters["ratio"] = parseNs > 0 ? analysisNs / parseNs : 0;
  state.counters["diagnostics"] = static_cast<double>(diagnostics);
  state.counters["goal"] = 1.0;
  state.SetLabel("goal: ratio <= 1.0 (declaration and resolution vs the parse)");
}

void BM_CompileModuleSource(benchmark::State& state) {
  SetLogLevel(1);  // the errors of the generated source are not written out
  double compileNs = 0;
  double parseNs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CompileModuleSource(Source()));
    compileNs += Since(start);
    start = std::chrono::steady_clock::now();
    TOsselParse parse(EOsselTreeForm::Contexts);
    if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
    benchmark::DoNotOptimize(parse.Tree());
    parseNs += Since(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["compile_ms"] = compileNs / iterations / 1e6;
  state.counters["parse_ms"] = parseNs / iterations / 1e6;
  state.counters["ratio"] = parseNs > 0 ? compileNs / parseNs : 0;
  state.SetLabel("CompileModuleSource over the parse alone (no goal; the analysis goal is BM_AnalysisRatio's)");
}

// Peak resident memory of the tool on the file; the tool's exit status 1
// (the source has diagnostics) counts as a run.
size_t CheckToolPeak(const char* path) { return bench::PeakMemoryOfRun(PEL_OSSEL_CHECK, path, nullptr, 1); }

void BM_ProcessPeakMemoryRatio(benchmark::State& state) {
  bench::TSourceFile file(Source(), ".ossel");
  size_t peak = 0;
  for (auto _ : state) peak = std::max(peak, CheckToolPeak(file.Path().c_str()));
  state.counters["peak_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["source_kb"] = static_cast<double>(file.Size()) / 1024.0;
  state.counters["ratio"] = static_cast<double>(peak) / static_cast<double>(file.Size());
  state.counters["goal"] = 40;
  state.SetLabel("goal: ratio <= 40 (ossel-check peak resident memory over source size)");
}

}  // namespace

BENCHMARK(BM_AnalysisRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_CompileModuleSource)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ProcessPeakMemoryRatio)->Unit(benchmark::kMillisecond)->Iterations(3);
