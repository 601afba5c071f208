// The game control's running texts in their one store and the command-state
// reset, over the real scene runtime with the test world: captions shown
// again by their owners' entities when a scene is activated, the texts the
// game control's own operations replace and delete, the reset of what the
// player points at and holds, and the interfaces shown again after a change
// of character.
#include <memory>
#include <string>
#include <vector>

#include "game/GameSceneHost.h"
#include "database/DataVersion.h"
#include "database/Table.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

// Counts the field changes the Game object announces.
class TFieldCounter final : public TEventHandlerInterface {
 public:
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override { changed.push_back(fieldId); }
  std::vector<int32_t> changed;
};

// An interface that records whether it is shown ("Refresh") or hidden.
class TNotedInterface final : public THInterface {
 public:
  TNotedInterface(TPelObjRef object, std::vector<std::string>& calls, std::string name)
      : mObject(std::move(object)), mCalls(calls), mName(std::move(name)) {}
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return false; }
  void Refresh(bool) override { mCalls.push_back(mName + ".Refresh"); }
  void Deactivate() override { mCalls.push_back(mName + ".Deactivate"); }

 private:
  TPelObjRef mObject;
  std::vector<std::string>& mCalls;
  std::string mName;
};

// A run-time character with its own interfaces.
class TCharacterWithInterfaces final : public TShellCharacter {
 public:
  TCharacterWithInterfaces(TPelObjRef object, std::vector<THInterface*> interfaces)
      : mObject(std::move(object)), mInterfaces(std::move(interfaces)) {}
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  void Update(int32_t) override {}
  std::vector<THInterface*> GetInterfaces() const override { return mInterfaces; }

 private:
  TPelObjRef mObject;
  std::vector<THInterface*> mInterfaces;
};

class GameControlTextsTest : public game_control_test::GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    world = std::make_unique<TTestWorld>(*control->GetGame());
  }
  void TearDown() override {
    control->DeleteAllTexts();
    GameControlTest::TearDown();
  }
  TPelObjRef Game() { return control->GetGameObject(); }
  // Makes `scene` the shown scene through the real scene runtime.
  void ShowScene(const TPelObjRef& scene) {
    control->GetSceneControl().ChangeScene(scene, false, false);
    ASSERT_NE(control->GetCurrentScene(), nullptr);
    ASSERT_EQ(control->GetCurrentScene()->GetSceneObject(), scene);
  }
  // The caption an entity shows; null for none.
  static const TRenderedText* ShownBy(int32_t entity) {
    ERegistry& registry = GetRegistry();
    if (entity < 0 || !registry.Has<RText>(static_cast<TEntity>(entity))) return nullptr;
    return registry.Get<RText>(static_cast<TEntity>(entity)).text;
  }
  // The hero with the inventory and the sailor with the command interface;
  // the hero is current and scrolled to, its interface displayed.
  void AddHeroAndSailor() {
    auto inventory = std::make_unique<TNotedInterface>(world->inventory, calls, "Inventory");
    auto commands = std::make_unique<TNotedInterface>(world->commands, calls, "Commands");
    inventoryShown = inventory.get();
    commandsShown = commands.get();
    control->GetInterfaceList().Add(std::move(inventory));
    control->GetInterfaceList().Add(std::move(commands));
    control->GetCharacterList().Add(std::make_unique<TCharacterWithInterfaces>(world->hero, std::vector<THInterface*>{inventoryShown}));
    control->GetCharacterList().Add(
        std::make_unique<TCharacterWithInterfaces>(world->sailor, std::vector<THInterface*>{commandsShown}));
    control->GetCharacterList().SetCurrent(control->FindCharacter(world->hero));
    control->GetCharacterList().SetScroll(control->FindCharacter(world->hero));
    control->RefreshDisplayedInterfaces();
    calls.clear();
  }
  const TGText& Caption(size_t index) { return *control->GetRunningTexts().GetObjectTexts().at(index); }

  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TProcessWideScope<TSceneRuntimeService> scope{runtime.get()};
  std::unique_ptr<TTestWorld> world;
  std::vector<std::string> calls;  // what the interfaces were told
  THInterface* inventoryShown = nullptr;
  THInterface* commandsShown = nullptr;
};

// Captions made while their owners had no entity: when the street is
// activated, only the first caption of an Objects owner on it is shown by
// its owner's entity; a character's caption is passed over, and so is the
// second object's.
TEST_F(GameControlTextsTest, ActivatingASceneShowsTheFirstObjectCaptionOnItsOwner) {
  control->AddObjectText(MakeText(u"hero<p>"), world->hero, 0, TPelObjRef(), TPoint());
  control->AddObjectText(MakeText(u"door<p>"), world->door, 0, TPelObjRef(), TPoint());
  control->AddObjectText(MakeText(u"lamp<p>"), world->lamp, 0, TPelObjRef(), TPoint());
  ASSERT_EQ(control->GetRunningTexts().GetObjectTexts().size(), 3u);
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Caption(i).GetRenderEntity(), kNoEntity);

  ShowScene(world->street);
  const int32_t door = control->FindEntity(world->door);
  const int32_t lamp = control->FindEntity(world->lamp);
  ASSERT_GE(door, 0);
  ASSERT_GE(lamp, 0);
  EXPECT_EQ(ShownBy(door), &Caption(1));
  EXPECT_EQ(Caption(1).GetRenderEntity(), static_cast<TEntity>(door));
  EXPECT_TRUE(GetRegistry().Has<ERenderable>(static_cast<TEntity>(door)));
  EXPECT_EQ(ShownBy(lamp), nullptr);
  EXPECT_EQ(Caption(0).GetRenderEntity(), kNoEntity) << "a character's caption is not attached here";
  EXPECT_EQ(Caption(2).GetRenderEntity(), kNoEntity);
}

