// Talking, idle animations with their random delays, placing on a scene,
// comments for commands, and a walk that goes on after a savegame load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scene/scene/SceneActionArea.h"
#include "scene/text/SText.h"
#include "tests/actions/CharacterTestSupport.h"

namespace {

// Adds two helpers to the walking fixture: one turns an object into the id text that the seams log
// uses, the other writes the outfit's idle bounds without telling anyone.
class CharacterPlacementTest : public TWalkingCharacterTest {
 protected:
  // The expected log lines are put together from these decimal ids, so a test can look for the
  // exact object in a logged call.
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }
  // Both bounds are written silently, so a threshold that was already drawn stays. Call this
  // before MakeHero, or follow it with ResetRandomAnimationTimer, to have the new bounds used.
  void SetIdleTimes(int32_t min, int32_t max) {
    world.outfit.SetInt(fid::OutfitRandomMinTime, min, ENotifyMode::Never);
    world.outfit.SetInt(fid::OutfitRandomMaxTime, max, ENotifyMode::Never);
  }
};

// For each pair of bounds the timer is reset 300 times on the same character, and each drawn
// threshold must lie in the expected closed range.
TEST_F(CharacterPlacementTest, IdleDelaysLieBetweenTheirBoundsOrTheDefaults) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  struct TCase {
    int32_t min, max, low, high;
  };
  // The upper bound itself is not drawn: 1000 and 3000 give 1000 to 2999. Zeros or a negative
  // minimum take the default for that bound, so -4 and 40000 give 10000 to 39999. With the bounds
  // swapped, 3000 and 1000 give 3000 up to 2 * 3000 - 1000 - 1 = 4999.
  const TCase cases[] = {{0, 0, 10000, 29999},
                         {5000, 5000, 5000, 5000},
                         {1000, 3000, 1000, 2999},
                         {-4, 40000, 10000, 39999},
                         {3000, 1000, 3000, 4999},
                         // Above the minimum up to its double less the
                         // maximum, which stops at the end of the int range.
                         {INT32_MAX, 1, INT32_MAX, INT32_MAX},
                         {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                         {1, INT32_MAX, 1, INT32_MAX - 1}};
  // The fixed seed gives std::rand the same sequence on each run with the same C library.
  std::srand(56);
  for (const TCase& c : cases) {
    SetIdleTimes(c.min, c.max);
    std::set<int32_t> seen;
    for (int32_t i = 0; i < 300; ++i) {
      hero->ResetRandomAnimationTimer();
      const int32_t threshold = hero->GetIdleThreshold();
      EXPECT_GE(threshold, c.low) << c.min << ".." << c.max;
      EXPECT_LE(threshold, c.high) << c.min << ".." << c.max;
      seen.insert(threshold);
    }
    // Where the bounds leave one value, the set holds one entry, so the spread is checked for real
    // ranges. The narrowest of those has 2000 values, enough for 300 draws to give well over 100
    // different ones.
    if (c.low != c.high) {
      EXPECT_GT(seen.size(), 100u) << c.min << ".." << c.max;  // spread, not one value
    }
  }
}

