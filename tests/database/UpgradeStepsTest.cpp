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

// Builds small games in an old data version, sets just the fields one upgrade step reads, runs the
// upgrade and checks the objects afterwards. The version given to TOldGame is handed to
// UpgradeProjectData again, so that the schema and the chosen steps agree. The upgrade runs on
// through the later steps, so the expected values are those left at its end. Objects expected to
// be deleted are put in a TObjList first, which keeps them readable for the IsEmpty checks.
// GiveFirstCharacter links a new, unowned character as the game's first one.
void GiveFirstCharacter(TOldGame& g) { TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters)); }

TEST(UpgradeStepsTest, PointRelationsKeepOtherPointsOnce) {
  TOldGame g(126);
  TObj* scene = g.Add(eScenes);
  TObj* a = g.Add(ePoints);
  TObj* b = g.Add(ePoints);
  TObj* c = g.Add(ePoints);
  // Point a gets b twice and then a scene, which is no point; b gets two different points. That
  // covers a duplicate, a foreign table and a list that needs no change.
  for (TObj* r : {b, b}) a->SetLink(fid::PointRelations, r->GetIdLink(), false);
  a->SetLink(fid::PointRelations, scene->GetIdLink(), false);
  for (TObj* r : {a, c}) b->SetLink(fid::PointRelations, r->GetIdLink(), false);
  GiveFirstCharacter(g);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 126, false));
  // The three links b, b, scene shrink to a single b, while b keeps both a and c.
  const TObjList kept = GetLinks(a, fid::PointRelations, false);
  ASSERT_EQ(kept.Size(), 1u);
  EXPECT_TRUE(IsSame(kept.At(0), b));
  EXPECT_EQ(GetLinks(b, fid::PointRelations, false).Size(), 2u);
}

TEST(UpgradeStepsTest, TemporaryMirrorsAndFramesBeyondTheSpritesGo) {
  TOldGame g(130);
  TObj* temp = g.AddNamed(eAnimations, u"<TempMirroredAnimation>");
  // Has no owner either, but unlike the animation above it must survive, together with its one
  // valid frame.
  TObj* animation = g.AddNamed(eAnimations, u"Run");
  TSprite s;
  s.SetPath(TCompactString("a.png"));
  animation->SetSpriteList(fid::AnimationSprites, TSpriteList{s, s}, ENotifyMode::Never);
  TObj* frames[3];
  // With two sprites the valid indices are 0 and 1. So -1 lies below the range, 1 is the last
  // valid index and 2 is the first one past the end.
  const int32_t indices[] = {-1, 1, 2};
  for (int i = 0; i < 3; ++i) {
    frames[i] = g.Add(eAnimationFrames, animation, fid::AnimationPropertyFrames);
    frames[i]->SetInt(fid::AnimationFrameIndex, indices[i], ENotifyMode::Never);
  }
  // Must be filled before the upgrade, since the checks below still call methods on the deleted
  // objects.
  TObjList held;
  held.Add(temp);
  for (TObj* f : frames) held.Add(f);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 130, false));
  EXPECT_TRUE(temp->IsEmpty());
  EXPECT_TRUE(frames[0]->IsEmpty());
  EXPECT_FALSE(frames[1]->IsEmpty());
  EXPECT_TRUE(frames[2]->IsEmpty());
  // The owner's link list has to shrink along with the table: of three frames only the one with
  // index 1 is left.
  EXPECT_EQ(GetLinks(animation, fid::AnimationPropertyFrames, false).Size(), 1u);
}

