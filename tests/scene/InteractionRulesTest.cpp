// The rules of the interaction beyond the scenarios: the search codes'
// stored aliases, any-object fixtures, item selection, comments and giving,
// walking up to characters, turning, the alignment on immediate execution,
// menus, the saved object, the target filter, the cursor queries, the
// action-text hook and the behaviours' mouse events.
#include "database/RuntimeHelpers.h"
#include "tests/scene/InteractionTestSupport.h"

using namespace interaction_test;

namespace {

using Calls = std::vector<std::string>;

// Each test drives the interaction state of its own TInteractionWorld, which gtest builds anew
// with the fixture for every test. A test stores actions on objects, selects a command and an
// item, hovers an entity and clicks, then compares the logged calls and the fields of the game and
// the hero with what the rule demands. Where a test needs a second untouched world it makes a
// local `t`, and from there on it has to use the objects, state and log of `t` rather than the
// inherited ones.
class InteractionRules : public ::testing::Test, public TInteractionWorld {
 protected:
  // A left click on the entity (made current first) with the command and,
  // when given, the item (on the cursor when `picked`); the outcome calls.
  Calls Click(int32_t entity, const TPelObjRef& command, const TPelObjRef& item = TPelObjRef(),
              bool picked = false, int32_t event = kEventLeftClick) {
    // The log is cleared only after the hover, so enter and leave actions and the calls made by
    // selecting stay out of the answer. What remains is the effect of ExecuteCommand alone.
    SelectCommand(command);
    // Called for the empty default too, so that an item left in use by an earlier Click in the
    // same test does not take part in this one.
    UseItem(item, picked);
    state.SetCurrentEntity(entity);
    seams.log.Clear();
    state.ExecuteCommand(event);
    return Outcome();
  }
};

// Types 10, 11, 18 and 19 are search codes of types 6 and 17; actions
// stored with them (scripts can write them) are found by their own code.
TEST_F(InteractionRules, StoredSearchCodesAreFoundByTheirOwnCodeOnly) {
  struct Case {
    const char* what;
    int32_t storedType;
    bool withItem;       // the coin used (not picked); the action's fixture is the coin then
    const char* result;  // "start" at once, "walk" there first, "none" found
  } cases[] = {
      {"17 by code 18: at once", 17, false, "start"},
      {"18 stored: found by code 18, at once", 18, false, "start"},
      {"6 by code 10: walks first", 6, false, "walk"},
      {"10 stored: found by code 10, walks first", 10, false, "walk"},
      {"17 with the item by code 19: at once", 17, true, "start"},
      {"19 stored with the item: at once", 19, true, "start"},
      {"11 stored with the item: walks first", 11, true, "walk"},
      {"18 stored is not found with an item (code 19)", 18, true, "none"},
      {"19 stored is not found without an item (code 18)", 19, false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, since an action added to the door stays there and a later case
    // could find it.
    TInteractionWorld t;
    // With the coin in use, the coin is also the action's fixture. Otherwise both are empty and
    // the search runs without an item.
    const TPelObjRef item = c.withItem ? t.world.items[1] : TPelObjRef();
    const TPelObjRef action = t.DoorAction(u"a", c.storedType, t.world.useWithButton, item);
    t.SelectCommand(t.world.useWithButton);
    t.UseItem(item, false);
    t.state.SetCurrentEntity(t.door);
    t.seams.log.Clear();
    t.state.ExecuteCommand(kEventLeftClick);
    // Read before the hero is moved, so it tells whether the click alone was enough. The type 17
    // and type 18 rows without an item start here, while the type 6 and type 10 rows do not.
    const bool started = t.seams.log.Contains(t.Started(action));
    // The hero walks there in every case that starts nothing; on arrival
    // only a found action starts.
    t.PutHeroAt(TPoint(600, 400));
    // Carries out what the click stored for the arrival, with the hero now standing at the door's
    // walk position.
    t.state.ExecuteDestinationCommandAtObject(t.world.hero, t.world.door);
    const bool onArrival = t.seams.log.Contains(t.Started(action));
    // The log still holds the click's calls, so onArrival is true as well for an action that
    // started at once, and `started` has to be tested first. For type 11 with the coin, started is
    // false and onArrival true, which gives "walk"; for type 18 with the coin both are false,
    // which gives "none".
    EXPECT_EQ(std::string(started ? "start" : onArrival ? "walk" : "none"), c.result);
  }
}

// An action whose fixture is any object matches whichever item is in use, but it must not end the
// search when it would first need a walk. The hero is away from the door in the first half, so the
// coin's own immediate action wins although the any-object action was added before it.
TEST_F(InteractionRules, AnAnyObjectFixtureThatNeedsWalkingLetsTheSearchGoOn) {
  TPelObjRef any = DoorAction(u"any", eExecutionTypeActionCommandBoth, world.useWithButton);
  any.SetLinkToAny(fid::ActionFixture, false);
  const TPelObjRef coin = DoorAction(u"coin", eExecutionTypeActionCommandImBoth, world.useWithButton, world.items[1]);
  EXPECT_EQ(Click(door, world.useWithButton, world.items[1]), Calls{Started(coin)});

  // At the door the any-object action starts.
  TInteractionWorld t;
  // A fresh world without the coin action, so that the any-object action is the only one that can
  // answer.
  TPelObjRef atDoor = t.DoorAction(u"any", eExecutionTypeActionCommandBoth, t.world.useWithButton);
  atDoor.SetLinkToAny(fid::ActionFixture, false);
  t.PutHeroAt(TPoint(600, 400));
  t.SelectCommand(t.world.useWithButton);
  // The key this time, which the action does not name anywhere; it matches through the any-object
  // link.
  t.UseItem(t.world.items[0], false);
  t.state.SetCurrentEntity(t.door);
  t.seams.log.Clear();
  t.state.ExecuteCommand(kEventLeftClick);
  EXPECT_EQ(t.Outcome(), Calls{t.Started(atDoor)});
}

// What a click on an inventory item does depends on the command and on two draggable flags, one on
// the game and one on the command's button. The three parts go through a combined command without
// dragging, a normal command that can drag, and a normal command that cannot.
TEST_F(InteractionRules, AnItemClickedWithACombinedCommandBecomesTheUsedItemOrHangsOnTheCursor) {
  EXPECT_EQ(Click(key, world.useWithButton), Calls{});
  EXPECT_EQ(Game(fid::GameUsedItem), world.items[0]);
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameUsedItemPicked));

