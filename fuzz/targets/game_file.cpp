// A game file from outside opened by the running game's control as the
// player opens one: the input is the file (a "PEL3" package whose last entry
// is the project data, or a project file, told apart by its first bytes),
// preloaded (its containers opened, the project read), its data loaded
// (resolution, interfaces, fonts, scripts) and the game set up, with the
// services the player fills for the game control and the scene runtime;
// then a few frames when the set-up succeeded.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GameServices.h"
#include "game/GameControl.h"
#include "game/GameSceneHost.h"
#include "scene/SceneRuntimeService.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "storage/Containers.h"

// fuzz-max-len: 16384

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  if (size > 256 * 1024) return 0;
  static const fuzz::TScratchFile file("game-file");
  if (!file.Write(data, size)) return 0;

  // The preload makes the game's folder the current one; the fuzzer's own
  // paths may be relative to the one it started in.
  char startFolder[4096];
  if (!::getcwd(startFolder, sizeof startFolder)) return 0;
  fuzz::TRunningGameScope running;
  {
    THGameControl control;
    std::u16string path = FromUtf8(file.Path());
    std::u16string password;
    if (control.PreloadGame(path, password, false) && control.LoadGameData(path, password, u"", false) &&
        control.SetUpGame()) {
      for (int32_t frame = 0; frame < 3; ++frame) {
        running.Runtime().UpdateAnimations(16);
        running.Runtime().UpdateSceneSystems(16, TPoint());
      }
    }
  }
  ResetAllContainers();
  if (::chdir(startFolder) != 0) std::abort();
  return 0;
}
