// The game control painted on the OpenGL back end under Xvfb (llvmpipe),
// for the shell's GL tests: the player's services with the scene systems'
// runtime and a manual clock, and a renderer seam that hands every frame to
// the real renderer service but, where the frame would be presented, reads
// the back buffer into `frames`. StartGame makes the renderer and a game
// control whose game resolution is the test context's square.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "game/GameControl.h"
#include "game/CharacterList.h"
#include "game/GameInput.h"
#include "game/GameScroll.h"
#include "game/GameTimers.h"
#include "game/InterfaceList.h"
#include "game/SceneControl.h"
#include "game/ScriptEventHandlers.h"
#include "game/GameSceneHost.h"
#include "game/services/RendererService.h"
#include "database/FieldIds.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/AnimationTestSupport.h"

// The player's renderer seam, whose presentation reads the frame instead.
class TPresentReader final : public TRendererService {
 public:
  // With `present`, the frame is presented after it was read.
  explicit TPresentReader(std::function<void()> onPresent, bool present = false)
      : mOnPresent(std::move(onPresent)), mPresent(present) {}
  int32_t UploadFinishedPictures() override { return mService.UploadFinishedPictures(); }
  int32_t GetSpriteCacheSize() override { return mService.GetSpriteCacheSize(); }
  void TrimSpriteCache() override { mService.TrimSpriteCache(); }
  void BeginFrame(bool background, int32_t target) override { mService.BeginFrame(background, target); }
  void EndFrame(bool present, bool composition) override { mService.EndFrame(present, composition); }
  void BeginComposedFrame(bool background) override { mService.BeginComposedFrame(background); }
  std::unique_ptr<TPicture> CreatePicture() override { return mService.CreatePicture(); }
  void SetTextureFilters(int32_t minification, int32_t magnification) override {
    mService.SetTextureFilters(minification, magnification);
  }
  void PreallocateTextures(int32_t count) override { mService.PreallocateTextures(count); }
  void SetPictureCacheSize(int32_t megabytes) override { mService.SetPictureCacheSize(megabytes); }
  void DrawSceneTransition(int32_t kind, float progress) override { mService.DrawSceneTransition(kind, progress); }
  void CaptureScreen(bool hold) override { mService.CaptureScreen(hold); }
  void ReleaseScreenCapture(bool force) override { mService.ReleaseScreenCapture(force); }
  void FillRect(const TRect& rect, uint32_t color, float alpha) override { mService.FillRect(rect, color, alpha); }
  void Present() override {
    mOnPresent();
    if (mPresent) mService.Present();
  }
  void ResetProjection() override { mService.ResetProjection(); }
  TSize GetRenderSize() override { return mService.GetRenderSize(); }

 private:
  TGraphicsRendererService mService;
  std::function<void()> mOnPresent;
  bool mPresent = false;
};

class TGameControlGLTest : public TGLTest {
 protected:
  static constexpr int kSize = TGLTestContext::kWidth;

  ~TGameControlGLTest() override {
    control.reset();
    ClearRunningAnimations();
    TPictureIO::ResetAll();
    renderer.reset();
  }
  // The renderer and the game control, nothing drawn by the paint but the
  // game (no shader exclusions, action text or overlay); false when the
  // renderer does not start.
  bool StartGame() {
    renderer = std::make_unique<TInstalledRenderer>(TSize(kSize, kSize), true);
    if (!renderer->ok) return false;
    control = std::make_unique<THGameControl>();
    TPelObjRef game = control->GetGameObject();
    game.SetPoint(fid::GameWindowResolution, TPoint(kSize, kSize), ENotifyMode::Never);
    control->UpdateResolution();
    for (const int32_t field : {fid::GameShaderExclude, fid::GameDrawActionText, fid::GameOverlayVisibility})
      game.SetInt(field, 0, ENotifyMode::Never);
    return true;
  }
  const uint8_t* At(const std::vector<uint8_t>& rgb, int x, int y) const {
    return &rgb[(size_t(y) * kSize + size_t(x)) * 3];
  }

  animation_test::TAnimationFixtureParts parts;
  TProcessWideScope<EPhysicsSystem> physics;
  TLogLevelScope level{0};
  std::unique_ptr<TInstalledRenderer> renderer;
  std::vector<std::vector<uint8_t>> frames;
  TPresentReader reader{[this] {
    backend->BindBackBuffer();
    frames.push_back(ReadBackBuffer());
  }};
  TManualClock clock;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TServicesScope scope{[this](TServices& s) {
    AddAppServices(s);
    s.sceneRuntime = runtime.get();
    s.renderer = &reader;
    s.frameClock = &clock;
  }};
  std::unique_ptr<THGameControl> control;
};
