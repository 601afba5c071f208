// Starting the game after the load: the first scene and the start action,
// and the change of the current character.
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/CharacterList.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/Containers.h"

void TGameControl::StartGame() {
  AppServices().sound->RemoveAllSounds();
  const TPelObjRef scene = mSceneControl->GetSceneObject();
  if (!scene.IsEmpty()) mSceneControl->ChangeScene(scene, false, false);
}

void TGameControl::RunStartAction() {
  const TPelObjRef action = GetGameObject().GetLinkedObject(fid::GameStartAction);
  if (action.IsEmpty()) return;
  const TAppServices services = AppServices();
  services.actions->StartAction(action);
  services.actions->ExecuteRunningActions(0, false);
}

void TGameControl::ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) {
  // The Game field handler hears the write of GameCurrentCharacter below and
  // asks for this change again; the change under way goes on with its own
  // scene and fade.
  if (mChangingCharacter) return;
  TPelObjRef game = GetGameObject();
  TShellCharacter* const current = mCharacters->GetCurrent();
  const bool isCurrent = current && current->GetCharacterObject() == character;
  if (!isCurrent) {
    TShellCharacter* next = GetCharacterOrCurrent(character);
    if (current) current->ResetRandomAnimationTimer();
    if (next) {
      mCharacters->SetCurrent(next);
      mCharacters->SetScroll(next);
      mChangingCharacter = true;
      game.SetLink(fid::GameCurrentCharacter, next->GetCharacterObject(), true);
      mChangingCharacter = false;
      game.SetLink(fid::GameScrollCharacter, next->GetCharacterObject(), true);
      next->ResetRandomAnimationTimer();
    }
    mCommandState.ClearCurrentObject();
    game.ClearLink(fid::GameSavedObject, true);
    if (game.GetBool(fid::GameUsedItemPicked)) mCommandState.ClearUsedItem();
    mObjectsUnderCursor.clear();
    RefreshDisplayedInterfaces();
    SelectActiveCommand();
  }
  TPelObjRef target = scene;
  if (target.IsEmpty() && mCharacters->GetCurrent()) {
    target = mCharacters->GetCurrent()->GetCharacterObject().GetLinkedObject(fid::CharacterScene);
  }
  if (!target.IsEmpty() && target != mSceneControl->GetSceneObject()) {
    mSceneControl->ChangeScene(target, fade, false);
  } else {
    LayoutInterfaces(false, nullptr);
    ScrollToCharacter(mCharacters->GetCurrent());
  }
  RepeatHover();
}
