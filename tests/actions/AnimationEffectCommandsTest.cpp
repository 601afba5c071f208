// The animation and effect commands.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/runtime/AnimationEffectCommands.h"
#include "database/EventHandler.h"
#include "tests/actions/CommandFamiliesTestSupport.h"

namespace {

// Counts the notified writes of one field.
class TFieldCounter final : public TEventHandlerInterface {
 public:
  // The parameter is moved into the member, so the body has to use `mObject`; `object` no longer
  // holds the reference by then.
  TFieldCounter(TPelObjRef object, int32_t field) : mObject(std::move(object)), mField(field) {
    mObject.AttachScriptObject(this, false);
  }
  // The object was given a plain pointer to this counter, so the counter has to be detached before
  // it goes away.
  ~TFieldCounter() override { mObject.DetachScriptObject(this); }
  // Not copyable, because a copy would detach in its destructor without ever having been attached.
  TFieldCounter(const TFieldCounter&) = delete;
  TFieldCounter& operator=(const TFieldCounter&) = delete;
  // The comparison adds 1 for the watched field and 0 for another one. Writes with
  // ENotifyMode::Never do not arrive here, which is how the tests tell a silent write from a
  // notified one.
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override { count += fieldId == mField; }
  int32_t count = 0;

 private:
  TPelObjRef mObject;
  int32_t mField;
};

// An entity that hears the animations started for it.
struct TStartListener final : EComponent {
  // Creates an entity of its own and subscribes to it, so that a test can pass the entity off as
  // the one that shows an object and see what is started for it.
  TStartListener() {
    ERegistry& registry = GetRegistry();
    entity = registry.CreateEntity();
    const uint32_t kind = ListenerKind<TStartListener>();
    // The handler is stored for the pair of listener kind and event kind, not for one listener. It
    // therefore captures nothing and gets the listener as an argument. Both casts depend on this
    // pairing: the listener is a TStartListener and the payload an AnimationStartedEvent.
    registry.SetPointer(kind, EventKind<AnimationStartedEvent>(), [](EComponent* listener, const void* payload) {
      static_cast<TStartListener*>(listener)->started.push_back(
          static_cast<const AnimationStartedEvent*>(payload)->animation);
    });
    registry.Subscribe(entity, kind, this);
  }
  // The entity was made by the constructor and belongs to this listener, so it ends with it.
  ~TStartListener() override { GetRegistry().DestroyEntity(entity); }
  // Not copyable: a copy would name the same entity and destroy it a second time.
  TStartListener(const TStartListener&) = delete;
  TStartListener& operator=(const TStartListener&) = delete;
  // In the order of their start. The pointers are kept for comparison only; an animation in the
  // list may have ended since.
  std::vector<TGAnimation*> started;
};

// The tests run a few commands as one action and often end it with a Mark part. The number that
// Marker() then returns shows whether the action got past the commands before it or is still
// waiting at one of them.
class AnimationEffectCommandsTest : public TCommandFamiliesTest {
 protected:
  // An animation of the door: `frames` pictures shown `pause` ms each, once.
  TPelObjRef DoorAnimation(const std::u16string& name, int32_t frames, int32_t pause = 100) {
    TPelObjRef animation = Create(eAnimations, name, world.door, fid::ObjectAnimations);
    animation.SetSpriteList(fid::AnimationSprites, FramePictures(frames, 10, 10), ENotifyMode::Never);
    // A single loop makes the animation end by itself, which the tests that wait for its end rely
    // on. With 4 pictures of 100 ms it plays for about 400 ms.
    animation.SetInt(fid::AnimationNumberOfLoops, 1, ENotifyMode::Never);
    animation.SetInt(fid::AnimationPause, pause, ENotifyMode::Never);
    return animation;
  }
  // One frame of animations and actions, as the game control runs them.
  void Step(int32_t ms) {
    // The animations go first, so that a part waiting for one can see its end in the same step
    // instead of a step later.
    UpdateRunningAnimations(ms);
    Frame(ms);
  }
};

TEST_F(AnimationEffectCommandsTest, ShowWithWaitOnARunningAnimationWaitsWithoutRestartingIt) {
  const TPelObjRef door = DoorAnimation(u"open", 4);
  TGAnimation* running = StartAnimation(door, false);
  ASSERT_NE(running, nullptr);
  // With 100 ms for each picture, 150 ms bring the animation past its first picture.
  UpdateRunningAnimations(150);
  const int32_t frame = running->GetCurrentFrame();
  // If the animation were still at frame 0, the check below that it was not restarted would prove
  // nothing.
  ASSERT_GT(frame, 0);
  // Remembered next to the frame: the same animation with the same active object shows that no new
  // run took its place.
  const TPelObjRef active = running->GetActiveObject();

  // For this command an `i` of 0 shows and 1 hides, and an `altInt2` of 1 makes the action wait
  // for the end of the animation.
  TGAction* action = Run({{.command = acmd::ShowHideAnimation, .i = 0, .altInt2 = 1, .link = door}, Mark()});
  ASSERT_NE(action, nullptr) << "waits";
  EXPECT_EQ(FindRunningAnimation(door), running);
  EXPECT_EQ(running->GetActiveObject(), active);
  EXPECT_EQ(running->GetCurrentFrame(), frame) << "not restarted";
  EXPECT_TRUE(action->GetActiveAction().GetBool(fid::ActionActionPartStarted));
  // The limit of 20 steps turns an action that never goes on into a failed check instead of an
  // endless loop.
  int32_t frames = 0;
  while (Marker() == 0 && frames++ < 20) Step(100);
  EXPECT_EQ(Marker(), 1) << "goes on once the animation ended";
  EXPECT_FALSE(IsAnimationRunning(door));
  // After the first 150 ms about 250 of the 400 ms are left, which is three steps of 100 ms; the
  // limit of 5 leaves some room.
  EXPECT_LE(frames, 5);
}

TEST_F(AnimationEffectCommandsTest, ShowHideAnimationStartsHidesAndWaitsForItsEnd) {
  const TPelObjRef door = DoorAnimation(u"open", 2);
  // Shown without waiting for the entity that shows the door, which hears
  // that it started; the action goes on at once.
  TStartListener doorEntity;
  // Maps the door's object id to the listener's entity, so that the command finds an entity to
  // start the animation for.
  seams.shell.entities = {{world.door.GetIdLink().objectId, static_cast<int32_t>(doorEntity.entity)}};
  Run({{.command = acmd::ShowHideAnimation, .i = 0, .link = door}, Mark()});
  EXPECT_EQ(Marker(), 1);
  EXPECT_TRUE(IsAnimationRunning(door));
  TGAnimation* shown = FindRunningAnimation(door);
  ASSERT_NE(shown, nullptr);
  // Exactly one owner: the animation belongs to the entity that shows the door and to no other.
  EXPECT_EQ(shown->GetOwners(), std::vector<uint32_t>{doorEntity.entity});
  EXPECT_EQ(doorEntity.started, std::vector<TGAnimation*>{shown});
  EXPECT_TRUE(shown->GetActiveObject().GetBool(fid::AnimationStartedByUser));
  // The new marker number tells this action's end from that of the first one, which left the
  // marker at 1.
  Run({{.command = acmd::ShowHideAnimation, .i = 1, .link = door}, Mark(2)});
  EXPECT_FALSE(IsAnimationRunning(door));
  EXPECT_EQ(Marker(), 2);

  // With a wait: the part started it and waits until it ends; WaitonAnimation
  // then has nothing to wait for.
  TGAction* action = Run({{.command = acmd::ShowHideAnimation, .i = 0, .altInt2 = 1, .link = door},
                          {.command = acmd::WaitonAnimation, .link = door},
                          Mark(3),
                          {.command = acmd::MakePause, .i = 1000}});
  // The pause at the end keeps the action running after the marker is set, so `action` can still
  // be read in the last check of this test.
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(IsAnimationRunning(door));
  // Two pictures of 100 ms take about 200 ms, so after one step the animation still runs and the
  // marker keeps the 2 of the action before.
  Step(100);
  EXPECT_EQ(Marker(), 2) << "still running";
  // Stops at the marker or after five steps, so a wait that does not end fails the next check
  // rather than hanging the test.
  for (int32_t i = 0; i < 5 && Marker() != 3; ++i) Step(100);
  EXPECT_EQ(Marker(), 3);
  EXPECT_FALSE(action->GetActiveAction().GetBool(fid::ActionActionPartStarted)) << "cleared for the next part";
}

TEST_F(AnimationEffectCommandsTest, InASkippedCutsceneShownAnimationsEndAtOnceAndCatchUpHidesThem) {
  const TPelObjRef door = DoorAnimation(u"open", 4);
  const TPelObjRef close = DoorAnimation(u"close", 4);
  // The pause holds the action in the middle of the cutscene. The skip thus meets one animation
  // that is already shown and one whose part is still to come, and that second part would normally
  // wait.
  const TPelObjRef action = MakeAction(u"cutscene", {{.command = acmd::BeginEndCutscene, .i = 0},
                                                     {.command = acmd::ShowHideAnimation, .i = 0, .link = door},
                                                     {.command = acmd::MakePause, .i = 1000},
                                                     {.command = acmd::ShowHideAnimation, .i = 0, .altInt2 = 1,
                                                      .link = close},
                                                     {.command = acmd::BeginEndCutscene, .i = 1},
                                                     Mark()});
  StartAction(action);
  // Frame runs the actions but not the animations. The door animation therefore cannot have ended
  // by itself, and if it is gone after the skip, the skip removed it.
  Frame(16);
  ASSERT_TRUE(IsAnimationRunning(door));
  RunningActions().SkipCutscene(world.gameObject);  // the escape key
  EXPECT_FALSE(IsAnimationRunning(door)) << "the shown animation was hidden";
  EXPECT_FALSE(IsAnimationRunning(close)) << "nor shown in the skip";
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideCursor));
  EXPECT_EQ(Marker(), 0) << "the skip ends at the cutscene's end";
  // The mark stands behind the end of the cutscene, so it takes an ordinary frame after the skip
  // to reach it.
  Frame(16);
  EXPECT_EQ(Marker(), 1);
}

