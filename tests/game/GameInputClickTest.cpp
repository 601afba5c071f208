// The game control's own hover, click and holding: the entity under the
// pointer (interfaces first, then the scene), interface leave actions, the
// configured mouse actions, sending the character, the command execution
// with its trigger, and the modes that lock or refuse interaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "scene/text/RunningText.h"
#include "tests/game/GameInputTestSupport.h"

namespace input_test {
namespace {

// Gives the input fixture a current character. That character stands on no scene until
// ShowSceneWithCharacter links it, which matters because a click sends it only on the shown scene.
class GameInputClickTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    character = NewObject(eCharacters);
    Game().SetLink(fid::GameCurrentCharacter, character, false);
  }
  // The shown scene, with the current character standing on it.
  TInputScene& ShowSceneWithCharacter() {
    TInputScene& shown = ShowScene();
    // The link has to name the very object of the shown scene; a character linked to another scene
    // is not sent.
    character.SetLink(fid::CharacterScene, shown.GetSceneObject(), false);
    return shown;
  }
  // A Game action link of `field`; the action is returned.
  TPelObjRef GameAction(int32_t field) {
    // A new action object for each call, so the logged start of one action cannot be taken for
    // that of another.
    TPelObjRef action = NewObject(eActions);
    Game().SetLink(field, action, false);
    return action;
  }
  // Hovers first, so that the entity and interfaces under the pointer are those at the click
  // point. The log is cleared between the two calls, so what the hover itself causes, such as a
  // leave action, is not counted as part of the click. Calls of an earlier Click are gone as well.
  void Click(int32_t code, TPoint at) {
    control.MouseMoveHandler(kMouseMove, at);
    services.log.Clear();
    control.MouseMoveHandler(code, at);
  }
  // Dereferenced without a check, so the field must hold a point. Tests compare with (0, 0) for a
  // character that was never sent.
  TPoint Destination() const { return *character.GetPoint(fid::CharacterDestination); }
  // A speech text of two parts, each waiting for a skip.
  void ShowText() {
    control.ShowSpeechText(MakeTextObject(*control.GetGame(), u"one<p>two<p>"), TPelObjRef(), 0, TPelObjRef(),
                           TPoint());
  }
  // The part the current text shows; "" without one.
  std::string ShownPart() const {
    // The text is looked up again on each call because a skip can end it and leave no current
    // text.
    const TGText* text = control.GetCurrentText();
    return text ? ToUtf8(text->GetTextObject().GetString(fid::TextCurrentText)) : std::string();
  }

  TPelObjRef character;
};

// The rectangles are position and size: the first covers 0 to 10, the second 5 to 15. So (6, 6)
// lies in both and the first shown wins with 21, (12, 12) lies in the second alone and gives 22,
// and (50, 50) is outside both and falls through to the scene's 30.
TEST_F(GameInputClickTest, HoverTakesTheFirstInterfaceUnderThePointerBeforeTheScene) {
  TInputScene& shown = ShowScene();
  shown.entityAt = 30;
  ShowInterface(TRect(0, 0, 10, 10), 21);
  ShowInterface(TRect(5, 5, 10, 10), 22);
  control.MouseMoveHandler(kMouseMove, TPoint(6, 6));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 21);
  EXPECT_EQ(control.GetObjectsUnderCursor().size(), 2u);
  EXPECT_EQ(control.GetHoverPosition(), TPoint(6, 6));
  control.MouseMoveHandler(kMouseMove, TPoint(12, 12));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 22);
  control.MouseMoveHandler(kMouseMove, TPoint(50, 50));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 30);
  EXPECT_TRUE(control.GetObjectsUnderCursor().empty());
  // A paused engine finds no scene entity.
  EnginePause().engineUpdate = true;
  // A different entity shows that the scene is not asked: the current entity stays at 30, neither
  // changing to 31 nor being cleared to -1.
  shown.entityAt = 31;
  control.MouseMoveHandler(kMouseMove, TPoint(50, 50));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 30);
}

