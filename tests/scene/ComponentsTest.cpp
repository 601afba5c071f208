// The component records: their defaults and the destroy callbacks of the
// records that own something.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "media/particles/Particles.h"
#include "scene/registry/Components.h"
#include "tests/support/RecordingSeams.h"

namespace {

// Fills registry records, then removes them or destroys their entity, and reads from a call log
// what the destroy callbacks asked of the objects behind the records. The fakes below and the
// recording seams write into the same log, so one list shows calls to texts, animations, physics,
// scripts and movies together. The callbacks have to be installed on the fresh registry before a
// record is removed, which the fixture does for each test. Tests with set-up calls clear the log
// just before the removal they examine.
class ComponentsTest : public ::testing::Test {
 protected:
  // The body runs after all members are initialised, so the callbacks go onto the fresh registry
  // although the members are declared further down.
  ComponentsTest() { InstallRecordCallbacks(registry); }

  // This has to stay above the reference: GetRegistry() returns the current process-wide registry,
  // and a reference taken earlier would name the one before it.
  TProcessWideScope<ERegistry> fresh;
  ERegistry& registry = GetRegistry();
  TRecordingSceneSeams seams;
};

// Records what the callbacks ask of run-time objects.
class TComponentText final : public TRenderedText {
 public:
  explicit TComponentText(TCallLog& log) : mLog(log) {}
  void ClearRenderEntity(TEntity entity) override {
    // Every callback runs before any record goes.
    mLog.Add("text.ClearRenderEntity " + std::to_string(entity) +
             (GetRegistry().Has<RSnoop>(entity) ? " snoop still there" : ""));
  }

 private:
  TCallLog& mLog;
};
// The text fake looks for the snoop record and this one for the text record. If records went one
// at a time, whichever came second would find the other gone and its log line would lack the
// suffix.
class TComponentAnimation final : public TOwnedAnimation {
 public:
  explicit TComponentAnimation(TCallLog& log) : mLog(log) {}
  void RemoveOwnerEntity(TEntity entity) override {
    mLog.Add("animation.RemoveOwnerEntity " + std::to_string(entity) +
             (GetRegistry().Has<RText>(entity) ? " text still there" : ""));
  }

 private:
  TCallLog& mLog;
};
class TFakeWorld final : public TPhysicsBodies {
 public:
  explicit TFakeWorld(TCallLog& log) : mLog(log) {}
  // A call with a null body gets its own wording, so it cannot pass for the release of a real one.
  void DestroyBody(b2Body* body) override { mLog.Add(std::string("world.DestroyBody") + (body ? "" : " null")); }

 private:
  TCallLog& mLog;
};

TEST_F(ComponentsTest, NewRecordsHaveTheirDefaults) {
  const TEntity scene = registry.CreateEntity();
  const RColor& color = registry.Emplace<RColor>(scene);
  EXPECT_EQ(std::vector<float>({color.r, color.g, color.b, color.a}), std::vector<float>({1, 1, 1, 1}));
  EXPECT_EQ(registry.Emplace<RBrightness>(scene).brightness, 1.0f);
  const RTransform& transform = registry.Emplace<RTransform>(scene);
  // The elements 0 and 8 lie on the diagonal and 6 lies off it, so these three samples fit an
  // identity matrix.
  EXPECT_EQ(transform.matrix.m[0], 1.0f);
  EXPECT_EQ(transform.matrix.m[6], 0.0f);
  EXPECT_EQ(transform.inverse.m[8], 1.0f);
  EXPECT_EQ(registry.Emplace<RParticlesLuaIndex>(scene).reference, -1);
  EXPECT_EQ(registry.Emplace<RScrollFactor>(scene).x, 1.0f);
  registry.DestroyEntity(scene);
}

// -1 marks an unset axis, and each axis is decided by itself: 640 / 2 gives 320 while 250 is kept,
// then 12 is kept while 480 / 2 gives 240.
TEST_F(ComponentsTest, AnUnsetCentreTakesThePicturesCentreOnThatAxis) {
  RTransforms transforms;
  transforms.centerX = -1;
  transforms.centerY = 250;
  EXPECT_EQ(TransformCenter(transforms, TSize(640, 480)), TPoint(320, 250));
  transforms.centerX = 12;
  transforms.centerY = -1;
  EXPECT_EQ(TransformCenter(transforms, TSize(640, 480)), TPoint(12, 240));
}

TEST_F(ComponentsTest, RemovingOwningRecordsWithNothingInThemDoesNothing) {
  const TEntity e = registry.CreateEntity();
  registry.Emplace<RMovie>(e);
  registry.Emplace<RParticlesLuaIndex>(e);
  registry.Emplace<RText>(e);
  registry.Emplace<RSnoop>(e);
  registry.Emplace<EPhysicsBody>(e);
  registry.Emplace<RParticles>(e);
  registry.Emplace<EInteractionArea>(e);
  TFakeWorld world(seams.log);
  // The fake world is installed although no body exists, so that a needless DestroyBody call would
  // show in the log.
  TProcessWideScope<TPhysicsBodies> worldScope(&world);
  // Two records are removed singly and the others go with the entity, which takes empty records
  // through both ways out.
  registry.Remove<RMovie>(e);
  registry.Remove<RParticlesLuaIndex>(e);
  registry.DestroyEntity(e);
  EXPECT_TRUE(seams.log.Calls().empty());
}

// A system replaced on its own (a particle component built again) first
// makes the script value that borrows it dead and lets go of its reference;
// the index record stays, empty, and its own removal then does nothing.
TEST_F(ComponentsTest, AParticleSystemThatGoesFirstClearsItsScriptValue) {
  const TEntity e = registry.CreateEntity();
  registry.Emplace<RParticles>(e).particles.reset(new TParticles());
  registry.Emplace<RParticlesLuaIndex>(e, RParticlesLuaIndex{7});
  seams.log.Clear();
  registry.Remove<RParticles>(e);
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"lua.ClearParticlesUserdata 7", "lua.ReleaseReference 7"}));
  ASSERT_TRUE(registry.Has<RParticlesLuaIndex>(e));
  // The reset to -1 is what keeps reference 7 from being released a second time when the entity is
  // destroyed below.
  EXPECT_EQ(registry.Get<RParticlesLuaIndex>(e).reference, -1);
  seams.log.Clear();
  registry.DestroyEntity(e);
  EXPECT_TRUE(seams.log.Calls().empty());
}

