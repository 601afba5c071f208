// The interface, cursor, item and command commands.
#include <string>
#include <vector>

#include "database/RuntimeHelpers.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "tests/actions/CommandFamiliesTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Drives the interface, cursor, item and saved-object commands by running short actions through
// Run and checking what they leave behind. Results show in three places: links and fields of the
// world's data objects, calls recorded in the seams log, and captured log lines. The inventory and
// the verbs share the class bar while the map belongs to other, so a command aimed at bar must
// change the first two and leave the map alone. The hero starts each test with all three
// interfaces, in that order, and several expectations depend on it.
class InterfaceCommandsTest : public TCommandFamiliesTest {
 protected:
  // The class links are set in the body, once the initialisers have created the objects. Moving
  // the map to bar would remove the control object that the class-based tests check for unwanted
  // changes.
  InterfaceCommandsTest()
      : bar(Create(eInterfaceClasses, u"Bar", world.gameObject, fid::GameInterfaceClasses)),
        other(Create(eInterfaceClasses, u"Other", world.gameObject, fid::GameInterfaceClasses)),
        verbs(Create(eInterfaces, u"Verbs", world.gameObject, fid::GameInterfaces)),
        map(Create(eInterfaces, u"Map", world.gameObject, fid::GameInterfaces)) {
    world.inventory.SetLink(fid::InterfaceInterfaceClass, bar, false);
    verbs.SetLink(fid::InterfaceInterfaceClass, bar, false);
    map.SetLink(fid::InterfaceInterfaceClass, other, false);
    hero->SetInterfaces({&inventoryShown, &verbsShown, &mapShown});
  }
  bool Visible(const TPelObjRef& interface) const { return interface.GetBool(fid::InterfaceVisible); }
  // Keeps the order of the links, and the callers compare whole vectors, so a change of order
  // fails a test just as a missing interface does.
  std::vector<int32_t> CharacterInterfaceIds() const {
    TPellucineObjectList list;
    world.hero.GetLinks(fid::CharacterInterfaces, false, list);
    std::vector<int32_t> ids;
    for (TPellucineObject* object : list) ids.push_back(object->GetIdLink().objectId);
    return ids;
  }

  TPelObjRef bar;
  TPelObjRef other;
  TPelObjRef verbs;
  TPelObjRef map;
  // The three wrappers must stay declared below the references: members are initialised in
  // declaration order, and verbsShown and mapShown are built from verbs and map.
  TCommandInterface inventoryShown{world.inventory};
  TCommandInterface verbsShown{verbs};
  TCommandInterface mapShown{map};
};

TEST_F(InterfaceCommandsTest, ShowHideAndToggleActOnEveryInterfaceOfTheClass) {
  struct TCase {
    int32_t how;
    bool inventoryBefore, verbsBefore;
    bool inventoryAfter, verbsAfter;
  };
  // Mode 0 shows, 1 hides and 2 flips. The two rows for mode 2 start from opposite states:
  // true/false must become false/true, which a single shared new state could not produce.
  const TCase cases[] = {
      {0, false, false, true, true},
      {1, true, true, false, false},
      {2, true, false, false, true},  // each flips from its own state
      {2, false, true, true, false},
      {7, true, false, true, false},  // not a mode: nothing changes
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE("Int " + std::to_string(t.how));
    // All three flags are written before each row, so no row depends on what the previous one
    // left.
    world.inventory.SetBool(fid::InterfaceVisible, t.inventoryBefore, ENotifyMode::Never);
    verbs.SetBool(fid::InterfaceVisible, t.verbsBefore, ENotifyMode::Never);
    // The map starts visible because hiding is then noticeable: a hide or toggle that ignored the
    // class would turn this flag to false.
    map.SetBool(fid::InterfaceVisible, true, ENotifyMode::Never);
    TLogCapture log(3);
    Run({{.command = acmd::ShowHideInterface, .i = t.how, .link = bar}});
    EXPECT_EQ(Visible(world.inventory), t.inventoryAfter);
    EXPECT_EQ(Visible(verbs), t.verbsAfter);
    EXPECT_TRUE(Visible(map)) << "another class";
    EXPECT_FALSE(log.Contains("Could not find interface"));
  }
}

