// The scene runtime's seam toward the shell: the service the game control
// calls each frame and at game load (the per-frame update of animations and
// scene systems, the cursor target, interfaces, scene changes) and the game
// control's views of the run-time scenes, texts and interfaces this library
// owns.
//
// The game control calls it downward, so it is not a slot of the services
// record: the program installs its implementation as the process-wide
// TProcessWide<TSceneRuntimeService>; until it does, NeutralSceneRuntime()
// answers as a game without scenes: nothing runs, every lookup finds
// nothing. Tests install recording fakes with a TProcessWideScope.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "database/ObjRef.h"
#include "foundation/Error.h"
#include "foundation/Geometry.h"
#include "scene/text/SText.h"  // TSText: the game control's view of a running text

class TInteractionState;
class TPellucine;
class TPellucineObjectList;
class TSceneSavegame;
class TSavegameSlots;
struct TScriptObject;
struct TSceneScrollMemory;

// A run-time scene.
class TGScene {
 public:
  virtual ~TGScene() = default;
  virtual const TPelObjRef& GetSceneObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The entity of an object shown on the scene; -1 when absent.
  virtual int32_t FindObjectEntity(const TPelObjRef& object) const = 0;
  virtual bool IsMenu() const = 0;
  // Advances the fade of the scene's hotspot markers.
  virtual void UpdateSnoopFade(int32_t dt) = 0;
  // What the render pass asks of the scene it draws: the light-map colour
  // (0x00BBGGRR) at a point for an object, and the savegame slots' pictures
  // (after the scene's own entity) and names (after the pass). Without a
  // light map: white; without slots: nothing.
  virtual uint32_t GetLightmapColor(TPoint /*point*/, const TPelObjRef& /*object*/) { return 0xFFFFFF; }
  virtual void DrawSavegamePictures() {}
  virtual void DrawSavegameNames() {}
  // The entity under a screen point among the scene's own children: their
  // hit areas (`areas`) and the frames of their animations (`animations`,
  // never `excluded`'s); the highest draw order wins, the first met on a
  // tie. -1 when nothing is hit.
  virtual int32_t FindEntityAt(TPoint /*screen*/, bool /*areas*/, bool /*animations*/, int32_t /*excluded*/) {
    return -1;
  }
  // A screen point in the scene's own pixels (its scroll undone).
  virtual TPoint ScreenToScene(TPoint screen) const { return screen; }
  // Where the scene is scrolled to (its RSceneScroll, truncated).
  virtual TPoint GetScrollPosition() const { return TPoint(); }
  // Render of each script behaviour attached to the scene, in order.
  virtual void RenderBehaviours() {}
  // A script's AttachBehaviour and RemoveBehaviour on the scene shown (no
  // Awake, no OnDestroy; the list keeps one reference of each entry).
  virtual void AttachBehaviour(TScriptObject* /*instance*/) {}
  virtual void RemoveBehaviour(TScriptObject* /*instance*/) {}
  // The action parts' and the game control's calls on the current scene
  // (scene/scene/SceneLightMap.h, SnoopMarkers.h, SavegameSlots.h): the
  // cross-fade time of the next light-map change; the hotspot markers shown
  // or hidden over a fade; the savegame slots of a menu scene (the selected
  // slot's savegame, made when `create` is set and the slot is empty; the
  // one under a scene point; selecting, deleting, scrolling). Without them:
  // nothing happens, no savegame is found.
  virtual void SetLightmapFade(int32_t /*duration*/) {}
  virtual void ShowSnoopMarkers(bool /*show*/, int32_t /*duration*/) {}
  virtual TSceneSavegame* GetSavegame(bool /*create*/) { return nullptr; }
  virtual TSceneSavegame* GetSavegameAt(TPoint /*point*/) { return nullptr; }
  virtual void SelectSavegameAt(TPoint /*point*/) {}
  virtual void SetSelectedSavegame(int32_t /*index*/) {}
  virtual void DeleteSelectedSavegame() {}
  virtual void ScrollSavegames(bool /*up*/) {}
  // The slots themselves (the system library's savegame properties); null
  // without them.
  virtual const TSavegameSlots* FindSavegameSlots() const { return nullptr; }
};

// A loaded run-time interface.
class THInterface {
 public:
  virtual ~THInterface() = default;
  virtual const TPelObjRef& GetInterfaceObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The entity of a button or item the interface shows; -1 when absent.
  virtual int32_t FindObjectEntity(const TPelObjRef& object) const = 0;
  virtual bool ContainsPoint(TPoint point) const = 0;

