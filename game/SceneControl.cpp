/*
 * Scene changes wait in mRequests, and the front entry is the change in progress until
 * FinishRequest erases it. StartRequest turns off the cursor, fades the sounds and either sets up
 * a fade-out (phase 0) or goes straight to LoadRequestedScene, which has the runtime build the
 * scene. A fade-in (phase 1) may follow before FinishRequest releases the old scene and starts the
 * next entry. UpdateTransition moves a timed change along frame by frame, while a change without a
 * fade runs through all steps inside AddRequest. Draw and the scene getters read the flags these
 * steps set.
 */
#include "game/SceneControl.h"

#include <algorithm>

#include "game/GameControl.h"
#include "game/services/AppServices.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "foundation/Error.h"
#include "scene/registry/SceneSystems.h"

namespace {
// The transition kinds of the renderer.
enum : int32_t {
  kFadeFromBlack = 1,
  kFadeToBlack = 2,
  kTunnelOut = 8,
  kTunnelIn = 9,
};

// Sounds fade over this many milliseconds at a change without a fade.
constexpr int32_t kQuickSoundFadeMs = 20;

// Ticks are unsigned 32-bit, so the difference of two readings stays right across a wrap: a start
// of 0xFFFFFFF0 and a now of 0x10 give 32.
uint32_t Now() { return AppServices().clock->Ticks(); }

// The scene change's own target: its render target cleared to black.
void BeginTarget(int32_t target) { AppServices().renderer->BeginFrame(false, target); }
}  // namespace

TPelObjRef TSceneControl::Game() const { return mOwner ? mOwner->GetGameObject() : TPelObjRef(); }

TSceneScrollMemory& TSceneControl::Memory() const {
  TSceneScrollMemory* memory = AppServices().scene->GetScrollMemory();
  return memory ? *memory : mOwnMemory;
}

void TSceneControl::ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) {
  TSceneRequest request;
  request.fade = fade;
  request.scene = scene;
  request.keepMusic = keepMusic;
  AddRequest(request);
}

void TSceneControl::SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                                         int32_t direction) {
  const TPelObjRef scene = object.GetParent();
  if (scene.IsEmpty()) return;
  TSceneRequest request;
  request.fade = fade;
  request.scene = scene;
  request.character = character;
  request.position = *object.GetPoint(fid::ObjectPosition);
  request.direction = direction;
  request.object = object;
  request.place = true;
  AddRequest(request);
}

void TSceneControl::ChangeSceneWithCharacter(const TPelObjRef& character, const TPelObjRef& scene, bool fade,
                                             TPoint position, int32_t direction) {
  TSceneRequest request;
  request.fade = fade;
  request.scene = scene;
  request.character = character;
  request.position = position;
  request.direction = direction;
  request.place = true;
  AddRequest(request);
}

// While a change runs the request only waits; FinishRequest starts it later. This also covers a
// request made from inside the runtime's scene change, since mChanging is set before that call.
void TSceneControl::AddRequest(const TSceneRequest& request) {
  if (request.scene.IsEmpty()) return;
  mRequests.push_back(request);
  if (!mChanging) StartRequest();
}

