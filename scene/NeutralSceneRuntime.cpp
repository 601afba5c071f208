/*
 * Answers the shell's scene calls, either with nothing at all or by owning the scene on show, at
 * most one kept earlier scene and the scroll memory handed to new scenes. The three kinds of scene
 * change all run through Change, which rejects a bad target before any scene is touched, builds
 * the new scene, then leaves or keeps the old one and enters the new. A transition asks for the
 * old scene to be kept before the change and releases it afterwards; the audio buses and the music
 * are switched last.
 */
#include <memory>
#include <utility>
#include <vector>

#include "database/FieldIds.h"
#include "database/LinkText.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/PathText.h"
#include "foundation/Services.h"
#include "scene/SceneRuntimeService.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interaction/InteractionState.h"
#include "scene/interface/Interface.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/scene/SceneActionArea.h"
#include "scene/scene/Scene.h"
#include "sound/SoundInterface.h"

namespace {
// The fade effects that change how the music goes.
constexpr int32_t kFadeOutEffect = 2;
constexpr int32_t kFadeInAndOutEffect = 3;

// Overrides just the pure calls of the service. The rest keep the interface's defaults, so a scene
// change here reports success and changes nothing.
class TNeutralScene : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const TInteractionState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
};

class TSceneSystems final : public TNeutralScene {
 public:
  explicit TSceneSystems(TSceneHost& host) : mHost(host) {}
  // Both scenes end in the destructor body, while mScroll and the host reference still exist for
  // their Leave calls.
  ~TSceneSystems() override { EndScene(); }
  TSceneSystems(const TSceneSystems&) = delete;
  TSceneSystems& operator=(const TSceneSystems&) = delete;

