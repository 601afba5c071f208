// Shared by the benchmarks that compare an engine routine with a reference
// (a library call or a plain struct member): both run in the same iteration so
// the ratio is taken under the same machine load.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Runs Work once per iteration.
template <typename Work>
void BM_Single(benchmark::State& state) {
  Work work;
  for (auto _ : state) work();
}

// Runs Engine and Reference back to back in every iteration and reports their
// average times and the ratio engine/reference (below 1: the engine is faster).
template <typename Engine, typename Reference>
void BM_Ratio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Engine engine;
  Reference reference;
  double engineNs = 0;
  double referenceNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    engine();
    const auto t1 = Clock::now();
    reference();
    const auto t2 = Clock::now();
    engineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    referenceNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["engine_ns"] = benchmark::Counter(engineNs, benchmark::Counter::kAvgIterations);
  state.counters["reference_ns"] = benchmark::Counter(referenceNs, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = referenceNs > 0 ? engineNs / referenceNs : 0;
}

// As BM_Ratio, but the two swap places every iteration so neither always
// runs on a cache the other warmed; `goal` is printed beside the ratio.
template <typename Engine, typename Reference>
void BM_RatioAlternating(benchmark::State& state, double goal) {
  using Clock = std::chrono::steady_clock;
  Engine engine;
  Reference reference;
  double engineNs = 0;
  double referenceNs = 0;
  bool engineFirst = true;
  auto timed = [](auto& work, double& total) {
    const auto t0 = Clock::now();
    work();
    total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    if (engineFirst) {
      timed(engine, engineNs);
      timed(reference, referenceNs);
    } else {
      timed(reference, referenceNs);
      timed(engine, engineNs);
    }
    engineFirst = !engineFirst;
  }
  state.counters["engine_ns"] = benchmark::Counter(engineNs, benchmark::Counter::kAvgIterations);
  state.counters["reference_ns"] = benchmark::Counter(referenceNs, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = referenceNs > 0 ? engineNs / referenceNs : 0;
  state.counters["goal"] = goal;
}
