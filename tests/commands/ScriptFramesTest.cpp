// The handlers scripts register, called by the game control's own frames,
// mouse dispatch and key handling through the Lua host; and what a game's
// replacement leaves of them.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "actions/runtime/ActionPartInterpreter.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "game/FramePaint.h"
#include "game/KeyBindings.h"
#include "game/services/ScriptShellService.h"
#include "lua/LuaHostServices.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/LuaHostService.h"
#include "scene/text/RunningText.h"
#include "tests/commands/CommandTestSupport.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/game/GameControlTestSupport.h"

namespace {

using game_control_test::TTestGameControl;

// Drives a real game control with a recorded set of services and a hand-moved clock. The member
// order matters: the services stand before the control is made, and the script scope needs the
// control's game. Destruction runs the other way round, scripts first.
class ScriptFramesTest : public ::testing::Test {
 protected:
  // The pause flag and the draw hooks aren't members of the fixture, so they are put back by hand
  // to keep one test from influencing the next.
  ~ScriptFramesTest() override {
    EnginePause().mainLoops = false;
    ClearDrawHooks();
  }
  // Moves the clock by 16 ms before each main loop, so ten frames cover 160 ms of game time
  // without waiting.
  void Frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      services.clock.now += 16;
      control->MainLoop();
    }
  }
  // Runs the code and returns the text of what it left in the Lua global out.
  std::string Out(const std::string& code) { return scripts.Out(code); }
  // Searches all calls recorded since the fixture was built. Once an action has started the answer
  // stays true, so a check for "none yet" has to come first.
  bool StartedAnAction() const {
    for (const std::string& call : services.log.Calls()) {
      if (call.starts_with("actions.StartAction")) return true;
    }
    return false;
  }

  TLogLevelScope level{0};
  TRecordingServices services;
  TServicesScope lua{[](TServices& s) {
    AddLuaHostServices(s);
    s.scriptShell = &GameControlScriptShell();
  }};
  std::unique_ptr<TTestGameControl> control = std::make_unique<TTestGameControl>();
  commands_test::TScriptScope scripts{control->GetGame()};
};

TEST_F(ScriptFramesTest, HandlersRunInTheGameControlsFramesAndInput) {
  // The same name is registered twice but called once per frame: ten frames give 10, not 20. One
  // unregister is then enough to stop it.
  ASSERT_EQ(scripts.Run("n = 0 function f() n = n + 1 end "
                        "registerEventHandler('mainLoop', 'f') registerEventHandler('mainLoop', 'f')"),
            "");
  Frames(10);
  EXPECT_EQ(Out("out = n"), "10");
  ASSERT_EQ(scripts.Run("unregisterEventHandler('mainLoop', 'f')"), "");
  Frames(10);
  EXPECT_EQ(Out("out = n"), "10");

  // The list limits a mouse handler to certain event codes. Registering m again with {4} changes
  // nothing: of the codes 1 to 5 only 2 and 3 arrive.
  ASSERT_EQ(scripts.Run("heard = '' function m(code, pos) heard = heard .. code .. '@' .. pos.x .. ' ' end "
                        "registerEventHandler('mouseEvent', 'm', {2, 3}) registerEventHandler('mouseEvent', 'm', {4})"),
            "");
  for (int32_t code = 1; code <= 5; ++code) control->MouseMoveHandler(code, TPoint(7, 9));
  EXPECT_EQ(Out("out = heard"), "2@7 3@7 ");

  // Binds the key to an action, so that the call log shows whether the key got past the scripts to
  // the engine.
  KeyBinding binding;
  binding.keyCode = 'a';
  binding.eventKind = kKeyDown;
  binding.action = control->GetGame()->CreateObject(eActions, TPelObjRef(), -1, false);
  control->GetInput().GetKeyBindings().push_back(binding);
  ASSERT_EQ(scripts.Run("keys = '' function k1(kind, name, code) keys = keys .. 'k1:' .. name .. ' ' return true end "
                        "function k2() keys = keys .. 'k2 ' end "
                        "registerEventHandler('keyEvent', 'k1') registerEventHandler('keyEvent', 'k2')"),
            "");
  control->KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  // k1 returns true, which ends the handling: neither k2 nor the key binding gets its turn.
  EXPECT_EQ(Out("out = keys"), "k1:A ");
  EXPECT_FALSE(StartedAnAction()) << "the first handler's true keeps the key from the engine";
  ASSERT_EQ(scripts.Run("unregisterEventHandler('keyEvent', 'k1')"), "");
  // Only k2 is left and it returns nothing, so the key goes on to the binding and the action
  // starts. The text keeps the "k1:A " of the first press.
  control->KeyEventHandler(kKeyDown, u"", 'a', 0, false);
  EXPECT_EQ(Out("out = keys"), "k1:A k2 ");
  EXPECT_TRUE(StartedAnAction());

  // Three calls that are refused: a code list for key events, unregistering animationStarted, and
  // a hook name that isn't known. Each raises a script error with the command's name, which is cut
  // from the call text at its first bracket.
  for (const char* call : {"registerEventHandler('keyEvent', 'k1', {1})", "unregisterEventHandler('animationStarted', 'f')",
                           "registerHookFunction('getWalkAnimationIndex', 'f')"}) {
    const std::string text(call);
    EXPECT_EQ(scripts.Run(text), "test:1: Failed to execute command " + text.substr(0, text.find('('))) << call;
  }
  // The refused registration left no trace; k1 has not come back.
  EXPECT_EQ(control->GetEventHandlers().key, std::vector<std::u16string>{u"k2"});
}

