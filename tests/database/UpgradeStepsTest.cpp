// Single steps of the project-data upgrade that the broader tests do not
// reach: point relations, stale frames and animations, particle positions,
// the texture-count range step, shadows, mouse settings and re-pointing of
// conditions and button groups to interface copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"

namespace upgrade_test {
namespace {

void GiveFirstCharacter(TOldGame& g) { TOldGame::Link(g.Game(), fGameFirstCharacter, g.Add(kCharacters)); }

TEST(UpgradeStepsTest, PointRelationsKeepOtherPointsOnce) {
  TOldGame g(126);
  TObj* scene = g.Add(kScenes);
  TObj* a = g.Add(kPoints);
  TObj* b = g.Add(kPoints);
  TObj* c = g.Add(kPoints);
  for (TObj* r : {b, b}) a->SetLink(fPointRelations, r->GetIdLink(), false);
  a->SetLink(fPointRelations, scene->GetIdLink(), false);
  for (TObj* r : {a, c}) b->SetLink(fPointRelations, r->GetIdLink(), false);
  GiveFirstCharacter(g);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 126, false));
  const TObjList kept = GetLinks(a, fPointRelations, false);
  ASSERT_EQ(kept.Size(), 1u);
  EXPECT_TRUE(IsSame(kept.At(0), b));
  EXPECT_EQ(GetLinks(b, fPointRelations, false).Size(), 2u);
}

TEST(UpgradeStepsTest, TemporaryMirrorsAndFramesBeyondTheSpritesGo) {
  TOldGame g(130);
  TObj* temp = g.AddNamed(kAnimations, u"<TempMirroredAnimation>");
  TObj* animation = g.AddNamed(kAnimations, u"Run");
  TSprite s;
  s.SetPath(TCompactString("a.png"));
  animation->SetSpriteList(fAnimationSprites, TSpriteList{s, s}, 2);
  TObj* frames[3];
  const int32_t indices[] = {-1, 1, 2};
  for (int i = 0; i < 3; ++i) {
    frames[i] = g.Add(kAnimationFrames, animation, fAnimationPropertyFrames);
    frames[i]->SetInt(fAnimationFrameIndex, indices[i], 2);
  }
  TObjList held;
  held.Add(temp);
  for (TObj* f : frames) held.Add(f);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 130, false));
  EXPECT_TRUE(temp->IsEmpty());
  EXPECT_TRUE(frames[0]->IsEmpty());
  EXPECT_FALSE(frames[1]->IsEmpty());
  EXPECT_TRUE(frames[2]->IsEmpty());
  EXPECT_EQ(GetLinks(animation, fAnimationPropertyFrames, false).Size(), 1u);
}

TEST(UpgradeStepsTest, ParticlePositionsAndTextureCountsByVersion) {
  struct TCase {
    int32_t version;
    bool positions;
    bool textures;
  };
  const TCase kCases[] = {{150, true, false}, {151, true, true}, {153, false, true}, {154, false, false}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.version);
    TOldGame g(c.version);
    TObj* particle = g.Add(kParticles);
    if (c.version < 152) {
      particle->SetFloat(fParticleXPos, -2.9f, 2);
      particle->SetFloat(fParticleYPos, 3.7f, 2);
    }
    particle->SetInt(fParticlePosX, 11, 2);
    particle->SetInt(fParticlePosY, 12, 2);
    if (c.version >= 151 && c.version <= 153) {
      g.Game()->SetInt(fGamePreallocatedTextures4Bpt, 4, 2);
      g.Game()->SetInt(fGamePreallocatedTextures3Bpt, 3, 2);
    }
    g.Game()->SetInt(fGamePreallocatedTextures, 1, 2);
    ASSERT_TRUE(UpgradeProjectData(g.Db(), c.version, false));
    EXPECT_EQ(particle->GetInt(fParticlePosX), c.positions ? -2 : 11);
    EXPECT_EQ(particle->GetInt(fParticlePosY), c.positions ? 3 : 12);
    EXPECT_EQ(g.Game()->GetInt(fGamePreallocatedTextures), c.textures ? 7 : 1);
  }
}

