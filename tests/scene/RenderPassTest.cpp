// The render pass over the recording back end: which entities a root's pass
// draws and in what order, colour and brightness (red in the low byte), the
// light-map tint, animations over sprites, movies that end, shaders of
// inactive entities, what else is drawn for an entity, and the snoop
// markers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scene_test;

namespace {

// One textured quad that reached the device: its first corner on the
// screen and its colour (un-premultiplied bytes) and alpha.
struct TDrawnQuad {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t color = 0;  // 0x00BBGGRR
  float alpha = 0.0f;
};

// The quads of the recorded draws, in order: each indexed triangle draw
// takes the colour last set and the vertices last uploaded (four
// {x, y, u, v} corners a quad), however many quads one draw carries.
std::vector<TDrawnQuad> DrawnQuads(const TRecordingBackend& backend) {
  std::vector<TDrawnQuad> quads;
  std::vector<double> color(4, 0.0);
  const TRecordingBuffer* vertices = nullptr;
  for (const TRecordedCall& call : backend.Calls()) {
    if (call.name == "Shader::SetVec4" && call.text == "color") color = call.args;
    if (call.name == "Buffer::Upload") {
      const auto* buffer = static_cast<const TRecordingBuffer*>(call.object);
      if (!buffer->IsIndexBuffer()) vertices = buffer;
    }
    if (call.name != "DrawIndexedTriangles" || !vertices) continue;
    const std::vector<float> v = vertices->As<float>();
    const int count = int(call.args[1]) / 6;
    for (int q = 0; q < count && size_t(q * 16 + 1) < v.size(); ++q) {
      TDrawnQuad quad;
      quad.x = v[size_t(q) * 16];
      quad.y = v[size_t(q) * 16 + 1];
      quad.alpha = float(color[3]);
      const auto channel = [&](int i) {
        return quad.alpha > 0 ? uint32_t(std::lround(color[size_t(i)] / quad.alpha * 255.0)) : 0u;
      };
      quad.color = channel(0) | channel(1) << 8 | channel(2) << 16;
      quads.push_back(quad);
    }
  }
  return quads;
}

// Render behaviours that run a step of the test.
class TCallingBehaviours final : public TRenderBehaviours {
 public:
  explicit TCallingBehaviours(std::function<void()> call) : mCall(std::move(call)) {}
  void RenderBehaviours() override { mCall(); }

 private:
  std::function<void()> mCall;
};

// An animation that counts the pass's hints and logs its draws.
class TCountingAnimation final : public TOwnedAnimation {
 public:
  TCountingAnimation(TCallLog& log, int32_t index) : mLog(log), mIndex(index) {}
  void RemoveOwnerEntity(TEntity) override {}
  bool HasDrawable() const override { return true; }
  void Draw(const TMatrix3&, float, uint32_t, int32_t, TShader*) override {
    mLog.Add("animation.Draw " + std::to_string(mIndex));
  }
  void PrefetchForDraw(int32_t step) const override {
    if (step >= 0 && step < 3) ++hints[size_t(step)];
  }

  mutable int hints[3] = {0, 0, 0};

 private:
  TCallLog& mLog;
  int32_t mIndex;
};

class RenderPass : public SceneFixture {
 protected:
  RenderPass()
      : backend(installedBackend->Get()), renderer(std::make_unique<TInstalledRenderer>(TSize(640, 480))) {
    EXPECT_TRUE(renderer->ok);
  }
  ~RenderPass() override {
    pictures.clear();
    renderer.reset();
    installedBackend.reset();
  }