TEST_F(AnimationEffectCommandsTest, OutfitAnimationsPlayAsTheCharactersCharacterAnimation) {
  const TPelObjRef wave = AddAnimation(world.outfit, fid::OutfitCharacterAnimations, 0, u"wave");
  const TPelObjRef bow = AddAnimation(world.outfit, fid::OutfitCharacterAnimations, 0, u"bow");
  // Comes after both animations are added to the outfit, so that the hero's data can include them.
  hero->ApplyCharacterData();
  // The animation hangs on the outfit and not on an object of the scene, so starting it makes the
  // hero play it. That is why the checks below ask the hero as well as the returned animation.
  TGAnimation* played = StartAnimation(wave, false);
  ASSERT_NE(played, nullptr);
  EXPECT_TRUE(played->GetActiveObject().GetBool(fid::AnimationStartedByUser));
  EXPECT_TRUE(IsAnimationRunning(world.hero));
  EXPECT_EQ(hero->GetCurrentAnimationObject(), wave);
  // Hiding another outfit animation changes nothing.
  Run({{.command = acmd::ShowHideAnimation, .i = 1, .link = bow}});
  // `wave` is still playing: hiding by animation only works on the one the hero is playing now.
  EXPECT_EQ(hero->GetCurrentAnimationObject(), wave);
  EXPECT_TRUE(hero->IsInCharacterAnimation());
  Run({{.command = acmd::ShowHideAnimation, .i = 1, .link = wave}});
  EXPECT_FALSE(hero->IsInCharacterAnimation());
  // Hiding through the Character object.
  StartAnimation(bow, false);
  ASSERT_TRUE(hero->IsInCharacterAnimation());
  // The link names the character instead of an animation, so whatever he is playing ends, here
  // `bow`.
  Run({{.command = acmd::ShowHideAnimation, .i = 1, .link = world.hero}});
  EXPECT_FALSE(hero->IsInCharacterAnimation());
  EXPECT_FALSE(IsAnimationRunning(world.hero));
  // Another character without a run-time character of its own is not the
  // current one.
  StartAnimation(bow, false);
  // Exists only as a database object, with no run-time character behind it.
  const TPelObjRef sidekick = Create(eCharacters, u"Sidekick", world.gameObject, fid::GameCharacterLinks);
  EXPECT_FALSE(IsAnimationRunning(sidekick));
  Run({{.command = acmd::ShowHideAnimation, .i = 1, .link = sidekick}});
  // Hiding for the sidekick must not fall back to the hero, whose `bow` goes on.
  EXPECT_TRUE(hero->IsInCharacterAnimation());
  EXPECT_FALSE(IsAnimationRunning(TPelObjRef()));
  EXPECT_FALSE(IsAnimationRunning(world.door)) << "not an animation or a character";
}

