// The frame's Lua draw functions and the renderer's quad draw callback
// against the same Lua run through the plain Lua C API:
//   DrawFunctionsRatio  50 draw functions ("f1()" ... "f50()") in layer 0 run
//                       by the frame paint's RunDrawHooks for 600 frames  vs
//                       the same 50 functions compiled once and run with
//                       lua_pcall, 600 times
//   QuadCallbackRatio   1,000 textured quads through the Lua host's quad
//                       callback  vs  lua_getglobal, a reused table of 16
//                       numbers filled, two integers, lua_pcall
// Goal: <= 1.2 each; no allocation per frame or quad.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/LuaBench.h"
#include "database/PellucineGame.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "game/FramePaint.h"
#include "lua/LuaHostServices.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaState.h"

namespace {

constexpr int kFunctions = 50;
constexpr int kFrames = 600;
constexpr int kQuads = 1000;

struct TWorld {
  TWorld() {
    L = StartBenchLuaState(game);
    OpenGraphicsLibrary(L);
    std::string source = "count = 0 function quad(v, w, h) count = count + v[1] + w end ";
    for (int i = 1; i <= kFunctions; ++i) source += "function f" + std::to_string(i) + "() count = count + 1 end ";
    if (luaL_dostring(L, source.c_str()) != LUA_OK) std::abort();
    for (int i = 1; i <= kFunctions; ++i) {
      const std::string code = "f" + std::to_string(i) + "()";
      AddDrawFunc(0, code);
      if (luaL_loadstring(L, code.c_str()) != LUA_OK) std::abort();
      compiled.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_createtable(L, 16, 0);
    table = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  TPellucineGame game;
  lua_State* L = nullptr;
  std::vector<int> compiled;
  int table = LUA_NOREF;
};

TWorld& World() {
  static TWorld world;
  return world;
}

struct TDrawHooksRun {
  [[gnu::noinline]] void operator()() {
    World();
    for (int frame = 0; frame < kFrames; ++frame) RunDrawHooks(0);
  }
};

struct TPlainChunks {
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    for (int frame = 0; frame < kFrames; ++frame) {
      for (int reference : w.compiled) {
        lua_rawgeti(w.L, LUA_REGISTRYINDEX, reference);
        if (lua_pcall(w.L, 0, 0, 0) != LUA_OK) std::abort();
      }
    }
  }
};

float gQuad[16] = {0, 0, 0, 0, 32, 0, 1, 0, 32, 32, 1, 1, 0, 32, 0, 1};

struct TQuadCallbacks {
  [[gnu::noinline]] void operator()() {
    World();
    for (int i = 0; i < kQuads; ++i) RunShaderDrawCallback("quad", gQuad, 32, 32, nullptr);
  }
};

struct TPlainQuads {
  [[gnu::noinline]] void operator()() {
    TWorld& w = World();
    lua_State* L = w.L;
    for (int i = 0; i < kQuads; ++i) {
      lua_getglobal(L, "quad");
      lua_rawgeti(L, LUA_REGISTRYINDEX, w.table);
      for (int k = 0; k < 16; ++k) {
        lua_pushnumber(L, gQuad[k]);
        lua_rawseti(L, -2, k + 1);
      }
      lua_pushinteger(L, 1);
      lua_pushinteger(L, 1);
      if (lua_pcall(L, 3, 0, 0) != LUA_OK) std::abort();
    }
  }
};

}  // namespace

PEL_BENCH_RATIO(DrawFunctionsRatio, 1.2, TDrawHooksRun, TPlainChunks)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(QuadCallbackRatio, 1.2, TQuadCallbacks, TPlainQuads)->Unit(benchmark::kMillisecond);
