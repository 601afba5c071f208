// The scene control embedded in the game control, as far as the per-frame
// update, the game start and the frame paint use it: the run-time scene
// shown now (made and owned by the scene runtime) and the current scene
// object. The scene-change queue with its fades comes with the
// scene-control issue; until then a change goes straight to the scene
// runtime's seam, which makes the new scene at once.
#pragma once

#include <cstdint>

#include "database/ObjRef.h"

class TGScene;

class TSceneControl {
 public:
  TGScene* GetScene() const { return mScene; }
  void SetScene(TGScene* scene) { mScene = scene; }
  // The Scenes object the game shows (or is changing to); empty before the
  // game is set up.
  const TPelObjRef& GetSceneObject() const { return mSceneObject; }
  void SetSceneObject(const TPelObjRef& scene) { mSceneObject = scene; }

  void ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic);
  // True while a change runs (the scene runtime makes it inside
  // ChangeScene and SetCharacterToObject).
  bool IsChangingScene() const { return mChanging; }
  // Puts the character (empty: the Game object's GameCurrentCharacter) at
  // the object's position in the object's scene, which changes the scene as
  // well; direction -1 turns it opposite to the object's ObjectDirection.
  // Nothing happens for an object without a parent.
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade, int32_t direction);
  // The scene layer of a frame: the current scene's entity with its
  // children, then the hotspot markers. Nothing before the first scene.
  void Paint();
  // The current scene is left and deleted (the game ends).
  void EndScene();

 private:
  TGScene* mScene = nullptr;  // not owned
  TPelObjRef mSceneObject;
  bool mChanging = false;
};
