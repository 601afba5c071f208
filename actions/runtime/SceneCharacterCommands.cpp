// The scene and character commands: changing the shown scene or the current
// character, placing, moving, turning and waiting for characters, scrolling
// the scene and the way system, and the character's properties. Each
// handler is a row of the table at the end of this file.
//
// Scene and character changes go to the game control's scene control; a
// change asked for while one runs (with its fade) is refused with a log line
// and the action goes on. In skip mode (a cutscene being skipped) walking
// becomes placing and changes are written into the skip record instead.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "actions/runtime/internal/PartObjects.h"
#include "actions/runtime/internal/RunLog.h"
#include "actions/waysystem/PolygonGeometry.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "foundation/Log.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"

namespace {

using part_objects::CharacterOrCurrent;
using part_objects::CurrentScene;
using part_objects::SceneOrCurrent;
using part_objects::TActionNames;

bool IsChangingScene() { return SceneShell().IsChangingScene(); }

TPoint Sum(TPoint a, TPoint b) { return TPoint(a.x + b.x, a.y + b.y); }

// Where a character goes to at an object: its position plus its offset.
TPoint ObjectTarget(const TPelObjRef& object) {
  return Sum(*object.GetPoint(fid::ObjectPosition), *object.GetPoint(fid::ObjectOffset));
}

// The run-time character of the part's character (Link, else the current
// one); null without one.
TGCharacter* RuntimeCharacter(const TPelObjRef& character) { return ActionShell().FindCharacterOrCurrent(character); }

bool IsBusy(const TPelObjRef& character) {
  const TGCharacter* runtime = RuntimeCharacter(character);
  return runtime && runtime->IsBusy();
}

// The run-time character's state, else the one its object mirrors.
int32_t StateOf(const TPelObjRef& character) {
  const TGCharacter* runtime = RuntimeCharacter(character);
  return runtime ? runtime->GetState() : character.GetInt(fid::CharacterState);
}

// A scene change refused while one runs: "'<what>' action part of action
// '<name>' (data id: <id>) was not executed because scene is currently
// faded.", at error or warning level.
void LogFaded(const TActionPartCall& c, const char16_t* what, int32_t level) {
  if (gLogLevel.load(std::memory_order_relaxed) < level) return;
  const TActionNames action(c);
  LogMessage(level, u"'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.",
             what, action.name.c_str(), action.id);
}

// The common frame of ChangeScene, ShowScene and ShowCharacter: a started
// part waits for the change to end; a new one is refused while a change
// runs; `change` performs it (or records it in skip mode), and the part
// waits while the change it started runs. A `changer` part marks its action
// as the one that changes the scene while it waits.
template <typename Change>
void SceneChangePart(TActionPartCall& c, const char16_t* what, bool changer, Change change) {
  if (c.IsStarted()) {
    if (IsChangingScene()) {
      c.Wait();
      return;
    }
    c.SetStarted(false);
    if (changer) c.Action().SetSceneChanger(false);
    return;
  }
  if (IsChangingScene()) {
    LogFaded(c, what, 0);
    return;
  }
  change();
  if (!c.Skip() && IsChangingScene()) {
    c.SetStarted(true);
    c.Wait();
  }
  if (changer) {
    // The action goes on on the new scene, also when it is a menu.
    c.Action().SetSceneChanger(true);
    c.Action().SetSuspended(false);
  }
}

// ---- scene and character changes ----

void ChangeScene(TActionPartCall& c) {
  SceneChangePart(c, u"Change scene", true, [&c] {
    const TPelObjRef object = c.Link();
    const TPelObjRef character = c.AltLink();
    const int32_t direction = c.AltInt();
    if (c.Skip()) {
      if (TSkipRecord* record = c.Record()) record->scene = object.GetParent();
      ActionShell().PlaceCharacterAtObject(character, object, direction);
      return;
    }
    ActionShell().SetCharacterToObject(character, object, c.Int() != 0, direction);
  });
}

void ShowScene(TActionPartCall& c) {
  SceneChangePart(c, u"Show scene", true, [&c] {
    const TPelObjRef scene = c.Link();
    if (c.Skip()) {
      if (TSkipRecord* record = c.Record()) record->scene = scene;
      return;
    }
    SceneShell().ChangeScene(scene, c.Int() != 0, 0);
  });
}

void ShowCharacter(TActionPartCall& c) {
  SceneChangePart(c, u"Show character", false, [&c] {
    const TPelObjRef scene = CharacterOrCurrent(c, c.Link()).GetLinkedObject(fid::CharacterScene);
    if (c.Skip()) {
      if (TSkipRecord* record = c.Record()) record->scene = scene;
      return;
    }
    SceneShell().ChangeScene(scene, c.Int() != 0, 0);
  });
}

// Dropped silently while a text or a dialog is active.
void ChangeCharacter(TActionPartCall& c) {
  if (IsChangingScene()) {
    LogFaded(c, u"Change character", 1);
    return;
  }
  const TPelObjRef character = c.Link();
  if (c.Skip()) {
    if (TSkipRecord* record = c.Record()) {
      record->character = character;
      record->scene = character.GetLinkedObject(fid::CharacterScene);
    }
    return;
  }
  if (!ActionShell().IsTextAndDialogIdle()) return;
  ActionShell().ChangeCharacter(character, c.Int() != 0, TPelObjRef());
}

// Direction -1 takes the object's ObjectDirection.
void SetCharacterToObject(TActionPartCall& c) {
  const TPelObjRef object = c.AltLink();
  const int32_t direction = c.Int() == -1 ? object.GetInt(fid::ObjectDirection) : c.Int();
  ActionShell().PlaceCharacterAtObject(c.Link(), object, direction);
}

void SetCharacterToPosition(TActionPartCall& c) {
  ActionShell().PlaceCharacterAtPosition(c.Link(), SceneOrCurrent(c, c.AltLink()), TPoint(c.Int(), c.AltInt()),
                                         c.AltInt2());
}

// Int 0 preloads the outfit's animations (not while skipping), any other
// value unloads them; nothing for a character on the current scene.
void PreloadUnloadCharacter(TActionPartCall& c) {
  const TPelObjRef character = CharacterOrCurrent(c, c.Link());
  if (!character.IsEmpty() && character.GetLinkedObject(fid::CharacterScene) == CurrentScene(c)) {
    const TActionNames action(c);
    PEL_ACTION_TRACE(u"'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because "
                     u"character '%s' (id: %d) is on current scene.",
                     action.name.c_str(), action.id, character.GetName().ToWString().c_str(),
                     character.GetIdLink().objectId);
    return;
  }
  TGCharacter* runtime = RuntimeCharacter(character);
  if (!runtime || runtime->GetCharacterObject() != character) return;
  if (c.Int() != 0) {
    runtime->UnloadOutfitAnimations();
  } else if (!c.Skip()) {
    runtime->PreloadOutfitAnimations();
  }
}

// ---- movement and waiting ----

// Walks the character to `target` (places it there in skip mode); with
// `wait` the part stays until the character is no longer busy.
void GotoPart(TActionPartCall& c, const TPelObjRef& link, TPoint target, bool wait) {
  TPelObjRef character = CharacterOrCurrent(c, link);
  if (!(wait && c.IsStarted()))
    character.SetPoint(c.Skip() ? fid::CharacterPosition : fid::CharacterDestination, target, ENotifyMode::IfChanged);
  if (!wait) return;
  c.SetStarted(true);
  if (!c.Skip() && IsBusy(character)) {
    c.Wait();
    return;
  }
  c.SetStarted(false);
}

void CharacterGoto(TActionPartCall& c) {
  GotoPart(c, c.Link(), ObjectTarget(c.AltLink()), c.Int() != 0);
}

void CharacterGotoXy(TActionPartCall& c) { GotoPart(c, c.Link(), TPoint(c.Int(), c.AltInt()), c.AltInt2() != 0); }

void WaitonCharacter(TActionPartCall& c) {
  if (!c.Skip() && IsBusy(CharacterOrCurrent(c, c.Link()))) c.Wait();
}

// A standing or talking character turns to Int degrees or to the object;
// the part waits while it turns (state 5).
void AlignCharacter(TActionPartCall& c) {
  TPelObjRef character = CharacterOrCurrent(c, c.Link());
  if (!c.IsStarted()) {
    const int32_t state = character.GetInt(fid::CharacterState);
    if (state == eStateStanding || state == eStateTalking) {
      const TPelObjRef object = c.AltLink();
      int32_t direction = c.Int();
      if (!object.IsEmpty()) {
        const TPoint from = *character.GetPoint(fid::CharacterPosition);
        const TPoint to = ObjectTarget(object);
        direction = GetDirectionAngle(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y));
      }
      character.SetInt(fid::CharacterDirection, direction, ENotifyMode::IfChanged);
      if (StateOf(character) == eStateTurning) c.SetStarted(true);
    }
  }
  if (!c.Skip() && StateOf(character) == eStateTurning) {
    c.Wait();
    return;
  }
  c.SetStarted(false);
}