// The log is not cleared between the moves, so the expected list covers the whole path. The steps
// to (13, 13) and (51, 50) cross no border and must add nothing, and each action is started by the
// first move outside its own interface. Entity -1 means the interfaces offer nothing to point at,
// yet they are still left.
TEST_F(GameInputClickTest, LeavingAnInterfaceStartsItsLeaveActionOnce) {
  ShowScene();
  TPelObjRef first = ShowInterface(TRect(0, 0, 10, 10), -1);
  TPelObjRef second = ShowInterface(TRect(5, 5, 10, 10), -1);
  TPelObjRef leaveFirst = NewObject(eActions);
  TPelObjRef leaveSecond = NewObject(eActions);
  first.SetLink(fid::InterfaceLeaveAction, leaveFirst, false);
  second.SetLink(fid::InterfaceLeaveAction, leaveSecond, false);
  control.MouseMoveHandler(kMouseMove, TPoint(6, 6));     // over both
  control.MouseMoveHandler(kMouseMove, TPoint(12, 12));   // over the second only
  control.MouseMoveHandler(kMouseMove, TPoint(13, 13));
  control.MouseMoveHandler(kMouseMove, TPoint(50, 50));   // over none
  control.MouseMoveHandler(kMouseMove, TPoint(51, 50));
  EXPECT_EQ(Calls({"actions."}), (std::vector<std::string>{Started(leaveFirst), Started(leaveSecond)}));
}

// Covers two separate switches. The automatic one hides interfaces just while the scene is a menu,
// so clearing SceneIsMenu brings entity 21 back although the flag stays set; GameHideInterfaces
// then hides them on an ordinary scene too.
TEST_F(GameInputClickTest, HiddenInterfacesAreNotUnderThePointer) {
  TInputScene& shown = ShowScene();
  shown.entityAt = 30;
  ShowInterface(TRect(0, 0, 10, 10), 21);
  // The getter's reference is copied to get one that can be written through; the copy names the
  // same data object, so the scene itself changes.
  TPelObjRef(shown.GetSceneObject()).SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  Game().SetBool(fid::GameAutoHideInterfacesInMenu, true, ENotifyMode::Never);
  control.MouseMoveHandler(kMouseMove, TPoint(6, 6));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 30);
  EXPECT_TRUE(control.GetObjectsUnderCursor().empty());
  TPelObjRef(shown.GetSceneObject()).SetBool(fid::SceneIsMenu, false, ENotifyMode::Never);
  control.MouseMoveHandler(kMouseMove, TPoint(6, 6));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 21);
  Game().SetBool(fid::GameHideInterfaces, true, ENotifyMode::Never);
  control.MouseMoveHandler(kMouseMove, TPoint(6, 6));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), 30);
}

// The scene is scrolled by (100, 0), and the destination is the click point plus the scroll: (20,
// 30) becomes (120, 30). Each later click is one pixel further right, so a destination left over
// from the click before cannot pass for a new one.
TEST_F(GameInputClickTest, AClickOnTheFloorSendsTheCharacterOnlyWhenTheGameSaysSo) {
  TInputScene& shown = ShowSceneWithCharacter();
  shown.scroll = TPoint(100, 0);
  const TPelObjRef click = GameAction(fid::GameLeftClickAction);
  // With behaviour 0 the character stays where it is, but the click action and the command still
  // run, in that order.
  Game().SetInt(fid::GameLeftClickBehaviour, 0, ENotifyMode::Never);
  Click(kMouseLeftUp, TPoint(20, 30));
  EXPECT_EQ(Destination(), TPoint(0, 0));
  EXPECT_EQ(Calls({"actions.", "interaction.ExecuteCommand"}),
            (std::vector<std::string>{Started(click), "interaction.ExecuteCommand 1"}));

  Game().SetInt(fid::GameLeftClickBehaviour, kSendCharacterToCursor, ENotifyMode::Never);
  Click(kMouseLeftUp, TPoint(20, 30));
  EXPECT_EQ(Destination(), TPoint(120, 30));
  Click(kMouseDoubleClick, TPoint(21, 30));
  EXPECT_EQ(Destination(), TPoint(121, 30));

  // A paused engine sends nobody.
  EnginePause().engineUpdate = true;
  // If the pause were ignored, the destination would become (122, 30).
  Click(kMouseLeftUp, TPoint(22, 30));
  EXPECT_EQ(Destination(), TPoint(121, 30));
}

