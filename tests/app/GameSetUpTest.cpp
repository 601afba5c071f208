// The game set-up after a load, on a small game made in the game control's
// own database: the first scene and character, the placement, the
// interfaces, the key-binding table, the start action with its catch-up, and
// the scripts in their order. Recording seams unless a test installs the
// action runtime.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionRuntimeService.h"
#include "actions/runtime/RunningActions.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/GameInput.h"
#include "app/Player.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "scene/services/ScriptCommandService.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

constexpr uint32_t kNoEntity = 4294967295u;

class GameSetUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec.actions.makeCharacters = true;
    rec.scene.makeInterfaces = true;
    game = control->GetGame()->GetGame();
    hall = Create(eScenes, u"Hall", game, fid::GameSceneLinks);
    garden = Create(eScenes, u"Garden", game, fid::GameSceneLinks);
    door = Create(eObjects, u"Door", hall, fid::SceneObjects);
    door.SetPoint(fid::ObjectPosition, TPoint(300, 420), ENotifyMode::Never);
    door.SetInt(fid::ObjectDirection, -1, ENotifyMode::Never);
    gate = Create(eObjects, u"Gate", garden, fid::SceneObjects);
    gate.SetPoint(fid::ObjectPosition, TPoint(50, 60), ENotifyMode::Never);
    gate.SetInt(fid::ObjectDirection, 90, ENotifyMode::Never);
    hero = Create(eCharacters, u"Hero", game, fid::GameCharacterLinks);
    hero.SetLink(fid::CharacterStartObject, door, false);
    sidekick = Create(eCharacters, u"Sidekick", game, fid::GameCharacterLinks);
    sidekick.SetLink(fid::CharacterStartObject, gate, false);
    game.SetLink(fid::GameFirstScene, hall, false);
    game.SetLink(fid::GameFirstCharacter, hero, false);
  }
  void TearDown() override { control.reset(); }

  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    TPelObjRef object = control->GetGame()->CreateObject(table, parent, field, false);
    object.SetName(name);
    return object;
  }
  TPelObjRef KeyAction(const std::u16string& name, int32_t code) {
    TPelObjRef action = Create(eActions, name, game, fid::GameActions);
    action.SetInt(fid::ActionExecutionType, code, ENotifyMode::Never);
    return action;
  }
  TPelObjRef AddPart(TPelObjRef& action, int32_t command, int32_t value = 0) {
    TPelObjRef part = Create(eActionParts, u"", action, fid::ActionActionParts);
    part.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, value, ENotifyMode::Never);
    return part;
  }
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }
  // The calls of the log that start with `prefix`, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : rec.log.Calls()) {
      if (call.starts_with(prefix)) found.push_back(call);
    }
    return found;
  }

  TRecordingServices rec;
  std::unique_ptr<THGameControl> control = std::make_unique<THGameControl>();
  TPelObjRef game, hall, garden, door, gate, hero, sidekick;
};

// The first scene is the current scene, the first character is current and
// stands at its start object, the start action runs at once with one pass
// at frame time 0, and the key bindings are in place.
TEST_F(GameSetUpTest, TheGameStartsOnItsFirstSceneWithItsFirstCharacterAndItsStartAction) {
  TPelObjRef start = Create(eActions, u"Start", door, fid::ObjectActions);
  game.SetLink(fid::GameStartAction, start, false);
  KeyAction(u"Inventory", 'i');

  ASSERT_TRUE(control->SetUpGame());
  EXPECT_EQ(control->GetSceneControl().GetSceneObject(), hall);
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentScene), hall);
  ASSERT_NE(control->GetCurrentCharacter(), nullptr);
  EXPECT_EQ(control->GetCurrentCharacter()->GetCharacterObject(), hero);
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentCharacter), hero);
  EXPECT_EQ(game.GetLinkedObject(fid::GameScrollCharacter), hero);
  // Direction -1 of the start object faces the character at 270.
  EXPECT_EQ(Calls("character.PlaceOnScene"),
            (std::vector<std::string>{"character.PlaceOnScene " + Id(hero) + " " + Id(hall) + " 300,420 270",
                                      "character.PlaceOnScene " + Id(sidekick) + " " + Id(garden) + " 50,60 90"}));
  ASSERT_EQ(control->GetInput().GetKeyBindings().size(), 1u);
  EXPECT_EQ(control->GetInput().GetKeyBindings()[0].keyCode, 'i');

  rec.log.Clear();
  StartGameOrSavegame(*control, -1);
  EXPECT_EQ(Calls("scene.ChangeScene"), std::vector<std::string>{"scene.ChangeScene " + Id(hall)});
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{"actions.StartAction " + Id(start),
                                                         "actions.ExecuteRunningActions 0"}));
}

