// The scene control embedded in the game control: every scene change of the
// running game is a request in one queue, processed one at a time. A change
// fades the sounds and the screen out (optionally), has the scene runtime
// build the requested scene (placing a character in it and switching the
// music and the audio buses), fades in (optionally) and releases the old
// scene; while it runs the
// control reports itself busy and the cursor control's interaction flag is
// off. It also draws the shown scene (both scenes while a transition keeps
// the old one) and keeps the scroll positions and the scene to return to
// from a menu (the runtime's scroll memory, or its own without a runtime).
//
// The run-time scenes are made and owned by the scene runtime (the
// process-wide TProcessWide<TSceneRuntimeService>); the control keeps the
// requests, the fade state and a pointer to the scene shown. Its owner, the
// game control, answers the Game object, the cursor control, the scroll to
// the scroll character and the pending mouse event.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "database/RuntimeHelpers.h"
#include "foundation/Geometry.h"
#include "scene/scene/SceneHost.h"

class TGScene;
class TGameControl;

// One queued change. A request made for an object (the character goes to
// it) keeps the object: the runtime places the character there.
struct TSceneRequest {
  bool fade = false;
  TPelObjRef scene;
  TPelObjRef character;
  TPoint position;
  int32_t direction = -1;
  bool keepMusic = false;
  TPelObjRef object;
  bool place = false;  // a character is placed (at `object`, else at `position`)
};

class TSceneControl {
 public:
  TSceneControl() = default;
  TSceneControl(const TSceneControl&) = delete;
  TSceneControl& operator=(const TSceneControl&) = delete;

  // The game control that embeds the control (set by its constructor).
  void SetOwner(TGameControl* owner) { mOwner = owner; }

  // ---- requests (each a no-op for an empty target) ----
  // A change without a character.
  void ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic);
  // The character (empty: the Game object's GameCurrentCharacter) goes to
  // the object's position in the object's scene, which changes the scene;
  // nothing for an object without a parent.
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade, int32_t direction);
  // The character (empty: GameCurrentCharacter) at a position of a scene.
  void ChangeSceneWithCharacter(const TPelObjRef& character, const TPelObjRef& scene, bool fade, TPoint position,
                                int32_t direction);
  // Appends the request and starts it when no change runs.
  void AddRequest(const TSceneRequest& request);

  // ---- per frame (the frame paint) ----
  // The shown scene or scenes: while a transition keeps the old scene, it
  // goes to render target 1 and the new one to target 2.
  void Draw();
  // In place of the frame's normal end while a change runs: the transition
  // of the running phase, and the next step once its progress reaches 1.
  void UpdateTransition();
  // Ends a running change at once (a video starts).
  void CompleteSceneChange();

  // ---- queries ----
  bool IsChangingScene() const { return mChanging; }
  // The current scene; while the runtime builds and enters a new one, the
  // runtime's (the scene left may be deleted before the new one is entered).
  TGScene* GetScene() const;
  // The previous scene while Draw draws it, else the current one.
  TGScene* GetDrawnScene() const;
  // Tests and the runtime-less player give the control its scene.
  void SetScene(TGScene* scene) { mScene = scene; }
  // The Scenes object the game shows (or is changing to); the game set-up
  // names the first scene with it before the game start requests it.
  const TPelObjRef& GetSceneObject() const { return mSceneObject; }
  void SetSceneObject(const TPelObjRef& scene) { mSceneObject = scene; }
  bool WasPreviousSceneMenu() const { return Memory().previousWasMenu; }
  // The scroll position the next scene applies; (-1, -1) none.
  void SetPendingScrollPosition(TPoint position) { Memory().requested = position; }
  // The scene to return to from a menu and its scroll position (the one
  // kept for the return while a menu is drawn, else the current scene's).
  void GetReturnScene(TPelObjRef& scene, TPoint& scroll) const;
  size_t GetRequestCount() const { return mRequests.size(); }

  // The current scene is left and deleted (the game ends); the queue is
  // emptied.
  void EndScene();

 private:
  void StartRequest();
  void LoadRequestedScene();
  void FinishRequest();
  TPelObjRef Game() const;
  TSceneScrollMemory& Memory() const;

  TGameControl* mOwner = nullptr;
  TGScene* mScene = nullptr;  // owned by the scene runtime
  TPelObjRef mSceneObject;
  std::vector<TSceneRequest> mRequests;
  mutable TSceneScrollMemory mOwnMemory;  // without a runtime that keeps one
  uint32_t mStartTick = 0;
  int32_t mDuration = 0;
  int32_t mPhase = 0;
  bool mChanging = false;
  bool mInRuntimeChange = false;  // the runtime is making the requested scene
  bool mKeepOldScene = false;
  bool mDrawingOldScene = false;
  bool mRestartTimer = false;
};
