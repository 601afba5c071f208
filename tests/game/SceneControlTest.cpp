// The scene control's queue over the player's scene runtime, painted frame
// by frame on the recording renderer with a manual clock: the fade phases
// of each effect, the sounds faded and the music cross-faded, requests in
// order, the old scene kept for a transition, menus with the screen capture
// and the scene to return to.
#include "game/GameSceneHost.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "tests/game/GameControlTestSupport.h"

namespace {

// Each test starts with the hall shown without a fade, its music playing and the call log empty. A
// test stores the fade settings in the game object, requests a change through Scenes(), then moves
// time on by painting with PaintAfter. Results are read from two sides: Shown() and the control's
// state for the scene, and ChangeCalls() for the order of transitions and sounds.
class SceneControlTest : public game_control_test::GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    services.sound.logSceneChanges = true;
    game = control->GetGameObject();
    hall = NewScene(u"music\\hall.ogg");
    garden = NewScene(u"music\\garden.ogg");
    cellar = NewScene(u"");
    Scenes().ChangeScene(hall, false, false);
    // Drops the calls logged while the hall was entered, so the expected lists start with the
    // change under test. RequestsWithoutATargetAreIgnored even needs the log to be empty.
    services.log.Clear();
  }
  // An empty path makes a scene without music. The volume of 80 turns up again in the expected
  // PlaySoundFile calls.
  TPelObjRef NewScene(const std::u16string& music) {
    TPelObjRef scene = NewObject(eScenes);
    scene.SetPath(fid::SceneBackgroundMusic, music, ENotifyMode::Never);
    scene.SetInt(fid::SceneMusicVolume, 80, ENotifyMode::Never);
    return scene;
  }
  TSceneControl& Scenes() { return control->GetSceneControl(); }
  // The settings live in the game object, not in the request, so the tests call this before
  // ChangeScene.
  void SetFade(int32_t effect, int32_t delay) {
    game.SetInt(fid::GameFadeEffect, effect, ENotifyMode::Never);
    game.SetInt(fid::GameFadeDelay, delay, ENotifyMode::Never);
  }
  // One painted frame, dt ms after the one before.
  void PaintAfter(uint32_t dt) {
    // The clock moves before the paint, so the painted frame already sees the new time. With dt 0
    // a frame is painted at an unchanged time, which is how the tests get a progress of 0.
    services.clock.now += dt;
    control->Paint();
  }
  // The transitions drawn and the scene-change sounds, in order.
  std::vector<std::string> ChangeCalls() const {
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      // rfind with position 0 matches only at the start of the call, so this is a prefix test.
      // Both kinds go into one list to keep their order relative to each other.
      if (call.rfind("renderer.DrawSceneTransition", 0) == 0 || call.rfind("sound.", 0) == 0) out.push_back(call);
    }
    return out;
  }
  TPelObjRef Shown() const {
    const TGScene* scene = control->GetCurrentScene();
    return scene ? scene->GetSceneObject() : TPelObjRef();
  }

  // The order of these members matters. They are constructed before SetUp runs, so the runtime is
  // in place for its first ChangeScene. They are destroyed in reverse: the scope ends before the
  // runtime it points to, and the runtime goes before the host it was made with.
  TProcessWideScope<ERegistry> registry;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TProcessWideScope<TSceneRuntimeService> scope{runtime.get()};
  TPelObjRef game, hall, garden, cellar;
};