TEST_F(InterfaceCommandsTest, AClassNoInterfaceHasIsLoggedAtDebugLevel) {
  // No interface is linked to this new class, so the lookup by class must come back with nothing.
  const TPelObjRef lonely = Create(eInterfaceClasses, u"Lonely", world.gameObject, fid::GameInterfaceClasses);
  TLogCapture log(3);
  // The second argument is the action's name, which the message has to quote; Id(last) supplies
  // the data id expected for that same action.
  Run({{.command = acmd::ShowHideInterface, .i = 0, .link = lonely}}, u"show");
  const std::string hero = Id(world.hero);
  EXPECT_TRUE(log.Contains("Could not find interface with class 'Lonely' for action part SHOW_HIDE_INTERFACE in "
                           "action 'show' (data id: " +
                           Id(last) + "). Current character is 'Hero' (id: " + hero + ")."))
      << log.Text();
  // With no Link the message names the class 'Empty'. Every interface of the fixture has a class,
  // so none matches the empty one.
  Run({{.command = acmd::ShowHideInterface, .i = 2}}, u"empty");
  EXPECT_TRUE(log.Contains("class 'Empty' for action part SHOW_HIDE_INTERFACE in action 'empty'")) << log.Text();
}

TEST_F(InterfaceCommandsTest, FadeInterfaceSetsTheFadeOfTheDisplayedOnesOrLogsTheClass) {
  // The inventory and the verbs have the same class, so leaving out the verbs separates the two
  // conditions: an interface must match the class and also be displayed.
  shell.displayed = {&inventoryShown, &mapShown};  // verbs is not displayed
  // Int becomes the visibility to reach and AltInt the time to get there, here 40 and 300.
  Run({{.command = acmd::FadeInterface, .i = 40, .altInt = 300, .link = bar}});
  EXPECT_EQ(world.inventory.GetInt(fid::InterfaceDestVisibility), 40);
  EXPECT_EQ(world.inventory.GetInt(fid::InterfaceTimeToDestVisibility), 300);
  EXPECT_NE(verbs.GetInt(fid::InterfaceDestVisibility), 40) << "not displayed";

  const TPelObjRef lonely = Create(eInterfaceClasses, u"Lonely", world.gameObject, fid::GameInterfaceClasses);
  // The map is displayed but has another class. Its value is read beforehand so that the check
  // does not rely on a particular default.
  const int32_t before = map.GetInt(fid::InterfaceDestVisibility);
  TLogCapture log(3);
  Run({{.command = acmd::FadeInterface, .i = 10, .altInt = 50, .link = lonely}}, u"fade");
  EXPECT_EQ(map.GetInt(fid::InterfaceDestVisibility), before);
  // Still the 40 of the first run; a 10 here would mean that the fade for the lonely class had
  // reached the inventory.
  EXPECT_EQ(world.inventory.GetInt(fid::InterfaceDestVisibility), 40);
  // Unlike the show/hide message, this one has no sentence about the current character, and the
  // blank before the line break is part of the expected text.
  EXPECT_TRUE(log.Contains("Could not find interface with class 'Lonely' for action part FADE_INTERFACE in action "
                           "'fade' (data id: " +
                           Id(last) + "). \n"))
      << "the line ends with a blank: " << log.Text();
  // The same failed lookup is captured at level 2 instead of 3, which must be enough to keep the
  // message out.
  TLogCapture quiet(2);
  Run({{.command = acmd::FadeInterface, .link = lonely}});
  EXPECT_FALSE(quiet.Contains("Could not find interface")) << "a debug line";
}