void StopCharacter(TActionPartCall& c) {
  if (TGCharacter* runtime = RuntimeCharacter(CharacterOrCurrent(c, c.Link()))) runtime->StopWalking();
}

// Int 1: the current character follows the Link character; any other
// value: the Link character follows the current one.
void FollowCharacter(TActionPartCall& c) {
  const TPelObjRef current = CharacterOrCurrent(c, TPelObjRef());
  const TPelObjRef other = CharacterOrCurrent(c, c.Link());
  const bool currentFollows = c.Int() == 1;
  TPelObjRef follower = currentFollows ? current : other;
  follower.SetInt(fid::CharacterFollowReachDistance, c.AltInt(), ENotifyMode::IfChanged);
  follower.SetLink(fid::CharacterFollowAction, c.AltLink(), true);
  follower.SetLink(fid::CharacterFollowCharacter, currentFollows ? other : current, true);
}

void StopFollow(TActionPartCall& c) {
  CharacterOrCurrent(c, c.Link()).ClearLink(fid::CharacterFollowCharacter, true);
}

// ---- scrolling and the way system ----

void SetScrollcharacter(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  game.SetBool(fid::GameScrollCenterCharacter, c.Int() == 0, ENotifyMode::IfChanged);
  game.SetLink(fid::GameScrollCharacter, CharacterOrCurrent(c, c.Link()), true);
}

