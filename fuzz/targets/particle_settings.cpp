// The particle settings of scene and object particle containers (game data):
// the text is parsed as a table of values, never run, and made into a
// particle system through particleSystem:new, which is then updated twice.
// Pictures come from a loader that makes small squares of the path's length,
// so that atlases are packed without files. Nothing may crash, hang, leak,
// allocate without bound or leave the Lua stack unbalanced.
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ProcessWide.h"
#include "foundation/SpriteLuaText.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LuaTarget.h"
#include "lua/system/ParticleLibrary.h"
#include "media/particles/Particles.h"

namespace {

class TSquarePictures final : public TParticleImageLoader {
 public:
  bool LoadPixels(const std::u16string& path, TParticlePixels& pixels) override {
    if (path.size() % 5 == 0) return false;  // some pictures do not load
    pixels.width = static_cast<int32_t>(path.size() % 64) + 1;
    pixels.height = static_cast<int32_t>(path.size() * 7 % 48) + 1;
    pixels.rgba.assign(static_cast<size_t>(pixels.width) * pixels.height * 4, 200);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16384) return 0;
  fuzz::StartLuaState();
  static TSquarePictures pictures;
  if (!TProcessWide<TParticleImageLoader>::Get()) TProcessWide<TParticleImageLoader>::Install(&pictures);
  lua_State* L = GetLuaState();
  fuzz::Check(L != nullptr, "the Lua state is there");
  TLuaTextValue settings;
  size_t offset = 0;
  if (!ParseLuaTableText(std::string(fuzz::Bytes(data, size)), {}, settings, offset)) return 0;
  const int top = lua_gettop(L);
  std::unique_ptr<TParticles> system(NewParticleSystemFromSettings(settings));
  fuzz::Check(lua_gettop(L) == top, "the stack is as it was");
  if (system) {
    system->Update();
    system->Update();
    fuzz::Check(system->aliveCount <= kMaxLiveParticles, "the live particles stay within their bound");
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
