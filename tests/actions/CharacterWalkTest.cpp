// Walking and turning: turns below the threshold, full turns by frame and
// 3D-model turns, straight and way-system walks with their timing, arrival
// with the stored destination command, following, the walking sound, and
// walks that could never end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "database/EventHandler.h"
#include "tests/actions/CharacterTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Counts the notified changes of one field of an object.
class TFieldSpy final : public TEventHandlerInterface {
 public:
  TFieldSpy(TPelObjRef object, int32_t field) : mObject(std::move(object)), mField(field) {
    mObject.AttachScriptObject(this, false);
  }
  ~TFieldSpy() override { mObject.DetachScriptObject(this); }
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override {
    if (fieldId == mField) times.push_back(now);
  }
  int32_t now = 0;
  std::vector<int32_t> times;

 private:
  TPelObjRef mObject;
  int32_t mField;
};

// How many recorded calls are `call` (or begin with it).
int32_t Count(const TCallLog& log, const std::string& call, bool prefix = false) {
  int32_t n = 0;
  for (const std::string& c : log.Calls()) n += prefix ? c.starts_with(call) : c == call;
  return n;
}

class CharacterWalkTest : public TWalkingCharacterTest {
 protected:
  // One frame of the game control for the hero: animations, then the
  // character.
  static void Frame(TGCharacter& hero, int32_t ms) {
    UpdateRunningAnimations(ms);
    hero.Update(ms);
  }
  // Frames of `ms` until the hero stands again; the number of frames, or -1
  // after `limit`.
  static int32_t WalkFrames(TGCharacter& hero, int32_t ms, int32_t limit = 2000) {
    for (int32_t frame = 1; frame <= limit; ++frame) {
      Frame(hero, ms);
      if (hero.GetState() == eStateStanding) return frame;
    }
    return -1;
  }
  void Place(TPoint position) { world.hero.SetPoint(fid::CharacterPosition, position, ENotifyMode::IfChanged); }
  void WalkTo(TPoint destination) {
    world.hero.SetPoint(fid::CharacterDestination, destination, ENotifyMode::IfChanged);
  }
  // Another character at `at`; neither it nor the hero has a fixed spot to
  // be talked to from.
  TPelObjRef OtherWithoutSpot(TPoint at) {
    TPelObjRef other = Create(eCharacters, u"Other", world.gameObject, fid::GameCharacterLinks);
    other.SetPoint(fid::CharacterPosition, at, ENotifyMode::Never);
    other.SetPoint(fid::CharacterActionDestPosition, TPoint(-1, -1), ENotifyMode::Never);
    world.hero.SetPoint(fid::CharacterActionDestPosition, TPoint(-1, -1), ENotifyMode::Never);
    return other;
  }
  // A full turn (start and end direction equal) of `frames` frames in the
  // hero's outfit.
  TPelObjRef AddFullTurn(int32_t frames) {
    TPelObjRef turn = AddAnimation(world.outfit, fid::OutfitTurnAnimations, 0, u"full turn");
    turn.SetInt(fid::AnimationEndDirection, 0, ENotifyMode::Never);
    GiveFrames(turn, frames);
    return turn;
  }
};

TEST_F(CharacterWalkTest, ATurnBelowTheThresholdOnlyLooksTheNewWay) {
  AddFullTurn(8);
  std::unique_ptr<THCharacter> hero = MakeHero();
  hero->TurnTo(40, true);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 40);
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(hero->GetKinds()[0], eStandingAnim);
  // 60 degrees and more turn.
  hero->TurnTo(100, true);
  EXPECT_EQ(hero->GetState(), eStateTurning);
  EXPECT_EQ(hero->GetKinds()[0], kTurnAnim);
}

