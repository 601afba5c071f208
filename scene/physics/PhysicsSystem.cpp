/*
 * Advances a Box2D world in fixed steps from a varying frame time and turns the result into object
 * positions, contact events and debug lines. AddBody links both ways: the body carries the entity
 * id and the entity's record holds the body, which lets loops, events and handles get from one to
 * the other. Step saves the poses before a world step, and Interpolate blends them with the
 * present ones. Records destroy their bodies through a process-wide slot that the constructor
 * fills and the destructor empties.
 */
#include "scene/physics/PhysicsSystem.h"

#include <cmath>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"

class TPellucineObject;

namespace {

// The record of a non-static body; null for a body made without one.
EPhysicsBody* RecordOf(ERegistry& registry, const b2Body* body) {
  const TEntity entity = BodyEntity(body);
  // This points into the registry's pool, so it must not be used after something that may change
  // the pool.
  return registry.Has<EPhysicsBody>(entity) ? &registry.Get<EPhysicsBody>(entity) : nullptr;
}

void SendContact(b2Contact* contact, uint32_t eventKind) {
  ERegistry& registry = GetRegistry();
  // The contact belongs to Box2D and is lent for the dispatch; handlers must not keep the pointer.
  registry.Dispatch(BodyEntity(contact->GetFixtureA()->GetBody()), eventKind, contact);
  registry.Dispatch(BodyEntity(contact->GetFixtureB()->GetBody()), eventKind, contact);
}

}  // namespace

EPhysicsSystem::EPhysicsSystem() : mWorld(std::make_unique<b2World>(b2Vec2(0.0f, 9.81f))) {
  // With automatic clearing off, a force applied before a frame acts in all of that frame's fixed
  // steps, not just the first; Step clears the forces itself afterwards.
  mWorld->SetAutoClearForces(false);
  mWorld->SetContactListener(this);
  // The records destroy bodies through this slot.
  TProcessWide<TPhysicsBodies>::Install(this);
}

EPhysicsSystem::~EPhysicsSystem() {
  // Once the slot is empty, a record that outlives this world just drops its body pointer instead
  // of calling into a destroyed system.
  TProcessWide<TPhysicsBodies>::UninstallIf(this);
  mWorld->SetContactListener(nullptr);
  mWorld->SetDebugDraw(nullptr);
}

void EPhysicsSystem::DestroyBody(b2Body* body) {
  // A body of another world is left alone. The test reads the body, so the pointer must still be
  // live.
  if (body && body->GetWorld() == mWorld.get()) mWorld->DestroyBody(body);
}

b2Body* EPhysicsSystem::AddBody(TEntity entity, b2BodyDef definition) {
  // Process-wide, so that a handle never meets its serial again in a later
  // world either.
  static uint64_t lastSerial = 0;
  SetBodyEntity(definition, entity);
  EPhysicsBody record;
  record.body = mWorld->CreateBody(&definition);
  // Counting starts at 1, because serial 0 marks an empty handle.
  record.serial = ++lastSerial;
  GetRegistry().Emplace<EPhysicsBody>(entity, record);
  return record.body;
}

TBodyHandle TBodyHandle::Of(TEntity entity) {
  ERegistry& registry = GetRegistry();
  if (!registry.Has<EPhysicsBody>(entity)) return TBodyHandle();
  const EPhysicsBody& record = registry.Get<EPhysicsBody>(entity);
  return record.body ? TBodyHandle{entity, record.serial} : TBodyHandle();
}

b2Body* TBodyHandle::Get() const {
  if (IsEmpty()) return nullptr;
  ERegistry* registry = TProcessWide<ERegistry>::Get();
  if (!registry || !registry->Has<EPhysicsBody>(entity)) return nullptr;
  const EPhysicsBody& record = registry->Get<EPhysicsBody>(entity);
  // A handle with serial 3 answers null once the entity's record holds serial 4, although the
  // entity id matches.
  return record.serial == serial ? record.body : nullptr;
}

void EPhysicsSystem::InstallDebugDraw() {
  if (mDebugDraw) return;
  mDebugDraw = std::make_unique<b2DrawPel>();
  mWorld->SetDebugDraw(mDebugDraw.get());
}

void EPhysicsSystem::Step(float seconds) {
  mAccumulator += seconds;
  // With 0.01 s left over and a frame of 0.035 s, 0.045 / 0.02 gives 2 steps, 0.005 s remains and
  // alpha is 0.25.
  int32_t steps = static_cast<int32_t>(std::floor(mAccumulator / kFixedStep));
  // The full count is subtracted before the cap below: 0.13 s counts 6 steps and leaves 0.01 s,
  // then 5 steps run. This keeps alpha below 1 after a long frame.
  if (steps > 0) mAccumulator -= static_cast<float>(steps) * kFixedStep;
  mAlpha = mAccumulator / kFixedStep;
  // Time beyond five steps is dropped, not carried over.
  if (steps > kMaxStepsPerFrame) steps = kMaxStepsPerFrame;
  ERegistry& registry = GetRegistry();
  for (int32_t step = 0; step < steps; ++step) {
    // Repeated before each step, so that afterwards the previous pose is the one before the last
    // step. It also replaces the blended pose in x, y and angle with the physics pose for handlers
    // that run during the step.
    for (b2Body* body = mWorld->GetBodyList(); body; body = body->GetNext()) {
      if (body->GetType() == b2_staticBody) continue;
      EPhysicsBody* record = RecordOf(registry, body);
      if (!record) continue;
      const b2Vec2& position = body->GetPosition();
      record->x = record->previousX = position.x;
      record->y = record->previousY = position.y;
      record->angle = record->previousAngle = body->GetAngle();
    }
    mWorld->Step(kFixedStep, kVelocityIterations, kPositionIterations);
    // The world is unlocked again here, so handlers may create and destroy bodies, which Box2D
    // forbids inside its step.
    registry.Broadcast<FixedUpdateEvent>();
  }
  mWorld->ClearForces();
  Interpolate();
}