// No click behaviour is set here, so the walk target alone sends the character. The scene is not
// scrolled, which is why the destination equals the click point.
TEST_F(GameInputClickTest, AWalkTargetSendsTheCharacterInsteadOfExecutingTheCommand) {
  ShowSceneWithCharacter().entityAt = 40;
  interaction.walkTarget = true;
  Click(kMouseLeftUp, TPoint(20, 30));
  EXPECT_EQ(Destination(), TPoint(20, 30));
  EXPECT_TRUE(Calls({"interaction.ExecuteCommand"}).empty());
  // Over an interface the command runs.
  ShowInterface(TRect(0, 0, 100, 100), 21);
  // walkTarget is still true, but the interface covers (25, 30) and takes precedence: the
  // destination keeps the value of the first click and the command runs with trigger 1.
  Click(kMouseLeftUp, TPoint(25, 30));
  EXPECT_EQ(Destination(), TPoint(20, 30));
  EXPECT_EQ(Calls({"interaction.ExecuteCommand"}), std::vector<std::string>{"interaction.ExecuteCommand 1"});
}

// Both reasons to send the character are switched on, the click behaviour and the walk target, so
// the foreign scene link is what keeps it in place. The click is not refused as a whole: its
// action still starts.
TEST_F(GameInputClickTest, ACharacterOnAnotherSceneIsNeverSent) {
  ShowScene();
  character.SetLink(fid::CharacterScene, NewObject(eScenes), false);
  Game().SetInt(fid::GameLeftClickBehaviour, kSendCharacterToCursor, ENotifyMode::Never);
  interaction.walkTarget = true;
  const TPelObjRef click = GameAction(fid::GameLeftClickAction);
  Click(kMouseLeftUp, TPoint(20, 30));
  EXPECT_EQ(Destination(), TPoint(0, 0));
  EXPECT_EQ(Calls({"actions."}), std::vector<std::string>{Started(click)});
}

// Each row gives a mouse code, the Game field whose action it starts and the commands expected
// after it. The number at the end of a command is the trigger passed along. A new mouse code needs
// a row here with its own field and trigger.
TEST_F(GameInputClickTest, EachCodeStartsItsActionAndExecutesWithItsTrigger) {
  ShowSceneWithCharacter().entityAt = 40;
  const struct {
    int32_t code;
    int32_t actionField;
    std::vector<std::string> commands;
  } kCases[] = {
      {kMouseDoubleClick, fid::GameLeftDblClickAction, {"interaction.ExecuteCommand 3"}},
      {kMouseLeftUp, fid::GameLeftClickAction, {"interaction.ExecuteCommand 1"}},
      {kMouseLeftUpAfterHold, fid::GameLeftHoldAction, {"interaction.ExecuteCommand 4"}},
      // The right and middle releases execute twice.
      {kMouseRightUp, fid::GameRightClickAction, {"interaction.ExecuteCommand 2", "interaction.ExecuteCommand 2"}},
      {kMouseMiddleUp, fid::GameMiddleClickAction, {"interaction.ExecuteCommand 7", "interaction.ExecuteCommand 7"}},
      {kMouseWheelUp, fid::GameMouseWheelUpAction, {"interaction.ExecuteCommand 8"}},
      {kMouseWheelDown, fid::GameMouseWheelDownAction, {"interaction.ExecuteCommand 9"}},
  };
  for (const auto& c : kCases) {
    const TPelObjRef action = GameAction(c.actionField);
    Click(c.code, TPoint(3, 3));
    // The action comes before the commands, and the comparison is exact. For the right release the
    // list is the action's start followed by trigger 2 twice, so a missing or additional execution
    // fails.
    std::vector<std::string> expected = {Started(action)};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Calls({"actions.", "interaction.ExecuteCommand"}), expected) << "code " << c.code;
  }
}

// An action is linked so that its start would show up in the log. The exact list proves that the
// drop takes its place and comes before the commands, which still run twice with trigger 2.
TEST_F(GameInputClickTest, ARightClickDropsTheItemAtTheCursorInsteadOfItsAction) {
  ShowSceneWithCharacter();
  GameAction(fid::GameRightClickAction);
  control.GetCursorControl()->AttachItem(NewObject(eObjects));
  Click(kMouseRightUp, TPoint(3, 3));
  EXPECT_EQ(Calls({"actions.", "interaction."}),
            (std::vector<std::string>{"interaction.DropUsedItem picked", "interaction.ExecuteCommand 2",
                                      "interaction.ExecuteCommand 2"}));
}

