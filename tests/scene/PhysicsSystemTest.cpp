// The physics world: fixed steps and their accumulator, the poses written
// back into the objects, static bodies left alone, contacts sent to fixture
// A's entity before fixture B's, FixedUpdateEvent after each step, and the
// debug drawer's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/TestWorld.h"

namespace {

// Drives EPhysicsSystem with chosen frame times and checks what reaches the entity records, the
// data objects, the event listeners and the debug drawer. The fixture installs a fresh registry
// and a fresh physics system as the process-wide ones. AddBody ties together a Box2D body, an
// entity, its EPhysicsBody record and, if given, a data object; Step then moves the bodies and
// writes poses back along those links. The drawer tests need no world and count line draws on a
// recording back end instead.
class PhysicsTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so the callbacks go into the fresh registry
  // before a test adds its first record.
  PhysicsTest() { InstallRecordCallbacks(registry); }

  // A body of the kind at (x, y) metres on a new entity with its record and,
  // when given, its data object.
  TEntity AddBody(b2BodyType type, float x, float y, const TPelObjRef& object = {}) {
    const TEntity entity = registry.CreateEntity();
    b2BodyDef definition;
    definition.type = type;
    definition.position.Set(x, y);
    // The entity must be in the definition before CreateBody, which builds the body from it;
    // BodyEntity reads it back in the contact test.
    SetBodyEntity(definition, entity);
    b2Body* body = physics->World().CreateBody(&definition);
    b2PolygonShape box;
    // SetAsBox takes half sizes, so the box is 1 m by 1 m.
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    EPhysicsBody& record = registry.Emplace<EPhysicsBody>(entity);
    record.body = body;
    if (object.Get()) registry.Emplace<TPellucineObject*>(entity, object.Get());
    return entity;
  }

  // Declared first: GetRegistry() must already give this registry when the reference below binds
  // to it. Members are destroyed in reverse, so the physics system goes before the registry.
  TProcessWideScope<ERegistry> freshRegistry;
  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TTestWorld world;
};

// A fixed step lasts 0.02 s. The first 0.016 s is too short for one and gives alpha 0.016 / 0.02 =
// 0.8. The second makes 0.032 s: one step runs, 0.012 s stays and alpha is 0.6.
TEST_F(PhysicsTest, FixedStepsKeepTheRestInTheAccumulator) {
  int fixedUpdates = 0;
  // One listener that counts the broadcasts.
  struct TCounter : EComponent {
    int* count = nullptr;
  } counter;
  counter.count = &fixedUpdates;
  counter.entity = registry.CreateEntity();
  struct TListenerKindTag {};
  const uint32_t kind = ListenerKind<TListenerKindTag>();
  // The lambda captures nothing and reaches the test's counter through the listener it is handed.
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(),
                      [](EComponent* listener, const void*) { ++*static_cast<TCounter*>(listener)->count; });
  counter.Subscribe(kind);

  physics->Step(0.016f);
  EXPECT_EQ(fixedUpdates, 0);
  EXPECT_NEAR(physics->GetAlpha(), 0.8f, 1e-5);
  physics->Step(0.016f);
  EXPECT_EQ(fixedUpdates, 1);
  EXPECT_NEAR(physics->GetAccumulator(), 0.012f, 1e-6);
  EXPECT_NEAR(physics->GetAlpha(), 0.6f, 1e-4);

  // A second system has an empty accumulator, so the 0.012 s left above cannot shift the numbers
  // below.
  TProcessWideScope<EPhysicsSystem> fresh;
  fixedUpdates = 0;
  fresh->Step(0.25f);
  EXPECT_EQ(fixedUpdates, 5);  // 12 steps due; the time beyond five is dropped
  // The time of all 12 due steps is taken off although five ran: 0.25 - 12 * 0.02 = 0.01.
  EXPECT_NEAR(fresh->GetAccumulator(), 0.01f, 1e-5);
}

