// The input entry points (TGameInput) through the game control, over the
// recording service fakes: which of the game control's own mouse operations
// each code reaches, and which key events start the game's key actions.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameControl.h"
#include "game/GameInput.h"
#include "game/MainLoopState.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "tests/game/RecordingServices.h"
#include "tests/game/RunningTextsSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// Records the game control's own hover, click and holding operations.
class TInputGameControl : public THGameControl {
 public:
  // Records without calling the base class, so these tests see only which operation the input
  // chose, not what that operation would do.
  void Hover(TPoint position) override {
    calls.push_back("Hover " + std::to_string(position.x) + "," + std::to_string(position.y));
  }
  void Click(int32_t code) override { calls.push_back("Click " + std::to_string(code)); }
  void Holding() override { calls.push_back("Holding"); }
  // Sets the base class's flag directly, so no video has to be started.
  void SetVideoPlaying(bool playing) { mVideoPlaying = playing; }
  std::vector<std::string> calls;
};

// The fakes are declared before the control and so destroyed after it, which keeps them available
// while the control shuts down. The tests put bindings into the real input object and read the
// outcome from the call log or from the control's own recorded calls.
class GameInputTest : public ::testing::Test {
 protected:
  // The members are built before this runs, so whatever the control's construction logged is
  // dropped here.
  void SetUp() override { services.log.Clear(); }
  // The empty handle and -1 stand where a parent object and its link field would go, so the object
  // is created unattached.
  TPelObjRef NewObject(int32_t table) { return control.GetGame()->CreateObject(table, TPelObjRef(), -1, false); }
  TPelObjRef Game() { return control.GetGameObject(); }
  // A binding for `code` and `kind`; its action's object id is returned.
  int32_t Bind(int32_t code, int32_t kind, bool skipsText = false) {
    KeyBinding binding;
    binding.keyCode = code;
    binding.eventKind = kind;
    binding.skipsText = skipsText;
    binding.action = NewObject(eActions);
    control.GetInput().GetKeyBindings().push_back(binding);
    // Returns the id and not the handle because `Started` needs only the id to form the expected
    // log line.
    return binding.action.GetIdLink().objectId;
  }
  void ShowActiveText() {
    control.ShowSpeechText(MakeTextObject(*control.GetGame(), u"Wait<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
    // A failed assertion here leaves only this helper; the calling test would carry on.
    ASSERT_NE(control.GetCurrentText(), nullptr);
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and not a search through the whole line.
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
  std::string Started(int32_t actionId) const { return "actions.StartAction " + std::to_string(actionId); }

  TLogLevelScope level{0};
  TRecordingServices services;
  TTextScopes textScopes;
  TInputGameControl control;
};

TEST_F(GameInputTest, EachMouseCodeReachesItsOwnOperation) {
  const struct {
    int32_t code;
    std::string call;  // empty: none
  } kCases[] = {
      {kMouseMove, "Hover 7,9"},      {kMouseDoubleClick, "Click 2"}, {kMouseLeftDown, ""},
      {kMouseLeftUp, "Click 4"},      {kMouseLeftUpAfterHold, "Click 5"}, {kMouseHoldReached, "Holding"},
      {kMouseRightDown, ""},          {kMouseRightUp, "Click 9"},     {kMouseMiddleDown, ""},
      {kMouseMiddleUp, "Click 11"},   {kMouseWheelUp, "Click 12"},    {kMouseWheelDown, "Click 13"},
  };
  for (const auto& c : kCases) {
    control.calls.clear();
    // Back to the origin, so that the position checked below must come from this case's event and
    // not from the one before.
    control.GetMousePosition() = TPoint();
    control.MouseMoveHandler(c.code, TPoint(7, 9));
    // An empty entry has to become an empty list; a list holding one empty string would never
    // equal "no calls".
    const std::vector<std::string> expected = c.call.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.call};
    EXPECT_EQ(control.calls, expected) << "code " << c.code;
    // Checked for every code, including the button presses that reach no operation: they still
    // move the stored mouse position.
    EXPECT_EQ(control.GetMousePosition(), TPoint(7, 9)) << "code " << c.code;
  }
}

TEST_F(GameInputTest, WhileAVideoPlaysTheMouseChangesNothing) {
  control.SetVideoPlaying(true);
  control.MouseMoveHandler(kMouseLeftUp, TPoint(7, 9));
  control.MouseMoveHandler(kMouseMove, TPoint(7, 9));
  EXPECT_TRUE(control.calls.empty());
  // The video check comes before the position is stored, so even the mouse position keeps its old
  // value.
  EXPECT_EQ(control.GetMousePosition(), TPoint(0, 0));
}

TEST_F(GameInputTest, AClickIsLoggedAtDebugLevelOnly) {
  {
    // The inner block ends this level 2 capture before the level 3 capture below begins.
    TLogCapture log(2);
    control.MouseMoveHandler(kMouseLeftUp, TPoint(3, 4));
    EXPECT_FALSE(log.Contains("Mouse event")) << log.Text();
  }
  TLogCapture log(3);
  control.MouseMoveHandler(kMouseLeftUp, TPoint(3, 4));
  // Moves stay out of the log even at level 3, where the click is written.
  control.MouseMoveHandler(kMouseMove, TPoint(5, 6));
  EXPECT_TRUE(log.Contains("Mouse event 4 at (3, 4)")) << log.Text();
  EXPECT_FALSE(log.Contains("Mouse event 1")) << log.Text();
}

TEST_F(GameInputTest, AKeyStartsTheFirstBindingOfItsCodeAndKind) {
  const int32_t press = Bind('a', kKeyDown);
  // Same code and kind as the first binding: the search stops at the first match, so this action
  // never starts. The release binding below is found because its kind differs.
  const int32_t second = Bind('a', kKeyDown);
  const int32_t release = Bind('a', kKeyUp);
  control.KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  control.KeyEventHandler(kKeyUp, u"", 'a', 0, false);
  // No binding has this code, so the event adds nothing to the expected actions.
  control.KeyEventHandler(kKeyDown, u"", 'b', 0, false);
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{Started(press), Started(release)}));
  EXPECT_FALSE(services.log.Contains(Started(second)));
}

