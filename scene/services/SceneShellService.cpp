#include "scene/services/SceneShellService.h"

#include "foundation/Services.h"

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