TEST_F(InterfaceCommandsTest, ChangeInterfaceReplacesTheClassAndKeepsItsScrollPosition) {
  // The shop shares bar with the inventory and the verbs, so both have to go. The map stays, and
  // the shop is added behind it.
  TPelObjRef shop = Create(eInterfaces, u"Shop", world.gameObject, fid::GameInterfaces);
  shop.SetLink(fid::InterfaceInterfaceClass, bar, false);
  world.inventory.SetInt(fid::InterfaceItemsScrollPosition, 2, ENotifyMode::Never);
  // Different positions, 2 and 5, reveal which removed interface hands its value on. The verbs
  // come after the inventory in the hero's list, so the shop must end with 5.
  verbs.SetInt(fid::InterfaceItemsScrollPosition, 5, ENotifyMode::Never);
  Run({{.command = acmd::ChangeInterface, .link = shop}});
  EXPECT_EQ(CharacterInterfaceIds(), (std::vector<int32_t>{map.GetIdLink().objectId, shop.GetIdLink().objectId}));
  EXPECT_EQ(shop.GetInt(fid::InterfaceItemsScrollPosition), 5) << "the last one left out";

  // An empty Link takes out the interfaces without a class and adds none.
  TPelObjRef plain = Create(eInterfaces, u"Plain", world.gameObject, fid::GameInterfaces);
  // Cleared explicitly, since the case depends on this interface having no class at all.
  plain.ClearLink(fid::InterfaceInterfaceClass, false);
  TCommandInterface plainShown{plain};
  hero->SetInterfaces({&plainShown, &mapShown});
  Run({{.command = acmd::ChangeInterface}});
  EXPECT_EQ(CharacterInterfaceIds(), (std::vector<int32_t>{map.GetIdLink().objectId}));
}

TEST_F(InterfaceCommandsTest, SetActiveSpriteKeepsTheActiveCommandsSprite) {
  // The look button has to be the interface's active command, because that is the exception under
  // test: Int 0 takes the active sprite from use but not from look.
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.lookButton, false);
  const TGInterface shown(world.inventory);
  TButton* look = shown.FindButton(world.lookButton);
  TButton* use = shown.FindButton(world.useButton);
  ASSERT_TRUE(look && use);
  // The command reaches a button's entity through this map from object id to entity. The end of
  // the test empties it to show that nothing happens without an entry.
  seams.shell.entities = {{world.lookButton.GetIdLink().objectId, static_cast<int32_t>(look->entity)},
                          {world.useButton.GetIdLink().objectId, static_cast<int32_t>(use->entity)}};
  // Yields the address of the picture now on the sprite, so the checks below compare identity and
  // not picture contents.
  const auto picture = [&](TButton* button) { return Registry().Get<RSprite>(button->entity).picture; };
  look->ShowActiveSprite(true);
  struct TCase {
    TButton* button;
    TPelObjRef object;
    int32_t active;
    bool showsActive;
  };
  // The order matters for use: Int 1 gives it the active picture first, so the following Int 0 has
  // something to take away.
  const TCase cases[] = {
      {look, world.lookButton, 0, true},  // the active command keeps its active sprite
      {use, world.useButton, 1, true},
      {use, world.useButton, 0, false},
      {look, world.lookButton, 1, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(std::string(t.button == look ? "look " : "use ") + std::to_string(t.active));
    Run({{.command = acmd::SetActiveSprite, .i = t.active, .link = t.object}});
    EXPECT_EQ(picture(t.button), t.showsActive ? &t.button->GetActivePicture() : &t.button->GetInactivePicture());
  }
  // A button without an entity: nothing happens.
  seams.shell.entities.clear();
  Run({{.command = acmd::SetActiveSprite, .i = 0, .link = world.useButton}});
  // The loop left use with its inactive picture, where an Int 0 that still worked would go
  // unnoticed. Starting from the active picture makes such a change visible.
  use->ShowActiveSprite(true);
  Run({{.command = acmd::SetActiveSprite, .i = 0, .link = world.useButton}});
  EXPECT_EQ(picture(use), &use->GetActivePicture());
}