// Halves rounded toward minus infinity (the shift of a signed value is
// arithmetic).
int32_t FloorHalf(int32_t value) { return value >> 1; }

// The object in the middle of the view: its position less half the view
// of the current scene's scroll state.
void ScrollScene(TActionPartCall& c) {
  TPoint target = *c.Link().GetPoint(fid::ObjectPosition);
  const TEntity scene = static_cast<TEntity>(SceneShell().GetCurrentSceneEntity());
  ERegistry& registry = GetRegistry();
  if (scene != kNoEntity && registry.Has<RSceneScroll>(scene)) {
    const RSceneScroll& view = registry.Get<RSceneScroll>(scene);
    target = TPoint(target.x - FloorHalf(view.viewWidth), target.y - FloorHalf(view.viewHeight));
  }
  c.Game().SetPoint(fid::GameScrollToPoint, target, ENotifyMode::Always);
}

void ScrollSceneXy(TActionPartCall& c) {
  c.Game().SetPoint(fid::GameScrollToPoint, TPoint(c.Int(), c.AltInt()), ENotifyMode::Always);
}

// The extent from `first` to `last`, both included; an extent beyond the
// int range stops at its end.
int32_t Extent(int32_t first, int32_t last) {
  const int64_t extent = int64_t{last} - first + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(extent, INT32_MIN, INT32_MAX));
}

void SetScrollableArea(TActionPartCall& c, bool horizontal) {
  TPelObjRef scene = SceneOrCurrent(c, c.Link());
  if (scene.IsEmpty()) return;
  TRect area = *scene.GetRect(fid::SceneScrollableArea);
  if (horizontal) {
    area.x = c.Int();
    area.width = Extent(c.Int(), c.AltInt());
  } else {
    area.y = c.Int();
    area.height = Extent(c.Int(), c.AltInt());
  }
  scene.SetRect(fid::SceneScrollableArea, area, ENotifyMode::IfChanged);
}

void SetHorizontalScrollableArea(TActionPartCall& c) { SetScrollableArea(c, true); }
void SetVerticalScrollableArea(TActionPartCall& c) { SetScrollableArea(c, false); }

void ChangeWaysystem(TActionPartCall& c) {
  const TPelObjRef waySystem = c.Link();
  TPelObjRef scene = waySystem.GetParent();
  if (!scene.IsEmpty()) scene.SetLink(fid::SceneCurrentWaySystem, waySystem, true);
}

// ---- character properties (the same in skip mode) ----

void HideCharacter(TActionPartCall& c) {
  CharacterOrCurrent(c, c.Link()).SetBool(fid::CharacterActive, c.Int() != 1, ENotifyMode::IfChanged);
}

