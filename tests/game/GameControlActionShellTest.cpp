// The game control as the running actions call it: the command families'
// parts run against the real game control with real run-time characters of
// the test world (speech texts of the current character, the change of the
// current character with its interfaces, a walk, the saved object), a walk
// that goes on after a savegame load, the character lookups, and the
// interface layout by displacement.
#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "game/Savegame.h"
#include "database/ActionPartCommands.h"
#include "database/Texts.h"
#include "foundation/TextConvert.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interaction/InteractionState.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"
#include "storage/StorageServices.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

using game_control_test::GameControlTest;

// An interface of a chosen size that records what the game control tells
// it ("<name>.Refresh", "<name>.Deactivate").
class TShellInterface final : public THInterface {
 public:
  TShellInterface(TPelObjRef object, TCallLog& log, TSize size = TSize())
      : mObject(std::move(object)), mLog(log), mSize(size) {}
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return false; }
  void Refresh(bool hover) override { mLog.Add(Name() + ".Refresh " + (hover ? "hover" : "quiet")); }
  void Deactivate() override { mLog.Add(Name() + ".Deactivate"); }
  TPoint GetPosition() const override { return mPosition; }
  void SetPosition(TPoint position) override { mPosition = position; }
  int32_t GetWidth() const override { return mSize.width; }
  int32_t GetHeight() const override { return mSize.height; }
  bool IsShown() const override { return shown; }
  bool shown = true;

 private:
  std::string Name() const { return ToUtf8(mObject.GetName().ToWString()); }
  TPelObjRef mObject;
  TCallLog& mLog;
  TSize mSize;
  TPoint mPosition;
};

class GameControlActionShellTest : public GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    SetCurrentTextLanguageId(-1);
    SetSpeechLanguageId(-1);
    world = std::make_unique<TTestWorld>(*control->GetGame());
    for (std::vector<TPelObjRef>* list : {&world->walkAnimations, &world->standingAnimations, &world->talkAnimations})
      for (TPelObjRef& animation : *list)
        animation.SetSpriteList(fid::AnimationSprites, FramePictures(2, 10, 20), ENotifyMode::Never);
    world->outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
    world->outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
    world->hero.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
    world->hero.SetPoint(fid::CharacterDestination, TPoint(320, 400), ENotifyMode::Never);
    // The whole street is walkable.
    ways = control->GetGame()->CreateObject(eWaySystems, world->street, fid::SceneWaySystems, false);
    ways.SetPointList(fid::WaySystemBorder, TPointList{{0, 0}, {1000, 0}, {1000, 600}, {0, 600}}, ENotifyMode::Never);
    world->street.SetLink(fid::SceneCurrentWaySystem, ways, false);
    Game().SetLink(fid::GameCurrentScene, world->street, false);
    Game().SetPoint(fid::GameWindowResolution, TPoint(640, 480), ENotifyMode::Never);
    control->UpdateResolution();
    control->GetSceneControl().SetSceneObject(world->street);

    // The inventory is loaded before the characters find theirs.
    auto inventory = std::make_unique<TShellInterface>(world->inventory, services.log);
    inventoryShown = inventory.get();
    control->GetInterfaceList().Add(std::move(inventory));
    hero = AddCharacter(world->hero);
    control->GetCharacterList().SetCurrent(hero);
    Game().SetLink(fid::GameCurrentCharacter, world->hero, false);
    control->MainLoop();  // the first frame: its time is the start
  }
  void TearDown() override {
    // While the game's database is there; the texts before their speakers.
    RunningActions().ClearRunningActions();
    control->GetRunningTexts().Clear();
    control->GetCharacterList().Clear();
    ClearRunningAnimations();
    GameControlTest::TearDown();
    SetCurrentTextLanguageId(-1);
    SetSpeechLanguageId(-1);
  }

  TPelObjRef Game() { return control->GetGameObject(); }
  THCharacter* AddCharacter(const TPelObjRef& character) {
    auto runtime = std::make_unique<THCharacter>(character, world->street);
    runtime->ApplyCharacterData();
    runtime->OnWaySystemChanged(ways, false);
    runtime->UpdateInterfaces();
    THCharacter* added = runtime.get();
    control->GetCharacterList().Add(std::move(runtime));
    return added;
  }
  struct TPart {
    int32_t command = 0;
    int32_t i = 0;
    int32_t altInt = 0;
    int32_t altInt2 = 0;
    TPelObjRef link;
  };
  // Starts an action of the parts and runs its first parts at once.
  TPelObjRef Run(const std::vector<TPart>& parts) {
    TPelObjRef action = control->GetGame()->CreateObject(eActions, TPelObjRef(), -1, false);
    action.SetName(u"test");
    for (const TPart& p : parts) {
      TPelObjRef part = control->GetGame()->CreateObject(eActionParts, action, fid::ActionActionParts, false);
      part.SetInt(fid::ActionPartCommand, p.command, ENotifyMode::Never);
      part.SetInt(fid::ActionPartInt, p.i, ENotifyMode::Never);
      part.SetInt(fid::ActionPartAltInt, p.altInt, ENotifyMode::Never);
      part.SetInt(fid::ActionPartAltInt2, p.altInt2, ENotifyMode::Never);
      part.SetLink(fid::ActionPartLink, p.link, false);
    }
    ExecuteActionParts(StartAction(action), 0, false, nullptr);
    return action;
  }

  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  TProcessWideScope<TRunningTextList> runningTexts;
  TProcessWideScope<TTextHookNames> textHooks;
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TActionPartHooks> hooks;
  TProcessWideScope<TRunningActions> running;
  std::unique_ptr<TTestWorld> world;
  TPelObjRef ways;
  TShellInterface* inventoryShown = nullptr;
  THCharacter* hero = nullptr;
};

