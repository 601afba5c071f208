// Object paths and link texts from scripts, savegames and the developer
// link, resolved over a small game (a scene holding a condition and an
// object, a game link to the scene), with and without warnings. Whatever
// resolves to an object names it again by its built path.
#include <cstdint>
#include <string>

#include "commands/framework/ObjectPaths.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  // The resolver only looks objects up: one game serves every input.
  static TPellucineGame game;
  static const bool filled = [] {
    game.CreateGameObject();
    TPelObjRef office = game.CreateObject(eScenes, game.GetGame(), fid::GameSceneLinks, false);
    office.SetName(u"office");
    game.CreateObject(eConditions, office, fid::SceneConditions, false).SetName(u"door_open?");
    game.CreateObject(eObjects, office, fid::SceneObjects, false).SetName(u"a[b]");
    game.GetGame().SetLink(fid::GameFirstScene, office, false);
    SetScriptHostDatabase(&game);
    return true;
  }();
  (void)filled;
  const std::u16string text = FromUtf8(fuzz::Bytes(data, size));
  for (bool warn : {false, true}) {
    TPelObjRef object;
    if (!ResolveObjectPath(text, object, warn) || !object.Get()) continue;
    for (bool full : {false, true}) {
      TPelObjRef back;
      fuzz::Check(ResolveObjectPath(BuildObjectPath(object, full), back, false) && back.Get() == object.Get(),
                  "a built path names its object");
    }
  }
  TPelObjRef steps = game.GetGame();
  (void)ResolveFieldPath(text, steps, true);
  return 0;
}
