// The component records of the entity registry (scene/registry/Registry.h):
// one pool per type. Records whose names begin with E carry entity data
// (activity, hierarchy, hit areas, physics, events), those beginning with R
// render data. Records are plain structures with no behaviour of their own.
//
// Ownership: a record owns only what it says it owns (EInteractionArea its
// polygons, RParticles its particle system, RMovie its movie, EPhysicsBody
// its body, RParticlesLuaIndex its Lua reference). The destroy callbacks
// installed by InstallRecordCallbacks release those when the record is
// removed or its entity destroyed; every other pointer is borrowed from the
// run-time object that owns the thing. The registry, when it is itself
// destroyed at process exit, frees its pools without running the callbacks.
//
// Pointer components (TPellucineObject*, TButton*, TObject*, TGCharacter*,
// TGWaySystem*, TGScene*, TShader*, TextScrollPane*) are ordinary component
// types whose value is a raw, borrowed pointer to a run-time object. The
// character and way-system classes live above this layer: the passes read a
// character's TSceneCharacter* and TSceneWaySystem* records, which the
// character puts on its entity beside the others.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/VectorMath.h"
#include "scene/registry/Registry.h"
#include "sound/Movie.h"

class b2Body;
class TPictureIO;
class TParticles;
class TShader;

// ---- what the callbacks need of run-time objects of other parts ----

// A text drawn for an entity (a TGText): it forgets the entity as its render
// entity when that is the one it recorded; the update pass advances it and
// the render pass draws it under the entity's transform. The defaults do
// nothing (a text with nothing to show).
class TRenderedText {
 public:
  virtual void ClearRenderEntity(TEntity entity) = 0;
  virtual void Update(int32_t /*dt*/) {}
  virtual void Render(const TMatrix3& /*transform*/, float /*alpha*/) {}

 protected:
  ~TRenderedText() = default;
};

// An animation shown for owner entities (a TGAnimation: an entity's current
// or further animation, a snoop marker): it stops showing itself for the
// entity (its owner list drops it). The passes draw it when it has something
// to draw, under the entity's transform with alpha, colour (0x00BBGGRR),
// direction (-1 for none) and shader; place the marker animations; and take
// the centre of its current frame. The defaults: nothing to draw, no frame.
class TOwnedAnimation {
 public:
  virtual void RemoveOwnerEntity(TEntity entity) = 0;
  virtual bool HasDrawable() const { return false; }
  virtual void Draw(const TMatrix3& /*transform*/, float /*alpha*/, uint32_t /*color*/, int32_t /*direction*/,
                    TShader* /*shader*/) {}
  // A size of -1 keeps the animation's size.
  virtual void SetPositionAndSize(TPoint /*position*/, TSize /*size*/) {}
  // The current frame's position and its picture's size; empty without one.
  virtual TRect GetFrameRect() const { return TRect(); }
  // Asks for the memory the next Draw reads to be brought into the cache, a
  // hint that changes nothing. Each step asks for what the next one reads
  // (step 0 for the animation object itself); a pass takes the steps 0, 1
  // and 2 in turn, each a few entities before the next, the last a few
  // before Draw.
  virtual void PrefetchForDraw(int32_t /*step*/) const {}

 protected:
  ~TOwnedAnimation() = default;
};

// A character as the scene passes see it (the character runtime's
// TGCharacter implements it): its per-frame animation step on the scene and
// the direction its animations are drawn with.
class TSceneCharacter {
 public:
  virtual void SyncAnimationOnScene() = 0;
  virtual int32_t GetRenderDirection() const = 0;

 protected:
  ~TSceneCharacter() = default;
};

// The way system a character walks on, as the update pass sees it (the way
// system's TGWaySystem implements it): the scale in percent at a point.
class TSceneWaySystem {
 public:
  virtual float GetScaleAt(const TPoint& point) const = 0;

 protected:
  ~TSceneWaySystem() = default;
};

// A text scroll pane of the shell, as the render pass draws it and the
// mouse dispatch offers it the mouse (true: the pane consumed the event).
// A pane bound to an interface button is drawn in the button's place by the
// render pass, never by the frame painter's list.
class TextScrollPane {
 public:
  virtual void Draw() = 0;
  virtual bool HandleMouse(int32_t /*code*/, TPoint /*position*/) { return false; }
  virtual bool IsBoundToButton() const { return false; }

 protected:
  ~TextScrollPane() = default;
};

// The script behaviours of an entity's run-time object (a scene object's
// ObjectBehaviour list, a button's ButtonBehaviour list): Render of each, in
// attachment order.
class TRenderBehaviours {
 public:
  virtual void RenderBehaviours() = 0;

 protected:
  ~TRenderBehaviours() = default;
};

// The physics world, as far as the records see it: it destroys a body. A
// process-wide object (TProcessWide<TPhysicsBodies>); without one there is
// no body to destroy.
class TPhysicsBodies {
 public:
  virtual ~TPhysicsBodies() = default;
  virtual void DestroyBody(b2Body* body) = 0;
};

