// The project reader into a game database, from a file as the game start
// reads it: the preload pass and the full pass over the kept document, the
// parents settled and the links sorted. A text that names a savegame root is
// also read as savegame data into a second game.
#include <cstdint>
#include <cstring>
#include <string>

#include "database/PellucineGame.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  static const fuzz::TScratchFile scratch("project.ped");
  if (!scratch.Write(data, size)) return 0;
  const std::u16string path = FromUtf8(scratch.Path());
  {
    TPellucineGame game;
    int32_t version = -1;
    if (LoadPedFile(game, path, u"", kProjectData, kLoadModePreload, &version, nullptr, nullptr)) {
      static_cast<void>(LoadPedFile(game, path, u"", kProjectData, kLoadModeFull, &version, nullptr, nullptr));
    }
    ReleaseProjectDocument();
  }
  if (fuzz::Bytes(data, size).find("SaveGame") != std::string_view::npos) {
    TPellucineGame game;
    static_cast<void>(LoadPedFile(game, path, u"", kSavegameData, kLoadModeSingle, nullptr, nullptr, nullptr));
    ReleaseProjectDocument();
  }
  return 0;
}
