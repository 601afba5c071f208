// The console listings of scenes, conditions, characters and values.
#include <string>
#include <vector>

#include "database/DebugListings.h"
#include "tests/database/RuntimeTestSupport.h"

namespace {

using pel_runtime_test::RuntimeTest;
using TLines = std::vector<std::u16string>;

// SetUp uses the game at once, so the base fixture has to have it ready by then. The tests create
// their objects after that and take the ids for the expected lines from the objects themselves.
class DebugListingsTest : public RuntimeTest {
 protected:
  // Widening the characters one by one is enough here, as a decimal number consists of ASCII
  // characters only.
  std::u16string Id(const TPelObjRef& o) {
    const std::string s = std::to_string(o.GetIdLink().objectId);
    return std::u16string(s.begin(), s.end());
  }
  // Every table the listings read starts empty in these tests.
  void SetUp() override {
    for (int32_t table : {eScenes, eConditions, eCharacters, eValues}) {
      TPellucineObjectList all;
      // The objects are collected before the first one is deleted, so the loop does not walk a
      // table that changes under it.
      game.GetAllObjects(table, all, false);
      for (TPellucineObject* o : all) TPelObjRef::FromObject(o).DeleteObject();
    }
  }
};

// B is created before A, so the expected order can only come from sorting by name, not from the
// order of creation.
TEST_F(DebugListingsTest, ScenesInNameOrder) {
  TPelObjRef b = Create(eScenes, u"B");
  // This turns the listed type into "Menu". Scene A leaves the field at its initial value and is
  // listed as "Playable Scene".
  b.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  b.SetInt(fid::SceneBrightness, 80, ENotifyMode::Never);
  // Stored with a forward slash, the path is expected with a backslash in the listing.
  b.SetPath(fid::SceneBackgroundMusic, u"music/theme.ogg", ENotifyMode::Never);
  b.SetInt(fid::SceneMusicVolume, 70, ENotifyMode::Never);
  b.SetInt(fid::SceneMusicBalance, -20, ENotifyMode::Never);
  TPelObjRef a = Create(eScenes, u"A");
  a.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
  a.SetPath(fid::SceneBackgroundMusic, u"", ENotifyMode::Never);
  a.SetInt(fid::SceneMusicVolume, 0, ENotifyMode::Never);
  a.SetInt(fid::SceneMusicBalance, 0, ENotifyMode::Never);

  // The line already present must survive, as a listing appends to the vector and does not clear
  // it.
  TLines lines = {u"kept"};
  ListAllScenes(lines, game);
  // Each scene takes three lines: its heading, its music and an empty line, which also follows the
  // last scene. An empty music path leaves nothing between the colon and the comma.
  const TLines expected = {
      u"kept",
      u"All Scenes:",
      u"Scene: \"A\" (Id: " + Id(a) + u"), Playable Scene, Brightness: 100%",
      u"Background Music: , Volume: 0, Balance: 0",
      u"",
      u"Scene: \"B\" (Id: " + Id(b) + u"), Menu, Brightness: 80%",
      u"Background Music: music\\theme.ogg, Volume: 70, Balance: -20",
      u"",
  };
  EXPECT_EQ(lines, expected);
}

// The heading appears only when a table has objects. Each call on an empty table adds exactly one
// line, so four calls give four lines.
TEST_F(DebugListingsTest, EmptyTablesGiveOneLineWithoutHeader) {
  TLines lines;
  ListAllScenes(lines, game);
  ListAllConditions(lines, game);
  ListAllCharacters(lines, game);
  ListAllValues(lines, game);
  const TLines expected = {u"This Game Has No Scenes", u"This Game Has No Conditions",
                           u"This Game Has No Characters", u"This Game Has No Values"};
  EXPECT_EQ(lines, expected);
}

TEST_F(DebugListingsTest, ConditionsShowTheStoredValueWithoutEvaluating) {
  TPelObjRef on = Variable(u"door open", true);
  TPelObjRef off = Variable(u"alarm", false);
  // A combination whose stored value differs from what it would evaluate to.
  TPelObjRef combination = Create(eConditions, u"both");
  combination.SetBool(fid::ConditionIsVariable, false, ENotifyMode::Never);
  combination.SetBool(fid::ConditionValue, false, ENotifyMode::Never);
  TPellucineObjectList subs;
  // The only sub-condition is true while the combination stores false, so "True" in its line would
  // mean that the listing had evaluated it.
  subs.Add(on.Get());
  combination.SetLinks(fid::ConditionConditions, subs, false);

  TLines lines;
  ListAllConditions(lines, game);
  // Conditions take one line each, with no empty line between them as scenes and characters have.
  const TLines expected = {
      u"All Conditions:",
      u"Condition: \"alarm\" (Id: " + Id(off) + u"), Value: False",
      u"Condition: \"both\" (Id: " + Id(combination) + u"), Value: False",
      u"Condition: \"door open\" (Id: " + Id(on) + u"), Value: True",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(DebugListingsTest, CharactersWithAndWithoutScene) {
  TPelObjRef hall = Create(eScenes, u"Hall");
  TPelObjRef bob = Create(eCharacters, u"Bob");
  bob.SetLink(fid::CharacterScene, hall, false);
  bob.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
  bob.SetInt(fid::CharacterVisibility, 100, ENotifyMode::Never);
  TPelObjRef ann = Create(eCharacters, u"Ann");
  // A character without a scene is still listed, with an empty scene name and the id -1.
  ann.ClearLink(fid::CharacterScene, false);
  ann.SetBool(fid::CharacterActive, false, ENotifyMode::Never);
  ann.SetInt(fid::CharacterVisibility, 35, ENotifyMode::Never);

  TLines lines;
  ListAllCharacters(lines, game);
  const TLines expected = {
      u"All Characters:",
      u"Character: \"Ann\" (Id: " + Id(ann) + u"), Current Scene: \"\" (Id: -1)",
      u"Active: False, Visibility: 35%",
      u"",
      u"Character: \"Bob\" (Id: " + Id(bob) + u"), Current Scene: \"Hall\" (Id: " + Id(hall) + u")",
      u"Active: True, Visibility: 100%",
      u"",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(DebugListingsTest, ValuesAppendAfterAnotherListing) {
  TPelObjRef score = Create(eValues, u"score");
  score.SetInt(fid::ValueInt, -12, ENotifyMode::Never);
  TPelObjRef coins = Create(eValues, u"coins");
  coins.SetInt(fid::ValueInt, 3, ENotifyMode::Never);
  TLines lines;
  // The conditions table is empty, so this adds its single line; the values heading then follows
  // directly, without a separator.
  ListAllConditions(lines, game);
  ListAllValues(lines, game);
  const TLines expected = {
      u"This Game Has No Conditions",
      u"All Values:",
      u"Value: \"coins\" (Id: " + Id(coins) + u"), Value: 3",
      u"Value: \"score\" (Id: " + Id(score) + u"), Value: -12",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
