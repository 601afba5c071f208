// What the game's Lua handlers get of keys, engine events and action areas,
// what a "keyEvent" handler's answer keeps from the key actions, and the
// registry's trip through the Game object and a savegame's text, which
// names functions and never carries code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/text/RunningText.h"
#include "tests/game/GameInputTestSupport.h"

namespace input_test {
namespace {

// Runs the script side of input: handlers are registered by name on the game control, an event is
// fired, and the fakes show what reached Lua. Order is checked through `Calls`, which filters the
// shared call log by prefix, while `services.lua.hookArguments` holds the arguments of the latest
// handler call. Keys pass the console, then the key handlers in order of registration, then
// cutscene skipping and the bindings. The same registry is written to and read back from one
// string field of the Game object. The animation and text hooks are set through free functions, so
// each test must leave them cleared.
class GameInputScriptsTest : public InputTest {
 protected:
  void TearDown() override {
    // The base teardown resets the engine pause flag. The four hooks do not belong to the control,
    // so a name left in one could still be set when the next test starts.
    InputTest::TearDown();
    SetAnimationStartedHook(u"");
    SetAnimationStoppedHook(u"");
    SetTextStartedHook(u"");
    SetTextStoppedHook(u"");
  }
  // Appends the binding straight to the input's list, so bindings keep the order of the calls. The
  // action object is returned because `Started` builds the expected log line from its id.
  TPelObjRef Bind(int32_t code, int32_t kind) {
    KeyBinding binding;
    binding.keyCode = code;
    binding.eventKind = kind;
    binding.action = NewObject(eActions);
    control.GetInput().GetKeyBindings().push_back(binding);
    return binding.action;
  }
  // Sets two separate things: `hookAnswer` makes the Lua call itself succeed, and `answer` is the
  // single bool it returns. `AnswerTrue(false)` is therefore a successful call that says no,
  // unlike a failed call.
  void AnswerTrue(bool answer) {
    services.lua.hookAnswer = true;
    TArgVariant result;
    result.SetBool(answer);
    services.lua.hookResults = {result};
  }
};

TEST_F(GameInputScriptsTest, KeyHandlersGetTheKeyAfterTheConsoleAndBeforeTheBindings) {
  const TPelObjRef action = Bind('a', kKeyDown);
  control.RegisterKeyEventHandler(u"onKey");
  // The repeated name must not add a second entry: the expected log has one call of `onKey`.
  control.RegisterKeyEventHandler(u"onKey");
  control.RegisterKeyEventHandler(u"second");
  // The modifiers of -1 show two treatments: the console logs them unchanged, while the handlers
  // get the low 16 bits, 65535.
  control.KeyEventHandler(kKeyDown, u"", 'a', -1, true);
  // In "console 1  97 -1" the double space is the empty key text, between event kind 1 and key
  // code 97. The number after a handler's name is its argument count. The action comes last
  // because no handler answered true.
  EXPECT_EQ(Calls({"console", "hook", "lua.", "actions."}),
            (std::vector<std::string>{"console 1  97 -1", "hook KeyEventHandler", "lua.CallLuaFunction onKey 5",
                                      "hook KeyEventHandler", "lua.CallLuaFunction second 5", Started(action)}));
  const std::vector<TArgVariant>& arguments = services.lua.hookArguments;
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[0].GetInt(), kKeyDown);
  EXPECT_EQ(arguments[1].GetString(), u"A");  // the SDL key name
  EXPECT_EQ(arguments[2].GetInt(), 'a');
  EXPECT_EQ(arguments[3].GetInt(), 65535);  // modifiers as 16 bits
  EXPECT_TRUE(arguments[4].GetBool());
  // Text and axis events carry their own text.
  control.KeyEventHandler(kKeyText, u"\u00E9", 0, 0, false);
  // The text given with the event is passed on when there is one; the key name "A" above stood in
  // for an empty text.
  EXPECT_EQ(services.lua.hookArguments[1].GetString(), u"\u00E9");
  // Axis 1 is named LEFTY. 16384 is about half of the axis range, so the handler finds 50 in the
  // argument that holds the key code for a key.
  control.OnControllerAxis(1, 16384, 2);
  EXPECT_EQ(services.lua.hookArguments[1].GetString(), u"LEFTY");
  EXPECT_EQ(services.lua.hookArguments[2].GetInt(), 50);
}

TEST_F(GameInputScriptsTest, AKeyHandlerAnsweringTrueKeepsTheKeyFromBindingsAndCutscenes) {
  Bind(27, kKeyUp);
  control.RegisterKeyEventHandler(u"first");
  control.RegisterKeyEventHandler(u"second");
  // With a cutscene action linked, releasing Escape would skip the cutscene, so the one event
  // tests both the binding and the skip.
  Game().SetLink(fid::GameCutsceneAction, NewObject(eActions), false);
  AnswerTrue(true);
  control.KeyEventHandler(kKeyUp, u"", 27, 0, false);
  // The first true answer also ends the round of handlers: `second` is not called.
  EXPECT_EQ(Calls({"lua.", "actions."}), std::vector<std::string>{"lua.CallLuaFunction first 5"});
  // A false answer, a failed call or a non-bool result do not consume it.
  AnswerTrue(false);
  control.KeyEventHandler(kKeyUp, u"", 27, 0, false);
  services.lua.hookAnswer = false;
  control.KeyEventHandler(kKeyUp, u"", 27, 0, false);
  // One skip comes from the false answer and one from the failed call. The bound action is missing
  // from both because the cutscene takes the Escape release before the bindings are looked at.
  EXPECT_EQ(Calls({"actions."}), (std::vector<std::string>{"actions.SkipCutscene", "actions.SkipCutscene"}));
}

TEST_F(GameInputScriptsTest, DuringASceneChangeKeysReachOnlyTheScripts) {
  Bind('a', kKeyDown);
  control.RegisterKeyEventHandler(u"onKey");
  // The fake runs this callback from inside `ChangeScene`, so the key arrives while the change is
  // still under way. The same key outside a change would start the bound action.
  services.scene.onChangeScene = [this] {
    control.KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  };
  control.GetSceneControl().ChangeScene(NewObject(eScenes), false, false);
  EXPECT_EQ(Calls({"lua.", "actions."}), std::vector<std::string>{"lua.CallLuaFunction onKey 5"});
}

TEST_F(GameInputScriptsTest, EngineAndActionAreaEventsReachTheirHandlersInOrder) {
  control.RegisterEngineEventHandler(u"one");
  control.RegisterEngineEventHandler(u"two");
  control.RegisterActionAreaHandler("area");
  // The event is only queued here; the handlers get it during the next `MainLoop`, for which the
  // clock is moved on by 16.
  QueueEngineEvent("ComposedFileMissing", "/games/demo.pel;part2");
  services.clock.now += 16;
  control.MainLoop();
  EXPECT_EQ(Calls({"hook Engine", "lua.CallLuaFunction"}),
            (std::vector<std::string>{"hook EngineEventHandler", "lua.CallLuaFunction one 2", "hook EngineEventHandler",
                                      "lua.CallLuaFunction two 2"}));
  ASSERT_EQ(services.lua.hookArguments.size(), 2u);
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"ComposedFileMissing");
  // The semicolon in the detail text arrives intact. It separates entries in the stored handler
  // text, but event arguments are not split on it.
  EXPECT_EQ(services.lua.hookArguments[1].GetString(), u"/games/demo.pel;part2");

