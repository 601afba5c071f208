// The game control's per-frame update and the operations that fill its tween
// and timer lists.
#include <cmath>
#include <cstdlib>

#include "app/GameControl.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"

// While set, MainLoop skips scrolling, animations, characters, texts, edge scrolling, the snoop
// fade and the tween lists; engine events, running actions, sound, the shake and behaviours go on.
// It is read again before each of those steps, so a handler that sets it in mid-frame already
// stops the later ones.
bool pauseEngineUpdate = false;
// Holds back only the Lua functions in mMainLoopHandlers, independently of the flag above.
bool pauseMainLoops = false;

namespace {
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

// Runs `step` on every entry in order and drops those it answers true for.
// The entries are walked out of the list, so a script called by a step may
// add entries (they run from the next frame) without invalidating the one
// being stepped; an added entry that replaces a walked one (`replaces`)
// removes it afterwards. No allocation once the list has its capacity.
template <typename Entry, typename Step, typename Replaces>
void UpdateList(std::vector<Entry>& list, std::vector<Entry>& walking, Step step, Replaces replaces) {
  walking.clear();
  // From here `list` is empty, so whatever a step adds lands there and not in the entries being
  // walked.
  walking.swap(list);
  size_t kept = 0;
  for (size_t i = 0; i < walking.size(); ++i) {
    if (step(walking[i])) continue;
    // Closes the gaps in place and keeps the order: of A, B, C with B finished, C moves to slot 1
    // and the resize leaves A, C. The index test avoids moving an entry onto itself.
    if (kept != i) walking[kept] = std::move(walking[i]);
    ++kept;
  }
  walking.resize(kept);
  for (Entry& added : list) {
    // Entries added earlier in this walk are already in `walking`, so the later of two additions
    // for one key wins as well. With A1, B1 walked and A2 added, the result is B1, A2.
    std::erase_if(walking, [&](const Entry& old) { return replaces(old, added); });
    walking.push_back(std::move(added));
  }
  list.clear();
  // Hands the entries back and leaves `walking` empty but with a buffer for the next frame.
  list.swap(walking);
}

// For lists whose entries have no key: equal entries stay side by side.
template <typename Entry, typename Step>
void UpdateList(std::vector<Entry>& list, std::vector<Entry>& walking, Step step) {
  UpdateList(list, walking, step, [](const Entry&, const Entry&) { return false; });
}
}  // namespace

// ---- list producers ----

void TGameControl::AddFunctionTween(const TTween& tween, int32_t reference) {
  // The entry holds the Lua reference until UpdateTweens releases it, when the tween finishes or
  // the call fails.
  mFunctionTweens.push_back(FunctionTween{tween, reference});
}

void TGameControl::AddObjectTween(const ObjectTween& entry) {
  if (entry.target.IsEmpty()) return;
  // Two tweens on one field would overwrite each other every frame, so the newer one takes over.
  // During a walk this sees only entries added in the same walk; the `replaces` test in
  // UpdateTweens covers the walked ones.
  std::erase_if(mObjectTweens, [&](const ObjectTween& old) {
    return old.fieldId == entry.fieldId && old.target == entry.target;
  });
  mObjectTweens.push_back(entry);
}

void TGameControl::AddVariableTween(const TTween& tween, const std::string& name) {
  // One tween per variable name, by the same rule as for object fields.
  std::erase_if(mVariableTweens, [&](const VariableTween& old) { return old.name == name; });
  mVariableTweens.push_back(VariableTween{tween, name});
}

// The delay is in the unit of the frame time. A delay of 0 or less runs the next time this list is
// walked.
void TGameControl::AddDelayedScript(double delay, const std::string& code) {
  mDelayedScripts.push_back(DelayedScript{delay, code});
}

void TGameControl::AddDelayedLuaCall(double delay, int32_t reference) {
  mDelayedLuaCalls.push_back(DelayedLuaCall{delay, reference});
}

void TGameControl::AddDelayedObjectCall(double delay, TScriptObject* object) {
  // Keeps the object alive until its call; UpdateTweens gives this count back with ObjectDecRef,
  // so the two must stay paired.
  AppServices().scripts->ObjectIncRef(object);
  mDelayedObjectCalls.push_back(DelayedObjectCall{delay, object});
}

void TGameControl::StartShake(int32_t strength, int32_t interval) {
  mShakeActive = true;
  mShakeStrength = strength;
  mShakeInterval = interval <= 0 ? 1 : interval;
  if (strength <= 0) {
    // A game's quake force of 0 shakes nothing (and must not divide by 0).
    mShakeOffset = TPoint(0, 0);
    return;
  }
  // x is drawn in a statement of its own because C++ leaves the order of argument evaluation open,
  // and the random numbers would otherwise fall to x and y in either order.
  const int32_t x = ShakeCoordinate(strength);
  mShakeOffset = TPoint(x, ShakeCoordinate(strength));
}