TEST_F(AnimationEffectCommandsTest, FramesAndPositionOnlyOfARunningAnimation) {
  const TPelObjRef door = DoorAnimation(u"open", 6);
  // Neither command starts the animation or leaves anything behind for a later start.
  Run({{.command = acmd::SetFirstAnimationFrame, .i = 2, .link = door},
       {.command = acmd::SetAnimationPosition, .i = 5, .altInt = 6, .link = door}});
  EXPECT_EQ(FindRunningAnimation(door), nullptr) << "not running: nothing to change";

  TGAnimation* running = StartAnimation(door, false);
  ASSERT_NE(running, nullptr);
  // The commands change this active object, so the results are read from it and not from `door`.
  TPelObjRef active = running->GetActiveObject();
  // A start away from (0, 0) makes moving by an amount and setting a position give different
  // results.
  active.SetPoint(fid::AnimationCurrentPosition, TPoint(10, 20), ENotifyMode::Never);
  struct TCase {
    int32_t mode;
    TPoint after;
  };
  // The cases run in this order on the same animation, each from where the last one ended. Mode 1
  // adds (3, 4) to (10, 20) and gives (13, 24), mode 2 subtracts it again and gives (10, 20), and
  // mode 0 sets (3, 4). Mode 9 ends at (3, 4) too. Changing the order changes the expected values.
  const TCase cases[] = {{1, TPoint(13, 24)}, {2, TPoint(10, 20)}, {0, TPoint(3, 4)}, {9, TPoint(3, 4)}};
  for (const TCase& t : cases) {
    SCOPED_TRACE("mode " + std::to_string(t.mode));
    Run({{.command = acmd::SetAnimationPosition, .i = 3, .altInt = 4, .altInt2 = t.mode, .link = door}});
    EXPECT_EQ(*active.GetPoint(fid::AnimationCurrentPosition), t.after);
  }
  Run({{.command = acmd::SetFirstAnimationFrame, .i = 2, .link = door},
       {.command = acmd::SetLastAnimationFrame, .i = 4, .link = door}});
  EXPECT_EQ(active.GetInt(fid::AnimationFirstFrame), 2);
  EXPECT_EQ(active.GetInt(fid::AnimationLastFrame), 4);

  // An empty Link: the animation whose frame carries the action.
  TPelObjRef frame = Create(eAnimationFrames, u"", door, fid::AnimationPropertyFrames);
  // The action has to hang on a frame of the animation, because without a link its place in the
  // tree is what leads to the animation. That is why it is built here by hand instead of with Run.
  TPelObjRef frameAction = Create(eActions, u"on frame", frame, fid::AnimationFrameAction);
  AddPart(frameAction, {.command = acmd::SetAnimationPosition, .i = 7, .altInt = 8});
  StartAction(frameAction);
  Frame(16);
  EXPECT_EQ(*active.GetPoint(fid::AnimationCurrentPosition), TPoint(7, 8));
}

