// Action parts through the whole upgrade chain: retired commands, the
// parameter encodings that changed, the pause units, the current-object
// test, key codes and volumes.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/internal/UpgradeSteps.h"

namespace upgrade_test {
namespace {


// One row of the table below: the version the data claims to have, the four values written into
// the action part, and the four values expected after the upgrade. The rows are filled by position
// and almost all fields have the same type, so exchanging two fields here would still compile and
// silently change the meaning of the rows.
struct TPartCase {
  const char* what;
  int32_t version;
  int32_t command, i, altInt, altInt2;
  int32_t wantCommand, wantInt, wantAltInt, wantAltInt2;
};

// Every later step runs too, so each row is the result of the whole chain.
const TPartCase kPartCases[] = {
    {"retired 20", 105, 20, 7, 8, 9, acmd::ShowHideAnimation, 1, 0, 0},
    {"retired 21", 105, 21, 7, 8, 9, acmd::ShowHideAnimation, 1, 0, 0},
    {"retired 17", 105, 17, 5, 6, 7, acmd::AddRemoveItem, 0, 5, 7},
    {"retired 35", 105, 35, 5, 6, 7, acmd::LoadSaveGame, 1, 5, 7},
    {"retired 64", 105, 64, 5, 6, 7, acmd::LoadSaveBookmark, 1, 5, 6},
    {"retired 75", 105, 75, 5, 6, 7, acmd::SetVolume, 1, 5, 6},
    {"retired 102", 105, 102, 5, 6, 7, acmd::ShowTextXy, 5, 6, 1},
    {"retired 129", 105, 129, 5, 6, 7, acmd::PreloadUnloadAnimation, 1, 6, 7},
    {"show cursor", 105, acmd::ShowHideCursor, 0, 6, 7, acmd::ShowHideCursor, 1, 6, 7},
    {"hide interfaces", 105, acmd::ShowHideInterfaces, 3, 6, 7, acmd::ShowHideInterfaces, 0, 6, 7},
    {"show text", 105, acmd::ShowText, 4, 6, 7, acmd::ShowText, 0, 6, 7},
    {"retired 119 at 104", 104, 119, 5, 6, 7, acmd::CharacterGoto, 1, 6, 7},
    {"retired 104", 104, 104, 2000, 6, 7, acmd::MakePause, 2, 1, 7},
    {"retired 42", 104, 42, 5, 6, 7, acmd::ShowHideCursor, 1, 6, 7},  // 0, then flipped by the step 106
    {"retired 1 at 100", 100, 1, 9, 6, 7, acmd::SetCondition, 0, 6, 7},  // 1, then flipped by the step 109
    {"retired 4 at 100", 100, 4, 9, 6, 7, acmd::IfCondition, 1, 6, 7},
    {"goto p", 101, acmd::CharacterGotoP, 9, 6, 7, acmd::CharacterGoto, 0, 6, 7},
    {"goto xyp", 101, acmd::CharacterGotoXyp, 9, 6, 7, acmd::CharacterGotoXy, 9, 6, 0},
    {"pause minutes", 109, acmd::MakePause, 120000, 5, 0, acmd::MakePause, 2, 2, 0},
    {"pause ms", 109, acmd::MakePause, 1500, 5, 0, acmd::MakePause, 1500, 0, 0},
    {"pause zero", 109, acmd::MakePause, 0, 5, 0, acmd::MakePause, 0, 2, 0},
    {"pause seconds", 109, acmd::MakePause, 3000, 5, 0, acmd::MakePause, 3, 1, 0},
    {"pause floor", 109, acmd::MakePause, 7, 5, 0, acmd::MakePause, 15, 0, 0},
    {"sound swap", 108, acmd::ChangeSoundSettings, 100, 40, 0, acmd::ChangeSoundSettings, -8, 100, 0},
    {"savegame exists 1", 121, acmd::IfSavegameExists, 1, 0, 0, acmd::IfSavegameExists, 3, 0, 0},
    {"savegame exists at 122", 122, acmd::IfSavegameExists, 1, 0, 0, acmd::IfSavegameExists, 2, 0, 0},
    {"savegame exists 0", 121, acmd::IfSavegameExists, 0, 0, 0, acmd::IfSavegameExists, 0, 0, 0},
    {"current object 0/2", 123, acmd::IfCurrentObject, 0, 2, 0, acmd::IfCurrentObject, 3, 0, 0},
    {"current object 1/7", 123, acmd::IfCurrentObject, 1, 7, 0, acmd::IfCurrentObject, 0, 0, 0},
    {"current object 2/0", 123, acmd::IfCurrentObject, 2, 0, 0, acmd::IfCurrentObject, 1, 0, 0},
    {"current object 5/3", 123, acmd::IfCurrentObject, 5, 3, 0, acmd::IfCurrentObject, 5, 0, 0},
    {"video", 158, acmd::PlayVideo, 1, 2, 0, acmd::PlayVideo, 1, 3, 0},
    {"set command", 170, acmd::SetCommand, 4, 2, 0, acmd::SetCommand, 0, 2, 0},
    {"music", 186, acmd::SetMusic, 50, 2, 0, acmd::SetMusic, -6, 2, 3000},
    {"sound volume 1", 190, acmd::PlaySound, 1, 2, 0, acmd::PlaySound, -40, 2, 0},
    {"sound volume 100", 190, acmd::PlaySound, 100, 2, 0, acmd::PlaySound, 0, 2, 0},
    {"sound volume 0", 190, acmd::FadeSound, 0, 2, 0, acmd::FadeSound, -100, 2, 0},
    {"sound volume negative", 190, acmd::PlayLoopedSound, -5, 2, 0, acmd::PlayLoopedSound, -100, 2, 0},
};

// Starting one version later can give another result, because one step fewer runs: the savegame
// test with 1 ends as 3 from version 121 but as 2 from 122. Steps also build on each other. In
// "sound swap" the values 100 and 40 first change places, then 40 percent becomes 20 * log10(0.4),
// rounded to -8. The pause rows pick the largest unit that divides evenly: 120000 becomes 2 with
// unit 2, 3000 becomes 3 with unit 1, and 1500 stays with unit 0.
TEST(UpgradeActionPartTest, CommandsAndParametersAfterTheChain) {
  for (const TPartCase& c : kPartCases) {
    // The checks below are the same for all rows, so the row's name is what tells a failure apart.
    SCOPED_TRACE(c.what);
    // A fresh game for each row keeps parts of earlier rows out of the upgrade.
    TOldGame g(c.version);
    TObj* part = g.AddActionPart(c.command, c.i, c.altInt, c.altInt2);
    ASSERT_TRUE(UpgradeProjectData(g.Db(), c.version, false));
    EXPECT_EQ(part->GetInt(fid::ActionPartCommand), c.wantCommand);
    EXPECT_EQ(part->GetInt(fid::ActionPartInt), c.wantInt);
    EXPECT_EQ(part->GetInt(fid::ActionPartAltInt), c.wantAltInt);
    EXPECT_EQ(part->GetInt(fid::ActionPartAltInt2), c.wantAltInt2);
  }
}

// The same 120000 without a link turns into 2 with unit 2 in the table above. With a link the
// number must not be scaled, so it stays and the unit is 0. The old 5 in the second value is
// overwritten and does not survive as a unit.
TEST(UpgradeActionPartTest, PauseWithALinkCountsInMilliseconds) {
  TOldGame g(109);
  TObj* part = g.AddActionPart(acmd::MakePause, 120000, 5, 0);
  TOldGame::Link(part, fid::ActionPartLink, g.Add(eValues));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 109, false));
  EXPECT_EQ(part->GetInt(fid::ActionPartInt), 120000);
  EXPECT_EQ(part->GetInt(fid::ActionPartAltInt), 0);
}

