// Parses the generated 20,000-line Ossel source from compileUnit in SLL mode
// (lexing included) and reports lines per second, beside `luac5.3 -p`
// checking a Lua file of as many lines in the same iterations. The first
// parse of a process fills the shared prediction caches; it is left out.
// Goal: ratio below 25 (an adaptive-prediction parser building and freeing a
// full tree, against Lua's single-pass compiler).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "OsselSources.h"
#include "ossel/parser/OsselParse.h"

namespace {

const std::string& Source() {
  static const std::string source = bench::GenerateOsselSource();
  return source;
}

void ParseOnce() {
  TOsselParse parse;
  if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
  benchmark::DoNotOptimize(parse.Tree());
}

void BM_ParseVersusLuac(benchmark::State& state) {
  bench::TLuacCheck luac;
  ParseOnce();  // warm the shared DFA cache
  auto parse = [] { ParseOnce(); };
  const double engineNs = bench::AlternateWithReference(state, parse, luac);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["lines_per_s"] = engineNs > 0 ? bench::kOsselBenchLines * iterations * 1e9 / engineNs : 0;
  state.SetLabel("goal: ratio < 25 (SLL parse vs luac -p of as many lines)");
}

}  // namespace

BENCHMARK(BM_ParseVersusLuac)->Unit(benchmark::kMillisecond)->Iterations(6);
