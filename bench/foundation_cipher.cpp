// Password cipher throughput against memcpy of the same buffer. The Ratio
// benchmarks time both in the same iterations and report
// ratio = cipher time / memcpy time (the goal is 2 or less).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/MemoryBuffer.h"

namespace {

struct TBuffers {
  TMemoryBuffer cipher;
  std::vector<uint8_t> source;
  std::vector<uint8_t> target;

  explicit TBuffers(size_t n) : source(n), target(n) {
    for (size_t i = 0; i < n; ++i) source[i] = uint8_t(i * 13 + 1);
    cipher.AppendBytes(source.data(), n);
  }
  void Encipher() {
    uint64_t counter = 3;  // a running stream, not aligned to the key
    cipher.Encipher(u"benchmark password", &counter);
    benchmark::DoNotOptimize(cipher.GetData());
    benchmark::ClobberMemory();
  }
  void Copy() {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
};

void BM_Cipher(benchmark::State& state) {
  TBuffers b(size_t(state.range(0)));
  for (auto _ : state) b.Encipher();
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  TBuffers b(size_t(state.range(0)));
  for (auto _ : state) b.Copy();
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

struct TCipherWork {
  explicit TCipherWork(benchmark::State& state) : buffers(size_t(state.range(0))) {}
  void operator()() { buffers.Encipher(); }
  TBuffers buffers;
};
struct TCopyWork {
  explicit TCopyWork(benchmark::State& state) : buffers(size_t(state.range(0))) {}
  void operator()() { buffers.Copy(); }
  TBuffers buffers;
};

}  // namespace

BENCHMARK(BM_Cipher)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
PEL_BENCH_RATIO(CipherRatio, 2.0, TCipherWork, TCopyWork)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