TEST_F(CharacterWalkTest, AnEightFrameFullTurnTo270PlaysBackwardsFromFrameZeroToSix) {
  TPelObjRef turn = AddFullTurn(8);
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_TRUE(hero->GetFullTurnAnimation() == turn);
  hero->TurnTo(270, false);
  ASSERT_EQ(hero->GetState(), eStateTurning);
  ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == turn);
  EXPECT_EQ(hero->GetTurnTargetFrame(), 6);
  EXPECT_EQ(hero->GetCurrentAnimation()->GetCurrentFrame(), 0);
  std::vector<int32_t> frames{0};
  for (int32_t i = 0; i < 200 && hero->GetState() == eStateTurning; ++i) {
    Frame(*hero, 20);
    if (hero->GetState() == eStateTurning && hero->GetCurrentAnimation() &&
        hero->GetCurrentAnimation()->GetCurrentFrame() != frames.back())
      frames.push_back(hero->GetCurrentAnimation()->GetCurrentFrame());
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 7}));  // backwards; at 6 the turn has ended
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[3]);
  // Forwards when that is the shorter way: 0 to 90 is frames 0 to 2.
  hero->TurnTo(0, false);
  WalkFrames(*hero, 20);
  hero->TurnTo(90, false);
  EXPECT_EQ(hero->GetTurnTargetFrame(), 2);
  EXPECT_EQ(hero->GetCurrentAnimation()->GetCurrentFrame(), 0);
  Frame(*hero, 200);
  EXPECT_EQ(hero->GetCurrentAnimation()->GetCurrentFrame(), 1);
}

// A full turn whose animation holds its first frame, or stopped on it,
// would never reach the target frame: the turn ends at the next step.
TEST_F(CharacterWalkTest, AFullTurnThatCannotReachItsFrameEndsAtOnce) {
  TPelObjRef turn = AddFullTurn(8);
  for (const bool stopped : {false, true}) {
    turn.SetInt(fid::AnimationPause, stopped ? 50 : -1, ENotifyMode::Never);
    ClearRunningAnimations();  // the turn shown before is made again
    world.hero.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
    std::unique_ptr<THCharacter> hero = MakeHero();
    hero->TurnTo(270, false);
    ASSERT_EQ(hero->GetState(), eStateTurning) << stopped;
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr) << stopped;
    if (stopped) hero->GetCurrentAnimation()->Deactivate();
    EXPECT_EQ(WalkFrames(*hero, 20, 200), 1) << stopped;
    EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 270) << stopped;
  }
}

TEST_F(CharacterWalkTest, ATurnPairIsChosenByItsDirectionsAndEndsWithItsAnimation) {
  TPelObjRef quarter = AddAnimation(world.outfit, fid::OutfitTurnAnimations, 0, u"0 to 90");
  quarter.SetInt(fid::AnimationEndDirection, 90, ENotifyMode::Never);
  TPelObjRef back = AddAnimation(world.outfit, fid::OutfitTurnAnimations, 90, u"90 to 0");
  back.SetInt(fid::AnimationEndDirection, 0, ENotifyMode::Never);
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_EQ(hero->GetTurnPairs().size(), 2u);
  hero->TurnTo(80, false);
  EXPECT_EQ(hero->GetState(), eStateTurning);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == quarter);
  EXPECT_EQ(WalkFrames(*hero, 50) > 0, true);  // it plays once, then the hero stands
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[1])
      << hero->GetCurrentAnimationObject().GetName().ToStdString() << " " << hero->GetKinds()[0] << " "
      << world.hero.GetInt(fid::CharacterDirection);
  // No pair near 180: the direction changes without a turn.
  hero->TurnTo(200, false);
  Frame(*hero, 16);
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[2]);
}

