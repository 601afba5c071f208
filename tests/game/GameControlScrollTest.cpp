// The game control's view over a scene wider and taller than the screen:
// the per-frame glide towards the scroll target (the character's dead zone,
// a requested point, the speed with and without smoothing), the scroll at
// the screen edges with its gliding out, the scroll to the character, the
// jump to the scroll point and the centring on the current character, with
// the test world's hero on its street.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/ActionShellService.h"
#include "game/GameSceneHost.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/TextSpeaker.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

using game_control_test::GameControlTest;
using game_control_test::TFakeScene;

// A run-time character whose place and frame the test chooses.
class TFramedCharacter final : public TShellCharacter {
 public:
  explicit TFramedCharacter(TPelObjRef object) : mObject(std::move(object)), mSpeaker(*this) {}
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  void Update(int32_t) override {}
  TTextSpeaker* GetSpeaker() override { return &mSpeaker; }
  TPoint position;
  TRect frame;

 private:
  class TSpeaker final : public TTextSpeaker {
   public:
    explicit TSpeaker(TFramedCharacter& owner) : mOwner(owner) {}
    const TPelObjRef& GetCharacterObject() const override { return mOwner.mObject; }
    TEntity GetEntity() const override { return kNoEntity; }
    TPoint GetPosition() const override { return mOwner.position; }
    TRect GetBoundingRect() const override { return mOwner.frame; }
    bool HasSkeletonAnimation() const override { return false; }
    void StopWalking() override {}
    void StartTalkAnimation(const std::vector<LipSyncKey>&, int32_t) override {}
    void StopTalkAnimation() override {}

   private:
    TFramedCharacter& mOwner;
  };
  TPelObjRef mObject;
  TSpeaker mSpeaker;
};

// The street, 2000 x 1000, in a 640 x 480 view; the hero the current and the
// scroll character, followed with scroll distances of 50 and 20 pixels; the
// scroll speed 0.25 px/ms (240 px a second); the mouse in the middle.
class GameControlScrollTest : public GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    control->AttachToGameObject();
    world = std::make_unique<TTestWorld>(*control->GetGame());
    game = control->GetGameObject();
    game.SetPoint(fid::GameWindowResolution, TPoint(640, 480), ENotifyMode::Never);
    control->UpdateResolution();
    const TEntity entity = GetRegistry().CreateEntity();
    view = &GetRegistry().Emplace<RSceneScroll>(entity);
    view->viewWidth = 640;
    view->viewHeight = 480;
    view->sceneWidth = 2000;
    view->sceneHeight = 1000;
    view->scrollableArea = TRect(0, 0, 1360, 520);
    scene = std::make_unique<TFakeScene>(world->street, static_cast<int32_t>(entity));
    control->GetSceneControl().SetScene(scene.get());

    auto character = std::make_unique<TFramedCharacter>(world->hero);
    hero = character.get();
    hero->position = TPoint(320, 280);
    hero->frame = TRect(300, 200, 40, 80);
    control->GetCharacterList().Add(std::move(character));
    control->GetCharacterList().SetCurrent(hero);
    control->GetCharacterList().SetScroll(hero);
    game.SetLink(fid::GameCurrentCharacter, world->hero, false);
    game.SetLink(fid::GameScrollCharacter, world->hero, false);
    game.SetBool(fid::GameScrollCenterCharacter, true, ENotifyMode::Never);
    game.SetInt(fid::GameHorizontalScrollDistance, 50, ENotifyMode::Never);
    game.SetInt(fid::GameVerticalScrollDistance, 20, ENotifyMode::Never);
    game.SetInt(fid::GameCursorHorizontalScrollDistance, 20, ENotifyMode::Never);
    game.SetInt(fid::GameCursorVerticalScrollDistance, 20, ENotifyMode::Never);
    game.SetBool(fid::GameSmoothScrolling, false, ENotifyMode::Never);
    control->GetScroll().SetScrollSpeed(0.25f);
    control->GetMousePosition() = TPoint(320, 240);
    control->EdgeScroll(0);  // the game's smoothing taken, the mouse seen outside the edge zones
  }
  void TearDown() override {
    control->GetSceneControl().SetScene(nullptr);
    control->GetCharacterList().Clear();
    GameControlTest::TearDown();
  }
  // One frame of dt ms, the two scroll steps in the per-frame update's order.
  void Step(int32_t dt = 100) {
    control->UpdateScroll(dt);
    control->EdgeScroll(dt);
  }
  TPoint Stored() const { return *game.GetPoint(fid::GameScrollPosition); }

  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TEdgeScrollVelocity> velocity;
  std::unique_ptr<TTestWorld> world;
  TPelObjRef game;
  RSceneScroll* view = nullptr;
  std::unique_ptr<TFakeScene> scene;
  TFramedCharacter* hero = nullptr;
};

