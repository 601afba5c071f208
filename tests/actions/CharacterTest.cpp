// The run-time character: its records, the outfit and comment-set changes,
// the field changes, the choice of animation by direction, and making and
// deleting it again and again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "database/RuntimeHelpers.h"
#include "scene/scene/SceneActionArea.h"
#include "tests/actions/CharacterTestSupport.h"

namespace {

using CharacterTest = TCharacterTest;

// Wraps a number as the result that the Lua seam hands back for the direction hook.
TArgVariant IntResult(int32_t value) {
  TArgVariant result;
  result.SetInt(value);
  return result;
}

// Half a turn is added and the result stays in 0 to 359: 359 + 180 = 539, less 360 is 179.
TEST(CharacterDirections, TheOppositeDirectionIsHalfATurnAway) {
  EXPECT_EQ(OppositeDirection(180), 0);
  EXPECT_EQ(OppositeDirection(90), 270);
  EXPECT_EQ(OppositeDirection(0), 180);
  EXPECT_EQ(OppositeDirection(359), 179);
}

// Each case gives the character an outfit with the listed walk directions and asks which index a
// direction picks. The variant number selects among walks that share the picked direction.
TEST_F(CharacterTest, TheDirectionPicksTheNearestAnimationWithTiesAndVariantsAsListed) {
  struct TCase {
    std::vector<int32_t> directions;
    int32_t animIndex;
    int32_t direction;
    int32_t expected;
  };
  // With 0, 90, 180 and 270, the tie at 45 goes to 0 and 46 already goes to 90; 314 is nearer to
  // 270, while 315 wraps to 0. With 0, 0 and 180, variant 1 gives the second walk of direction 0,
  // and variant 2, which does not exist, gives the first. The order of the list counts too: 270,
  // 180, 90, 0 gives index 0 for both 100 and 200. An empty list gives -1.
  const TCase cases[] = {
      {{0, 90, 180, 270}, 0, 44, 0},  {{0, 90, 180, 270}, 0, 45, 0},  {{0, 90, 180, 270}, 0, 46, 1},
      {{0, 90, 180, 270}, 0, 225, 2}, {{0, 90, 180, 270}, 0, 314, 3}, {{0, 90, 180, 270}, 0, 315, 0},
      {{0, 90, 180, 270}, 0, 359, 0}, {{90, 270}, 0, 0, 1},           {{90, 270}, 0, 180, 0},
      {{0, 0, 180}, 1, 10, 1},        {{0, 0, 180}, 1, 270, 1},       {{0, 0, 180}, 1, 350, 1},
      {{0, 0, 180}, 2, 10, 0},        {{0, 180, 180}, 1, 200, 2},     {{0, 180, 180}, 1, 100, 2},
      {{0, 180, 180}, 1, 350, 0},     {{0, 180, 180}, -3, 200, 1},    {{270, 180, 90, 0}, 0, 100, 0},
      {{270, 180, 90, 0}, 0, 200, 0},
      {{}, 0, 90, -1},
  };
  std::unique_ptr<THCharacter> hero = MakeHero();
  for (const TCase& c : cases) {
    // One character serves all the cases. Linking the outfit with notification makes it read the
    // new lists, while the variant can be written silently because it is read when the index is
    // asked for.
    world.hero.SetLink(fid::CharacterCurrentOutfit, OutfitWithWalks(c.directions), true);
    world.hero.SetInt(fid::CharacterAnimIndex, c.animIndex, ENotifyMode::Never);
    // The list must hold the directions in the order given, otherwise the expected index would
    // refer to another walk.
    ASSERT_EQ(hero->GetWalkDirections(), c.directions);
    EXPECT_EQ(hero->GetDirectionAnimIndex(c.direction, eWalkAnim), c.expected)
        << "direction " << c.direction << ", variant " << c.animIndex << ", " << c.directions.size() << " walks";
  }
}

TEST_F(CharacterTest, TheStandingAnimationOfTheDirectionIsShownAndFollowsATurn) {
  // The direction is set before the character is made, so the first animation chosen must already
  // be the one for 180 degrees.
  world.hero.SetInt(fid::CharacterDirection, 180, ENotifyMode::Never);
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[2]);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eStandingAnim);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterState), eStateStanding);
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eStandingAnim});
  // The entity draws through this record, so it has to name the very animation the character
  // holds.
  ASSERT_TRUE(Registry().Has<RAnimation>(hero->entity));
  EXPECT_EQ(Registry().Get<RAnimation>(hero->entity).animation, hero->GetCurrentAnimation());
  EXPECT_TRUE(Registry().Has<ERenderable>(hero->entity));
  // The animation takes over the character's position in the world data, which is (320, 400).
  EXPECT_EQ(*world.standingAnimations[2].GetPoint(fid::AnimationPosition), TPoint(320, 400));

  // A notified change of direction swaps the animation at once, without an update in between.
  world.hero.SetInt(fid::CharacterDirection, 90, ENotifyMode::IfChanged);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[1]);
  EXPECT_EQ(hero->GetRenderDirection(), 90);
  // The replaced animation must also leave the running ones, or it would go on playing with nobody
  // showing it.
  EXPECT_FALSE(IsRunningAnimationActive(world.standingAnimations[2]));
}

