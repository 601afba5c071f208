// The update pass: scroll clamping and shake, the scripts' matrix, parallax,
// the own transform about the picture's centre, fades written back, the
// character scale, texts, and the parent sort that is skipped when the order
// stands.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "database/FieldIds.h"
#include "media/pictures/PictureIO.h"
#include "scene/interaction/InteractionState.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scene_test;

namespace {

// Runs the update pass over a small registry and reads back matrices, colours and database fields.
// Scene makes a root with a scroll, Child hangs an entity below it, and Screen maps a local point
// through the matrix the last pass left. The order is therefore fixed: put the components in
// place, run UpdateScene, then look; a later change to a component reaches the matrices with the
// next pass. The registry, the test world, the seams and the log come with the fixture and carry
// over from one pass to the next within a test.
class SceneUpdate : public SceneFixture {
 protected:
  // A scene root scrolled to x (the scene 2000 × 600 in a 640 × 480 view).
  TEntity Scene(float scrollX, int32_t sceneWidth = 2000) {
    const TEntity scene = Create();
    registry.Emplace<RTransform>(scene);
    RSceneScroll& scroll = registry.Emplace<RSceneScroll>(scene);
    scroll.scrollX = scrollX;
    // With the default width these sizes leave a scroll range of 2000 - 640 = 1360 across and 600
    // - 480 = 120 down, which the clamping test counts on.
    scroll.viewWidth = 640;
    scroll.viewHeight = 480;
    scroll.sceneWidth = sceneWidth;
    scroll.sceneHeight = 600;
    return scene;
  }
  TEntity Child(TEntity parent) {
    const TEntity child = Create(int32_t(parent));
    registry.Emplace<RTransform>(child);
    return child;
  }
  TVector3 Screen(TEntity entity, float x, float y) {
    // The third component is 1 so that the translation in m[6] and m[7] takes part; with 0 only
    // rotation and scale would act.
    return registry.Get<RTransform>(entity).matrix.Transform(TVector3(x, y, 1.0f));
  }
};

TEST_F(SceneUpdate, ASceneNarrowerThanTheViewClampsScrollToZero) {
  // 500 is less than the view's 640, so there is no range to scroll in and 300 falls to 0. The
  // clamped value is written back to RSceneScroll as well as used in the matrix.
  const TEntity scene = Scene(300.0f, 500);
  UpdateScene(16, TPoint(0, 0));
  EXPECT_EQ(registry.Get<RSceneScroll>(scene).scrollX, 0.0f);
  EXPECT_EQ(registry.Get<RTransform>(scene).matrix.m[6], 0.0f);

  // A wide scene keeps its scroll, and the shake moves it further.
  const TEntity wide = Scene(300.0f);
  registry.Get<RSceneScroll>(wide).scrollY = 500.0f;  // beyond 600 - 480
  // The shake is added after the clamp and may go past the range: x gives -(300 + 3) = -303, y is
  // first cut from 500 to 120 and then gives -(120 + 4) = -124.
  UpdateScene(16, TPoint(3, 4));
  const RTransform& transform = registry.Get<RTransform>(wide);
  EXPECT_EQ(transform.matrix.m[6], -303.0f);
  EXPECT_EQ(transform.matrix.m[7], -124.0f);
  // The inverse leads from the screen back into the scene, so it has to carry the shake too, with
  // the opposite sign.
  EXPECT_EQ(transform.inverse.m[6], 303.0f);
}

TEST_F(SceneUpdate, TheScriptsMatrixComesAfterTheScroll) {
  const TEntity scene = Scene(100.0f);
  // Doubles both axes. Scrolling first takes x = 100 to (100 - 100) * 2 = 0; the other order would
  // give 100 * 2 - 100 = 100. With no vertical scroll, y = 10 becomes 20.
  seams.lua.graphicsMatrix = {2, 0, 0, 0, 2, 0, 0, 0, 1};
  UpdateScene(16, TPoint(0, 0));
  const TVector3 origin = Screen(scene, 100.0f, 10.0f);
  EXPECT_FLOAT_EQ(origin.x, 0.0f);
  EXPECT_FLOAT_EQ(origin.y, 20.0f);
}

TEST_F(SceneUpdate, ParallaxHalvesTheInheritedScroll) {
  const TEntity scene = Scene(200.0f);
  const TEntity far = Child(scene);
  // The factor applies per axis to what the child inherits: 200 * 0.5 = 100 across, while 1.0
  // leaves the vertical scroll whole. The sibling without the component moves by the full 200.
  registry.Emplace<RScrollFactor>(far, RScrollFactor{0.5f, 1.0f});
  const TEntity near = Child(scene);
  UpdateScene(16, TPoint(0, 0));
  EXPECT_FLOAT_EQ(Screen(far, 0, 0).x, -100.0f);
  EXPECT_FLOAT_EQ(Screen(near, 0, 0).x, -200.0f);
  // The inverse follows the reduced scroll, 100 and not 200, so that a screen point is led back to
  // where the child is drawn.
  EXPECT_FLOAT_EQ(registry.Get<RTransform>(far).inverse.m[6], 100.0f);
}

TEST_F(SceneUpdate, ARotationWithoutCentreTurnsAboutThePicturesCentre) {
  const TEntity scene = Scene(0.0f);
  const TEntity object = Child(scene);
  TPictureIO picture;
  picture.SetPath(TCompactString("pelpath:lamp.png"));
  picture.SetSize(100, 50);
  registry.Emplace<RSprite>(object, RSprite{&picture});
  RTransforms& own = registry.Emplace<RTransforms>(object);
  // No centre is set in RTransforms, so the pass takes the middle of the 100 × 50 picture, (50,
  // 25). That point has to stay where it is under the quarter turn.
  own.rotation = std::numbers::pi_v<float> / 2.0f;
  UpdateScene(16, TPoint(0, 0));
  const TVector3 pivot = Screen(object, 50.0f, 25.0f);
  EXPECT_NEAR(pivot.x, 50.0f, 1e-4);
  EXPECT_NEAR(pivot.y, 25.0f, 1e-4);
  // Clockwise on the screen: the top left corner goes to the top right.
  const TVector3 corner = Screen(object, 0.0f, 0.0f);
  // The corner lies at (-50, -25) from the centre. With y pointing down a clockwise quarter turn
  // makes (x, y) into (-y, x), here (25, -50), and adding the centre gives (75, -25).
  EXPECT_NEAR(corner.x, 75.0f, 1e-4);
  EXPECT_NEAR(corner.y, -25.0f, 1e-4);

  // An offset and a scale about an explicit centre, under a scrolled scene.
  registry.Get<RSceneScroll>(scene).scrollX = 10.0f;
  // Replaces the whole component, rotation included. The centre (0, 0) is now given and differs
  // from one left unset: the scale starts from the corner and not from (50, 25).
  own = RTransforms{5.0f, 6.0f, 2.0f, 3.0f, 0.0f, 0, 0};
  UpdateScene(16, TPoint(0, 0));
  const TVector3 p = Screen(object, 1.0f, 1.0f);
  // Scale first, then offset, then the parent's scroll: 1 * 2 + 5 - 10 = -3 across and 1 * 3 + 6 =
  // 9 down.
  EXPECT_FLOAT_EQ(p.x, 5.0f + 2.0f - 10.0f);
  EXPECT_FLOAT_EQ(p.y, 6.0f + 3.0f);
}

TEST_F(SceneUpdate, TheCentreOfAnAnimationIsItsCurrentFrames) {
  const TEntity scene = Scene(0.0f);
  const TEntity object = Child(scene);
  TFakeAnimation animation(log, "walk");
  // The rectangle is position and size, so its middle is (10 + 40 / 2, 20 + 60 / 2) = (30, 50). A
  // half turn leaves no other point in place, which makes the checks below exact about the centre.
  animation.frame = TRect(10, 20, 40, 60);
  registry.Emplace<RAnimation>(object, RAnimation{&animation});
  registry.Emplace<RTransforms>(object).rotation = std::numbers::pi_v<float>;
  UpdateScene(16, TPoint(0, 0));
  const TVector3 pivot = Screen(object, 30.0f, 50.0f);
  EXPECT_NEAR(pivot.x, 30.0f, 1e-4);
  EXPECT_NEAR(pivot.y, 50.0f, 1e-4);
}

TEST_F(SceneUpdate, FadesInterpolateWriteBackSilentlyAndEndAfterTheirDuration) {
  const TEntity scene = Scene(0.0f);
  const TEntity door = Child(scene);
  registry.Emplace<RColor>(door);
  registry.Emplace<RAlphaField>(door, RAlphaField{fid::ObjectVisibility});
  registry.Emplace<TPellucineObject*>(door, world.door.Get());
  // From 1 to 0 in 1000 ms with nothing elapsed yet. After 250 ms the alpha is 0.75; as the door
  // also has RAlphaField and its database object, the field receives the same value as a
  // percentage, 75.
  registry.Emplace<RToDestAlpha>(door, RToDestAlpha{1.0f, 0.0f, 1000, 0});
  UpdateScene(250, TPoint(0, 0));
  EXPECT_EQ(world.door.GetInt(fid::ObjectVisibility), 75);
  EXPECT_FLOAT_EQ(registry.Get<RColor>(door).a, 0.75f);

  // The lamp has no RAlphaField and no database object, so its fade ends in RColor alone. The
  // door's fade keeps running through these updates.
  const TEntity lamp = Child(scene);
  registry.Emplace<RColor>(lamp);
  registry.Emplace<RToDestAlpha>(lamp, RToDestAlpha{0.0f, 1.0f, 500, 0});
  UpdateScene(250, TPoint(0, 0));
  UpdateScene(250, TPoint(0, 0));
  ASSERT_TRUE(registry.Has<RToDestAlpha>(lamp));  // exactly 500 ms: still running
  EXPECT_FLOAT_EQ(registry.Get<RColor>(lamp).a, 1.0f);
  // A fade is removed once its elapsed time is greater than its duration, so 501 ms ends the
  // lamp's. The door now stands at 751 ms: 1 - 0.751 = 0.249, cut to 24 percent and not rounded to
  // 25.
  UpdateScene(1, TPoint(0, 0));
  EXPECT_FALSE(registry.Has<RToDestAlpha>(lamp));
  EXPECT_FLOAT_EQ(registry.Get<RColor>(lamp).a, 1.0f);
  // 751 ms of the door's 1000: 24; beyond them its target.
  EXPECT_EQ(world.door.GetInt(fid::ObjectVisibility), 24);
  // 751 + 250 = 1001 ms is past the door's duration, so the record goes and the field gets the
  // exact target instead of an extrapolated value.
  UpdateScene(250, TPoint(0, 0));
  EXPECT_FALSE(registry.Has<RToDestAlpha>(door));
  EXPECT_EQ(world.door.GetInt(fid::ObjectVisibility), 0);
}

TEST_F(SceneUpdate, ACharactersSizeIsTheWaySystemsScaleTimesItsFactor) {
  const TEntity scene = Scene(0.0f);
  const TEntity hero = Child(scene);
  TFakeCharacter character(log);
  TFakeWaySystem waySystem;
  waySystem.scale = 80;
  registry.Emplace<ECharacterOnScene>(hero);
  registry.Emplace<TPellucineObject*>(hero, world.hero.Get());
  registry.Emplace<TSceneCharacter*>(hero, &character);
  registry.Emplace<TSceneWaySystem*>(hero, &waySystem);
  registry.Emplace<EWalkPosition>(hero, EWalkPosition{TPoint(320, 400)});
  world.hero.SetBool(fid::CharacterScale, true, ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterScaleFactor, 50, ENotifyMode::Never);
  UpdateScene(16, TPoint(0, 0));
  // The factor is a percentage: 80 * 50 / 100 = 40.
  EXPECT_FLOAT_EQ(world.hero.GetFloat(fid::CharacterSize), 40.0f);
  EXPECT_TRUE(log.Contains("character.SyncAnimationOnScene"));

  // Without CharacterScale the size stays; the animation still syncs.
  world.hero.SetBool(fid::CharacterScale, false, ENotifyMode::Never);
  // With the flag ignored, the new scale would give 10 * 50 / 100 = 5, so a size still at 40 shows
  // that it was not written.
  waySystem.scale = 10;
  // The first pass already logged the sync; without clearing, the check below would pass on that
  // old entry.
  log.Clear();
  UpdateScene(16, TPoint(0, 0));
  EXPECT_FLOAT_EQ(world.hero.GetFloat(fid::CharacterSize), 40.0f);
  EXPECT_TRUE(log.Contains("character.SyncAnimationOnScene"));
}

TEST_F(SceneUpdate, OnlyActiveTextsAdvance) {
  // Neither entity has a scene or a transform: EActive alone decides whether a text receives the
  // elapsed milliseconds.
  const TEntity shown = Create();
  const TEntity hidden = Create();
  TFakeText a(log, "shown"), b(log, "hidden");
  registry.Emplace<RText>(shown, RText{&a});
  registry.Emplace<RText>(hidden, RText{&b});
  registry.Emplace<EActive>(shown);
  UpdateScene(33, TPoint(0, 0));
  EXPECT_TRUE(log.Contains("shown.Update 33"));
  EXPECT_FALSE(log.Contains("hidden.Update 33"));
}

// The entities of EActive in iteration order.
std::vector<TEntity> ActiveOrder(ERegistry& registry) {
  std::vector<TEntity> order;
  // Each visits the pool in its stored order, which is what the sort rearranges, so the list shows
  // the result of the sort directly.
  registry.GetPool<EActive>().Each([&](TEntity e, EActive&) { order.push_back(e); });
  return order;
}

TEST_F(SceneUpdate, TheParentSortIsSkippedWhileTheOrderStands) {
  const TEntity scene = Scene(0.0f);
  std::vector<TEntity> children;
  for (int i = 0; i < 5; ++i) {
    children.push_back(Child(scene));
    // Gives the orders 10, 9, 8, 7, 6, so the child created last has to come first and the sort
    // must turn the whole row round.
    registry.Get<EParent>(children.back()).order = float(10 - i);
    registry.Emplace<EActive>(children.back());
  }
  // The scene enters the pool last and must still end up in front, since a parent comes before its
  // children whatever their order values.
  registry.Emplace<EActive>(scene);
  UpdateScene(16, TPoint(0, 0));
  const std::vector<TEntity> sorted = {scene, children[4], children[3], children[2], children[1], children[0]};
  EXPECT_EQ(ActiveOrder(registry), sorted);

  // Nothing changed: the sort finds the order standing and moves nothing.
  const uint64_t stamp = registry.GetPool<EActive>().GetStamp();
  // The stamp shows whether the pool was touched, even if the entities came out in the same order.
  // The extra parentheses keep the macro from splitting the template arguments at their commas.
  EXPECT_FALSE((registry.SortByParent<ERenderable, EInteractionArea, RTransform, EActive>()));
  EXPECT_EQ(registry.GetPool<EActive>().GetStamp(), stamp);
  UpdateScene(16, TPoint(0, 0));
  EXPECT_EQ(ActiveOrder(registry), sorted);

  // A changed order is sorted again, and the followers follow.
  registry.Get<EParent>(children[0]).order = 0.0f;
  EXPECT_TRUE((registry.SortByParent<ERenderable, EInteractionArea, RTransform, EActive>()));
  EXPECT_EQ(ActiveOrder(registry),
            (std::vector<TEntity>{scene, children[0], children[4], children[3], children[2], children[1]}));
}

}  // namespace

namespace {

TEST_F(SceneUpdate, TheSceneRuntimeServiceRunsThePass) {
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime();
  // The setup comes before the first update. The scene is created after it, so the pass also has
  // to take in entities made later; scroll and shake add up to -(50 + 2) = -52.
  runtime->SetUpSceneSystems();
  const TEntity scene = Scene(50.0f);
  runtime->UpdateSceneSystems(16, TPoint(2, 0));
  EXPECT_EQ(registry.Get<RTransform>(scene).matrix.m[6], -52.0f);
  EXPECT_FALSE(runtime->IsActiveCursorTarget(TInteractionState()));
}

}  // namespace
