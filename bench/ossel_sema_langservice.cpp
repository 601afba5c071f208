// The language service on the generated 20,000-line source (with the
// prelude of the analysis benchmark: the class `Base` and the generic
// `List<T>` it uses), over a recording editor:
//
// - BM_LangServiceRatio: one OnStyle (lex, parse, tree, declaration,
//   resolution, node table, marks and styling, and freeing the analysis
//   before) beside the parse of the same text alone, alternating in one
//   run. Goal: ratio 2.0 or below. BM_FrontEndRatio gives the front end's
//   share (parse, tree, declaration and resolution) the same way.
// - BM_HoverLookup: GetVariableAtPos at positions spread over the styled
//   text, per call, with the analysis' thousands of diagnostic marks in the
//   editor's list (a hover on a local inserts its marks there), and again
//   without them. Goal: 2 µs or below.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "OsselSources.h"
#include "foundation/Log.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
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

// The service's front end alone (parse, tree, declaration, resolution),
// freed after each run: what OnStyle costs apart from its own steps.
struct TFrontEndAlone {
  void operator()() {
    CompileScope scope;
    LangAnalysis analysis = RunLangFrontEnd(Source(), scope);
    benchmark::DoNotOptimize(analysis.unit.get());
    analysis = LangAnalysis();  // the definitions before the scope
  }
};

void BM_FrontEndRatio(benchmark::State& state) {
  SetLogLevel(1);
  BM_RatioAlternating<TFrontEndAlone, TParseAlone>(state, 0);
  state.SetLabel("the front end OnStyle runs, vs the parse alone (no goal)");
}

void BM_LangServiceRatio(benchmark::State& state) {
  BM_RatioAlternating<TServiceOnStyle, TParseAlone>(state, 2.0);
  state.SetLabel("goal: ratio <= 2.0 (OnStyle vs the parse alone)");
}

// With `clearMarks` the diagnostics' indicators are dropped first: the
// hover's own cost apart from inserting its marks into a long list.
void HoverLookup(benchmark::State& state, bool clearMarks) {
  TServiceOnStyle styled;
  OsselLangInterface& service = *styled.service;
  const size_t diagnosticMarks = styled.editor.indicators.size();
  if (clearMarks) styled.editor.indicators.clear();
  const int32_t size = static_cast<int32_t>(Source().size());
  int32_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(service.GetVariableAtPos(position));
    position = (position + 7919) % size;  // a prime stride over the text
  }
  state.counters["indicators"] = static_cast<double>(clearMarks ? 0 : diagnosticMarks);
  state.counters["goal_ns"] = 2000;
  state.SetLabel("goal: <= 2 us per GetVariableAtPos");
}

void BM_HoverLookup(benchmark::State& state) { HoverLookup(state, false); }
void BM_HoverLookupWithoutDiagnosticMarks(benchmark::State& state) { HoverLookup(state, true); }

}  // namespace

BENCHMARK(BM_LangServiceRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FrontEndRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_HoverLookup)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HoverLookupWithoutDiagnosticMarks)->Unit(benchmark::kNanosecond);