TEST_F(GameControlActionShellTest, TheGameControlIsTheActionShellWhileItExists) {
  EXPECT_EQ(GetServices().actionShell, &GameControlActionShell());
  // Only the named character; the current one for an empty handle.
  const TPelObjRef stranger = control->GetGame()->CreateObject(eCharacters, TPelObjRef(), -1, false);
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(world->hero), hero);
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(TPelObjRef()), hero);
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(stranger), nullptr);
  EXPECT_EQ(ActionShell().FindLoadedInterface(world->inventory), inventoryShown);
  EXPECT_EQ(hero->GetInterfaces(), std::vector<THInterface*>{inventoryShown});
  EXPECT_EQ(ActionShell().GetResolution(), TSize(640, 480));
  ActionShell().RequestQuit();
  EXPECT_TRUE(control->IsQuitRequested());
}

// ShowText without a speaker speaks for the current character: the game's
// current text, the hero's speaker, the part waiting until it ends; a second
// speech text replaces the first.
TEST_F(GameControlActionShellTest, ShowTextSpeaksForTheCurrentCharacterUntilTheTextEnds) {
  const TPelObjRef hello = MakeText(u"Hello<p>");
  const TPelObjRef action = Run({{.command = acmd::ShowText, .link = hello}});
  const TGText* shown = control->GetRunningTexts().GetCurrentText();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetText(), hello);
  EXPECT_EQ(shown->GetCharacter(), hero->GetSpeaker());
  EXPECT_EQ(Game().GetLinkedObject(fid::GameCurrentText), shown->GetTextObject());
  EXPECT_TRUE(ActionShell().IsSpeechTextRunning(world->hero));
  EXPECT_TRUE(ActionShell().IsCharacterSpeaking(world->hero));
  EXPECT_FALSE(ActionShell().IsTextAndDialogIdle());
  EXPECT_TRUE(RunningActions().IsActionRunning(action));

  const TPelObjRef bye = MakeText(u"Bye<p>");
  Run({{.command = acmd::ShowText, .link = bye}});
  ASSERT_NE(control->GetRunningTexts().GetCurrentText(), nullptr);
  EXPECT_EQ(control->GetRunningTexts().GetCurrentText()->GetText(), bye);
  EXPECT_FALSE(ActionShell().IsTextActive(hello));

  ActionShell().SkipText();
  EXPECT_EQ(control->GetRunningTexts().GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  EXPECT_TRUE(ActionShell().IsTextAndDialogIdle());
  RunningActions().ExecuteRunningActions(16, false);
  RunningActions().RemoveFinishedActions();
  EXPECT_FALSE(RunningActions().IsActionRunning(action));
}