TEST_F(CharacterPlacementTest, AnIdleCharacterPlaysOnlyRandomAnimationsOfItsDirection) {
  // The hero will face 90 degrees, so of these three the one for 270 must stay out, while the one
  // for 90 and the one for any direction (-1) may both be drawn.
  TPelObjRef back = AddAnimation(world.outfit, fid::OutfitRandomAnimations, 270, u"scratch back");
  TPelObjRef any = AddAnimation(world.outfit, fid::OutfitRandomAnimations, -1, u"yawn");
  TPelObjRef up = AddAnimation(world.outfit, fid::OutfitRandomAnimations, 90, u"look up");
  world.hero.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);
  // Equal bounds make the threshold exactly 500 ms, which allows the frame count below to be
  // exact.
  SetIdleTimes(500, 500);
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[1]);
  // The idle clock runs only on the shown scene while nothing is said.
  shell.textAndDialogIdle = false;
  // These 40 frames are 640 ms, longer than the threshold, so the standing animation remains only
  // because the clock does not run.
  for (int32_t i = 0; i < 40; ++i) hero->Update(16);
  EXPECT_EQ(hero->GetKinds()[0], eStandingAnim);
  shell.textAndDialogIdle = true;
  // The count goes up once per update and is not touched when the kind has changed. 31 frames are
  // 496 ms and 32 are 512, so a result of 32 also shows that none of the 640 ms before was
  // counted.
  int32_t frames = 0;
  while (hero->GetKinds()[0] != eRandomAnim && frames++ < 100) hero->Update(16);
  EXPECT_EQ(frames, 32);  // 512 ms > 500
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eRandomAnim);

  std::srand(7);
  std::set<std::u16string> played;
  // Stopping and refreshing puts the standing animation back before each draw, so that every round
  // starts from the same state.
  for (int32_t i = 0; i < 60; ++i) {
    hero->StopCharacterAnimation(eNoAnim);
    hero->RefreshAnimation();
    hero->PlayRandomAnimation();
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
    EXPECT_FALSE(hero->GetCurrentAnimationObject() == back);
    played.insert(hero->GetCurrentAnimationObject().GetName().ToWString());
  }
  // The set drops repeats, so this asks that both fitting animations came up at least once in the
  // 60 draws.
  EXPECT_EQ(played, (std::set<std::u16string>{u"yawn", u"look up"}));
  (void)any;
  (void)up;
  // A direction without its own and without a -1 animation: nothing.
  any.SetInt(fid::AnimationDirection, 180, ENotifyMode::Never);
  // The animations now point to 270, 180 and 180 while the hero faces 90. The change is silent, so
  // the draw has to read the directions afresh, and standing must remain.
  up.SetInt(fid::AnimationDirection, 180, ENotifyMode::Never);
  hero->StopCharacterAnimation(eNoAnim);
  hero->RefreshAnimation();
  hero->PlayRandomAnimation();
  EXPECT_EQ(hero->GetKinds()[0], eStandingAnim);
}

TEST_F(CharacterPlacementTest, TalkingShowsTheTalkAnimationOrFallsBackToStanding) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TTextSpeaker& speaker = hero->Speaker();
  EXPECT_EQ(speaker.GetEntity(), hero->entity);
  EXPECT_TRUE(speaker.GetCharacterObject() == world.hero);
  // The talk starts through the speaker interface, yet the state, the shown animation and the
  // stored state field must all follow in the same call.
  speaker.StartTalkAnimation({LipSyncKey{0.0f, 1}, LipSyncKey{0.5f, 0}}, 9);
  EXPECT_EQ(hero->GetState(), eStateTalking);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.talkAnimations[0]);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterState), eStateTalking);
  speaker.StopTalkAnimation();
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[0]);

  // No talk animation for the direction: standing, and state 4 ends at once.
  world.hero.SetLink(fid::CharacterCurrentOutfit, OutfitWithWalks({0}), true);
  // This outfit has walks but no talk animation, so the talking state is already given up when the
  // call returns.
  hero->StartTalkAnimation({}, -1);
  EXPECT_EQ(hero->GetState(), eStateStanding);
}

// A walk clicked while the character speaks goes on when the line ends
// (the demo's hero stopped half-way to the door and the Use never ran); a
// walk that ended before the line keeps the direction it ended in.
TEST_F(CharacterPlacementTest, TheEndOfALineLeavesAWalkStartedDuringItAlone) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  // Facing 180 at the start means that the walk to the right has to turn him, so a line that
  // restored the old direction would be noticed.
  hero->PlaceOnScene(world.street, TPoint(100, 300), 180);
  TTextSpeaker& speaker = hero->Speaker();
  speaker.StartTalkAnimation({}, -1);
  ASSERT_EQ(hero->GetState(), eStateTalking);
  // IfChanged sends the notification that starts the walk; it takes over from talking although the
  // line has not ended.
  world.hero.SetPoint(fid::CharacterDestination, TPoint(400, 300), ENotifyMode::IfChanged);
  ASSERT_EQ(hero->GetState(), eStateWalking);
  // Twenty frames at 1.6 pixels cover about 32 of the 300 pixels, so the line ends well inside the
  // walk.
  for (int frame = 0; frame < 20; ++frame) {
    UpdateRunningAnimations(16);
    hero->Update(16);
  }
  speaker.StopTalkAnimation();
  EXPECT_EQ(hero->GetState(), eStateWalking);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.walkAnimations[0]);
  int32_t frames = 0;
  // The walk needs fewer than 190 further frames. The limit of 1000 ends the loop if the character
  // never arrives, and the position check then fails.
  while (hero->GetState() == eStateWalking && frames++ < 1000) {
    UpdateRunningAnimations(16);
    hero->Update(16);
  }
  EXPECT_EQ(hero->GetPosition(), TPoint(400, 300));

  // The second walk ends while the next line still runs.
  const int32_t direction = world.hero.GetInt(fid::CharacterDirection);
  speaker.StartTalkAnimation({}, -1);
  world.hero.SetPoint(fid::CharacterDestination, TPoint(400, 360), ENotifyMode::IfChanged);
  frames = 0;
  while (hero->GetState() == eStateWalking && frames++ < 1000) {
    UpdateRunningAnimations(16);
    hero->Update(16);
  }
  EXPECT_EQ(hero->GetPosition(), TPoint(400, 360));
  // The direction is read before the line stops, as the end of the line must not turn him back to
  // where he looked when it began.
  const int32_t walked = world.hero.GetInt(fid::CharacterDirection);
  speaker.StopTalkAnimation();
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), walked) << "he walked from direction " << direction;
}