// The start action's first part has run before the first frame is drawn:
// here a script part, with the real running actions.
TEST_F(GameSetUpTest, TheStartActionsFirstPartRunsBeforeTheFirstFrame) {
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  TProcessWideScope<TTraceFlags> trace;
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TActionPartHooks> hooks;
  TProcessWideScope<TRunningActions> running;
  TActionRuntimeService actions(*control->GetGame());
  TProcessWideScope<TActionService> installed{&actions};
  TPelObjRef start = Create(eActions, u"Start", door, fid::ObjectActions);
  TPelObjRef part = AddPart(start, acmd::ExecuteScript);
  part.SetString(fid::ActionPartString, u"started = true", ENotifyMode::Never);
  game.SetLink(fid::GameStartAction, start, false);

  ASSERT_TRUE(control->SetUpGame());
  ASSERT_EQ(control->GetCharacters().size(), 2u);
  EXPECT_EQ(control->GetCurrentCharacter()->GetCharacterObject().GetLinkedObject(fid::CharacterScene), hall);
  rec.log.Clear();
  control->RunStartAction();
  const std::vector<std::string> scripts = Calls("lua.RunLuaStringNamed");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("started = true"), std::string::npos) << scripts[0];
  // What the scene runtime does as the game control ends: the characters'
  // animations go before the database.
  ClearRunningAnimations();
  control.reset();  // its characters go before the registry
}

TEST_F(GameSetUpTest, TheKeyBindingTableTellsPressFromReleaseAndWhatSkipsText) {
  const struct {
    int32_t executionType;
    int32_t key;
    int32_t kind;
    int32_t command;  // of the one part; 0 for none
    int32_t value;
    bool skipsText;
  } rows[] = {
      {'a', 'a', 1, 0, 0, false},
      {10000 + 'a', 'a', 2, 0, 0, false},
      {10000 + 27, 27, 2, 0, 0, false},                       // escape released
      {10000 + 0x4000003A, 0x4000003A, 2, 0, 0, false},       // F1 released
      {10000 + 0x40000052, 0x40000052, 2, 0, 0, false},       // up released
      {1000003, 1000003, 4, 0, 0, false},                     // controller button 2
      {1010003, 1000003, 5, 0, 0, false},                     // ... released
      {10000 + 200, 10200, 1, 0, 0, false},                   // no base key: a press of that code
      {10000 + 0x40000046, 10000 + 0x40000046, 1, 0, 0, false},  // print screen: no base key
      {' ', ' ', 1, acmd::SkipCurrentText, 0, true},
      {'s', 's', 1, acmd::ShowHideSnoopAnimations, 1, true},
      {'h', 'h', 1, acmd::ShowHideSnoopAnimations, 0, false},
  };
  for (const auto& row : rows) {
    TPelObjRef action = KeyAction(u"key", row.executionType);
    if (row.command != 0) {
      AddPart(action, acmd::MakePause, 10);
      AddPart(action, row.command, row.value);
    }
  }
  control->BuildKeyBindings();
  control->BuildKeyBindings();  // rebuilt, not appended
  const std::vector<KeyBinding>& bindings = control->GetInput().GetKeyBindings();
  ASSERT_EQ(bindings.size(), std::size(rows));
  for (size_t i = 0; i < bindings.size(); ++i) {
    SCOPED_TRACE(rows[i].executionType);
    EXPECT_EQ(bindings[i].keyCode, rows[i].key);
    EXPECT_EQ(bindings[i].eventKind, rows[i].kind);
    EXPECT_EQ(bindings[i].skipsText, rows[i].skipsText);
    EXPECT_EQ(bindings[i].action.GetInt(fid::ActionExecutionType), rows[i].executionType);
  }
}