TEST_F(AnimationEffectCommandsTest, PreloadUnloadAndTheSnoopMarkers) {
  const TPelObjRef door = DoorAnimation(u"open", 2);
  Run({{.command = acmd::PreloadUnloadAnimation, .i = 0, .link = door}});
  // FindRunningAnimation also returns an animation that is only preloaded, while
  // IsAnimationRunning does not count it. A caller that wants to know whether something is shown
  // has to use the latter.
  TGAnimation* preloaded = FindRunningAnimation(door);
  ASSERT_NE(preloaded, nullptr);
  EXPECT_TRUE(preloaded->IsPreloaded());
  EXPECT_FALSE(IsAnimationRunning(door)) << "preloaded, not shown";
  Run({{.command = acmd::PreloadUnloadAnimation, .i = 1, .link = door}});
  EXPECT_EQ(FindRunningAnimation(door), nullptr);

  // `i` chooses between showing (0) and hiding (1), and `altInt` is passed on unchanged. Each part
  // makes two calls, first the markers and then an update of the fade with 0, so the two parts
  // leave four entries.
  Run({{.command = acmd::ShowHideSnoopAnimations, .i = 0, .altInt = 300},
       {.command = acmd::ShowHideSnoopAnimations, .i = 1, .altInt = 200}});
  EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"scene.ShowSnoopMarkers show 300", "scene.UpdateSnoopFade 0",
                                                    "scene.ShowSnoopMarkers hide 200", "scene.UpdateSnoopFade 0"}));
}

