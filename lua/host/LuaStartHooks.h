// The registration steps of the script start that other parts of the script
// layers fill: InitLuaState calls the four type and command registrations at
// their places among its steps (object and table userdata, then the sprite
// type with its constructor, then the object commands getObject and getTime,
// and, after the message handler, the particle type with its constructor);
// the script start calls `openLibraries` after the state is filled (the
// engine libraries, the library modules and the script commands) and
// `releaseCommands` at shutdown, before the state closes. An empty slot is
// skipped.
//
// The layer that implements a step fills its slot once at start-up, before
// the script start (the command layer from above, through this record).
// Process-wide (TProcessWide); main thread only.
#pragma once

struct lua_State;

using TLuaRegistration = void (*)(lua_State* L);

struct TLuaStartHooks {
  TLuaRegistration objectTypes = nullptr;
  TLuaRegistration spriteType = nullptr;
  TLuaRegistration objectCommands = nullptr;
  TLuaRegistration particleType = nullptr;
  TLuaRegistration openLibraries = nullptr;
  void (*releaseCommands)() = nullptr;
  // The body of the object method `to` (field tweens): the command layer's.
  int (*objectTo)(lua_State* L) = nullptr;
};

TLuaStartHooks& LuaStartHooks();
// Puts the host's own type registrations (object and table values, sprite
// values) into their slots; AddLuaHostServices does it for the player.
void FillLuaTypeRegistrations(TLuaStartHooks& hooks);