  // A shown entity under `parent` with a 4 × 4 white picture at (x, 0).
  TEntity Drawn(int32_t parent, int32_t x) {
    const TEntity entity = Create(parent);
    registry.Emplace<ERenderable>(entity);
    registry.Emplace<EActive>(entity);
    registry.Emplace<RSprite>(entity, RSprite{Picture(x)});
    return entity;
  }
  TPictureIO* Picture(int32_t x) {
    auto picture = std::make_unique<TPictureIO>();
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    EXPECT_TRUE(picture->UploadBuffer(white.data(), 4, 4, 4));
    picture->SetPosition(TPoint(x, 0));
    pictures.push_back(std::move(picture));
    return pictures.back().get();
  }
  std::vector<float> QuadXs() {
    std::vector<float> xs;
    for (const TDrawnQuad& quad : DrawnQuads(*backend)) xs.push_back(quad.x);
    return xs;
  }
  void Draw(TEntity root) {
    backend->ClearCalls();
    RenderEntities(root);
  }

  std::optional<TRecordingBackendScope> installedBackend{std::in_place};
  TRecordingBackend* backend;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::vector<std::unique_ptr<TPictureIO>> pictures;
};

TEST_F(RenderPass, ARootWithoutChildrenDrawsOnlyItself) {
  const TEntity root = Drawn(-1, 0);
  Drawn(-1, 10);  // another root
  Draw(root);
  EXPECT_EQ(QuadXs(), std::vector<float>{0.0f});
}

TEST_F(RenderPass, TheRootComesFirstThenItsChildrenByOrderAndNoGrandchild) {
  const TEntity root = Drawn(-1, 0);
  const TEntity late = Drawn(int32_t(root), 20);
  const TEntity early = Drawn(int32_t(root), 10);
  Drawn(int32_t(early), 30);  // a grandchild
  registry.Get<EParent>(late).order = 2.0f;
  registry.Get<EParent>(early).order = 1.0f;
  UpdateScene(16, TPoint(0, 0));
  Draw(root);
  EXPECT_EQ(QuadXs(), (std::vector<float>{0.0f, 10.0f, 20.0f}));

  // An entity made after the update pass is met first, before the root.
  Drawn(int32_t(root), 40);
  Draw(root);
  EXPECT_EQ(QuadXs(), (std::vector<float>{40.0f, 0.0f, 10.0f, 20.0f}));
  // The child's own root draws it with its grandchild.
  Draw(early);
  EXPECT_EQ(QuadXs(), (std::vector<float>{10.0f, 30.0f}));
  // A child removed since is not drawn; the last entry, the newest, took
  // its place in the walk.
  registry.DestroyEntity(late);
  Draw(root);
  EXPECT_EQ(QuadXs(), (std::vector<float>{0.0f, 10.0f, 40.0f}));
}

TEST_F(RenderPass, BrightnessAndColourArePackedRedFirst) {
  const TEntity root = Drawn(-1, 0);
  registry.Emplace<RBrightness>(root, RBrightness{0.5f});
  const TEntity white = Drawn(int32_t(root), 10);
  registry.Emplace<RColor>(white);
  const TEntity orange = Drawn(int32_t(root), 20);
  registry.Emplace<RColor>(orange, RColor{1.0f, 0.5f, 0.0f, 0.25f});
  registry.Get<EParent>(orange).order = 1.0f;
  UpdateScene(16, TPoint(0, 0));
  Draw(root);
  const std::vector<TDrawnQuad> quads = DrawnQuads(*backend);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(Hex(quads[1].color), "7F7F7F");
  EXPECT_FLOAT_EQ(quads[1].alpha, 1.0f);
  EXPECT_EQ(Hex(quads[2].color), "003F7F");  // red 127 in the low byte, green 63, blue 0
  EXPECT_FLOAT_EQ(quads[2].alpha, 0.25f);
  EXPECT_EQ(PackColor(1.0f, 0.5f, 0.0f, 1.0f), 0x007FFFu);
}

TEST_F(RenderPass, ACharacterTakesItsTintOrTheLightMap) {
  TFakeScene scene(log);
  const TEntity root = Drawn(-1, 0);
  registry.Emplace<TGScene*>(root, &scene);
  const TEntity hero = Drawn(int32_t(root), 10);
  registry.Emplace<RLightmapAffected>(hero);
  registry.Emplace<TPellucineObject*>(hero, world.hero.Get());
  registry.Emplace<EWalkPosition>(hero, EWalkPosition{TPoint(320, 400)});
  world.hero.SetInt(fid::CharacterTint, 0xFF8000, ENotifyMode::Never);
  UpdateScene(16, TPoint(0, 0));
  Draw(root);
  EXPECT_EQ(Hex(DrawnQuads(*backend).back().color), "FF8000");
  world.hero.SetInt(fid::CharacterTint, -1, ENotifyMode::Never);
  Draw(root);
  EXPECT_EQ(Hex(DrawnQuads(*backend).back().color), "102030");
  EXPECT_TRUE(log.Contains("scene.GetLightmapColor 320,400"));
}

TEST_F(RenderPass, ADrawableAnimationHidesTheSprite) {
  const TEntity root = Drawn(-1, 0);
  const TEntity object = Drawn(int32_t(root), 10);
  registry.Emplace<TPellucineObject*>(object, world.door.Get());
  world.door.SetInt(fid::ObjectDirection, 180, ENotifyMode::Never);
  TFakeAnimation animation(log, "door");
  registry.Emplace<RAnimation>(object, RAnimation{&animation});
  UpdateScene(16, TPoint(0, 0));
  Draw(root);
  EXPECT_EQ(QuadXs(), std::vector<float>{0.0f});
  EXPECT_TRUE(log.Contains("door.Draw 1.000000 FFFFFF 180"));
  animation.drawable = false;
  log.Clear();
  Draw(root);
  EXPECT_EQ(QuadXs(), (std::vector<float>{0.0f, 10.0f}));
  EXPECT_TRUE(log.Calls().empty());
}

TEST_F(RenderPass, AMovieThatEndsRunsItsCallbacksOnceAndGoes) {
  const TEntity root = Drawn(-1, 0);
  registry.Emplace<RTransform>(root).matrix = TMatrix3::Translation(100.0f, 50.0f);
  int scriptObject = 0;
  auto movie = std::make_unique<TFakeMovie>(log);
  TFakeMovie* raw = movie.get();
  movie->endCallbackObject = reinterpret_cast<TScriptObject*>(&scriptObject);
  movie->endCallbackLuaReference = 7;
  registry.Emplace<RMovie>(root, RMovie{std::move(movie), 10.0f, 20.0f, 0.5f});
  Draw(root);
  EXPECT_TRUE(log.Contains("movie.Draw 110,70 160x100"));
  EXPECT_TRUE(log.Calls().size() == 1) << "playing: nothing else";
  raw->playing = false;
  log.Clear();
  Draw(root);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"movie.Draw 110,70 160x100", "scripts.CallObject",
                                                   "lua.RunLuaReference 7", "scripts.ObjectDecRef",
                                                   "lua.ReleaseReference 7", "movie.Close", "movie.~TMovie"}));
  EXPECT_FALSE(registry.Has<RMovie>(root));
  log.Clear();
  Draw(root);
  EXPECT_TRUE(log.Calls().empty());
}

