#include "game/SavegameState.h"

#include <cstdio>
#include <cstdlib>

#include "actions/runtime/RunningActions.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/GameScroll.h"
#include "game/services/AppServices.h"
#include "game/Tween.h"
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
    const TGScene* drawn = control.GetSceneControl().GetDrawnScene();
    if (drawn && drawn->IsMenu()) control.GetSceneControl().GetReturnScene(scene, scroll);
    if (scene.IsEmpty()) {
      scene = control.GetSceneControl().GetSceneObject();
      scroll = TPoint(static_cast<int32_t>(control.GetScroll().GetScrollX()), static_cast<int32_t>(control.GetScroll().GetScrollY()));
    }
  }
  s.Sync(game, fid::GameCurrentScene, scene);
  s.Sync(game, fid::GameScrollPosition, scroll);
  TPelObjRef dialog = control.GetDialogObject();
  s.Sync(game, fid::GameDialog, dialog);
  // The saved scene is entered once everything else is back
  // (TGameControl::EnterSavedScene).
  if (s.IsLoading()) control.ApplySavedDialog(dialog);
}

void SyncRunTimeState(TSavegameSync& s, TGameControl& control) {
  TPellucine& database = *control.GetDatabase();
  if (s.IsSaving()) {
    control.ForEachRunningText([](TGText& text) { text.PrepareForSave(); });
    RunningActions().PrepareRunningActionsForSave();
    PrepareRunningAnimationsForSave(database);
    for (const auto& character : control.GetCharacters()) character->WritePosition();
    return;
  }
  control.RestoreTexts();
  RunningActions().LoadRunningActions(database);
  LoadRunningAnimations(database);
  for (const auto& character : control.GetCharacters()) character->RestoreFromData();
}

void SyncEventHandlers(TSavegameSync& s, TGameControl& control) {
  if (!s.Since(kEventHandlersSince)) return;
  // The registry's text lives in GameRegisteredEventHandlers: written into
  // the field before the database is saved, read back from it after.
  if (s.IsSaving()) control.StoreEventHandlers();
  else control.RestoreEventHandlers();
}

void SyncScriptState(TSavegameSync& s, TGameControl& control) {
  TLuaHostService* lua = AppServices().lua;
  if (!lua) return;
  if (s.IsSaving()) lua->SaveScriptVariables(*control.GetGame());
  else lua->RestoreScriptVariables(*control.GetGame());
}

void SyncSavegameState(TSavegameSync& s, TGameControl& control) {
  SyncShellState(s, control);
  SyncRunTimeState(s, control);
  // The handlers before the Lua state they name.
  SyncEventHandlers(s, control);
  SyncScriptState(s, control);
}
