// A script command's Lua entry against a plain native function, 10^6 calls
// from a Lua loop per run:
//   CommandEntryRatio  for i = 1, 1e6 do getTime() end through the command's
//                      entry (command object, syntax look-up, parse, run,
//                      CommandResult)  vs  the same loop over a plain
//                      lua_CFunction that reads the same stopwatch and
//                      pushes the number
// Goal: <= 1.2, and no heap allocation per call (allocs_per_call, counted by
// this program's operator new over the engine's runs).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "bench/BenchRatio.h"
#include "commands/CommandServices.h"
#include "commands/cmds/ObjectCommands.h"
#include "commands/framework/ScriptStart.h"
#include "database/PellucineGame.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"

namespace {

std::atomic<int64_t> gAllocations{0};

constexpr const char* kEntryLoop = "for i = 1, 1e6 do getTime() end";
constexpr const char* kPlainLoop = "for i = 1, 1e6 do plainTime() end";

int PlainTime(lua_State* L) {
  std::optional<TStopwatch>& stopwatch = TProcessWide<TCommandClock>::Instance().stopwatch;
  if (!stopwatch) stopwatch.emplace();
  lua_pushinteger(L, static_cast<int32_t>(stopwatch->ElapsedMs()));
  return 1;
}

// The script host as the player starts it, the two loops compiled once.
struct TWorld {
  TWorld() {
    TServices services = GetServices();
    AddLuaHostServices(services);
    AddScriptCommandServices(services);
    InstallServices(services);
    game.CreateGameObject();
    RegisterScriptCommands(&game, u"", u"");
    L = GetLuaState();
    lua_register(L, "plainTime", PlainTime);
    entryLoop = Compile(kEntryLoop);
    plainLoop = Compile(kPlainLoop);
  }
  int Compile(const char* code) {
    if (luaL_loadstring(L, code) != LUA_OK) std::abort();
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void Run(int loop) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) std::abort();
  }
  TPellucineGame game;
  lua_State* L = nullptr;
  int entryLoop = LUA_NOREF;
  int plainLoop = LUA_NOREF;
  int64_t engineAllocations = 0;
  int64_t engineRuns = 0;
};

TWorld& World() {
  static TWorld world;
  return world;
}

// Neither side is inlined, so that a profiler (callgrind --toggle-collect)
// finds each.
struct TEntryCalls {
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    const int64_t before = gAllocations.load(std::memory_order_relaxed);
    w.Run(w.entryLoop);
    w.engineAllocations += gAllocations.load(std::memory_order_relaxed) - before;
    ++w.engineRuns;
  }
};

struct TPlainCalls {
  [[gnu::noinline]] void operator()() { World().Run(World().plainLoop); }
};

void BM_CommandEntryRatio(benchmark::State& state) {
  World().engineAllocations = 0;
  World().engineRuns = 0;
  BM_RatioAlternating<TEntryCalls, TPlainCalls>(state, 1.2);
  const TWorld& w = World();
  state.counters["allocs_per_call"] =
      w.engineRuns > 0 ? static_cast<double>(w.engineAllocations) / (static_cast<double>(w.engineRuns) * 1e6) : 0;
}

}  // namespace

BENCHMARK(BM_CommandEntryRatio)->Name("CommandEntryRatio")->Unit(benchmark::kMillisecond);

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc; GCC does not see
// that and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
