// The animation and effect commands: showing, hiding, preloading and
// placing animations and waiting for them; fading objects, characters and
// the screen overlay; moving objects by tween; the earthquake, light maps
// and brightness. Fades, motion and screen effects run in a skipped
// cutscene too (their tweens go on after the skip); shown animations and
// waits end at once. Each handler is a row of the table at the end.
#include "actions/runtime/AnimationEffectCommands.h"

#include <algorithm>
#include <cstdint>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/internal/CommandSupport.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "scene/SceneRuntimeService.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"

namespace {

bool IsOfTable(const TPelObjRef& object, int32_t table) {
  return !object.IsEmpty() && object.GetIdLink().tableIndex == table;
}

bool IsOutfitAnimation(const TPelObjRef& animation) { return IsOfTable(animation.GetParent(), eOutfits); }

// The character whose outfit holds the animation; null without one.
TGCharacter* OutfitCharacter(const TPelObjRef& animation) {
  return RunTimeCharacter(animation.GetParent().GetParent());
}

}  // namespace

TGAnimation* StartAnimation(const TPelObjRef& animation, bool opposite) {
  if (animation.IsEmpty()) return nullptr;
  if (IsOutfitAnimation(animation)) {
    TGCharacter* character = OutfitCharacter(animation);
    TGAnimation* played = character ? character->PlayAnimation(animation, eCharacterAnim, opposite, -1) : nullptr;
    if (played) played->SetStartedByUser(true);
    return played;
  }
  if (IsRunningAnimationActive(animation)) return nullptr;
  // The entity that shows the animation is its owner's: a scene object, a
  // button, an item, a character or the scene.
  const int32_t entity = SceneShell().FindEntity(animation.GetParent());
  TGAnimation* shown = ShowAnimation(animation, entity, opposite, 100.0f, -1);
  if (!shown) return nullptr;
  shown->SetStartedByUser(true);
  if (entity != -1) {
    ERegistry& registry = GetRegistry();
    const auto owner = static_cast<TEntity>(entity);
    if (registry.Has<EEvents>(owner)) registry.Dispatch(owner, AnimationStartedEvent{shown});
  }
  return shown;
}

void StopAnimation(const TPelObjRef& animation) {
  if (animation.IsEmpty()) return;
  if (!IsOutfitAnimation(animation)) {
    HideAnimation(animation);
    return;
  }
  TGCharacter* character = OutfitCharacter(animation);
  if (character && character->IsInCharacterAnimation() &&
      character->GetCurrentAnimationObject().GetIdLink().IsEqual(animation.GetIdLink()))
    character->StopCharacterAnimation(eNoAnim);
}

bool IsAnimationRunning(const TPelObjRef& object) {
  if (IsOfTable(object, eAnimations)) return IsRunningAnimationActive(object);
  if (!IsOfTable(object, eCharacters)) return false;
  const TGCharacter* character = RunTimeCharacter(object);
  return character && character->IsInCharacterAnimation();
}

namespace {

// ---- animations ----

// The ActiveAnimation of the animation's running, active instance; empty
// when it does not run.
TPelObjRef RunningActiveAnimation(const TPelObjRef& animation) {
  const TGAnimation* running = animation.IsEmpty() ? nullptr : FindRunningAnimation(animation);
  return running && !running->IsInactive() ? running->GetActiveObject() : TPelObjRef();
}

// Int: 0 show, else hide; AltInt = 1: the opposite direction; AltInt2 != 0:
// wait until it ends (a running animation is waited for, not restarted).
void ShowHideAnimation(TActionPartCall& c) {
  const TPelObjRef shown = c.Link();
  if (c.Int() != 0) {
    if (IsOfTable(shown, eCharacters)) {
      TGCharacter* character = RunTimeCharacter(shown);
      if (character && character->IsInCharacterAnimation()) character->StopCharacterAnimation(eNoAnim);
    } else {
      StopAnimation(shown);
    }
    return;
  }
  if (c.Skip()) {
    c.SetStarted(false);
    return;
  }
  const bool wait = c.AltInt2() != 0;
  if (!(wait && c.IsStarted())) StartAnimation(shown, c.AltInt() == 1);
  if (!wait) return;
  c.SetStarted(true);
  if (IsAnimationRunning(shown)) {
    c.Wait();
    return;
  }
  c.SetStarted(false);
}

// A skipped cutscene hides what it showed.
void ShowHideAnimationCatchUp(TPellucineObject& part, TGAction&, int32_t, TSkipRecord*) {
  if (part.GetInt(fid::ActionPartInt) != 0) return;
  HideAnimation(TPelObjRef::FromPointer(part.GetLinkedObject(fid::ActionPartLink)));
}

void WaitonAnimation(TActionPartCall& c) {
  if (!c.Skip() && IsAnimationRunning(c.Link())) c.Wait();
}

void PreloadUnloadAnimation(TActionPartCall& c) {
  if (c.Int() != 0)
    UnloadAnimation(c.Link());
  else if (!c.Skip())
    PreloadAnimation(c.Link());
}

void SetFirstAnimationFrame(TActionPartCall& c) {
  RunningActiveAnimation(c.Link()).SetInt(fid::AnimationFirstFrame, c.Int(), ENotifyMode::IfChanged);
}

void SetLastAnimationFrame(TActionPartCall& c) {
  RunningActiveAnimation(c.Link()).SetInt(fid::AnimationLastFrame, c.Int(), ENotifyMode::IfChanged);
}

// Link empty: the animation whose frame carries the action. AltInt2: 0 set,
// 1 add, 2 subtract (Int, AltInt).
// `point` moved by (dx, dy); a coordinate beyond the int range stops at
// its end.
TPoint ShiftedPoint(TPoint point, int64_t dx, int64_t dy) {
  auto shifted = [](int32_t value, int64_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + by, INT32_MIN, INT32_MAX));
  };
  return TPoint{shifted(point.x, dx), shifted(point.y, dy)};
}

