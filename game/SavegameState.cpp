/*
 * Carries run-time state into database fields before a save and back out after a load.
 * SyncSavegameState walks one table of components and calls the prepare or the restore function of
 * each row the data version includes. Most rows hand the work to the subsystem that owns the
 * state; the game control's own fields go through SyncShellState, where a TSavegameSync turns the
 * same calls into writes or reads. Since prepare fills the fields, it has to run before the
 * database is written, and restore after the saved data is in place.
 */
#include "game/SavegameState.h"

#include <cstdio>
#include <cstdlib>

#include "actions/runtime/RunningActions.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/GameScroll.h"
#include "game/services/AppServices.h"
#include "game/Tween.h"
#include "database/DataVersion.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/LuaHostService.h"
#include "scene/text/RunningText.h"

namespace {
// The first savegame versions that carry a kind of state.
constexpr int32_t kEventHandlersSince = 166;

}  // namespace

// The direction decides which side is overwritten: loading replaces the caller's value, saving
// replaces the field. ENotifyMode::Never keeps a save from announcing changes to a game that is
// still running.
void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, std::u16string& value) const {
  if (mLoading) value = object.GetString(fieldId);
  else object.SetString(fieldId, value, ENotifyMode::Never);
}

void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, TPoint& value) const {
  if (mLoading) value = *object.GetPoint(fieldId);
  else object.SetPoint(fieldId, value, ENotifyMode::Never);
}

void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, TPelObjRef& value) const {
  if (mLoading) value = object.GetLinkedObject(fieldId);
  else object.SetLink(fieldId, value, false);
}

void SyncShellState(TSavegameSync& s, TGameControl& control) {
  TPelObjRef game = control.GetGameObject();
  // The name goes one way only. Loading has nothing in the game control to put it in; the savegame
  // menu reads it from the stored field itself (TMSavegame::ReadOpenState).
  if (s.IsSaving()) {
    std::u16string name = control.MakeSavegameName();
    s.Sync(game, fid::GameSaveGameName, name);
  }
  // Saved from a menu, the game scene under the menu and the view it had
  // are stored, not the menu: the load comes back to the game. Before any
  // scene was shown there is no such scene and the requested one stands.
  TPelObjRef scene;
  TPoint scroll;
  if (s.IsSaving()) {
    // Null before a scene was drawn, hence the test before IsMenu.
    const TGScene* drawn = control.GetSceneControl().GetDrawnScene();
    if (drawn && drawn->IsMenu()) control.GetSceneControl().GetReturnScene(scene, scroll);
    // Still empty when no menu is drawn or when the menu has no scene to return to. Scene and
    // scroll position are replaced together, so the stored view belongs to the stored scene.
    if (scene.IsEmpty()) {
      scene = control.GetSceneControl().GetSceneObject();
      // The casts cut toward zero: a scroll position of 120.7 is stored as 120.
      scroll = TPoint(static_cast<int32_t>(control.GetScroll().GetScrollX()), static_cast<int32_t>(control.GetScroll().GetScrollY()));
    }
  }
  // When loading, the scene and the scroll position land in local variables and are not applied
  // here.
  s.Sync(game, fid::GameCurrentScene, scene);
  s.Sync(game, fid::GameScrollPosition, scroll);
  // When saving, this is the value stored; when loading, the next line replaces it with the saved
  // dialog, which ApplySavedDialog then takes up.
  TPelObjRef dialog = control.GetDialogObject();
  s.Sync(game, fid::GameDialog, dialog);
  // The saved scene is entered once everything else is back
  // (TGameControl::EnterSavedScene).
  if (s.IsLoading()) control.ApplySavedDialog(dialog);
}

namespace {
// The table holds plain function pointers without a syncer, so this function and RestoreShell each
// make their own: saving uses the current data version, loading the version of the savegame.
void PrepareShell(TGameControl& control) {
  TSavegameSync s(false, kCurrentDataVersion);
  SyncShellState(s, control);
}
void RestoreShell(TGameControl& control, int32_t version) {
  TSavegameSync s(true, version);
  SyncShellState(s, control);
}
void PrepareTexts(TGameControl& control) {
  control.ForEachRunningText([](TGText& text) { text.PrepareForSave(); });
}
void RestoreTexts(TGameControl& control, int32_t /*version*/) { control.RestoreTexts(); }
// The running actions are reached through RunningActions() and not through the control, which is
// why this function leaves its parameter unused while restoring needs the control's game.
void PrepareActions(TGameControl& /*control*/) { RunningActions().PrepareRunningActionsForSave(); }
void RestoreActions(TGameControl& control, int32_t /*version*/) {
  RunningActions().LoadRunningActions(*control.GetGame());
}
void PrepareAnimations(TGameControl& control) { PrepareRunningAnimationsForSave(*control.GetGame()); }
void RestoreAnimations(TGameControl& control, int32_t /*version*/) { LoadRunningAnimations(*control.GetGame()); }
void PrepareCharacters(TGameControl& control) {
  for (const auto& character : control.GetCharacters()) character->WritePosition();
}
void RestoreCharacters(TGameControl& control, int32_t /*version*/) {
  for (const auto& character : control.GetCharacters()) character->RestoreFromData();
}
// The registry's text lives in GameRegisteredEventHandlers: written into
// the field before the database is saved, read back from it after.
void PrepareEventHandlers(TGameControl& control) { control.StoreEventHandlers(); }
void RestoreEventHandlers(TGameControl& control, int32_t /*version*/) { control.RestoreEventHandlers(); }
// Without a Lua host neither function does anything, so the save or load goes on and the stored
// script variables are left untouched.
void PrepareScriptState(TGameControl& control) {
  if (TLuaHostService* lua = AppServices().lua) lua->SaveScriptVariables(*control.GetGame());
}
void RestoreScriptState(TGameControl& control, int32_t /*version*/) {
  if (TLuaHostService* lua = AppServices().lua) lua->RestoreScriptVariables(*control.GetGame());
}

// The order is part of the behaviour, as the rows run from top to bottom in both directions. The
// event handlers stand before the script variables, and a since of 0 marks a row without a version
// limit of its own.
constexpr TSavegameComponent kComponents[] = {
    {"game control", 0, &PrepareShell, &RestoreShell},
    {"texts", 0, &PrepareTexts, &RestoreTexts},
    {"running actions", 0, &PrepareActions, &RestoreActions},
    {"running animations", 0, &PrepareAnimations, &RestoreAnimations},
    {"characters", 0, &PrepareCharacters, &RestoreCharacters},
    {"event handlers", kEventHandlersSince, &PrepareEventHandlers, &RestoreEventHandlers},
    {"script variables", 0, &PrepareScriptState, &RestoreScriptState},
};
}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const TSavegameComponent> SavegameComponents() { return kComponents; }

void SyncSavegameState(const TSyncDirection& s, TGameControl& control) {
  for (const TSavegameComponent& component : kComponents) {
    // A savegame of data version 165 skips the event handlers and leaves the registered ones as
    // they are; one of version 166 restores them. The test applies to saving too, with the version
    // the syncer was given.
    if (!s.Since(component.since)) continue;
    if (s.IsSaving()) {
      component.prepare(control);
    } else {
      // The version is passed on so that a row can treat older data differently; of the present
      // rows only RestoreShell uses it.
      component.restore(control, s.Version());
    }
  }
}
