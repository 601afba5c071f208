// The scene passes against plain loops doing the same work:
//  - PassesRatio/N: UpdateScene and RenderEntities for a scrolled scene of N
//    shown sprites (each with its own offset and colour, 16 pictures shared)
//    on the recording back end, against one loop over a vector of the same
//    sprites that computes the same transforms and issues the same picture
//    draws (goal: ratio <= 2; absolute goal for 500 entities: the engine's
//    frame <= 1 ms, see engine_ns);
//  - UpdatePassRatio/N/M: UpdateScene alone for the same scene of N sprites,
//    M of which change their draw order every frame (as walking characters
//    do), so that the parent sort runs (M > 0) or finds the order standing
//    (M = 0), against a plain loop that computes the same transforms and
//    their inverses (no goal for the ratio; the engine's frame <= 2 ms for
//    5,000 entities, see engine_ns);
//  - PhysicsRatio: 200 dynamic bodies stepped one fixed step and their poses
//    written into their objects, against Box2D stepping the same bodies in
//    a world of its own (goal: ratio <= 1.5).
// ratio = engine time / reference time. Both sides clear the recorded calls
// every frame, so the record does not grow.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"

class TPellucineObject;

namespace {

// The recording back end and a renderer over it, shared by the two sides of
// a run and gone with the last of them (before the pictures' statics go).
struct TRecordingRenderer {
  TRecordingRenderer()
      : backend(installed.Get()), renderer(std::make_unique<TInstalledRenderer>(TSize(640, 480))) {}
  TRecordingBackendScope installed;
  TRecordingBackend* backend;
  std::unique_ptr<TInstalledRenderer> renderer;
};
std::shared_ptr<TRecordingRenderer> SharedRenderer() {
  static std::weak_ptr<TRecordingRenderer> shared;
  std::shared_ptr<TRecordingRenderer> renderer = shared.lock();
  if (!renderer) shared = renderer = std::make_shared<TRecordingRenderer>();
  return renderer;
}

// Sixteen 8 × 8 pictures the sprites share.
struct TPictures {
  TPictures() {
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    for (auto& picture : pictures) {
      picture = std::make_unique<TPictureIO>();
      picture->SetPath(TCompactString("pelpath:sprite.png"));
      (void)picture->UploadBuffer(pixels.data(), 8, 8, 4);
    }
  }
  TPictureIO* At(uint32_t i) { return pictures[i % 16].get(); }
  std::unique_ptr<TPictureIO> pictures[16];
};

constexpr float kScroll = 100.0f;

RColor ColorOf(uint32_t i) { return RColor{1.0f, float(i % 7) / 7.0f, 0.5f, 1.0f}; }
float XOf(uint32_t i) { return float(i % 97) * 13.0f; }
float YOf(uint32_t i) { return float(i % 61) * 7.0f; }

// A scrolled scene of state.range(0) shown sprites.
class TSceneEntities {
 public:
  explicit TSceneEntities(benchmark::State& state) {
    ERegistry& registry = GetRegistry();
    InstallSceneSystems();
    mScene = registry.CreateEntity();
    registry.Emplace<ERenderable>(mScene);
    registry.Emplace<EActive>(mScene);
    registry.Emplace<RTransform>(mScene);
    RSceneScroll& scroll = registry.Emplace<RSceneScroll>(mScene);
    scroll.scrollX = kScroll;
    scroll.viewWidth = 640;
    scroll.viewHeight = 480;
    scroll.sceneWidth = 2000;
    scroll.sceneHeight = 480;
    registry.SetCurrentParent(int32_t(mScene));
    for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i) {
      const TEntity e = registry.CreateEntity();
      registry.Get<EParent>(e).order = float(i);
      registry.Emplace<ERenderable>(e);
      registry.Emplace<EActive>(e);
      registry.Emplace<RTransform>(e);
      registry.Emplace<RColor>(e, ColorOf(i));
      registry.Emplace<RSprite>(e, RSprite{mPictures.At(i)});
      RTransforms& own = registry.Emplace<RTransforms>(e);
      own.x = XOf(i);
      own.y = YOf(i);
    }
    registry.SetCurrentParent(-1);
  }

 protected:
  std::shared_ptr<TRecordingRenderer> mRenderer = SharedRenderer();
  TProcessWideScope<ERegistry> mRegistry;
  TProcessWideScope<EPhysicsSystem> mPhysics;
  TPictures mPictures;
  TEntity mScene = 0;
};

class TScenePasses : public TSceneEntities {
 public:
  using TSceneEntities::TSceneEntities;
  void operator()() {
    mRenderer->backend->ClearCalls();
    UpdateScene(16, TPoint(0, 0));
    RenderEntities(mScene);
  }
};

// The update pass alone; state.range(1) of the sprites take a new place in
// the draw order every frame (the first children of the scene, entity ids
// 1, 2, ...).
class TUpdatePass : public TSceneEntities {
 public:
  explicit TUpdatePass(benchmark::State& state)
      : TSceneEntities(state), mCount(uint32_t(state.range(0))), mMovers(uint32_t(state.range(1))) {}
  void operator()() {
    ERegistry& registry = GetRegistry();
    ++mFrame;
    for (uint32_t k = 0; k < mMovers; ++k)
      registry.Get<EParent>(mScene + 1 + k).order = float((k * 997 + mFrame * 13) % mCount);
    UpdateScene(16, TPoint(0, 0));
  }

 private:
  uint32_t mCount;
  uint32_t mMovers;
  uint32_t mFrame = 0;
};

