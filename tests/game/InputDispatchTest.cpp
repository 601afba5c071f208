// The mouse dispatch: for every mouse code, who hears it and in what order
// (game behaviours, Lua handlers, the game control's own operation, then
// the scene's, the interface's and the entity's behaviours) with which
// event; consuming panes; what a playing video leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameInputTestSupport.h"

namespace input_test {
namespace {

// The kinds of log entry that make up a dispatch. Reference counting, such as
// scripts.ObjectIncRef, is left out so that the expected lists name just the listeners.
const std::vector<std::string> kDispatchCalls = {"behaviour", "hook", "lua.CallLuaFunction", "own.", "pane."};

// Fixture with one tag per kind of listener; the tag's name appears in the log line of its call,
// which is how the tests tell the listeners apart.
class InputDispatchTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Makes the control's own hover, click and hold operations leave "own." lines in the log.
    control.recordOwn = true;
  }
  // A game behaviour, a Lua handler for every code, one behaviour each of
  // the scene, the interface under the mouse and the entity under the
  // cursor.
  void ListenEverywhere() {
    control.GetGameBehaviours().push_back(AsBehaviour(game));
    // A Lua handler hears just the codes it was registered for, so the unknown code 99 has to be
    // listed beside 0 to 14 for the last case of the table.
    std::vector<int32_t> codes;
    for (int32_t code = 0; code <= 14; ++code) codes.push_back(code);
    codes.push_back(99);
    control.RegisterMouseEventHandler(u"onMouse", codes);
    ShowScene();
    ShowInterface(TRect(0, 0, 100, 100), -1);
    // With a current entity the entity's behaviours take part; -1 would mean that there is none.
    control.GetCommandState().SetCurrentEntity(12);
    // The lists hold addresses of fixture members, which live as long as the test.
    listeners.scene = {&sceneBehaviour};
    listeners.interface = {&interfaceBehaviour};
    // Two behaviours on one entity, so that the order among them is tested as well.
    listeners.entity = {&objectBehaviour, &buttonBehaviour};
  }

  TBehaviourTag game{"game"};
  TBehaviourTag sceneBehaviour{"scene"};
  TBehaviourTag interfaceBehaviour{"interface"};
  TBehaviourTag objectBehaviour{"object"};
  TBehaviourTag buttonBehaviour{"button"};
};

TEST_F(InputDispatchTest, EveryCodeGoesToEveryListenerInOrder) {
  ListenEverywhere();
  // Event type and button for the game's behaviours, then for the others
  // (0 over, 1 out, 2 move, 3 down, 4 up, 5 double, 6 and 7 the wheel).
  const struct {
    // The two event columns come from separate tables and may differ for one code. The left button
    // released after a hold is an up event (4 0) for the game's behaviours but a move (2 0) for
    // the others.
    int32_t code;
    std::string gameEvent;
    std::string own;  // empty: none
    std::string listenerEvent;
  } kCases[] = {
      {kMouseMove, "2 0", "own.Hover 7,9", "2 0"},
      {kMouseDoubleClick, "5 0", "own.Click 2", "5 0"},
      {kMouseLeftDown, "3 0", "", "3 0"},
      {kMouseLeftUp, "4 0", "own.Click 4", "4 0"},
      {kMouseLeftUpAfterHold, "4 0", "own.Click 5", "2 0"},
      {kMouseHoldReached, "1 0", "own.Holding", "2 0"},
      {7, "1 0", "", "2 0"},
      {kMouseRightDown, "1 0", "", "3 1"},
      {kMouseRightUp, "3 1", "own.Click 9", "4 1"},
      {kMouseMiddleDown, "1 0", "", "3 2"},
      {kMouseMiddleUp, "4 1", "own.Click 11", "4 2"},
      {kMouseWheelUp, "6 0", "own.Click 12", "6 0"},
      {kMouseWheelDown, "7 0", "own.Click 13", "7 0"},
      {99, "1 0", "", "2 0"},
  };
  for (const auto& c : kCases) {
    // Each case compares the whole list of calls, so nothing of the previous code may remain.
    services.log.Clear();
    control.MouseMoveHandler(c.code, TPoint(7, 9));
    std::vector<std::string> expected = {"behaviour game " + c.gameEvent + " 7,9", "hook MouseMoveHandler",
                                         "lua.CallLuaFunction onMouse 2"};
    // The own operation stands between the scripts and the remaining listeners. A move thus gives
    // the game behaviour, the hook, onMouse, own.Hover 7,9 and then scene, interface, object and
    // button; the left button's press has no own line.
    if (!c.own.empty()) expected.push_back(c.own);
    for (const char* listener : {"scene", "interface", "object", "button"}) {
      expected.push_back(std::string("behaviour ") + listener + " " + c.listenerEvent + " 7,9");
    }
    EXPECT_EQ(Calls(kDispatchCalls), expected) << "code " << c.code;
    // Scripts receive the raw code and the point, not the translated event of the behaviours.
    EXPECT_EQ(services.lua.hookArguments.size(), 2u);
    EXPECT_EQ(services.lua.hookArguments[0].GetInt(), c.code);
    EXPECT_EQ(services.lua.hookArguments[1].GetPoint(), TPoint(7, 9));
  }
}