TEST_F(GameControlScrollTest, TheCharacterSetsANewTargetOnlyOutsideTheDeadZone) {
  struct Case {
    const char* what;
    TPoint position;
    TRect frame;
    TPoint start;
    int32_t sceneWidth;
    TPoint target;  // where the view comes to rest
  } cases[] = {
      {"inside the zone", {320, 280}, {300, 200, 40, 80}, {0, 0}, 2000, {0, 0}},
      {"inside, not centred: the view stays", {320, 280}, {300, 200, 40, 80}, {100, 0}, 2000, {100, 0}},
      {"past the right edge", {640, 280}, {620, 200, 40, 80}, {0, 0}, 2000, {320, 0}},
      {"past the left edge", {640, 280}, {620, 200, 40, 80}, {600, 0}, 2000, {320, 0}},
      {"below the view", {320, 510}, {300, 430, 40, 80}, {0, 0}, 2000, {0, 230}},
      {"centred beyond the scene's end", {1920, 280}, {1900, 200, 40, 80}, {1000, 0}, 2000, {1360, 0}},
      {"no frame: the place", {700, 300}, {0, 0, 0, 0}, {0, 0}, 2000, {380, 60}},
      {"a scene narrower than the view", {640, 280}, {620, 200, 40, 80}, {0, 0}, 500, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->sceneWidth = c.sceneWidth;
    hero->position = c.position;
    hero->frame = c.frame;
    control->SetScrollPosition(static_cast<float>(c.start.x), static_cast<float>(c.start.y));
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(view->scrollX, static_cast<float>(c.target.x));
    EXPECT_EQ(view->scrollY, static_cast<float>(c.target.y));
    EXPECT_EQ(control->GetScroll().GetScrollX(), static_cast<float>(c.target.x));
    EXPECT_EQ(Stored(), c.target);
  }
}

TEST_F(GameControlScrollTest, AScrollToBeyondTheSceneStopsAtItsEdgeAndClearsTheRequest) {
  world->street.SetBool(fid::SceneScrollOnEdges, true, ENotifyMode::Never);
  game.SetPoint(fid::GameScrollToPoint, TPoint(5000, -50), ENotifyMode::Always);
  ASSERT_TRUE(game.GetBool(fid::GameScrollTo));
  EXPECT_FALSE(view->scrollOnEdges) << "no edge scroll while the game scrolls";
  // 24 px a frame: 56 frames short of the edge, at it with the 57th.
  for (int i = 0; i < 56; ++i) Step();
  EXPECT_FLOAT_EQ(view->scrollX, 56 * 24.0f);
  EXPECT_TRUE(game.GetBool(fid::GameScrollTo));
  EXPECT_EQ(Stored(), TPoint(1344, 0));
  Step();
  EXPECT_EQ(view->scrollX, 1360.0f);
  EXPECT_EQ(view->scrollY, 0.0f);
  EXPECT_FALSE(game.GetBool(fid::GameScrollTo));
  EXPECT_TRUE(view->scrollOnEdges) << "the scene's own setting again";
  EXPECT_EQ(Stored(), TPoint(1360, 0));
  // The hero stands far left of the view now: the view follows him again.
  Step();
  EXPECT_LT(view->scrollX, 1360.0f);
}

TEST_F(GameControlScrollTest, WithoutSmoothingEveryFrameMovesSpeedTimesSecondsAndSmoothingEasesBothEnds) {
  struct Case {
    bool smooth;
    int32_t frames;  // until the view is at 1000
  } cases[] = {{false, 42}, {true, 53}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smooth ? "smooth" : "linear");
    game.SetBool(fid::GameSmoothScrolling, c.smooth, ENotifyMode::Never);
    control->SetScrollPosition(0.0f, 0.0f);
    control->EdgeScroll(0);
    game.SetPoint(fid::GameScrollToPoint, TPoint(1000, 0), ENotifyMode::Always);
    std::vector<float> steps;
    for (int i = 0; i < 100 && game.GetBool(fid::GameScrollTo); ++i) {
      const float before = view->scrollX;
      Step();
      steps.push_back(view->scrollX - before);
    }
    ASSERT_EQ(static_cast<int32_t>(steps.size()), c.frames);
    EXPECT_EQ(view->scrollX, 1000.0f) << "the target exactly";
    if (!c.smooth) {
      for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_NEAR(steps[i], 24.0f, 1e-3) << "frame " << i;
      EXPECT_NEAR(steps.back(), 1000.0f - 41 * 24.0f, 1e-3);
      continue;
    }
    // In: the square root of the elapsed seconds; full speed after a second.
    EXPECT_NEAR(steps[0], 24.0 * std::sqrt(0.1), 1e-3);
    EXPECT_NEAR(steps[1], 24.0 * std::sqrt(0.2), 1e-3);
    EXPECT_NEAR(steps[10], 24.0f, 1e-3);
    // Out: within a second's step of the target the frames shrink.
    EXPECT_LT(steps[steps.size() - 2], steps[steps.size() - 5]);
    EXPECT_LT(steps[steps.size() - 5], 24.0f);
  }
}