TEST(UpgradeStepsTest, ParticlePositionsAndTextureCountsByVersion) {
  // The two flags say whether the old float positions and the two old texture counts are expected
  // to replace the newer fields.
  struct TCase {
    int32_t version;
    bool positions;
    bool textures;
  };
  // The versions sit at the edges of two ranges that overlap: 150 converts only positions, 151
  // both, 153 only texture counts and 154 neither.
  const TCase kCases[] = {{150, true, false}, {151, true, true}, {153, false, true}, {154, false, false}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.version);
    TOldGame g(c.version);
    TObj* particle = g.Add(eParticles);
    // The float positions are filled only in the cases that expect them to be carried over.
    if (c.version < 152) {
      particle->SetFloat(fid::ParticleXPos, -2.9f, ENotifyMode::Never);
      particle->SetFloat(fid::ParticleYPos, 3.7f, ENotifyMode::Never);
    }
    // 11 and 12 differ from the converted values -2 and 3, so an untouched field can be told from
    // a converted one.
    particle->SetInt(fid::ParticlePosX, 11, ENotifyMode::Never);
    particle->SetInt(fid::ParticlePosY, 12, ENotifyMode::Never);
    if (c.version >= 151 && c.version <= 153) {
      g.Game()->SetInt(fid::GamePreallocatedTextures4Bpt, 4, ENotifyMode::Never);
      g.Game()->SetInt(fid::GamePreallocatedTextures3Bpt, 3, ENotifyMode::Never);
    }
    // Preset to 1 to show that the sum replaces the total: 4 + 3 gives 7, where adding to the old
    // value would give 8.
    g.Game()->SetInt(fid::GamePreallocatedTextures, 1, ENotifyMode::Never);
    ASSERT_TRUE(UpgradeProjectData(g.Db(), c.version, false));
    // The fraction is cut off towards zero: -2.9 becomes -2, not the -3 of rounding down, and 3.7
    // becomes 3, not 4.
    EXPECT_EQ(particle->GetInt(fid::ParticlePosX), c.positions ? -2 : 11);
    EXPECT_EQ(particle->GetInt(fid::ParticlePosY), c.positions ? 3 : 12);
    EXPECT_EQ(g.Game()->GetInt(fid::GamePreallocatedTextures), c.textures ? 7 : 1);
  }
}

TEST(UpgradeStepsTest, ParticlePositionsOutsideTheIntRangeAreClamped) {
  TOldGame g(150);
  // Converting a NaN or a float beyond the int32_t range with a plain cast is undefined in C++, so
  // the step has to treat these values before it casts. NaN becomes 0, and 1e20 and -1e20 become
  // the largest and the smallest int32_t.
  TObj* nan = g.Add(eParticles);
  nan->SetFloat(fid::ParticleXPos, std::numeric_limits<float>::quiet_NaN(), ENotifyMode::Never);
  nan->SetFloat(fid::ParticleYPos, 1e20f, ENotifyMode::Never);
  TObj* low = g.Add(eParticles);
  low->SetFloat(fid::ParticleXPos, -1e20f, ENotifyMode::Never);
  // An ordinary value next to the extreme one: -0.5 is cut to 0, so clamping one coordinate does
  // not disturb the other.
  low->SetFloat(fid::ParticleYPos, -0.5f, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 150, false));
  EXPECT_EQ(nan->GetInt(fid::ParticlePosX), 0);
  EXPECT_EQ(nan->GetInt(fid::ParticlePosY), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(low->GetInt(fid::ParticlePosX), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(low->GetInt(fid::ParticlePosY), 0);
}

TEST(UpgradeStepsTest, ShadowVisibilityFromTheOldTranslucency) {
  struct TCase {
    int32_t version, translucency, visibility;
  };
  // From version 150 the visibility is 100 minus the translucency: 30 gives 70 and 100 gives 0. A
  // translucency outside 0 to 100 gives -1, as 120 and -5 show, instead of -20 or 105. From
  // version 142 the result is 100 although 30 is stored.
  const TCase kCases[] = {{142, 30, 100}, {150, 30, 70}, {150, 120, -1}, {150, -5, -1}, {150, 100, 0}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << c.translucency);
    TOldGame g(c.version);
    TObj* outfit = g.Add(eOutfits);
    outfit->SetInt(fid::OutfitModelShadowTranslucency, c.translucency, ENotifyMode::Never);
    ASSERT_TRUE(UpgradeProjectData(g.Db(), c.version, false));
    EXPECT_EQ(outfit->GetInt(fid::OutfitModelShadowVisibility), c.visibility);
    // The test sets neither of these fields, and the result must be the same in all five cases,
    // whatever the version or translucency.
    EXPECT_EQ(outfit->GetInt(fid::OutfitModelShadow), 2);
    EXPECT_EQ(outfit->GetInt(fid::OutfitModelAmbientOcclusion), 50);
  }
}