// Mode 0 refuses nothing, mode 1 refuses state 4 but lets 5 through, and mode 2 refuses both 4 and
// 5. The rows with states 1 and 2 show that the stricter modes still accept clicks in other
// states.
TEST_F(GameInputClickTest, CharacterAnimationsRefuseClicksByTheGamesMode) {
  ShowSceneWithCharacter();
  const TPelObjRef click = GameAction(fid::GameLeftClickAction);
  const struct {
    int32_t mode;
    int32_t animState;
    bool refused;
  } kCases[] = {
      {0, 4, false}, {1, 4, true}, {1, 5, false}, {1, 1, false}, {2, 4, true}, {2, 5, true}, {2, 2, false},
  };
  for (const auto& c : kCases) {
    Game().SetInt(fid::GameDisableInteractionDuringAnim, c.mode, ENotifyMode::Never);
    character.SetInt(fid::CharacterAnimState, c.animState, ENotifyMode::Never);
    Click(kMouseLeftUp, TPoint(3, 3));
    // Click clears the log, so a start seen here belongs to this row and not to an earlier
    // accepted one.
    EXPECT_EQ(services.log.Contains(Started(click)), !c.refused) << c.mode << " " << c.animState;
  }
}

// The text has two parts, so a skip can be seen as the step from "one" to "two". A right click
// leaves the part alone, a left click advances it, and neither starts the linked action.
TEST_F(GameInputClickTest, WhileTheInputIsLockedALeftClickSkipsTheText) {
  ShowSceneWithCharacter();
  const TPelObjRef click = GameAction(fid::GameLeftClickAction);
  control.GetCursorControl()->SetInteractionEnabled(false);
  ShowText();
  ASSERT_EQ(ShownPart(), "one");
  Click(kMouseRightUp, TPoint(3, 3));
  EXPECT_EQ(ShownPart(), "one");
  Click(kMouseLeftUp, TPoint(3, 3));
  EXPECT_EQ(ShownPart(), "two");
  EXPECT_TRUE(Calls({"actions."}).empty());

  // With the cursor hidden only when the game always allows it.
  Game().SetBool(fid::GameHideCursor, true, ENotifyMode::Never);
  // The cursor is now hidden as well, so even a double click leaves "two" standing until
  // GameAlwaysAllowSkipText is set.
  Click(kMouseDoubleClick, TPoint(3, 3));
  EXPECT_EQ(ShownPart(), "two");
  Game().SetBool(fid::GameAlwaysAllowSkipText, true, ENotifyMode::Never);
  // "two" is the last part, so this skip ends the text: the control has no current text and the
  // Game object's link to it is cleared too.
  Click(kMouseDoubleClick, TPoint(3, 3));
  EXPECT_EQ(control.GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  EXPECT_TRUE(Calls({"interaction."}).empty());
}

// The savegame slot is looked up with the click point itself, so (8, 9) reaches the scene service
// unchanged.
TEST_F(GameInputClickTest, AMenuSceneSelectsTheSlotUnderTheClick) {
  TPelObjRef(ShowSceneWithCharacter().GetSceneObject()).SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  Click(kMouseLeftUp, TPoint(8, 9));
  EXPECT_TRUE(services.log.Contains("scene.SelectSavegameAt 8,9"));
}

// The log is kept across both holds, so the single expected start must come from the first; the
// second arrives with interaction off and adds nothing.
TEST_F(GameInputClickTest, HoldingStartsTheHoldingActionWhileInteractionIsOn) {
  const TPelObjRef holding = GameAction(fid::GameLeftHoldingAction);
  control.MouseMoveHandler(kMouseHoldReached, TPoint(1, 1));
  control.GetCursorControl()->SetInteractionEnabled(false);
  control.MouseMoveHandler(kMouseHoldReached, TPoint(1, 1));
  EXPECT_EQ(Calls({"actions."}), std::vector<std::string>{Started(holding)});
}

// Entity 30 lies under the pointer, so a current entity of -1 shows that the lookup had no effect.
// The hover position, mouse position and cursor position must still follow, or the cursor would
// freeze while interaction is off.
TEST_F(GameInputClickTest, WithInteractionOffTheHoverOnlyMovesTheCursor) {
  TInputScene& shown = ShowScene();
  shown.entityAt = 30;
  control.GetCursorControl()->SetInteractionEnabled(false);
  control.MouseMoveHandler(kMouseMove, TPoint(4, 5));
  EXPECT_EQ(control.GetHoverPosition(), TPoint(4, 5));
  EXPECT_EQ(control.GetMousePosition(), TPoint(4, 5));
  EXPECT_EQ(control.GetCursorControl()->GetPosition(), TPoint(4, 5));
  EXPECT_EQ(control.GetCommandState().GetCurrentEntity(), -1);
}

}  // namespace
}  // namespace input_test