// The current character's interfaces are displayed; the first with an
// active command gives the character its command.
TEST_F(GameSetUpTest, TheCurrentCharactersInterfacesAreShownWithTheirActiveCommand) {
  TPelObjRef panel = Create(eInterfaces, u"Panel", game, fid::GameInterfaces);
  TPelObjRef bar = Create(eInterfaces, u"Bar", game, fid::GameInterfaces);
  TPelObjRef look = Create(eButtons, u"Look", bar, fid::InterfaceButtons);
  bar.SetLink(fid::InterfaceActiveCommand, look, false);
  TPellucineObjectList heroInterfaces;
  heroInterfaces.Add(bar.Get());
  hero.SetLinks(fid::CharacterInterfaces, heroInterfaces, false);
  TPellucineObjectList sidekickInterfaces;
  sidekickInterfaces.Add(panel.Get());
  sidekick.SetLinks(fid::CharacterInterfaces, sidekickInterfaces, false);

  ASSERT_TRUE(control->SetUpGame());
  ASSERT_EQ(control->GetInterfaces().size(), 2u);
  ASSERT_EQ(control->GetActiveInterfaces().size(), 1u);
  EXPECT_EQ(control->GetActiveInterfaces()[0]->GetInterfaceObject(), bar);
  EXPECT_EQ(hero.GetLinkedObject(fid::CharacterActiveCommand), look);
  // Their behaviours are created after the scripts.
  EXPECT_EQ(Calls("interface.AttachBehaviours"),
            (std::vector<std::string>{"interface.AttachBehaviours " + Id(panel),
                                      "interface.AttachBehaviours " + Id(bar)}));
}