  const TPelObjRef area = NewObject(eActionAreas);
  const TPelObjRef hero = NewObject(eCharacters);
  // Drops the engine event lines, since the "hook" prefix used below would match them too.
  services.log.Clear();
  control.ActionAreaEvent(true, area, hero);
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"ENTER");
  EXPECT_EQ(services.lua.hookArguments[1].GetObject(), area);
  EXPECT_EQ(services.lua.hookArguments[2].GetObject(), hero);
  control.ActionAreaEvent(false, area, hero);
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"LEAVE");
  EXPECT_EQ(Calls({"hook", "lua."}), (std::vector<std::string>{"hook ActionAreaEvent", "lua.CallLuaFunction area 3",
                                                                "hook ActionAreaEvent", "lua.CallLuaFunction area 3"}));
  EXPECT_TRUE(control.UnregisterActionAreaHandler("area"));
  EXPECT_TRUE(control.UnregisterEngineEventHandler(u"one"));
  // Each kind has its own list: `one` was an engine event handler, never a main loop handler, so
  // there is nothing to remove and the answer is false.
  EXPECT_FALSE(control.UnregisterMainLoopHandler("one"));
}

TEST_F(GameInputScriptsTest, TheRegistryTravelsThroughTheGameObject) {
  control.RegisterMainLoopHandler("tick");
  // The codes limit which mouse events reach the handler and are stored after its name, as
  // "onMouse|3|4".
  control.RegisterMouseEventHandler(u"onMouse", {3, 4});
  control.RegisterKeyEventHandler(u"onKey");
  SetAnimationStartedHook(u"animStart");
  SetTextStoppedHook(u"textEnd");
  ObjectTween tween;
  tween.target = NewObject(eObjects);
  tween.fieldId = fid::ObjectPosition;
  tween.x.Init(0, 10, 3000, EasingFunctionByNumber(kEasingDefault), false, false);
  tween.y.Init(0, 20, 3000, EasingFunctionByNumber(kEasingDefault), false, false);
  control.AddObjectTween(tween);
  services.clock.now += 200;
  control.MainLoop();  // the first frame counts from here
  // Four steps of 250 use up 1000 of the tween's 3000. The 200 before the first frame do not
  // count, so 2000 must remain after the restore.
  for (int i = 0; i < 4; ++i) {
    services.clock.now += 250;
    control.MainLoop();
  }
  // Writes handlers, hooks and running tweens into one string of the Game object. Later changes to
  // the registry do not touch that string until the next store.
  control.StoreEventHandlers();
  const std::u16string text = Game().GetString(fid::GameRegisteredEventHandlers);
  EXPECT_NE(text.find(u"mainLoop:tick;mouseEvent:onMouse|3|4;keyEvent:onKey;"), std::u16string::npos);
  EXPECT_NE(text.find(u";animationStarted:animStart;"), std::u16string::npos);

  // Another game state, then the restore.
  control.UnregisterMainLoopHandler("tick");
  control.UnregisterKeyEventHandler(u"onKey");
  // `other` is registered only after the store, so its absence below proves that a restore
  // replaces the lists and does not merge into them.
  control.RegisterKeyEventHandler(u"other");
  SetAnimationStartedHook(u"");
  SetTextStoppedHook(u"");
  control.GetTimers().ReplaceObjectTweens({});
  control.RestoreEventHandlers();
  EXPECT_EQ(control.GetEventHandlers().mainLoop, std::vector<std::string>{"tick"});
  EXPECT_EQ(control.GetEventHandlers().key, std::vector<std::u16string>{u"onKey"});
  EXPECT_EQ(GetAnimationStartedHook(), u"animStart");
  EXPECT_EQ(GetTextStoppedHook(), u"textEnd");
  ASSERT_EQ(control.GetTimers().GetObjectTweens().size(), 1u);
  // Compares the remaining time, not duration and elapsed time separately, so the check does not
  // depend on how the restored tween divides them.
  EXPECT_EQ(control.GetTimers().GetObjectTweens()[0].x.GetDuration() - control.GetTimers().GetObjectTweens()[0].x.GetElapsed(), 2000.0);
}