TEST_F(InputDispatchTest, EachBehaviourCallHoldsItsBehaviour) {
  ListenEverywhere();
  services.log.Clear();
  control.MouseMoveHandler(kMouseLeftUp, TPoint(1, 1));
  const std::vector<std::string> calls = Calls({"scripts.Object", "behaviour"});
  // Five behaviours (game, scene, interface, object, button) with three lines each: reference
  // taken, call, reference given back.
  ASSERT_EQ(calls.size(), 15u);
  // The middle line of each group of three is the call itself. The reference around it keeps a
  // behaviour alive even if its own code drops the last other one.
  for (size_t i = 0; i < calls.size(); i += 3) {
    EXPECT_EQ(calls[i], "scripts.ObjectIncRef");
    EXPECT_EQ(calls[i + 2], "scripts.ObjectDecRef");
  }
}

TEST_F(InputDispatchTest, WithNobodyListeningAClickReachesOnlyTheClickHandler) {
  // ListenEverywhere is not called here, so no behaviour or Lua handler is registered; the control
  // still handles the click and stores the position.
  control.MouseMoveHandler(kMouseLeftUp, TPoint(3, 4));
  EXPECT_EQ(Calls({""}), std::vector<std::string>{"own.Click 4"});
  EXPECT_EQ(control.GetMousePosition(), TPoint(3, 4));
}

TEST_F(InputDispatchTest, ALuaHandlerHearsOnlyItsCodes) {
  control.RegisterMouseEventHandler(u"onPress", {3, 4});
  // Registering a known name again neither replaces nor extends its codes.
  control.RegisterMouseEventHandler(u"onPress", {1});  // the first code list stays
  for (int32_t code : {kMouseMove, kMouseLeftDown, kMouseLeftUp, kMouseRightUp}) {
    control.MouseMoveHandler(code, TPoint(2, 2));
  }
  // Of the four codes sent, left down and left up are in the list, hence two calls. The last
  // arguments seen are those of left up, because right up was not delivered.
  EXPECT_EQ(Calls({"lua."}),
            (std::vector<std::string>{"lua.CallLuaFunction onPress 2", "lua.CallLuaFunction onPress 2"}));
  EXPECT_EQ(services.lua.hookArguments[0].GetInt(), kMouseLeftUp);
  // The result tells whether the name was registered, so the second attempt gives false.
  EXPECT_TRUE(control.UnregisterMouseEventHandler(u"onPress"));
  EXPECT_FALSE(control.UnregisterMouseEventHandler(u"onPress"));
}