// ---- tag types ----

struct EActive {};                 // shown and updated; removed while hidden
struct ERenderable {};             // takes part in the render pass
struct EInteractable {};           // can be found under the cursor
struct EInteractWithAnimation {};  // hit test on the current animation frame
struct EPlaceholder {};            // a placeholder slot of an interface
struct ECharacterOnScene {};       // the character stands on the current scene
struct RLightmapAffected {};       // colour from the scene's light map

// ---- records with data ----

// A script behaviour of the entity's object or button overrides Render: the
// behaviours the render pass calls (borrowed from the run-time object that
// attached them).
struct RObjBehRender {
  TRenderBehaviours* behaviours = nullptr;
};

// Where the entity stands on the scene.
struct EWalkPosition {
  TPoint position;
};

// Hit area: the polygons (owned) and the bounding rectangle of all points
// (width = max - min + 1).
struct EInteractionArea {
  std::unique_ptr<TPolygonList> polygons;
  TRect bounds;
};

// Each 0..1; the alpha is what fades change.
struct RColor {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

// The field of the entity's data object that receives its alpha in percent
// while a fade runs.
struct RAlphaField {
  int32_t fieldId = 0;
};

// A running alpha fade.
struct RToDestAlpha {
  float from = 0.0f;
  float to = 0.0f;
  int32_t duration = 0;  // ms
  int32_t elapsed = 0;   // ms
};

// Brightness multiplier of a scene's colours (only a render pass's root
// entity is consulted).
struct RBrightness {
  float brightness = 1.0f;
};

// The entity's picture (borrowed).
struct RSprite {
  TPictureIO* picture = nullptr;
};

// The entity's current animation (a TGAnimation, borrowed).
struct RAnimation {
  TOwnedAnimation* animation = nullptr;
};
// Further animations drawn on the entity; the list is kept by the run-time
// object.
struct RAnimations {
  std::vector<TOwnedAnimation*>* animations = nullptr;
};

// The text drawn for the entity (borrowed).
struct RText {
  TRenderedText* text = nullptr;
};

// A particle system, owned.
struct TParticlesDelete {
  void operator()(TParticles* particles) const;
};
struct RParticles {
  std::unique_ptr<TParticles, TParticlesDelete> particles;
};

// The Lua registry reference of the particle system's script userdata
// ("Pellucine.TParticles"); -1 for none.
struct RParticlesLuaIndex {
  int32_t reference = -1;
};

// A movie drawn on the entity (owned), its top left corner in the entity's
// space and its size factor.
struct RMovie {
  std::unique_ptr<TMovie> movie;
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};

// The snoop marker of the entity.
struct RSnoop {
  float alpha = 0.0f;
  TPoint position;
  TOwnedAnimation* animation = nullptr;  // borrowed; null for none
};

// Parallax factors of the entity's translation (1.0 moves with the scene).
struct RScrollFactor {
  float x = 1.0f;
  float y = 1.0f;
};

// The scroll state of a scene entity.
struct RSceneScroll {
  float scrollX = 0.0f;
  float scrollY = 0.0f;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  TRect scrollableArea;
  int32_t sceneWidth = 0;
  int32_t sceneHeight = 0;
  bool scrollOnEdges = false;
};

// Entity pixels to screen pixels (column by column, translation in elements
// 6 and 7, y downwards) and its inverse; identity when created.
struct RTransform {
  TMatrix3 matrix;
  TMatrix3 inverse;
};

// The entity's own transform relative to its parent.
struct RTransforms {
  float x = 0.0f;
  float y = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float rotation = 0.0f;  // radians
  int32_t centerX = -1;   // -1: the centre of the current picture on that axis
  int32_t centerY = -1;
};
// The point rotated and scaled about, for a picture of `size` at (0, 0) or
// for the picture's rectangle: its centre (integer halves) on an axis of -1.
TPoint TransformCenter(const RTransforms& transforms, TSize size);
TPoint TransformCenter(const RTransforms& transforms, const TRect& picture);

// The entity's body in the physics world (owned), its interpolated position
// in metres and angle in radians, and those before the last fixed step. The
// serial number is the body's own (EPhysicsSystem::AddBody): no two bodies of
// the process share one, so a handle that kept it knows its body has gone.
struct EPhysicsBody {
  b2Body* body = nullptr;
  uint64_t serial = 0;
  float x = 0.0f;
  float y = 0.0f;
  float previousX = 0.0f;
  float previousY = 0.0f;
  float angle = 0.0f;
  float previousAngle = 0.0f;
};

// Installs the destroy callbacks of the records that own something (once,
// at start-up): EPhysicsBody, RText, RParticles, RSnoop, RMovie,
// RParticlesLuaIndex, EInteractionArea.
void InstallRecordCallbacks(ERegistry& registry);