// A caption goes onto its owner's entity and replaces the owner's earlier
// one; the scene shell finds the characters' speakers.
TEST_F(GameControlActionShellTest, AnObjectTextReplacesTheOwnersCaptionOnItsEntity) {
  EXPECT_EQ(SceneShell().FindCharacterOrCurrent(world->hero), hero->GetSpeaker());
  EXPECT_EQ(SceneShell().FindCharacterOrCurrent(TPelObjRef()), hero->GetSpeaker());
  const TEntity entity = static_cast<TEntity>(hero->GetEntity());
  SceneShell().AddObjectText(MakeText(u"first"), world->hero, 0, TPelObjRef(), TPoint());
  const TPelObjRef second = MakeText(u"second");
  SceneShell().AddObjectText(second, world->hero, 0, TPelObjRef(), TPoint(0, -20));
  const auto& captions = control->GetRunningTexts().GetObjectTexts();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->GetText(), second);
  ASSERT_TRUE(GetRegistry().Has<RText>(entity));
  EXPECT_EQ(GetRegistry().Get<RText>(entity).text, captions[0].get());
  ActionShell().RemoveObjectText(world->hero);
  EXPECT_TRUE(control->GetRunningTexts().GetObjectTexts().empty());
}

// ChangeCharacter on the same scene: the sidekick becomes current and the
// scroll character, its interface is displayed (the hero's deactivated) and
// its active command selected; no scene change.
TEST_F(GameControlActionShellTest, ChangeCharacterMakesTheCharacterCurrentWithItsInterfaces) {
  TPelObjRef tools = control->GetGame()->CreateObject(eInterfaces, Game(), fid::GameInterfaces, false);
  tools.SetName(u"Tools");
  TPelObjRef take = control->GetGame()->CreateObject(eButtons, tools, fid::InterfaceButtons, false);
  tools.SetLink(fid::InterfaceActiveCommand, take, false);
  auto toolsInterface = std::make_unique<TShellInterface>(tools, services.log);
  THInterface* toolsShown = toolsInterface.get();
  control->GetInterfaceList().Add(std::move(toolsInterface));
  TPelObjRef sidekick = control->GetGame()->CreateObject(eCharacters, Game(), fid::GameCharacterLinks, false);
  sidekick.SetName(u"Sidekick");
  sidekick.SetLink(fid::CharacterScene, world->street, false);
  sidekick.SetPoint(fid::CharacterPosition, TPoint(100, 400), ENotifyMode::Never);
  TPellucineObjectList own;
  own.Add(tools.Get());
  sidekick.SetLinks(fid::CharacterInterfaces, own, false);
  THCharacter* second = AddCharacter(sidekick);
  control->RefreshDisplayedInterfaces();
  ASSERT_EQ(control->GetActiveInterfaces(), std::vector<THInterface*>{inventoryShown});
  services.log.Clear();

  Run({{.command = acmd::ChangeCharacter, .link = sidekick}});
  EXPECT_EQ(control->GetCurrentCharacter(), second);
  EXPECT_EQ(control->GetCharacterList().GetScroll(), second);
  EXPECT_EQ(Game().GetLinkedObject(fid::GameCurrentCharacter), sidekick);
  EXPECT_EQ(Game().GetLinkedObject(fid::GameScrollCharacter), sidekick);
  EXPECT_EQ(control->GetActiveInterfaces(), std::vector<THInterface*>{toolsShown});
  EXPECT_EQ(Calls("Inventory."), std::vector<std::string>{"Inventory.Deactivate"});
  EXPECT_EQ(sidekick.GetLinkedObject(fid::CharacterActiveCommand), take);
  EXPECT_TRUE(Calls("scene.ChangeScene").empty());

  // While a text runs the part is dropped.
  Run({{.command = acmd::ShowText, .link = MakeText(u"Wait<p>")}});
  Run({{.command = acmd::ChangeCharacter, .link = world->hero}});
  EXPECT_EQ(control->GetCurrentCharacter(), second);
}

// CharacterGotoXy with its wait walks the real character frame by frame; the
// part goes on once it stands at the target.
TEST_F(GameControlActionShellTest, CharacterGotoWalksTheRunTimeCharacterAndWaitsForIt) {
  const TPelObjRef action = Run({{.command = acmd::CharacterGotoXy, .i = 420, .altInt = 400, .altInt2 = 1, .link = TPelObjRef()}});
  EXPECT_EQ(hero->GetState(), eStateWalking);
  EXPECT_TRUE(RunningActions().IsActionRunning(action));
  int32_t frames = 0;
  while (hero->GetState() == eStateWalking && frames < 500) {
    Frame(16);
    ++frames;
  }
  EXPECT_NEAR(frames, 63, 2);  // 100 pixels at 100 per second
  EXPECT_EQ(*world->hero.GetPoint(fid::CharacterPosition), TPoint(420, 400));
  // The shell's frames run the recording action service: the running
  // actions go on here.
  RunningActions().ExecuteRunningActions(16, false);
  RunningActions().RemoveFinishedActions();
  EXPECT_FALSE(RunningActions().IsActionRunning(action));
}