TEST_F(CharacterPlacementTest, PlacingOnASceneMovesTheCharacterAndLoadsItsWays) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  world.hero.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);
  // A leftover destination far away is stored silently. Placing must overwrite it with the new
  // position, or the character would have somewhere to walk to.
  world.hero.SetPoint(fid::CharacterDestination, TPoint(900, 500), ENotifyMode::Never);
  hero->PlaceOnScene(world.street, TPoint(150, 250), -1);
  EXPECT_EQ(hero->GetPosition(), TPoint(150, 250));
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(150, 250));
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(150, 250));
  EXPECT_EQ(Registry().Get<EWalkPosition>(hero->entity).position, TPoint(150, 250));
  // The draw order is the y coordinate, here 250, so it has to be renewed whenever the character
  // is moved.
  EXPECT_FLOAT_EQ(Registry().Get<EParent>(hero->entity).order, 250.0f);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90);  // -1 keeps it
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[1]);
  EXPECT_FALSE(hero->GetWaySystem().GetTriangles().empty());
  hero->PlaceOnScene(world.street, TPoint(100, 100), 180);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 180);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[2]);
  // Walkable: a walk there goes straight.
  world.hero.SetPoint(fid::CharacterDestination, TPoint(300, 100), ENotifyMode::IfChanged);
  EXPECT_EQ(hero->GetState(), eStateWalking);

  // The character is removed in the middle of a walk, so the running walk animation has to be
  // stopped as well as dropped from the entity.
  hero->RemoveFromScene();
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(Registry().Has<RAnimation>(hero->entity));
  for (const TPelObjRef& walk : world.walkAnimations) EXPECT_FALSE(IsRunningAnimationActive(walk));
}

TEST_F(CharacterPlacementTest, ACommentComesFromTheCommandsGroupItsCommandGroupOrTheDefault) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef set = Create(eCommentSets, u"Comments", world.hero, -1);
  // Makes one entry that ties a text to a command and returns the text, whose id is what the log
  // line will show.
  auto entry = [&](const TPelObjRef& command, const std::u16string& name) {
    TPelObjRef e = Create(eCommentSetEntries, u"", set, fid::CommentSetEntries);
    TPelObjRef text = Create(eTexts, name, world.gameObject, -1);
    e.SetLink(fid::CommentSetEntryCommand, command, false);
    e.SetLink(fid::CommentSetEntryText, text, false);
    return text;
  };
  // An entry with an empty command serves as the default for commands that have neither an entry
  // nor a group with one.
  const TPelObjRef fallback = entry(TPelObjRef(), u"I can't.");
  TPelObjRef group = Create(eButtons, u"Verbs", world.inventory, -1);
  group.SetInt(fid::ButtonType, 5, ENotifyMode::Never);
  TPellucineObjectList members;
  members.Add(world.useButton.Get());
  // The Use button gets no entry of its own. It is a member of this group button, so its comment
  // must be found through the group's entry.
  group.SetLinks(fid::ButtonGroup, members, false);
  const TPelObjRef groupText = entry(group, u"Not with that.");
  const TPelObjRef lookText = entry(world.lookButton, u"Nothing special.");
  // The set is linked with notification after its entries exist, because that is when the
  // character sorts them into groups.
  world.hero.SetLink(fid::CharacterCurrentCommentSet, set, true);
  world.gameObject.SetInt(fid::GameTextAlignment, 2, ENotifyMode::Never);
  ASSERT_EQ(hero->GetCommentGroups().size(), 3u);
  const std::string heroId = Id(world.hero);
  struct TCase {
    TPelObjRef command;
    TPelObjRef text;
  };
  // Look has its own entry, Use is reached through the group, and the scroll button matches
  // neither. Each group holds one text, so the choice is certain.
  for (const TCase& c :
       {TCase{world.lookButton, lookText}, TCase{world.useButton, groupText}, TCase{world.scrollUpButton, fallback}}) {
    seams.log.Clear();
    hero->SayComment(c.command);
    EXPECT_TRUE(seams.log.Contains("shell.ShowSpeechText " + Id(c.text) + " by " + heroId + " align 2 font -1 at 0,0"))
        << c.text.GetName().ToStdString();
  }
}