TEST_F(ComponentsTest, TheSevenDestroyCallbacksReleaseWhatTheRecordsOwn) {
  // The records only borrow these fakes, so the fakes must outlive the DestroyEntity call further
  // down.
  TComponentText text(seams.log);
  TComponentAnimation marker(seams.log);
  TFakeWorld world(seams.log);
  TProcessWideScope<TPhysicsBodies> worldScope(&world);

  const TEntity e = registry.CreateEntity();
  registry.Emplace<RText>(e, RText{&text});
  registry.Emplace<RSnoop>(e, RSnoop{0.5f, TPoint(1, 2), &marker});
  registry.Emplace<EPhysicsBody>(e).body = reinterpret_cast<b2Body*>(&world);  // never dereferenced
  registry.Emplace<RParticles>(e).particles.reset(new TParticles());
  registry.Emplace<EInteractionArea>(e).polygons = std::make_unique<TPolygonList>();
  registry.Get<EInteractionArea>(e).polygons->AddCopy({TPoint(0, 0), TPoint(4, 0), TPoint(4, 4)});
  registry.Emplace<RParticlesLuaIndex>(e, RParticlesLuaIndex{12});
  RMovie& movie = registry.Emplace<RMovie>(e);
  movie.movie = seams.sound.CreateMovie();
  movie.movie->endCallbackLuaReference = 9;
  movie.movie->endCallbackObject = reinterpret_cast<TScriptObject*>(&world);  // opaque to the engine
  seams.log.Clear();

  registry.DestroyEntity(e);
  // The order between different record types is not part of the check, so the calls are sorted.
  // The expected list must be kept in text order too: "12" comes before "9" because the characters
  // are compared, not the numbers.
  std::vector<std::string> calls = seams.log.Calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "animation.RemoveOwnerEntity " + std::to_string(e) + " text still there",
                       "lua.ClearParticlesUserdata 12",
                       "lua.ReleaseReference 12",
                       "lua.ReleaseReference 9",
                       "movie.Close",
                       "movie.Deleted",
                       "scripts.ObjectDecRef",
                       "text.ClearRenderEntity " + std::to_string(e) + " snoop still there",
                       "world.DestroyBody",
                   }));
  // The particle system and the polygons are gone with the entity (the
  // leak checker would say otherwise).
  EXPECT_FALSE(registry.Has<RParticles>(e) || registry.Has<EInteractionArea>(e) || registry.Has<RMovie>(e));
}

// Here the log is compared unsorted, because the order is the point: the script reference goes
// first, then the movie is closed and deleted. No callback object is set, so no ObjectDecRef call
// appears.
TEST_F(ComponentsTest, TheMovieDropsItsCallbackBeforeItIsClosed) {
  const TEntity e = registry.CreateEntity();
  registry.Emplace<RMovie>(e).movie = seams.sound.CreateMovie();
  registry.Get<RMovie>(e).movie->endCallbackLuaReference = 4;
  seams.log.Clear();
  registry.Remove<RMovie>(e);
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"lua.ReleaseReference 4", "movie.Close", "movie.Deleted"}));
  registry.DestroyEntity(e);
}

// A raw pointer is stored under its own type, apart from the RText record, and has no destroy
// callback: the entity goes without a call to the text, which stays with its owner.
TEST_F(ComponentsTest, PointerComponentsAreOrdinaryTypes) {
  TComponentText text(seams.log);
  const TEntity e = registry.CreateEntity();
  registry.Emplace<TRenderedText*>(e, &text);
  EXPECT_EQ(registry.Get<TRenderedText*>(e), &text);
  registry.DestroyEntity(e);
  EXPECT_TRUE(seams.log.Calls().empty());
}

}  // namespace