TEST_F(CharacterWalkTest, AStraightWalkOf300PixelsAt100PerSecondTakes188Frames) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  Place({100, 300});
  WalkTo({400, 300});
  EXPECT_EQ(hero->GetState(), eStateWalking);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterState), eStateWalking);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.walkAnimations[0])
      << hero->GetCurrentAnimationObject().GetName().ToStdString() << " " << hero->GetKinds()[0] << " "
      << world.hero.GetInt(fid::CharacterDirection);
  const int32_t frames = WalkFrames(*hero, 16);
  EXPECT_NEAR(frames, 188, 1);
  EXPECT_EQ(hero->GetPosition(), TPoint(400, 300));
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(400, 300));
  EXPECT_EQ(Registry().Get<EWalkPosition>(hero->entity).position, TPoint(400, 300));
  Frame(*hero, 16);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[0]);

  // Half the size, half the speed; frame mode moves by the outfit speed per
  // frame change.
  world.hero.SetFloat(fid::CharacterSize, 50.0f, ENotifyMode::Never);
  WalkTo({250, 300});
  EXPECT_NEAR(WalkFrames(*hero, 16), 188, 1);
  world.hero.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
  world.outfit.SetBool(fid::OutfitSlideWalkAnimation, false, ENotifyMode::Never);
  world.outfit.SetInt(fid::OutfitCharacterSpeed, 10, ENotifyMode::Never);
  WalkTo({350, 300});
  std::vector<int32_t> xs;
  for (int32_t i = 0; i < 2000 && hero->GetState() == eStateWalking; ++i) {
    Frame(*hero, 16);
    if (xs.empty() || xs.back() != hero->GetPosition().x) xs.push_back(hero->GetPosition().x);
  }
  ASSERT_FALSE(xs.empty());
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], 10) << i;
  EXPECT_EQ(hero->GetPosition(), TPoint(350, 300));
  // With steps each frame change moves by the step of the frame shown
  // before it: 4 after frame 0, 8 after frame 1.
  world.walkAnimations[0].SetFloatList(fid::AnimationWalkSteps, TFloatList{4.0f, 8.0f}, ENotifyMode::Never);
  WalkTo({398, 300});
  xs.assign(1, hero->GetPosition().x);
  std::vector<int32_t> shown{hero->GetCurrentAnimation()->GetCurrentFrame()};
  for (int32_t i = 0; i < 2000 && hero->GetState() == eStateWalking; ++i) {
    Frame(*hero, 16);
    if (xs.back() != hero->GetPosition().x) {
      xs.push_back(hero->GetPosition().x);
      shown.push_back(hero->GetCurrentAnimation()->GetCurrentFrame());
    }
  }
  ASSERT_GE(xs.size(), 4u);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], shown[i - 1] == 0 ? 4 : 8) << i;
  EXPECT_EQ(hero->GetPosition(), TPoint(398, 300));
}

TEST_F(CharacterWalkTest, AWalkRoundAUFollowsThePathsPoints) {
  streetWays.SetPointList(
      fid::WaySystemBorder,
      TPointList{{0, 0}, {100, 0}, {100, 200}, {200, 200}, {200, 0}, {300, 0}, {300, 300}, {0, 300}},
      ENotifyMode::Never);
  TPelObjRef far = Create(ePoints, u"far", world.street, -1);
  far.SetPoint(fid::PointPosition, TPoint(5000, 5000), ENotifyMode::Never);
  TPellucineObjectList points;
  points.Add(far.Get());
  streetWays.SetLinks(fid::WaySystemPoints, points, false);
  std::unique_ptr<THCharacter> hero = MakeHero();
  Place({50, 50});
  WalkTo({250, 50});
  ASSERT_EQ(hero->GetState(), eStateWalking);
  EXPECT_EQ(hero->GetWaySystem().GetPath(), (std::vector<TPoint>{{100, 200}, {200, 200}}));
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), GetDirectionAngle(50, 150));  // towards (100, 200)
  std::vector<TPoint> visited;
  for (int32_t i = 0; i < 2000 && hero->GetState() == eStateWalking; ++i) {
    Frame(*hero, 16);
    const TPoint at = hero->GetPosition();
    EXPECT_FALSE(at.x > 100 && at.x < 200 && at.y < 199) << at.x << "," << at.y;
    if (at == TPoint(100, 200) || at == TPoint(200, 200)) visited.push_back(at);
  }
  EXPECT_EQ(hero->GetPosition(), TPoint(250, 50));
  ASSERT_FALSE(visited.empty());
  EXPECT_EQ(visited.front(), TPoint(100, 200));
  EXPECT_EQ(visited.back(), TPoint(200, 200));
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 71);  // up the right arm

  // No way point near the target: unreachable, nothing moves.
  streetWays.SetLinks(fid::WaySystemPoints, TPellucineObjectList(), false);
  hero->OnWaySystemChanged(streetWays, false);
  WalkTo({50, 50});
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(250, 50));
  EXPECT_EQ(GetLastUnreachableWalkTarget(), TPoint(50, 50));
}

