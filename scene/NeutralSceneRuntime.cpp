#include <memory>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "foundation/Services.h"
#include "scene/CommandState.h"
#include "scene/SceneRuntimeService.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interface/Interface.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/scene/SceneActionArea.h"
#include "scene/scene/Scene.h"
#include "sound/SoundInterface.h"

namespace {
class TNeutralScene : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const CommandState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
};

// Fade effect 3 fades the music in half the fade time.
constexpr int32_t kHalvedMusicFadeEffect = 3;

class TSceneSystems final : public TNeutralScene {
 public:
  explicit TSceneSystems(TSceneHost& host) : mHost(host) {}
  ~TSceneSystems() override { EndScene(); }
  TSceneSystems(const TSceneSystems&) = delete;
  TSceneSystems& operator=(const TSceneSystems&) = delete;

  void SetUpSceneSystems() override { InstallSceneSystems(); }
  void UpdateAnimations(int32_t dt) override { UpdateRunningAnimations(dt); }
  void UpdateSceneSystems(int32_t dt, TPoint shakeOffset) override { UpdateScene(dt, shakeOffset); }
  void BuildActionAreas(const TPellucine& database) override { BuildSceneActionAreas(database); }
  void DeleteActionAreas() override { ClearSceneActionAreas(); }
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& object) override {
    return std::make_unique<TGInterface>(object);
  }

  void DeleteRunningAnimations() override { ClearRunningAnimations(); }

  void ChangeScene(const TPelObjRef& scene, bool /*fade*/, bool keepMusic) override {
    Change(scene, TPelObjRef(), TPoint(-1, -1), -1, false, keepMusic);
  }
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool /*fade*/,
                            int32_t direction) override {
    if (object.IsEmpty()) return;
    Change(object.GetParent(), character, *object.GetPoint(fid::ObjectPosition), direction, true, false);
  }
  TGScene* GetCurrentScene() override { return mScene.get(); }
  void EndScene() override {
    if (!mScene) return;
    mScene->DetachFromScene();
    mScene->Leave();
    mScene.reset();
  }

 private:
  // The change itself, at once (the fades come with the scene control's
  // queue): the new scene is made and attached, the character placed, the
  // old scene left and deleted, the new one entered, its music started.
  void Change(const TPelObjRef& scene, const TPelObjRef& character, TPoint position, int32_t direction, bool place,
              bool keepMusic) {
    if (scene.IsEmpty()) return;
    auto next = std::make_unique<THScene>(mHost, mScroll);
    next->AttachToScene(scene);
    TPelObjRef game = TPelObjRef::FromPointer(scene.GetDatabase()->GetGameObject());
    game.SetLink(fid::GameCurrentScene, scene, false);
    if (place) next->PlaceCharacter(character, position, direction, scene);
    if (mScene) {
      mScroll.previousWasMenu = mScene->IsMenu();
      const RSceneScroll& scroll = GetRegistry().Get<RSceneScroll>(static_cast<TEntity>(mScene->GetEntity()));
      mScroll.leftScene = TPoint(static_cast<int32_t>(scroll.scrollX), static_cast<int32_t>(scroll.scrollY));
      EndScene();
    }
    mScene = std::move(next);
    mScene->Enter();
    if (!keepMusic) StartMusic(scene, game);
  }

  static void StartMusic(const TPelObjRef& scene, const TPelObjRef& game) {
    TSoundInterface* sound = GetServices().sound;
    const std::u16string music = scene.GetPath(fid::SceneBackgroundMusic);
    if (!sound || music.empty()) return;
    int32_t fade = game.GetInt(fid::GameFadeDelay);
    if (game.GetInt(fid::GameFadeEffect) == kHalvedMusicFadeEffect) fade /= 2;
    sound->StartSound(music, scene.GetInt(fid::SceneMusicVolume), scene.GetInt(fid::SceneMusicBalance), true, 0, fade);
  }

  TSceneHost& mHost;
  TSceneScrollMemory mScroll;
  std::unique_ptr<THScene> mScene;
};

// The host of a runtime made without one: a game control that knows nothing.
TSceneHost& NeutralSceneHost() {
  static TSceneHost host;
  return host;
}
}  // namespace

std::unique_ptr<TSceneRuntimeService> MakeSceneSystemsRuntime() {
  return std::make_unique<TSceneSystems>(NeutralSceneHost());
}

std::unique_ptr<TSceneRuntimeService> MakeSceneSystemsRuntime(TSceneHost& host) {
  return std::make_unique<TSceneSystems>(host);
}

TSceneRuntimeService& NeutralSceneRuntime() {
  static TNeutralScene scene;
  return scene;
}
