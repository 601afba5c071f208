/*
 * Supplies the scene shell's savegame defaults and picks between the installed shell and a shared
 * neutral one that inherits those defaults unchanged.
 */
#include "scene/services/SceneShellService.h"

#include "foundation/Services.h"
#include "scene/services/SceneSavegames.h"

// The list is emptied too, so a caller's earlier numbers do not survive the false answer.
bool TSceneShellService::ListSavegameNumbers(std::vector<int32_t>& numbers) {
  numbers.clear();
  return false;
}

std::unique_ptr<TSceneSavegame> TSceneShellService::MakeSlotSavegame(int32_t number, TSize /*snapshot*/,
                                                                     TPellucine* /*database*/) {
  return std::make_unique<TSceneSavegame>(number);
}

namespace {
class TNeutralSceneShell final : public TSceneShellService {};
}  // namespace

TSceneShellService& NeutralSceneShell() {
  static TNeutralSceneShell shell;
  return shell;
}

TSceneShellService& SceneShell() {
  TSceneShellService* shell = GetServices().sceneShell;
  return shell ? *shell : NeutralSceneShell();
}