void SetAnimationPosition(TActionPartCall& c) {
  TPelObjRef animation = c.Link();
  if (animation.IsEmpty()) {
    const TPelObjRef frame = c.Action().GetAction().GetParent();
    if (IsOfTable(frame, eAnimationFrames)) animation = frame.GetParent();
  }
  TPelObjRef active = RunningActiveAnimation(animation);
  if (active.IsEmpty()) return;
  TPoint position = *active.GetPoint(fid::AnimationCurrentPosition);
  const TPoint delta{c.Int(), c.AltInt()};
  switch (c.AltInt2()) {
    case 0: position = delta; break;
    case 1: position = ShiftedPoint(position, delta.x, delta.y); break;
    case 2: position = ShiftedPoint(position, -int64_t{delta.x}, -int64_t{delta.y}); break;
    default: break;
  }
  active.SetPoint(fid::AnimationCurrentPosition, position, ENotifyMode::IfChanged);
}

// Int: 0 show, else hide the hotspot markers; AltInt: the fade time.
void ShowHideSnoopAnimations(TActionPartCall& c) {
  TGScene* scene = CurrentRunTimeScene();
  if (!scene) return;
  if (c.Int() != 0)
    scene->ShowSnoopMarkers(false, c.AltInt());
  else if (!c.Skip())
    scene->ShowSnoopMarkers(true, c.AltInt());
  scene->UpdateSnoopFade(0);
}

// ---- fades, motion and screen effects ----

void SetFadeEffect(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  game.SetInt(fid::GameFadeEffect, c.Int(), ENotifyMode::IfChanged);
  game.SetInt(fid::GameFadeDelay, c.AltInt(), ENotifyMode::IfChanged);
}

// The fade's target: AltLink's Value, or Int.
void FadeTo(const TActionPartCall& c, TPelObjRef target, int32_t timeField, int32_t destinationField) {
  const TPelObjRef value = c.AltLink();
  const int32_t visibility = value.IsEmpty() ? c.Int() : value.GetInt(fid::ValueInt);
  target.SetInt(timeField, c.AltInt(), ENotifyMode::Never);
  target.SetInt(destinationField, visibility, ENotifyMode::IfChanged);
}

void FadeObject(TActionPartCall& c) {
  FadeTo(c, c.Link(), fid::ObjectTimeToDestVisibility, fid::ObjectDestVisibility);
}

void FadeCharacter(TActionPartCall& c) {
  FadeTo(c, CharacterObjectOrCurrent(c, c.Link()), fid::CharacterTimeToDestVisibility, fid::CharacterDestVisibility);
}

// Int: the time in ms; AltInt: the overlay's target visibility; AltInt2: its
// colour.
void FadeToColor(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  if (game.IsEmpty()) return;
  TActionTween tween;
  tween.fromX = game.GetInt(fid::GameOverlayVisibility);
  tween.toX = c.AltInt();
  tween.durationMs = c.Int();
  ActionShell().AddObjectTween(game, fid::GameOverlayVisibility, tween);
  game.SetInt(fid::GameOverlayColor, c.AltInt2(), ENotifyMode::IfChanged);
}

