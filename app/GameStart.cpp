// Starting the game after the load: the first scene and the start action,
// a savegame named at start-up, and the change of the current character.
#include "app/GameControl.h"
#include "app/Savegame.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/Containers.h"

namespace {
// Entry 0 of the open savegame container (the slot in the name is not part
// of the lookup).
constexpr char16_t kSavegameStateKey[] = u"ptp_savedata.xml#g#-01#00000#";
}  // namespace

void TGameControl::StartGame() {
  AppServices().sound->StopAndDeleteAll();
  const TPelObjRef scene = mSceneControl.GetSceneObject();
  if (!scene.IsEmpty()) mSceneControl.ChangeScene(scene, false, false);
}

void TGameControl::RunStartAction() {
  const TPelObjRef action = GetGameObject().GetLinkedObject(fid::GameStartAction);
  if (action.IsEmpty()) return;
  const TAppServices services = AppServices();
  services.actions->StartAction(action);
  services.actions->ExecuteRunningActions(0, false);
}

bool TGameControl::LoadSavegameFile(TMSavegame& savegame) {
  const std::u16string runningGame = GetFileNameFromPath(GetGameObject().GetPath(fid::GameComposedFile));
  const std::u16string& savedGame = savegame.GetGameFileName();
  const bool changeGame = !savedGame.empty() && IsPackedGame() && savedGame != runningGame;
  std::u16string file = savegame.GetFilePath();
  NormalizePath(file);
  const std::string fileUtf8 = ToUtf8(file);
  if (!OpenSavegameContainer(file, kSavegamePassword)) {
    EngineEventHandler("LoadingSavegameFailed", fileUtf8);
    return false;
  }
  // A failed change leaves the running game; the state read below then
  // fails or lands in it, as the load of that state decides.
  if (changeGame) static_cast<void>(ChangeGame(savedGame, false));
  if (!mGame->LoadSavegameData(kSavegameStateKey, kSavegamePassword)) {
    EngineEventHandler("LoadingSavegameFailed", fileUtf8);
    return false;
  }
  // Rebuilding the run-time state from the loaded data (texts, dialog,
  // characters, interfaces, actions, scripts, the saved scene) needs the
  // scene runtime.
  PEL_LOG_WARNING(u"The savegame state cannot be applied yet (no scene runtime).");
  EngineEventHandler("LoadingSavegameSuccess", fileUtf8);
  return true;
}

void TGameControl::ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) {
  // The Game field handler hears the write of GameCurrentCharacter below and
  // asks for this change again; the change under way goes on with its own
  // scene and fade.
  if (mChangingCharacter) return;
  TPelObjRef game = GetGameObject();
  TShellCharacter* const current = mCharacters.GetCurrent();
  const bool isCurrent = current && current->GetCharacterObject() == character;
  if (!isCurrent) {
    TShellCharacter* next = GetCharacterOrCurrent(character);
    if (next) {
      mCharacters.SetCurrent(next);
      mCharacters.SetScroll(next);
      mChangingCharacter = true;
      game.SetLink(fid::GameCurrentCharacter, next->GetCharacterObject(), true);
      mChangingCharacter = false;
      game.SetLink(fid::GameScrollCharacter, next->GetCharacterObject(), true);
    }
    mCommandState.ClearCurrentObject();
    game.ClearLink(fid::GameSavedObject, true);
    mObjectsUnderCursor.clear();
  }
  TPelObjRef target = scene;
  if (target.IsEmpty() && mCharacters.GetCurrent()) {
    target = mCharacters.GetCurrent()->GetCharacterObject().GetLinkedObject(fid::CharacterScene);
  }
  if (!target.IsEmpty() && target != mSceneControl.GetSceneObject()) mSceneControl.ChangeScene(target, fade, false);
  RepeatHover();
}