TEST_F(CharacterWalkTest, ADestinationWhereTheCharacterStandsOnlyStops) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  WalkTo({320, 400});
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(320, 400));
}

TEST_F(CharacterWalkTest, OnArrivalAtAnObjectItTurnsAndRunsTheStoredCommand) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  world.door.SetInt(fid::ObjectDirection, -1, ENotifyMode::Never);
  world.hero.SetLink(fid::CharacterDestinationObject, world.door, true);
  ASSERT_EQ(hero->GetState(), eStateWalking);
  const std::string command = "shell.ExecuteDestinationCommandAtObject " +
                              std::to_string(world.door.GetIdLink().objectId) + " " +
                              std::to_string(world.hero.GetIdLink().objectId);
  seams.log.Clear();
  ASSERT_GT(WalkFrames(*hero, 16), 0);
  EXPECT_EQ(hero->GetPosition(), TPoint(600, 380));
  EXPECT_EQ(Count(seams.log, command), 1);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterDestinationObject).IsEmpty());

  // With a turn animation to the object's direction the command waits for
  // the end of the turn.
  AddFullTurn(8);
  world.hero.NotifyFieldChanged(fid::CharacterCurrentOutfit, nullptr);
  hero.reset();
  hero = MakeHero();
  Place({300, 380});
  world.door.SetInt(fid::ObjectDirection, 180, ENotifyMode::Never);
  world.hero.SetLink(fid::CharacterDestinationObject, world.door, true);
  seams.log.Clear();
  int32_t frames = 0;
  while (hero->GetState() != eStateTurning && frames++ < 2000) Frame(*hero, 16);
  ASSERT_EQ(hero->GetState(), eStateTurning);
  EXPECT_TRUE(hero->IsDestinationPending());
  EXPECT_EQ(Count(seams.log, command), 0);
  ASSERT_GT(WalkFrames(*hero, 16), 0);
  EXPECT_EQ(Count(seams.log, command), 1);
  EXPECT_FALSE(hero->IsDestinationPending());
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 180);
}

TEST_F(CharacterWalkTest, SkippingAWalkArrivesAtOnceWithoutTheCommand) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  world.door.SetInt(fid::ObjectDirection, 90, ENotifyMode::Never);
  world.hero.SetLink(fid::CharacterDestinationObject, world.door, true);
  seams.log.Clear();
  hero->FinishWalk();
  EXPECT_EQ(hero->GetPosition(), TPoint(600, 380));
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(600, 380));
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterDestinationObject).IsEmpty());
  EXPECT_EQ(Count(seams.log, "shell.ExecuteDestinationCommandAtObject", true), 0);
}

TEST_F(CharacterWalkTest, AFollowerIsRetargetedAtMostOncePerSecondAndStopsWithinReach) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef friendly = Create(eCharacters, u"Friend", world.gameObject, fid::GameCharacterLinks);
  friendly.SetLink(fid::CharacterScene, world.street, false);
  friendly.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
  friendly.SetPoint(fid::CharacterPosition, TPoint(800, 400), ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterFollowReachDistance, 20, ENotifyMode::Never);
  TPelObjRef greet = MakeAction(u"greet", {});
  AddPart(greet, TPartSpec{});
  world.hero.SetLink(fid::CharacterFollowAction, greet, false);
  world.hero.SetLink(fid::CharacterFollowCharacter, friendly, true);
  EXPECT_EQ(hero->GetState(), eStateWalking);

  TFieldSpy spy(world.hero, fid::CharacterDestination);
  for (int32_t t = 16; t <= 3000; t += 16) {
    spy.now = t;
    friendly.SetPoint(fid::CharacterPosition, TPoint(800 + t / 16, 400), ENotifyMode::Never);
    Frame(*hero, 16);
  }
  ASSERT_GE(spy.times.size(), 2u);
  EXPECT_LE(spy.times.size(), 3u);
  for (size_t i = 1; i < spy.times.size(); ++i) EXPECT_GE(spy.times[i] - spy.times[i - 1], 1000);
  EXPECT_FALSE(IsActionRunning(greet));

  // Within reach (20 at both sizes 100): it stops and starts its action.
  friendly.SetPoint(fid::CharacterPosition, hero->GetPosition() + TPoint(10, 5), ENotifyMode::Never);
  Frame(*hero, 16);
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_TRUE(IsActionRunning(greet));
  // On another scene it is not followed.
  friendly.SetLink(fid::CharacterScene, world.menu, false);
  friendly.SetPoint(fid::CharacterPosition, TPoint(100, 100), ENotifyMode::Never);
  spy.times.clear();
  for (int32_t i = 0; i < 100; ++i) Frame(*hero, 16);
  EXPECT_TRUE(spy.times.empty());
  EXPECT_EQ(hero->GetState(), eStateStanding);
}

