// The scripts' particle systems: the global `particleSystem` and the
// userdata "Pellucine.TParticles" that its `new` makes from a description
// table (media/particles/Particles.h does the simulation and drawing).
//
//   smoke = particleSystem:new{creationRate = 5, maximum = 60, warmup = 30,
//                              images = {'pelpath:gfx/smoke.png'},
//                              emitter = {emitterType = 'point', center = {570, 150}, ...}}
//   smoke.center = {600, 150}   -- parameters by assignment; never read back
//   smoke:updateDraw(0.8)       -- in a draw function
//
// A userdata either owns its system (made by `new`; its `__gc` deletes it)
// or borrows one that a scene object's particle component owns (made by
// `getParticles`; its `__gc` only forgets it, and the component clears the
// pointer when it goes first). A pointer cleared because the engine took the
// system over, or because its owner went, leaves a dead value on which every
// method does nothing.
//
// The engine makes the particle systems of scenes and objects from the
// parsed settings text of their containers (NewParticleSystemFromSettings):
// the text is data read by a literal-only parser, never run as code, and
// goes through the same `new`.
//
// Main thread, on the global Lua state.
#pragma once

#include <string_view>

struct lua_State;
class TParticles;
struct TLuaTextValue;

inline constexpr const char* kParticlesMetatableName = "Pellucine.TParticles";

// The metatable and the global `particleSystem` (an empty table with it);
// a start-up step of the Lua state.
void OpenParticleLibrary(lua_State* L);

// Applies one named parameter whose value stands at `index` (see the table
// in ParticleLibrary.cpp); an unknown one logs "no field %s in particle
// system".
void SetParticleParameter(lua_State* L, TParticles& system, std::string_view name, int index);

// A new userdata for the system: owning it, or borrowing it from the
// particle component that owns it.
void PushParticlesUserdata(lua_State* L, TParticles* system, bool borrowed);
// The system an owning "Pellucine.TParticles" at `index` holds, now the
// caller's (the userdata's pointer cleared); null for any other value, a
// dead one or a borrowed one (its system is not the userdata's to give).
TParticles* TakeParticlesUserdata(lua_State* L, int index);
// The system a "Pellucine.TParticles" at `index` holds (owned or
// borrowed), left where it is; null for any other value or a dead one.
TParticles* ToParticles(lua_State* L, int index);
// Clears the pointer of a borrowing "Pellucine.TParticles" at `index` (its
// owner goes); nothing for any other value, an owning one included.
void ClearBorrowedParticles(lua_State* L, int index);

// A new system (the caller's) from a container's parsed settings, as
// `particleSystem:new(settings)` makes it; null without a Lua state or when
// `new` failed (logged).
TParticles* NewParticleSystemFromSettings(const TLuaTextValue& settings);
