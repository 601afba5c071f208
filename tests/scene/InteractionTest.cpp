// The interaction with the object under the cursor, one scripted scenario
// per row on the test world: hover, walking first and starting at once,
// double clicks, an item used on an object, the command reset, scroll
// buttons and the action text.
#include <functional>

#include "database/RuntimeHelpers.h"
#include "tests/scene/InteractionTestSupport.h"

using namespace interaction_test;

namespace {

using Calls = std::vector<std::string>;

// One row of the acceptance table. `play` both performs the scenario and answers the calls it
// should have caused, because those calls name actions that exist only once the scenario has
// created them. The runner then compares the answer with the world's log, while checks on fields
// are made inside `play` itself.
struct Scenario {
  const char* name;
  // Arranges the world, clears the log, plays the events and checks what
  // the fields show; answers the outcome calls expected since the clear.
  std::function<Calls(TInteractionWorld&)> play;
};

// A click with the Use command and the coin (not on the cursor) on the door,
// the hero standing at it, under GameCommandBehaviour `behaviour`, with or
// without an action of type 6 for the command; the command in force
// afterwards must be `after` (the standard Walk, or Use kept). The unpicked
// item is put away in every case.
Calls ClickAndReset(TInteractionWorld& t, int32_t behaviour, bool withAction, bool backToStandard) {
  t.world.gameObject.SetInt(fid::GameCommandBehaviour, behaviour, ENotifyMode::Never);
  // At the walk position a type 6 action starts with the click itself, so the reset can be checked
  // without an arrival.
  t.PutHeroAt(TPoint(600, 400));
  const TPelObjRef use =
      withAction ? t.DoorAction(u"use", eExecutionTypeActionCommand, t.world.useWithButton, t.world.items[1])
                 : TPelObjRef();
  t.SelectCommand(t.world.useWithButton);
  t.UseItem(t.world.items[1], false);
  t.state.SetCurrentEntity(t.door);
  t.seams.log.Clear();
  t.state.ExecuteCommand(kEventLeftClick);
  // Checked apart from the command, since the item goes even when the command is kept. With
  // behaviour 2 and no action, for example, Use stays selected but the coin is put away.
  EXPECT_TRUE(t.Game(fid::GameUsedItem).IsEmpty());
  EXPECT_EQ(t.world.commands.GetLinkedObject(fid::InterfaceActiveCommand),
            backToStandard ? t.world.walkButton : t.world.useWithButton);
  if (withAction) return Calls{t.Started(use)};
  return Calls{"hero.SayComment " + Id(t.world.useWithButton)};
}

// The lambdas capture nothing and get their world as an argument, so the rows share no state and
// can be reordered or extended freely.
const Scenario kScenarios[] = {
    {"1: hover from the door to the lamp, then onto empty space",
     [](TInteractionWorld& t) {
       const TPelObjRef leave = t.DoorAction(u"door leave", eExecutionTypeMouseLeavesArea);
       // This action starts on the first hover, before the log is cleared, and is therefore not
       // expected. It would show up if hovering the door a second time counted as entering it
       // again.
       t.DoorAction(u"door enter", eExecutionTypeMouseEntersArea);
       const TPelObjRef enter = t.AddAction(t.world.lamp, fid::ObjectActions, u"lamp enter",
                                            eExecutionTypeMouseEntersArea);
       t.state.SetCurrentEntity(t.door);
       EXPECT_EQ(t.Game(fid::GameCurrentObject), t.world.door);
       t.seams.log.Clear();
       t.state.SetCurrentEntity(t.door);  // moving within the door does nothing
       t.state.SetCurrentEntity(t.lamp);
       EXPECT_EQ(t.Game(fid::GameCurrentObject), t.world.lamp);
       // -1 stands for no entity. The lamp has no leave action, so this step only empties the
       // field.
       t.state.SetCurrentEntity(-1);
       EXPECT_TRUE(t.Game(fid::GameCurrentObject).IsEmpty());
       return Calls{t.Started(leave), t.Started(enter)};
     }},
    {"2: a type-6 action with the character away walks there, the stored command starts it on arrival",
     [](TInteractionWorld& t) {
       const TPelObjRef open = t.DoorAction(u"open", eExecutionTypeActionCommand, t.world.useWithButton);
       t.SelectCommand(t.world.useWithButton);
       t.state.SetCurrentEntity(t.door);
       t.seams.log.Clear();
       t.state.ExecuteCommand(kEventLeftClick);
       // These three fields are all that links the click to the arrival: where the hero is going,
       // with which command and after which event.
       EXPECT_EQ(t.world.hero.GetLinkedObject(fid::CharacterDestinationObject), t.world.door);
       EXPECT_EQ(t.Game(fid::GameDestinationCommand), t.world.useWithButton);
       EXPECT_EQ(t.world.gameObject.GetInt(fid::GameDestinationEvent), kEventLeftClick);
       // A marker in the log. As it must come first in the outcome, it proves that nothing started
       // while the hero was still away.
       t.seams.log.Add("-- arrived");
       t.PutHeroAt(TPoint(600, 400));
       t.SelectCommand(t.world.walkButton);  // the stored command counts, not the one selected now
       t.state.ExecuteDestinationCommandAtObject(t.world.hero, t.world.door);
       return Calls{"-- arrived", t.Started(open)};
     }},
    {"2: a type-17 action with the active command and no fixture starts at once, the character away",
     [](TInteractionWorld& t) {
       const TPelObjRef look = t.DoorAction(u"look", eExecutionTypeActionCommandIm, t.world.useWithButton);
       t.SelectCommand(t.world.useWithButton);
       t.state.SetCurrentEntity(t.door);
       t.seams.log.Clear();
       t.state.ExecuteCommand(kEventLeftClick);
       // An empty destination shows that the click did not order a walk in addition to the start.
       EXPECT_TRUE(t.world.hero.GetLinkedObject(fid::CharacterDestinationObject).IsEmpty());
       return Calls{t.Started(look)};
     }},
    {"3: a double click on an object with only single-click actions runs them",
     [](TInteractionWorld& t) {
       // The door has no action for double clicks, so the double click has to fall back to this
       // one.
       const TPelObjRef click = t.DoorAction(u"click", eExecutionTypeLeftMouseClickIm);
       t.state.SetCurrentEntity(t.door);
       t.seams.log.Clear();
       t.state.ExecuteCommand(kEventLeftDoubleClick);
       return Calls{t.Started(click)};
     }},
    {"3: the key used on the door starts the key's type-23 action whose fixture is the door",
     [](TInteractionWorld& t) {
       t.PutHeroAt(TPoint(600, 400));
       // The action belongs to the key and names the door as its fixture, the other way round from
       // an action stored on the door with the item as fixture. The click on the door must
       // therefore search the used item's actions too.
       const TPelObjRef keyOnDoor = t.AddAction(t.world.items[0], fid::ObjectActions, u"key on door",
                                                eExecutionTypeActionCommandOther, t.world.useWithButton, t.world.door);
       t.SelectCommand(t.world.useWithButton);
       t.UseItem(t.world.items[0], false);
       t.state.SetCurrentEntity(t.door);
       t.seams.log.Clear();
       t.state.ExecuteCommand(kEventLeftClick);
       return Calls{t.Started(keyOnDoor)};
     }},
    {"4: behaviour 0 (always): back to the standard command after a start",
     [](TInteractionWorld& t) { return ClickAndReset(t, eSetStdCommandAlways, true, true); }},
    {"4: behaviour 0 (always): back to the standard command after an unhandled click",
     [](TInteractionWorld& t) { return ClickAndReset(t, eSetStdCommandAlways, false, true); }},
    {"4: behaviour 1 (never): the command stays after a start",
     [](TInteractionWorld& t) { return ClickAndReset(t, eSetStdCommandNever, true, false); }},
    {"4: behaviour 2 (on success): back after a start",
     [](TInteractionWorld& t) { return ClickAndReset(t, eSetStdCommandOnSuccess, true, true); }},
    {"4: behaviour 2 (on success): the command stays after an unhandled click",
     [](TInteractionWorld& t) { return ClickAndReset(t, eSetStdCommandOnSuccess, false, false); }},
    {"4: a scroll-up button moves the item window one step toward the start; its enter actions run",
     [](TInteractionWorld& t) {
       // The window moves by the step size and not by one item: from position 6 with step 3 it
       // ends at 3.
       t.world.inventory.SetInt(fid::InterfaceScrollStepSize, 3, ENotifyMode::Never);
       t.world.inventory.SetInt(fid::InterfaceItemsScrollPosition, 6, ENotifyMode::Never);
       const TPelObjRef enter =
           t.AddAction(t.world.scrollUpButton, fid::ButtonActions, u"up enter", eExecutionTypeMouseEntersArea);
       const int32_t up = t.Show(t.world.scrollUpButton);
       t.seams.log.Clear();
       // The log was cleared before this hover, unlike in most rows, so the enter action belongs
       // to the outcome. The scrolling itself adds no call and is seen only in the field.
       t.state.SetCurrentEntity(up);
       t.state.ExecuteCommand(kEventLeftClick);
       EXPECT_EQ(t.world.inventory.GetInt(fid::InterfaceItemsScrollPosition), 3);
       return Calls{t.Started(enter)};
     }},
    {"5: the action text names the used item before the conjunction",
     [](TInteractionWorld& t) {
       t.SelectCommand(t.world.useWithButton);
       t.UseItem(t.world.items[0], false);
       t.state.SetCurrentEntity(t.door);
       // The parts in order are the command, the used item, the conjunction and the object under
       // the cursor.
       EXPECT_EQ(t.state.GetActionText(), u"Use Key with Door");
       return Calls{};
     }},
    {"5: without a conjunction the used item is not named",
     [](TInteractionWorld& t) {
       // Look has no conjunction to join two names, so the key stays in use but is left out of the
       // text.
       t.SelectCommand(t.world.lookButton);
       t.UseItem(t.world.items[0], false);
       t.state.SetCurrentEntity(t.door);
       EXPECT_EQ(t.state.GetActionText(), u"Look Door");
       return Calls{};
     }},
};

TEST(Interaction, AcceptanceScenarios) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    // Every scenario gets a new world, so actions, scroll positions and log entries of one row
    // cannot reach the next.
    auto world = std::make_unique<TInteractionWorld>();
    // Has to run before the outcome is read, since it is what fills the log.
    const Calls expected = scenario.play(*world);
    // A failed expectation does not end the loop, so the remaining scenarios still run, and the
    // trace above names the row that failed.
    EXPECT_EQ(world->Outcome(), expected);
  }
}

}  // namespace
