// TGameSceneHost: the game control as the running scene asks it
// (scene/scene/SceneHost.h): the game's resolution, the run-time characters
// (placed on a scene, joining it, leaving it, their way system changed),
// the command state and the used item, the start of the scene's own
// actions, the scene's cursor, the view centred on the current character
// and the screen picture kept under a menu. The
// rest of what a scene asks (interfaces, texts, dialogs, menus) answers as
// the neutral host.
//
// It reaches the one game control through GetGameControl() when asked, so
// it can be made (and installed with the scene runtime) before the game
// control exists; without one it answers as the neutral host. Main thread
// only.
#pragma once

#include <vector>

#include "scene/scene/SceneHost.h"

class TGameSceneHost final : public TSceneHost {
 public:
  TSize GetResolution() override;
  std::vector<TSceneCharacterEntry> GetCharacters() override;
  TSceneCharacterEntry FindCharacterOrCurrent(const TPelObjRef& character) override;
  // Each of these acts on the run-time character of exactly that handle.
  void CharacterJoinedScene(const TPelObjRef& character, int32_t backgroundHeight) override;
  void CharacterNotOnScene(const TPelObjRef& character, bool wasOnScene) override;
  void PlaceCharacterOnScene(const TPelObjRef& character, const TPelObjRef& scene, TPoint position,
                             int32_t direction) override;
  void WaySystemChanged(const TPelObjRef& character) override;
  void StartActionNow(const TPelObjRef& action) override;
  // The screen picture kept under a menu.
  void ReleaseMenuCapture() override;
  // The scene's cursor, in its inactive form.
  void SelectCursor(const TPelObjRef& cursorOrCommand) override;
  void ResetCommandState() override;
  void RelinkObjectTexts() override;
  // The scene being entered centres on the current character.
  void ScrollToCurrentCharacter() override;
  void ClearUsedItem() override;
};
