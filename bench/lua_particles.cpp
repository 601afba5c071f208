// Particle systems driven from Lua against the same systems driven from C++:
//   ParticleUpdateDrawRatio  `systems[i]:updateDraw()` for 10 systems of
//                            1,000 live particles, from one Lua function  vs
//                            TParticles::Update and TParticles::Draw of the
//                            same 10 systems called directly
// Both draw through a recording back end (no device: the vertex building
// and the buffer uploads are what a frame costs here). Goal: <= 1.2.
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
#include "lua/LuaHostServices.h"
#include "lua/host/LuaState.h"
#include "lua/system/ParticleLibrary.h"
#include "media/particles/Particles.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

constexpr int kSystems = 10;
constexpr int kParticles = 1000;

// Every particle picture is one 8 x 8 white square.
class TSquarePictures final : public TParticleImageLoader {
 public:
  bool LoadPixels(const std::u16string&, TParticlePixels& pixels) override {
    pixels.width = pixels.height = 8;
    pixels.rgba.assign(8 * 8 * 4, 255);
    return true;
  }
};

// Long-lived particles that move, turn, grow and fade: all 1,000 are born in
// the warm-up and live through the run.
const char* const kSetup = R"(
systems = {}
for i = 1, 10 do
  systems[i] = particleSystem:new{
    creationRate = 1000, maximum = 1000, warmup = 1, images = {'smoke.png'},
    emitter = {emitterType = 'circle', center = {100 + 50 * i, 300}, radius = 40, duration = 2,
               life = {0, 1000000}, numberOfEmitted = {0, 100000}, velocity = {0, 0.5, 0, 2},
               emissionDirection = {0, 0, 0, 6.28}, size = {0, 4, 0, 12}, visibility = {0, 0.5, 0, 1},
               spin = {0, 0.01, 0, 0.05}, weight = {0, 0.1, 0, 0.2},
               velocityOverLife = {0, 1, 0.5, 0.5, 1, 0}, sizeOverLife = {0, 1, 1, 0.2},
               visibilityOverLife = {0, 0, 0.1, 1, 1, 0}, spinOverLife = {0, 1}, weightOverLife = {0, 1}}}
end
function frame()
  for i = 1, 10 do systems[i]:updateDraw() end
end
)";

struct TWorld {
  TWorld() {
    L = StartBenchLuaState(game);
    if (!renderer.ok || luaL_dostring(L, kSetup) != LUA_OK) std::abort();
    lua_getglobal(L, "systems");
    for (int i = 1; i <= kSystems; ++i) {
      lua_rawgeti(L, -1, i);
      systems.push_back(ToParticles(L, -1));
      lua_pop(L, 1);
      if (!systems.back() || systems.back()->aliveCount != kParticles) std::abort();
    }
    lua_pop(L, 1);
    lua_getglobal(L, "frame");
    frame = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  TPellucineGame game;
  TSquarePictures pictures;
  TProcessWideScope<TParticleImageLoader> loader{static_cast<TParticleImageLoader*>(&pictures)};
  TRecordingBackendScope backend;
  TInstalledRenderer renderer{TSize(1280, 720)};
  lua_State* L = nullptr;
  std::vector<TParticles*> systems;
  int frame = LUA_NOREF;
};

TWorld& World() {
  static TWorld world;
  return world;
}

struct TLuaUpdateDraw {
  void operator()() {
    TWorld& w = World();
    lua_rawgeti(w.L, LUA_REGISTRYINDEX, w.frame);
    if (lua_pcall(w.L, 0, 0, 0) != LUA_OK) std::abort();
    w.backend->ClearCalls();
  }
};

struct TDirectUpdateDraw {
  void operator()() {
    TWorld& w = World();
    for (TParticles* system : w.systems) {
      system->Update();
      system->Draw(TMatrix3(), 1.0f);
    }
    w.backend->ClearCalls();
  }
};

}  // namespace

PEL_BENCH_RATIO(ParticleUpdateDrawRatio, 1.2, TLuaUpdateDraw, TDirectUpdateDraw)->Unit(benchmark::kMicrosecond);