// Which effect gets which phases is decided here. eFadeOut spends the whole delay in phase 0,
// eFadeInAndOut splits it between both phases, and the others load at once and spend it in phase
// 1. Without an effect or without request.fade there is no phase at all.
void TSceneControl::StartRequest() {
  if (mRequests.empty()) return;
  TSceneRequest& request = mRequests.front();
  const TPelObjRef game = Game();
  const int32_t effect = game.GetInt(fid::GameFadeEffect);
  const int32_t delay = game.GetInt(fid::GameFadeDelay);
  mSceneObject = request.scene;
  mChanging = true;
  if (mOwner) mOwner->GetCursorControl()->SetInteractionEnabled(false);

  // A scene that continues the music takes the current scene's music, so
  // the unchanged file keeps playing.
  const TPelObjRef current = mScene ? mScene->GetSceneObject() : TPelObjRef();
  if (!request.keepMusic && request.scene.GetBool(fid::SceneContinueMusic) && !current.IsEmpty()) {
    TPelObjRef target = request.scene;
    target.SetPath(fid::SceneBackgroundMusic, current.GetPath(fid::SceneBackgroundMusic), ENotifyMode::Never);
  }
  // Entering a menu from the game keeps a picture of the game under it.
  if (mScene && !current.GetBool(fid::SceneIsMenu) && request.scene.GetBool(fid::SceneIsMenu)) {
    // The picture has to be taken before the load, while the game scene is still the one shown.
    AppServices().renderer->CaptureScreen(false);
  }

  TSoundInterface& sound = *AppServices().sound;
  if (effect != eFadeNo && request.fade) {
    if (effect == eFadeOut) sound.FadeAllSounds(delay, 0);
    if (effect == eFadeInAndOut || effect == eTunnelEffect) sound.FadeAllSounds(delay / 2, 0);
    mPhase = 0;
    // Makes the first UpdateTransition take its own tick as the start, so time spent before that
    // frame does not count as progress.
    mRestartTimer = true;
    mStartTick = Now();
    mDuration = delay;
    if (effect == eFadeOut) return;
    if (effect == eFadeInAndOut) {
      // A delay of 1000 gives 500 ms out, and LoadRequestedScene sets another 500 ms for the way
      // in.
      mDuration = delay / 2;
      return;
    }
    // The effects that get here besides eFadeIn show both scenes at once, so the flag must be set
    // before the load: LoadRequestedScene then asks the runtime to keep the old scene, and Draw
    // gives each its own target.
    if (effect != eFadeIn) mKeepOldScene = true;
  } else {
    sound.FadeAllSounds(kQuickSoundFadeMs, 0);
  }
  LoadRequestedScene();
}

void TSceneControl::LoadRequestedScene() {
  if (mRequests.empty()) return;
  // A copy, because a request added during the runtime call below is appended to mRequests, which
  // may reallocate and leave a reference to the front dangling.
  const TSceneRequest request = mRequests.front();
  TPelObjRef game = Game();
  const int32_t effect = game.GetInt(fid::GameFadeEffect);
  const int32_t delay = game.GetInt(fid::GameFadeDelay);

  TSceneRuntimeService& runtime = *AppServices().scene;
  if (mKeepOldScene && mScene) runtime.KeepPreviousScene();
  if (!game.IsEmpty()) game.SetLink(fid::GameCurrentScene, request.scene, false);
  mInRuntimeChange = true;
  TResult<void> entered = Success();
  // Three ways to enter: without placing a character, at an object, or at a position. An object
  // takes precedence over the position stored with it.
  if (!request.place) {
    entered = runtime.ChangeScene(request.scene, request.fade, request.keepMusic);
  } else if (!request.object.IsEmpty()) {
    entered = runtime.SetCharacterToObject(request.character, request.object, request.fade, request.direction);
  } else {
    entered = runtime.ChangeSceneWithCharacter(request.character, request.scene, request.position, request.direction);
  }
  mInRuntimeChange = false;
  // A scene that could not be entered leaves the one shown; the change ends
  // as it would have.
  if (!entered) LogError(entered.Error(), 1);
  if (TGScene* made = runtime.GetCurrentScene()) mScene = made;

  if (effect != eFadeNo && effect != eFadeOut && request.fade) {
    mPhase = 1;
    // Building the scene can take longer than the fade. Without the restart, an 800 ms load before
    // a 500 ms fade-in would show the new scene at full progress in its first frame.
    mRestartTimer = true;
    mStartTick = Now();
    // The other effects keep the full delay StartRequest put in mDuration.
    if (effect == eFadeInAndOut) mDuration = delay / 2;
    return;
  }
  FinishRequest();
}

