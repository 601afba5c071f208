// The scripts' globals into a savegame's ScriptVariables objects and back:
// 10,000 globals (numbers, strings and tables of three entries), saved with
// SaveLuaState and restored with RestoreLuaState, each against the least a
// save needs: a plain walk of the same globals with the Lua C API (lua_next,
// lua_tolstring) that writes the same texts into a vector, plus as many
// CreateObject calls of the ScriptVariables table, timed alone:
//   SaveLuaStateRatio     SaveLuaState    vs walk + creations
//   RestoreLuaStateRatio  RestoreLuaState vs walk + creations
// Goal: each <= 1.2.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/LuaBench.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaState.h"
#include "lua/objects/LuaSavegame.h"

namespace {

constexpr int kGlobals = 10000;

// 10,000 globals: a third numbers, a third strings, a third tables of a
// number, a string and a nested table of one number (5 objects each).
constexpr char kScript[] =
    "for i = 1, 3334 do _G['n' .. i] = i * 0.5 end "
    "for i = 1, 3333 do _G['s' .. i] = 'text ' .. i end "
    "for i = 1, 3333 do _G['t' .. i] = {i, 'entry', inner = {x = i}} end";

struct TWorld {
  TWorld() {
    L = StartBenchLuaState(game);
    if (luaL_dostring(L, kScript) != LUA_OK) std::abort();
    SaveLuaState(game);
    objects = game.GetObjectCount(eScriptVariables);
  }
  ~TWorld() { CloseLuaState(); }
  TPellucineGame game;
  TPellucineGame scratch;
  lua_State* L = nullptr;
  int32_t objects = 0;
};

TWorld& World() {
  static TWorld world;
  return world;
}

// The texts a save writes, by a plain walk: key and value of every entry,
// tables entered (they are no built-in names' tables: those are skipped by
// name, as the save skips them).
void Walk(lua_State* L, int table, bool globals, std::vector<std::string>& texts) {
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    lua_pushvalue(L, -2);
    size_t length = 0;
    const char* key = lua_tolstring(L, -1, &length);
    std::string text(key ? key : "", key ? length : 0);
    lua_pop(L, 1);
    if (!globals || !IsBuiltinGlobal(FromUtf8(text))) {
      texts.push_back(std::move(text));
      if (lua_type(L, -1) == LUA_TTABLE) {
        Walk(L, lua_gettop(L), false, texts);
      } else if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING) {
        lua_pushvalue(L, -1);
        const char* value = lua_tolstring(L, -1, &length);
        texts.emplace_back(value, length);
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
}

struct TPlainSave {
  TPlainSave() { World(); }
  // Not inlined, so that a profiler (callgrind --toggle-collect) finds each side.
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(w.objects) * 2);
    lua_rawgeti(w.L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    Walk(w.L, lua_gettop(w.L), true, texts);
    lua_pop(w.L, 1);
    benchmark::DoNotOptimize(texts.data());
    // As many objects as the save makes, in a database of their own (the
    // game's keep the saved state the restore reads), emptied afterwards as
    // the save empties its table first.
    TTable* table = w.scratch.GetTableByIndex(eScriptVariables);
    for (int32_t i = 0; i < w.objects; ++i) {
      benchmark::DoNotOptimize(w.scratch.CreateObject(eScriptVariables, TPelObjRef(), -1, false).Get());
    }
    table->ResetIfSavegameTable();
  }
};

struct TSave {
  TSave() { World(); }
  [[gnu::noinline]] void operator()() { SaveLuaState(World().game); }
};

struct TRestore {
  TRestore() { World(); }
  [[gnu::noinline]] void operator()() { RestoreLuaState(World().game); }
};

}  // namespace

PEL_BENCH_RATIO(SaveLuaStateRatio, 1.2, TSave, TPlainSave)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(RestoreLuaStateRatio, 1.2, TRestore, TPlainSave)->Unit(benchmark::kMillisecond);
