// What the script commands put into the services record
// (foundation/Services.h): the object-path resolver in the `scriptCommands`
// slot (scene/services/ScriptCommandService.h), and the command layer's
// steps of the script start (lua/host/LuaStartHooks.h): getObject and
// getTime among the Lua state's set-up, the library modules and the other
// commands after it (commands/framework/ScriptStart.h), and the release of
// commands and syntaxes at shutdown, before the state closes.
//
// Main thread only.
#pragma once

struct TServices;
struct TLuaStartHooks;

void AddScriptCommandServices(TServices& services);
// The command layer's start hooks alone (tests, benchmarks).
void FillCommandStartHooks(TLuaStartHooks& hooks);