// ---- the per-frame update ----

int32_t TGameControl::FrameTime() {
  TFrameClock& clock = *AppServices().clock;
  // The first call has no earlier reading and starts from now, so it does not count the time since
  // program start as one frame.
  if (!mLastTicks) mLastTicks = clock.Ticks();
  int32_t dt = static_cast<int32_t>(clock.Ticks() - *mLastTicks);
  mLastTicks = clock.Ticks();
  // After a long stall or a clock that went backwards, one fixed step replaces the measured time,
  // so tweens and delays do not jump.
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
  // A highlighted dialog choice decides alone; the scene is asked only without one.
  if (services.actions->DialogChoiceHasHighlight() || services.scene->IsActiveCursorTarget(mCommandState)) {
    mCursorControl->SetCursorActive();
  } else {
    mCursorControl->SetCursorInactive();
  }
}

void TGameControl::UpdateTexts(int32_t dt) {
  // Walked by index with the size read again, so a text appended during an Update does not
  // invalidate the loop.
  for (size_t i = 0; i < mBackgroundTexts.size(); ++i) {
    TSText* text = mBackgroundTexts[i].get();
    if (text->GetTextObject().GetBool(fid::TextActive)) text->Update(dt);
  }
  if (!mCurrentText || !mCurrentText->GetTextObject().GetBool(fid::TextActive)) return;
  mCurrentText->Update(dt);
  // Tested again because Update may have let go of the current text. The database link is cleared
  // before the text itself is destroyed.
  if (mCurrentText && !mCurrentText->GetTextObject().GetBool(fid::TextActive)) {
    GetGameObject().ClearLink(fid::GameCurrentText, true);
    mCurrentText.reset();
  }
}

// The lists run in a fixed order: function, object and variable tweens, then delayed scripts,
// object calls and Lua calls. An entry that a step adds to a list further down is therefore
// already stepped in this frame.
void TGameControl::UpdateTweens(int32_t dt) {
  TLuaHostService& lua = *AppServices().lua;
  TScriptRuntimeService& scripts = *AppServices().scripts;
  const float step = static_cast<float>(dt);

  UpdateList(mFunctionTweens, mWalkFunctionTweens, [&](FunctionTween& entry) {
    entry.tween.Update(step);
    lua.ClearStack();
    const double value = entry.tween.GetCurrent();
    // The call comes before the finished test, so the function also receives the value of the last
    // step. A failed call ends the tween early.
    if (lua.RunLuaReference(entry.reference, &value) && !entry.tween.IsFinished()) return false;
    lua.ReleaseReference(entry.reference);
    return true;
  });

  UpdateList(mObjectTweens, mWalkObjectTweens, [&](ObjectTween& entry) {
    entry.x.Update(step);
    entry.y.Update(step);
    // Int and point fields get the value cut toward zero (9.9 gives 9, -9.9 gives -9). Int and
    // float fields take it from x; y is written only to points.
    switch (entry.target.GetFieldKind(entry.fieldId)) {
      case eFieldInt:
        entry.target.SetInt(entry.fieldId, static_cast<int32_t>(std::trunc(entry.x.GetCurrent())), ENotifyMode::Always);
        break;
      case eFieldFloat:
        entry.target.SetFloat(entry.fieldId, static_cast<float>(entry.x.GetCurrent()), ENotifyMode::Always);
        break;
      case eFieldPoint:
        entry.target.SetPoint(entry.fieldId,
                              TPoint(static_cast<int32_t>(std::trunc(entry.x.GetCurrent())),
                                     static_cast<int32_t>(std::trunc(entry.y.GetCurrent()))),
                              ENotifyMode::Always);
        break;
      default:
        return true;  // no field a tween can write
    }
    // Both tweens must have finished, whatever the field's kind.
    return entry.x.IsFinished() && entry.y.IsFinished();
  }, [](const ObjectTween& old, const ObjectTween& added) {
    return old.fieldId == added.fieldId && old.target == added.target;
  });

  UpdateList(mVariableTweens, mWalkVariableTweens, [&](VariableTween& entry) {
    entry.tween.Update(step);
    lua.ClearStack();
    lua.AssignVariable(entry.name, entry.tween.GetCurrent());
    return entry.tween.IsFinished();
  }, [](const VariableTween& old, const VariableTween& added) { return old.name == added.name; });

  UpdateList(mDelayedScripts, mWalkDelayedScripts, [&](DelayedScript& entry) {
    entry.delay -= dt;
    // A delay of 50 with frames of 16 goes 34, 18, 2, -14 and runs in the fourth frame.
    if (entry.delay > 0.0) return false;
    lua.ClearStack();
    lua.RunLuaString(entry.code);
    return true;
  });

  UpdateList(mDelayedObjectCalls, mWalkDelayedObjectCalls, [&](DelayedObjectCall& entry) {
    entry.delay -= dt;
    if (entry.delay > 0.0) return false;
    scripts.CallObject(entry.object);
    scripts.ObjectDecRef(entry.object);
    return true;
  });

  UpdateList(mDelayedLuaCalls, mWalkDelayedLuaCalls, [&](DelayedLuaCall& entry) {
    entry.delay -= dt;
    if (entry.delay > 0.0) return false;
    lua.ClearStack();
    lua.RunLuaReference(entry.reference, nullptr);
    // A delayed call runs once, so its reference is released whatever the call answered.
    lua.ReleaseReference(entry.reference);
    return true;
  });
}

