// The run-time characters (TCharacterList) through the game control: the id
// index, the current character and the entity lookup.
#include "tests/game/GameControlTestSupport.h"

namespace {

using game_control_test::TFakeCharacter;

// Checks that characters are found by object id, that the game control falls back to the current
// one, and how a list updates and clears. The first test adds fakes to the game control's own list
// and looks them up by object reference. The second drives a bare list with its own game, log and
// deletion counter, passing it a stub scene that either is a menu or is not.
class CharacterListTest : public game_control_test::GameControlTest {};

TEST_F(CharacterListTest, CharactersInOneBucketAreBothFound) {
  std::vector<TPelObjRef> objects;
  TPelObjRef five;
  TPelObjRef oneThirtyThree;
  // The database hands out the ids, so objects are made until 133 turns up. As 133 = 5 + 128, both
  // ids meet in one bucket wherever the bucket is the id modulo 128.
  for (int i = 0; i < 300 && oneThirtyThree.IsEmpty(); ++i) {
    TPelObjRef object = NewObject(eCharacters);
    if (object.GetIdLink().objectId == 5) five = object;
    if (object.GetIdLink().objectId == 133) oneThirtyThree = object;
  }
  ASSERT_FALSE(five.IsEmpty());
  ASSERT_FALSE(oneThirtyThree.IsEmpty());
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(five, services.log));
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(oneThirtyThree, services.log));
  TShellCharacter* first = control->FindCharacter(five);
  TShellCharacter* second = control->FindCharacter(oneThirtyThree);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetCharacterObject().GetIdLink().objectId, 5);
  EXPECT_EQ(second->GetCharacterObject().GetIdLink().objectId, 133);

  control->GetCharacterList().SetCurrent(first);
  EXPECT_EQ(control->GetCharacterOrCurrent(TPelObjRef()), first);
  EXPECT_EQ(control->GetCharacterOrCurrent(oneThirtyThree), second);
  // A character object that was not added to the list acts like an empty reference: the fallback
  // gives the current character, the plain lookup null.
  TPelObjRef notACharacter = NewObject(eCharacters);
  EXPECT_EQ(control->GetCharacterOrCurrent(notACharacter), first);
  EXPECT_EQ(control->FindCharacter(notACharacter), nullptr);
  EXPECT_EQ(control->FindCharacter(TPelObjRef()), nullptr);
  EXPECT_EQ(control->FindEntity(oneThirtyThree), 233);
}

class TListScene final : public TGScene {
 public:
  explicit TListScene(bool menu) : mMenu(menu) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return 1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return mMenu; }
  void UpdateSnoopFade(int32_t) override {}

 private:
  TPelObjRef mObject;
  bool mMenu;
};

// Without a game control: a menu scene holds the characters still, and
// Clear forgets the current and scroll characters before it deletes them.
TEST(CharacterList, AMenuSceneHoldsTheCharactersAndClearDeletesEachOnce) {
  TPellucineGame game;
  TCallLog log;
  int deleted = 0;
  TCharacterList list;
  list.Add(nullptr);  // nothing
  list.Add(std::make_unique<TFakeCharacter>(game.CreateObject(eCharacters, TPelObjRef(), -1, false), log, &deleted));
  ASSERT_EQ(list.GetAll().size(), 1u);
  TShellCharacter* only = list.GetAll()[0].get();
  // Held by value, because Clear deletes the character behind `only` and the last lookup still
  // needs its object.
  const TPelObjRef object = only->GetCharacterObject();
  list.SetCurrent(only);
  list.SetScroll(only);
  const TListScene menu(true);
  const TListScene room(false);
  list.Update(&menu, 10);
  EXPECT_TRUE(log.Calls().empty());
  list.Update(&room, 10);
  // A null scene does not hold the characters, so the 5 is logged, while the menu's 10 left no
  // entry.
  list.Update(nullptr, 5);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"character.Update 10", "character.Update 5"}));
  list.Clear();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  EXPECT_EQ(list.GetScroll(), nullptr);
  EXPECT_EQ(list.Find(object), nullptr);
}

}  // namespace
