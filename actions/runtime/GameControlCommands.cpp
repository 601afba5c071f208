// The savegame and game-control commands: the quick savegame and the
// numbered bookmarks saved and loaded, savegames deleted, a menu scene's
// slots scrolled, cutscenes begun and ended, the language changed and the
// game quit. Savegames go through the game control's savegame functions
// (ActionShellService.h). Each handler is a row of the table at the end.
//
// A saving part decides whether and where its action is part of the
// savegame: a finished action is left out (RunningActions.h), a continuing
// one is stored on the part after the save part.
#include <cstdint>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "actions/runtime/internal/CommandSupport.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "scene/SceneRuntimeService.h"
#include "scene/services/SceneShellService.h"

namespace {

constexpr int32_t kQuickSavegame = -1;
constexpr int32_t kLastSlot = 99;

// While a scene change fades nothing is loaded or saved: the refusal is
// logged with the part's kind ("Load/Save game", "Load/Save autosave").
bool RefusedWhileChangingScene(const TActionPartCall& c, const char16_t* kind) {
  if (!SceneShell().IsChangingScene()) return false;
  if (gLogLevel >= 1) {
    const TActionLogName action(c);
    PEL_LOG_WARNING(u"'%s' action part of action '%s' (data id: %d) was not executed because scene is currently "
                    u"faded.",
                    kind, action.name.c_str(), action.id);
  }
  return true;
}

// The game control writes the savegame of the slot (and shows a failure to
// the player); a write that failed is logged here with its reason (the slot
// keeps the savegame it had).
void Save(int32_t slot) {
  if (const TResult<void> saved = ActionShell().SaveSavegame(slot); !saved) {
    PEL_LOG_WARNING(u"Save game: savegame %d was not written; the one saved before stays.", slot);
    LogError(saved.Error(), 1);
  }
}

// The savegame stores the action on the part after this one (finished, so
// left out, when that is past its last part); afterwards the action is on
// this part again and not finished.
void SaveContinuing(TActionPartCall& c, int32_t slot) {
  TPellucineObject& active = c.ActiveAction();
  const int32_t here = c.Position();
  active.SetInt(fid::ActionActionPartIndex, here + 1, ENotifyMode::IfChanged);
  if (here + 1 >= c.PartCount()) c.Action().SetFinished(true);
  Save(slot);
  active.SetInt(fid::ActionActionPartIndex, here, ENotifyMode::IfChanged);
  c.Action().SetFinished(false);
}

// The loaded savegame replaces every running action: this one ends here.
void EndForLoad(TActionPartCall& c) {
  c.Action().SetFinished(true);
  c.Wait();
}

// Int: 0 load, else save the quick savegame; AltInt != 0: the action goes
// on after this part in the savegame.
void LoadSaveGame(TActionPartCall& c) {
  if (RefusedWhileChangingScene(c, u"Load/Save game")) return;
  if (c.Int() == 0) {
    EndForLoad(c);
    static_cast<void>(ActionShell().LoadSavegame(kQuickSavegame));
    return;
  }
  if (c.AltInt() != 0) {
    SaveContinuing(c, kQuickSavegame);
    return;
  }
  // Left out of the savegame, and finished here: its following parts run
  // in this call until one waits.
  c.Action().SetFinished(true);
  Save(kQuickSavegame);
}

// Int: 0 load, else save; AltInt: the slot 0..99; AltInt2 != 0: the action
// goes on after this part in the savegame.
void LoadSaveBookmark(TActionPartCall& c) {
  if (RefusedWhileChangingScene(c, u"Load/Save autosave")) return;
  const int32_t slot = c.AltInt();
  const bool numbered = slot >= 0 && slot <= kLastSlot;
  if (c.Int() == 0) {
    EndForLoad(c);
    if (numbered) static_cast<void>(ActionShell().LoadSavegame(slot));
    return;
  }
  if (!numbered) return;
  if (c.AltInt2() != 0) {
    SaveContinuing(c, slot);
    return;
  }
  c.Action().SetFinished(true);
  Save(slot);
  c.Action().SetFinished(false);
}

// Int != 0: the slot AltInt; 0: the savegame selected in the menu scene.
void DeleteSavegame(TActionPartCall& c) { ActionShell().DeleteSavegame(c.Int() != 0 ? c.AltInt() : kQuickSavegame); }

void ScrollSavegames(TActionPartCall& c) {
  if (TGScene* scene = CurrentRunTimeScene()) scene->ScrollSavegames(c.Int() != 0);
}

// Int: 0 begin, else end. A skipped cutscene stops at its end: the rest of
// the action runs from the next frame on.
void BeginEndCutscene(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  const bool begin = c.Int() == 0;
  game.SetBool(fid::GameHideCursor, begin, ENotifyMode::IfChanged);
  game.SetBool(fid::GameHideInterfaces, begin, ENotifyMode::IfChanged);
  if (begin) {
    game.SetLink(fid::GameCutsceneAction, c.ActiveActionRef(), false);
    return;
  }
  if (c.Skip() && c.Position() + 1 < c.PartCount()) {
    c.JumpTo(c.Position() + 1);
    c.Wait();
  }
  game.ClearLink(fid::GameCutsceneAction, false);
}

void ChangeLanguage(TActionPartCall& c) { c.Game().SetLink(fid::GameStandardLanguage, c.Link(), true); }

void QuitGame(TActionPartCall& c) {
  ActionShell().RequestQuit();
  c.EndCall();
}

constexpr TActionPartHandlerEntry kGameControlCommands[] = {
    {acmd::LoadSaveGame, LoadSaveGame, nullptr},
    {acmd::LoadSaveBookmark, LoadSaveBookmark, nullptr},
    {acmd::DeleteSavegame, DeleteSavegame, nullptr},
    {acmd::ScrollSavegames, ScrollSavegames, nullptr},
    {acmd::BeginEndCutscene, BeginEndCutscene, nullptr},
    {acmd::ChangeLanguage, ChangeLanguage, nullptr},
    {acmd::QuitGame, QuitGame, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> GameControlCommandHandlers() { return kGameControlCommands; }