TEST_F(AnimationEffectCommandsTest, AnEarthquakeNeedsAForceOfOne) {
  struct TCase {
    int32_t how, force, speed;
    bool quake;
    int32_t forceAfter, speedAfter;
  };
  // The rows build on each other, as the game object keeps its values between them. The last row
  // stops the quake and expects the 4 and 7 of the row before, not its own 9 and 9. A force of 1
  // is enough to start, even with a speed of 0.
  const TCase cases[] = {
      {0, 0, 5, false, 0, 0},   // a force of 0 stays off
      {0, -3, 5, false, 0, 0},
      {0, 1, 0, true, 1, 0},
      {0, 4, 7, true, 4, 7},
      {1, 9, 9, false, 4, 7},   // stopped, force and speed kept
  };
  // Start from known values: the first two rows write nothing and expect to find these zeros.
  world.gameObject.SetInt(fid::GameQuakeForce, 0, ENotifyMode::Never);
  world.gameObject.SetInt(fid::GameQuakeSpeed, 0, ENotifyMode::Never);
  for (const TCase& t : cases) {
    SCOPED_TRACE(std::to_string(t.how) + " force " + std::to_string(t.force));
    // Made anew for each row, so the counts start at 0 and cover only this row's command.
    TFieldCounter quake(world.gameObject, fid::GameQuake);
    TFieldCounter force(world.gameObject, fid::GameQuakeForce);
    Run({{.command = acmd::StartStopEarthquake, .i = t.how, .altInt = t.force, .altInt2 = t.speed}});
    EXPECT_EQ(world.gameObject.GetBool(fid::GameQuake), t.quake);
    EXPECT_EQ(world.gameObject.GetInt(fid::GameQuakeForce), t.forceAfter);
    EXPECT_EQ(world.gameObject.GetInt(fid::GameQuakeSpeed), t.speedAfter);
    // Stopping writes the flag whatever the force is, starting only from a force of 1. So {0, -3,
    // 5} gives 0 notifications and {1, 9, 9} gives 1. The row with force 4 gives 1 as well,
    // although the quake was already on.
    const bool written = t.how != 0 || t.force >= 1;
    EXPECT_EQ(quake.count, written ? 1 : 0) << "written always, also unchanged";
    EXPECT_EQ(force.count, 0) << "silently";
  }
}

