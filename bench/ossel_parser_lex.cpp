// Lexes the generated 20,000-line Ossel source and reports tokens per second,
// beside `luac5.3 -p` checking a Lua file of as many lines (lexing and
// parsing, plus the process start) in the same iterations. Goal: ratio
// below 10. The lexer's semantic predicates (regular-expression context,
// string kind) keep the runtime from caching those paths in its DFA, so
// string text and '/' run through the ATN interpreter every time.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "OsselSources.h"
#include "ossel/parser/OsselSource.h"

namespace {

const std::string& Source() {
  static const std::string source = bench::GenerateOsselSource();
  return source;
}

struct TLex {
  size_t tokens = 0;
  void operator()() {
    TOsselLexing lexing;
    if (!lexing.Lex(Source())) std::abort();
    tokens = lexing.Tokens().size();
    benchmark::DoNotOptimize(tokens);
  }
};

void BM_LexRatio(benchmark::State& state) {
  TLex lex;
  bench::TLuacCheck luac;
  const double engineNs = bench::AlternateWithReference(state, lex, luac);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["tokens_per_s"] = engineNs > 0 ? lex.tokens * iterations * 1e9 / engineNs : 0;
  state.counters["goal"] = 10;
  state.SetLabel("goal: ratio <= 10 (lexing vs luac -p of as many lines)");
}

}  // namespace

BENCHMARK(BM_LexRatio)->Unit(benchmark::kMillisecond)->Iterations(6);