  void SetUpSceneSystems() override { InstallSceneSystems(); }
  void UpdateAnimations(int32_t dt) override { UpdateRunningAnimations(dt); }
  bool IsActiveCursorTarget(const TInteractionState& state) override { return state.IsActiveCursorTarget(); }
  void UpdateSceneSystems(int32_t dt, TPoint shakeOffset) override { UpdateScene(dt, shakeOffset); }
  void BuildActionAreas(const TPellucine& database) override { BuildSceneActionAreas(database); }
  void DeleteActionAreas() override { ClearSceneActionAreas(); }
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& object) override {
    return std::make_unique<TGInterface>(object);
  }

  void DeleteRunningAnimations() override { ClearRunningAnimations(); }

  TResult<void> ChangeScene(const TPelObjRef& scene, bool /*fade*/, bool /*keepMusic*/) override {
    // With the last argument false nobody is placed, so the empty character, the position and the
    // direction go unused. The fade and music flags have no effect here.
    return Change(scene, TPelObjRef(), TPoint(-1, -1), -1, false);
  }
  TResult<void> SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool /*fade*/,
                                     int32_t direction) override {
    if (object.IsEmpty()) return TError(EErrorCode::NotFound, u"Scene change: no object to place the character at.");
    // An object that looks towards 90 gives the character 270, one at 270 gives 90. If the object
    // has no parent, the scene passed on is empty and Change answers NotFound.
    if (direction == -1) direction = OppositeDirection(object.GetInt(fid::ObjectDirection));
    return Change(object.GetParent(), character, *object.GetPoint(fid::ObjectPosition), direction, true);
  }
  TResult<void> ChangeSceneWithCharacter(const TPelObjRef& character, const TPelObjRef& scene, TPoint position,
                                         int32_t direction) override {
    // Unlike placement at an object, a direction of -1 is handed on to PlaceCharacter as it is.
    return Change(scene, character, position, direction, true);
  }
  void KeepPreviousScene() override { mKeepPrevious = true; }
  TGScene* GetPreviousScene() override { return mPrevious.get(); }
  void ReleasePreviousScene() override {
    if (!mPrevious) return;
    mPrevious->Leave();
    mPrevious->DetachFromScene();
    // The kept scene's scroll position enters mScroll only now, not when the scene was replaced,
    // and it has to be read before the reset deletes the scene.
    Remember(*mPrevious);
    mPrevious.reset();
  }
  TSceneScrollMemory* GetScrollMemory() override { return &mScroll; }
  TGScene* GetCurrentScene() override { return mScene.get(); }
  void EndScene() override {
    ReleasePreviousScene();
    if (!mScene) return;
    mScene->DetachFromScene();
    mScene->Leave();
    mScene.reset();
  }

 private:
  // d + 180 below 180 (negative d too), else d - 180.
  static int32_t OppositeDirection(int32_t direction) { return direction < 180 ? direction + 180 : direction - 180; }

  // The scene just left: whether it was a menu and where it was scrolled.
  void Remember(const THScene& left) {
    mScroll.previousWasMenu = left.IsMenu();
    mScroll.leftScene = left.GetScrollPosition();
  }

  // The build: the new scene is made and attached, the character placed,
  // the old scene left and deleted (or kept as the previous scene, when
  // asked), the new one entered.
  TResult<void> Change(const TPelObjRef& scene, const TPelObjRef& character, TPoint position, int32_t direction,
                       bool place) {
    // Taken and cleared ahead of the checks, so the request counts for one change only, and a
    // change that fails uses it up as well.
    const bool keep = std::exchange(mKeepPrevious, false);
    if (scene.IsEmpty()) return TError(EErrorCode::NotFound, u"Scene change: there is no scene to change to.");
    if (scene.GetIdLink().tableIndex != eScenes) {
      return TError(EErrorCode::BadFormat,
                    u"Scene change: the object " + LinkToText(scene.GetIdLink()) + u" is not a scene.");
    }
    auto next = std::make_unique<THScene>(mHost, mScroll);
    next->AttachToScene(scene);
    TPelObjRef game = TPelObjRef::FromPointer(scene.GetDatabase()->GetGameObject());
    // GameCurrentScene names the new scene before the character is placed and the old scene is
    // left, so code that compares with it during those steps, as TGAnimation::MaySoundPlay does,
    // already sees the new one.
    game.SetLink(fid::GameCurrentScene, scene, false);
    if (place) next->PlaceCharacter(character, position, direction, scene);
    if (mScene && keep) {
      // At most one scene is kept: an earlier one still waiting for its release goes first.
      ReleasePreviousScene();
      mPrevious = std::move(mScene);
      next->UpdateCharacters();
    } else if (mScene) {
      Remember(*mScene);
      mScene->DetachFromScene();
      mScene->Leave();
      mScene.reset();
    }
    // The member is set before Enter, so GetCurrentScene answers the new scene while it is being
    // entered.
    mScene = std::move(next);
    mScene->Enter();
    StartMusic(scene, game);
    return Success();
  }

  // The scene's audio buses, then its music (cross-faded over the fade
  // delay, half of it when fading in and out), or the music stops (at once
  // after a fade-out, which faded it already).
  static void StartMusic(const TPelObjRef& scene, const TPelObjRef& game) {
    TSoundInterface& sound = SoundInterface();
    std::vector<TPelObjRef> buses;
    TPellucineObjectList listed;
    scene.GetLinks(fid::SceneAudioBusses, false, listed);
    for (size_t i = 0; i < listed.Size(); ++i) buses.push_back(TPelObjRef::FromPointer(listed.At(i)));
    // Called with an empty list too when the scene names no buses, and before any music starts.
    sound.SetActiveBuses(buses);
    const int32_t effect = game.GetInt(fid::GameFadeEffect);
    const std::u16string music = scene.GetPath(fid::SceneBackgroundMusic);
    if (GetFileBaseName(music).empty()) {
      sound.StopMusic(effect != kFadeOutEffect);
      return;
    }
    int32_t fade = game.GetInt(fid::GameFadeDelay);
    // This is integer division: a delay of 1001 gives 500.
    if (effect == kFadeInAndOutEffect) fade /= 2;
    sound.StartSound(music, TPelObjRef(), scene.GetInt(fid::SceneMusicVolume), scene.GetInt(fid::SceneMusicBalance),
                     true, 0, fade, 0);
  }

  TSceneHost& mHost;
  TSceneScrollMemory mScroll;
  std::unique_ptr<THScene> mScene;
  std::unique_ptr<THScene> mPrevious;  // kept for a transition
  bool mKeepPrevious = false;
};

// The host of a runtime made without one: a game control that knows nothing.
TSceneHost& NeutralSceneHost() {
  // Made at the first call and shared by the runtimes built without a host.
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