// The game control's tween list: one tween per object and field, a new one
// replacing the running one.
struct TRunningTween {
  int32_t object, field;
  TActionTween tween;
};
class TTweenShell final : public TActionShellService {
 public:
  // The list belongs to the test and is only referred to, so it must be declared before the shell.
  explicit TTweenShell(std::vector<TRunningTween>& tweens) : mTweens(tweens) {}
  void AddObjectTween(const TPelObjRef& object, int32_t field, const TActionTween& tween) override {
    const int32_t id = object.GetIdLink().objectId;
    // Removing before adding keeps at most one entry for an object and field. The new tween goes
    // to the end of the list, so a replaced one does not keep its old place.
    std::erase_if(mTweens, [&](const TRunningTween& t) { return t.object == id && t.field == field; });
    mTweens.push_back({id, field, tween});
  }

 private:
  std::vector<TRunningTween>& mTweens;
};

TEST_F(AnimationEffectCommandsTest, MoveObjectTweensFromTheOffsetItHasNow) {
  std::vector<TRunningTween> tweens;
  TTweenShell tweenShell(tweens);
  // Takes the place of the fixture's recording shell for this test, so tweens land in `tweens` and
  // not in the call log. Being declared last, the scope ends before the shell and the list it
  // depends on.
  TServicesScope scope([&](TServices& s) { s.actionShell = &tweenShell; });

  world.door.SetPoint(fid::ObjectOffset, TPoint(0, 0), ENotifyMode::Never);
  // `i` and `altInt` are the distance to move in x and y, and `altInt2` is the duration in ms.
  Run({{.command = acmd::MoveObject, .i = 50, .altInt = -10, .altInt2 = 400, .link = world.door}});
  ASSERT_EQ(tweens.size(), 1u);
  EXPECT_EQ(tweens[0].field, fid::ObjectOffset);
  EXPECT_EQ(tweens[0].tween.toX, 50);
  EXPECT_EQ(tweens[0].tween.toY, -10);
  EXPECT_EQ(tweens[0].tween.durationMs, 400);
  // Half-way the offset is (25, -5); a new move starts there and replaces
  // the first.
  world.door.SetPoint(fid::ObjectOffset, TPoint(25, -5), ENotifyMode::Never);
  Run({{.command = acmd::MoveObject, .i = 10, .altInt = 10, .altInt2 = 100, .link = world.door}});
  ASSERT_EQ(tweens.size(), 1u) << "replaced";
  // Refers into the list, so it is good only until the next command changes `tweens`; the check
  // below has to come before that.
  const TActionTween& move = tweens[0].tween;
  // The ends are the current offset plus the distance: 25 + 10 = 35 and -5 + 10 = 5. Counting from
  // the first move's end at (50, -10) would give (60, 0).
  EXPECT_EQ((std::vector<double>{move.fromX, move.toX, move.fromY, move.toY}),
            (std::vector<double>{25, 35, -5, 5}));
  // MoveObjectTo: position (600, 380) plus offset reaches (650, 400).
  Run({{.command = acmd::MoveObjectTo, .i = 650, .altInt = 400, .altInt2 = 200, .link = world.door}});
  // The target is turned into an offset by taking the position away: 650 - 600 = 50 and 400 - 380
  // = 20. Nothing plays the tweens in this test, so the start is still the offset (25, -5) set
  // above.
  ASSERT_EQ(tweens.size(), 1u);
  EXPECT_EQ((std::vector<double>{tweens[0].tween.fromX, tweens[0].tween.toX, tweens[0].tween.fromY,
                                 tweens[0].tween.toY}),
            (std::vector<double>{25, 50, -5, 20}));
  // Another object's tween runs beside it; an empty Link moves nothing.
  Run({{.command = acmd::MoveObject, .i = 1, .link = world.lamp}, {.command = acmd::MoveObject, .i = 1}});
  // One for the door and one for the lamp; the part without a link added none.
  EXPECT_EQ(tweens.size(), 2u);
}

