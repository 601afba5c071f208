/*
 * Passes what a running scene asks on to the game control, to one of its run-time characters or to
 * the application services. Nothing is stored between calls: the game control is looked up again
 * each time, and without one the queries give default or empty results and the commands do
 * nothing. Starting an action and releasing the menu capture skip that lookup and go straight to
 * the application services, which must exist by then. Characters go back to the scene as small
 * entries pairing the data object with its entity.
 */
#include "game/GameSceneHost.h"

#include "game/GameControl.h"
#include "database/FieldIds.h"

namespace {
// A null character gives the default entry, so a failed lookup can be passed in directly. The cast
// wraps a negative entity: -1 would become 4294967295.
TSceneCharacterEntry EntryOf(const TShellCharacter* character) {
  if (!character) return {};
  return TSceneCharacterEntry{character->GetCharacterObject(), static_cast<uint32_t>(character->GetEntity())};
}

// The run-time character of exactly that handle; null without one.
TShellCharacter* RunTimeCharacter(const TPelObjRef& character) {
  const TGameControl* control = GetGameControl();
  // An empty handle stops here and never falls back to the current character, unlike
  // FindCharacterOrCurrent below.
  return control && !character.IsEmpty() ? control->FindCharacter(character) : nullptr;
}
}  // namespace

TSize TGameSceneHost::GetResolution() {
  const TGameControl* control = GetGameControl();
  if (!control) return TSize();
  TSize size;
  control->GetResolution(size.width, size.height);
  return size;
}

std::vector<TSceneCharacterEntry> TGameSceneHost::GetCharacters() {
  std::vector<TSceneCharacterEntry> out;
  if (const TGameControl* control = GetGameControl()) {
    for (const std::unique_ptr<TShellCharacter>& character : control->GetCharacters())
      out.push_back(EntryOf(character.get()));
  }
  return out;
}

TSceneCharacterEntry TGameSceneHost::FindCharacterOrCurrent(const TPelObjRef& character) {
  const TGameControl* control = GetGameControl();
  return control ? EntryOf(control->FindCharacterOrCurrent(character)) : TSceneCharacterEntry();
}

void TGameSceneHost::CharacterJoinedScene(const TPelObjRef& character, int32_t /*backgroundHeight*/) {
  if (TShellCharacter* runtime = RunTimeCharacter(character)) {
    runtime->RebuildScaleTable();
    runtime->ResetRandomAnimationTimer();
  }
}

void TGameSceneHost::CharacterNotOnScene(const TPelObjRef& character, bool wasOnScene) {
  TShellCharacter* runtime = RunTimeCharacter(character);
  if (!runtime) return;
  // The sound stops even for a character that was not on the scene; the removal and the unloading
  // of its animations are only for one that was.
  runtime->StopWalkingSound();
  if (!wasOnScene) return;
  runtime->RemoveFromScene();
  runtime->UnloadOutfitAnimations();
}

void TGameSceneHost::PlaceCharacterOnScene(const TPelObjRef& character, const TPelObjRef& scene, TPoint position,
                                           int32_t direction) {
  if (TShellCharacter* runtime = RunTimeCharacter(character)) runtime->PlaceOnScene(scene, position, direction);
}

void TGameSceneHost::WaySystemChanged(const TPelObjRef& character) {
  TShellCharacter* runtime = RunTimeCharacter(character);
  if (!runtime) return;
  // The way system comes from the scene the character is linked to, which need not be the
  // runtime's current scene.
  const TPelObjRef scene = character.GetLinkedObject(fid::CharacterScene);
  runtime->OnWaySystemChanged(scene.GetLinkedObject(fid::SceneCurrentWaySystem), true);
}

// The running actions take it up from the next frame: the action service
// has no call that runs one action's parts alone.
void TGameSceneHost::StartActionNow(const TPelObjRef& action) { AppServices().actions->StartAction(action); }

void TGameSceneHost::ReleaseMenuCapture() { AppServices().renderer->ReleaseScreenCapture(false); }

void TGameSceneHost::SelectCursor(const TPelObjRef& cursorOrCommand) {
  if (TGameControl* control = GetGameControl()) control->GetCursorControl()->SelectCursor(false, cursorOrCommand);
}

void TGameSceneHost::ResetCommandState() {
  if (TGameControl* control = GetGameControl()) control->ResetCommandState();
}

// The scene being entered is the runtime's current scene, not yet the scene
// control's.
void TGameSceneHost::RelinkObjectTexts() {
  if (TGameControl* control = GetGameControl()) control->ReattachObjectText(AppServices().scene->GetCurrentScene());
}

void TGameSceneHost::ScrollToCurrentCharacter() {
  // The scene is passed explicitly because TGameScroll::CenterOnCurrentCharacter replaces null
  // with the game control's current scene. It leaves the view alone when the current character is
  // linked to another scene.
  if (TGameControl* control = GetGameControl())
    control->CenterOnCurrentCharacter(AppServices().scene->GetCurrentScene());
}

void TGameSceneHost::ClearUsedItem() {
  if (TGameControl* control = GetGameControl()) control->GetCommandState().ClearUsedItem();
}
