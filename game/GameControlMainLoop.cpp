// The game control's per-frame update.
#include <cstdlib>

#include "game/GameControl.h"
#include "game/GameInput.h"
#include "game/MainLoopState.h"
#include "game/GameTimers.h"
#include "game/ScriptEventHandlers.h"
#include "database/FieldIds.h"
#include "scene/text/RunningTexts.h"


namespace {
// The per-frame time limit: a stall of this many ms or more counts as
// kStallFrameTime.
constexpr int32_t kStallThreshold = 300;
constexpr int32_t kStallFrameTime = 50;

// Opens a profiler sample of the game control for one scope.
class TProfileSection {
 public:
  TProfileSection(TDeveloperToolsService& tools, std::string_view name) : mTools(tools) {
    mTools.ProfilerBeginSample(kProfileGameControl, name);
  }
  ~TProfileSection() { mTools.ProfilerEndSample(kProfileGameControl); }
  TProfileSection(const TProfileSection&) = delete;
  TProfileSection& operator=(const TProfileSection&) = delete;

 private:
  TDeveloperToolsService& mTools;
};

// One shake offset coordinate in -strength .. strength - 1.
int32_t ShakeCoordinate(int32_t strength) { return std::rand() % (2 * strength) - strength; }
}  // namespace

void TGameControl::StartShake(int32_t strength, int32_t interval) {
  mShakeActive = true;
  mShakeStrength = strength;
  mShakeInterval = interval <= 0 ? 1 : interval;
  if (strength <= 0) {
    // A game's quake force of 0 shakes nothing (and must not divide by 0).
    mShakeOffset = TPoint(0, 0);
    return;
  }
  const int32_t x = ShakeCoordinate(strength);
  mShakeOffset = TPoint(x, ShakeCoordinate(strength));
}

// ---- the per-frame update ----

int32_t TGameControl::FrameTime() {
  TFrameClock& clock = *AppServices().clock;
  if (!mLastTicks) mLastTicks = clock.Ticks();
  int32_t dt = static_cast<int32_t>(clock.Ticks() - *mLastTicks);
  mLastTicks = clock.Ticks();
  if (dt >= kStallThreshold || dt < 0) dt = kStallFrameTime;
  return dt;
}

void TGameControl::DispatchEngineEvents() {
  // Taken out under the queue's mutex and dispatched after it is released:
  // a handler may queue events (they wait for the next frame) and take other
  // locks without deadlock.
  GetEngineEventQueue().TakeAll(mEventScratch);
  for (const EngineEventQueue::Event& event : mEventScratch) EngineEventHandler(event.first, event.second);
}

void TGameControl::RefreshCursor() {
  const TAppServices& services = AppServices();
  if (mDialogChoices.IsPartHovered() || services.scene->IsActiveCursorTarget(mCommandState)) {
    mCursorControl->SetCursorActive();
  } else {
    mCursorControl->SetCursorInactive();
  }
}

void TGameControl::UpdateTexts(int32_t dt) {
  mRunningTexts->Update(dt);
}

void TGameControl::UpdateShake(int32_t dt) {
  if (!mShakeActive) {
    mShakeOffset = TPoint(0, 0);
    return;
  }
  mShakeTimer += dt;
  if (mShakeTimer <= mShakeInterval) return;
  if (mShakeStrength > 0) {
    const int32_t x = ShakeCoordinate(mShakeStrength);
    mShakeOffset = TPoint(x, ShakeCoordinate(mShakeStrength));
  } else {
    mShakeOffset = TPoint(0, 0);
  }
  mShakeTimer = 0;
}

void TGameControl::MainLoop() {
  const TAppServices& services = AppServices();
  TDeveloperToolsService& tools = *services.devtools;

  const int32_t dt = FrameTime();
  if (mSuspendedUntilPainted) return;
  // The scripts' pause or the frame's own (TGameInput::TFramePause), read
  // where it is needed: the scripts may change theirs during the update.
  const auto paused = [this] { return mInput->IsEngineUpdatePaused(); };

  DispatchEngineEvents();

  if (!paused()) UpdateScroll(dt);

  {
    TProfileSection section(tools, "Animations");
    if (!paused()) services.scene->UpdateAnimations(dt);
    if (!paused()) {
      UpdateCharacters(dt);
    }
    RefreshCursor();
  }

  if (!paused()) {
    TProfileSection section(tools, "Texts");
    UpdateTexts(dt);
  }

  const bool interactionBefore = mCursorControl->IsInteractionEnabled();
  services.actions->ExecuteRunningActions(dt, false);
  {
    TProfileSection section(tools, "DeleteActions");
    services.actions->RemoveFinishedActions();
  }
  if (!interactionBefore && mCursorControl->IsInteractionEnabled()) {
    Hover(mHoverMousePosition);
    RefreshCursor();
  }

  if (!paused()) EdgeScroll(dt);
  if (!paused()) {
    if (TGScene* scene = GetCurrentScene()) scene->UpdateSnoopFade(dt);
  }

  {
    TProfileSection section(tools, "Sound");
    mSound->UpdateSounds();
  }

  services.renderer->UploadFinishedPictures();
  const int32_t cacheSize = services.renderer->GetSpriteCacheSize();
  if (cacheSize != mLastSpriteCacheSize) {
    mLastSpriteCacheSize = cacheSize;
    services.renderer->TrimSpriteCache();
  }

  if (!paused()) {
    TProfileSection section(tools, "Tweens");
    mTimers->Update(dt);
  }

  if (!mEventHandlers->mainLoop.empty() && !EnginePause().mainLoops) {
    tools.SetActiveHookName("MainLoop");
    for (size_t i = 0; i < mEventHandlers->mainLoop.size(); ++i) {
      services.lua->ClearStack();
      services.lua->CallLuaFunction(mEventHandlers->mainLoop[i]);
    }
  }

  if (TSteamSDK* steam = mGameClientSDK->GetSteam(); steam && steam->IsActive()) steam->RunCallbacks();
  if (TGalaxySDK* galaxy = mGameClientSDK->GetGalaxy(); galaxy && galaxy->IsActive()) galaxy->ProcessData();

  UpdateShake(dt);
  services.scene->UpdateSceneSystems(dt, mShakeOffset);

  for (size_t i = 0; i < mGameBehaviours.size(); ++i) services.scripts->UpdateBehaviour(mGameBehaviours[i], dt);
}
