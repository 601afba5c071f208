// Shared by the fuzz targets of the Lua host: the one Lua state over a small
// game, started once per process as the player starts it (the object types
// registered, the data objects' release of their script references), and
// closed at exit after the game's objects let go of their values.
#pragma once

#include <cstdlib>

#include "database/PellucineGame.h"
#include "foundation/Services.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"

namespace fuzz {

// The game whose objects the state's scripts see (a Game object, no more).
inline TPellucineGame& StartLuaState() {
  // The host's process-wide records first, and the state's closing: both
  // outlive the game, whose objects let go of their values when it goes.
  static const bool early = [] {
    (void)GetLuaState();
    ReleaseObjectListRefs(TLink(), -1);
    ForgetLuaTypeMetatables();
    std::atexit(CloseLuaState);
    return true;
  }();
  (void)early;
  static TPellucineGame game;
  static const bool started = [] {
    TServices services = GetServices();
    services.scriptHooks.releaseObjectLuaRef = ReleaseObjectLuaHandle;
    services.scriptHooks.releaseObjectLuaRefs = ReleaseObjectListRefs;
    InstallServices(services);
    game.CreateGameObject();
    FillLuaTypeRegistrations(LuaStartHooks());
    InitLuaState(&game, u"", u"");
    return true;
  }();
  (void)started;
  return game;
}

}  // namespace fuzz
