// The Ossel parse of the generated 20,000-line source (lexing included)
// beside `luac5.3 -p` checking a Lua file of as many lines, in two ways:
//
// - BM_ProcessParseRatio: the whole process, `ossel-parse FILE` against
//   `luac5.3 -p FILE`, alternating, as time per source byte. Goal: ratio 5 or
//   below, so that parsing a game's scripts does not hold its start-up back.
// - BM_ProcessPeakMemoryRatio: the peak resident memory of those
//   `ossel-parse` runs (the child's ru_maxrss) over the source's size. Goal:
//   40 or below.
// - BM_WarmParseRatio: in process, SLL prediction, with the shared
//   prediction caches filled by a first parse that is left out, building
//   the compact tree. Goal: ratio
//   25 or below (an adaptive-prediction parser building and freeing a full
//   tree, against Lua's single-pass compiler, the process start included on
//   Lua's side only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "OsselSources.h"
#include "ossel/parser/OsselParse.h"

namespace {

const std::string& Source() {
  static const std::string source = bench::GenerateOsselSource();
  return source;
}

// The compact tree, which ossel-parse builds too; PEL_BENCH_OSSEL_CONTEXTS
// set builds the runtime's contexts instead.
void ParseOnce() {
  static const EOsselTreeForm form =
      std::getenv("PEL_BENCH_OSSEL_CONTEXTS") ? EOsselTreeForm::Contexts : EOsselTreeForm::Compact;
  TOsselParse parse(form);
  if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
  benchmark::DoNotOptimize(parse.Tree());
  benchmark::DoNotOptimize(parse.CompactTree());
}

// One `ossel-parse` process on the generated source; keeps the largest peak
// memory measured. PEL_BENCH_OSSEL_PARSE names another build of the tool to
// measure (an older one, for a before-and-after figure).
class TOsselParseProcess {
 public:
  TOsselParseProcess() : mFile(Source(), ".ossel") {
    if (const char* other = std::getenv("PEL_BENCH_OSSEL_PARSE")) mProgram = other;
  }
  void operator()() { (void)bench::RunToEnd(mProgram, nullptr, mFile.Path().c_str()); }
  // One run through the peak-memory runner (the timed runs start the tool
  // straight from here, whose figure would include this benchmark's memory).
  void MeasurePeak() {
    mPeakBytes = std::max(mPeakBytes, bench::PeakMemoryOfRun(mProgram, mFile.Path().c_str(), nullptr));
  }
  size_t Bytes() const { return mFile.Size(); }
  size_t PeakBytes() const { return mPeakBytes; }

 private:
  bench::TSourceFile mFile;
  const char* mProgram = PEL_OSSEL_PARSE;
  size_t mPeakBytes = 0;
};

void BM_ProcessParseRatio(benchmark::State& state) {
  TOsselParseProcess parse;
  bench::TLuacCheck luac;
  double referenceNs = 0;
  const double engineNs = bench::AlternateWithReference(state, parse, luac, &referenceNs);
  const double iterations = static_cast<double>(state.iterations());
  const double engineNsPerByte = engineNs / iterations / static_cast<double>(parse.Bytes());
  const double luacNsPerByte = referenceNs / iterations / static_cast<double>(luac.Bytes());
  state.counters["ossel_ns_per_byte"] = engineNsPerByte;
  state.counters["luac_ns_per_byte"] = luacNsPerByte;
  state.counters["ratio"] = luacNsPerByte > 0 ? engineNsPerByte / luacNsPerByte : 0;
  state.counters["goal"] = 5;
  state.SetLabel("goal: ratio <= 5 (ossel-parse process vs luac5.3 -p, per byte)");
}

void BM_ProcessPeakMemoryRatio(benchmark::State& state) {
  TOsselParseProcess parse;
  for (auto _ : state) parse.MeasurePeak();
  state.counters["peak_mb"] = static_cast<double>(parse.PeakBytes()) / (1024.0 * 1024.0);
  state.counters["source_kb"] = static_cast<double>(parse.Bytes()) / 1024.0;
  state.counters["ratio"] = static_cast<double>(parse.PeakBytes()) / static_cast<double>(parse.Bytes());
  state.counters["goal"] = 40;
  state.SetLabel("goal: ratio <= 40 (ossel-parse peak resident memory over source size)");
}

void BM_WarmParseRatio(benchmark::State& state) {
  bench::TLuacCheck luac;
  ParseOnce();  // warm the shared DFA cache
  auto parse = [] { ParseOnce(); };
  const double engineNs = bench::AlternateWithReference(state, parse, luac);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["lines_per_s"] = engineNs > 0 ? bench::kOsselBenchLines * iterations * 1e9 / engineNs : 0;
  state.counters["goal"] = 25;
  state.SetLabel("goal: ratio <= 25 (SLL parse in process vs luac -p of as many lines)");
}

}  // namespace

// Forty alternating pairs: single process runs of either side vary by a fifth.
BENCHMARK(BM_ProcessParseRatio)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ProcessPeakMemoryRatio)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmParseRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
