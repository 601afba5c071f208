// THScene: the running scene. A Scenes object of the database becomes one
// THScene at each scene change; while it is current it owns the scene's
// entity (background picture, scroll state, brightness), one TObject per
// scene object as a child entity, the map from those objects to their
// entities, the scene's script behaviours and its particle system, and it
// keeps the list of the characters standing on it. It follows the field
// changes of its Scenes object as their handler.
//
// Life: the scene runtime (MakeSceneSystemsRuntime) constructs it, attaches
// it to its Scenes object (AttachToScene), places the requested character,
// deletes the old scene and calls Enter; at the next change DetachFromScene,
// Leave and deletion. The light map, the snoop markers and the savegame
// slots of menu scenes are objects of their own that the scene owns
// (SceneLightMap.h, SnoopMarkers.h, SavegameSlots.h); SceneEffects.cpp
// answers the calls on them.
//
// Ownership: the TObjects, the background picture and one script reference
// of each behaviour are the scene's; the characters are only listed. What it
// asks of the game control goes through its host (SceneHost.h), which
// outlives it, as does the scroll memory it is given.
//
// Main thread only. Field changes arrive synchronously from the setter that
// made them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/SceneRuntimeService.h"
#include "scene/registry/Registry.h"
#include "scene/scene/SavegameSlots.h"
#include "scene/scene/SceneHost.h"
#include "scene/scene/SceneLightMap.h"
#include "scene/scene/SceneObjectMap.h"
#include "scene/scene/SnoopMarkers.h"

class TObject;
class TPictureIO;
struct TScriptObject;

class THScene final : public TGScene, public EComponent, public TEventHandlerInterface {
 public:
  // Creates the scene's entity with its records; the scene object comes
  // with AttachToScene.
  THScene(TSceneHost& host, TSceneScrollMemory& scroll);
  ~THScene() override;
  THScene(const THScene&) = delete;
  THScene& operator=(const THScene&) = delete;

  // Watches `scene` (the scene's object from now on) instead of the one
  // watched before; nothing for an empty handle.
  void AttachToScene(const TPelObjRef& scene);
  void DetachFromScene();

  // Entering builds the scene: Prepare, CreateObjects, the object texts,
  // the particle system, the animations at 0 ms, the scene's beginning
  // actions. Leaving releases the background's texture, runs the ending
  // actions and ends the particle system.
  void Enter();
  void Leave();
  // The steps of Enter: background, brightness, scroll state, menu
  // transitions, cursor; then the objects, characters and behaviours.
  void Prepare();
  void CreateObjects();
  // Deletes the objects (their map entries go with them) and lets the
  // characters go from the scene.
  void ClearObjects();

  // The characters whose CharacterScene is this scene join it, the others
  // leave it.
  void UpdateCharacters();
  // Places the character (the current one for an empty handle) on `target`:
  // at `position` unless it is (0, 0) or (-1, -1), else at the first scene
  // object's ObjectPosition when both its coordinates are positive.
  void PlaceCharacter(const TPelObjRef& character, TPoint position, int32_t direction, const TPelObjRef& target);
  // What the action parts and the debug console ask of the current scene:
  // the character (the current one for an empty handle) stands at the
  // position of `target` (empty: its own scene), or at the object's
  // position in the object's scene, turned to `direction` unless it is -1.
  // On its own scene it only moves; to another it is placed there, the
  // characters on this scene are looked at again and the used item is put
  // away.
  void SetCharacterToPosition(const TPelObjRef& character, const TPelObjRef& target, TPoint position,
                              int32_t direction);
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, int32_t direction);

  // TGScene.
  const TPelObjRef& GetSceneObject() const override { return mScene; }
  int32_t GetEntity() const override { return static_cast<int32_t>(entity); }
  int32_t FindObjectEntity(const TPelObjRef& object) const override;
  bool IsMenu() const override;
  void UpdateSnoopFade(int32_t dt) override;
  uint32_t GetLightmapColor(TPoint point, const TPelObjRef& object) override;
  // Steps the light map's cross-fade, then draws the savegame pictures.
  void DrawSavegamePictures() override;
  void DrawSavegameNames() override;
  void SetLightmapFade(int32_t duration) override;
  void ShowSnoopMarkers(bool show, int32_t duration) override;
  TSceneSavegame* GetSavegame(bool create) override;
  TSceneSavegame* GetSavegameAt(TPoint point) override;
  void SelectSavegameAt(TPoint point) override;
  void SetSelectedSavegame(int32_t index) override;
  void DeleteSelectedSavegame() override;
  void ScrollSavegames(bool up) override;
  int32_t FindEntityAt(TPoint screen, bool areas, bool animations, int32_t excluded) override;
  TPoint ScreenToScene(TPoint screen) const override;
  TPoint GetScrollPosition() const override;
  void RenderBehaviours() override;
  void AttachBehaviour(TScriptObject* instance) override;
  void RemoveBehaviour(TScriptObject* instance) override;

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;
  // After each fixed physics step: FixedUpdate of every behaviour.
  void OnFixedUpdate();

  const std::vector<std::unique_ptr<TObject>>& GetObjects() const { return mObjects; }
  const std::vector<TSceneCharacterEntry>& GetCharacters() const { return mCharacters; }
  const std::vector<TScriptObject*>& GetBehaviours() const { return mBehaviours; }
  TPictureIO& GetBackground() const { return *mBackground; }
  int32_t GetParticleEntity() const { return mParticleEntity; }
  const TSceneLightMap& GetLightMap() const { return mLightMap; }
  const TSnoopMarkers& GetSnoopMarkers() const { return mSnoopMarkers; }
  const TSavegameSlots& GetSavegameSlots() const { return mSavegameSlots; }
  const TSavegameSlots* FindSavegameSlots() const override { return &mSavegameSlots; }

 private:
  void LoadBackground();
  // SceneLightMap for the background's size.
  void LoadLightMap();
  void CompleteScrollState();
  void MenuTransition();
  void ApplyRequestedScroll();
  void SelectSceneCursor();
  void CreateBehaviours();
  void CreateParticleSystem();
  void StartSceneActions(int32_t executionType);
  // A new TObject under the scene entity, entered in the map and shown in
  // the animations still running for its object.
  TObject& AddObject(const TPelObjRef& object);
  void DeleteObject(size_t position);
  void FollowObjectList();
  void SetBrightnessFromField();
  void MoveCharacterToScene(const TPelObjRef& character, const TPelObjRef& target, TPoint position, int32_t direction);

  TSceneHost& mHost;
  TSceneScrollMemory& mScroll;
  TPelObjRef mScene;
  std::vector<TScriptObject*> mBehaviours;  // one script reference each
  std::unique_ptr<TPictureIO> mBackground;  // RSprite points at it
  std::vector<std::unique_ptr<TObject>> mObjects;
  std::vector<TSceneCharacterEntry> mCharacters;
  TSceneObjectMap mObjectMap;
  int32_t mParticleEntity = -1;
  TSceneLightMap mLightMap;
  TSnoopMarkers mSnoopMarkers;
  TSavegameSlots mSavegameSlots;
};