TEST_F(CharacterTest, AHookChoosesTheAnimationUnlessItAnswersMinusOne) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  SetCharacterDirectionHookName(u"ChooseDirection");
  seams.lua.hookAnswer = true;
  // The hook is called and answers -1, which hands the choice back to the normal rule: 100 degrees
  // is nearest to 90, index 1.
  seams.lua.hookResults = {IntResult(-1)};
  seams.log.Clear();
  EXPECT_EQ(hero->GetDirectionAnimIndex(100, eStandingAnim), 1);
  EXPECT_TRUE(seams.log.Contains("hook CharacterDirectionHook"));
  // The hook's function is called by the name set above and is given three arguments.
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunction ChooseDirection 3"));

  seams.lua.hookAnswer = false;  // a failed call falls back too
  // The result 3 would be a usable index, so getting 1 shows that the result of a failed call is
  // not looked at.
  seams.lua.hookResults = {IntResult(3)};
  EXPECT_EQ(hero->GetDirectionAnimIndex(100, eStandingAnim), 1);

  // An index beyond the list plays nothing: a turn keeps what is shown, a
  // new character shows nothing.
  seams.lua.hookAnswer = true;
  seams.lua.hookResults = {IntResult(7)};
  // The hook's number is returned as it is. Whether the list has such an entry is decided later,
  // when the animation is to be played.
  EXPECT_EQ(hero->GetDirectionAnimIndex(100, eStandingAnim), 7);
  TGAnimation* shown = hero->GetCurrentAnimation();
  world.hero.SetInt(fid::CharacterDirection, 270, ENotifyMode::IfChanged);
  EXPECT_EQ(hero->GetCurrentAnimation(), shown);
  // The chosen index is stored even though nothing could be played for it, so it may lie outside
  // the list.
  EXPECT_EQ(hero->GetDirectionIndex(), 7);
  // The old character and the running animations are cleared first, so that whatever the next
  // character shows would be its own. The hook still answers 7 while that one is made.
  hero.reset();
  ClearRunningAnimations();
  std::unique_ptr<THCharacter> other = MakeHero();
  EXPECT_EQ(other->GetCurrentAnimation(), nullptr);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eNoAnim);
  EXPECT_FALSE(Registry().Has<RAnimation>(other->entity));
  for (const TPelObjRef& standing : world.standingAnimations) EXPECT_FALSE(IsRunningAnimationActive(standing));
}

TEST_F(CharacterTest, AnOutfitWithoutAnimationsShowsNothing) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  // An outfit without any animation stops what was shown, and the index is -1 for lack of entries
  // to choose from.
  world.hero.SetLink(fid::CharacterCurrentOutfit, OutfitWithWalks({}), true);
  EXPECT_EQ(hero->GetDirectionAnimIndex(0, eStandingAnim), -1);
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(hero->GetStandingAnimations().IsEmpty());
  EXPECT_EQ(GetRunningAnimationCount(), 0);
}

TEST_F(CharacterTest, WritingTheCurrentOutfitAgainChangesNothing) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TGAnimation* shown = hero->GetCurrentAnimation();
  ASSERT_NE(shown, nullptr);
  // A refresh would choose the standing animation of 90 degrees.
  world.hero.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);
  // The direction and this loop count are changed silently as markers. Choosing again would show
  // another animation, and reading the lists again would overwrite the 5.
  world.standingAnimations[0].SetInt(fid::AnimationNumberOfLoops, 5, ENotifyMode::Never);
  const int32_t running = GetRunningAnimationCount();
  // The notification arrives while the linked outfit is the one already in use, and the character
  // has to notice that by itself.
  world.hero.NotifyFieldChanged(fid::CharacterCurrentOutfit, nullptr);
  EXPECT_EQ(hero->GetCurrentAnimation(), shown);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[0]);
  EXPECT_EQ(GetRunningAnimationCount(), running);
  EXPECT_EQ(world.standingAnimations[0].GetInt(fid::AnimationNumberOfLoops), 5);  // lists not read again

  // Another outfit is taken in full.
  TPelObjRef other = OutfitWithWalks({0});
  // This outfit has a single walk and no standing animation, so taking it over leaves nothing to
  // show.
  world.hero.SetLink(fid::CharacterCurrentOutfit, other, true);
  EXPECT_TRUE(hero->GetCurrentOutfit() == other);
  EXPECT_TRUE(hero->GetStandingAnimations().IsEmpty());
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  // The old outfit is no longer listened to.
  seams.log.Clear();
  world.outfit.SetInt(fid::OutfitCharacterSpeed, 77, ENotifyMode::IfChanged);
  // Going back to the first outfit is a real change, so now the choice is made afresh and the 90
  // degrees written silently above take effect.
  world.hero.SetLink(fid::CharacterCurrentOutfit, world.outfit, true);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[1]);
}

