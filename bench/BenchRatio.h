// Shared by the benchmarks that compare an engine routine with a reference
// (a library call or a plain struct member): both run in the same iteration so
// the ratio is taken under the same machine load.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <type_traits>

// Runs Work once per iteration.
template <typename Work>
void BM_Single(benchmark::State& state) {
  Work work;
  for (auto _ : state) work();
}

// The calling thread's CPU time, for work that waits on other threads (a
// GPU driver's) whose time should not count.
struct TThreadCpuClock {
  using rep = int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<TThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
  }
};

// Runs Engine and Reference in every iteration, swapping their order each
// time so that neither always runs on a cache the other warmed, and reports
// their average times and the ratio engine/reference (below 1: the engine is
// faster); `goal` is printed beside the ratio (0: none given), and
// `engineBudgetNs`, the engine's own time goal, beside engine_ns (as
// goal_engine_ns; 0: none).
//   PEL_BENCH_RATIO(XmlLoadRatio, 1.5, LoadProject, ParseOnly)->Unit(benchmark::kMillisecond);
// A work type that takes the state is made from it (to read its arguments).
// Clock TThreadCpuClock times the calling thread's CPU instead of wall time.
template <typename Engine, typename Reference, typename Clock = std::chrono::steady_clock>
void BM_RatioAlternating(benchmark::State& state, double goal, double engineBudgetNs = 0) {
  auto make = [&state](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_constructible_v<T, benchmark::State&>)
      return T(state);
    else
      return T();
  };
  auto engine = make(std::type_identity<Engine>{});
  auto reference = make(std::type_identity<Reference>{});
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
  if (goal > 0) state.counters["goal"] = goal;
  if (engineBudgetNs > 0) state.counters["goal_engine_ns"] = engineBudgetNs;
}

// BM_RatioAlternating without a goal.
template <typename Engine, typename Reference>
void BM_Ratio(benchmark::State& state) {
  BM_RatioAlternating<Engine, Reference>(state, 0);
}

// Registers BM_RatioAlternating<Engine, Reference> under `name` with `goal`;
// the result takes the usual ->Arg(...), ->Unit(...) settings.
#define PEL_BENCH_RATIO(name, goal, ...)                                              \
  static benchmark::internal::Benchmark* BENCHMARK_PRIVATE_NAME(name) =               \
      benchmark::RegisterBenchmark(#name, [](benchmark::State& state) {               \
        BM_RatioAlternating<__VA_ARGS__>(state, goal);                                \
      })

// PEL_BENCH_RATIO with the engine's time goal a run (ns) beside the ratio's.
#define PEL_BENCH_RATIO_BUDGET(name, goal, budgetNs, ...)                             \
  static benchmark::internal::Benchmark* BENCHMARK_PRIVATE_NAME(name) =               \
      benchmark::RegisterBenchmark(#name, [](benchmark::State& state) {               \
        BM_RatioAlternating<__VA_ARGS__>(state, goal, budgetNs);                      \
      })
