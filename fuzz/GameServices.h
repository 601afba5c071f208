// The services record as the player fills it for the game control (its
// scene shell, action shell, container hooks: AddAppServices), with a scene
// runtime when one is given, for the lifetime of the scope; the record
// installed before comes back at its end. For the targets that run the
// game control.
#pragma once

#include <memory>

#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "game/GameSceneHost.h"
#include "game/services/AppServices.h"
#include "scene/SceneRuntimeService.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"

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

// What a running game control needs around it, for the lifetime of the
// scope: a fresh registry (with the record callbacks), physics system and
// running-text list, the scene host with the scene systems' runtime, and the
// player's services record over them.
class TRunningGameScope {
 public:
  TRunningGameScope() = default;
  TRunningGameScope(const TRunningGameScope&) = delete;
  TRunningGameScope& operator=(const TRunningGameScope&) = delete;

  TSceneRuntimeService& Runtime() const { return *mRuntime; }

 private:
  static bool InstallCallbacks() {
    InstallRecordCallbacks(GetRegistry());
    return true;
  }
  TProcessWideScope<ERegistry> mRegistry;
  TProcessWideScope<EPhysicsSystem> mPhysics;
  TProcessWideScope<TRunningTextList> mTexts;
  bool mCallbacks = InstallCallbacks();
  TGameSceneHost mHost;
  std::unique_ptr<TSceneRuntimeService> mRuntime = MakeSceneSystemsRuntime(mHost);
  TGameServicesScope mServices{mRuntime.get()};
};

// A new object of `table` under `parent` (field -1: none), its run-time
// state made.
inline TPelObjRef NewObject(TPellucineGame& game, int32_t table, const TPelObjRef& parent, int32_t field) {
  TPelObjRef object = game.CreateObject(table, parent, field, false);
  object.Get()->GetTypeGroup()->RunStateCallback(object.Get());
  return object;
}

}  // namespace fuzz