TEST(UpgradeStepsTest, MouseSettingsBecomeActions) {
  TOldGame g(170);
  TObj* game = g.Game();
  // The three settings take different paths. Right click 2 replaces the owned action by a new one,
  // left click 3 keeps its action, and double click 1 ends without an action.
  game->SetInt(fid::GameRightMouseClick, 2, ENotifyMode::Never);
  TObj* oldRight = g.Add(eActions, game, fid::GameRightClickAction);
  game->SetInt(fid::GameLeftMouseClick, 3, ENotifyMode::Never);
  TObj* left = g.Add(eActions, game, fid::GameLeftClickAction);
  game->SetInt(fid::GameLeftMouseDblClick, 1, ENotifyMode::Never);
  // Linked but not owned by the game, unlike the two click actions above; the link still has to be
  // cleared.
  TOldGame::Link(game, fid::GameLeftDblClickAction, g.Add(eActions));
  TObj* object = g.Add(eObjects);
  // A sprite object without a path is deleted, while the one below with a path stays linked to its
  // object.
  TObj* emptySprite = g.Add(eSprites, object, fid::ObjectSprite);
  TObj* drawn = g.Add(eObjects);
  TObj* sprite = g.Add(eSprites, drawn, fid::ObjectSprite);
  TSprite s;
  s.SetPath(TCompactString("door.png"));
  sprite->SetSprite(fid::SpriteSprite, s, ENotifyMode::Never);
  TObjList held;
  held.Add(oldRight);
  held.Add(emptySprite);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 170, false));
  EXPECT_TRUE(oldRight->IsEmpty());
  TObj* right = LinkedObject(game, fid::GameRightClickAction);
  ASSERT_NE(right, nullptr);
  // The new action holds one SetCommand part that carries the old setting, 2, as its number.
  const TObjList parts = GetLinks(right, fid::ActionActionParts, false);
  ASSERT_EQ(parts.Size(), 1u);
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartCommand), acmd::SetCommand);
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartInt), 2);
  EXPECT_TRUE(IsSame(LinkedObject(game, fid::GameLeftClickAction), left));
  EXPECT_EQ(LinkedObject(game, fid::GameLeftDblClickAction), nullptr);
  EXPECT_TRUE(emptySprite->IsEmpty());
  EXPECT_TRUE(IsSame(LinkedObject(drawn, fid::ObjectSprite), sprite));
}

TEST(UpgradeStepsTest, RightClickSettingThreeKeepsItsAction) {
  TOldGame g(170);
  // Setting 3 means the linked action is used as it is: the same object stays linked and no
  // command part is added to it.
  g.Game()->SetInt(fid::GameRightMouseClick, 3, ENotifyMode::Never);
  TObj* right = g.Add(eActions, g.Game(), fid::GameRightClickAction);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 170, false));
  EXPECT_TRUE(IsSame(LinkedObject(g.Game(), fid::GameRightClickAction), right));
  EXPECT_EQ(GetLinks(right, fid::ActionActionParts, false).Size(), 0u);
}

TEST(UpgradeStepsTest, ItemActionsAndCursorAnimations) {
  TOldGame g(99);
  TObj* item = g.Add(eObjects);
  item->SetBool(fid::ObjectIsItem, true, ENotifyMode::Never);
  // Execution types are renumbered only for actions owned by an item: 6 becomes 17 and 3 becomes
  // 20. The plain object's action has type 6 as well and must keep it.
  TObj* command = g.Add(eActions, item, fid::ObjectActions);
  command->SetInt(fid::ActionExecutionType, 6, ENotifyMode::Never);
  TObj* dropped = g.Add(eActions, item, fid::ObjectActions);
  dropped->SetInt(fid::ActionExecutionType, 3, ENotifyMode::Never);
  TObj* plain = g.Add(eObjects);
  TObj* plainAction = g.Add(eActions, plain, fid::ObjectActions);
  plainAction->SetInt(fid::ActionExecutionType, 6, ENotifyMode::Never);
  TObj* cursor = g.Add(eCursors);
  // The test leaves the animation's center unset, so the {3, 4} found there at the end can only
  // come from this hotspot.
  cursor->SetPoint(fid::CursorHotspot, TPoint{3, 4}, ENotifyMode::Never);
  TObj* active = g.Add(eAnimations, cursor, fid::CursorActiveAnimation);
  active->SetInt(fid::AnimationNumberOfLoops, 5, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 99, false));
  EXPECT_EQ(command->GetInt(fid::ActionExecutionType), 17);
  EXPECT_EQ(dropped->GetInt(fid::ActionExecutionType), 20);
  EXPECT_EQ(plainAction->GetInt(fid::ActionExecutionType), 6);
  EXPECT_EQ(*active->GetPoint(fid::AnimationCenter), (TPoint{3, 4}));  // kept: its parent is a cursor
  EXPECT_EQ(active->GetInt(fid::AnimationNumberOfLoops), 0);
  EXPECT_TRUE(active->GetBool(fid::AnimationUseIndividualPause));
}

