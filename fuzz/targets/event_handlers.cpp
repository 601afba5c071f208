// The script event-handler text of a savegame (GameRegisteredEventHandlers)
// read into a registry over a small game whose objects the tween records
// may name, written again and read into a fresh registry.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ScriptEventHandlers.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  // The reader only looks objects up: one game serves every input.
  static TPellucineGame game;
  static const bool filled = [] {
    for (int32_t table : {eObjects, eCharacters, eScenes}) (void)game.CreateObject(table, TPelObjRef(), -1, false);
    return true;
  }();
  (void)filled;
  TScriptEventHandlers handlers;
  std::vector<ObjectTween> tweens;
  ReadEventHandlerText(FromUtf8(fuzz::Bytes(data, size)), game, handlers, tweens);
  const std::u16string text = WriteEventHandlerText(handlers, tweens);
  size_t separators = 0;
  for (char16_t c : text) separators += c == u';';
  fuzz::Check(separators == 9, "the writer writes ten pieces and no name holds a separator");
  TScriptEventHandlers again;
  std::vector<ObjectTween> tweensAgain;
  ReadEventHandlerText(text, game, again, tweensAgain);
  fuzz::Check(tweensAgain.size() == tweens.size(), "every tween written reads back");
  return 0;
}