TEST_F(GameInputTest, TheConsoleSeesEveryKeyFirstAndMayTakeIt) {
  Bind('a', kKeyDown);
  services.devtools.consoleTakesKeys = true;
  control.KeyEventHandler(kKeyDown, u"", 'a', 3, false);
  // The console is given the key even when it goes on to take it. The two spaces enclose the empty
  // key text.
  EXPECT_EQ(Calls("console"), (std::vector<std::string>{"console 1  97 3"}));
  EXPECT_TRUE(Calls("actions.").empty());
}

TEST_F(GameInputTest, EscapeReleasedDuringACutsceneSkipsItEvenWithABinding) {
  Game().SetLink(fid::GameCutsceneAction, NewObject(eActions), false);
  Bind(27, kKeyUp);
  Bind(27, kKeyDown);
  control.KeyEventHandler(kKeyDown, u"", 27, 0, false);
  control.KeyEventHandler(kKeyUp, u"", 27, 0, false);
  // The press starts nothing although it is bound, and the release gives the skip alone, without
  // its bound action.
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{"actions.SkipCutscene"}));
}

TEST_F(GameInputTest, AHiddenCursorLocksTheKeysUnlessTextSkippingIsAlwaysAllowed) {
  Game().SetBool(fid::GameHideCursor, true, ENotifyMode::Never);
  const int32_t skip = Bind(' ', kKeyDown, true);
  ShowActiveText();
  control.KeyEventHandler(kKeyDown, u"", ' ', 0, false);
  // The lock holds even a binding marked as skipping text while a text is showing.
  EXPECT_TRUE(Calls("actions.").empty());

  // This lifts the lock only for bindings that skip text. The plain key stays held, and the text
  // still on screen would hold it as well.
  Game().SetBool(fid::GameAlwaysAllowSkipText, true, ENotifyMode::Never);
  const int32_t plain = Bind('x', kKeyDown);
  control.KeyEventHandler(kKeyDown, u"", 'x', 0, false);
  control.KeyEventHandler(kKeyDown, u"", ' ', 0, false);
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{Started(skip)}));
  EXPECT_FALSE(services.log.Contains(Started(plain)));
}