  // Draggable items with a draggable command: picked onto the cursor, even
  // for a normal command.
  world.gameObject.SetBool(fid::GameDraggableItems, true, ENotifyMode::Never);
  // Both flags are needed: the game's flag stays on for the last part, where clearing this one
  // alone stops the item from being picked.
  world.walkButton.Get()->SetBool(fid::ButtonDraggable, true, ENotifyMode::Never);
  EXPECT_EQ(Click(key, world.walkButton), Calls{"shell.AttachCursorItem " + Id(world.items[0])});
  EXPECT_EQ(Game(fid::GameUsedItem), world.items[0]);
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameUsedItemPicked));

  // A normal command that cannot drag: nothing selected.
  world.walkButton.Get()->SetBool(fid::ButtonDraggable, false, ENotifyMode::Never);
  // The key is still on the cursor from the click before. It has to be gone first, because the
  // check below is that this click selects nothing.
  UseItem(TPelObjRef(), false);
  EXPECT_EQ(Click(key, world.walkButton), Calls{});
  EXPECT_TRUE(Game(fid::GameUsedItem).IsEmpty());
}

TEST_F(InteractionRules, UnhandledClicksAtTheTargetCommentOrTakeTheItemBack) {
  world.gameObject.SetInt(fid::GameCommandBehaviour, eSetStdCommandAlways, ENotifyMode::Never);
  PutHeroAt(TPoint(600, 400));
  // A non-standard command: the hero comments, and the command returns.
  EXPECT_EQ(Click(door, world.useWithButton), Calls{"hero.SayComment " + Id(world.useWithButton)});
  // The reset happens although no action was found, because the behaviour set above is the one
  // that always returns to the standard command.
  EXPECT_EQ(world.commands.GetLinkedObject(fid::InterfaceActiveCommand), world.walkButton);
  // The standard command without an item: nothing is said.
  EXPECT_EQ(Click(door, world.walkButton), Calls{});
  // An item given to the hero itself goes back into its inventory.
  hero.near = true;
  // The hero is giver and receiver at once. GiveItemTo follows only after IsNear has answered yes;
  // with a no, as for the sailor in the next test, the hero would walk instead.
  EXPECT_EQ(Click(hero.GetEntity(), world.giveButton, world.items[0]),
            (Calls{"hero.IsNear " + Id(world.hero), "hero.GiveItemTo " + Id(world.hero) + " " + Id(world.items[0])}));
}