void TSceneControl::UpdateTransition() {
  const int32_t effect = Game().GetInt(fid::GameFadeEffect);
  const uint32_t now = Now();
  if (mRestartTimer) {
    mStartTick = now;
    mRestartTimer = false;
  }
  // A delay of 0 or below ends the phase in its first frame (a negative one
  // would never reach its end).
  const float elapsed = static_cast<float>(now - mStartTick);
  const float progress = mDuration <= 0 ? 1.0f : std::min(1.0f, elapsed / static_cast<float>(mDuration));
  TRendererService& renderer = *AppServices().renderer;
  if (mPhase == 0) {
    if (effect == eFadeOut || effect == eFadeInAndOut) renderer.DrawSceneTransition(kFadeToBlack, progress);
    if (effect == eTunnelEffect) renderer.DrawSceneTransition(kTunnelOut, progress);
    if (progress >= 1.0f) LoadRequestedScene();
    // Phase 1 starts drawing in the next frame, as the progress computed above belongs to the
    // phase that just ended.
    return;
  }
  // An effect not named below goes to the renderer under its own number, so those effect values
  // must equal the renderer's transition kinds.
  int32_t kind = effect;
  if (effect == eFadeIn || effect == eFadeInAndOut) kind = kFadeFromBlack;
  if (effect == eTunnelEffect) kind = kTunnelIn;
  renderer.DrawSceneTransition(kind, progress);
  if (progress >= 1.0f) FinishRequest();
}

// In phase 1 the requested scene is already loaded and only the finishing step remains; in phase 0
// it is loaded first, without waiting for the fade-out.
void TSceneControl::CompleteSceneChange() {
  if (!mChanging) return;
  if (mPhase == 0) {
    // LoadRequestedScene finishes the request itself unless a fade-in
    // would follow.
    LoadRequestedScene();
    if (!mChanging) return;
  }
  FinishRequest();
}

void TSceneControl::FinishRequest() {
  // The queue can be empty here if EndScene ran during the change.
  if (mRequests.empty()) return;
  AppServices().scene->ReleasePreviousScene();
  mKeepOldScene = false;
  const TPelObjRef game = Game();
  if (mOwner) mOwner->GetCursorControl()->SetInteractionEnabled(!game.GetBool(fid::GameHideCursor));
  mChanging = false;
  if (mOwner) {
    // Drops a mouse event left over from the change, so the new scene does not receive it.
    mOwner->DiscardPendingMouseEvent();
    const TPelObjRef scrollCharacter = game.GetLinkedObject(fid::GameScrollCharacter);
    if (!scrollCharacter.IsEmpty()) mOwner->ScrollToCharacter(mOwner->FindCharacter(scrollCharacter));
  }
  // The entry must go before StartRequest, which reads the front. Queued requests without a fade
  // are worked off here in nested calls, one after the other.
  mRequests.erase(mRequests.begin());
  if (!mRequests.empty()) StartRequest();
}

TGScene* TSceneControl::GetScene() const {
  if (mInRuntimeChange) return AppServices().scene->GetCurrentScene();
  return mScene;
}

TGScene* TSceneControl::GetDrawnScene() const {
  if (mDrawingOldScene) return AppServices().scene->GetPreviousScene();
  return mScene;
}

void TSceneControl::Draw() {
  if (mKeepOldScene) {
    BeginTarget(1);
    // While this is set GetDrawnScene answers the previous scene to whatever the rendering calls.
    // It is cleared before the new scene is drawn.
    mDrawingOldScene = true;
    if (TGScene* previous = AppServices().scene->GetPreviousScene()) {
      RenderEntities(static_cast<uint32_t>(previous->GetEntity()));
      previous->RenderBehaviours();
    }
    mDrawingOldScene = false;
    BeginTarget(2);
  }
  if (mScene) {
    RenderEntities(static_cast<uint32_t>(mScene->GetEntity()));
    DrawSnoopMarkers();
    mScene->RenderBehaviours();
  }
  // Selects target 0 again so that later drawing does not land in the new scene's target 2.
  if (mKeepOldScene) BeginTarget(0);
}

void TSceneControl::GetReturnScene(TPelObjRef& scene, TPoint& scroll) const {
  const TSceneScrollMemory& memory = Memory();
  scene = memory.lastNonMenuScene;
  const TGScene* drawn = GetDrawnScene();
  if (drawn && drawn->IsMenu()) {
    scroll = memory.saved;
  } else {
    scroll = mScene ? mScene->GetScrollPosition() : TPoint();
  }
}

void TSceneControl::EndScene() {
  mRequests.clear();
  mChanging = false;
  mKeepOldScene = false;
  // The runtime deletes the scene in the call below, so the pointer is dropped first.
  mScene = nullptr;
  AppServices().scene->EndScene();
}