TEST_F(InterfaceCommandsTest, SetCommandSetsTheActiveOneOrResetsOrStepsItsInterface) {
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.useButton, false);
  // Mode 0 writes the game's active command, whereas modes 1 and 2 below are checked on the
  // inventory's own active command.
  Run({{.command = acmd::SetCommand, .i = 0, .link = world.useButton}});
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameActiveCommand), world.useButton);
  // The inventory was set to use above, so finding look afterwards proves that the reset took
  // place.
  Run({{.command = acmd::SetCommand, .i = 1}});
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.lookButton) << "the standard one";
  TPelObjRef stepped = world.inventory;
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.lookButton, false);
  // The expected successor comes from calling the stepping function directly, so the test does not
  // fix the order of the buttons.
  SelectNextInterfaceCommand(stepped);
  const TPelObjRef next = world.inventory.GetLinkedObject(fid::InterfaceActiveCommand);
  // Back to the same starting button; otherwise the command would step on from next and the
  // comparison would be off by one.
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.lookButton, false);
  Run({{.command = acmd::SetCommand, .i = 2}});
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), next);
  // The Link is look while the game's active command is use, so a write by the unknown mode would
  // show up.
  Run({{.command = acmd::SetCommand, .i = 3, .link = world.lookButton}});
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameActiveCommand), world.useButton) << "not a mode";
}

TEST_F(InterfaceCommandsTest, CursorCommands) {
  const TPelObjRef cursor = Create(eCursors, u"Hand", world.gameObject, fid::GameCursors);
  const TPelObjRef menuCursor = Create(eCursors, u"Arrow", world.gameObject, fid::GameCursors);
  world.menu.SetLink(fid::SceneCursor, menuCursor, false);
  Run({{.command = acmd::SetCursor, .link = cursor}});
  EXPECT_TRUE(Logged("shell.SetCursor " + Id(cursor)));
  // The log is emptied because the next check compares the complete list of shell calls, which
  // would still hold the previous one.
  seams.log.Clear();
  Run({{.command = acmd::SetCursor}});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{}) << "no active command";
  // With an empty Link the active command itself serves as the cursor object, so its id is the one
  // passed to the shell.
  world.gameObject.SetLink(fid::GameActiveCommand, world.useButton, false);
  Run({{.command = acmd::SetCursor}});
  EXPECT_TRUE(Logged("shell.SetCursor " + Id(world.useButton)));
  seams.log.Clear();
  TCommandScene menu(seams.log, world.menu);
  menu.menu = true;
  // The active command is still set at this point, so the result shows that in a menu the scene's
  // own cursor takes precedence.
  runtime.scene = &menu;
  Run({{.command = acmd::SetCursor}});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.SetCursor " + Id(menuCursor)});
  // The menu scene is a local of this test, so the runtime must not keep pointing at it after the
  // body ends. The commands below also run in the normal scene again.
  runtime.scene = &scene;

  Run({{.command = acmd::ShowHideCursor, .i = 1}, {.command = acmd::ShowHideInterfaces, .i = 1}});
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameHideCursor));
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameHideInterfaces));
  Run({{.command = acmd::ShowHideCursor, .i = 2}, {.command = acmd::ShowHideInterfaces, .i = 0}});
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideCursor)) << "only 1 hides";
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideInterfaces));
}