// Moves and positions at the ends of the int range stop there: the offset a
// move reaches, and an animation's position moved by or against the part's
// ints.
TEST_F(AnimationEffectCommandsTest, MovesAndPositionsStopAtTheEndsOfTheIntRange) {
  constexpr int32_t kMax = INT32_MAX;
  constexpr int32_t kMin = INT32_MIN;
  std::vector<TRunningTween> tweens;
  TTweenShell tweenShell(tweens);
  TServicesScope scope([&](TServices& s) { s.actionShell = &tweenShell; });
  const TPelObjRef door = DoorAnimation(u"open", 2);
  // Needed for the SetAnimationPosition cases, which only change a running animation.
  TGAnimation* running = StartAnimation(door, false);
  ASSERT_NE(running, nullptr);
  TPelObjRef active = running->GetActiveObject();
  // MoveObject adds: kMax - 1 plus kMax stops at kMax, while kMax plus kMin fits and gives -1.
  // MoveObjectTo subtracts the position from the target: kMax - (-5) stops at kMax, and kMax -
  // kMax is 0. For the animation `altInt2` is the mode, 1 adding and 2 subtracting, so kMin - kMax
  // in mode 2 stops at kMin. The results that fit show that only real overflow is cut off.
  const struct {
    int32_t command;
    TPoint before;  // the object's offset (MoveObject), position (MoveObjectTo), the animation's position
    int32_t i, altInt, altInt2;
    TPoint after;  // where the move ends, or the animation's position
  } kCases[] = {
      {acmd::MoveObject, {kMax - 1, kMin + 1}, kMax, kMin, 0, {kMax, kMin}},
      {acmd::MoveObject, {kMin, kMax}, kMin, kMax, 0, {kMin, kMax}},
      {acmd::MoveObject, {kMax, kMin}, kMin, kMax, 0, {-1, -1}},
      {acmd::MoveObjectTo, {-5, 5}, kMax, kMin, 0, {kMax, kMin}},
      {acmd::MoveObjectTo, {kMin, kMax}, kMax, kMin, 0, {kMax, kMin}},
      {acmd::MoveObjectTo, {kMax, kMin}, kMax, kMin, 0, {0, 0}},
      {acmd::SetAnimationPosition, {kMax, kMin}, 1, -1, 1, {kMax, kMin}},
      {acmd::SetAnimationPosition, {kMin, kMax}, kMax, kMin, 2, {kMin, kMax}},
      {acmd::SetAnimationPosition, {kMax, kMax}, kMin, kMin, 2, {kMax, kMax}},
      {acmd::SetAnimationPosition, {kMin, kMax}, kMax, kMin, 1, {-1, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.command) + " from " + std::to_string(c.before.x) + "," + std::to_string(c.before.y) +
                 " by " + std::to_string(c.i) + "," + std::to_string(c.altInt));
    // Without this the tween of the case before could be taken for one that this case failed to
    // add.
    tweens.clear();
    // `before` goes into the one field that the command starts from, and the other is set to 0.
    // For MoveObjectTo the tween's end is then simply the target minus the position.
    world.door.SetPoint(fid::ObjectOffset, c.command == acmd::MoveObject ? c.before : TPoint(0, 0), ENotifyMode::Never);
    world.door.SetPoint(fid::ObjectPosition, c.command == acmd::MoveObjectTo ? c.before : TPoint(0, 0),
                        ENotifyMode::Never);
    active.SetPoint(fid::AnimationCurrentPosition, c.before, ENotifyMode::Never);
    Run({{.command = c.command,
          .i = c.i,
          .altInt = c.altInt,
          .altInt2 = c.altInt2,
          .link = c.command == acmd::SetAnimationPosition ? door : world.door}});
    if (c.command == acmd::SetAnimationPosition) {
      EXPECT_EQ(*active.GetPoint(fid::AnimationCurrentPosition), c.after);
    } else {
      // Also with a duration of 0 the move is handed over as a tween, so its end is read from
      // there and not from the door's offset.
      ASSERT_EQ(tweens.size(), 1u);
      EXPECT_EQ(tweens[0].tween.toX, c.after.x);
      EXPECT_EQ(tweens[0].tween.toY, c.after.y);
    }
  }
}