  // What the game control's layout, drawing, hover handling, game load and
  // savegame rebuild call (scene/interface/Interface.h); the defaults are an
  // interface that shows nothing.
  virtual void Draw() {}
  virtual void Refresh(bool /*refreshHover*/) {}
  virtual void Deactivate() {}
  // The current character's CharacterItems.
  virtual void UpdateItems(const TPellucineObjectList& /*items*/) {}
  virtual TPoint GetPosition() const { return TPoint(); }
  virtual void SetPosition(TPoint /*position*/) {}
  virtual int32_t GetWidth() const { return 0; }
  virtual int32_t GetHeight() const { return 0; }
  virtual bool IsShown() const { return false; }
  // The entity under a screen point (a slot answers the item it shows); -1.
  virtual int32_t FindEntityAt(TPoint /*point*/) const { return -1; }
  // The placeholder button that shows an item entity; -1.
  virtual int32_t GetItemSlot(int32_t /*itemEntity*/) const { return -1; }
  virtual void AttachBehaviours() {}
  // A script's AttachBehaviour (Awake) and RemoveBehaviour (OnDestroy of
  // each equal entry) on the displayed interface.
  virtual void AttachBehaviour(TScriptObject* /*instance*/) {}
  virtual void RemoveBehaviour(TScriptObject* /*instance*/) {}
  virtual void ClearItems() {}
  virtual void RestoreAfterLoad() {}
};

class TSceneRuntimeService {
 public:
  virtual ~TSceneRuntimeService() = default;
  // Installs the scene systems' component callbacks (once, by the game
  // control's constructor).
  virtual void SetUpSceneSystems() = 0;
  // Advances the running animations and ends those that stop.
  virtual void UpdateAnimations(int32_t dt) = 0;
  // The entity under the cursor calls for the active cursor
  // (scene/interaction/InteractionState.h); a game without scenes: never.
  virtual bool IsActiveCursorTarget(const TInteractionState& state) = 0;
  // The scene systems' update pass with the physics step.
  virtual void UpdateSceneSystems(int32_t dt, TPoint shakeOffset) = 0;
  virtual void DeleteRunningAnimations() = 0;
  // The scenes' action areas: made from the loaded game (what an earlier
  // load made goes first) and deleted when the game ends.
  virtual void BuildActionAreas(const TPellucine& /*database*/) {}
  virtual void DeleteActionAreas() = 0;
  // The run-time interface of an Interfaces object (registered as its field
  // listener); null when none can be made.
  virtual std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& object) = 0;

  // The build step of the scene control's changes (game/SceneControl.h,
  // which keeps the queue, the fades and the music): the new run-time scene
  // is made and watches its Scenes object, GameCurrentScene names it, the
  // character is placed (at an object: the character, empty for the
  // current one, at the object's position in the object's scene, turned
  // opposite to ObjectDirection for direction -1; or at a position), the
  // old scene is left and deleted, the new one entered. An error, with the
  // scene shown before kept: NotFound for no scene (an object without a
  // parent), BadFormat for an object that is not of the Scenes table. Without
  // a scene runtime nothing changes.
  virtual TResult<void> ChangeScene(const TPelObjRef& /*scene*/, bool /*fade*/, bool /*keepMusic*/) {
    return Success();
  }
  virtual TResult<void> SetCharacterToObject(const TPelObjRef& /*character*/, const TPelObjRef& /*object*/,
                                             bool /*fade*/, int32_t /*direction*/) {
    return Success();
  }
  virtual TResult<void> ChangeSceneWithCharacter(const TPelObjRef& /*character*/, const TPelObjRef& /*scene*/,
                                                 TPoint /*position*/, int32_t /*direction*/) {
    return Success();
  }
  // The next build keeps the scene it replaces alive as the previous scene
  // (a transition draws both), whose characters are looked at again by the
  // new one; ReleasePreviousScene leaves and deletes it. Without one:
  // nothing.
  virtual void KeepPreviousScene() {}
  virtual TGScene* GetPreviousScene() { return nullptr; }
  virtual void ReleasePreviousScene() {}
  // The scroll positions the scenes prepare themselves with; null without
  // a runtime that keeps them.
  virtual TSceneScrollMemory* GetScrollMemory() { return nullptr; }
  // The scene shown now (owned by the runtime); null before the first
  // change and without a scene runtime.
  virtual TGScene* GetCurrentScene() { return nullptr; }
  // Leaves and deletes the current scene and a kept previous one (the game
  // ends; its database goes next).
  virtual void EndScene() {}
};

// A game without scenes.
TSceneRuntimeService& NeutralSceneRuntime();

// The scene runtime as far as it is built: its systems are installed and
// run (SetUpSceneSystems and UpdateSceneSystems call InstallSceneSystems and
// UpdateScene), the action areas are built and deleted
// (scene/scene/SceneActionArea.h), the running animations advance, it makes
// the run-time interfaces (TGInterface, scene/interface/Interface.h), and a
// scene change builds the new run-time scene (THScene, scene/scene/Scene.h),
// deletes the old one (or keeps it for a transition until it is released)
// and switches the music and audio buses. Everything else answers as the
// neutral one. The
// host is what the scene asks of the game control (scene/scene/SceneHost.h);
// it must outlive the runtime. Without one the scene asks a host that knows
// nothing.
class TSceneHost;
std::unique_ptr<TSceneRuntimeService> MakeSceneSystemsRuntime();
std::unique_ptr<TSceneRuntimeService> MakeSceneSystemsRuntime(TSceneHost& host);