TEST_F(InteractionRules, AClickOnACharacterAwayWalksUpToIt) {
  TFakeInteractionCharacter sailor(seams.log, world.sailor, "sailor");
  // The fake's `near` flag has not been set yet, so the nearness question is answered with no and
  // the click ends in a walk with no item given.
  EXPECT_EQ(Click(sailor.GetEntity(), world.giveButton, world.items[1]),
            (Calls{"sailor.IsNear " + Id(world.hero), "hero.WalkToCharacter " + Id(world.sailor) + " 1"}));
  // Near it, the hero turns to it first (the sailor is to the right: 0).
  PutHeroAt(TPoint(320, 420));
  // Faces the hero away from the sailor, so that the 0 checked below can only come from the turn.
  world.hero.SetInt(fid::CharacterDirection, 180, ENotifyMode::Never);
  sailor.near = true;
  Click(sailor.GetEntity(), world.giveButton, world.items[1]);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 0);
}

// An object's direction is handed to the character before the action starts. If that sets off a
// turn, the action must wait, and the click is stored in the same fields that a walk to the object
// uses.
TEST_F(InteractionRules, AtTheTargetTheCharacterTurnsAndAStartedTurnKeepsTheCommandForItsEnd) {
  const TPelObjRef open = DoorAction(u"open", eExecutionTypeActionCommand, world.useWithButton);
  world.door.SetInt(fid::ObjectDirection, 90, ENotifyMode::Never);
  PutHeroAt(TPoint(600, 400));
  EXPECT_EQ(Click(door, world.useWithButton), Calls{Started(open)});
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90);

  // The hero of the first world already faces 90, so the waiting case needs a hero that has not
  // turned yet.
  TInteractionWorld t;
  t.DoorAction(u"open", eExecutionTypeActionCommand, t.world.useWithButton);
  t.world.door.SetInt(fid::ObjectDirection, 90, ENotifyMode::Never);
  t.PutHeroAt(TPoint(600, 400));
  t.hero.state = 5;  // the direction started a turn
  t.SelectCommand(t.world.useWithButton);
  t.state.SetCurrentEntity(t.door);
  t.seams.log.Clear();
  t.state.ExecuteCommand(kEventLeftClick);
  EXPECT_EQ(t.Outcome(), Calls{"hero.SetDestinationPending 1"});
  // The object and the command must both survive the click, or nothing would be left to carry out
  // when the turn ends. No start is in the outcome above.
  EXPECT_EQ(t.world.hero.GetLinkedObject(fid::CharacterDestinationObject), t.world.door);
  EXPECT_EQ(t.Game(fid::GameDestinationCommand), t.world.useWithButton);
}

// An immediate action does not need the hero at the door, but with this game flag the hero stops
// and turns before the action starts. The walk position is 100 pixels straight up from the hero,
// as y grows downwards, and up is direction 90.
TEST_F(InteractionRules, AnImmediateCommandAlignsTheCharacterWhenTheGameSaysSo) {
  world.gameObject.SetBool(fid::GameAlignCharacterOnImExecution, true, ENotifyMode::Never);
  PutHeroAt(TPoint(600, 500));  // below the door's walk position (600, 400)
  const TPelObjRef look = DoorAction(u"look", eExecutionTypeActionCommandIm, world.useWithButton);
  EXPECT_EQ(Click(door, world.useWithButton), (Calls{"hero.StopWalking", Started(look)}));
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90);
}

TEST_F(InteractionRules, WithoutTheCurrentCharacterOnTheSceneNothingWalksButImmediateActionsStart) {
  // The hero's scene now differs from the scene the shell shows, which is what makes the hero
  // absent.
  world.hero.SetLink(fid::CharacterScene, world.menu, false);
  const TPelObjRef open = DoorAction(u"open", eExecutionTypeActionCommand, world.useWithButton);
  EXPECT_EQ(Click(door, world.useWithButton), Calls{});
  // No destination may be stored either, since a character on another scene could never arrive.
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterDestinationObject).IsEmpty());
  const TPelObjRef look =
      AddAction(world.lamp, fid::ObjectActions, u"look", eExecutionTypeActionCommandIm, world.useWithButton);
  EXPECT_EQ(Click(lamp, world.useWithButton), Calls{Started(look)});
  // Click has cleared the log in between, so this only shows that the click on the lamp did not
  // start the door's action as well.
  EXPECT_FALSE(seams.log.Contains(Started(open)));
}