TEST(UpgradeStepsTest, ParticlePositionsOutsideTheIntRangeAreClamped) {
  TOldGame g(150);
  TObj* nan = g.Add(kParticles);
  nan->SetFloat(fParticleXPos, std::numeric_limits<float>::quiet_NaN(), 2);
  nan->SetFloat(fParticleYPos, 1e20f, 2);
  TObj* low = g.Add(kParticles);
  low->SetFloat(fParticleXPos, -1e20f, 2);
  low->SetFloat(fParticleYPos, -0.5f, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 150, false));
  EXPECT_EQ(nan->GetInt(fParticlePosX), 0);
  EXPECT_EQ(nan->GetInt(fParticlePosY), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(low->GetInt(fParticlePosX), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(low->GetInt(fParticlePosY), 0);
}

TEST(UpgradeStepsTest, ShadowVisibilityFromTheOldTranslucency) {
  struct TCase {
    int32_t version, translucency, visibility;
  };
  const TCase kCases[] = {{142, 30, 100}, {150, 30, 70}, {150, 120, -1}, {150, -5, -1}, {150, 100, 0}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << c.translucency);
    TOldGame g(c.version);
    TObj* outfit = g.Add(kOutfits);
    outfit->SetInt(fOutfitModelShadowTranslucency, c.translucency, 2);
    ASSERT_TRUE(UpgradeProjectData(g.Db(), c.version, false));
    EXPECT_EQ(outfit->GetInt(fOutfitModelShadowVisibility), c.visibility);
    EXPECT_EQ(outfit->GetInt(fOutfitModelShadow), 2);
    EXPECT_EQ(outfit->GetInt(fOutfitModelAmbientOcclusion), 50);
  }
}

TEST(UpgradeStepsTest, MouseSettingsBecomeActions) {
  TOldGame g(170);
  TObj* game = g.Game();
  game->SetInt(fGameRightMouseClick, 2, 2);
  TObj* oldRight = g.Add(kActions, game, fGameRightClickAction);
  game->SetInt(fGameLeftMouseClick, 3, 2);
  TObj* left = g.Add(kActions, game, fGameLeftClickAction);
  game->SetInt(fGameLeftMouseDblClick, 1, 2);
  TOldGame::Link(game, fGameLeftDblClickAction, g.Add(kActions));
  TObj* object = g.Add(kObjects);
  TObj* emptySprite = g.Add(kSprites, object, fObjectSprite);
  TObj* drawn = g.Add(kObjects);
  TObj* sprite = g.Add(kSprites, drawn, fObjectSprite);
  TSprite s;
  s.SetPath(TCompactString("door.png"));
  sprite->SetSprite(fSpriteSprite, s, 2);
  TObjList held;
  held.Add(oldRight);
  held.Add(emptySprite);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 170, false));
  EXPECT_TRUE(oldRight->IsEmpty());
  TObj* right = LinkedObject(game, fGameRightClickAction);
  ASSERT_NE(right, nullptr);
  const TObjList parts = GetLinks(right, fActionActionParts, false);
  ASSERT_EQ(parts.Size(), 1u);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartCommand), kSetCommand);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartInt), 2);
  EXPECT_TRUE(IsSame(LinkedObject(game, fGameLeftClickAction), left));
  EXPECT_EQ(LinkedObject(game, fGameLeftDblClickAction), nullptr);
  EXPECT_TRUE(emptySprite->IsEmpty());
  EXPECT_TRUE(IsSame(LinkedObject(drawn, fObjectSprite), sprite));
}

TEST(UpgradeStepsTest, RightClickSettingThreeKeepsItsAction) {
  TOldGame g(170);
  g.Game()->SetInt(fGameRightMouseClick, 3, 2);
  TObj* right = g.Add(kActions, g.Game(), fGameRightClickAction);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 170, false));
  EXPECT_TRUE(IsSame(LinkedObject(g.Game(), fGameRightClickAction), right));
  EXPECT_EQ(GetLinks(right, fActionActionParts, false).Size(), 0u);
}

