// A script's "mainLoop" handler as the game control calls it each frame:
// the handler reads and writes a field of 1,000 objects through their object
// values (o.ValueInt = o.ValueInt + 1), called by the game control's own
// frame (TGameControl::MainLoop of a game with nothing else in it), against
// the same Lua loop over the same objects through plain natives that do the
// least the same read and write need (luaL_checkudata, the handle's getter
// or setter), run with a bare lua_pcall:
//   MainLoopHandlerRatio  the game control's frame vs lua_pcall(plainFrame)
// Goal: <= 1.2.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <memory>

#include "bench/BenchRatio.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "game/GameControl.h"
#include "game/services/AppServices.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

constexpr int kObjects = 1000;

int PlainGetInt(lua_State* L) {
  auto* handle = static_cast<TPelObjRef*>(luaL_checkudata(L, 1, kObjectMetatableName));
  lua_pushinteger(L, handle->GetInt(static_cast<int32_t>(lua_tointeger(L, 2))));
  return 1;
}

int PlainSetInt(lua_State* L) {
  auto* handle = static_cast<TPelObjRef*>(luaL_checkudata(L, 1, kObjectMetatableName));
  handle->SetInt(static_cast<int32_t>(lua_tointeger(L, 2)), static_cast<int32_t>(lua_tointeger(L, 3)),
                 ENotifyMode::IfChanged);
  return 0;
}

constexpr char kScript[] =
    "local P = PValueInt "
    "function frame() for i = 1, #objs do local o = objs[i] o.ValueInt = o.ValueInt + 1 end end "
    "function plainFrame() for i = 1, #objs do local o = objs[i] plainSetInt(o, P, plainGetInt(o, P) + 1) end end";

// One game control over an empty game and its Lua state for every run; the
// game's 1,000 values sit in the global list `objs`.
struct TWorld {
  TWorld() {
    TServices services = GetServices();
    AddAppServices(services);
    AddLuaHostServices(services);  // as the player fills the record
    InstallServices(services);
    control = std::make_unique<THGameControl>();
    TPellucineGame& game = *control->GetGame();
    game.CreateGameObject();
    InitLuaState(&game, u"", u"");
    L = GetLuaState();
    lua_createtable(L, kObjects, 0);
    for (int i = 0; i < kObjects; ++i) {
      TPelObjRef value = game.CreateObject(eValues, TPelObjRef(), -1, false);
      PushObjectUserdata(L, value);
      lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "objs");
    lua_register(L, "plainGetInt", PlainGetInt);
    lua_register(L, "plainSetInt", PlainSetInt);
    if (luaL_dostring(L, kScript) != LUA_OK) std::abort();
    control->RegisterMainLoopHandler("frame");
    control->MainLoop();  // the first frame: its time is the start
  }
  ~TWorld() {
    CloseLuaState();  // the values let go of their objects before the game goes
    control.reset();
  }
  std::unique_ptr<TGameControl> control;
  lua_State* L = nullptr;
};

TWorld& World() {
  static TWorld world;
  return world;
}

struct TControlFrame {
  TControlFrame() { World(); }
  void operator()() { World().control->MainLoop(); }
};

struct TPlainFrame {
  TPlainFrame() { World(); }
  void operator()() {
    lua_State* L = World().L;
    lua_getglobal(L, "plainFrame");
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) std::abort();
  }
};

}  // namespace

PEL_BENCH_RATIO(MainLoopHandlerRatio, 1.2, TControlFrame, TPlainFrame)->Unit(benchmark::kMicrosecond);
