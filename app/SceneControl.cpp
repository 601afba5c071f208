#include "app/SceneControl.h"

#include "app/services/AppServices.h"
#include "database/FieldIds.h"

void TSceneControl::ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) {
  mSceneObject = scene;
  AppServices().scene->ChangeScene(scene, fade, keepMusic);
}

void TSceneControl::SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                                         int32_t direction) {
  const TPelObjRef scene = object.GetParent();
  if (scene.IsEmpty()) return;
  mSceneObject = scene;
  AppServices().scene->SetCharacterToObject(character, object, fade, direction);
}