// The scripts of a replaced game are gone: nothing they registered is
// called any more. A file that is not there replaces nothing.
TEST_F(ScriptFramesTest, ReplacingTheGameForgetsWhatItsScriptsRegistered) {
  // Most of these names have no Lua function behind them. Registering stores just the name, so the
  // script still succeeds.
  ASSERT_EQ(scripts.Run("n = 0 function f() n = n + 1 end registerEventHandler('mainLoop', 'f') "
                        "registerEventHandler('mouseEvent', 'm') registerEventHandler('keyEvent', 'k') "
                        "registerEventHandler('engineEvent', 'e') registerEventHandler('actionArea', 'a') "
                        "registerEventHandler('animationStarted', 'as') registerEventHandler('textStopped', 'ts') "
                        "registerHookFunction('textRender', 'tr') registerHookFunction('getActionText', 'at')"),
            "");
  ASSERT_TRUE(AddDrawFunc(0, "n = n + 100"));
  // The new game's name is looked up beside this path, and the folder doesn't exist, so the change
  // below finds no file.
  control->SetGamePath(u"/nonexistent/game.pel");
  {
    TLogCapture log(0);
    EXPECT_FALSE(control->ChangeGame(u"other.pel", true));
    EXPECT_EQ(log.Count("game file does not exists"), 1);
  }
  Frames(2);
  // Two frames, two calls: the handler survived the failed change.
  EXPECT_EQ(Out("out = n"), "2");

  // A file that is there: the scripts' registrations go before it is read
  // (this one is no game, so nothing replaces them).
  TTestTempDir folder;
  {
    // The content is no game on purpose. The change fails again, but this time after the
    // registrations were dropped, which sets it apart from the missing file above.
    std::FILE* file = std::fopen((folder / "other.ped").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a game", file);
    std::fclose(file);
  }
  std::u16string gamePath = FromUtf8(folder / "game.pel");
  NormalizePath(gamePath);  // engine paths keep "\\"
  control->SetGamePath(gamePath);
  {
    TLogCapture log(0);
    EXPECT_FALSE(control->ChangeGame(u"other.ped", false));
  }
  Frames(2);
  // n stays at 2 although two more frames ran, so the handler is no longer called.
  EXPECT_EQ(Out("out = n"), "2");
  const TScriptEventHandlers& handlers = control->GetEventHandlers();
  EXPECT_TRUE(handlers.mainLoop.empty() && handlers.mouse.empty() && handlers.key.empty() && handlers.engine.empty() &&
              handlers.actionArea.empty());
  // These hooks are kept outside the control's handler lists, so each has to be checked for
  // itself.
  EXPECT_EQ(GetAnimationStartedHook(), u"");
  EXPECT_EQ(TextHooks().stopped, u"");
  EXPECT_EQ(TextHooks().render, u"");
  EXPECT_EQ(control->GetCommandState().GetActionTextHook(), u"");
  EXPECT_TRUE(DrawHooks().lua[1].empty());
}

// Tweens the scripts start, advanced by the game control's frames: a
// variable reaches its end, a second start replaces the first, a member is
// written through its table, an object's point moves.
TEST_F(ScriptFramesTest, TweensRunInTheGameControlsFrames) {
  TPelObjRef value = control->GetGame()->CreateObject(eObjects, TPelObjRef(), -1, false);
  value.SetPoint(fid::ObjectPosition, TPoint(0, 0), ENotifyMode::Never);
  LuaHost().SetGlobalObject("o", value);
  // The second tween of q has another end and another length than the first, 3 in 3000 ms against
  // 9 in 6000 ms, so the final value tells which of them ran.
  ASSERT_EQ(scripts.Run("q = 0 t = {v = 0} startTween('q', 0, 9, 6000, easeBackInOut) "
                        "startTween('q', 0, 3, 3000, easeBackInOut) startTween('t.v', 1, 2, 500, easeLinearIn) "
                        "o:to(500, {ObjectPosition = {x = 10, y = 0}})"),
            "");
  Frames(10);
  // After 160 ms all that is asked of q is that it has left its start; its easing curve isn't
  // checked here.
  EXPECT_NE(Out("out = q"), "0.0");
  EXPECT_EQ(value.GetPoint(fid::ObjectPosition)->y, 0);
  EXPECT_GT(value.GetPoint(fid::ObjectPosition)->x, 0);
  Frames(194);  // 3.1 s of 16 ms frames after the first
  // 204 frames make 3264 ms. That is past the 3000 ms of the second tween but well short of the
  // first one's 6000, so exactly 3.0 means that the first was replaced.
  EXPECT_EQ(Out("out = q"), "3.0");
  EXPECT_EQ(Out("out = t.v"), "2.0");
  EXPECT_EQ(*value.GetPoint(fid::ObjectPosition), TPoint(10, 0));
}

// What the game's loader and its texts call of the Lua host: a plugin's
// action part and the text render hook.
TEST_F(ScriptFramesTest, PluginPartsAndTheTextRenderHookReachLua) {
  TProcessWideScope<TActionPartHooks> hooks;
  TLuaHostService& lua = LuaHost();
  lua.RegisterActionPartFunction();
  // Gives the part name Fly the id 1000. Scripts may only supply functions for names listed here.
  lua.SetRegisteredActionParts({{"Fly", 1000}});
  {
    TLogCapture log(0);
    // The script runs through without an error in spite of two bad calls: the unknown Swim and the
    // number 5 in place of a function are only logged. The second function for Fly replaces the
    // first, and the bad call after it doesn't disturb it.
    ASSERT_EQ(scripts.Run("registerActionPart('Fly', function() return 1 end) "
                          "registerActionPart('Fly', function(active, part) flown = part:isEmpty() return true end) "
                          "registerActionPart('Swim', function() end) registerActionPart('Fly', 5)"),
              "");
    const std::string text = log.Text();
    EXPECT_NE(text.find("Swim id not found or wrong arg typ"), std::string::npos);
    EXPECT_NE(text.find("Fly id not found or wrong arg typ"), std::string::npos);
  }
  // A missing name, in contrast, is a real Lua error.
  EXPECT_EQ(scripts.Run("registerActionPart()"),
            "test:1: bad argument #1 to 'registerActionPart' (string expected, got no value)");
  int32_t reference = 0;
  ASSERT_TRUE(hooks->FindPluginPart(1000, reference));
  EXPECT_FALSE(hooks->FindPluginPart(1001, reference));
  // Looked up anew, since the failed search for 1001 was given the same variable.
  ASSERT_TRUE(hooks->FindPluginPart(1000, reference));
  TArgVariant arguments[2];
  // The first argument is an empty object and the second the game object, so part:isEmpty() must
  // store false in flown.
  arguments[0].SetObjectPtr(TPelObjRef());
  arguments[1].SetObjectPtr(control->GetGameObject());
  TArgVariant results[1];
  // The result is given its bool type before the call.
  results[0].Reset(TArgVariant::kBool);
  ASSERT_TRUE(lua.CallLuaFunctionRef(reference, arguments, results));
  EXPECT_TRUE(results[0].GetBool());
  EXPECT_EQ(Out("out = flown"), "false");

  ASSERT_EQ(scripts.Run("function tr(text, lines, widths, pos, align, alpha) "
                        "seen = lines[1] .. lines[2] .. widths[2] .. pos.x .. pos.y .. align .. alpha "
                        "return text:isEmpty() end"),
            "");
  bool handled = false;
  // The hook's own return value becomes handled: the text object is null, so text:isEmpty() gives
  // true. The return value of the call only says whether the hook ran.
  ASSERT_TRUE(lua.CallTextRenderHook("tr", TPelObjRef(), {u"a", u"\u00e9"}, {3, 4}, TPoint(5, 6), 1, 0.5f, handled));
  EXPECT_TRUE(handled);
  // The pieces are a, é, the second width 4, the position 5 and 6, the alignment 1 and the alpha
  // 0.5. The literal is split because a hex escape takes every hex digit that follows, and the 4
  // would be read as part of \xa9.
  EXPECT_EQ(Out("out = seen"), "a\xc3\xa9" "45610.5");
  handled = false;
  // A hook whose function doesn't exist returns false and leaves handled alone.
  EXPECT_FALSE(lua.CallTextRenderHook("missing", TPelObjRef(), {}, {}, TPoint(0, 0), 0, 1.0f, handled));
  EXPECT_FALSE(handled);
}

}  // namespace