TEST_F(RenderPass, AnInactiveEntityRunsOnlyItsShadersPreparation) {
  const TEntity root = Drawn(-1, 0);
  const TEntity hidden = Drawn(int32_t(root), 10);
  registry.Remove<EActive>(hidden);
  std::unique_ptr<TShader> shader(backend->NewShader());
  ASSERT_TRUE(shader->LoadByName("textured.bin"));
  shader->shaderCallbackName = "shadeDoor";
  registry.Emplace<TShader*>(hidden, shader.get());
  registry.Emplace<TPellucineObject*>(hidden, world.door.Get());
  TFakeBehaviours behaviours(log);
  registry.Emplace<RObjBehRender>(hidden, RObjBehRender{&behaviours});
  Draw(root);
  EXPECT_EQ(QuadXs(), std::vector<float>{0.0f});
  EXPECT_EQ(log.Calls(), std::vector<std::string>{"lua.CallLuaFunctionWithObject shadeDoor " +
                                                  std::to_string(world.door.GetIdLink().objectId)});
}

TEST_F(RenderPass, EverythingElseOfAnEntityFollowsInItsOrder) {
  TFakeScene scene(log);
  const TEntity root = Drawn(-1, 0);
  registry.Emplace<TGScene*>(root, &scene);
  const TEntity object = Drawn(int32_t(root), 10);
  TFakeBehaviours behaviours(log);
  registry.Emplace<RObjBehRender>(object, RObjBehRender{&behaviours});
  TFakeAnimation main(log, "main"), first(log, "first"), second(log, "second");
  registry.Emplace<RAnimation>(object, RAnimation{&main});
  std::vector<TOwnedAnimation*> further = {&first, &second};
  registry.Emplace<RAnimations>(object, RAnimations{&further});
  TFakeText text(log, "text");
  registry.Emplace<RText>(object, RText{&text});
  TFakePane pane(log);
  registry.Emplace<TextScrollPane*>(object, &pane);
  registry.Emplace<RColor>(object).a = 0.5f;
  UpdateScene(16, TPoint(0, 0));
  log.Clear();
  Draw(root);
  EXPECT_EQ(log.Calls(),
            (std::vector<std::string>{"scene.DrawSavegamePictures", "behaviours.Render", "main.Draw 0.500000 FFFFFF 0",
                                      "first.Draw 0.500000 FFFFFF -1", "second.Draw 0.500000 FFFFFF -1",
                                      "text.Render 0.500000", "pane.Draw", "scene.DrawSavegameNames"}));
}