TEST(UpgradeStepsTest, ItemActionsAndCursorAnimations) {
  TOldGame g(99);
  TObj* item = g.Add(kObjects);
  item->SetBool(fObjectIsItem, true, 2);
  TObj* command = g.Add(kActions, item, fObjectActions);
  command->SetInt(fActionExecutionType, 6, 2);
  TObj* dropped = g.Add(kActions, item, fObjectActions);
  dropped->SetInt(fActionExecutionType, 3, 2);
  TObj* plain = g.Add(kObjects);
  TObj* plainAction = g.Add(kActions, plain, fObjectActions);
  plainAction->SetInt(fActionExecutionType, 6, 2);
  TObj* cursor = g.Add(kCursors);
  cursor->SetPoint(fCursorHotspot, TPoint{3, 4}, 2);
  TObj* active = g.Add(kAnimations, cursor, fCursorActiveAnimation);
  active->SetInt(fAnimationNumberOfLoops, 5, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 99, false));
  EXPECT_EQ(command->GetInt(fActionExecutionType), 17);
  EXPECT_EQ(dropped->GetInt(fActionExecutionType), 20);
  EXPECT_EQ(plainAction->GetInt(fActionExecutionType), 6);
  EXPECT_EQ(*active->GetPoint(fAnimationCenter), (TPoint{3, 4}));  // kept: its parent is a cursor
  EXPECT_EQ(active->GetInt(fAnimationNumberOfLoops), 0);
  EXPECT_TRUE(active->GetBool(fAnimationUseIndividualPause));
}

TEST(UpgradeStepsTest, FirstCharactersInterfaceFontBecomesTheActionTextFont) {
  TOldGame g(106);
  TObj* hero = g.Add(kCharacters);
  TObj* font = g.Add(kFonts);
  TObj* second = g.Add(kInterfaces, g.Game(), fGameInterfaces);
  second->SetOrder(2);
  TObj* first = g.Add(kInterfaces, g.Game(), fGameInterfaces);
  first->SetOrder(1);
  TOldGame::Link(first, fInterfaceActionTextFont, font);
  for (TObj* i : {second, first}) hero->SetLink(fCharacterInterfaces, i->GetIdLink(), false);
  TOldGame::Link(g.Game(), fGameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 106, false));
  EXPECT_TRUE(IsSame(LinkedObject(g.Game(), fGameActionTextFont), font));
}

TEST(UpgradeStepsTest, ConditionsValuesAndButtonGroupsFollowTheInterfaceCopy) {
  TOldGame g(113);
  TObj* hero = g.Add(kCharacters);
  TObj* panel = g.Add(kInterfaces, hero, fCharacterInterfaces);
  TObj* b1 = g.Add(kButtons, panel, fInterfaceButtons);
  b1->SetOrder(0);
  TObj* b2 = g.Add(kButtons, panel, fInterfaceButtons);
  b2->SetOrder(1);
  TObj* condition = g.Add(kConditions, panel, fInterfaceConditions);
  TObj* value = g.Add(kValues, panel, fInterfaceValues);
  TObj* outside = g.Add(kButtons);
  TOldGame::Link(b1, fButtonCondition, condition);
  for (TObj* m : {b2, outside}) b1->SetLink(fButtonGroup, m->GetIdLink(), false);
  TObj* object = g.Add(kObjects);
  TOldGame::Link(object, fObjectCondition, condition);
  TObj* part = g.AddActionPart(kSetCondition);
  TOldGame::Link(part, fActionPartLink, condition);
  TOldGame::Link(part, fActionPartAltLink, value);
  TObj* action = g.Add(kActions);
  TOldGame::Link(action, fActionCommand, b2);
  TOldGame::Link(panel, fInterfaceStandardCommand, b1);
  TOldGame::Link(g.Game(), fGameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 113, false));
  const TObjList list = GetLinks(hero, fCharacterInterfaces, false);
  ASSERT_EQ(list.Size(), 1u);
  TObj* copy = list.At(0);
  const TObjList buttons = GetLinks(copy, fInterfaceButtons, true);
  const TObjList conditions = GetLinks(copy, fInterfaceConditions, true);
  const TObjList values = GetLinks(copy, fInterfaceValues, true);
  ASSERT_EQ(buttons.Size(), 2u);
  ASSERT_EQ(conditions.Size(), 1u);
  ASSERT_EQ(values.Size(), 1u);
  EXPECT_TRUE(IsSame(LinkedObject(object, fObjectCondition), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(buttons.At(0), fButtonCondition), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(part, fActionPartLink), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(part, fActionPartAltLink), values.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(action, fActionCommand), buttons.At(1)));
  EXPECT_TRUE(IsSame(LinkedObject(copy, fInterfaceStandardCommand), buttons.At(0)));
  const TObjList group = GetLinks(buttons.At(0), fButtonGroup, false);
  ASSERT_EQ(group.Size(), 2u);
  EXPECT_TRUE(IsSame(group.At(0), buttons.At(1)));
  EXPECT_TRUE(IsSame(group.At(1), outside));
}

}  // namespace
}  // namespace upgrade_test