// The immediate command action would start at once on an ordinary scene, so its absence from the
// outcome shows that a menu skips the command codes. The hero is moved to the menu too, which
// rules out an absent character as the reason.
TEST_F(InteractionRules, OnAMenuOnlyTheMenuCodesAreSearchedAndNothingElseHappens) {
  seams.shell.currentScene = world.menu;
  world.hero.SetLink(fid::CharacterScene, world.menu, false);
  DoorAction(u"command", eExecutionTypeActionCommandIm, world.useWithButton);
  const TPelObjRef click = DoorAction(u"click", eExecutionTypeLeftMouseClickIm);
  EXPECT_EQ(Click(door, world.useWithButton), Calls{Started(click)});
  EXPECT_EQ(world.commands.GetLinkedObject(fid::InterfaceActiveCommand), world.useWithButton);
  EXPECT_EQ(state.GetActionText(), u"") << "no built-in text on a menu";
}

TEST_F(InteractionRules, TheSavedObjectIsNamedByTheTextAndClickedByTheScript) {
  const TPelObjRef click = AddAction(world.lamp, fid::ObjectActions, u"lamp click", eExecutionTypeLeftMouseClickIm);
  const TPelObjRef leave = DoorAction(u"door leave", eExecutionTypeMouseLeavesArea);
  SelectCommand(world.lookButton);
  state.SetCurrentEntity(lamp);
  state.SaveCurrentObject();
  EXPECT_EQ(Game(fid::GameSavedObject), world.lamp);
  // From here the saved object (the lamp) and the current one (the door) differ, which the text
  // and the script click below depend on.
  state.SetCurrentEntity(door);
  EXPECT_EQ(state.GetActionText(), u"Look Lamp") << "the saved object rather than the one under the cursor";
  seams.log.Clear();
  // Makes the lamp current before clicking it, so the door's leave action comes first and the
  // lamp's click action second.
  state.ExecuteSavedObject();
  EXPECT_EQ(Outcome(), (Calls{Started(leave), Started(click)}));
  EXPECT_EQ(state.GetCurrentEntity(), lamp);
  EXPECT_EQ(Game(fid::GameCurrentObject), world.lamp);

  state.ForgetEntities(door);  // whichever entity goes, both are forgotten
  EXPECT_EQ(state.GetSavedEntity(), -1);
  EXPECT_EQ(state.GetCurrentEntity(), -1);
  EXPECT_TRUE(Game(fid::GameSavedObject).IsEmpty());
  EXPECT_TRUE(Game(fid::GameCurrentObject).IsEmpty());
  EXPECT_TRUE(state.GetCurrentObject() == world.Game().GetEmptyObject());
  world.gameObject.SetLink(fid::GameSavedObject, world.door, false);
  // The reverse of SaveCurrentObject: the field was written first, and the entity is now looked up
  // from it.
  state.SyncSavedObject();
  EXPECT_EQ(state.GetSavedEntity(), door);
}