void EPhysicsSystem::Interpolate() {
  ERegistry& registry = GetRegistry();
  const float alpha = mAlpha;
  for (b2Body* body = mWorld->GetBodyList(); body; body = body->GetNext()) {
    if (body->GetType() == b2_staticBody) continue;
    EPhysicsBody* record = RecordOf(registry, body);
    if (!record) continue;
    const b2Vec2& position = body->GetPosition();
    record->x = (1.0f - alpha) * record->previousX + alpha * position.x;
    record->y = (1.0f - alpha) * record->previousY + alpha * position.y;
    // Box2D lets the angle grow past a full turn instead of wrapping it, so a plain blend does not
    // swing backwards.
    record->angle = (1.0f - alpha) * record->previousAngle + alpha * body->GetAngle();
    const TEntity entity = BodyEntity(body);
    if (!registry.Has<TPellucineObject*>(entity)) continue;
    // Copies: a field-change handler may change the record's pool.
    const float x = record->x, y = record->y, angle = record->angle;
    TPelObjRef object = TPelObjRef::FromPointer(registry.Get<TPellucineObject*>(entity));
    // The casts cut towards zero: blending 1.0 m and 1.2 m at alpha 0.25 gives 1.05 m, which is
    // 52.5 and so 52 pixels.
    object.SetPoint(fid::ObjectOffset,
                    TPoint(static_cast<int32_t>(x / kMetresPerPixel), static_cast<int32_t>(y / kMetresPerPixel)),
                    ENotifyMode::IfChanged);
    object.SetFloat(fid::ObjectRotation, angle, ENotifyMode::IfChanged);
  }
}

void EPhysicsSystem::BeginContact(b2Contact* contact) { SendContact(contact, EventKind<ContactBeginEvent>()); }

// Box2D also ends a touching contact when one of its bodies is destroyed, so this event can arrive
// outside a step.
void EPhysicsSystem::EndContact(b2Contact* contact) { SendContact(contact, EventKind<ContactEndEvent>()); }

// ---- debug drawing ----

uint32_t PackDebugColor(const b2Color& color) {
  // The mask keeps a channel above 1 out of its neighbours: 1.1 gives 280, which becomes 24.
  // Within range, 0.5 gives 127.
  const auto channel = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 0xFFu; };
  return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16;
}

namespace {

TPoint ScreenPoint(const b2Vec2& p) {
  return TPoint(static_cast<int32_t>(p.x * b2DrawPel::kPixelsPerMetre),
                static_cast<int32_t>(p.y * b2DrawPel::kPixelsPerMetre));
}

void Line(const b2Vec2& from, const b2Vec2& to, uint32_t color) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface())
    renderer->DrawLine(ScreenPoint(from), ScreenPoint(to), color, 1.0f);
}

void Outline(const b2Vec2* vertices, int32 count, const b2Color& color) {
  if (count < 1) return;
  const uint32_t packed = PackDebugColor(color);
  // The closing edge comes first; the count test above keeps this index from being -1.
  Line(vertices[count - 1], vertices[0], packed);
  for (int32 i = 1; i < count; ++i) Line(vertices[i - 1], vertices[i], packed);
}

void Circle(const b2Vec2& center, float radius, uint32_t color) {
  // An eighth of pi times the 16 segments is one full turn, so this and kCircleSegments must
  // change together.
  constexpr float kTurn = b2_pi / 8.0f;
  b2Vec2 previous = center + radius * b2Vec2(1.0f, 0.0f);
  for (int32_t i = 1; i <= b2DrawPel::kCircleSegments; ++i) {
    const float angle = kTurn * static_cast<float>(i);
    const b2Vec2 next = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
    Line(previous, next, color);
    previous = next;
  }
}

}  // namespace

b2DrawPel::b2DrawPel() { SetFlags(e_shapeBit | e_jointBit | e_aabbBit | e_centerOfMassBit); }

void b2DrawPel::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
  Outline(vertices, vertexCount, color);
}

void b2DrawPel::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
  Outline(vertices, vertexCount, color);
}

void b2DrawPel::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
  Circle(center, radius, PackDebugColor(color));
}

void b2DrawPel::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
  const uint32_t packed = PackDebugColor(color);
  Circle(center, radius, packed);
  // The radius along the axis makes the circle's rotation visible.
  Line(center, center + radius * axis, packed);
}

void b2DrawPel::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
  Line(p1, p2, PackDebugColor(color));
}

void b2DrawPel::DrawTransform(const b2Transform& xf) {
  // In metres, so an axis is 20 pixels long.
  constexpr float kAxis = 0.4f;
  const uint32_t red = PackDebugColor(b2Color(1.0f, 0.0f, 0.0f));
  const b2Vec2 xAxis(xf.q.c, xf.q.s);
  const b2Vec2 yAxis(-xf.q.s, xf.q.c);
  Line(xf.p, xf.p + kAxis * xAxis, red);
  Line(xf.p, xf.p + kAxis * yAxis, red);
}
