// The shell's view of the installed seams, with the neutral implementation
// (a game without scenes, actions, scripts, sound, 3D models, developer tools
// or renderer) in every empty slot.
#include "game/services/AppServices.h"
#include "foundation/Process.h"
#include "foundation/Services.h"

namespace {
// A picture that never loads: zero size, draws nothing.
class TNeutralPicture final : public TPicture {
 public:
  bool LoadFromFile(const std::u16string&) override { return false; }
  int32_t GetWidth() const override { return 0; }
  int32_t GetHeight() const override { return 0; }
  TPoint GetPosition() const override { return mPosition; }
  // The position is the one thing kept: GetPosition gives back what was set here, even though
  // nothing is drawn.
  void SetPosition(TPoint position) override { mPosition = position; }
  void Draw(double) override {}
  void DrawPart(const TRect&, double) override {}

 private:
  TPoint mPosition;
};

class TNeutralRenderer final : public TRendererService {
 public:
  int32_t UploadFinishedPictures() override { return 0; }
  int32_t GetSpriteCacheSize() override { return 0; }
  void TrimSpriteCache() override {}
  void BeginFrame(bool, int32_t) override {}
  void EndFrame(bool, bool) override {}
  // Not null even here, so a caller can load and draw without a renderer; the caller owns the
  // picture.
  std::unique_ptr<TPicture> CreatePicture() override { return std::make_unique<TNeutralPicture>(); }
  void SetTextureFilters(int32_t, int32_t) override {}
  void PreallocateTextures(int32_t) override {}
  void SetPictureCacheSize(int32_t) override {}
};

// Time runs on even while the clock slot is empty, since this reads the real tick count instead of
// answering 0.
class TSystemClock final : public TFrameClock {
 public:
  uint32_t Ticks() override { return GetTicks(); }
};

// Both arguments must have the same type T, which is why AppServices casts its local renderer and
// clock to their base classes.
template <typename T>
T* OrNeutral(T* given, T* neutral) {
  return given ? given : neutral;
}
}  // namespace

// Built afresh on each call, so a seam installed later shows at the next call; a copy kept by the
// caller goes on pointing at the old entries.
TAppServices AppServices() {
  // Static, because the returned struct carries their addresses out of the function.
  static TNeutralRenderer renderer;
  static TSystemClock clock;
  const TServices& s = GetServices();
  return TAppServices{OrNeutral(TProcessWide<TSceneRuntimeService>::Get(), &NeutralSceneRuntime()),
                      OrNeutral(TProcessWide<TActionService>::Get(), &NeutralActions()),
                      OrNeutral(s.luaHost, &NeutralLuaHost()),
                      OrNeutral(s.sound.Get(), &NeutralSoundInterface()),
                      OrNeutral(s.scriptRuntime, &NeutralScriptRuntime()),
                      OrNeutral(s.modelCache, &NeutralModelCache()),
                      OrNeutral(s.developerTools, &NeutralDeveloperTools()),
                      OrNeutral(s.renderer, static_cast<TRendererService*>(&renderer)),
                      OrNeutral(s.frameClock, static_cast<TFrameClock*>(&clock))};
}