TEST_F(PhysicsTest, ARestingBodyWritesItsPixelOffsetAndStaticBodiesNever) {
  physics->World().SetGravity(b2Vec2(0.0f, 0.0f));
  // Both start offsets differ from where the bodies stand, so a write shows: the door must lose
  // (7, 7), the lamp must keep (9, 9).
  world.door.SetPoint(fid::ObjectOffset, TPoint(7, 7), ENotifyMode::Never);
  world.lamp.SetPoint(fid::ObjectOffset, TPoint(9, 9), ENotifyMode::Never);
  const TEntity resting = AddBody(b2_dynamicBody, 3.0f, 1.5f, world.door);
  AddBody(b2_staticBody, 10.0f, 10.0f, world.lamp);

  physics->Step(0.05f);
  // Without gravity the poses before and after a step are equal, so interpolation changes nothing:
  // 3.0 / 0.02 = 150 and 1.5 / 0.02 = 75 pixels.
  EXPECT_EQ(*world.door.GetPoint(fid::ObjectOffset), TPoint(150, 75));
  EXPECT_FLOAT_EQ(world.door.GetFloat(fid::ObjectRotation), 0.0f);
  EXPECT_NEAR(registry.Get<EPhysicsBody>(resting).x, 3.0f, 1e-6);
  EXPECT_EQ(*world.lamp.GetPoint(fid::ObjectOffset), TPoint(9, 9));
}

TEST_F(PhysicsTest, PosesBetweenStepsAreInterpolated) {
  const TEntity falling = AddBody(b2_dynamicBody, 0.0f, 0.0f, world.door);
  physics->Step(0.03f);  // one step, alpha 0.5
  const EPhysicsBody& record = registry.Get<EPhysicsBody>(falling);
  const float stepped = record.body->GetPosition().y;
  // Gravity pulls towards larger y. The check also keeps the next one from passing with zero on
  // both sides.
  ASSERT_GT(stepped, 0.0f);
  // The body started at y = 0, so the pose halfway through the step is half the stepped one.
  EXPECT_NEAR(record.y, 0.5f * stepped, 1e-6);
  EXPECT_EQ(world.door.GetPoint(fid::ObjectOffset)->y, static_cast<int32_t>(record.y / 0.02f));
}

TEST_F(PhysicsTest, RemovingTheRecordDestroysTheBody) {
  const TEntity entity = AddBody(b2_dynamicBody, 0.0f, 0.0f);
  ASSERT_EQ(physics->World().GetBodyCount(), 1);
  registry.DestroyEntity(entity);
  EXPECT_EQ(physics->World().GetBodyCount(), 0);
}

// Contacts reach the listeners of fixture A's entity, then fixture B's.
struct TContactListener : EComponent {
  std::vector<std::string>* log = nullptr;
  std::string name;
};
// Serves only as a type that gives this test a listener kind of its own.
struct TContactTag {};