TEST_F(SceneControlTest, FadeInAndOutHalvesTheDelayForTheSoundsEachPhaseAndTheMusic) {
  // An odd delay shows the integer halving: 1001 / 2 gives 500 for each phase, and the sound and
  // music fades get the same 500.
  SetFade(eFadeInAndOut, 1001);
  Scenes().ChangeScene(garden, true, false);
  EXPECT_TRUE(Scenes().IsChangingScene());
  EXPECT_FALSE(control->GetCursorControl()->IsInteractionEnabled()) << "the cursor is hidden during the change";
  EXPECT_EQ(Shown(), hall) << "the fade-out shows the old scene";
  PaintAfter(0);    // the phase starts with the first painted frame
  PaintAfter(250);  // half of 500
  PaintAfter(250);  // the fade-out ends: the new scene is built
  EXPECT_EQ(Shown(), garden);
  EXPECT_EQ(services.sound.lastMusicFade, 500);
  EXPECT_TRUE(Scenes().IsChangingScene());
  // This frame still draws progress 0, although 250 ms have passed since the fade-out ended: a
  // phase counts from its own first painted frame. The fade-in therefore runs from 750 to 1250 ms
  // on the test's clock, and two more frames are needed.
  PaintAfter(250);  // the fade-in starts with the next frame
  PaintAfter(250);
  EXPECT_TRUE(Scenes().IsChangingScene());
  PaintAfter(250);
  EXPECT_FALSE(Scenes().IsChangingScene());
  EXPECT_TRUE(control->GetCursorControl()->IsInteractionEnabled());
  // Transition 2 is the fade-out and 1 the fade-in. Sound 1 is the hall's music, started in SetUp;
  // it is faded down over 500 as the garden's music starts.
  EXPECT_EQ(ChangeCalls(), (std::vector<std::string>{
                               "sound.FadeAllSounds 500 0",
                               "renderer.DrawSceneTransition 2 0.000000",
                               "renderer.DrawSceneTransition 2 0.500000",
                               "renderer.DrawSceneTransition 2 1.000000",
                               "sound.SetActiveBuses 0",
                               "sound.FadeSoundVolume 1 500 -100",
                               "sound.PlaySoundFile music\\garden.ogg -1 80 0 loop kind 0",
                               "renderer.DrawSceneTransition 1 0.000000",
                               "renderer.DrawSceneTransition 1 0.500000",
                               "renderer.DrawSceneTransition 1 1.000000",
                           }));
}

TEST_F(SceneControlTest, FadeOutBuildsTheSceneAtItsEndAndFinishesInThatFrame) {
  // With a single phase the delay is not halved: the sounds fade over the full 400, and 200 ms
  // give a progress of 0.5.
  SetFade(eFadeOut, 400);
  Scenes().ChangeScene(cellar, true, false);
  PaintAfter(0);
  PaintAfter(200);
  EXPECT_EQ(Shown(), hall);
  PaintAfter(200);
  EXPECT_EQ(Shown(), cellar);
  EXPECT_FALSE(Scenes().IsChangingScene()) << "no fade-in follows";
  // The cellar has no music: the old one stops, without a second fade.
  EXPECT_EQ(ChangeCalls(), (std::vector<std::string>{
                               "sound.FadeAllSounds 400 0",
                               "renderer.DrawSceneTransition 2 0.000000",
                               "renderer.DrawSceneTransition 2 0.500000",
                               "renderer.DrawSceneTransition 2 1.000000",
                               "sound.SetActiveBuses 0",
                               "sound.StopSoundByName music\\hall.ogg",
                           }));
}

TEST_F(SceneControlTest, TwoRequestsInOneFrameRunInOrderEachWithItsOwnFade) {
  SetFade(eFadeIn, 100);
  Scenes().ChangeScene(garden, true, false);
  // Needs no fade itself, yet it can't finish at once as it would on an idle queue, because the
  // garden's fade-in is still running.
  Scenes().ChangeScene(cellar, false, false);
  EXPECT_EQ(Shown(), garden) << "a fade-in builds at once";
  // The count includes the request being carried out, not just the waiting one.
  EXPECT_EQ(Scenes().GetRequestCount(), 2u) << "the second waits";
  PaintAfter(0);
  PaintAfter(100);
  // The garden's fade-in ends; the cellar, without a fade, finishes within
  // that frame.
  EXPECT_EQ(Shown(), cellar);
  EXPECT_FALSE(Scenes().IsChangingScene());
  EXPECT_EQ(Scenes().GetRequestCount(), 0u);
  // The last three calls belong to the cellar, which draws no transition. Its change uses a sound
  // fade of 20, and the garden's music, now sound 2, fades over 1000 instead of the 100 set for
  // the fade-in.
  EXPECT_EQ(ChangeCalls(), (std::vector<std::string>{
                               "sound.SetActiveBuses 0",
                               "sound.FadeSoundVolume 1 100 -100",
                               "sound.PlaySoundFile music\\garden.ogg -1 80 0 loop kind 0",
                               "renderer.DrawSceneTransition 1 0.000000",
                               "renderer.DrawSceneTransition 1 1.000000",
                               "sound.FadeAllSounds 20 0",
                               "sound.SetActiveBuses 0",
                               "sound.FadeSoundVolume 2 1000 -100",
                           }));
}