// Version 99 is the oldest that the upgrade accepts, so this data passes through the whole chain.
TEST(UpgradeActionPartTest, OldCharacterPartsExchangeTheirLinks) {
  TOldGame g(99);
  TObj* a = g.AddNamed(eCharacters, u"A");
  TObj* b = g.AddNamed(eObjects, u"B");
  // Both links are set to different objects, which tells a true exchange from a copy in one
  // direction: afterwards each must be found in the other's place.
  TObj* swap = g.AddActionPart(acmd::SetCharacterToObject);
  TOldGame::Link(swap, fid::ActionPartLink, a);
  TOldGame::Link(swap, fid::ActionPartAltLink, b);
  // Only the second link is set. The exchange has to carry the emptiness over as well, so the
  // first link gets the character and the second ends up null instead of keeping its old target.
  TObj* remove = g.AddActionPart(acmd::RemoveAllItemsFromCharacter);
  TOldGame::Link(remove, fid::ActionPartAltLink, a);
  TObj* music = g.AddActionPart(acmd::ChangeMusic);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 99, false));
  EXPECT_TRUE(IsSame(LinkedObject(swap, fid::ActionPartLink), b));
  EXPECT_TRUE(IsSame(LinkedObject(swap, fid::ActionPartAltLink), a));
  EXPECT_TRUE(IsSame(LinkedObject(remove, fid::ActionPartLink), a));
  EXPECT_EQ(LinkedObject(remove, fid::ActionPartAltLink), nullptr);
  EXPECT_EQ(music->GetInt(fid::ActionPartCommand), acmd::SetMusic);
}