TEST_F(GameInputTest, DuringADialogOnlyTextSkippingKeysFireUnlessTheGameAllowsActions) {
  const int32_t skip = Bind(' ', kKeyDown, true);
  const int32_t plain = Bind('x', kKeyDown);
  control.StartDialog(NewObject(eDialogs));
  control.KeyEventHandler(kKeyDown, u"", 'x', 0, false);
  control.KeyEventHandler(kKeyDown, u"", ' ', 0, false);
  // The plain key came first but left no trace; the list holds only the text skipping action.
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{Started(skip)}));

  Game().SetBool(fid::GameExecuteActionsDuringDialog, true, ENotifyMode::Never);
  // The log still holds the earlier calls, so the check looks for the plain action's id, which can
  // only come from this second press.
  control.KeyEventHandler(kKeyDown, u"", 'x', 0, false);
  EXPECT_TRUE(services.log.Contains(Started(plain)));
}

TEST_F(GameInputTest, AnActiveTextHoldsOrdinaryKeyActions) {
  const int32_t plain = Bind('x', kKeyDown);
  // Neither a dialog nor a hidden cursor is involved here, so the text alone must be what holds
  // the key.
  ShowActiveText();
  control.KeyEventHandler(kKeyDown, u"", 'x', 0, false);
  EXPECT_FALSE(services.log.Contains(Started(plain)));
}

TEST_F(GameInputTest, WhileAVideoPlaysKeysReachOnlyTheConsole) {
  Bind('a', kKeyDown);
  control.SetVideoPlaying(true);
  control.KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  // The console comes before the video check, unlike the bindings, so it still gets the key
  // exactly once.
  EXPECT_EQ(Calls("console").size(), 1u);
  EXPECT_TRUE(Calls("actions.").empty());
}

TEST_F(GameInputTest, ControllerAxesBecomePercentWithTheirNames) {
  // The raw value covers the signed 16-bit range. Both ends must give exactly 100 in size although
  // the negative side is one step longer, and a tiny deflection such as -1 gives 0.
  control.OnControllerAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768, 3);
  control.OnControllerAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767, 3);
  control.OnControllerAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 4);
  control.OnControllerAxis(SDL_CONTROLLER_AXIS_RIGHTX, -1, 4);
  // The named SDL axes used above end at 5, so axis 6 has no name and is dropped: five events,
  // four console lines.
  control.OnControllerAxis(6, 1000, 4);
  EXPECT_EQ(Calls("console"), (std::vector<std::string>{"console 6 LEFTX -100 3", "console 6 LEFTY 100 3",
                                                        "console 6 TRIGGERRIGHT 50 4", "console 6 RIGHTX 0 4"}));
}

TEST_F(GameInputTest, ControllerButtonsStartTheirBindingsByKeyCode) {
  // Button numbers are shifted into a key code range of their own: button 2 becomes 1000003, which
  // is 1000001 + 2. Press and release share the code and differ only in event kind.
  const int32_t down = Bind(1000003, kControllerButtonDown);
  const int32_t up = Bind(1000003, kControllerButtonUp);
  SDL_ControllerButtonEvent event{};
  event.button = 2;
  control.OnControllerButtonDown(event, 5);
  control.OnControllerButtonUp(event, 5);
  EXPECT_EQ(Calls("console"), (std::vector<std::string>{"console 4  1000003 5", "console 5  1000003 5"}));
  EXPECT_EQ(Calls("actions."), (std::vector<std::string>{Started(down), Started(up)}));
}

}  // namespace
