// The project-data upgrade as a whole: the refusal of old data, what every
// load runs, the first-character check and the closing volume-bus check.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/internal/UpgradeSteps.h"

namespace upgrade_test {
namespace {


// Collects the names of the buses directly below the game, in the order of the links; buses nested
// below another bus are not seen. It also checks that each one has type 1, so a test that puts its
// own bus there has to set this type. The check is an EXPECT, so a wrong type is reported and the
// list is still completed.
std::vector<std::u16string> BusNamesUnderGame(TOldGame& g) {
  std::vector<std::u16string> names;
  for (TObj* bus : GetLinks(g.Game(), fid::GameAudioMixLinks, false)) {
    EXPECT_EQ(bus->GetInt(fid::AudioBusType), 1);
    names.push_back(NameOf(bus));
  }
  return names;
}

// Version 98 is one below the limit. The refusal must come before anything is changed, so the data
// holds things that later steps would convert: the retired command 20 and a scene volume in
// percent.
TEST(UpgradeDriverTest, DataBelow99IsRefusedAndLeftUntouched) {
  TOldGame g(98);
  g.AddActionPart(20, 7, 8, 9);
  TObj* scene = g.AddNamed(eScenes, u"Hall");
  scene->SetInt(fid::SceneMusicVolume, 50, ENotifyMode::Never);
  const std::string before = g.Dump();
  // Building the game above may have marked the database as modified. The flag is cleared so that
  // the last check speaks about the upgrade alone.
  g.Db().SetModified(false);
  TLogCapture log;
  EXPECT_FALSE(UpgradeProjectData(g.Db(), 98, false));
  EXPECT_TRUE(log.Contains("only games in Version >= 99 are supported... (please convert your game from 2.x to "
                           "3.0 with the converter tool)"));
  EXPECT_EQ(g.Dump(), before);
  EXPECT_FALSE(g.Db().IsModified());
}

// Data of version 199 has no step left to run, so values that look old must stay: command 20 is
// not replaced and the volume 50 is not taken as percent. What does run on every load is seen in
// the pause, raised from 10 to the floor of 15, and in the scroll distances. For 1280 x 720 these
// are 213 and 45, which match 1280 / 6 and 720 / 16 in whole numbers.
TEST(UpgradeDriverTest, CurrentDataRunsOnlyThePerLoadPassesAndAddsTheVolumeBuses) {
  TOldGame g(199);
  TObj* retired = g.AddActionPart(20, 7, 8, 9);
  TObj* pause = g.AddActionPart(acmd::MakePause, 10, 0, 0);
  TObj* sound = g.AddActionPart(acmd::PlaySound, 50, 0, 0);
  g.Game()->SetPoint(fid::GameWindowResolution, TPoint{1280, 720}, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(retired->GetInt(fid::ActionPartCommand), 20);
  EXPECT_EQ(retired->GetInt(fid::ActionPartInt), 7);
  EXPECT_EQ(sound->GetInt(fid::ActionPartInt), 50);  // no conversion to decibels
  EXPECT_EQ(pause->GetInt(fid::ActionPartInt), 15);  // the pause floor of every load
  EXPECT_EQ(g.Game()->GetInt(fid::GameHorizontalScrollDistance), 213);
  EXPECT_EQ(g.Game()->GetInt(fid::GameVerticalScrollDistance), 45);
  EXPECT_EQ(BusNamesUnderGame(g), (std::vector<std::u16string>{u"eMusicVolume", u"eSoundVolume", u"eSpeechVolume"}));
  // A second load finds them.
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(ObjectCount(g.Db(), eAudioBusses), 3);
}

// The search for volume buses goes through the nested buses too. eSoundVolume lies below Master
// and is not added again, while the two missing ones are appended below the game after Master.
TEST(UpgradeDriverTest, AVolumeBusAnywhereCountsAsPresent) {
  TOldGame g(199);
  TObj* master = g.AddNamed(eAudioBusses, u"Master", g.Game(), fid::GameAudioMixLinks);
  // BusNamesUnderGame expects type 1 for every bus it meets, and Master is one of them.
  master->SetInt(fid::AudioBusType, 1, ENotifyMode::Never);
  g.AddNamed(eAudioBusses, u"eSoundVolume", master, fid::AudioBusLinks);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  const std::vector<std::u16string> names = BusNamesUnderGame(g);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Master", u"eMusicVolume", u"eSpeechVolume"}));
}

// One missing dimension is enough: the width is 0 and the height is valid, yet both distances fall
// back to their defaults of 100 and 30 instead of the vertical one being computed.
TEST(UpgradeDriverTest, WindowWithoutSizeGivesTheDefaultScrollDistances) {
  TOldGame g(199);
  g.Game()->SetPoint(fid::GameWindowResolution, TPoint{0, 720}, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(g.Game()->GetInt(fid::GameHorizontalScrollDistance), 100);
  EXPECT_EQ(g.Game()->GetInt(fid::GameVerticalScrollDistance), 30);
}

// Shows where the check for the first character sits in the order of work. The pause of 3 has
// already been raised to 15 when the upgrade gives up, but the later steps and the closing bus
// check have not run. A caller that gets false therefore holds data that was partly changed,
// unlike the refusal of version 98.
TEST(UpgradeDriverTest, ScenesWithoutFirstCharacterEndTheUpgradeAfterThePerLoadPasses) {
  TOldGame g(179);
  g.AddNamed(eScenes, u"Hall");
  TObj* pause = g.AddActionPart(acmd::MakePause, 3, 0, 0);
  // Gives the step 180 something to turn into a build rule, so an empty rule list afterwards
  // really means that the step was not reached.
  g.Game()->SetInt(fid::GameSceneComposedFiles, 2, ENotifyMode::Never);
  TLogCapture log;
  EXPECT_FALSE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_TRUE(log.Contains("The game must have one character activated as first character in the game settings"));
  EXPECT_EQ(pause->GetInt(fid::ActionPartInt), 15);
  EXPECT_EQ(g.Game()->GetListCount(fid::GameBuildRules), 0);  // the step 180 did not run
  EXPECT_EQ(ObjectCount(g.Db(), eAudioBusses), 0);        // nor the closing check
}

// The first character is demanded only of a game that has scenes. This is why other tests without
// scenes can expect true without linking one.
TEST(UpgradeDriverTest, NoScenesNoFirstCharacterPasses) {
  TOldGame g(199);
  EXPECT_TRUE(UpgradeProjectData(g.Db(), 199, false));
}

// With the last argument true, the mirrored animation keeps its own pause of 10 instead of taking
// 40 from its source, the action part stays below the floor of 15, and a scene without a first
// character is accepted. The flag does not cover the closing check, which still adds the three
// buses.
TEST(UpgradeDriverTest, SkipFlagLeavesMirrorsPausesAndTheFirstCharacterCheck) {
  TOldGame g(199);
  g.AddNamed(eScenes, u"Hall");
  TObj* source = g.AddNamed(eAnimations, u"Walk");
  source->SetInt(fid::AnimationPause, 40, ENotifyMode::Never);
  TObj* mirrored = g.AddNamed(eAnimations, u"Mirrored");
  mirrored->SetInt(fid::AnimationPause, 10, ENotifyMode::Never);
  TOldGame::Link(mirrored, fid::AnimationMirror, source);
  TObj* pause = g.AddActionPart(acmd::MakePause, 3, 0, 0);
  EXPECT_TRUE(UpgradeProjectData(g.Db(), 199, true));
  EXPECT_EQ(mirrored->GetInt(fid::AnimationPause), 10);
  EXPECT_EQ(pause->GetInt(fid::ActionPartInt), 3);
  EXPECT_EQ(ObjectCount(g.Db(), eAudioBusses), 3);
}

// The mirrored animation takes over the contents of its source, here the sprites, the pause and
// the frames, but keeps its own name and direction. The link to the source remains, so the copy is
// made again on the next load and changes to the source carry over.
TEST(UpgradeDriverTest, MirroredAnimationBecomesACopyWithItsOwnDirection) {
  TOldGame g(199);
  TObj* source = g.AddNamed(eAnimations, u"Walk");
  TSprite sprite;
  sprite.SetPath(TCompactString("a.png"));
  // Two sprites, so that the mirror flag is seen to be set on the whole list and not just on the
  // first entry.
  source->SetSpriteList(fid::AnimationSprites, TSpriteList{sprite, sprite}, ENotifyMode::Never);
  source->SetInt(fid::AnimationPause, 40, ENotifyMode::Never);
  source->SetInt(fid::AnimationDirection, 90, ENotifyMode::Never);
  TObj* frame = g.Add(eAnimationFrames, source, fid::AnimationPropertyFrames);
  TObj* mirrored = g.AddNamed(eAnimations, u"Mirrored");
  mirrored->SetInt(fid::AnimationDirection, 270, ENotifyMode::Never);
  TOldGame::Link(mirrored, fid::AnimationMirror, source);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(NameOf(mirrored), u"Mirrored");
  EXPECT_EQ(mirrored->GetInt(fid::AnimationDirection), 270);
  EXPECT_EQ(mirrored->GetInt(fid::AnimationPause), 40);
  TSpriteList sprites;
  ASSERT_EQ(mirrored->GetSpriteList(fid::AnimationSprites, sprites), 2);
  EXPECT_TRUE(sprites[0].IsMirrored() && sprites[1].IsMirrored());
  EXPECT_TRUE(IsSame(LinkedObject(mirrored, fid::AnimationMirror), source));
  const TObjList frames = GetLinks(mirrored, fid::AnimationPropertyFrames, false);
  ASSERT_EQ(frames.Size(), 1u);
  EXPECT_TRUE(IsSame(frames.At(0), frame));
  EXPECT_TRUE(IsSame(Parent(frame), source));  // referred to, not copied
  // The mirror flag must be set on the copied sprites only. If it reached the source, that
  // animation would be shown reversed itself.
  TSpriteList own;
  source->GetSpriteList(fid::AnimationSprites, own);
  EXPECT_FALSE(own[0].IsMirrored());
}

// A link to itself must not send the upgrade into an endless loop. It is reported with the path of
// names from the scene down to the animation, and the sprite still ends up marked as mirrored.
TEST(UpgradeDriverTest, AnimationMirroringItselfWarnsAndEndsMirrored) {
  TOldGame g(199);
  TObj* scene = g.AddNamed(eScenes, u"Hall");
  TObj* object = g.AddNamed(eObjects, u"Door", scene, 136);
  TObj* self = g.AddNamed(eAnimations, u"Open", object, 171);
  TSprite sprite;
  sprite.SetPath(TCompactString("a.png"));
  self->SetSpriteList(fid::AnimationSprites, TSpriteList{sprite}, ENotifyMode::Never);
  TOldGame::Link(self, fid::AnimationMirror, self);
  TLogCapture log;
  // The result is not checked: the scene has no first character, which makes the upgrade return
  // false, but the mirror pass has already run by then.
  UpgradeProjectData(g.Db(), 199, false);
  EXPECT_TRUE(log.Contains("The animation 'Hall: Door: Open' (id: " + std::to_string(self->GetObjectId()) +
                           ") mirrors itself."))
      << log.Text();
  TSpriteList sprites;
  ASSERT_EQ(self->GetSpriteList(fid::AnimationSprites, sprites), 1);
  EXPECT_TRUE(sprites[0].IsMirrored());
}

// A position of -1/-1 counts as not placed. Such an object moves to the first point of the scene's
// current way system, here 30/40. Items are left out, and so are objects in a scene without a way
// system, where there is no point to move to.
TEST(UpgradeDriverTest, UnplacedObjectsMoveToTheFirstWayPoint) {
  TOldGame g(199);
  TObj* scene = g.AddNamed(eScenes, u"Hall");
  TObj* ways = g.Add(eWaySystems, scene, 640);
  TObj* first = g.Add(ePoints, ways, fid::WaySystemPoints);
  first->SetPoint(fid::PointPosition, TPoint{30, 40}, ENotifyMode::Never);
  // The way system is found through this link, so being a child of the scene would not be enough
  // to show what is meant.
  TOldGame::Link(scene, fid::SceneCurrentWaySystem, ways);
  TObj* placed = g.Add(eObjects, scene, 136);
  placed->SetPoint(fid::ObjectPosition, TPoint{-1, -1}, ENotifyMode::Never);
  TObj* item = g.Add(eObjects, scene, 136);
  item->SetPoint(fid::ObjectPosition, TPoint{-1, -1}, ENotifyMode::Never);
  item->SetBool(fid::ObjectIsItem, true, ENotifyMode::Never);
  TObj* bare = g.AddNamed(eScenes, u"Bare");
  TObj* stays = g.Add(eObjects, bare, 136);
  stays->SetPoint(fid::ObjectPosition, TPoint{-1, -1}, ENotifyMode::Never);
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(*placed->GetPoint(fid::ObjectPosition), (TPoint{30, 40}));
  EXPECT_EQ(*item->GetPoint(fid::ObjectPosition), (TPoint{-1, -1}));
  EXPECT_EQ(*stays->GetPoint(fid::ObjectPosition), (TPoint{-1, -1}));
}

// A value marked as random is drawn during the load, with both ends of the range included: from 5
// to 5 only 5 is possible. A range given as 10 to 3 is treated as 3 to 10.
TEST(UpgradeDriverTest, RandomValuesStayInsideTheirRangeEvenWhenItIsGivenBackwards) {
  TOldGame g(199);
  TObj* fixed = g.Add(eValues);
  fixed->SetBool(fid::ValueRandom, true, ENotifyMode::Never);
  fixed->SetInt(fid::ValueRandomMin, 5, ENotifyMode::Never);
  fixed->SetInt(fid::ValueRandomMax, 5, ENotifyMode::Never);
  TObj* backwards = g.Add(eValues);
  backwards->SetBool(fid::ValueRandom, true, ENotifyMode::Never);
  backwards->SetInt(fid::ValueRandomMin, 10, ENotifyMode::Never);
  backwards->SetInt(fid::ValueRandomMax, 3, ENotifyMode::Never);
  // A single draw could land inside the range by luck. Fifty loads of the same game give a wrong
  // bound many chances to show.
  for (int run = 0; run < 50; ++run) {
    ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
    EXPECT_EQ(fixed->GetInt(fid::ValueInt), 5);
    const int32_t v = backwards->GetInt(fid::ValueInt);
    EXPECT_TRUE(v >= 3 && v <= 10) << v;
  }
  EXPECT_EQ(RandomInRange(7, 7), 7);
  const int32_t wide = RandomInRange(INT32_MIN, INT32_MAX);  // width 2^32: no overflow
  (void)wide;
  // The bounds are swapped at the very top of the type. A check of the lower end is enough, since
  // an int32_t cannot exceed INT32_MAX, and a sum that overflowed would come out negative and fail
  // it.
  EXPECT_GE(RandomInRange(INT32_MAX, INT32_MAX - 1), INT32_MAX - 1);
}

}  // namespace
}  // namespace upgrade_test
