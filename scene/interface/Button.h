// TButton: the run-time button of one Buttons object of an interface's
// InterfaceButtons. It owns the button's entity (a child of the interface's
// entity) and gives it its records: the hit area from ButtonPolygon, the
// active and inactive pictures, the running ButtonAnimation and the other
// animations started for it, the transform and shader, the alpha of
// ButtonVisibility, and the activity (EActive, ERenderable) its interface
// decides. It follows the fields of its Buttons object and of the two
// Sprites objects it shows; the data its condition depends on (the value
// object and the variable conditions) is watched by its interface, which
// refreshes all its buttons once a change.
//
// Ownership: only interfaces (scene/interface/Interface.h) create buttons,
// while the registry's current parent is the interface's entity, and delete
// them; a button owns its entity, its two pictures and one script reference
// of each behaviour. The animations it shows belong to the running-animation
// list, which tells it when they stop.
//
// Main thread only. Field changes arrive synchronously from the setter that
// made them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "scene/registry/Components.h"
#include "scene/registry/SharedSetters.h"

class TGAnimation;
class TGInterface;
class TPictureIO;
struct TScriptObject;

class TButton final : public EComponent, public TEventHandlerInterface, public TRenderBehaviours {
 public:
  TButton(const TPelObjRef& button, TGInterface* owner);
  ~TButton() override;
  TButton(const TButton&) = delete;
  TButton& operator=(const TButton&) = delete;

  // Active: EActive, and ERenderable when there is a picture or an
  // animation to draw; the ButtonAnimation shown. Inactive: neither, the
  // animation hidden and both pictures' textures released.
  void SetActive(bool active);
  bool IsActive() const;
  bool IsConditionMet() const;
  // RSprite shows the active picture, else the inactive one.
  void ShowActiveSprite(bool active);
  void StopAnimations();
  // Shows the ButtonAnimation again when an active button lost it (after a
  // savegame load).
  void ReshowAnimation();

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;
  void OnAnimationStarted(TGAnimation* animation);
  void OnAnimationStopped(TGAnimation* animation);
  void OnFixedUpdate();
  void RenderBehaviours() override;

  // Behaviours: an instance made from one of the ButtonComponents (Awake
  // run, RObjBehRender when its class overrides Render), and the scripts'
  // attaching and removing (Awake or OnDestroy inside a protected call).
  void AddComponentBehaviour(TScriptObject* instance);
  void AttachBehaviour(TScriptObject* instance);
  void RemoveBehaviour(TScriptObject* instance);
  // Each behaviour's MouseEvent, in order (the interaction's hover and
  // mouse handling).
  void SendMouseEvent(int32_t type, TPoint position, int32_t extra);

  const TPelObjRef& GetButton() const { return mButton; }
  int32_t GetType() const;
  TGInterface* GetOwner() const { return mOwner; }
  TPictureIO& GetActivePicture() const { return *mActivePicture; }
  TPictureIO& GetInactivePicture() const { return *mInactivePicture; }
  TGAnimation* GetCurrentAnimation() const { return mCurrentAnimation; }
  const std::vector<TOwnedAnimation*>& GetOtherAnimations() const { return mOtherAnimations; }
  const std::vector<TScriptObject*>& GetBehaviours() const { return mBehaviours; }
  // The value object and variable conditions the condition depends on (the
  // interface watches them).
  const TWatchedList& GetWatched() const { return mWatched; }

 private:
  void AttachToSprites();
  void DetachFromSprites();
  void TakeSprites();
  void ApplyTransform();
  void WatchConditionData();
  void HideCurrentAnimation();

  TPelObjRef mButton;
  std::vector<TScriptObject*> mBehaviours;  // one script reference each
  TWatchedList mWatched;
  TGInterface* mOwner;
  std::unique_ptr<TPictureIO> mActivePicture;
  std::unique_ptr<TPictureIO> mInactivePicture;
  TGAnimation* mCurrentAnimation = nullptr;
  std::vector<TOwnedAnimation*> mOtherAnimations;  // TGAnimations; RAnimations points at the list
  TPelObjRef mActiveSpriteObject;    // the Sprites objects listened to
  TPelObjRef mInactiveSpriteObject;
};
