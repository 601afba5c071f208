#include "scene/CommandState.h"
#include "scene/SceneRuntimeService.h"
#include "scene/interface/Interface.h"
#include "scene/registry/SceneSystems.h"
#include "scene/scene/SceneActionArea.h"

namespace {
class TNeutralScene : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const CommandState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
};
class TSceneSystems final : public TNeutralScene {
 public:
  void SetUpSceneSystems() override { InstallSceneSystems(); }
  void UpdateSceneSystems(int32_t dt, TPoint shakeOffset) override { UpdateScene(dt, shakeOffset); }
  void BuildActionAreas(const TPellucine& database) override { BuildSceneActionAreas(database); }
  void DeleteActionAreas() override { ClearSceneActionAreas(); }
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& object) override {
    return std::make_unique<TGInterface>(object);
  }
};
}  // namespace

std::unique_ptr<TSceneRuntimeService> MakeSceneSystemsRuntime() { return std::make_unique<TSceneSystems>(); }

TSceneRuntimeService& NeutralSceneRuntime() {
  static TNeutralScene scene;
  return scene;
}