void SetCharacterspeed(TActionPartCall& c) {
  TPelObjRef outfit = CharacterOrCurrent(c, c.Link()).GetLinkedObject(fid::CharacterCurrentOutfit);
  outfit.SetInt(fid::OutfitCharacterSpeed, c.Int(), ENotifyMode::IfChanged);
}

void SetCharacteranimIndex(TActionPartCall& c) {
  CharacterOrCurrent(c, c.Link()).SetInt(fid::CharacterAnimIndex, c.Int(), ENotifyMode::IfChanged);
}

// The outfit's character wears it; with Int != 0 the old outfit's
// animations stay loaded.
void ChangeOutfit(TActionPartCall& c) {
  const TPelObjRef outfit = c.Link();
  TPelObjRef character = outfit.GetParent();
  if (character.IsEmpty()) return;
  TGCharacter* runtime = RuntimeCharacter(character);
  if (runtime && runtime->GetCharacterObject() != character) runtime = nullptr;
  if (runtime && c.Int() != 0) runtime->SetUnloadOnOutfitChange(false);
  character.SetLink(fid::CharacterCurrentOutfit, outfit, true);
  if (runtime) runtime->SetUnloadOnOutfitChange(true);
}

void ChangeCommentset(TActionPartCall& c) {
  const TPelObjRef commentSet = c.Link();
  if (commentSet.IsEmpty()) return;
  CharacterOrCurrent(c, c.AltLink()).SetLink(fid::CharacterCurrentCommentSet, commentSet, true);
}

void ChangeWalkingsound(TActionPartCall& c) {
  CharacterOrCurrent(c, c.Link()).SetPath(fid::CharacterWalkingSound, part_objects::Path(c), ENotifyMode::IfChanged);
}

void ChangeFont(TActionPartCall& c) { CharacterOrCurrent(c, c.AltLink()).SetLink(fid::CharacterFont, c.Link(), true); }

constexpr TActionPartHandlerEntry kSceneCharacterCommands[] = {
    {acmd::ChangeScene, ChangeScene, nullptr},
    {acmd::ShowScene, ShowScene, nullptr},
    {acmd::ChangeCharacter, ChangeCharacter, nullptr},
    {acmd::ShowCharacter, ShowCharacter, nullptr},
    {acmd::SetCharacterToObject, SetCharacterToObject, nullptr},
    {acmd::SetCharacterToPosition, SetCharacterToPosition, nullptr},
    {acmd::PreloadUnloadCharacter, PreloadUnloadCharacter, nullptr},
    {acmd::CharacterGoto, CharacterGoto, nullptr},
    {acmd::CharacterGotoP, CharacterGoto, nullptr},
    {acmd::CharacterGotoXy, CharacterGotoXy, nullptr},
    {acmd::CharacterGotoXyp, CharacterGotoXy, nullptr},
    {acmd::WaitonCharacter, WaitonCharacter, nullptr},
    {acmd::AlignCharacter, AlignCharacter, nullptr},
    {acmd::StopCharacter, StopCharacter, nullptr},
    {acmd::FollowCharacter, FollowCharacter, nullptr},
    {acmd::StopFollow, StopFollow, nullptr},
    {acmd::SetScrollcharacter, SetScrollcharacter, nullptr},
    {acmd::ScrollScene, ScrollScene, nullptr},
    {acmd::ScrollSceneXy, ScrollSceneXy, nullptr},
    {acmd::SetHorizontalScrollableArea, SetHorizontalScrollableArea, nullptr},
    {acmd::SetVerticalScrollableArea, SetVerticalScrollableArea, nullptr},
    {acmd::ChangeWaysystem, ChangeWaysystem, nullptr},
    {acmd::HideCharacter, HideCharacter, nullptr},
    {acmd::SetCharacterspeed, SetCharacterspeed, nullptr},
    {acmd::SetCharacteranimIndex, SetCharacteranimIndex, nullptr},
    {acmd::ChangeOutfit, ChangeOutfit, nullptr},
    {acmd::ChangeCommentset, ChangeCommentset, nullptr},
    {acmd::ChangeWalkingsound, ChangeWalkingsound, nullptr},
    {acmd::ChangeFont, ChangeFont, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> SceneCharacterCommandHandlers() { return kSceneCharacterCommands; }