// The old test was stored as a pair of numbers. Some pairs have a new single value, such as 0/2,
// which becomes 3 in the table above. The pairs 0/7 and 2/1 have none, so they are marked with -1
// and the second number is cleared. The upgrade still returns true, and the log tells which part
// needs attention.
TEST(UpgradeActionPartTest, MeaninglessCurrentObjectTestIsMarkedAndReported) {
  TOldGame g(123);
  TObj* scene = g.AddNamed(eScenes, u"Hall");
  // The message names the action and the scene it is stored in, so the part needs this chain of
  // parents: part below action, action below scene.
  TObj* action = g.AddNamed(eActions, u"Enter", scene, 335);
  TObj* part = g.AddActionPart(acmd::IfCurrentObject, 0, 7, 0, action);
  TObj* other = g.AddActionPart(acmd::IfCurrentObject, 2, 1, 0, action);
  // A scene exists now, so without this link the check for a first character would make the
  // upgrade return false.
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters));
  TLogCapture log;
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 123, false));
  EXPECT_EQ(part->GetInt(fid::ActionPartInt), -1);
  EXPECT_EQ(part->GetInt(fid::ActionPartAltInt), 0);
  EXPECT_EQ(other->GetInt(fid::ActionPartInt), -1);
  // Ids are given out while the game is built, so the text is put together from the objects and
  // not written as a literal.
  const std::string expected = "IF_CURRENT_OBJECT action part (id: " + std::to_string(part->GetObjectId()) +
                               ") of action 'Enter' (id: " + std::to_string(action->GetObjectId()) +
                               ") contains invalid settings. Action is stored in 'Hall' (id " +
                               std::to_string(scene->GetObjectId()) +
                               ", table: Scene). Please correct this settings.";
  EXPECT_TRUE(log.Contains(expected)) << log.Text();
}

// The log level silences the message but not the repair: at level 0 the part is still set to -1.
TEST(UpgradeActionPartTest, CurrentObjectWarningFollowsTheLogLevel) {
  TOldGame g(123);
  TObj* part = g.AddActionPart(acmd::IfCurrentObject, 0, 7, 0);
  // Must be in place before the upgrade runs, since the warning is written during that call.
  TLogLevelScope quiet(0);
  TLogCapture log;
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 123, false));
  EXPECT_EQ(part->GetInt(fid::ActionPartInt), -1);
  EXPECT_FALSE(log.Contains("IF_CURRENT_OBJECT"));
}

// The expected codes are SDL key codes for keys without a character: bit 30 set over the scancode,
// so 282 becomes 0x40000000 | 0x3A. The arrow keys do not keep their order, as 273 to 276 map to
// 0x52, 0x51, 0x4F and 0x50, so a fixed offset would not do. 17 and 294 have no entry in the
// mapping and must come through unchanged.
TEST(UpgradeActionPartTest, KeyTriggeredActionsGetSdlKeyCodes) {
  const std::pair<int32_t, int32_t> kKeys[] = {
      {283, 0x4000003B}, {282, 0x4000003A}, {293, 0x40000045}, {273, 0x40000052},
      {274, 0x40000051}, {275, 0x4000004F}, {276, 0x40000050}, {17, 17}, {294, 294},
  };
  TOldGame g(164);
  std::vector<TObj*> actions;
  for (const auto& [key, code] : kKeys) {
    // The conversion applies to actions in the game's own action list, so these are added there.
    TObj* action = g.Add(eActions, g.Game(), fid::GameActions);
    action->SetInt(fid::ActionExecutionType, key, ENotifyMode::Never);
    actions.push_back(action);
  }
  // This action has the same number 283 but is not in the game's list, and the number must stay.
  TObj* elsewhere = g.Add(eActions);
  elsewhere->SetInt(fid::ActionExecutionType, 283, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 164, false));
  for (size_t k = 0; k < actions.size(); ++k)
    EXPECT_EQ(actions[k]->GetInt(fid::ActionExecutionType), kKeys[k].second) << kKeys[k].first;
  EXPECT_EQ(elsewhere->GetInt(fid::ActionExecutionType), 283);
}

// The result is 20 * log10(percent / 100), rounded to a whole number: 50 gives -6.02 and so -6.
// Zero and negative input cannot go through the logarithm and give the floor of -100. There is no
// limit at the top, since 200 percent gives a gain of 6.
TEST(UpgradeActionPartTest, PercentToDecibels) {
  const std::pair<int32_t, int32_t> kVolumes[] = {{100, 0}, {50, -6}, {10, -20}, {1, -40},
                                                  {0, -100}, {-7, -100}, {200, 6}};
  for (const auto& [percent, db] : kVolumes) EXPECT_EQ(PercentToDecibels(percent), db) << percent;
}

}  // namespace
}  // namespace upgrade_test