TEST_F(CharacterWalkTest, WalkingUpToACharacterRunsTheCommandOnItsEntityWhenNear) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef other = OtherWithoutSpot({500, 400});
  THCharacter target(other, world.street);
  seams.log.Clear();
  hero->WalkToCharacter(&target, 1);
  EXPECT_TRUE(seams.log.Contains("shell.SetDestinationCommand 1"));
  EXPECT_EQ(hero->GetState(), eStateWalking);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterActionCharacter) == other);
  const std::string command = "shell.ExecuteDestinationCommandAtEntity " + std::to_string(target.entity);
  ASSERT_GT(WalkFrames(*hero, 16), 0);
  EXPECT_EQ(Count(seams.log, command), 1);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterActionCharacter).IsEmpty());
}

// Near the character while a turn plays that nothing waits for: the command
// runs once, not once a frame of the turn.
TEST_F(CharacterWalkTest, TheCommandOnANearCharacterRunsOnceDuringATurn) {
  AddFullTurn(8);
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef other = OtherWithoutSpot({330, 400});
  THCharacter target(other, world.street);
  world.hero.SetLink(fid::CharacterActionCharacter, other, false);
  hero->TurnTo(180, false);
  ASSERT_EQ(hero->GetState(), eStateTurning);
  seams.log.Clear();
  for (int32_t i = 0; i < 5; ++i) hero->Update(16);
  EXPECT_EQ(Count(seams.log, "shell.ExecuteDestinationCommandAtEntity " + std::to_string(target.entity)), 1);
  EXPECT_EQ(hero->GetState(), eStateTurning);  // the turn goes on
}

TEST(CharacterWalkingSound, TheVolumeFollowsTheSizeAndTheBalanceTheScreenPosition) {
  const std::pair<float, int32_t> volumes[] = {
      {100, 0}, {150, 0}, {50, -6}, {25, -12}, {1, -40}, {0, kSilentDecibels}, {-5, kSilentDecibels}};
  for (const auto& [size, decibels] : volumes) EXPECT_EQ(WalkingSoundDecibels(size), decibels) << size;
  const std::pair<int32_t, int32_t> balances[] = {{0, -100}, {320, 0}, {640, 100}, {-50, -100}, {900, 100}, {160, -50}};
  for (const auto& [x, balance] : balances) EXPECT_EQ(WalkingSoundBalance(x, 640), balance) << x;
  EXPECT_EQ(WalkingSoundBalance(100, 0), 0);
}

