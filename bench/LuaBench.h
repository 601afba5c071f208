#pragma once
// The Lua state of a Lua benchmark, made as the player makes it: the Lua
// host's services over the process's, the game object, then the state.

#include "database/PellucineGame.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaState.h"

struct lua_State;

inline lua_State* StartBenchLuaState(TPellucineGame& game) {
  TServices services = GetServices();
  AddLuaHostServices(services);
  InstallServices(services);
  game.CreateGameObject();
  InitLuaState(&game, u"", u"");
  return GetLuaState();
}
