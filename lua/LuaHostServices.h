// What the Lua scripting host puts into the services record
// (foundation/Services.h): the host itself in the `luaHost` slot (the script
// start and shutdown, the Lua stack; scene/services/LuaHostService.h) and the
// data objects' release of their script reference in the script hooks.
//
// The host owns the one Lua state of the process (lua/host/LuaState.h);
// RegisterScriptCommands starts it over the game database with the per-user
// configuration directory as `localAppDir` and the data directory as
// `localResourcesDir`, then runs the registrations of the script layers
// (lua/host/LuaStartHooks.h); ShutdownScriptCommands releases the commands
// and closes the state. The runners and callers of the seam are those of
// lua/host/LuaRunners.h, each leaving the Lua stack as it found it (but
// RunLuaStringKeepResult, whose one result PopBooleanResult or
// TakeParticlesFromStack takes). The particle containers' systems come from
// lua/system/ParticleLibrary.h.
//
// Main thread only.
#pragma once

struct TServices;

void AddLuaHostServices(TServices& services);