TEST_F(CharacterTest, TheOutfitsListsKeepTheirOrderAndTheLaterFullTurnWins) {
  // The walks are listed in falling order on purpose, so a character that sorted its list would
  // fail the first check.
  TPelObjRef outfit = OutfitWithWalks({270, 180, 90, 0});
  TPelObjRef firstFull = AddAnimation(outfit, fid::OutfitTurnAnimations, 0, u"full A");
  TPelObjRef quarter = AddAnimation(outfit, fid::OutfitTurnAnimations, 0, u"quarter");
  // A turn leads from its direction to its end direction. This one goes from 0 to 90; the other
  // two end where they start, which makes them full turns.
  quarter.SetInt(fid::AnimationEndDirection, 90, ENotifyMode::Never);
  TPelObjRef secondFull = AddAnimation(outfit, fid::OutfitTurnAnimations, 90, u"full B");
  firstFull.SetInt(fid::AnimationEndDirection, 0, ENotifyMode::Never);
  secondFull.SetInt(fid::AnimationEndDirection, 90, ENotifyMode::Never);
  std::unique_ptr<THCharacter> hero = MakeHero();
  // Linking the outfit makes the character read its lists, and that also writes loop counts and
  // the move flag into the animations.
  world.hero.SetLink(fid::CharacterCurrentOutfit, outfit, true);

  EXPECT_EQ(hero->GetWalkDirections(), (std::vector<int32_t>{270, 180, 90, 0}));
  // Two full turns are listed and there is room for one, so the later one replaces the first.
  EXPECT_TRUE(hero->GetFullTurnAnimation() == secondFull);
  // Full turns are kept out of the pairs. The pairs and the turn animations both hold just the
  // quarter turn, at the same index.
  ASSERT_EQ(hero->GetTurnPairs().size(), 1u);
  EXPECT_EQ(hero->GetTurnPairs()[0].start, 0);
  EXPECT_EQ(hero->GetTurnPairs()[0].end, 90);
  ASSERT_EQ(hero->GetTurnAnimations().Size(), 1u);
  EXPECT_TRUE(quarter.IsSameAs(hero->GetTurnAnimations().At(0)));
  // The first full turn gets its two loops as well, although it is not the one that is kept; an
  // ordinary turn plays once.
  EXPECT_EQ(firstFull.GetInt(fid::AnimationNumberOfLoops), 2);
  EXPECT_EQ(secondFull.GetInt(fid::AnimationNumberOfLoops), 2);
  EXPECT_EQ(quarter.GetInt(fid::AnimationNumberOfLoops), 1);
  TPellucineObjectList walks;
  outfit.GetLinks(fid::OutfitWalkAnimations, true, walks);
  // Walks are marked as moving and get a loop count of 0, in contrast to the counted turns.
  for (TPellucineObject* walk : walks) {
    EXPECT_TRUE(walk->GetBool(fid::AnimationMove));
    EXPECT_EQ(walk->GetInt(fid::AnimationNumberOfLoops), 0);
  }
}

TEST_F(CharacterTest, TintAndVisibilityGiveTheColourTheRenderPassDraws) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  RColor& color = Registry().Get<RColor>(hero->entity);
  // An unusual alpha is set first, to show that a tint changes the three colours and leaves the
  // transparency alone.
  color.a = 0.25f;
  // The lowest byte of the tint is red: 0x0000FF gives full red, not blue.
  world.hero.SetInt(fid::CharacterTint, 0x0000FF, ENotifyMode::IfChanged);
  EXPECT_FLOAT_EQ(color.r, 1.0f);
  EXPECT_FLOAT_EQ(color.g, 0.0f);
  EXPECT_FLOAT_EQ(color.b, 0.0f);
  EXPECT_FLOAT_EQ(color.a, 0.25f);
  world.hero.SetInt(fid::CharacterTint, 0x336699, ENotifyMode::IfChanged);
  // For 0x336699 red is 0x99, which is 153 / 255 = 0.6, green is 0x66 and blue is 0x33.
  EXPECT_FLOAT_EQ(color.r, 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(color.g, 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(color.b, 0x33 / 255.0f);

  struct TCase {
    int32_t visibility;
    float alpha;
  };
  // Visibility is a percentage held between 0 and 100 before it becomes alpha: 150 gives 1, -20
  // gives 0 and 40 gives 0.4.
  for (const TCase c : {TCase{150, 1.0f}, TCase{-20, 0.0f}, TCase{40, 0.4f}}) {
    world.hero.SetInt(fid::CharacterVisibility, c.visibility, ENotifyMode::Always);
    EXPECT_FLOAT_EQ(Registry().Get<RColor>(hero->entity).a, c.alpha) << c.visibility;
  }
  // The entity also records which field its alpha comes from.
  EXPECT_EQ(Registry().Get<RAlphaField>(hero->entity).fieldId, fid::CharacterVisibility);
}

// A write to the scene field is taken as a request. The character puts the old scene back and asks
// the shell to move it, so the field still names the street after every write here.
TEST_F(CharacterTest, WritingTheSceneFieldLeavesItUntilTheSceneControlMovesTheCharacter) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  const std::string street = std::to_string(world.street.GetIdLink().objectId);
  const std::string menu = std::to_string(world.menu.GetIdLink().objectId);
  const std::string id = std::to_string(world.hero.GetIdLink().objectId);
  // The silent direction of 90 turns up again as the last number of the scene change at the end.
  world.hero.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);

  // Not the current character: the running scene moves it.
  seams.log.Clear();
  world.hero.SetLink(fid::CharacterScene, world.menu, true);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterScene) == world.street);
  EXPECT_TRUE(seams.log.Contains("shell.MoveCharacterToScene " + menu + " " + id + " 320,400"));

  // An empty scene puts the old one back and places the character again.
  seams.log.Clear();
  // With no scene to go to, the request names the street he is already on and his present
  // position.
  world.hero.SetLink(fid::CharacterScene, TPelObjRef(), true);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterScene) == world.street);
  EXPECT_TRUE(seams.log.Contains("shell.MoveCharacterToScene " + street + " " + id + " 320,400"));

  // The current character goes with the scene control, to the new scene's
  // first object.
  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  // The bench is the menu scene's first object. Its position, not the character's own, must be
  // where he arrives.
  TPelObjRef bench = Create(eObjects, u"Bench", world.menu, fid::SceneObjects);
  bench.SetPoint(fid::ObjectPosition, TPoint(50, 60), ENotifyMode::Never);
  seams.log.Clear();
  world.hero.SetLink(fid::CharacterScene, world.menu, true);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterScene) == world.street);
  // The whole log is compared, so for the current character the scene change has to be the one
  // call made, without a separate move.
  EXPECT_EQ(seams.log.Calls(), std::vector<std::string>{"shell.ChangeSceneWithCharacter " + menu + " " + id +
                                                        " 50,60 90"});
}

