// A savegame's state entry as a file from outside brings it: wrapped in a
// savegame container, its stored name read (TMSavegame::ReadInfo), the state
// read into a game database as a load does, and the script registrations
// of its GameRegisteredEventHandlers taken up. The handler names stay data
// (whatever text they hold is only ever looked up by name), so what is
// sought here is a crash, a hang or an unbounded allocation on any bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "game/Savegame.h"
#include "game/SavegameState.h"
#include "game/ScriptEventHandlers.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SavegameFolder.h"
#include "storage/Containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  fuzz::UseScratchSavegameFolder("savegames");
  TMemoryBuffer state;
  state.AppendBytes(data, size);
  TMSavegame savegame(true, 1, 0, 0, nullptr);
  if (!savegame.WriteWith(state, nullptr)) return 0;
  savegame.ReadInfo();

  std::u16string path = savegame.GetFilePath();
  NormalizePath(path);
  TPellucineGame game;
  if (OpenSavegameContainer(path, kSavegamePassword) &&
      game.LoadSavegameData(u"ptp_savedata.xml#g#-01#00000#", kSavegamePassword)) {
    TScriptEventHandlers handlers;
    std::vector<ObjectTween> tweens;
    const TPelObjRef gameObject = TPelObjRef::FromPointer(game.GetGameObject());
    ReadEventHandlerText(gameObject.GetString(fid::GameRegisteredEventHandlers), game, handlers, tweens);
  }
  ResetAllContainers();
  static_cast<void>(savegame.Delete());
  return 0;
}