TEST(UpgradeStepsTest, FirstCharactersInterfaceFontBecomesTheActionTextFont) {
  TOldGame g(106);
  TObj* hero = g.Add(eCharacters);
  TObj* font = g.Add(eFonts);
  // Created and linked before the other interface but with the higher order. Only the interface
  // with order 1 has a font, so a step that took the first stored link instead of the lowest order
  // would find none.
  TObj* second = g.Add(eInterfaces, g.Game(), fid::GameInterfaces);
  second->SetOrder(2);
  TObj* first = g.Add(eInterfaces, g.Game(), fid::GameInterfaces);
  first->SetOrder(1);
  TOldGame::Link(first, fid::InterfaceActionTextFont, font);
  for (TObj* i : {second, first}) hero->SetLink(fid::CharacterInterfaces, i->GetIdLink(), false);
  // The way from the game to the font starts here: first character, then its interfaces, then the
  // font of the first of them.
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 106, false));
  EXPECT_TRUE(IsSame(LinkedObject(g.Game(), fid::GameActionTextFont), font));
}

TEST(UpgradeStepsTest, ConditionsValuesAndButtonGroupsFollowTheInterfaceCopy) {
  TOldGame g(113);
  TObj* hero = g.Add(eCharacters);
  // Owned by the character, so the upgrade replaces it by a copy. Links to its buttons, condition
  // and value must then move to the copied ones, or they would point at deleted objects.
  TObj* panel = g.Add(eInterfaces, hero, fid::CharacterInterfaces);
  TObj* b1 = g.Add(eButtons, panel, fid::InterfaceButtons);
  // The orders 0 and 1 let the checks match copies to originals by position: the first copied
  // button stands for b1 and the second for b2.
  b1->SetOrder(0);
  TObj* b2 = g.Add(eButtons, panel, fid::InterfaceButtons);
  b2->SetOrder(1);
  TObj* condition = g.Add(eConditions, panel, fid::InterfaceConditions);
  TObj* value = g.Add(eValues, panel, fid::InterfaceValues);
  // Belongs to no interface, so it is not copied and links to it must stay as they are.
  TObj* outside = g.Add(eButtons);
  TOldGame::Link(b1, fid::ButtonCondition, condition);
  // Mixes a button of the panel with one from outside, so one group needs both a redirected and an
  // unchanged link.
  for (TObj* m : {b2, outside}) b1->SetLink(fid::ButtonGroup, m->GetIdLink(), false);
  TObj* object = g.Add(eObjects);
  // From here on the panel's parts are used from outside it, by an object, by both links of an
  // action part and by an action's command.
  TOldGame::Link(object, fid::ObjectCondition, condition);
  TObj* part = g.AddActionPart(acmd::SetCondition);
  TOldGame::Link(part, fid::ActionPartLink, condition);
  TOldGame::Link(part, fid::ActionPartAltLink, value);
  TObj* action = g.Add(eActions);
  TOldGame::Link(action, fid::ActionCommand, b2);
  // A link from the panel to its own button, which in the copy has to lead to the copied button.
  TOldGame::Link(panel, fid::InterfaceStandardCommand, b1);
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 113, false));
  const TObjList list = GetLinks(hero, fid::CharacterInterfaces, false);
  // The copy takes the panel's place in the character's list and is not added beside it.
  ASSERT_EQ(list.Size(), 1u);
  TObj* copy = list.At(0);
  const TObjList buttons = GetLinks(copy, fid::InterfaceButtons, true);
  const TObjList conditions = GetLinks(copy, fid::InterfaceConditions, true);
  const TObjList values = GetLinks(copy, fid::InterfaceValues, true);
  ASSERT_EQ(buttons.Size(), 2u);
  ASSERT_EQ(conditions.Size(), 1u);
  ASSERT_EQ(values.Size(), 1u);
  EXPECT_TRUE(IsSame(LinkedObject(object, fid::ObjectCondition), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(buttons.At(0), fid::ButtonCondition), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(part, fid::ActionPartLink), conditions.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(part, fid::ActionPartAltLink), values.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(action, fid::ActionCommand), buttons.At(1)));
  EXPECT_TRUE(IsSame(LinkedObject(copy, fid::InterfaceStandardCommand), buttons.At(0)));
  const TObjList group = GetLinks(buttons.At(0), fid::ButtonGroup, false);
  // The group keeps its size and order: b2 is exchanged for its copy in the first place, and the
  // outside button stays second.
  ASSERT_EQ(group.Size(), 2u);
  EXPECT_TRUE(IsSame(group.At(0), buttons.At(1)));
  EXPECT_TRUE(IsSame(group.At(1), outside));
}

}  // namespace
}  // namespace upgrade_test
