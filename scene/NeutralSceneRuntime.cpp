#include "scene/CommandState.h"
#include "scene/SceneRuntimeService.h"

namespace {
class TNeutralScene final : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const CommandState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
};
}  // namespace

TSceneRuntimeService& NeutralSceneRuntime() {
  static TNeutralScene scene;
  return scene;
}