TEST_F(CharacterWalkTest, TheWalkingSoundLoopsWhileWalkingAtTheLevelOfSizeAndPlace) {
  world.hero.SetPath(fid::CharacterWalkingSound, u"pelpath:sounds/steps.ogg", ENotifyMode::Never);
  world.hero.SetFloat(fid::CharacterSize, 50.0f, ENotifyMode::Never);
  std::unique_ptr<THCharacter> hero = MakeHero();
  const std::pair<int32_t, int32_t> starts[] = {{0, -100}, {320, 0}, {640, 100}};
  for (const auto& [x, balance] : starts) {
    Place({x, 300});
    WalkTo({x, 320});
    seams.sound.objectSounds.clear();
    seams.log.Clear();
    Frame(*hero, 16);
    ASSERT_EQ(seams.sound.objectSounds.size(), 1u) << x;
    const TRecordingSound::TObjectSound& sound = seams.sound.objectSounds[0];
    EXPECT_EQ(sound.path, "pelpath:sounds\\steps.ogg");
    EXPECT_EQ(sound.volume, -6);
    EXPECT_EQ(sound.balance, balance);
    EXPECT_TRUE(sound.loop);
    EXPECT_EQ(sound.kind, 3);
    EXPECT_TRUE(hero->IsWalkingSoundPlaying());
    EXPECT_TRUE(seams.log.Contains("sound.SetSoundPropertiesByName pelpath:sounds\\steps.ogg -6 " +
                                   std::to_string(balance) + " kind 3 loop"));
    Frame(*hero, 16);
    EXPECT_EQ(seams.sound.objectSounds.size(), 1u);  // started once
    WalkFrames(*hero, 16);
    Frame(*hero, 16);
    EXPECT_FALSE(hero->IsWalkingSoundPlaying());
    EXPECT_TRUE(seams.log.Contains("sound.StopSoundByName pelpath:sounds\\steps.ogg"));
  }
}

// A walk or a turn that could never end (no speed, no size, no turn speed)
// ends at once, so an action waiting for the character goes on.
TEST_F(CharacterWalkTest, AWalkWithoutSpeedOrSizeArrivesAtOnceWithALogLine) {
  struct TCase {
    int32_t speed;
    float size;
    bool frameMode = false;
  };
  // The last: frame mode with a walk animation of one frame, which never
  // changes its frame.
  for (const TCase& c :
       {TCase{0, 100.0f}, TCase{-1, 100.0f}, TCase{100, 0.0f}, TCase{100, -10.0f}, TCase{100, 100.0f, true}}) {
    world.outfit.SetInt(fid::OutfitCharacterSpeed, c.speed, ENotifyMode::Never);
    world.outfit.SetBool(fid::OutfitSlideWalkAnimation, !c.frameMode, ENotifyMode::Never);
    world.hero.SetFloat(fid::CharacterSize, c.size, ENotifyMode::Never);
    GiveFrames(world.walkAnimations[0], c.frameMode ? 1 : 2);
    ClearRunningAnimations();  // the walk shown before is made again with its frames
    std::unique_ptr<THCharacter> hero = MakeHero();
    Place({100, 300});
    TLogCapture log(1);
    WalkTo({300, 300});
    EXPECT_EQ(WalkFrames(*hero, 16, 5), 1) << c.speed << " " << c.size;
    EXPECT_EQ(hero->GetPosition(), TPoint(300, 300));
    EXPECT_TRUE(log.Contains("arrives at once")) << c.speed << " " << c.size;
  }
}

TEST_F(CharacterWalkTest, AModelTurnEasesToTheTargetAndEndsAtOnceWithoutTurnSpeed) {
  seams.models.hasModels = true;
  world.outfit.SetPath(fid::OutfitModel, u"pelpath:models/hero.fbx", ENotifyMode::Never);
  world.outfit.SetInt(fid::OutfitModelTurnSpeed, 100, ENotifyMode::Never);
  AddFullTurn(1);
  {
    std::unique_ptr<THCharacter> hero = MakeHero();
    hero->TurnTo(90, false);
    ASSERT_EQ(hero->GetState(), eStateTurning);
    ASSERT_TRUE(hero->GetCurrentAnimation() && hero->GetCurrentAnimation()->HasModel());
    EXPECT_EQ(hero->GetRenderDirection(), 0);
    // 90 degrees at speed 100: 450 ms, eased.
    Frame(*hero, 225);
    EXPECT_NEAR(hero->GetRenderDirection(), 45, 1);
    Frame(*hero, 225);
    EXPECT_EQ(hero->GetState(), eStateStanding);
    // A clock far beyond the duration still ends the turn.
    hero->TurnTo(180, false);
    Frame(*hero, 5000);
    EXPECT_EQ(hero->GetState(), eStateStanding);
  }
  for (int32_t speed : {0, -50}) {
    world.outfit.SetInt(fid::OutfitModelTurnSpeed, speed, ENotifyMode::Never);
    world.hero.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
    std::unique_ptr<THCharacter> hero = MakeHero();
    TLogCapture log(1);
    hero->TurnTo(90, false);
    ASSERT_EQ(hero->GetState(), eStateTurning) << speed;
    Frame(*hero, 16);
    EXPECT_EQ(hero->GetState(), eStateStanding) << speed;
    EXPECT_TRUE(log.Contains("turns at once")) << speed;
  }
}

}  // namespace