TEST_F(AnimationEffectCommandsTest, FadesOfObjectsCharactersAndTheScreen) {
  const TPelObjRef half = MakeValue(u"half", 50);
  // Watches the time field only. Its value is still checked directly, so the test proves that the
  // time is written and that no listener hears of it.
  TFieldCounter time(world.door, fid::ObjectTimeToDestVisibility);
  Run({{.command = acmd::FadeObject, .i = 20, .altInt = 300, .link = world.door}});
  EXPECT_EQ(world.door.GetInt(fid::ObjectDestVisibility), 20);
  EXPECT_EQ(world.door.GetInt(fid::ObjectTimeToDestVisibility), 300);
  EXPECT_EQ(time.count, 0) << "the time is written silently";
  // A Value in `altLink` takes the place of `i`, so the door goes to 50 and not to 20. The second
  // part has no link.
  Run({{.command = acmd::FadeObject, .i = 20, .altInt = 100, .link = world.door, .altLink = half},
       {.command = acmd::FadeCharacter, .i = 70, .altInt = 250}});
  EXPECT_EQ(world.door.GetInt(fid::ObjectDestVisibility), 50) << "the Value's";
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDestVisibility), 70) << "the current character";
  EXPECT_EQ(world.hero.GetInt(fid::CharacterTimeToDestVisibility), 250);

  // The tween to the colour has to start from this 30 and not from 0.
  world.gameObject.SetInt(fid::GameOverlayVisibility, 30, ENotifyMode::Never);
  // For FadeToColor `i` is the duration, `altInt` the visibility to reach and `altInt2` the
  // colour.
  Run({{.command = acmd::FadeToColor, .i = 500, .altInt = 100, .altInt2 = 0x0000FF},
       {.command = acmd::SetFadeEffect, .i = 3, .altInt = 800}});
  // The tween's values are logged as floating-point numbers, so the expected text is built from
  // 30.0 and 100.0 to get the same decimals.
  EXPECT_TRUE(Logged("shell.AddObjectTween " + Id(world.gameObject) + " " + std::to_string(fid::GameOverlayVisibility) + " " +
                     std::to_string(30.0) + " " + std::to_string(100.0) + " 500"));
  EXPECT_EQ(world.gameObject.GetInt(fid::GameOverlayColor), 0x0000FF);
  EXPECT_EQ(world.gameObject.GetInt(fid::GameFadeEffect), 3);
  EXPECT_EQ(world.gameObject.GetInt(fid::GameFadeDelay), 800);
}

TEST_F(AnimationEffectCommandsTest, LightMapsAndBrightnessOfTheSceneOrTheCurrentOne) {
  // Makes the street the current scene, which is what the parts without a link act on.
  world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
  // AddPart takes the action by reference to a variable; the assignment stores the new action in
  // `last` and hands that on. The path is set on the returned part, because TPartSpec has no
  // member for it.
  TPelObjRef part = AddPart(last = MakeAction(u"light", {}), {.command = acmd::SetLightmap, .i = 400});
  part.SetPath(fid::ActionPartPath, u"pelpath:light\\night.png", ENotifyMode::Never);
  TPelObjRef menuPart = AddPart(last, {.command = acmd::SetLightmap, .i = 900, .link = world.menu});
  menuPart.SetPath(fid::ActionPartPath, u"pelpath:light\\menu.png", ENotifyMode::Never);
  AddPart(last, {.command = acmd::SetBrightness, .i = 40});
  AddPart(last, {.command = acmd::SetBrightness, .i = 60, .link = world.menu});
  // Started directly, since the action was put together by hand and already holds its four parts.
  StartAction(last);
  Frame(16);
  // The menu's light map is stored as well, but its 900 does not reach the scene, because the menu
  // is not the current scene.
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"scene.SetLightmapFade 400"}) << "only the shown scene fades";
  EXPECT_EQ(world.street.GetPath(fid::SceneLightMap), u"pelpath:light\\night.png");
  EXPECT_EQ(world.menu.GetPath(fid::SceneLightMap), u"pelpath:light\\menu.png");
  EXPECT_EQ(world.street.GetInt(fid::SceneBrightness), 40);
  EXPECT_EQ(world.menu.GetInt(fid::SceneBrightness), 60);
}

}  // namespace