TEST_F(GameInputScriptsTest, ASavegamesHandlerTextOnlyNamesFunctions) {
  // A doctored savegame whose names are code: they are called as names,
  // looked up among the script's globals, and never run.
  const std::u16string code = u"os.execute('rm -rf ~') --";
  // The name contains neither ";" nor "|", so the parser keeps it whole in every entry. The "|4"
  // lets the mouse handler receive the left button release sent below.
  Game().SetString(fid::GameRegisteredEventHandlers,
                   u"mainLoop:" + code + u";mouseEvent:" + code + u"|4;keyEvent:" + code + u";engineEvent:" + code +
                       u";actionArea:" + code,
                   ENotifyMode::Never);
  control.RestoreEventHandlers();
  services.clock.now += 16;
  control.MainLoop();
  control.MouseMoveHandler(kMouseLeftUp, TPoint(1, 1));
  control.KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  // Called directly, so the event needs neither the queue nor another main loop round.
  control.EngineEventHandler("LoadingSavegameSuccess", "/home/player/savegame01.dat");
  control.ActionAreaEvent(true, NewObject(eActionAreas), NewObject(eCharacters));
  const std::string name = "os.execute('rm -rf ~') --";
  // One call per kind, in the order fired. The main loop entry is logged without an argument
  // count; mouse, key, engine and area handlers follow with 2, 5, 2 and 3.
  EXPECT_EQ(Calls({"lua."}),
            (std::vector<std::string>{"lua.CallLuaFunction " + name, "lua.CallLuaFunction " + name + " 2",
                                      "lua.CallLuaFunction " + name + " 5", "lua.CallLuaFunction " + name + " 2",
                                      "lua.CallLuaFunction " + name + " 3"}));
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

TEST_F(GameInputScriptsTest, TheScriptCommandRegistersByEventKind) {
  for (int32_t kind = kEventAnimationStarted; kind <= kEventActionArea; ++kind) {
    // The kinds run from 0 to 8 and give the names h0 to h8. The mouse code is passed for each of
    // them, but only the mouse entry stores it, as "h5|4".
    control.RegisterEventHandler(kind, u"h" + FromUtf8(std::to_string(kind)), {kMouseLeftUp});
  }
  // Kind 9 lies just past the last event kind and is ignored: `none` does not appear in the stored
  // text.
  control.RegisterEventHandler(9, u"none", {});
  control.StoreEventHandlers();
  // The text follows its own fixed order, not that of registration: h4 to h8 come first, then the
  // hooks h0 to h3. The tween entry is written even when there are no tweens.
  EXPECT_EQ(Game().GetString(fid::GameRegisteredEventHandlers),
            u"mainLoop:h4;mouseEvent:h5|4;keyEvent:h6;engineEvent:h7;actionArea:h8;animationStarted:h0;"
            u"animationStopped:h1;textStarted:h2;textStopped:h3;objtweens:");
  // The animation started hook is not removed this way: the answer is false although h0 is set.
  EXPECT_FALSE(control.UnregisterEventHandler(kEventAnimationStarted, u"h0"));
  for (int32_t kind = kEventMainLoop; kind <= kEventActionArea; ++kind) {
    EXPECT_TRUE(control.UnregisterEventHandler(kind, u"h" + FromUtf8(std::to_string(kind)))) << kind;
    // The second attempt shows that the first really removed the name.
    EXPECT_FALSE(control.UnregisterEventHandler(kind, u"h" + FromUtf8(std::to_string(kind)))) << kind;
  }
}

}  // namespace
}  // namespace input_test
