// The services record as the player fills it for the game control (its
// scene shell, action shell, container hooks: AddAppServices), with a scene
// runtime when one is given, for the lifetime of the scope; the record
// installed before comes back at its end. For the targets that run the
// game control.
#pragma once

#include "foundation/Services.h"
#include "game/services/AppServices.h"
#include "scene/SceneRuntimeService.h"

namespace fuzz {

class TGameServicesScope {
 public:
  explicit TGameServicesScope(TSceneRuntimeService* runtime = nullptr)
      : mSaved(GetServices()), mRuntime(runtime) {
    TServices services = mSaved;
    AddAppServices(services);
    if (runtime) TProcessWide<TSceneRuntimeService>::Install(runtime);
    InstallServices(services);
  }
  ~TGameServicesScope() {
    InstallServices(mSaved);
    if (mRuntime) TProcessWide<TSceneRuntimeService>::UninstallIf(mRuntime);
  }
  TGameServicesScope(const TGameServicesScope&) = delete;
  TGameServicesScope& operator=(const TGameServicesScope&) = delete;

 private:
  TServices mSaved;
  TSceneRuntimeService* mRuntime;
};

}  // namespace fuzz