// The layout by displacement over a 640 x 480 screen: each row an interface
// in display order, where it stands afterwards.
TEST_F(GameControlActionShellTest, InterfacesStandByTheirDisplacementInTheSpaceLeft) {
  struct TRow {
    const char16_t* name;
    int32_t displacement;
    int32_t size;
    TSize own;
    TPoint offset;
    TPoint expected;
  };
  const TRow rows[] = {
      {u"top1", eInterfaceDisplacementTop, 0, {640, 50}, {}, {0, 0}},
      {u"top2", eInterfaceDisplacementTop, 0, {640, 30}, {}, {0, 50}},
      {u"bottom", eInterfaceDisplacementBottom, 0, {640, 40}, {}, {0, 440}},
      {u"top3", eInterfaceDisplacementTop, 20, {640, 60}, {}, {0, 80}},  // the size, not the height, counts
      {u"bottom2", eInterfaceDisplacementBottom, 0, {640, 10}, {}, {0, 430}},
      {u"left", eInterfaceDisplacementLeft, 0, {70, 100}, {}, {0, 0}},
      {u"left2", eInterfaceDisplacementLeft, 0, {30, 100}, {}, {70, 0}},
      {u"right", eInterfaceDisplacementRight, 0, {100, 100}, {540, 5}, {540, 5}},
      {u"absolute", eInterfaceDisplacementAbsolute, 0, {10, 10}, {12, 34}, {12, 34}},
      {u"unknown", 9, 0, {10, 10}, {12, 34}, {0, 0}},
  };
  std::vector<THInterface*> displayed;
  std::vector<TPelObjRef> objects;
  for (const TRow& row : rows) {
    TPelObjRef object = control->GetGame()->CreateObject(eInterfaces, TPelObjRef(), -1, false);
    object.SetName(row.name);
    object.SetInt(fid::InterfaceDisplacement, row.displacement, ENotifyMode::Never);
    object.SetInt(fid::InterfaceSize, row.size, ENotifyMode::Never);
    object.SetPoint(fid::InterfaceOffset, row.offset, ENotifyMode::Never);
    auto interface = std::make_unique<TShellInterface>(object, services.log, row.own);
    displayed.push_back(interface.get());
    objects.push_back(object);
    control->GetInterfaceList().Add(std::move(interface));
  }
  control->GetInterfaceList().Display(displayed);
  control->LayoutInterfaces(false, nullptr);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(ToUtf8(rows[i].name));
    EXPECT_EQ(displayed[i]->GetPosition(), rows[i].expected);
    EXPECT_EQ(*objects[i].GetPoint(fid::InterfacePosition), rows[i].expected);
  }
}

// A relative interface at the mouse is kept on the screen; without the
// mouse it keeps its place (clamped too). Hidden interfaces keep theirs,
// except those shown always; an interface not displayed lays out nothing.
TEST_F(GameControlActionShellTest, ARelativeInterfaceAtTheMouseStaysOnTheScreen) {
  TPelObjRef object = control->GetGame()->CreateObject(eInterfaces, TPelObjRef(), -1, false);
  object.SetName(u"menu");
  object.SetInt(fid::InterfaceDisplacement, eInterfaceDisplacementRelative, ENotifyMode::Never);
  object.SetPoint(fid::InterfaceOffset, TPoint(10, 10), ENotifyMode::Never);
  auto interface = std::make_unique<TShellInterface>(object, services.log, TSize(100, 60));
  TShellInterface* menu = interface.get();
  control->GetInterfaceList().Add(std::move(interface));
  control->GetInterfaceList().Display({menu});

  const struct {
    TPoint mouse;
    bool atMouse;
    TPoint expected;
  } cases[] = {
      {{300, 200}, true, {290, 190}},  {{630, 200}, true, {540, 190}}, {{5, 475}, true, {0, 420}},
      {{630, 470}, true, {540, 420}},  {{0, 0}, false, {540, 420}},    {{-50, -50}, true, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mouse.x) + "," + std::to_string(c.mouse.y));
    control->GetMousePosition() = c.mouse;
    control->LayoutInterfaces(c.atMouse, menu);
    EXPECT_EQ(menu->GetPosition(), c.expected);
  }

  // An interface not displayed: nothing moves.
  TShellInterface stray(object, services.log, TSize(10, 10));
  control->GetMousePosition() = TPoint(300, 200);
  control->LayoutInterfaces(true, &stray);
  EXPECT_EQ(menu->GetPosition(), TPoint(0, 0));

  Game().SetBool(fid::GameHideInterfaces, true, ENotifyMode::Never);
  control->LayoutInterfaces(true, menu);
  EXPECT_EQ(menu->GetPosition(), TPoint(0, 0));
  object.SetBool(fid::InterfaceShowAlways, true, ENotifyMode::Never);
  control->LayoutInterfaces(true, menu);
  EXPECT_EQ(menu->GetPosition(), TPoint(290, 190));
  menu->shown = false;
  control->GetMousePosition() = TPoint(400, 300);
  control->LayoutInterfaces(true, menu);
  EXPECT_EQ(menu->GetPosition(), TPoint(290, 190));
}

}  // namespace

