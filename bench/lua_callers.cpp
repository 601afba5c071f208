// The light-map hook's call shape through the typed caller against the same
// call written with the plain Lua C API, 10^4 calls per run:
//   HookCallRatio  CallLuaFunction("lightHook", {object, 3 floats}, 3 float
//                  results)  vs  lua_getglobal, the same pushes, lua_pcall,
//                  three lua_tonumberx
// Goal: <= 1.2.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>

#include "bench/BenchRatio.h"
#include "bench/LuaBench.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaRunners.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/ArgVariant.h"

namespace {

constexpr int kCalls = 10000;

// One game and one Lua state for every run, the hook defined, the object a
// Values object.
struct TWorld {
  TWorld() {
    L = StartBenchLuaState(game);
    object = game.CreateObject(eValues, TPelObjRef(), -1, false);
    if (luaL_dostring(L, "function lightHook(o, r, g, b) return r * 0.5, g * 0.5, b * 0.5 end") != LUA_OK) std::abort();
    arguments[0].SetObjectPtr(object);
  }
  TPellucineGame game;
  TPelObjRef object;
  lua_State* L = nullptr;
  TArgVariant arguments[4];
  TArgVariant results[3];
};

TWorld& World() {
  static TWorld world;
  return world;
}

// The world is made when the work is, before anything is timed.
struct TTypedCall {
  TTypedCall() { World(); }
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      w.arguments[1].SetFloat(0.25 + i % 7);
      w.arguments[2].SetFloat(0.5);
      w.arguments[3].SetFloat(0.75);
      for (TArgVariant& result : w.results) result.Reset(TArgVariant::kFloat);
      if (!CallLuaFunction("lightHook", w.arguments, w.results)) std::abort();
      sum += w.results[0].GetFloat() + w.results[1].GetFloat() + w.results[2].GetFloat();
    }
    benchmark::DoNotOptimize(sum);
  }
};

struct TPlainCall {
  TPlainCall() { World(); }
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    lua_State* L = w.L;
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      lua_getglobal(L, "lightHook");
      PushPellucineObject(w.object);
      lua_pushnumber(L, 0.25 + i % 7);
      lua_pushnumber(L, 0.5);
      lua_pushnumber(L, 0.75);
      if (lua_pcall(L, 4, 3, 0) != LUA_OK) std::abort();
      sum += lua_tonumberx(L, -3, nullptr) + lua_tonumberx(L, -2, nullptr) + lua_tonumberx(L, -1, nullptr);
      lua_pop(L, 3);
    }
    benchmark::DoNotOptimize(sum);
  }
};

}  // namespace

PEL_BENCH_RATIO(HookCallRatio, 1.2, TTypedCall, TPlainCall)->Unit(benchmark::kMillisecond);