class TPlainLoop {
 public:
  explicit TPlainLoop(benchmark::State& state) {
    for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i)
      mSprites.push_back(TSprite{mPictures.At(i), XOf(i), YOf(i), ColorOf(i), TMatrix3()});
  }
  void operator()() {
    mRenderer->backend->ClearCalls();
    const TMatrix3 scene = TMatrix3::Translation(-kScroll, 0.0f);
    for (TSprite& sprite : mSprites)
      sprite.matrix = TMatrix3::Multiply(TMatrix3::Translation(sprite.x, sprite.y), scene);
    for (const TSprite& sprite : mSprites) {
      const uint32_t packed = PackColor(sprite.color.r, sprite.color.g, sprite.color.b, 1.0f);
      TColorBytes bytes;
      bytes.r = uint8_t(packed);
      bytes.g = uint8_t(packed >> 8);
      bytes.b = uint8_t(packed >> 16);
      sprite.picture->Draw(sprite.matrix, sprite.color.a, bytes, 1.0f, nullptr);
    }
  }

 private:
  struct TSprite {
    TPictureIO* picture;
    float x, y;
    RColor color;
    TMatrix3 matrix;
  };
  std::shared_ptr<TRecordingRenderer> mRenderer = SharedRenderer();
  TPictures mPictures;
  std::vector<TSprite> mSprites;
};

// The transforms of the update pass: each sprite's matrix in the scrolled
// scene and its inverse.
class TPlainTransforms {
 public:
  explicit TPlainTransforms(benchmark::State& state) {
    for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i) mSprites.push_back(TSprite{XOf(i), YOf(i), {}, {}});
  }
  void operator()() {
    const TMatrix3 scene = TMatrix3::Translation(-kScroll, 0.0f);
    for (TSprite& sprite : mSprites) {
      sprite.matrix = TMatrix3::Multiply(TMatrix3::Translation(sprite.x, sprite.y), scene);
      sprite.inverse = sprite.matrix;
      sprite.inverse.Invert();
    }
    benchmark::DoNotOptimize(mSprites.data());
  }

 private:
  struct TSprite {
    float x, y;
    TMatrix3 matrix, inverse;
  };
  std::vector<TSprite> mSprites;
};

constexpr int32_t kBodies = 200;

// 200 boxes falling in rows onto a ground, each starting awake.
void AddBodies(b2World& world, const std::vector<TEntity>& entities, std::vector<b2Body*>& bodies) {
  b2BodyDef groundDef;
  groundDef.position.Set(10.0f, 30.0f);
  b2Body* ground = world.CreateBody(&groundDef);
  b2PolygonShape groundBox;
  groundBox.SetAsBox(50.0f, 1.0f);
  ground->CreateFixture(&groundBox, 0.0f);
  for (int32_t i = 0; i < kBodies; ++i) {
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position.Set(float(i % 20) * 1.1f, float(i / 20) * 1.1f);
    if (!entities.empty()) SetBodyEntity(definition, entities[size_t(i)]);
    b2Body* body = world.CreateBody(&definition);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    bodies.push_back(body);
  }
}

// Puts the bodies back where they started, so every frame steps falling
// boxes rather than a heap at rest.
void Restart(std::vector<b2Body*>& bodies, int32_t& frame) {
  if (++frame % 100 != 0) return;
  for (size_t i = 0; i < bodies.size(); ++i) {
    bodies[i]->SetTransform(b2Vec2(float(i % 20) * 1.1f, float(i / 20) * 1.1f), 0.0f);
    bodies[i]->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    bodies[i]->SetAngularVelocity(0.0f);
    bodies[i]->SetAwake(true);
  }
}

class TPhysicsWriteBack {
 public:
  TPhysicsWriteBack() {
    ERegistry& registry = GetRegistry();
    InstallRecordCallbacks(registry);
    std::vector<TEntity> entities;
    const TPelObjRef scene = mGame.CreateObject(eScenes, mGame.GetGame(), fid::GameSceneLinks, false);
    for (int32_t i = 0; i < kBodies; ++i) {
      TPelObjRef object = mGame.CreateObject(eObjects, scene, fid::SceneObjects, false);
      mObjects.push_back(object);
      entities.push_back(registry.CreateEntity());
      registry.Emplace<TPellucineObject*>(entities.back(), object.Get());
    }
    AddBodies(mPhysics->World(), entities, mBodies);
    for (size_t i = 0; i < mBodies.size(); ++i) registry.Emplace<EPhysicsBody>(entities[i]).body = mBodies[i];
  }
  void operator()() {
    Restart(mBodies, mFrame);
    mPhysics->Step(EPhysicsSystem::kFixedStep);
  }

 private:
  TProcessWideScope<ERegistry> mRegistry;
  TProcessWideScope<EPhysicsSystem> mPhysics;
  TPellucineGame mGame;
  std::vector<TPelObjRef> mObjects;
  std::vector<b2Body*> mBodies;
  int32_t mFrame = 0;
};

class TBox2DAlone {
 public:
  TBox2DAlone() : mWorld(b2Vec2(0.0f, 9.81f)) {
    mWorld.SetAutoClearForces(false);
    AddBodies(mWorld, {}, mBodies);
  }
  void operator()() {
    Restart(mBodies, mFrame);
    mWorld.Step(EPhysicsSystem::kFixedStep, EPhysicsSystem::kVelocityIterations, EPhysicsSystem::kPositionIterations);
    mWorld.ClearForces();
  }

 private:
  b2World mWorld;
  std::vector<b2Body*> mBodies;
  int32_t mFrame = 0;
};

}  // namespace

PEL_BENCH_RATIO(PassesRatio, 2.0, TScenePasses, TPlainLoop)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO_BUDGET(UpdatePassRatio, 0, 2e6, TUpdatePass, TPlainTransforms)
    ->Args({5000, 0})
    ->Args({5000, 5})
    ->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(PhysicsRatio, 1.5, TPhysicsWriteBack, TBox2DAlone)->Unit(benchmark::kMicrosecond);
