// The project-data upgrade as a whole: the refusal of old data, what every
// load runs, the first-character check and the closing volume-bus check.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/upgrade/UpgradeSteps.h"

namespace upgrade_test {
namespace {

using pel_test::TLogCapture;

std::vector<std::u16string> BusNamesUnderGame(TOldGame& g) {
  std::vector<std::u16string> names;
  for (TObj* bus : GetLinks(g.Game(), fGameAudioMixLinks, false)) {
    EXPECT_EQ(bus->GetInt(fAudioBusType), 1);
    names.push_back(NameOf(bus));
  }
  return names;
}

TEST(UpgradeDriverTest, DataBelow99IsRefusedAndLeftUntouched) {
  TOldGame g(98);
  g.AddActionPart(20, 7, 8, 9);
  TObj* scene = g.AddNamed(kScenes, u"Hall");
  scene->SetInt(fSceneMusicVolume, 50, 2);
  const std::string before = g.Dump();
  g.Db().SetModified(false);
  TLogCapture log;
  EXPECT_FALSE(UpgradeProjectData(g.Db(), 98, false));
  EXPECT_TRUE(log.Contains("only games in Version >= 99 are supported... (please convert your game from 2.x to "
                           "3.0 with the converter tool)"));
  EXPECT_EQ(g.Dump(), before);
  EXPECT_FALSE(g.Db().IsModified());
}

TEST(UpgradeDriverTest, CurrentDataRunsOnlyThePerLoadPassesAndAddsTheVolumeBuses) {
  TOldGame g(199);
  TObj* retired = g.AddActionPart(20, 7, 8, 9);
  TObj* pause = g.AddActionPart(kMakePause, 10, 0, 0);
  TObj* sound = g.AddActionPart(kPlaySound, 50, 0, 0);
  g.Game()->SetPoint(fGameWindowResolution, TPoint{1280, 720}, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(retired->GetInt(fActionPartCommand), 20);
  EXPECT_EQ(retired->GetInt(fActionPartInt), 7);
  EXPECT_EQ(sound->GetInt(fActionPartInt), 50);  // no conversion to decibels
  EXPECT_EQ(pause->GetInt(fActionPartInt), 15);  // the pause floor of every load
  EXPECT_EQ(g.Game()->GetInt(fGameHorizontalScrollDistance), 213);
  EXPECT_EQ(g.Game()->GetInt(fGameVerticalScrollDistance), 45);
  EXPECT_EQ(BusNamesUnderGame(g), (std::vector<std::u16string>{u"eMusicVolume", u"eSoundVolume", u"eSpeechVolume"}));
  // A second load finds them.
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(ObjectCount(g.Db(), kAudioBusses), 3);
}

TEST(UpgradeDriverTest, AVolumeBusAnywhereCountsAsPresent) {
  TOldGame g(199);
  TObj* master = g.AddNamed(kAudioBusses, u"Master", g.Game(), fGameAudioMixLinks);
  master->SetInt(fAudioBusType, 1, 2);
  g.AddNamed(kAudioBusses, u"eSoundVolume", master, fAudioBusLinks);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  const std::vector<std::u16string> names = BusNamesUnderGame(g);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Master", u"eMusicVolume", u"eSpeechVolume"}));
}

TEST(UpgradeDriverTest, WindowWithoutSizeGivesTheDefaultScrollDistances) {
  TOldGame g(199);
  g.Game()->SetPoint(fGameWindowResolution, TPoint{0, 720}, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(g.Game()->GetInt(fGameHorizontalScrollDistance), 100);
  EXPECT_EQ(g.Game()->GetInt(fGameVerticalScrollDistance), 30);
}

TEST(UpgradeDriverTest, ScenesWithoutFirstCharacterEndTheUpgradeAfterThePerLoadPasses) {
  TOldGame g(179);
  g.AddNamed(kScenes, u"Hall");
  TObj* pause = g.AddActionPart(kMakePause, 3, 0, 0);
  g.Game()->SetInt(fGameSceneComposedFiles, 2, 2);
  TLogCapture log;
  EXPECT_FALSE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_TRUE(log.Contains("The game must have one character activated as first character in the game settings"));
  EXPECT_EQ(pause->GetInt(fActionPartInt), 15);
  EXPECT_EQ(g.Game()->GetListCount(fGameBuildRules), 0);  // the step 180 did not run
  EXPECT_EQ(ObjectCount(g.Db(), kAudioBusses), 0);        // nor the closing check
}

TEST(UpgradeDriverTest, NoScenesNoFirstCharacterPasses) {
  TOldGame g(199);
  EXPECT_TRUE(UpgradeProjectData(g.Db(), 199, false));
}

TEST(UpgradeDriverTest, SkipFlagLeavesMirrorsPausesAndTheFirstCharacterCheck) {
  TOldGame g(199);
  g.AddNamed(kScenes, u"Hall");
  TObj* source = g.AddNamed(kAnimations, u"Walk");
  source->SetInt(fAnimationPause, 40, 2);
  TObj* mirrored = g.AddNamed(kAnimations, u"Mirrored");
  mirrored->SetInt(fAnimationPause, 10, 2);
  TOldGame::Link(mirrored, fAnimationMirror, source);
  TObj* pause = g.AddActionPart(kMakePause, 3, 0, 0);
  EXPECT_TRUE(UpgradeProjectData(g.Db(), 199, true));
  EXPECT_EQ(mirrored->GetInt(fAnimationPause), 10);
  EXPECT_EQ(pause->GetInt(fActionPartInt), 3);
  EXPECT_EQ(ObjectCount(g.Db(), kAudioBusses), 3);
}

TEST(UpgradeDriverTest, MirroredAnimationBecomesACopyWithItsOwnDirection) {
  TOldGame g(199);
  TObj* source = g.AddNamed(kAnimations, u"Walk");
  TSprite sprite;
  sprite.SetPath(TCompactString("a.png"));
  source->SetSpriteList(fAnimationSprites, TSpriteList{sprite, sprite}, 2);
  source->SetInt(fAnimationPause, 40, 2);
  source->SetInt(fAnimationDirection, 90, 2);
  TObj* frame = g.Add(kAnimationFrames, source, fAnimationPropertyFrames);
  TObj* mirrored = g.AddNamed(kAnimations, u"Mirrored");
  mirrored->SetInt(fAnimationDirection, 270, 2);
  TOldGame::Link(mirrored, fAnimationMirror, source);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(NameOf(mirrored), u"Mirrored");
  EXPECT_EQ(mirrored->GetInt(fAnimationDirection), 270);
  EXPECT_EQ(mirrored->GetInt(fAnimationPause), 40);
  TSpriteList sprites;
  ASSERT_EQ(mirrored->GetSpriteList(fAnimationSprites, sprites), 2);
  EXPECT_TRUE(sprites[0].IsMirrored() && sprites[1].IsMirrored());
  EXPECT_TRUE(IsSame(LinkedObject(mirrored, fAnimationMirror), source));
  const TObjList frames = GetLinks(mirrored, fAnimationPropertyFrames, false);
  ASSERT_EQ(frames.Size(), 1u);
  EXPECT_TRUE(IsSame(frames.At(0), frame));
  EXPECT_TRUE(IsSame(Parent(frame), source));  // referred to, not copied
  TSpriteList own;
  source->GetSpriteList(fAnimationSprites, own);
  EXPECT_FALSE(own[0].IsMirrored());
}

TEST(UpgradeDriverTest, AnimationMirroringItselfWarnsAndEndsMirrored) {
  TOldGame g(199);
  TObj* scene = g.AddNamed(kScenes, u"Hall");
  TObj* object = g.AddNamed(kObjects, u"Door", scene, 136);
  TObj* self = g.AddNamed(kAnimations, u"Open", object, 171);
  TSprite sprite;
  sprite.SetPath(TCompactString("a.png"));
  self->SetSpriteList(fAnimationSprites, TSpriteList{sprite}, 2);
  TOldGame::Link(self, fAnimationMirror, self);
  TLogCapture log;
  UpgradeProjectData(g.Db(), 199, false);
  EXPECT_TRUE(log.Contains("The animation 'Hall: Door: Open' (id: " + std::to_string(self->GetObjectId()) +
                           ") mirrors itself."))
      << log.Text();
  TSpriteList sprites;
  ASSERT_EQ(self->GetSpriteList(fAnimationSprites, sprites), 1);
  EXPECT_TRUE(sprites[0].IsMirrored());
}

TEST(UpgradeDriverTest, UnplacedObjectsMoveToTheFirstWayPoint) {
  TOldGame g(199);
  TObj* scene = g.AddNamed(kScenes, u"Hall");
  TObj* ways = g.Add(kWaySystems, scene, 640);
  TObj* first = g.Add(kPoints, ways, fWaySystemPoints);
  first->SetPoint(fPointPosition, TPoint{30, 40}, 2);
  TOldGame::Link(scene, fSceneCurrentWaySystem, ways);
  TObj* placed = g.Add(kObjects, scene, 136);
  placed->SetPoint(fObjectPosition, TPoint{-1, -1}, 2);
  TObj* item = g.Add(kObjects, scene, 136);
  item->SetPoint(fObjectPosition, TPoint{-1, -1}, 2);
  item->SetBool(fObjectIsItem, true, 2);
  TObj* bare = g.AddNamed(kScenes, u"Bare");
  TObj* stays = g.Add(kObjects, bare, 136);
  stays->SetPoint(fObjectPosition, TPoint{-1, -1}, 2);
  TOldGame::Link(g.Game(), fGameFirstCharacter, g.Add(kCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
  EXPECT_EQ(*placed->GetPoint(fObjectPosition), (TPoint{30, 40}));
  EXPECT_EQ(*item->GetPoint(fObjectPosition), (TPoint{-1, -1}));
  EXPECT_EQ(*stays->GetPoint(fObjectPosition), (TPoint{-1, -1}));
}

TEST(UpgradeDriverTest, RandomValuesStayInsideTheirRangeEvenWhenItIsGivenBackwards) {
  TOldGame g(199);
  TObj* fixed = g.Add(kValues);
  fixed->SetBool(fValueRandom, true, 2);
  fixed->SetInt(fValueRandomMin, 5, 2);
  fixed->SetInt(fValueRandomMax, 5, 2);
  TObj* backwards = g.Add(kValues);
  backwards->SetBool(fValueRandom, true, 2);
  backwards->SetInt(fValueRandomMin, 10, 2);
  backwards->SetInt(fValueRandomMax, 3, 2);
  for (int run = 0; run < 50; ++run) {
    ASSERT_TRUE(UpgradeProjectData(g.Db(), 199, false));
    EXPECT_EQ(fixed->GetInt(fValueInt), 5);
    const int32_t v = backwards->GetInt(fValueInt);
    EXPECT_TRUE(v >= 3 && v <= 10) << v;
  }
  EXPECT_EQ(RandomInRange(7, 7), 7);
  const int32_t wide = RandomInRange(INT32_MIN, INT32_MAX);  // width 2^32: no overflow
  (void)wide;
  EXPECT_GE(RandomInRange(INT32_MAX, INT32_MAX - 1), INT32_MAX - 1);
}

}  // namespace
}  // namespace upgrade_test
