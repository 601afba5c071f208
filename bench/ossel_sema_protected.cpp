// One protected call of an empty compiled function, the price every call
// from the engine into a script pays, against lua_pcall of an empty C
// function through Debian's Lua 5.3 (its C++ build, the one the engine
// uses), and against the plain call through a pointer. Each run makes
// kCallsPerRun calls; engine_ns and reference_ns are per run.
// Goal: ProtectedCallRatio <= 1.0 (no dearer than lua_pcall).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>

#include "bench/BenchRatio.h"
#include "ossel/sema/ScriptTraps.h"

namespace {

constexpr int kCallsPerRun = 1000;

uint64_t EmptyEntry() { return 0; }
int EmptyLuaFunction(lua_State*) { return 0; }

// Read through a volatile pointer so that no call is inlined or folded.
TNoArgsEntry volatile gEntry = EmptyEntry;

struct TProtectedCalls {
  void operator()() {
    uint64_t sum = 0;
    for (int i = 0; i < kCallsPerRun; ++i) sum += ProtectedCallNoArgs(gEntry);
    benchmark::DoNotOptimize(sum);
  }
};

struct TLuaPcalls {
  TLuaPcalls() : state(luaL_newstate()) {}
  ~TLuaPcalls() { lua_close(state); }
  TLuaPcalls(const TLuaPcalls&) = delete;
  TLuaPcalls& operator=(const TLuaPcalls&) = delete;
  void operator()() {
    int failures = 0;
    for (int i = 0; i < kCallsPerRun; ++i) {
      lua_pushcfunction(state, EmptyLuaFunction);
      failures += lua_pcall(state, 0, 0, 0) != LUA_OK;
    }
    benchmark::DoNotOptimize(failures);
  }
  lua_State* state;
};

struct TPlainCalls {
  void operator()() {
    uint64_t sum = 0;
    for (int i = 0; i < kCallsPerRun; ++i) sum += gEntry();
    benchmark::DoNotOptimize(sum);
  }
};

}  // namespace

PEL_BENCH_RATIO(ProtectedCallRatio, 1.0, TProtectedCalls, TLuaPcalls);
// What the protected frame adds to the call itself (no goal).
PEL_BENCH_RATIO(ProtectedOverPlainCallRatio, 0, TProtectedCalls, TPlainCalls);
BENCHMARK_TEMPLATE(BM_Single, TPlainCalls);
