// Action parts from outside run by the running game: the game control (with
// the services the player fills for it, the scene runtime and the action
// runtime installed as the player installs them) shows a scene with two
// objects, a character stands on it, and one action made of the fuzzed
// parts starts and runs for up to 200 frames of 16 ms.
//
// Input: a part a line, "command int altInt link altLink<TAB>string", the
// numbers decimal; link and altLink pick an object of the game (the scene,
// its objects, the character, a text, a condition, a value, the action
// itself) by index, -1 for none.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ActionService.h"
#include "actions/runtime/ActionRuntimeService.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SavegameFolder.h"
#include "fuzz/GameServices.h"
#include "game/GameControl.h"
#include "game/GameSceneHost.h"
#include "game/Savegame.h"
#include "game/SceneControl.h"
#include "scene/SceneRuntimeService.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "storage/Containers.h"

namespace {

// The action runtime in the action-service slot, for one input.
class TActionRuntimeScope {
 public:
  explicit TActionRuntimeScope(TActionRuntimeService& runtime) { TProcessWide<TActionService>::Install(&runtime); }
  ~TActionRuntimeScope() { TProcessWide<TActionService>::Uninstall(); }
  TActionRuntimeScope(const TActionRuntimeScope&) = delete;
  TActionRuntimeScope& operator=(const TActionRuntimeScope&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  if (size > 16 * 1024) return 0;
  fuzz::UseScratchSavegameFolder("action-savegames");

  fuzz::TRunningGameScope running;
  TProcessWideScope<TRunningActions> actionsScope;
  {
    THGameControl control;
    TPellucineGame& game = *control.GetGame();
    TActionRuntimeService actions(game);
    TActionRuntimeScope actionScope(actions);
    const TPelObjRef scene = fuzz::NewObject(game, eScenes, TPelObjRef(), -1);
    const TPelObjRef lamp = fuzz::NewObject(game, eObjects, scene, fid::SceneObjects);
    const TPelObjRef door = fuzz::NewObject(game, eObjects, scene, fid::SceneObjects);
    TPelObjRef hero = fuzz::NewObject(game, eCharacters, TPelObjRef(), -1);
    hero.SetLink(fid::CharacterScene, scene, false);
    const TPelObjRef text = fuzz::NewObject(game, eTexts, TPelObjRef(), -1);
    const TPelObjRef condition = fuzz::NewObject(game, eConditions, TPelObjRef(), -1);
    const TPelObjRef value = fuzz::NewObject(game, eValues, TPelObjRef(), -1);
    const TPelObjRef action = fuzz::NewObject(game, eActions, TPelObjRef(), -1);
    const TPelObjRef pool[] = {scene, lamp, door, hero, text, condition, value, action};
    const auto pick = [&pool](int32_t index) {
      return index >= 0 && static_cast<size_t>(index) < std::size(pool) ? pool[index] : TPelObjRef();
    };

    const std::string input(fuzz::Bytes(data, size));
    size_t parts = 0;
    size_t start = 0;
    while (start < input.size() && parts < 64) {
      size_t end = input.find('\n', start);
      if (end == std::string::npos) end = input.size();
      const std::string_view line(input.data() + start, end - start);
      start = end + 1;
      const size_t tab = std::min(line.find('\t'), line.size());
      const std::vector<int32_t> n = fuzz::Numbers(line.substr(0, tab), 5);
      if (n.empty()) continue;
      TPelObjRef part = fuzz::NewObject(game, eActionParts, action, fid::ActionActionParts);
      part.SetInt(fid::ActionPartCommand, n[0], ENotifyMode::Never);
      if (n.size() > 1) part.SetInt(fid::ActionPartInt, n[1], ENotifyMode::Never);
      if (n.size() > 2) part.SetInt(fid::ActionPartAltInt, n[2], ENotifyMode::Never);
      if (n.size() > 3) part.SetLink(fid::ActionPartLink, pick(n[3]), false);
      if (n.size() > 4) part.SetLink(fid::ActionPartAltLink, pick(n[4]), false);
      if (tab < line.size()) {
        part.SetString(fid::ActionPartString, FromUtf8(std::string(line.substr(tab + 1))), ENotifyMode::Never);
      }
      ++parts;
    }

    control.GetSceneControl().ChangeScene(scene, false, false);
    actions.StartAction(action);
    for (int32_t frame = 0; frame < 200 && RunningActions().IsActionRunning(action); ++frame) {
      actions.ExecuteRunningActions(16, false);
      actions.RemoveFinishedActions();
      running.Runtime().UpdateAnimations(16);
      running.Runtime().UpdateSceneSystems(16, TPoint());
    }
    actions.DeleteAllRunningActions();
  }
  ResetAllContainers();
  return 0;
}