TEST_F(CharacterTest, InterfacesOfACharacterThatIsNotCurrentAreRebuiltWithoutLayout) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  const std::string inventory = std::to_string(world.inventory.GetIdLink().objectId);
  seams.log.Clear();
  // The notification is sent without changing the field, which is enough to have the interfaces
  // looked up again.
  world.hero.NotifyFieldChanged(fid::CharacterInterfaces, nullptr);
  // Comparing the whole log shows that the displayed interfaces are neither refreshed nor laid out
  // for a character that is not the current one.
  EXPECT_EQ(seams.log.Calls(), std::vector<std::string>{"shell.FindLoadedInterface " + inventory});

  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  // The active command is set silently beforehand, to see that the rebuilding does not lose it.
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.lookButton, false);
  seams.log.Clear();
  world.hero.NotifyFieldChanged(fid::CharacterInterfaces, nullptr);
  // The order counts here: the loaded interface is found first, then the display is refreshed, and
  // the layout comes last.
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"shell.FindLoadedInterface " + inventory,
                                                         "shell.RefreshDisplayedInterfaces",
                                                         "shell.LayoutInterfaces"}));
  EXPECT_TRUE(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand) == world.lookButton);
}

TEST_F(CharacterTest, CommentsAreGroupedByTheirCommand) {
  TPelObjRef set = Create(eCommentSets, u"Comments", world.hero, fid::CharacterCommentSets);
  // Makes an entry for the command and returns its text, so the groups can be compared with the
  // texts in the order they were added.
  auto entry = [&](const TPelObjRef& command) {
    TPelObjRef e = Create(eCommentSetEntries, u"", set, fid::CommentSetEntries);
    TPelObjRef text = Create(eTexts, u"", TPelObjRef(), -1);
    e.SetLink(fid::CommentSetEntryCommand, command, false);
    e.SetLink(fid::CommentSetEntryText, text, false);
    return text;
  };
  // The two entries for Look stand apart, with others between them, so grouping has to go by
  // command and not by neighbouring entries.
  const TPelObjRef look1 = entry(world.lookButton);
  const TPelObjRef plain = entry(TPelObjRef());
  const TPelObjRef use = entry(world.useButton);
  const TPelObjRef look2 = entry(world.lookButton);
  std::unique_ptr<THCharacter> hero = MakeHero();
  world.hero.SetLink(fid::CharacterCurrentCommentSet, set, true);

  const std::vector<CommentGroup>& groups = hero->GetCommentGroups();
  // Four entries become three groups. The group without a command comes first although its entry
  // was second; the others follow in the order in which their commands first appeared.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[0].command.IsEmpty());
  ASSERT_EQ(groups[0].texts.Size(), 1u);
  EXPECT_TRUE(plain.IsSameAs(groups[0].texts.At(0)));
  EXPECT_TRUE(groups[1].command == world.lookButton);
  ASSERT_EQ(groups[1].texts.Size(), 2u);
  // Inside a group the texts keep the order of their entries.
  EXPECT_TRUE(look1.IsSameAs(groups[1].texts.At(0)));
  EXPECT_TRUE(look2.IsSameAs(groups[1].texts.At(1)));
  EXPECT_TRUE(groups[2].command == world.useButton);
  EXPECT_TRUE(use.IsSameAs(groups[2].texts.At(0)));

  world.hero.SetLink(fid::CharacterCurrentCommentSet, TPelObjRef(), true);
  // Without a comment set the group for no command remains, but empty, so code that reads the
  // first group still finds one.
  ASSERT_EQ(hero->GetCommentGroups().size(), 1u);
  EXPECT_TRUE(hero->GetCommentGroups()[0].texts.IsEmpty());
}