TEST_F(GameControlScrollTest, TheEdgeScrollMovesWhereTheViewCanGoAndGlidesOutByATenthAFrame) {
  view->scrollOnEdges = true;
  struct Case {
    const char* what;
    TPoint mouse;
    TPoint start;
    TPoint after;  // two frames of 25 px
  } cases[] = {
      {"right edge", {630, 240}, {0, 0}, {50, 0}},
      {"left edge", {5, 240}, {100, 0}, {50, 0}},
      {"right edge at the scene's end", {635, 240}, {1360, 0}, {1360, 0}},
      {"left edge at the start", {0, 240}, {0, 0}, {0, 0}},
      {"bottom-right corner", {639, 479}, {0, 0}, {50, 50}},
      {"top edge", {320, 10}, {0, 100}, {0, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control->SetScrollPosition(static_cast<float>(c.start.x), static_cast<float>(c.start.y));
    control->GetMousePosition() = c.mouse;
    control->EdgeScroll(100);
    EXPECT_TRUE(control->GetScroll().IsMouseInScrollZone());
    control->EdgeScroll(100);
    EXPECT_EQ(view->scrollX, static_cast<float>(c.after.x));
    EXPECT_EQ(view->scrollY, static_cast<float>(c.after.y));
  }
  control->GetMousePosition() = TPoint(320, 240);
  control->EdgeScroll(100);
  EXPECT_FALSE(control->GetScroll().IsMouseInScrollZone());
  EXPECT_EQ(velocity->x, 0.0f) << "without smoothing the view stops at once";
  EXPECT_EQ(view->scrollY, 50.0f);

  // Smooth: the velocity grows by a tenth of the way to 1 a frame, and
  // after the mouse leaves keeps nine tenths of itself, on both axes.
  game.SetBool(fid::GameSmoothScrolling, true, ENotifyMode::Never);
  control->SetScrollPosition(100.0f, 100.0f);
  control->GetMousePosition() = TPoint(639, 479);
  for (int i = 0; i < 3; ++i) control->EdgeScroll(100);
  const double v3 = 0.1 + 0.9 * (0.1 + 0.9 * 0.1);
  EXPECT_NEAR(velocity->x, v3, 1e-6);
  EXPECT_NEAR(velocity->y, v3, 1e-6);
  const double moved = 25.0 * (0.1 + 0.19 + v3);
  EXPECT_NEAR(view->scrollX, 100.0 + moved, 1e-3);
  control->GetMousePosition() = TPoint(320, 240);
  double v = v3, x = 100.0 + moved;
  for (int i = 0; i < 4; ++i) {
    control->EdgeScroll(100);
    v *= 0.9;
    x += 25.0 * v;
    EXPECT_NEAR(velocity->x, v, 1e-6) << "frame " << i;
    EXPECT_NEAR(velocity->y, v, 1e-6) << "frame " << i;
    EXPECT_NEAR(view->scrollX, x, 1e-3);
    EXPECT_NEAR(view->scrollY, x, 1e-3);
  }
}

TEST_F(GameControlScrollTest, TheMouseInAnEdgeZonePausesTheFollowingButNotAScrollTo) {
  view->scrollOnEdges = true;
  hero->position = TPoint(640, 280);
  hero->frame = TRect(620, 200, 40, 80);
  control->GetMousePosition() = TPoint(320, 0);  // the top edge, and the view cannot go up
  control->EdgeScroll(0);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(view->scrollX, 0.0f);
  game.SetPoint(fid::GameScrollToPoint, TPoint(500, 0), ENotifyMode::Always);
  view->scrollOnEdges = true;
  Step();
  EXPECT_FLOAT_EQ(view->scrollX, 24.0f);

  game.SetBool(fid::GameScrollTo, false, ENotifyMode::Never);
  control->GetMousePosition() = TPoint(320, 240);
  Step();  // the following waits until the edge step has seen the mouse leave
  EXPECT_FLOAT_EQ(view->scrollX, 24.0f);
  Step();
  EXPECT_FLOAT_EQ(view->scrollX, 48.0f);
  EXPECT_EQ(control->GetScroll().GetScrollX(), 320.0f) << "the hero's target";
}

TEST_F(GameControlScrollTest, TheScrollToTheCharacterStopsTheMotionAndWritesTheDirections) {
  game.SetBool(fid::GameSmoothScrolling, true, ENotifyMode::Never);
  control->EdgeScroll(0);
  hero->position = TPoint(640, 280);
  hero->frame = TRect(620, 200, 40, 80);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_NEAR(control->GetScroll().GetScrollElapsed(), 0.4f, 1e-6);
  const float x = view->scrollX;
  game.SetInt(fid::GameScrollDirectionVertical, 0, ENotifyMode::Never);
  control->ScrollToCharacter(hero);
  EXPECT_EQ(game.GetInt(fid::GameScrollDirectionHorizontal), 2);
  EXPECT_EQ(game.GetInt(fid::GameScrollDirectionVertical), 0);
  EXPECT_EQ(control->GetScroll().GetScrollElapsed(), 0.0f);
  EXPECT_EQ(control->GetScroll().GetScrollX(), std::trunc(x)) << "the target: the view where it stands";
  // From rest, the ease starts over.
  const float before = view->scrollX;
  Step();
  EXPECT_NEAR(view->scrollX - before, 24.0 * std::sqrt(0.1), 1e-3);
}

TEST_F(GameControlScrollTest, ASkippedCutsceneJumpsToTheScrollPointOrToTheCharacterAndRestsThere) {
  struct Case {
    bool centre;
    TPoint view;  // after the jump
  } cases[] = {
      {false, {700, 520}},  // the point, kept in the scrollable area
      {true, {680, 220}},   // x 1000 - 320; y the frame's middle 460 - 240
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre ? "centring" : "the point");
    control->SetScrollPosition(0.0f, 0.0f);
    game.SetBool(fid::GameScrollCenterCharacter, c.centre, ENotifyMode::Never);
    game.SetInt(fid::GameScrollDirectionHorizontal, 2, ENotifyMode::Never);
    hero->position = TPoint(1000, 500);
    hero->frame = TRect(980, 420, 40, 80);
    game.SetPoint(fid::GameScrollToPoint, TPoint(700, 9000), ENotifyMode::Always);
    ActionShell().FinishScrolling();
    EXPECT_EQ(view->scrollX, static_cast<float>(c.view.x));
    EXPECT_EQ(view->scrollY, static_cast<float>(c.view.y));
    EXPECT_EQ(Stored(), c.view);
    EXPECT_FALSE(game.GetBool(fid::GameScrollTo));
    EXPECT_EQ(game.GetInt(fid::GameScrollDirectionHorizontal), c.centre ? 0 : 2);
    // The hero is inside the dead zone of the new view: nothing glides back.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(view->scrollX, static_cast<float>(c.view.x));
    EXPECT_EQ(view->scrollY, static_cast<float>(c.view.y));
  }
}

TEST_F(GameControlScrollTest, TheCentringFollowsTheCurrentCharacterOnTheScene) {
  TGameSceneHost host;
  struct Case {
    const char* what;
    TPoint position;
    TRect frame;
    TPoint view;
  } cases[] = {
      {"the frame's middle", {1000, 500}, {980, 420, 40, 80}, {680, 220}},
      {"no frame: the place", {1000, 500}, {0, 0, 0, 0}, {680, 260}},
      {"kept in the area", {100, 900}, {80, 820, 40, 80}, {0, 520}},
      {"no place: the view stays", {-1, -1}, {0, 0, 0, 0}, {7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control->SetScrollPosition(7.0f, 9.0f);
    game.SetInt(fid::GameScrollDirectionVertical, 3, ENotifyMode::Never);
    hero->position = c.position;
    hero->frame = c.frame;
    host.ScrollToCurrentCharacter();
    EXPECT_EQ(view->scrollX, static_cast<float>(c.view.x));
    EXPECT_EQ(view->scrollY, static_cast<float>(c.view.y));
    EXPECT_EQ(Stored(), c.view);
    EXPECT_EQ(game.GetInt(fid::GameScrollDirectionVertical), 0);
  }
  // On another scene the current character pulls nothing.
  world->hero.SetLink(fid::CharacterScene, world->menu, false);
  hero->position = TPoint(1000, 500);
  game.SetInt(fid::GameScrollDirectionVertical, 3, ENotifyMode::Never);
  host.ScrollToCurrentCharacter();
  EXPECT_EQ(view->scrollX, 7.0f);
  EXPECT_EQ(game.GetInt(fid::GameScrollDirectionVertical), 3);
}

TEST_F(GameControlScrollTest, TheScrollPositionIsSetWithoutLimitsAndTheFrameMovesItUnlessPaused) {
  control->SetScrollPosition(-50.0f, 5000.0f);
  EXPECT_EQ(view->scrollX, -50.0f);
  EXPECT_EQ(view->scrollY, 5000.0f);
  EXPECT_EQ(control->GetScroll().GetScrollX(), -50.0f);
  EXPECT_EQ(control->GetScroll().GetScrollY(), 5000.0f);

  // The per-frame update runs both steps.
  control->SetScrollPosition(0.0f, 0.0f);
  game.SetPoint(fid::GameScrollToPoint, TPoint(600, 0), ENotifyMode::Always);
  Frame(0);
  Frame(100);
  EXPECT_FLOAT_EQ(view->scrollX, 24.0f);
  EnginePause().engineUpdate = true;
  Frame(100);
  EXPECT_FLOAT_EQ(view->scrollX, 24.0f);
  EnginePause().engineUpdate = false;
  Frame(100);
  EXPECT_FLOAT_EQ(view->scrollX, 48.0f);
  // No scroll on a menu, nor while the scene changes.
  scene->menu = true;
  Frame(100);
  EXPECT_FLOAT_EQ(view->scrollX, 48.0f);
}

}  // namespace