// The object's offset moves to `to` over AltInt2 ms.
void TweenOffset(const TActionPartCall& c, const TPelObjRef& object, TPoint to) {
  const TPoint from = *object.GetPoint(fid::ObjectOffset);
  TActionTween tween;
  tween.fromX = from.x;
  tween.toX = to.x;
  tween.fromY = from.y;
  tween.toY = to.y;
  tween.durationMs = c.AltInt2();
  ActionShell().AddObjectTween(object, fid::ObjectOffset, tween);
}

// (Int, AltInt): the offset's change.
void MoveObject(TActionPartCall& c) {
  const TPelObjRef object = c.Link();
  if (object.IsEmpty()) return;
  TweenOffset(c, object, ShiftedPoint(*object.GetPoint(fid::ObjectOffset), c.Int(), c.AltInt()));
}

// (Int, AltInt): where position plus offset ends.
void MoveObjectTo(TActionPartCall& c) {
  const TPelObjRef object = c.Link();
  if (object.IsEmpty()) return;
  const TPoint position = *object.GetPoint(fid::ObjectPosition);
  TweenOffset(c, object, ShiftedPoint(TPoint{c.Int(), c.AltInt()}, -int64_t{position.x}, -int64_t{position.y}));
}

// Int: 0 start, else stop; AltInt: the force (below 1: no earthquake);
// AltInt2: the speed.
void StartStopEarthquake(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  if (c.Int() != 0) {
    game.SetBool(fid::GameQuake, false, ENotifyMode::Always);
    return;
  }
  if (c.AltInt() < 1) return;
  game.SetInt(fid::GameQuakeForce, c.AltInt(), ENotifyMode::Never);
  game.SetInt(fid::GameQuakeSpeed, c.AltInt2(), ENotifyMode::Never);
  game.SetBool(fid::GameQuake, true, ENotifyMode::Always);
}

// The scene in Link, or the current one.
TPelObjRef SceneOrCurrent(const TActionPartCall& c) {
  const TPelObjRef scene = c.Link();
  return scene.IsEmpty() ? c.Game().GetLinkedObject(fid::GameCurrentScene) : scene;
}

// Path: the light map; Int: the cross-fade time on the current scene.
void SetLightmap(TActionPartCall& c) {
  TPelObjRef scene = SceneOrCurrent(c);
  const TPelObjRef current = c.Game().GetLinkedObject(fid::GameCurrentScene);
  if (c.Link().IsEmpty() || scene.GetIdLink().IsEqual(current.GetIdLink())) {
    if (TGScene* shown = CurrentRunTimeScene()) shown->SetLightmapFade(c.Int());
  }
  scene.SetPath(fid::SceneLightMap, c.Part().GetPath(fid::ActionPartPath), ENotifyMode::IfChanged);
}

void SetBrightness(TActionPartCall& c) {
  SceneOrCurrent(c).SetInt(fid::SceneBrightness, c.Int(), ENotifyMode::IfChanged);
}

constexpr TActionPartHandlerEntry kAnimationEffectCommands[] = {
    {acmd::ShowHideAnimation, ShowHideAnimation, ShowHideAnimationCatchUp},
    {acmd::WaitonAnimation, WaitonAnimation, nullptr},
    {acmd::PreloadUnloadAnimation, PreloadUnloadAnimation, nullptr},
    {acmd::SetFirstAnimationFrame, SetFirstAnimationFrame, nullptr},
    {acmd::SetLastAnimationFrame, SetLastAnimationFrame, nullptr},
    {acmd::SetAnimationPosition, SetAnimationPosition, nullptr},
    {acmd::ShowHideSnoopAnimations, ShowHideSnoopAnimations, nullptr},
    {acmd::SetFadeEffect, SetFadeEffect, nullptr},
    {acmd::FadeObject, FadeObject, nullptr},
    {acmd::FadeCharacter, FadeCharacter, nullptr},
    {acmd::FadeToColor, FadeToColor, nullptr},
    {acmd::MoveObject, MoveObject, nullptr},
    {acmd::MoveObjectTo, MoveObjectTo, nullptr},
    {acmd::StartStopEarthquake, StartStopEarthquake, nullptr},
    {acmd::SetLightmap, SetLightmap, nullptr},
    {acmd::SetBrightness, SetBrightness, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> AnimationEffectCommandHandlers() { return kAnimationEffectCommands; }