TEST_F(CharacterTest, AnEndedAnimationIsForgottenAndTheNextRefreshStandsAgain) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TGAnimation* shown = hero->GetCurrentAnimation();
  ASSERT_NE(shown, nullptr);
  // The end is reported by hand, as a running animation would do it, so the test need not play one
  // to its end.
  AnimationStoppedEvent ended{shown};
  Registry().Dispatch(hero->entity, ended);
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(Registry().Has<RAnimation>(hero->entity));
  // The data field must follow as well, or it would still name a kind that no longer plays.
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eNoAnim);
  // One update is enough: finding nothing shown, the character chooses its standing animation
  // again.
  hero->Update(16);
  EXPECT_TRUE(hero->GetCurrentAnimationObject() == world.standingAnimations[0]);
}

TEST_F(CharacterTest, OffTheShownSceneOnlyACharacterAnimationPlays) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
  // The game's current scene changes silently, so the character has to notice it in its next
  // update.
  world.gameObject.SetLink(fid::GameCurrentScene, world.menu, false);
  hero->Update(16);
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(Registry().Has<RAnimation>(hero->entity));
  // A walk is refused here and gives null, so callers must be ready for no animation.
  EXPECT_EQ(hero->PlayAnimation(world.walkAnimations[0], eWalkAnim, false, -1), nullptr);
  TGAnimation* wave = hero->PlayAnimation(world.walkAnimations[1], eCharacterAnim, false, -1);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(hero->GetCurrentAnimation(), wave);
  // An animation of this kind counts as a character animation, but it does not make the character
  // busy.
  EXPECT_TRUE(hero->IsInCharacterAnimation());
  EXPECT_FALSE(hero->IsBusy());
}

TEST_F(CharacterTest, OverAnAnimationWithoutSkeletonEveryKindStopsIt) {
  // A new character is made for each kind, because the stop leaves the last one with nothing
  // shown.
  for (int32_t kind : {eNoAnim, eWalkAnim, eTalkAnim, eStandingAnim, eRandomAnim}) {
    std::unique_ptr<THCharacter> hero = MakeHero();
    ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
    hero->StopCharacterAnimation(kind);
    EXPECT_EQ(hero->GetCurrentAnimation(), nullptr) << kind;
    EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eNoAnim) << kind;
    // The animation itself must have stopped, beyond being let go by the character.
    EXPECT_FALSE(IsRunningAnimationActive(world.standingAnimations[0])) << kind;
  }
}

// One notified write of the position has to reach the character, its walk record, its draw order
// and its destination.
TEST_F(CharacterTest, ThePositionFieldMovesTheEntityAndScrolls) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  seams.log.Clear();
  world.hero.SetPoint(fid::CharacterPosition, TPoint(100, 250), ENotifyMode::IfChanged);
  EXPECT_EQ(hero->GetPosition(), TPoint(100, 250));
  EXPECT_EQ(Registry().Get<EWalkPosition>(hero->entity).position, TPoint(100, 250));
  // The draw order follows y, so it becomes 250 along with the new position.
  EXPECT_FLOAT_EQ(Registry().Get<EParent>(hero->entity).order, 250.0f);
  // The destination moves along with the position; otherwise the character would have a way to go
  // from its new place.
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(100, 250));
  EXPECT_TRUE(seams.log.Contains("shell.ScrollToCharacter " + std::to_string(world.hero.GetIdLink().objectId)));
  // The size is written silently, so the following update is what carries it, together with the
  // position, to the animation being shown.
  world.hero.SetFloat(fid::CharacterSize, 50.0f, ENotifyMode::Never);
  hero->Update(16);
  const TPelObjRef active = hero->GetCurrentAnimation()->GetActiveObject();
  EXPECT_EQ(*active.GetPoint(fid::AnimationCurrentPosition), TPoint(100, 250));
  EXPECT_FLOAT_EQ(active.GetFloat(fid::AnimationSize), 50.0f);
}

TEST_F(CharacterTest, AnInactiveCharacterHidesItsAnimationAndLosesEActive) {
  // The flag is set before the character is made, which has to give the entity its EActive mark
  // from the start.
  world.hero.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
  std::unique_ptr<THCharacter> hero = MakeHero();
  EXPECT_TRUE(Registry().Has<EActive>(hero->entity));
  world.hero.SetBool(fid::CharacterActive, false, ENotifyMode::IfChanged);
  EXPECT_FALSE(Registry().Has<EActive>(hero->entity));
  // Turning the character off stops the animation at once, with no update needed.
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(Registry().Has<RAnimation>(hero->entity));
  world.hero.SetBool(fid::CharacterActive, true, ENotifyMode::IfChanged);
  EXPECT_TRUE(Registry().Has<EActive>(hero->entity));
}

