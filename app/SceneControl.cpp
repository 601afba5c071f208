/*
 * Passes scene changes to the scene runtime and keeps the resulting scene for Paint. Both ways of
 * changing record the target scene object first, so code running during the change already sees
 * it, and then fetch the scene the runtime made.
 */
#include "app/SceneControl.h"

#include <utility>

#include "app/services/AppServices.h"
#include "database/FieldIds.h"
#include "scene/registry/SceneSystems.h"

void TSceneControl::ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) {
  mSceneObject = scene;
  // exchange returns the old flag, so only the outermost call clears mChanging; a change started
  // inside another leaves it set.
  const bool outer = !std::exchange(mChanging, true);
  TSceneRuntimeService& runtime = *AppServices().scene;
  runtime.ChangeScene(scene, fade, keepMusic);
  if (TGScene* made = runtime.GetCurrentScene()) mScene = made;
  if (outer) mChanging = false;
}

void TSceneControl::SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                                         int32_t direction) {
  const TPelObjRef scene = object.GetParent();
  if (scene.IsEmpty()) return;
  mSceneObject = scene;
  const bool outer = !std::exchange(mChanging, true);
  TSceneRuntimeService& runtime = *AppServices().scene;
  runtime.SetCharacterToObject(character, object, fade, direction);
  if (TGScene* made = runtime.GetCurrentScene()) mScene = made;
  if (outer) mChanging = false;
}

void TSceneControl::Paint() {
  if (!mScene) return;
  RenderEntities(static_cast<uint32_t>(mScene->GetEntity()));
  DrawSnoopMarkers();
}

void TSceneControl::EndScene() {
  // Dropped before the runtime deletes the scene, so Paint finds no stale pointer.
  mScene = nullptr;
  AppServices().scene->EndScene();
}