TEST_F(CharacterPlacementTest, AfterASavegameLoadAWalkGoesOnToItsStoredDestination) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  // What the savegame wrote: walking from (100, 300) to (400, 300), half-way.
  world.hero.SetPoint(fid::CharacterPosition, TPoint(250, 300), ENotifyMode::Never);
  // The fields are written silently, as a load would leave them, so nothing moves until
  // RestoreFromData reads them.
  world.hero.SetPoint(fid::CharacterDestination, TPoint(400, 300), ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterState, eStateWalking, ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterAnimState, eRandomAnim, ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterVisibility, 40, ENotifyMode::Never);
  world.hero.SetInt(fid::CharacterDestVisibility, 40, ENotifyMode::Never);
  hero->RestoreFromData();
  EXPECT_EQ(hero->GetPosition(), TPoint(250, 300));
  EXPECT_EQ(hero->GetState(), eStateWalking);
  // The stored visibility of 40 percent must reach the colour as an alpha of 0.4.
  EXPECT_FLOAT_EQ(Registry().Get<RColor>(hero->entity).a, 0.4f);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eWalkAnim);  // random became standing, then the walk
  int32_t frames = 0;
  while (hero->GetState() == eStateWalking && frames++ < 1000) {
    UpdateRunningAnimations(16);
    hero->Update(16);
  }
  EXPECT_NEAR(frames, 94, 1);  // 150 px at 100 px/s
  EXPECT_EQ(hero->GetPosition(), TPoint(400, 300));
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(400, 300));
}

// A walk enters an area on the frame it steps in; placing the character in
// an area enters it again at once, as the stored list starts empty.
TEST_F(CharacterPlacementTest, WalkingAndPlacingEnterTheActionAreasAtTheNewPosition) {
  // Declared first, the table outlives the character and is in place before the areas are built.
  TProcessWideScope<TSceneActionAreaTable> table;
  TPelObjRef area = Create(eActionAreas, u"Puddle", world.street, fid::SceneActionAreas);
  area.SetPointList(fid::ActionAreaPolygon, TPointList{{400, 350}, {500, 350}, {500, 450}, {400, 450}},
                    ENotifyMode::Never);
  // The areas are built from the scene's data, so the polygon has to be written before this call.
  BuildSceneActionAreas(Game());
  seams.shell.currentScene = world.street;
  std::unique_ptr<THCharacter> hero = MakeHero();
  const std::string entered = "shell.ActionAreaEvent entered " + Id(area) + " " + Id(world.hero);
  seams.log.Clear();
  world.hero.SetPoint(fid::CharacterDestination, TPoint(450, 400), ENotifyMode::IfChanged);
  int32_t x = 0;
  // The loop ends on the event or on the end of the walk, so a missing event fails the assertion
  // below and does not hang.
  while (!seams.log.Contains(entered) && hero->GetState() == eStateWalking) {
    UpdateRunningAnimations(16);
    hero->Update(16);
    x = hero->GetPosition().x;
  }
  ASSERT_TRUE(seams.log.Contains(entered));
  // He walks along y = 400 from x = 320 and meets the left edge at 400. With 1.6 pixels a frame
  // the first position inside lies less than two pixels past it.
  EXPECT_GE(x, 400);
  EXPECT_LT(x, 402);  // 1.6 pixels a frame
  ASSERT_EQ(hero->GetActionAreas().size(), 1u);

  seams.log.Clear();
  // He is already inside the area and is placed inside it again, so a second event shows that the
  // stored list was emptied first.
  hero->PlaceOnScene(world.street, TPoint(420, 400), -1);
  EXPECT_TRUE(seams.log.Contains(entered));
  EXPECT_EQ(hero->GetState(), eStateStanding);
  // The character still lists the area, so it goes before the areas are cleared.
  hero.reset();
  ClearSceneActionAreas();
}

}  // namespace