// A game reload deletes every character and makes it again: nothing of an
// old character is left in the registry or in the animations it showed.
TEST_F(CharacterTest, MadeAndDeletedAHundredTimesLeavesNoEntityBehind) {
  TActionRuntimeService service(Game());
  // One character is made and deleted before anything is counted, so what the first creation sets
  // up is not mistaken for a leftover of the rounds.
  std::unique_ptr<TShellCharacter> first = service.CreateCharacter(world.hero, world.street);
  ASSERT_NE(first, nullptr);
  first.reset();
  // The next id and the number of parents are the marks to compare with at the end. If the next id
  // is unchanged after a hundred rounds, the entity ids were given back and used again.
  const TEntity nextId = Registry().GetNextId();
  const uint32_t parents = Registry().GetPool<EParent>().Count();
  for (int32_t round = 0; round < 100; ++round) {
    std::unique_ptr<TShellCharacter> hero = service.CreateCharacter(world.hero, world.street);
    ASSERT_NE(hero, nullptr);
    // The entity id is copied while the character lives, as it is needed for the checks after the
    // deletion.
    const auto entity = static_cast<TEntity>(hero->GetEntity());
    TGAnimation* shown = static_cast<TGCharacter*>(hero.get())->GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    // The direction runs through 0, 90, 180 and 270, so characters are deleted with different
    // animations shown and after a change from one to another.
    world.hero.SetInt(fid::CharacterDirection, (round * 90) % 360, ENotifyMode::IfChanged);
    hero->Update(16);
    UpdateRunningAnimations(16);
    hero.reset();
    EXPECT_FALSE(Registry().Has<TGCharacter*>(entity));
    EXPECT_FALSE(Registry().Has<TSceneCharacter*>(entity));
    // The animations no longer name the deleted entity as an owner.
    for (const TRunningAnimationList::TEntry& e : RunningAnimationList().entries)
      for (uint32_t owner : e.animation->GetOwners()) EXPECT_NE(owner, entity);
    // Five seconds pass for the animations that are still listed, now that their owner is gone,
    // before the next character is made.
    UpdateRunningAnimations(5000);
  }
  EXPECT_EQ(Registry().GetNextId(), nextId);
  EXPECT_EQ(Registry().GetPool<EParent>().Count(), parents);
  // No character and no way system may be left in the pools, whichever entity they belonged to.
  EXPECT_EQ(Registry().GetPool<TGCharacter*>().Count(), 0u);
  EXPECT_EQ(Registry().GetPool<TGWaySystem*>().Count(), 0u);
}

// The game control deletes the running animations before its characters:
// each deleted animation tells its owners it ended, so the character holds
// none of them when it goes.
TEST_F(CharacterTest, ACharacterDeletedAfterTheRunningAnimationsTouchesNoneOfThem) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_NE(hero->GetCurrentAnimation(), nullptr);
  // The id is kept, as it cannot be read from the character once that is deleted.
  const TEntity entity = hero->entity;
  // The list is cleared while the character lives, and the pointer it held must be null right
  // afterwards.
  ClearRunningAnimations();
  EXPECT_EQ(hero->GetCurrentAnimation(), nullptr);
  hero.reset();
  EXPECT_FALSE(Registry().Has<TGCharacter*>(entity));
  EXPECT_FALSE(Registry().Has<RAnimation>(entity));
}

TEST_F(CharacterTest, FieldsOfTheOutfitAndTheGameFollowTheCharacter) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  // A new outfit speed empties the walk steps of the outfit's walks.
  world.walkAnimations[1].SetFloatList(fid::AnimationWalkSteps, TFloatList{3.0f, 4.0f}, ENotifyMode::Never);
  // The stored steps belong to the old speed, so a new speed has to throw them away. The list then
  // reads back with a count of 0.
  world.outfit.SetInt(fid::OutfitCharacterSpeed, 123, ENotifyMode::IfChanged);
  TFloatList steps;
  EXPECT_EQ(world.walkAnimations[1].GetFloatList(fid::AnimationWalkSteps, steps), 0);

  // The character's command becomes the game's.
  world.hero.SetLink(fid::CharacterActiveCommand, world.useButton, true);
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameActiveCommand) == world.useButton);

  // A destination object: its position and offset become the destination.
  world.door.SetPoint(fid::ObjectOffset, TPoint(5, -10), ENotifyMode::Never);
  // The object is linked with notification, and the character works out where to go from the
  // object's data.
  world.hero.SetLink(fid::CharacterDestinationObject, world.door, true);
  // The offset is added to the door's position: (600, 380) plus (5, -10) is (605, 370). The link
  // to the door stays, so the target object is still known.
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(605, 370));
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterDestinationObject) == world.door);

  // Standing stops the walk: the destination is the position again, the
  // destination object forgotten.
  world.hero.SetInt(fid::CharacterState, eStateStanding, ENotifyMode::Always);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(320, 400));
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterDestinationObject).IsEmpty());
}

