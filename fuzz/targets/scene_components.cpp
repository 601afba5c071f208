// Component data of scene objects inside a running game: the game control
// with the scene runtime the player installs (its scene host), a scene shown
// and then a second one changed to, whose first object carries the fuzzed
// components (as the components target reads them: a line each, the type,
// a tab and the JSON text), over links to a text, a font and a particle
// container. The change builds them while the runtime enters the scene (a
// text component's caption goes through the game control then); frames
// run, the mouse hovers the objects, and the game control ends the scene.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "fuzz/ComponentLines.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GameServices.h"
#include "game/GameControl.h"
#include "game/GameSceneHost.h"
#include "game/SceneControl.h"
#include "scene/SceneRuntimeService.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 64 * 1024) return 0;
  fuzz::TRunningGameScope running;
  {
    THGameControl control;
    TPellucineGame& game = *control.GetGame();
    const TPelObjRef hall = fuzz::NewObject(game, eScenes, TPelObjRef(), -1);
    fuzz::NewObject(game, eObjects, hall, fid::SceneObjects);
    const TPelObjRef cellar = fuzz::NewObject(game, eScenes, TPelObjRef(), -1);
    const TPelObjRef first = fuzz::NewObject(game, eObjects, cellar, fid::SceneObjects);
    fuzz::NewObject(game, eObjects, cellar, fid::SceneObjects);
    TPelObjRef text = fuzz::NewObject(game, eTexts, TPelObjRef(), -1);
    TTextLanguageList words(1);
    words[0].text = TCompactString(std::u16string(u"a lamp"));
    text.SetTextLanguages(fid::TextTextLanguages, words, ENotifyMode::Never);
    const TPelObjRef font = fuzz::NewObject(game, eFonts, TPelObjRef(), -1);
    TPelObjRef particles = fuzz::NewObject(game, eParticleContainers, TPelObjRef(), -1);
    particles.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 5 }"), ENotifyMode::Never);
    TPellucineObjectList links;
    for (const TPelObjRef& link : {text, font, particles}) links.Add(link.Get());

    fuzz::AddComponentLines(game, first, links, fuzz::Bytes(data, size));

    control.GetSceneControl().ChangeScene(hall, false, false);
    control.GetSceneControl().ChangeScene(cellar, false, false);
    for (int32_t frame = 0; frame < 4; ++frame) {
      running.Runtime().UpdateAnimations(16);
      running.Runtime().UpdateSceneSystems(16, TPoint());
      if (TGScene* shown = running.Runtime().GetCurrentScene()) {
        static_cast<void>(shown->FindEntityAt(TPoint(40 * frame, 30 * frame), true, true, -1));
      }
    }
  }
  return 0;
}
