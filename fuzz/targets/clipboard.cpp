// Clipboard paste text (any program may have put it there): read into a
// clipboard database, then its objects pasted under a game's scenes.
#include <cstdint>
#include <string>

#include "database/Clipboard.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::InstallPlayerServices();
  TPellucineGame game;  // registers the field names the clipboard needs
  TPellucineClipboard clipboard;
  if (!clipboard.ReadText(FromUtf8(fuzz::Bytes(data, size)))) return 0;
  TPellucineObjectList pasted;
  clipboard.PasteInto(game, game.GetGame(), fid::GameSceneLinks, pasted);
  return 0;
}
