// A savegame state from outside loaded into the running game: the input is
// the state entry, wrapped in a savegame container (TMSavegame::WriteWith),
// and the game control (with the services the player fills for it and the
// scene runtime) loads it while a scene of its own is shown: the check read
// into a database of its own, then the read into the running game and the
// savegame components applied (scene, texts, actions, animations,
// characters, event handlers, script variables); a few frames follow.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/MemoryBuffer.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  if (size > 256 * 1024) return 0;
  fuzz::UseScratchSavegameFolder("running-savegames");

  fuzz::TRunningGameScope running;
  {
    THGameControl control;
    TPellucineGame& game = *control.GetGame();
    TPelObjRef scene = game.CreateObject(eScenes, TPelObjRef(), -1, false);
    scene.Get()->GetTypeGroup()->RunStateCallback(scene.Get());
    TPelObjRef lamp = game.CreateObject(eObjects, scene, fid::SceneObjects, false);
    lamp.Get()->GetTypeGroup()->RunStateCallback(lamp.Get());
    control.GetSceneControl().ChangeScene(scene, false, false);

    TMemoryBuffer state;
    state.AppendBytes(data, size);
    TMSavegame savegame(false, 1, 0, 0, nullptr);
    if (savegame.WriteWith(state, nullptr)) {
      savegame.ReadInfo();
      static_cast<void>(control.LoadSavegameFile(savegame));
      for (int32_t frame = 0; frame < 3; ++frame) {
        running.Runtime().UpdateAnimations(16);
        running.Runtime().UpdateSceneSystems(16, TPoint());
      }
      static_cast<void>(savegame.Delete());
    }
  }
  ResetAllContainers();
  return 0;
}