TEST_F(SceneControlTest, AChangeWithoutFadeFinishesBeforeTheCallerGoesOn) {
  // Either side alone switches the fade off: the game's effect, even if the request asks for a
  // fade, or the request, even if the game has an effect.
  const struct {
    int32_t effect;
    bool fade;
  } cases[] = {{eFadeNo, true}, {eFadeInAndOut, false}};
  for (const auto& c : cases) {
    SetFade(c.effect, 600);
    // Picks the scene not on screen, so both rounds are real changes: hall to garden, then garden
    // to hall.
    const TPelObjRef target = Shown() == garden ? hall : garden;
    Scenes().ChangeScene(target, c.fade, false);
    EXPECT_FALSE(Scenes().IsChangingScene()) << "effect " << c.effect;
    EXPECT_EQ(Shown(), target) << "effect " << c.effect;
  }
  EXPECT_EQ(Calls("sound.FadeAllSounds"), (std::vector<std::string>(2, "sound.FadeAllSounds 20 0")));
}

TEST_F(SceneControlTest, ADelayOfZeroOrBelowEndsEachPhaseInItsFirstFrame) {
  // The clock never moves here. The first frame completes the fade-out and builds the target, the
  // second completes the fade-in.
  for (const int32_t delay : {0, -5}) {
    SetFade(eFadeInAndOut, delay);
    const TPelObjRef target = Shown() == garden ? hall : garden;
    Scenes().ChangeScene(target, true, false);
    PaintAfter(0);
    EXPECT_EQ(Shown(), target) << "delay " << delay;
    PaintAfter(0);
    EXPECT_FALSE(Scenes().IsChangingScene()) << "delay " << delay;
  }
}

TEST_F(SceneControlTest, ATransitionKeepsTheOldSceneDrawnUnderTheNewUntilItEnds) {
  SetFade(eFadeToNew, 300);
  // Taken before the change and only compared afterwards. The runtime gives the scene up when the
  // transition ends, so the pointer must not be dereferenced after that.
  const TGScene* old = control->GetCurrentScene();
  Scenes().ChangeScene(garden, true, false);
  ASSERT_EQ(runtime->GetPreviousScene(), old);
  services.log.Clear();
  PaintAfter(0);
  std::vector<std::string> frames;
  for (const std::string& call : services.log.Calls()) {
    if (call.rfind("renderer.BeginFrame", 0) == 0 || call.rfind("renderer.DrawSceneTransition", 0) == 0) {
      frames.push_back(call);
    }
  }
  // The frame, then targets 1 (old), 2 (new) and 0 again; the composed
  // transition with the progress as it is.
  EXPECT_EQ(frames, (std::vector<std::string>{"renderer.BeginFrame true 0", "renderer.BeginFrame false 1",
                                              "renderer.BeginFrame false 2", "renderer.BeginFrame false 0",
                                              "renderer.DrawSceneTransition 4 0.000000"}));
  PaintAfter(300);
  EXPECT_FALSE(Scenes().IsChangingScene());
  EXPECT_EQ(runtime->GetPreviousScene(), nullptr) << "released at the end";
  EXPECT_EQ(Shown(), garden);
}

