#include "app/SceneControl.h"

#include <utility>

#include "app/services/AppServices.h"
#include "database/FieldIds.h"

void TSceneControl::ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) {
  mSceneObject = scene;
  const bool outer = !std::exchange(mChanging, true);
  AppServices().scene->ChangeScene(scene, fade, keepMusic);
  if (outer) mChanging = false;
}

void TSceneControl::SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                                         int32_t direction) {
  const TPelObjRef scene = object.GetParent();
  if (scene.IsEmpty()) return;
  mSceneObject = scene;
  const bool outer = !std::exchange(mChanging, true);
  AppServices().scene->SetCharacterToObject(character, object, fade, direction);
  if (outer) mChanging = false;
}