TEST_F(CharacterTest, AFollowerOnTheSameSceneHeadsForTheOneItFollows) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef friendly = Create(eCharacters, u"Friend", world.gameObject, fid::GameCharacterLinks);
  friendly.SetPoint(fid::CharacterPosition, TPoint(500, 410), ENotifyMode::Never);
  // An action character is set silently first, as starting to follow somebody has to clear it in
  // either case.
  world.hero.SetLink(fid::CharacterActionCharacter, friendly, false);

  // On another scene: nothing but the action character forgotten.
  friendly.SetLink(fid::CharacterScene, world.menu, false);
  world.hero.SetLink(fid::CharacterFollowCharacter, friendly, true);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterActionCharacter).IsEmpty());
  EXPECT_NE(*world.hero.GetPoint(fid::CharacterDestination), TPoint(500, 410));

  // The link is cleared silently, so that following the same friend again is a new change and the
  // clearing itself causes nothing.
  world.hero.ClearLink(fid::CharacterFollowCharacter, false);
  friendly.SetLink(fid::CharacterScene, world.street, false);
  world.hero.SetLink(fid::CharacterFollowCharacter, friendly, true);
  // On the same scene the destination becomes the friend's own position.
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterDestination), TPoint(500, 410));
}

TEST_F(CharacterTest, ItemsGoToAnotherCharacter) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TPelObjRef other = Create(eCharacters, u"Other", world.gameObject, fid::GameCharacterLinks);
  const TPelObjRef key = world.items[0];
  const TPelObjRef coin = world.items[1];
  AddCharacterItem(world.hero, key, false);
  AddCharacterItem(world.hero, coin, false);
  // An empty receiver or an empty item is refused with false, before anything changes hands.
  EXPECT_FALSE(hero->GiveItemTo(TPelObjRef(), key));
  EXPECT_FALSE(hero->GiveItemTo(other, TPelObjRef()));
  EXPECT_TRUE(hero->GiveItemTo(other, key));
  EXPECT_FALSE(HasCharacterItem(world.hero, key));
  EXPECT_TRUE(HasCharacterItem(other, key));
  // With nobody to give to, the items have to stay where they are and not vanish.
  hero->GiveAllItemsTo(TPelObjRef());
  EXPECT_TRUE(HasCharacterItem(world.hero, coin));
  hero->GiveAllItemsTo(other);
  EXPECT_EQ(world.hero.GetListCount(fid::CharacterItems), 0);
  EXPECT_TRUE(HasCharacterItem(other, coin));
  // The key given singly and the coin given with the rest both arrived, so handing over everything
  // adds to what the receiver already had.
  EXPECT_EQ(other.GetListCount(fid::CharacterItems), 2);
}

TEST_F(CharacterTest, TheIdleThresholdLiesBetweenTheOutfitsTimes) {
  struct TCase {
    int32_t min;
    int32_t max;
    int32_t low;
    int32_t high;
  };
  // The upper end is left out, as in 2000 to 2999. For 4000 and 3000 the range runs upward from
  // the minimum by the difference: 4000 to 4999.
  for (const TCase c : {TCase{0, 0, 10000, 29999}, TCase{5000, 5000, 5000, 5000}, TCase{2000, 3000, 2000, 2999},
                        TCase{4000, 3000, 4000, 4999}}) {
    world.outfit.SetInt(fid::OutfitRandomMinTime, c.min, ENotifyMode::Never);
    world.outfit.SetInt(fid::OutfitRandomMaxTime, c.max, ENotifyMode::Never);
    // A new character is made for each case after the bounds are written, and ApplyCharacterData
    // must run before its timer is used.
    TStateCharacter hero(world.hero, world.street);
    hero.ApplyCharacterData();
    for (int32_t round = 0; round < 50; ++round) {
      hero.ResetRandomAnimationTimer();
      EXPECT_GE(hero.IdleThreshold(), c.low) << c.min << ".." << c.max;
      EXPECT_LE(hero.IdleThreshold(), c.high) << c.min << ".." << c.max;
    }
  }
}

TEST_F(CharacterTest, TheSpeechSoundsPositionStepsTheTalkAnimationThroughItsKeys) {
  // Six frames are enough for the highest frame that the keys ask for.
  for (TPelObjRef& talk : world.talkAnimations) GiveFrames(talk, 6);
  TStateCharacter hero(world.hero, world.street);
  hero.ApplyCharacterData();
  // The keys carry seconds while the sound position is in milliseconds, so the second key applies
  // from 500 on.
  hero.Talk({{0.0f, 2}, {0.5f, 4}, {1.0f, 1}}, 7);
  seams.sound.soundPosition = 200;
  hero.RefreshAnimation();
  ASSERT_TRUE(hero.GetCurrentAnimationObject() == world.talkAnimations[0]);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eTalkAnim);
  const TPelObjRef active = hero.GetCurrentAnimation()->GetActiveObject();
  // At 200 ms the first key holds, with the value 2. The first and last frame fields count from 1
  // and become 3, while the sprite index counts from 0 and is 2. Setting both fields alike holds
  // the animation on that frame.
  EXPECT_EQ(active.GetInt(fid::AnimationFirstFrame), 3);
  EXPECT_EQ(active.GetInt(fid::AnimationLastFrame), 3);
  EXPECT_EQ(hero.GetCurrentAnimation()->GetCurrentSpriteIndex(), 2);

  seams.sound.soundPosition = 600;
  hero.RefreshAnimation();
  // At 600 ms the key of 0.5 seconds has been reached; its value 4 gives frame 5 and sprite 4.
  EXPECT_EQ(active.GetInt(fid::AnimationFirstFrame), 5);
  EXPECT_EQ(hero.GetCurrentAnimation()->GetCurrentSpriteIndex(), 4);
  seams.sound.soundPosition = 5000;  // one key a refresh, up to the last
  hero.RefreshAnimation();
  // The first of these refreshes moves to the last key, value 1, and the second must stay there
  // although the sound is far beyond it. That leaves frame 2.
  hero.RefreshAnimation();
  EXPECT_EQ(active.GetInt(fid::AnimationFirstFrame), 2);

  // Leaving the talk forgets the keys.
  hero.SetState(eStateStanding);
  hero.RefreshAnimation();
  EXPECT_TRUE(hero.LipSync().empty());
  EXPECT_TRUE(hero.GetCurrentAnimationObject() == world.standingAnimations[0]);
}

