// The binary project form ("PBIN") into a game database: the preload and the
// full pass as the game start reads it, and the same image as savegame data.
#include <cstdint>

#include "database/PellucineGame.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/ProjectXmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  {
    TPellucineGame game;
    int32_t version = -1;
    if (ReadBinaryProjectFromMemory(game, data, size, false, kLoadModePreload, &version, nullptr)) {
      static_cast<void>(ReadBinaryProjectFromMemory(game, nullptr, 0, false, kLoadModeFull, &version, nullptr));
      game.ApplyPendingParents();
      game.SortLinkTable();
    }
    ReleaseKeptBinaryData();
  }
  {
    TPellucineGame game;
    static_cast<void>(ReadBinaryProjectFromMemory(game, data, size, true, kLoadModeSingle, nullptr, nullptr));
    ReleaseKeptBinaryData();
  }
  return 0;
}