TEST_F(SceneControlTest, EnteringAMenuCapturesTheScreenAndRemembersTheGameSceneAndItsScroll) {
  TPelObjRef menu = NewScene(u"");
  menu.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  SetFade(eFadeNo, 0);
  // The scroll position is written straight into the component of the hall's entity. It has to be
  // there before the change, since the position to return to comes from the scene being left.
  GetRegistry().Get<RSceneScroll>(static_cast<TEntity>(control->GetCurrentScene()->GetEntity())).scrollX = 120.0f;
  Scenes().ChangeScene(menu, false, false);
  EXPECT_TRUE(services.log.Contains("renderer.CaptureScreen"));
  ASSERT_TRUE(control->GetCurrentScene()->IsMenu());
  TPelObjRef back;
  TPoint scroll;
  Scenes().GetReturnScene(back, scroll);
  EXPECT_EQ(back, hall);
  EXPECT_EQ(scroll, TPoint(120, 0));

  // From the menu to another menu nothing is captured; back in the game
  // the game scene is the one to return to, at its own scroll position.
  TPelObjRef options = NewScene(u"");
  options.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  // Without this the capture logged on entering the first menu would still be found below.
  services.log.Clear();
  Scenes().ChangeScene(options, false, false);
  EXPECT_FALSE(services.log.Contains("renderer.CaptureScreen"));
  EXPECT_TRUE(Scenes().WasPreviousSceneMenu());
  Scenes().ChangeScene(garden, false, false);
  // Entering the garden replaces the remembered hall and its 120: the result is now the garden at
  // its unscrolled position.
  Scenes().GetReturnScene(back, scroll);
  EXPECT_EQ(back, garden);
  EXPECT_EQ(scroll, TPoint(0, 0));
}

TEST_F(SceneControlTest, AContinuingSceneTakesTheMusicPlayingUnlessTheRequestKeepsItsOwn) {
  SetFade(eFadeNo, 0);
  garden.SetBool(fid::SceneContinueMusic, true, ENotifyMode::Never);
  Scenes().ChangeScene(garden, false, true);  // a savegame's restore
  EXPECT_EQ(garden.GetPath(fid::SceneBackgroundMusic), u"music\\garden.ogg");
  // Gets the hall's music playing again, so that the next change has another scene's music to take
  // over.
  Scenes().ChangeScene(hall, false, false);
  Scenes().ChangeScene(garden, false, false);
  // The music taken over is written into the garden's own path property, so the scene object
  // itself has changed. With the third argument true, above, the path stayed as it was.
  EXPECT_EQ(garden.GetPath(fid::SceneBackgroundMusic), u"music\\hall.ogg");
  EXPECT_TRUE(services.log.Contains("sound.PlaySoundFile music\\hall.ogg -1 80 0 loop kind 0"));
}

TEST_F(SceneControlTest, RequestsWithoutATargetAreIgnored) {
  SetFade(eFadeInAndOut, 600);
  Scenes().ChangeScene(TPelObjRef(), true, false);
  // The target scene would come from the object's parent, and a newly created object has none.
  Scenes().SetCharacterToObject(TPelObjRef(), NewObject(eObjects), true, -1);  // no parent scene
  EXPECT_FALSE(Scenes().IsChangingScene());
  EXPECT_EQ(Scenes().GetRequestCount(), 0u);
  // An ignored request must not even start fading the sounds.
  EXPECT_TRUE(services.log.Calls().empty());
}

TEST_F(SceneControlTest, CompletingAChangeBuildsTheSceneAndEndsIt) {
  SetFade(eFadeInAndOut, 600);
  Scenes().ChangeScene(garden, true, false);
  // No frame has been painted yet, so both phases are skipped, not just the rest of a running one.
  Scenes().CompleteSceneChange();
  EXPECT_EQ(Shown(), garden);
  EXPECT_FALSE(Scenes().IsChangingScene());
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentScene), garden);
}

TEST_F(SceneControlTest, AMenuSceneSelectsItsCursorInItsInactiveForm) {
  TPelObjRef pointer = NewObject(eCursors);
  TCursorControl& cursor = *control->GetCursorControl();
  // The cursor is added to the control before the change, which then selects it through the
  // scene's cursor link.
  cursor.AddCursor(pointer);
  TPelObjRef menu = NewScene(u"");
  menu.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  menu.SetLink(fid::SceneCursor, pointer, false);
  Scenes().ChangeScene(menu, false, false);
  EXPECT_EQ(cursor.GetCurrentCursor(), pointer);
  EXPECT_FALSE(cursor.IsCursorActive());
}

}  // namespace
