/*
 * Answers the running scene by passing its questions and requests on to the game control, the
 * action service and the renderer. The control is looked up anew in each call that needs it, so no
 * pointer is kept that could outlive it. Without a control, queries give empty values and requests
 * to it do nothing. Starting an action and releasing the menu capture go to the services directly
 * and do not depend on it.
 */
#include "app/GameSceneHost.h"

#include "app/GameControl.h"

namespace {
// Null gives an empty entry, so a lookup result can be passed in untested.
TSceneCharacterEntry EntryOf(const TShellCharacter* character) {
  if (!character) return {};
  return TSceneCharacterEntry{character->GetCharacterObject(), static_cast<uint32_t>(character->GetEntity())};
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
  // The entries carry the data object and the entity number, not the TShellCharacter itself, which
  // the control goes on owning.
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

void TGameSceneHost::ScrollToCurrentCharacter() {
  if (TGameControl* control = GetGameControl())
    control->CenterOnCurrentCharacter(AppServices().scene->GetCurrentScene());
}

void TGameSceneHost::ClearUsedItem() {
  if (TGameControl* control = GetGameControl()) control->ClearUsedItem();
}
