// What the script commands put into the services record
// (foundation/Services.h): the object-path resolver in the `scriptCommands`
// slot (scene/services/ScriptCommandService.h), and the script start's
// registration step that hands the resolver the database the Lua state was
// started over (lua/host/LuaStartHooks.h), with its release at shutdown.
//
// Main thread only.
#pragma once

struct TServices;

void AddScriptCommandServices(TServices& services);
