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
#include "database/FieldIds.h"
#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/game/PresentReader.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/AnimationTestSupport.h"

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
  // After StartGame: the demo's package ("demo.ped" in the current folder)
  // loaded with a font manager at the test's square resolution and attached;
  // false when a step failed.
  bool LoadDemo() {
    std::u16string path = u"demo.ped";
    std::u16string password;
    control->SetFontManager(std::make_unique<TFontManager>());
    if (!control->PreloadGame(path, password, false) || !control->LoadGameData(path, password, u"", false))
      return false;
    TPelObjRef game = control->GetGameObject();
    game.SetPoint(fid::GameWindowResolution, TPoint(kSize, kSize), ENotifyMode::Never);
    control->UpdateResolution();
    control->AttachToGameObject();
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
  TProcessWideScope<TSceneRuntimeService> sceneScope{runtime.get()};
  TServicesScope scope{[this](TServices& s) {
    AddAppServices(s);
    s.renderer = &reader;
    s.frameClock = &clock;
  }};
  std::unique_ptr<THGameControl> control;
};