TEST_F(InterfaceCommandsTest, ItemsArePickedAddedRemovedAndGiven) {
  const TPelObjRef key = world.items[0];
  const TPelObjRef coin = world.items[1];
  // Returns the ids in link order, so the expectations also cover the order in which items were
  // added.
  const auto items = [](const TPelObjRef& character) {
    TPellucineObjectList list;
    character.GetLinks(fid::CharacterItems, false, list);
    std::vector<int32_t> ids;
    for (TPellucineObject* object : list) ids.push_back(object->GetIdLink().objectId);
    return ids;
  };
  const int32_t keyId = key.GetIdLink().objectId;
  const int32_t coinId = coin.GetIdLink().objectId;

  // Int 1 passes the item on as picked and Int 0 without that mark; both parts run in one action.
  Run({{.command = acmd::SetPickupItem, .i = 1, .link = key}, {.command = acmd::SetPickupItem, .i = 0, .link = coin}});
  EXPECT_TRUE(Logged("shell.SetUsedItem " + Id(key) + " picked"));
  EXPECT_TRUE(Logged("shell.SetUsedItem " + Id(coin)));
  Run({{.command = acmd::SetPickupItem, .i = 1}});
  EXPECT_TRUE(Logged("shell.SetUsedItem -1")) << "no item is never picked";

  // Added to the current character (an empty AltLink), then removed: the
  // used item leaves the cursor first.
  Run({{.command = acmd::AddRemoveItem, .i = 0, .link = key}, {.command = acmd::AddRemoveItem, .i = 0, .link = coin}});
  EXPECT_EQ(items(world.hero), (std::vector<int32_t>{keyId, coinId}));
  // Only the key is the used item. Removing the coin must therefore leave the shell alone, while
  // removing the key must clear the cursor.
  world.gameObject.SetLink(fid::GameUsedItem, key, false);
  seams.log.Clear();
  Run({{.command = acmd::AddRemoveItem, .i = 1, .link = coin}});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{}) << "the coin is not the used item";
  Run({{.command = acmd::AddRemoveItem, .i = 1, .link = key}});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.ClearUsedItem"});
  EXPECT_EQ(items(world.hero), std::vector<int32_t>{});

  // To another character, then all given to the hero and all taken away.
  const TPelObjRef sidekick = Create(eCharacters, u"Sidekick", world.gameObject, fid::GameCharacterLinks);
  Run({{.command = acmd::AddRemoveItem, .i = 0, .link = key, .altLink = sidekick},
       {.command = acmd::AddRemoveItem, .i = 0, .link = coin, .altLink = sidekick}});
  EXPECT_EQ(items(sidekick), (std::vector<int32_t>{keyId, coinId}));
  TGCharacter giver(sidekick, world.street);
  // The sidekick's TGCharacter is entered in the shell's list before the items are handed over;
  // Link names the giver and AltLink the receiver.
  shell.characters.push_back({sidekick, &giver});
  Run({{.command = acmd::GiveAllItemsToCharacter, .link = sidekick, .altLink = world.hero}});
  EXPECT_EQ(items(sidekick), std::vector<int32_t>{});
  EXPECT_EQ(items(world.hero), (std::vector<int32_t>{keyId, coinId}));
  seams.log.Clear();
  // With an empty Link the current character, here the hero, loses everything.
  Run({{.command = acmd::RemoveAllItemsFromCharacter}});
  EXPECT_EQ(items(world.hero), std::vector<int32_t>{});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.ClearUsedItem"}) << "whatever the used item";

  // Without a current character nothing is added.
  world.gameObject.ClearLink(fid::GameCurrentCharacter, false);
  Run({{.command = acmd::AddRemoveItem, .i = 0, .link = key}});
  EXPECT_EQ(items(world.hero), std::vector<int32_t>{});
}

TEST_F(InterfaceCommandsTest, TheSavedObjectIsSavedExecutedAndCleared) {
  // The link is filled first so that the final check for an empty link can fail if the clearing
  // part does nothing.
  world.gameObject.SetLink(fid::GameSavedObject, world.door, false);
  Run({{.command = acmd::SaveObject}, {.command = acmd::ExecSavedobject}, {.command = acmd::ClearSavedobject}});
  EXPECT_TRUE(Logged("shell.SaveCurrentObject"));
  EXPECT_TRUE(Logged("shell.ExecuteSavedObject"));
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameSavedObject).IsEmpty());
}

}  // namespace