// A caption goes onto its owner's entity at once when there is one; a new
// caption of the same owner replaces it there; StopTextOf, RemoveObjectTextOf
// and DeleteAllTexts delete what they name, with their ActiveText objects.
TEST_F(GameControlTextsTest, TheGameControlsTextOperationsReplaceAndDeleteInTheOneStore) {
  ShowScene(world->street);
  const int32_t door = control->FindEntity(world->door);
  control->AddObjectText(MakeText(u"first<p>"), world->door, 0, TPelObjRef(), TPoint());
  const TPelObjRef second = MakeText(u"second<p>");
  control->AddObjectText(second, world->door, 0, TPelObjRef(), TPoint());
  ASSERT_EQ(control->GetRunningTexts().GetObjectTexts().size(), 1u);
  EXPECT_EQ(Caption(0).GetText(), second);
  EXPECT_EQ(ShownBy(door), &Caption(0));

  control->ShowSpeechText(MakeText(u"one<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  const TPelObjRef two = MakeText(u"two<p>");
  control->ShowSpeechText(two, TPelObjRef(), 0, TPelObjRef(), TPoint());
  ASSERT_NE(control->GetCurrentText(), nullptr);
  EXPECT_EQ(control->GetCurrentText()->GetText(), two) << "a new speech text replaces the current one";
  EXPECT_EQ(Game().GetLinkedObject(fid::GameCurrentText), control->GetCurrentText()->GetTextObject());
  control->ShowBackgroundText(MakeText(u"aside<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  control->ShowBackgroundText(MakeText(u"aside<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  ASSERT_EQ(control->GetRunningTexts().GetBackgroundTexts().size(), 2u);
  TTable* activeTexts = nullptr;
  ASSERT_TRUE(control->GetGame()->GetTable(eActiveTexts, activeTexts));
  ASSERT_EQ(activeTexts->GetObjectCount(), 4) << "one ActiveText for each running text";

  // By ActiveText: only the first background text of it, and the current
  // text when it is that one.
  const TPelObjRef firstAside = control->GetRunningTexts().GetBackgroundTexts()[0]->GetTextObject();
  control->StopTextOf(firstAside);
  ASSERT_EQ(control->GetRunningTexts().GetBackgroundTexts().size(), 1u);
  EXPECT_NE(control->GetRunningTexts().GetBackgroundTexts()[0]->GetTextObject(), firstAside);
  control->StopTextOf(control->GetCurrentText()->GetTextObject());
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameCurrentText).IsEmpty());

  control->RemoveObjectTextOf(world->door);
  EXPECT_TRUE(control->GetRunningTexts().GetObjectTexts().empty());
  EXPECT_EQ(ShownBy(door), nullptr);
  control->ShowSpeechText(MakeText(u"three<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  control->DeleteAllTexts();
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  EXPECT_TRUE(control->GetRunningTexts().GetBackgroundTexts().empty());
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  EXPECT_EQ(activeTexts->GetObjectCount(), 0);
}

// The reset forgets what the player points at and holds and what a script
// saved, keeps the selected command, and a second reset announces nothing.
TEST_F(GameControlTextsTest, TheCommandStateResetForgetsPointingAndHoldingButKeepsTheCommand) {
  ShowScene(world->street);
  TPelObjRef game = Game();
  const int32_t door = control->FindEntity(world->door);
  control->GetCommandState().SetCurrentEntity(door);
  ASSERT_EQ(game.GetLinkedObject(fid::GameCurrentObject), world->door);
  game.SetLink(fid::GameActiveCommand, world->lookButton, false);
  control->GetCommandState().SetUsedItem(world->items[0], true);
  ASSERT_EQ(control->GetCursorControl()->GetAttachedItem(), world->items[0]);
  game.SetLink(fid::GameSavedObject, world->lamp, false);
  control->GetCommandState().SyncSavedObject();
  ASSERT_GE(control->GetCommandState().GetSavedEntity(), 0);
  control->GetObjectsUnderCursor().push_back(world->lookButton);

  control->ResetCommandState();
  EXPECT_EQ(control->GetCommandState().GetCurrentEntity(), -1);
  EXPECT_TRUE(game.GetLinkedObject(fid::GameCurrentObject).IsEmpty());
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_FALSE(game.GetBool(fid::GameUsedItemPicked));
  EXPECT_TRUE(control->GetCursorControl()->GetAttachedItem().IsEmpty());
  EXPECT_TRUE(game.GetLinkedObject(fid::GameSavedObject).IsEmpty());
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), -1);
  EXPECT_TRUE(control->GetObjectsUnderCursor().empty());
  EXPECT_EQ(game.GetLinkedObject(fid::GameActiveCommand), world->lookButton) << "the selected command stays";

  TFieldCounter counter;
  game.AttachScriptObject(&counter, false);
  control->ResetCommandState();
  game.DetachScriptObject(&counter);
  EXPECT_TRUE(counter.changed.empty()) << "the second reset changes nothing";
  EXPECT_EQ(game.GetLinkedObject(fid::GameActiveCommand), world->lookButton);
}

// After a change of character, the interfaces it shows again are shown (a
// deactivated interface gets its buttons back); those it does not show are
// hidden.
TEST_F(GameControlTextsTest, AChangeOfCharacterShowsItsInterfacesAgain) {
  ShowScene(world->street);
  AddHeroAndSailor();

  control->ChangeCharacter(world->sailor, false, TPelObjRef());
  EXPECT_EQ(control->GetActiveInterfaces(), std::vector<THInterface*>{commandsShown});
  EXPECT_EQ(calls, (std::vector<std::string>{"Inventory.Deactivate", "Commands.Refresh"}));
  calls.clear();
  control->ChangeCharacter(world->hero, false, TPelObjRef());
  EXPECT_EQ(control->GetActiveInterfaces(), std::vector<THInterface*>{inventoryShown});
  EXPECT_EQ(calls, (std::vector<std::string>{"Commands.Deactivate", "Inventory.Refresh"}));
}

// The state of a loaded savegame names the sailor as the current and the
// scroll character and an earthquake: applying it makes the sailor current
// with its interfaces and the scroll character, and the earthquake runs.
TEST_F(GameControlTextsTest, AppliedSavegameStateMakesItsCharacterCurrentWithItsInterfaces) {
  AddHeroAndSailor();

  TPelObjRef game = Game();
  game.SetLink(fid::GameCurrentCharacter, world->sailor, false);
  game.SetLink(fid::GameScrollCharacter, world->sailor, false);
  game.SetLink(fid::GameCurrentScene, world->street, false);
  game.SetInt(fid::GameScrollSpeed, 500, ENotifyMode::Never);
  game.SetBool(fid::GameQuake, true, ENotifyMode::Never);
  game.SetInt(fid::GameQuakeForce, 4, ENotifyMode::Never);
  game.SetInt(fid::GameQuakeSpeed, 30, ENotifyMode::Never);
  control->ApplySavegameState(kCurrentDataVersion);

  EXPECT_EQ(control->GetCurrentCharacter(), control->FindCharacter(world->sailor));
  EXPECT_EQ(control->GetCharacterList().GetScroll(), control->FindCharacter(world->sailor));
  EXPECT_EQ(control->GetActiveInterfaces(), std::vector<THInterface*>{commandsShown});
  EXPECT_EQ(calls, (std::vector<std::string>{"Inventory.Deactivate", "Commands.Refresh"}));
  EXPECT_FLOAT_EQ(control->GetScroll().GetScrollSpeed(), 0.5f);
  EXPECT_TRUE(control->IsShakeActive());
  // The saved scene is entered through the scene control's fade.
  EXPECT_EQ(control->GetSceneControl().GetSceneObject(), world->street);
}

// Loaded running texts as a savegame from outside may have them: one names
// the door instead of a Text and is left out with a log line (the
// GameCurrentText naming it is cleared), one names no Text at all, one is a
// speech text of the hero and one a caption of the lamp.
TEST_F(GameControlTextsTest, RestoredTextsLeaveOutActiveTextsThatNameNoText) {
  ShowScene(world->street);
  TPellucine& database = *control->GetGame();
  const TPelObjRef wrong = database.CreateActiveObject(eActiveTexts, world->door);
  static_cast<void>(database.CreateActiveObject(eActiveTexts, TPelObjRef()));
  TPelObjRef speech = database.CreateActiveObject(eActiveTexts, MakeText(u"Hi<p>"));
  speech.SetLink(fid::TextOwner, world->hero, false);
  TPelObjRef caption = database.CreateActiveObject(eActiveTexts, MakeText(u"lamp<p>"));
  caption.SetLink(fid::TextOwner, world->lamp, false);
  Game().SetLink(fid::GameCurrentText, wrong, false);
  TLogCapture log(1);

  control->RestoreTexts();
  EXPECT_TRUE(log.Contains("names no text")) << log.Text();
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  ASSERT_EQ(control->GetRunningTexts().GetBackgroundTexts().size(), 1u);
  EXPECT_EQ(control->GetRunningTexts().GetBackgroundTexts()[0]->GetTextObject(), speech);
  ASSERT_EQ(control->GetRunningTexts().GetObjectTexts().size(), 1u);
  EXPECT_EQ(ShownBy(control->FindEntity(world->lamp)), &Caption(0));
}

}  // namespace
