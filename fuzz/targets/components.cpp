// Component data of scene objects (project files are outside input): each
// line of the input is a component, its type, a tab and its JSON text in the
// single-quote form; all of them are built by the scene object's run-time
// object (TObject, with the neutral services: no scripts, movies that never
// open) into its entity with a physics world, over links to a text, a font
// and a particle container.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "fuzz/ComponentLines.h"
#include "fuzz/FuzzSupport.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 64 * 1024) return 0;
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<EPhysicsSystem> physicsScope;
  ERegistry& registry = GetRegistry();
  InstallRecordCallbacks(registry);
  TPellucineGame game;
  TPelObjRef object = game.CreateObject(eObjects, TPelObjRef(), -1, false);
  object.Get()->GetTypeGroup()->RunStateCallback(object.Get());
  TPelObjRef text = game.CreateObject(eTexts, TPelObjRef(), -1, false);
  TPelObjRef font = game.CreateObject(eFonts, TPelObjRef(), -1, false);
  TPelObjRef particles = game.CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  particles.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 5 }"), ENotifyMode::Never);
  TPellucineObjectList links;
  for (const TPelObjRef& link : {text, font, particles}) links.Add(link.Get());

  fuzz::AddComponentLines(game, object, links, fuzz::Bytes(data, size));
  // Built by the constructor, torn down by the destructor.
  TObject shown(object);
  return 0;
}