TEST_F(PhysicsTest, ContactsReachFixtureAsEntityBeforeFixtureBs) {
  std::vector<std::string> log;
  const uint32_t kind = ListenerKind<TContactTag>();
  registry.SetPointer(kind, EventKind<ContactBeginEvent>(), [](EComponent* listener, const void* payload) {
    auto* self = static_cast<TContactListener*>(listener);
    const auto* contact = static_cast<const b2Contact*>(payload);
    // The payload does not say who receives it, so the role is found by comparing fixture A's
    // entity with the listener's.
    const bool isA = BodyEntity(contact->GetFixtureA()->GetBody()) == self->entity;
    self->log->push_back("begin " + self->name + (isA ? " (A)" : " (B)"));
  });
  registry.SetPointer(kind, EventKind<ContactEndEvent>(), [](EComponent* listener, const void*) {
    auto* self = static_cast<TContactListener*>(listener);
    self->log->push_back("end " + self->name);
  });
  TContactListener ground, box;
  ground.entity = AddBody(b2_staticBody, 0.0f, 2.0f);
  box.entity = AddBody(b2_dynamicBody, 0.0f, 0.0f);
  ground.name = "ground";
  box.name = "box";
  ground.log = box.log = &log;
  ground.Subscribe(kind);
  box.Subscribe(kind);

  // The box has 2 - 0.5 - 0.5 = 1 m to fall. The frame limit ends the loop if no contact comes.
  for (int frame = 0; frame < 50 && log.empty(); ++frame) physics->Step(0.02f);
  // One contact logs a line for each entity in the same step. Box2D picks which fixture is A, so
  // the role is checked, not the name.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("(A)"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("(B)"), std::string::npos) << log[1];

  // Lifting the box ends the contact, again A first.
  log.clear();
  b2Body* lifted = registry.Get<EPhysicsBody>(box.entity).body;
  // Moving the body far off does not report the end by itself; the next step finds the boxes apart
  // and does.
  lifted->SetTransform(b2Vec2(0.0f, -5.0f), 0.0f);
  lifted->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  physics->Step(0.02f);
  ASSERT_EQ(log.size(), 2u);
  // The end handler logs no role, so either name may come first; both must appear.
  EXPECT_TRUE(log[0] == "end ground" || log[0] == "end box");
  EXPECT_NE(log[0], log[1]);
}

TEST(DebugDraw, ShapesBecomeLinesInPixelsWithoutScroll) {
  const TRecordingBackendScope backend;
  TRecordingBackend* installed = backend.Get();
  {
    // The inner block ends the renderer while the recording back end is still installed.
    TInstalledRenderer renderer(TSize(200, 200));
    ASSERT_TRUE(renderer.ok);
    installed->ClearCalls();
    b2DrawPel draw;
    EXPECT_EQ(draw.GetFlags(), 23u);
    draw.DrawCircle(b2Vec2(1.0f, 1.0f), 0.5f, b2Color(1.0f, 0.5f, 0.0f));
    // One call for each of the circle's 16 segments; the solid circle below adds a line for its
    // axis.
    EXPECT_EQ(installed->Count("DrawLines"), 16);
    installed->ClearCalls();
    draw.DrawSolidCircle(b2Vec2(1.0f, 1.0f), 0.5f, b2Vec2(0.0f, 1.0f), b2Color(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(installed->Count("DrawLines"), 17);
    installed->ClearCalls();
    const b2Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    draw.DrawSolidPolygon(square, 4, b2Color(0, 1, 0));
    // Four corners give four edges, the closing one from the last corner to the first included.
    EXPECT_EQ(installed->Count("DrawLines"), 4);
    installed->ClearCalls();
    draw.DrawPolygon(square, 0, b2Color(0, 1, 0));
    draw.DrawPoint(b2Vec2(1, 1), 3.0f, b2Color(0, 1, 0));
    EXPECT_EQ(installed->Count("DrawLines"), 0);
    b2Transform xf(b2Vec2(1.0f, 2.0f), b2Rot(0.0f));
    draw.DrawTransform(xf);
    EXPECT_EQ(installed->Count("DrawLines"), 2);
    // The last line: from (50, 100) along the y axis by 0.4 m = 20 px.
    const auto* buffer = static_cast<const TRecordingBuffer*>(installed->Last("Buffer::Upload").object);
    ASSERT_NE(buffer, nullptr);
    const std::vector<float> points = buffer->As<float>();
    ASSERT_GE(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[0], 50.0f);
    EXPECT_FLOAT_EQ(points[1], 100.0f);
  }
}

TEST(DebugDraw, ColoursArePackedRedInTheLowByte) {
  // Channels are cut, not rounded: 0.5 * 255 = 127.5 becomes 7F in the second byte, above red's
  // FF.
  EXPECT_EQ(PackDebugColor(b2Color(1.0f, 0.5f, 0.0f)), 0x007FFFu);
  EXPECT_EQ(PackDebugColor(b2Color(0.0f, 0.0f, 1.0f)), 0xFF0000u);
}

}  // namespace
