// TGameSceneHost: the game control as the running scene asks it
// (scene/scene/SceneHost.h): the game's resolution, the run-time characters
// and the start of the scene's own actions. The rest of what a scene asks
// (cursor, interfaces, texts, dialogs, menus) answers as the neutral host
// until the shell's scene control has it.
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
  void StartActionNow(const TPelObjRef& action) override;
  // The screen picture kept under a menu.
  void ReleaseMenuCapture() override;
};