TEST_F(InputDispatchTest, AConsumingPaneStopsTheEventAfterTheScripts) {
  ListenEverywhere();
  // The flag is the pane's answer to an event: the first lets it pass, the second takes it, and
  // the third must then not be asked.
  TInputPane first(services.log, false);
  TInputPane second(services.log, true);
  TInputPane third(services.log, true);
  control.GetInputConsumers() = {&first, &second, &third};
  services.log.Clear();
  control.MouseMoveHandler(kMouseWheelUp, TPoint(5, 6));
  // Two pane lines for three panes: the second one ended the way. The own click and the scene,
  // interface and entity behaviours are missing too, while the scripts had their turn before the
  // panes.
  EXPECT_EQ(Calls(kDispatchCalls),
            (std::vector<std::string>{"behaviour game 6 0 5,6", "hook MouseMoveHandler", "lua.CallLuaFunction onMouse 2",
                                      "pane.HandleMouse 12 5,6", "pane.HandleMouse 12 5,6"}));
  // The position is stored even though a pane took the event.
  EXPECT_EQ(control.GetMousePosition(), TPoint(5, 6));
  // A move goes past the consumers to the hover.
  services.log.Clear();
  control.MouseMoveHandler(kMouseMove, TPoint(8, 8));
  EXPECT_TRUE(Calls({"pane."}).empty());
  EXPECT_FALSE(Calls({"own.Hover 8,8"}).empty());
}

TEST_F(InputDispatchTest, WhileAVideoPlaysOnlyTheScriptsHearTheMouse) {
  ListenEverywhere();
  TInputPane pane(services.log, false);
  control.GetInputConsumers() = {&pane};
  // A known starting position, different from the event's, so that an unwanted update would show.
  control.GetMousePosition() = TPoint(1, 1);
  control.SetVideoPlaying(true);
  services.log.Clear();
  control.MouseMoveHandler(kMouseLeftUp, TPoint(7, 9));
  // The pane is not asked either, although it would have let the event pass.
  EXPECT_EQ(Calls(kDispatchCalls), (std::vector<std::string>{"behaviour game 4 0 7,9", "hook MouseMoveHandler",
                                                             "lua.CallLuaFunction onMouse 2"}));
  // During a video the stored position stays as it was, unlike with a consuming pane.
  EXPECT_EQ(control.GetMousePosition(), TPoint(1, 1));
}

TEST_F(InputDispatchTest, ListenersAfterTheOwnHandlerAreFoundWhenTheirTurnComes) {
  ListenEverywhere();
  // The dispatch starts with no entity under the cursor, and the next line takes the interface out
  // of the listeners.
  control.GetCommandState().SetCurrentEntity(-1);
  control.GetGameObject().SetBool(fid::GameHideInterfaces, true, ENotifyMode::Never);
  // A scene behaviour that puts an entity under the cursor: the entity
  // hears this event.
  services.scripts.onBehaviour = [this](EBehaviourCall) { control.GetCommandState().SetCurrentEntity(4); };
  services.log.Clear();
  control.MouseMoveHandler(kMouseLeftDown, TPoint(7, 9));
  // The object line proves that the entity is looked up after the scene's behaviours have run. A
  // lookup at the start would have found -1 and left the line out.
  EXPECT_EQ(Calls({"behaviour scene", "behaviour interface", "behaviour object"}),
            (std::vector<std::string>{"behaviour scene 3 0 7,9", "behaviour object 3 0 7,9"}));
}

TEST(InputDispatchTables, UnknownCodesGiveTheLastRows) {
  // The two tables fall back differently: to an out event for the game's behaviours and to a move
  // for the others, the same as for code 99 above.
  EXPECT_EQ(GameBehaviourMouseEvent(-5, TPoint()).type, kScriptMouseOut);
  EXPECT_EQ(ListenerMouseEvent(-5, TPoint()).type, kScriptMouseMove);
  // The button travels in the event's extra value, the position unchanged beside it.
  EXPECT_EQ(ListenerMouseEvent(kMouseMiddleDown, TPoint(1, 2)).extra, kScriptButtonMiddle);
  EXPECT_EQ(ListenerMouseEvent(kMouseMiddleDown, TPoint(1, 2)).position, TPoint(1, 2));
}

}  // namespace
}  // namespace input_test