TEST_F(RenderPass, SnoopMarkersOfActiveEntitiesArePlacedAndDrawn) {
  TFakeAnimation marker(log, "marker");
  const TEntity shown = Drawn(-1, 0);
  registry.Emplace<RSnoop>(shown, RSnoop{0.5f, TPoint(12, 34), &marker});
  const TEntity hidden = Drawn(-1, 10);
  registry.Remove<EActive>(hidden);
  registry.Emplace<RSnoop>(hidden, RSnoop{1.0f, TPoint(1, 1), &marker});
  const TEntity none = Drawn(-1, 20);
  registry.Emplace<RSnoop>(none, RSnoop{1.0f, TPoint(2, 2), nullptr});
  DrawSnoopMarkers();
  EXPECT_EQ(log.Calls(),
            (std::vector<std::string>{"marker.SetPositionAndSize 12,34 -1", "marker.Draw 0.500000 FFFFFF -1"}));
}

}  // namespace

namespace {

// The order the plain walk gives: every renderable entity of EParent, last
// dense position first, kept when it is the root or a child of it.
std::vector<float> WalkOrder(ERegistry& registry, TEntity root) {
  std::vector<float> xs;
  registry.Each<EParent, ERenderable>([&](TEntity e, EParent& parent, ERenderable&) {
    if (e == root || parent.parent == int32_t(root))
      xs.push_back(float(registry.Get<RSprite>(e).picture->GetPosition().x));
  });
  return xs;
}

TEST_F(RenderPass, EveryRootOfAFrameGetsThePlainWalksOrder) {
  // Three roots (a scene, an interface, the cursor's item) with children
  // and grandchildren, some orders equal.
  std::vector<TEntity> roots, all;
  int32_t x = 0;
  for (int r = 0; r < 3; ++r) {
    roots.push_back(Drawn(-1, x++));
    all.push_back(roots.back());
  }
  for (int i = 0; i < 40; ++i) {
    const TEntity parent = all[size_t(i * 7 % all.size())];
    const TEntity child = Drawn(int32_t(parent), x++);
    registry.Get<EParent>(child).order = float(i % 5);
    all.push_back(child);
  }
  UpdateScene(16, TPoint(0, 0));
  const auto check = [&] {
    for (const TEntity root : all) {
      Draw(root);
      EXPECT_EQ(QuadXs(), WalkOrder(registry, root)) << "root " << root;
    }
  };
  check();
  // Entities come and go after the update pass, and one leaves the pass.
  Drawn(int32_t(roots[0]), x++);
  registry.DestroyEntity(all[10]);
  registry.Remove<ERenderable>(all[11]);
  check();
  UpdateScene(16, TPoint(0, 0));
  check();
}

}  // namespace