// After the key bindings: controller.lua, the plugins, the definition
// scripts (line breaks restored; execution scripts do not run), the compiled
// scripts, the game behaviours, the interfaces' behaviours.
TEST_F(GameSetUpTest, ScriptsLoadInTheirOrderAfterTheControllerScript) {
  TTestTempDir dir;
  TCurrentDirScope inside(dir.Path());
  WriteBytes(dir / "controller.lua", "pad = 1");
  const TPelObjRef panel = Create(eInterfaces, u"Panel", game, fid::GameInterfaces);
  TPelObjRef definition = Create(eScripts, u"Definitions", game, fid::GameScriptLinks);
  definition.SetInt(fid::ScriptType, 1, ENotifyMode::Never);
  definition.SetString(fid::ScriptScript, u"a = 1<br/>b = 2", ENotifyMode::Never);
  TPelObjRef execution = Create(eScripts, u"Execution", game, fid::GameScriptLinks);
  execution.SetInt(fid::ScriptType, 0, ENotifyMode::Never);
  execution.SetString(fid::ScriptScript, u"never()", ENotifyMode::Never);
  TPelObjRef block = Create(eBlockContainers, u"Blocks", game, fid::GameBlockContainers);
  TPelObjRef behaviour = Create(eComponents, u"Mover", game, fid::GameBehaviours);
  behaviour.SetInt(fid::ComponentType, 8, ENotifyMode::Never);
  TPelObjRef other = Create(eComponents, u"Physics", game, fid::GameBehaviours);
  other.SetInt(fid::ComponentType, 3, ENotifyMode::Never);
  TScriptObject* const instance = reinterpret_cast<TScriptObject*>(&rec);  // never dereferenced
  rec.lua.componentInstance = instance;

  TLogCapture log(2);
  ASSERT_TRUE(control->SetUpGame());
  const std::vector<std::string> expected = {
      "lua.RunLuaStringNamed controller pad = 1",
      "lua.RegisterActionPartFunction",
      "lua.RunLuaStringNamed " + LinkToTextUtf8(definition.GetIdLink()) + " a = 1\nb = 2",
      "scripts.LoadGameScripts " + Id(block),
      "lua.CreateComponentScriptInstance " + Id(behaviour) + " " + std::to_string(kNoEntity),
      "scripts.CallBehaviour 0 0",
      "interface.AttachBehaviours " + Id(panel),
  };
  std::vector<std::string> seen;
  for (const std::string& call : rec.log.Calls()) {
    if (call.starts_with("lua.Run") || call.starts_with("lua.Register") || call.starts_with("lua.Create") ||
        call.starts_with("scripts.LoadGameScripts") || call.starts_with("scripts.CallBehaviour") ||
        call.starts_with("interface.AttachBehaviours")) {
      seen.push_back(call);
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(control->GetGameBehaviours(), std::vector<TScriptObject*>{instance});
  EXPECT_TRUE(log.Contains("Interfaces loaded. Needed time: "));
  EXPECT_TRUE(log.Contains("Scripts loaded. Needed time: "));
  EXPECT_TRUE(rec.log.Contains("devtools.AdaptConsoleToResolution 0x0"));
  rec.log.Clear();
  control.reset();
  EXPECT_TRUE(rec.log.Contains("scripts.ObjectDecRef"));  // the behaviour's reference
}

// Stored scripts the run time cannot load: its error is logged once, and
// the set-up goes on with the behaviours of the interfaces.
TEST_F(GameSetUpTest, StoredScriptsThatFailAreLoggedAndTheSetUpGoesOn) {
  Create(eBlockContainers, u"Blocks", game, fid::GameBlockContainers);
  const TPelObjRef panel = Create(eInterfaces, u"Panel", game, fid::GameInterfaces);
  rec.scripts.scriptsFail = true;
  TLogCapture log(0);
  ASSERT_TRUE(control->SetUpGame());
  EXPECT_TRUE(log.Contains("a script of the recording run time does not compile")) << log.Text();
  EXPECT_EQ(Calls("interface.AttachBehaviours"), std::vector<std::string>{"interface.AttachBehaviours " + Id(panel)});
}

// A changed game is set up again: the old game's characters, interfaces
// and behaviours go, nothing of it is kept beside the new one.
TEST_F(GameSetUpTest, ASecondSetUpKeepsNothingOfTheFirst) {
  Create(eInterfaces, u"Panel", game, fid::GameInterfaces);
  ASSERT_TRUE(control->SetUpGame());
  ASSERT_EQ(control->GetCharacters().size(), 2u);
  ASSERT_TRUE(control->SetUpGame());
  EXPECT_EQ(control->GetCharacters().size(), 2u);
  EXPECT_EQ(control->GetInterfaces().size(), 1u);
  EXPECT_EQ(control->GetCurrentCharacter()->GetCharacterObject(), hero);
}

TEST_F(GameSetUpTest, AGameWithoutAFirstCharacterIsRefused) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"no first character", [&] { game.ClearLink(fid::GameFirstCharacter, false); },
       "An active character must be defined for a valid game."},
      {"the first character is a scene", [&] { game.SetLink(fid::GameFirstCharacter, garden, false); },
       "An active character must be defined for a valid game."},
      {"no characters", [&] { hero.DeleteObject(); sidekick.DeleteObject(); },
       "There must be at least one character for a valid game."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    TLogCapture log;
    EXPECT_FALSE(control->SetUpGame());
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
}

}  // namespace
