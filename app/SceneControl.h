// The scene control embedded in the game control, as far as the per-frame
// update uses it: the run-time scene shown now. The scene-change queue with
// its fades comes with the scene-control issue.
#pragma once

class TGScene;

class TSceneControl {
 public:
  TGScene* GetScene() const { return mScene; }
  void SetScene(TGScene* scene) { mScene = scene; }

 private:
  TGScene* mScene = nullptr;  // not owned
};
