// The physics world of the scene runtime: one Box2D world (metres, seconds,
// radians; 1 metre is 50 pixels; y points down, gravity (0, 9.81)) owned by
// EPhysicsSystem, stepped with fixed 0.02 s steps from the scene update pass,
// at most five a frame. After the steps the poses of the non-static bodies,
// interpolated between the last two steps, are written into their objects'
// ObjectOffset and ObjectRotation (notify mode 1), so that the ordinary
// field-change path moves them on screen. As the world's contact listener it
// sends ContactBeginEvent and ContactEndEvent to the entity of fixture A's
// body, then to fixture B's; after each fixed step it broadcasts
// FixedUpdateEvent.
//
// Bodies carry their entity id as user data and are made together with the
// entity's EPhysicsBody record (a non-static body without one is not
// allowed); removing the record destroys the body through TPhysicsBodies.
//
// b2DrawPel draws the world's shapes through the renderer's DrawLine in
// screen pixels (metres × 50, no scene scroll) for the developer option
// "show box2d debug".
//
// One process-wide object, TProcessWide<EPhysicsSystem>::Instance(); it
// works on the process's registry (GetRegistry()) at the time of each call.
// Main thread only: contact callbacks run inside the world step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>

#include "scene/registry/Components.h"

// Registry events of the physics world. FixedUpdateEvent is broadcast
// without payload; the contact events carry the b2Contact.
struct FixedUpdateEvent {};
struct ContactBeginEvent {};
struct ContactEndEvent {};

class EPhysicsSystem final : public b2ContactListener, public TPhysicsBodies {
 public:
  static constexpr float kFixedStep = 0.02f;  // seconds
  static constexpr int32_t kMaxStepsPerFrame = 5;
  static constexpr int32_t kVelocityIterations = 8;
  static constexpr int32_t kPositionIterations = 3;
  static constexpr float kMetresPerPixel = 0.02f;

  EPhysicsSystem();
  ~EPhysicsSystem() override;
  EPhysicsSystem(const EPhysicsSystem&) = delete;
  EPhysicsSystem& operator=(const EPhysicsSystem&) = delete;

  // Once a frame with the frame time: the fixed steps, the forces cleared,
  // the poses interpolated and written back.
  void Step(float seconds);
  // The last part of Step: interpolated poses into EPhysicsBody and the
  // objects' fields.
  void Interpolate();

  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

  void DestroyBody(b2Body* body) override;

  // Gives the world its debug drawer (b2DrawPel), once; it stays attached.
  void InstallDebugDraw();

  // A body of the definition (its user data set to the entity) and the
  // entity's EPhysicsBody holding it under a new serial number.
  b2Body* AddBody(TEntity entity, b2BodyDef definition);

  b2World& World() { return *mWorld; }
  float GetAccumulator() const { return mAccumulator; }
  float GetAlpha() const { return mAlpha; }

 private:
  std::unique_ptr<b2Draw> mDebugDraw;
  std::unique_ptr<b2World> mWorld;
  float mAccumulator = 0.0f;
  float mAlpha = 0.0f;
};

// The entity a body carries as user data.
// (Box2D 2.4 reads user data only through a non-const body.)
inline TEntity BodyEntity(const b2Body* body) {
  return static_cast<TEntity>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
inline void SetBodyEntity(b2BodyDef& definition, TEntity entity) { definition.userData.pointer = entity; }

// A body as scripts keep it: the entity and the serial number of the body's
// record. It answers the body only while that very record exists: once the
// entity or its record is gone (the scene changed, the object went) it
// answers null, even when the entity id and a new body have come back.
struct TBodyHandle {
  TEntity entity = kNoEntity;
  uint64_t serial = 0;
  // The handle of the entity's body; empty without one.
  static TBodyHandle Of(TEntity entity);
  b2Body* Get() const;
  bool IsEmpty() const { return serial == 0; }
};

// The debug drawer: outlines only, every point in metres × 50, through
// TGraphicsInterface::DrawLine with alpha 1 (nothing without a renderer).
class b2DrawPel final : public b2Draw {
 public:
  static constexpr float kPixelsPerMetre = 50.0f;
  static constexpr int32_t kCircleSegments = 16;

  // Shapes, joints, bounding boxes and centres of mass.
  b2DrawPel();

  void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
  void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
  void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
};

// The Box2D colour as the renderer takes it: 0x00BBGGRR, each channel × 255
// truncated.
uint32_t PackDebugColor(const b2Color& color);
