// The language service on the generated 20,000-line source (with the
// prelude of the analysis benchmark: the class `Base` and the generic
// `List<T>` it uses), over a recording editor:
//
// - BM_LangServiceRatio: one OnStyle (lex, parse, tree, declaration,
//   resolution, node table, marks and styling, and freeing the analysis
//   before) beside the parse of the same text alone, alternating in one
//   run. Goal: ratio 2.0 or below.
// - BM_HoverLookup: GetVariableAtPos at positions spread over the styled
//   text, per call. Goal: 2 µs or below.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "OsselSources.h"
#include "foundation/Log.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/OsselLangInterface.h"
#include "tests/support/RecordingEditorHost.h"

namespace {

const std::string& Source() { return bench::OsselAnalysisSource(); }

struct TServiceOnStyle {
  TServiceOnStyle() : service(CreateOsselLangInterface(&editor)) {
    SetLogLevel(1);  // the analysis logs its errors at level 2
    editor.text = Source();
    service->OnStyle();  // warms the shared prediction caches
  }
  void operator()() {
    service->OnStyle();
    benchmark::DoNotOptimize(editor.runs.data());
  }
  TRecordingEditorHost editor;
  std::unique_ptr<OsselLangInterface> service;
};

struct TParseAlone {
  void operator()() {
    TOsselParse parse(EOsselTreeForm::Contexts);
    if (!parse.Parse(Source(), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) std::abort();
    benchmark::DoNotOptimize(parse.Tree());
  }
};

void BM_LangServiceRatio(benchmark::State& state) {
  BM_RatioAlternating<TServiceOnStyle, TParseAlone>(state, 2.0);
  state.SetLabel("goal: ratio <= 2.0 (OnStyle vs the parse alone)");
}

void BM_HoverLookup(benchmark::State& state) {
  TServiceOnStyle styled;
  OsselLangInterface& service = *styled.service;
  const int32_t size = static_cast<int32_t>(Source().size());
  int32_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(service.GetVariableAtPos(position));
    position = (position + 7919) % size;  // a prime stride over the text
  }
  state.counters["indicators"] = static_cast<double>(styled.editor.indicators.size());
  state.counters["goal_ns"] = 2000;
  state.SetLabel("goal: <= 2 us per GetVariableAtPos");
}

}  // namespace

BENCHMARK(BM_LangServiceRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_HoverLookup)->Unit(benchmark::kNanosecond);