void TGameControl::UpdateShake(int32_t dt) {
  if (!mShakeActive) {
    mShakeOffset = TPoint(0, 0);
    return;
  }
  mShakeTimer += dt;
  // The offset holds until the timer passes the interval: with 40 and frames of 16 it reaches 16,
  // 32, 48 and changes in the third frame. The timer then restarts at 0 without the surplus 8.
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
  // Left only after FrameTime has read the clock, so the suspended time is not added to the first
  // frame that runs again.
  if (mSuspendedUntilPainted) return;

  DispatchEngineEvents();

  if (!pauseEngineUpdate) UpdateScroll(dt);

  {
    TProfileSection section(tools, "Animations");
    if (!pauseEngineUpdate) services.scene->UpdateAnimations(dt);
    if (!pauseEngineUpdate) {
      const TGScene* scene = GetCurrentScene();
      // Characters stand still in a menu scene; without a scene they are updated.
      if (!scene || !scene->IsMenu()) {
        for (const std::unique_ptr<TGCharacter>& character : mCharacters) character->Update(dt);
      }
    }
    RefreshCursor();
  }

  if (!pauseEngineUpdate) {
    TProfileSection section(tools, "Texts");
    UpdateTexts(dt);
  }

  const bool interactionBefore = mCursorControl->IsInteractionEnabled();
  services.actions->ExecuteRunningActions(dt, false);
  {
    TProfileSection section(tools, "DeleteActions");
    services.actions->RemoveFinishedActions();
  }
  // Actions may have switched interaction on. Hovering is then redone at the stored position, so
  // an object under a resting mouse is noticed without a movement.
  if (!interactionBefore && mCursorControl->IsInteractionEnabled()) {
    Hover(mHoverMousePosition);
    RefreshCursor();
  }

  if (!pauseEngineUpdate) EdgeScroll(dt);
  if (!pauseEngineUpdate) {
    if (TGScene* scene = GetCurrentScene()) scene->UpdateSnoopFade(dt);
  }

  {
    TProfileSection section(tools, "Sound");
    mSound->Update();
  }

  services.renderer->UploadFinishedPictures();
  const int32_t cacheSize = services.renderer->GetSpriteCacheSize();
  // Trims only when the size differs from the one last seen, not every frame.
  if (cacheSize != mLastSpriteCacheSize) {
    mLastSpriteCacheSize = cacheSize;
    services.renderer->TrimSpriteCache();
  }

  if (!pauseEngineUpdate) {
    TProfileSection section(tools, "Tweens");
    UpdateTweens(dt);
  }

  if (!mMainLoopHandlers.empty() && !pauseMainLoops) {
    tools.SetActiveHookName("MainLoop");
    // The size is read on each pass, so a handler may register another one while the loop runs.
    for (size_t i = 0; i < mMainLoopHandlers.size(); ++i) {
      services.lua->ClearStack();
      services.lua->CallLuaFunction(mMainLoopHandlers[i]);
    }
  }

  if (TSteamSDK* steam = mGameClientSDK->GetSteam(); steam && steam->IsActive()) steam->RunCallbacks();
  if (TGalaxySDK* galaxy = mGameClientSDK->GetGalaxy(); galaxy && galaxy->IsActive()) galaxy->ProcessData();

  // Must come before UpdateSceneSystems, which is handed this frame's offset.
  UpdateShake(dt);
  services.scene->UpdateSceneSystems(dt, mShakeOffset);

  for (size_t i = 0; i < mGameBehaviours.size(); ++i) services.scripts->UpdateBehaviour(mGameBehaviours[i], dt);
}