// The command's use decides which kinds of target are tested, and the flag for the current
// character decides whether the hero is left out. In the last row the hero is not excluded
// although the flag is off; animations are not tested there at all.
TEST_F(InteractionRules, TheTargetFilterFollowsTheCommandsUse) {
  struct Case {
    int32_t use;
    bool onCurrentCharacter;
    bool areas, animations, heroLeftOut;
  } cases[] = {
      {eUseOnAll, false, true, true, true},
      {eUseOnAll, true, true, true, false},
      {eUseOnCharacters, false, false, true, true},
      {eUseOnCharacters, true, false, true, false},
      {eUseOnObjects, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    world.useWithButton.Get()->SetInt(fid::ButtonUse, c.use, ENotifyMode::Never);
    world.useWithButton.Get()->SetBool(fid::ButtonUseOnCurrentCharacter, c.onCurrentCharacter, ENotifyMode::Never);
    SelectCommand(world.useWithButton);
    TCommandTargetFilter filter;
    state.GetCommandTargetFilter(filter);
    EXPECT_EQ(filter.testInteractionAreas, c.areas);
    EXPECT_EQ(filter.testAnimations, c.animations);
    EXPECT_EQ(filter.excludedEntity, c.heroLeftOut ? hero.GetEntity() : -1);
  }
  world.gameObject.ClearLink(fid::GameActiveCommand, false);
  TCommandTargetFilter none;
  // Preset to the opposite of the expected value, so the false below proves that the call writes
  // the field even without an active command.
  none.testAnimations = true;
  state.GetCommandTargetFilter(none);
  EXPECT_TRUE(none.testInteractionAreas);
  EXPECT_FALSE(none.testAnimations);
  EXPECT_EQ(none.excludedEntity, -1);
}

// A walkable-object click needs three things together: a walkable object, the standard command and
// no item on the cursor. The checks break them one at a time.
TEST_F(InteractionRules, TheCursorQueriesAnswerForTheEntityUnderTheCursor) {
  EXPECT_FALSE(state.IsActiveCursorTarget());
  EXPECT_TRUE(state.HasNoCurrentObject());
  const int32_t slot = Show(world.slotButton);
  state.SetCurrentEntity(slot);
  EXPECT_FALSE(state.IsActiveCursorTarget()) << "a placeholder slot";
  state.SetCurrentEntity(door);
  EXPECT_TRUE(state.IsActiveCursorTarget());
  EXPECT_FALSE(state.IsWalkableObjectClick());
  world.door.Get()->SetBool(fid::ObjectIsWalkable, true, ENotifyMode::Never);
  EXPECT_TRUE(state.IsWalkableObjectClick()) << "Walk is the standard command";
  SelectCommand(world.useWithButton);
  EXPECT_FALSE(state.IsWalkableObjectClick());
  // Back to the standard command, so that the picked item alone accounts for the last false.
  SelectCommand(world.walkButton);
  UseItem(world.items[0], true);
  EXPECT_FALSE(state.IsWalkableObjectClick()) << "an item on the cursor";
}

TEST_F(InteractionRules, TheActionTextHookComposesTheTextThroughLua) {
  state.SetActionTextHook(u"MyText");
  seams.lua.hookAnswer = true;
  seams.lua.hookResults.resize(1);
  seams.lua.hookResults[0].SetString(u"scripted");
  seams.shell.currentScene = world.menu;  // menus too
  EXPECT_EQ(state.GetActionText(), u"scripted");
  EXPECT_TRUE(seams.log.Contains("hook GetActionTextHook"));
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunction MyText 1"));
  ASSERT_EQ(seams.lua.hookArguments.size(), 1u);
  EXPECT_EQ(seams.lua.hookArguments[0].GetPoint(), TPoint(610, 300));
  // The results still hold "scripted", so the empty text shows that they are not used once the
  // call fails.
  seams.lua.hookAnswer = false;
  EXPECT_EQ(state.GetActionText(), u"") << "a failing hook gives an empty text";
}

TEST_F(InteractionRules, HoverSendsMouseOutThenMouseOverToTheCharactersBehaviours) {
  TFakeInteractionCharacter sailor(seams.log, world.sailor, "sailor");
  int behaviour = 0;
  // Only the address matters, as a distinct non-null pointer. It must not be dereferenced, because
  // there is an int behind it and no script object.
  sailor.behaviours.push_back(reinterpret_cast<TScriptObject*>(&behaviour));  // opaque to the engine
  state.SetCurrentEntity(sailor.GetEntity());
  state.SetCurrentEntity(door);
  Calls behaviourCalls;
  for (const std::string& call : seams.log.Calls())
    if (call.starts_with("scripts.")) behaviourCalls.push_back(call);
  // Only the sailor has a behaviour, so the first call comes from the cursor entering it and the
  // second from leaving it for the door.
  EXPECT_EQ(behaviourCalls, (Calls{"scripts.CallBehaviour 5 0 mouse 0 610,300",
                                   "scripts.CallBehaviour 5 0 mouse 1 610,300"}));
}

// DropUsedItem(true) lets go of an item only while it is picked, whereas DropUsedItemIf looks at
// which item it is and also drops one that is not on the cursor.
TEST_F(InteractionRules, TheUsedItemIsDroppedAsAskedAndHangsOnTheCursorWhenPicked) {
  state.SetUsedItem(world.items[0], true);
  EXPECT_EQ(Game(fid::GameUsedItem), world.items[0]);
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameUsedItemPicked));
  state.DropUsedItemIf(world.items[1]);  // another item: nothing
  EXPECT_EQ(Game(fid::GameUsedItem), world.items[0]);
  state.DropUsedItem(true);
  EXPECT_TRUE(Game(fid::GameUsedItem).IsEmpty());
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameUsedItemPicked));

  state.SetUsedItem(world.items[1], false);
  state.DropUsedItem(true);  // only when picked: it stays
  EXPECT_EQ(Game(fid::GameUsedItem), world.items[1]);
  state.DropUsedItemIf(world.items[1]);
  EXPECT_TRUE(Game(fid::GameUsedItem).IsEmpty());
  // The log is not cleared in this test, so the list covers every step. Only the picked key is
  // attached to the cursor; the coin, used without being picked, never is.
  EXPECT_EQ(seams.log.Calls(), (Calls{"shell.AttachCursorItem " + Id(world.items[0]), "shell.DropCursorItem",
                                      "shell.DropCursorItem"}));
}

}  // namespace
