// Scripts reading game data through object values, against plain natives
// that do the least the same read needs (luaL_checkudata, then the same
// handle call, then the push), each run as 10^6 reads in one Lua loop:
//   FieldReadRatio   o.ValueInt            vs f(o, PValueInt)
//   MethodReadRatio  o:getInt(PValueInt)   vs f(o, PValueInt)
//   CachedLinksRatio o:getLinks(PSceneObjects) of a kept 200-entry list vs
//                    g(o) (luaL_checkudata + lua_rawgeti of the same table)
// Goal: each ratio <= 1.2.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "bench/BenchRatio.h"
#include "bench/LuaBench.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

constexpr int kReads = 1000000;

int gKeptList = LUA_NOREF;

int PlainGetInt(lua_State* L) {
  auto* handle = static_cast<TPelObjRef*>(luaL_checkudata(L, 1, kObjectMetatableName));
  lua_pushinteger(L, handle->GetInt(static_cast<int32_t>(lua_tointeger(L, 2))));
  return 1;
}

int PlainKeptList(lua_State* L) {
  luaL_checkudata(L, 1, kObjectMetatableName);
  lua_rawgeti(L, LUA_REGISTRYINDEX, gKeptList);
  return 1;
}

// One game and one Lua state for every run: a value with an int field and a
// scene listing 200 objects, whose list table is kept by a first getLinks.
struct TWorld {
  TWorld() {
    L = StartBenchLuaState(game);
    TPelObjRef value = game.CreateObject(eValues, TPelObjRef(), -1, false);
    value.SetInt(fid::ValueInt, 7, ENotifyMode::Never);
    scene = game.CreateObject(eScenes, game.GetGame(), fid::GameSceneLinks, false);
    for (int i = 0; i < 200; ++i)
      game.CreateObject(eObjects, scene, fid::SceneObjects, false).SetName(u"o" + std::u16string(1, u'a' + i % 26));
    PushObjectUserdata(L, value);
    lua_setglobal(L, "o");
    PushObjectUserdata(L, scene);
    lua_setglobal(L, "scene");
    lua_register(L, "plainGetInt", PlainGetInt);
    lua_register(L, "plainKeptList", PlainKeptList);
    luaL_dostring(L, "kept = scene:getLinks(PSceneObjects)");
    lua_getglobal(L, "kept");
    gKeptList = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // A function of the loop body, kept in the registry.
  int Loop(const std::string& body) {
    const std::string code =
        "local o, scene, plainGetInt, plainKeptList, P, PL = o, scene, plainGetInt, plainKeptList, "
        "PValueInt, PSceneObjects return function() local s = 0 for i = 1, " +
        std::to_string(kReads) + " do " + body + " end return s end";
    if (luaL_dostring(L, code.c_str()) != LUA_OK) return LUA_NOREF;
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void Run(int loop) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) std::abort();
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  TPellucineGame game;
  TPelObjRef scene;
  lua_State* L = nullptr;
};

TWorld& World() {
  static TWorld world;
  return world;
}

template <const char* Body>
struct TLoop {
  TLoop() : loop(World().Loop(Body)) {}
  [[gnu::noinline]] void operator()() { World().Run(loop); }
  int loop;
};

constexpr char kField[] = "s = s + o.ValueInt";
constexpr char kMethod[] = "s = s + o:getInt(P)";
constexpr char kPlain[] = "s = s + plainGetInt(o, P)";
constexpr char kLinks[] = "if scene:getLinks(PL) then s = s + 1 end";
constexpr char kPlainLinks[] = "if plainKeptList(scene, PL) then s = s + 1 end";

}  // namespace

PEL_BENCH_RATIO(FieldReadRatio, 1.2, TLoop<kField>, TLoop<kPlain>)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(MethodReadRatio, 1.2, TLoop<kMethod>, TLoop<kPlain>)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(CachedLinksRatio, 1.2, TLoop<kLinks>, TLoop<kPlainLinks>)->Unit(benchmark::kMillisecond);
