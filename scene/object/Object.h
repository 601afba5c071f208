// TObject: the run-time object of one scene object (an Objects object that
// its scene lists in SceneObjects). It owns the object's entity, gives the
// entity its records (picture, colour and fade, hit area, walk position,
// draw order, parallax, transform and shader, activity, animations), builds
// the object's components (ObjectComponents.h) and keeps the records in line
// with the fields of its data object, its sprite object and the data its
// visibility condition depends on, which it watches as their field-change
// handler. The registry's events for its entity (animations started and
// stopped for it, the fixed physics step, contacts) reach it through the
// handlers it registers for its listener kind, and it hands them on to the
// script behaviours its components created.
//
// Ownership: the scene makes one TObject per scene object (while the
// registry's current parent is the scene's entity) and deletes it when its
// objects are cleared. A TObject owns its entity, its picture, its own
// shader and one script reference of each behaviour; the animations it
// shows belong to the running-animation list, which tells it when they stop.
// Drawing, updating and hit testing are the scene systems' work.
//
// Main thread only. Field changes arrive synchronously from the setter that
// made them, inside script, action or physics code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "scene/object/ObjectComponents.h"
#include "scene/registry/Components.h"
#include "scene/registry/SharedSetters.h"

class TGAnimation;
class TPictureIO;
class TShader;
class b2Contact;
struct TScriptObject;
enum class EBehaviourCall : int32_t;

class TObject final : public EComponent,
                      public TEventHandlerInterface,
                      public TComponentOwner,
                      public TRenderBehaviours {
 public:
  // Builds everything, components last; an empty handle gives an object
  // that shows nothing and watches nothing.
  explicit TObject(const TPelObjRef& object);
  ~TObject() override;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // Active: drawn and hit-testable (EActive, ERenderable when there is
  // something to draw, the ObjectAnimation shown); inactive: neither, the
  // animation hidden and the picture's texture released (its pixels kept).
  void SetActive(bool active);
  bool IsActive() const;

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;

  // The registry's events for the entity.
  void OnAnimationStarted(TGAnimation* animation);
  void OnAnimationStopped(TGAnimation* animation);
  void OnFixedUpdate();
  void OnContactBegin(const b2Contact* contact);
  void OnContactEnd(const b2Contact* contact);

  // Render of every behaviour, in creation order (the render pass, for an
  // entity with RObjBehRender).
  void RenderBehaviours() override;

  const TPelObjRef& GetObject() const { return mObject; }
  // Null until the sprite names a file (see AssignPicture).
  TPictureIO* GetPicture() const { return mPicture.get(); }
  TGAnimation* GetCurrentAnimation() const { return mCurrentAnimation; }
  const std::vector<TOwnedAnimation*>& GetOtherAnimations() const { return mOtherAnimations; }
  const std::vector<TScriptObject*>& GetBehaviours() const { return mBehaviours; }
  // Behaviours attached and removed by scripts: Awake and one reference on
  // attaching, OnDestroy and the reference dropped on removing (each equal
  // entry).
  void AttachBehaviour(TScriptObject* instance);
  void RemoveBehaviour(TScriptObject* instance);

  // TComponentOwner: what the components ask of the object.
  TPelObjRef DataObject() const override { return mObject; }
  TEntity Entity() const override { return entity; }
  TShader* OwnShader() const override { return mShader.get(); }
  TShader* MakeOwnShader() override;
  void AddObjectText(const TPelObjRef& text, int32_t fontAlignment, const TPelObjRef& font,
                     const TPoint& offset) override;
  void AddParticles(const TPelObjRef& container, const TLuaTextValue& settings) override;
  bool AddBehaviour(const TPelObjRef& component) override;
  void OpenMovie(const TComponentMovie& movie) override;

 private:
  void AssignPicture();
  void ApplyTransform();
  void UpdateWalkPosition();
  void UpdateScrollFactor();
  void ShowDataAnimation();
  void HideCurrentAnimation();
  void CallContactBehaviours(EBehaviourCall call, const void* contact);

  TPelObjRef mObject;
  std::vector<TScriptObject*> mBehaviours;  // one script reference each
  std::unique_ptr<TShader> mShader;
  TWatchedList mWatched;
  std::unique_ptr<TPictureIO> mPicture;  // RSprite points at it; null until needed
  TGAnimation* mCurrentAnimation = nullptr;
  std::vector<TOwnedAnimation*> mOtherAnimations;  // TGAnimations, RAnimations points at the list
};

// The object whose text components are being built or whose behaviour's
// Awake runs; null otherwise. Lookups of an object's entity fall back to it,
// since the scene maps an object only once its constructor has returned.
TObject* ConstructingObject();

// Sets the constructing object for its lifetime and puts back the one
// before.
class TConstructingScope {
 public:
  explicit TConstructingScope(TObject* object);
  ~TConstructingScope();
  TConstructingScope(const TConstructingScope&) = delete;
  TConstructingScope& operator=(const TConstructingScope&) = delete;

 private:
  TObject* mPrevious;
};