// Script code run for an entity before its draw, its render behaviours or
// its shader's preparation, deletes the entity's data object and drops every
// handle but the pass's own: the object read for the direction is the
// emptied one, still there.
TEST_F(RenderPass, ScriptCodeThatLetsGoOfTheDataObjectLeavesItToTheEntitysDraw) {
  std::unique_ptr<TShader> shader(backend->NewShader());
  ASSERT_TRUE(shader->LoadByName("textured.bin"));
  shader->shaderCallbackName = "shadeObject";
  for (const bool byShader : {false, true}) {
    SCOPED_TRACE(byShader ? "shader preparation" : "render behaviours");
    const TEntity root = Drawn(-1, 0);
    const TEntity entity = Drawn(int32_t(root), 10);
    TPelObjRef object = world.Game().CreateObject(eObjects, world.street, fid::SceneObjects, false);
    object.SetInt(fid::ObjectDirection, 270, ENotifyMode::Never);
    registry.Emplace<TPellucineObject*>(entity, object.Get());
    TFakeAnimation animation(log, "object");
    registry.Emplace<RAnimation>(entity, RAnimation{&animation});
    const auto letGo = [&] {
      registry.Remove<TPellucineObject*>(entity);
      object.DeleteObject();
      object.Reset();
    };
    TCallingBehaviours behaviours(letGo);
    if (byShader) {
      registry.Emplace<TShader*>(entity, shader.get());
      seams.lua.onCallWithObject = [&](std::string_view, const TPelObjRef&) { letGo(); };
    } else {
      registry.Emplace<RObjBehRender>(entity, RObjBehRender{&behaviours});
    }
    UpdateScene(16, TPoint(0, 0));
    log.Clear();
    Draw(root);
    EXPECT_TRUE(log.Contains("object.Draw 1.000000 FFFFFF 0"));
    EXPECT_TRUE(object.Get() == nullptr);
    seams.lua.onCallWithObject = nullptr;
    registry.DestroyEntity(entity);
    registry.DestroyEntity(root);
  }
}

// The pass asks for each entity's memory ahead of its draw. A callback of
// an early entity that takes the animation of a later one away leaves no
// hint to the animation gone: each hint reads the record as it is then.
TEST_F(RenderPass, AnAnimationTakenAwayDuringThePassGetsNoFurtherHints) {
  const TEntity root = Drawn(-1, 0);
  constexpr int kChildren = 30;
  std::vector<TEntity> children;
  std::vector<std::unique_ptr<TCountingAnimation>> animations;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(Drawn(int32_t(root), i));
    registry.Get<EParent>(children.back()).order = float(i);
    animations.push_back(std::make_unique<TCountingAnimation>(log, i));
    registry.Emplace<RAnimation>(children.back(), RAnimation{animations.back().get()});
  }
  // The first child's behaviour deletes the animations of the 5th and the
  // 20th child (one hinted at already, one not yet) with their records.
  TCallingBehaviours behaviours([&] {
    for (const int i : {4, 19}) {
      registry.Remove<RAnimation>(children[size_t(i)]);
      animations[size_t(i)].reset();
    }
  });
  registry.Emplace<RObjBehRender>(children[0], RObjBehRender{&behaviours});
  UpdateScene(16, TPoint(0, 0));
  Draw(root);
  std::vector<std::string> expected;
  for (int i = 0; i < kChildren; ++i) {
    if (i != 4 && i != 19) expected.push_back("animation.Draw " + std::to_string(i));
  }
  EXPECT_EQ(log.Calls(), expected);
  // An animation far enough from the start had every hint, once each (under
  // ASan a hint to a deleted one is a use after free).
  EXPECT_EQ(animations.back()->hints[0], 1);
  EXPECT_EQ(animations.back()->hints[1], 1);
  EXPECT_EQ(animations.back()->hints[2], 1);
}