// SaveObject and ExecSavedobject reach the game control's command state: the
// object under the cursor is kept in GameSavedObject, and executing it makes
// it the current object again while another is under the cursor.
TEST_F(GameControlActionShellTest, TheSavedObjectPartsUseTheGameControlsCommandState) {
  TPelObjRef sidekick = control->GetGame()->CreateObject(eCharacters, Game(), fid::GameCharacterLinks, false);
  sidekick.SetName(u"Sidekick");
  sidekick.SetLink(fid::CharacterScene, world->street, false);
  sidekick.SetPoint(fid::CharacterPosition, TPoint(100, 400), ENotifyMode::Never);
  const THCharacter* second = AddCharacter(sidekick);
  TInteractionState& state = control->GetCommandState();

  state.SetCurrentEntity(hero->GetEntity());
  Run({{.command = acmd::SaveObject, .link = TPelObjRef()}});
  EXPECT_EQ(Game().GetLinkedObject(fid::GameSavedObject), world->hero);
  EXPECT_EQ(state.GetSavedEntity(), hero->GetEntity());

  state.SetCurrentEntity(second->GetEntity());
  Run({{.command = acmd::ExecSavedobject, .link = TPelObjRef()}});
  EXPECT_EQ(state.GetCurrentEntity(), hero->GetEntity());
  EXPECT_EQ(Game().GetLinkedObject(fid::GameCurrentObject), world->hero);

  // Nothing under the cursor: the saved object is cleared.
  state.ClearCurrentObject();
  Run({{.command = acmd::SaveObject, .link = TPelObjRef()}});
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameSavedObject).IsEmpty());
  EXPECT_EQ(state.GetSavedEntity(), -1);
}

// A savegame written through the game control while the hero walks: after
// the load the hero stands at the saved point and walks on to its stored
// destination, in the game control's frames.
TEST_F(GameControlActionShellTest, AWalkSavedOnTheWayGoesOnToItsDestinationAfterTheLoad) {
  TTestTempDir dir;
  TServicesScope storage{[](TServices& s) { AddStorageServices(s); }};
  SetSavegameDirectory(FromUtf8(dir / "saves"));
  world->hero.SetPoint(fid::CharacterDestination, TPoint(520, 400), ENotifyMode::Always);
  ASSERT_EQ(hero->GetState(), eStateWalking);
  for (int32_t i = 0; i < 30; ++i) Frame(16);
  const TPoint saved = hero->GetPosition();
  ASSERT_GT(saved.x, 320);
  ASSERT_LT(saved.x, 520);
  ASSERT_TRUE(control->SaveSavegame(5));

  // Sent elsewhere and arrived there before the load.
  world->hero.SetPoint(fid::CharacterDestination, TPoint(100, 300), ENotifyMode::Always);
  ActionShell().FinishAllWalks();
  ASSERT_EQ(hero->GetState(), eStateStanding);
  ASSERT_TRUE(control->LoadSavegame(5));
  EXPECT_EQ(hero->GetPosition(), saved);
  EXPECT_EQ(hero->GetState(), eStateWalking);
  int32_t frames = 0;
  while (hero->GetState() == eStateWalking && frames < 500) {
    Frame(16);
    ++frames;
  }
  // The 200 px at 100 px/s: the rest of the 125 frames after the first 30.
  EXPECT_NEAR(frames, 95, 3);
  EXPECT_EQ(hero->GetPosition(), TPoint(520, 400));
  EXPECT_EQ(*world->hero.GetPoint(fid::CharacterPosition), TPoint(520, 400));
}