namespace {

TEST_F(CharacterWalkTest, TheStickSteersTheCurrentCharacterStraightOrTurnsItAtTheBorder) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  TActionRuntimeService service(Game());
  TPoint position;
  int32_t speed = 0;
  float size = 0;
  ASSERT_TRUE(service.GetCurrentCharacterMotion(position, speed, size));
  EXPECT_EQ(position, TPoint(320, 400));
  EXPECT_EQ(speed, 100);
  EXPECT_FLOAT_EQ(size, 100.0f);
  service.WalkCurrentCharacterDirectly({340, 400});
  EXPECT_EQ(hero->GetState(), eStateWalking);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(340, 400));
  Frame(*hero, 100);
  EXPECT_EQ(hero->GetPosition(), TPoint(330, 400));
  // A step out of the walkable street never leaves it.
  world.hero.SetPoint(fid::CharacterPosition, TPoint(990, 300), ENotifyMode::IfChanged);
  service.WalkCurrentCharacterDirectly({1030, 300});
  EXPECT_LE(world.hero.GetPoint(fid::CharacterDestination)->x, 1000);
  for (int32_t i = 0; i < 50; ++i) Frame(*hero, 16);
  EXPECT_LE(hero->GetPosition().x, 1000);
  world.gameObject.SetLink(fid::GameCurrentCharacter, TPelObjRef(), false);
  EXPECT_FALSE(service.GetCurrentCharacterMotion(position, speed, size));
}

}  // namespace

// Frame-mode walks whose frames never move the character: steps of 0 on
// every frame arrive at once; a walk animation that stopped (it ran out of
// loops) or holds its frame slides on at the outfit's speed. Either way the
// walk ends.
TEST_F(CharacterWalkTest, AFrameModeWalkWithoutMovingFramesStillArrives) {
  enum class EStill { kZeroSteps, kStopped, kHeldFrame };
  const struct {
    EStill still;
    int32_t frames;  // at 16 ms, 200 px at 100 px/s in time once sliding
    bool logged;
  } kCases[] = {{EStill::kZeroSteps, 1, true}, {EStill::kStopped, 125, false}, {EStill::kHeldFrame, 125, false}};
  world.outfit.SetBool(fid::OutfitSlideWalkAnimation, false, ENotifyMode::Never);
  for (const auto& c : kCases) {
    const int32_t still = static_cast<int32_t>(c.still);
    world.walkAnimations[0].SetFloatList(fid::AnimationWalkSteps,
                                         c.still == EStill::kZeroSteps ? TFloatList{0.0f, 0.0f} : TFloatList{},
                                         ENotifyMode::Never);
    world.walkAnimations[0].SetInt(fid::AnimationPause, c.still == EStill::kHeldFrame ? -1 : 50, ENotifyMode::Never);
    ClearRunningAnimations();  // the walk shown before is made again
    world.hero.SetPoint(fid::CharacterDestination, TPoint(100, 300), ENotifyMode::Never);
    std::unique_ptr<THCharacter> hero = MakeHero();
    Place({100, 300});
    TLogCapture log(1);
    WalkTo({300, 300});
    ASSERT_EQ(hero->GetState(), eStateWalking) << still;
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr) << still;
    // The last pass of the walk animation ends: it stays on its frame.
    if (c.still == EStill::kStopped) hero->GetCurrentAnimation()->Deactivate();
    EXPECT_NEAR(WalkFrames(*hero, 16), c.frames, 1) << still;
    EXPECT_EQ(hero->GetPosition(), TPoint(300, 300)) << still;
    EXPECT_EQ(log.Contains("arrives at once"), c.logged) << still;
  }
}