TEST_F(CharacterTest, ATalkWithoutATalkAnimationForItsDirectionStandsAgain) {
  // The talk animations are taken away before the character is made, so its lists are read without
  // them.
  world.outfit.SetLinks(fid::OutfitTalkAnimations, TPellucineObjectList(), false);
  TStateCharacter hero(world.hero, world.street);
  hero.ApplyCharacterData();
  TGAnimation* standing = hero.GetCurrentAnimation();
  hero.Talk({}, -1);
  hero.RefreshAnimation();
  EXPECT_EQ(hero.GetState(), eStateStanding);
  // The same animation as before has to be shown, not a newly started one.
  EXPECT_EQ(hero.GetCurrentAnimation(), standing);
}

// Moving into an area of the scene enters it, moving out leaves it: the game
// control hears both, and the area's actions for that event start.
TEST_F(CharacterTest, MovingInAndOutOfAnActionAreaStartsItsActions) {
  TProcessWideScope<TSceneActionAreaTable> table;
  TPelObjRef area = Create(eActionAreas, u"Puddle", world.street, fid::SceneActionAreas);
  area.SetPointList(fid::ActionAreaPolygon, TPointList{{100, 200}, {200, 200}, {200, 300}, {100, 300}},
                    ENotifyMode::Never);
  // Makes an action that runs on the given kind of event and ties it to the area for one
  // character. An empty character does not limit it to a particular one.
  auto areaAction = [&](int32_t executionType, const TPelObjRef& who) {
    TPelObjRef action = MakeAction(u"Area action", {});
    action.SetInt(fid::ActionExecutionType, executionType, ENotifyMode::Never);
    TPelObjRef entry = Create(eAreaActions, u"", area, fid::ActionAreaActions);
    entry.SetLink(fid::AreaActionAction, action, false);
    entry.SetLink(fid::AreaActionCharacter, who, false);
    return action;
  };
  // Type 29 starts on entering and 30 on leaving. One action is for the hero, one for no
  // particular character and one for somebody else, who must not set it off by the hero's move.
  const TPelObjRef entered = areaAction(29, world.hero);
  const TPelObjRef left = areaAction(30, TPelObjRef());
  TPelObjRef other = Create(eCharacters, u"Other", world.gameObject, fid::GameCharacterLinks);
  const TPelObjRef notMine = areaAction(29, other);
  // The area table is built from the data, so the polygon and the entries have to exist by now.
  BuildSceneActionAreas(Game());
  seams.shell.currentScene = world.street;  // the scene shown
  std::unique_ptr<THCharacter> hero = MakeHero();
  const std::string ids = std::to_string(area.GetIdLink().objectId) + " " + std::to_string(world.hero.GetIdLink().objectId);

  seams.log.Clear();
  // The point (150, 250) is inside the square from (100, 200) to (200, 300), while the hero
  // started outside at (320, 400).
  world.hero.SetPoint(fid::CharacterPosition, TPoint(150, 250), ENotifyMode::IfChanged);
  EXPECT_TRUE(seams.log.Contains("shell.ActionAreaEvent entered " + ids));
  ASSERT_EQ(hero->GetActionAreas().size(), 1u);
  EXPECT_TRUE(IsActionRunning(entered));
  EXPECT_FALSE(IsActionRunning(left));
  EXPECT_FALSE(IsActionRunning(notMine));

  seams.log.Clear();
  // This step stays inside the square. The character remembers the areas it is in, so it must not
  // enter a second time.
  world.hero.SetPoint(fid::CharacterPosition, TPoint(160, 260), ENotifyMode::IfChanged);
  EXPECT_FALSE(seams.log.Contains("shell.ActionAreaEvent entered " + ids));
  // Back at the starting point he is outside again, which reports the leaving and takes the area
  // off his list.
  world.hero.SetPoint(fid::CharacterPosition, TPoint(320, 400), ENotifyMode::IfChanged);
  EXPECT_TRUE(seams.log.Contains("shell.ActionAreaEvent left " + ids));
  EXPECT_TRUE(hero->GetActionAreas().empty());
  EXPECT_TRUE(IsActionRunning(left));
  // The character is deleted first, then the areas it was checked against.
  hero.reset();
  ClearSceneActionAreas();
}

}  // namespace
