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

namespace {

TPelObjRef NewObject(TPellucineGame& game, int32_t table, const TPelObjRef& parent, int32_t field) {
  TPelObjRef object = game.CreateObject(table, parent, field, false);
  object.Get()->GetTypeGroup()->RunStateCallback(object.Get());
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 64 * 1024) return 0;
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<EPhysicsSystem> physicsScope;
  TProcessWideScope<TRunningTextList> textsScope;
  InstallRecordCallbacks(GetRegistry());
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  fuzz::TGameServicesScope scope(runtime.get());
  {
    THGameControl control;
    TPellucineGame& game = *control.GetGame();
    const TPelObjRef hall = NewObject(game, eScenes, TPelObjRef(), -1);
    NewObject(game, eObjects, hall, fid::SceneObjects);
    const TPelObjRef cellar = NewObject(game, eScenes, TPelObjRef(), -1);
    const TPelObjRef first = NewObject(game, eObjects, cellar, fid::SceneObjects);
    NewObject(game, eObjects, cellar, fid::SceneObjects);
    TPelObjRef text = NewObject(game, eTexts, TPelObjRef(), -1);
    TTextLanguageList words(1);
    words[0].text = TCompactString(std::u16string(u"a lamp"));
    text.SetTextLanguages(fid::TextTextLanguages, words, ENotifyMode::Never);
    const TPelObjRef font = NewObject(game, eFonts, TPelObjRef(), -1);
    TPelObjRef particles = NewObject(game, eParticleContainers, TPelObjRef(), -1);
    particles.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 5 }"), ENotifyMode::Never);
    TPellucineObjectList links;
    for (const TPelObjRef& link : {text, font, particles}) links.Add(link.Get());

    const std::string input(fuzz::Bytes(data, size));
    size_t start = 0;
    while (start < input.size()) {
      size_t end = input.find('\n', start);
      if (end == std::string::npos) end = input.size();
      const std::string_view line(input.data() + start, end - start);
      start = end + 1;
      const size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      int32_t type = 0;
      for (char c : line.substr(0, tab)) {
        if (c >= '0' && c <= '9' && type < 1000) type = type * 10 + (c - '0');
      }
      TPelObjRef component = game.CreateObject(eComponents, first, fid::ObjectComponents, false);
      component.SetInt(fid::ComponentType, type, ENotifyMode::Never);
      component.SetString(fid::ComponentData, FromUtf8(std::string(line.substr(tab + 1))), ENotifyMode::Never);
      component.SetLinks(fid::ComponentLinks, links, false);
    }

    control.GetSceneControl().ChangeScene(hall, false, false);
    control.GetSceneControl().ChangeScene(cellar, false, false);
    for (int32_t frame = 0; frame < 4; ++frame) {
      runtime->UpdateAnimations(16);
      runtime->UpdateSceneSystems(16, TPoint());
      if (TGScene* shown = runtime->GetCurrentScene()) {
        static_cast<void>(shown->FindEntityAt(TPoint(40 * frame, 30 * frame), true, true, -1));
      }
    }
  }
  return 0;
}
