/*
 * Runs the script commands for event handlers, hooks, created events and tweens, and checks where
 * their effects arrive. Handler, hook and tween calls go from the script through the command to
 * TServices::scriptShell, where a recording shell keeps them for comparison. Created key, button
 * and wheel events land in SDL's queue instead and are taken out from there. One test goes the
 * other way and has the Lua host assign script variables by name. The fixture builds its shell,
 * world and script host anew for each test, so recordings do not carry over.
 */
#include "commands/cmds/EventCommands.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "commands/cmds/TweenCommands.h"
#include "foundation/TextConvert.h"
#include "game/GameTimers.h"
#include "game/Tween.h"
#include "game/services/ScriptShellService.h"
#include "lua/LuaHostServices.h"
#include "scene/services/LuaHostService.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

// The game control's script seam as a recording: one line per call.
class TRecordingScriptShell final : public TScriptShellService {
 public:
  // Some names come as UTF-8 and others as UTF-16; all are stored as UTF-8, so one list can show
  // the calls in order.
  void AddMainLoopHandler(const std::string& name) override { lines.push_back("mainLoop+ " + name); }
  bool RemoveMainLoopHandler(const std::string& name) override {
    lines.push_back("mainLoop- " + name);
    // Reports a removal that worked, so the unregister command sees success.
    return true;
  }
  void AddMouseHandler(const std::u16string& name, const std::vector<int32_t>& codes) override {
    std::string line = "mouse+ " + ToUtf8(name);
    // Codes follow the name, each after a space: "m" with 2 and 3 becomes "mouse+ m 2 3".
    for (int32_t code : codes) line += " " + std::to_string(code);
    lines.push_back(line);
  }
  bool RemoveMouseHandler(const std::u16string& name) override {
    lines.push_back("mouse- " + ToUtf8(name));
    return true;
  }
  void AddKeyHandler(const std::u16string& name) override { lines.push_back("key+ " + ToUtf8(name)); }
  void AddEngineEventHandler(const std::u16string& name) override { lines.push_back("engine+ " + ToUtf8(name)); }
  void AddActionAreaHandler(const std::string& name) override { lines.push_back("area+ " + name); }
  void SetScriptHook(EScriptHook hook, const std::u16string& name) override {
    // The hook is recorded as its enum number, so renumbering EScriptHook changes the expected
    // lines.
    lines.push_back("hook " + std::to_string(static_cast<int32_t>(hook)) + " " + ToUtf8(name));
  }
  // Tweens are kept as objects, not as text, so a test can ask for end points, duration and
  // easing.
  void AddObjectTween(const ObjectTween& entry) override { objectTweens.push_back(entry); }
  void AddVariableTween(const TTween& tween, const std::string& name) override {
    variableTweens.push_back({tween, name});
  }
  void SetAxisMouseMove(TPoint position, int32_t threshold, int32_t acceleration) override {
    lines.push_back("axisMouse " + std::to_string(position.x) + "," + std::to_string(position.y) + " " +
                    std::to_string(threshold) + " " + std::to_string(acceleration));
  }
  std::vector<std::string> lines;
  std::vector<ObjectTween> objectTweens;
  std::vector<VariableTween> variableTweens;
};

// The members depend on their order. The services keep the address of the shell, so the shell must
// come before them; the script scope needs the world's game and comes last, which also makes it
// the first to be shut down.
class EventCommandsTest : public ::testing::Test {
 protected:
  TRecordingScriptShell shell;
  TServicesScope services{[this](TServices& s) {
    s.scriptShell = &shell;
    AddLuaHostServices(s);
  }};
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(EventCommandsTest, HandlersAndHooksReachTheGameControlByName) {
  const std::string code =
      "registerEventHandler('mainLoop', 'f') registerEventHandler('mouseEvent', 'm', {2, 3}) "
      "registerEventHandler('mouseEvent', 'all') registerEventHandler('keyEvent', 'k') "
      "registerEventHandler('engineEvent', 'e') registerEventHandler('actionArea', 'a') "
      "registerEventHandler('animationStarted', '') registerEventHandler('textStopped', 't') "
      "unregisterEventHandler('mainLoop', 'f') unregisterEventHandler('mouseEvent', 'm') "
      "registerHookFunction('getCharacterAnimationIndex', 'dir') registerHookFunction('textText', 'tt')";
  ASSERT_EQ(scripts.Run(code), "");
  // Without a code list the mouse handler gets the codes 1 to 18. 'animationStarted' and
  // 'textStopped' are registered as events but arrive as script hooks 0 and 3, and an empty
  // function name is passed on as it is.
  EXPECT_EQ(shell.lines, (std::vector<std::string>{
                             "mainLoop+ f", "mouse+ m 2 3",
                             "mouse+ all 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", "key+ k", "engine+ e",
                             "area+ a", "hook 0 ", "hook 3 t", "mainLoop- f", "mouse- m", "hook 6 dir", "hook 8 tt"}));
  // Emptied here so that the last check proves the refused calls never reached the shell.
  shell.lines.clear();

  struct TCase {
    std::string call;
    std::string warning;
  };
  const TCase refused[] = {
      {"registerEventHandler('keyEvent', 'k', {1})",
       "The parameter \"eventFlags\" cannot be specified for the event 'keyEvent'."},
      {"registerEventHandler('frame', 'k')", "Unsupported event 'frame'."},
      {"unregisterEventHandler('animationStarted', 'f')", "Unsupported event 'animationStarted'."},
      {"registerHookFunction('getWalkAnimationIndex', 'f')", "Unsupported hook 'getWalkAnimationIndex'."},
  };
  for (const TCase& c : refused) {
    TLogCapture log(2);
    // The error names the command, which is the text before the first bracket:
    // "registerEventHandler('frame', 'k')" gives "registerEventHandler".
    const std::string command = c.call.substr(0, c.call.find('('));
    EXPECT_EQ(scripts.Run(c.call), "test:1: Failed to execute command " + command) << c.call;
    EXPECT_EQ(log.Count(c.warning), 1) << c.call;
  }
  EXPECT_TRUE(shell.lines.empty());
}

TEST_F(EventCommandsTest, CreatedEventsGoToSdlsQueue) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  // Starting SDL can queue events of its own, so the queue is emptied before the first command.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  EXPECT_EQ(scripts.Out("out = createEvent('eEvtKeyDown', {x=0,y=0}, 27)"), "true");
  SDL_Event event{};
  // SDL_GETEVENT removes the event it finds, and the equal bounds limit the search to key presses.
  // The result is the number of events taken, so 1 means the command queued one.
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
  EXPECT_EQ(event.key.keysym.sym, 27);
  EXPECT_EQ(event.key.keysym.mod, 0);
  // Position and code may be left out; the direction comes from the event name alone, and up is a
  // positive y.
  EXPECT_EQ(scripts.Out("out = createEvent('eEvtMouseWheelUp')"), "true");
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEWHEEL, SDL_MOUSEWHEEL), 1);
  EXPECT_EQ(event.wheel.y, 1);
  EXPECT_EQ(scripts.Out("out = createEvent('eEvtMouseRightButtonUp')"), "true");
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONUP), 1);
  // SDL numbers the right mouse button 3.
  EXPECT_EQ(event.button.button, 3);
  EXPECT_EQ(event.button.clicks, 1);
  EXPECT_EQ(scripts.Out("out = createEvent('eEvtControllerAxisMouseMove', {x=5,y=0})"), "true");
  // This event does not go to SDL but to the shell; threshold and acceleration are 0 because the
  // call gives none.
  EXPECT_EQ(shell.lines, (std::vector<std::string>{"axisMouse 5,0 0 0"}));
  TLogCapture log(2);
  EXPECT_EQ(scripts.Run("createEvent('eEvtMouseSideButton')"), "test:1: Failed to execute command createEvent");
  EXPECT_EQ(log.Count("Unsupported event 'eEvtMouseSideButton'."), 1);
  // Events still queued are dropped before SDL is shut down, so the next test finds nothing of
  // this one.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Quit();
}

TEST_F(EventCommandsTest, TweensOfVariablesAndFields) {
  // The name is only passed on as text: there is no table t in this test, and starting a tween for
  // "t.v" still succeeds.
  ASSERT_EQ(scripts.Run("startTween('q', 0, 3, 0, easeBackInOut) startTween('t.v', 1, 2, 500, 17, true)"), "");
  ASSERT_EQ(shell.variableTweens.size(), 2u);
  EXPECT_EQ(shell.variableTweens[0].name, "q");
  EXPECT_EQ(shell.variableTweens[0].tween.GetDuration(), 1.0);  // 0 becomes 1 ms
  EXPECT_EQ(shell.variableTweens[0].tween.GetTo(), 3.0);
  EXPECT_EQ(shell.variableTweens[1].name, "t.v");
  EXPECT_TRUE(shell.variableTweens[1].tween.IsLooping());
  // Numbers that stand for no easing make the command fail before a tween is handed over, so the
  // count stays at 2.
  for (const char* easing : {"33", "-1"}) {
    TLogCapture log(2);
    EXPECT_EQ(scripts.Run(std::string("startTween('q', 0, 3, 10, ") + easing + ")"),
              "test:1: Failed to execute command startTween");
    EXPECT_EQ(log.Count(std::string("Unsupported property '") + easing + "'."), 1);
  }
  EXPECT_EQ(shell.variableTweens.size(), 2u);

  // The target may be an object or a path, and the values points or plain numbers. Points fill
  // both the x and the y tween; numbers go to x, and y ends at 0.
  ASSERT_EQ(scripts.Run("startObjectTween(game, 200, {x=1, y=2}, {x=10, y=20}, 100, easeLinearIn) "
                        "startObjectTween('Scenes[Street]', 201, 4, 8.5, 100, easeQuadOut, false, true)"),
            "");
  ASSERT_EQ(shell.objectTweens.size(), 2u);
  EXPECT_EQ(shell.objectTweens[0].target, world.gameObject);
  EXPECT_EQ(shell.objectTweens[0].fieldId, 200);
  EXPECT_EQ(shell.objectTweens[0].x.GetTo(), 10.0);
  EXPECT_EQ(shell.objectTweens[0].y.GetFrom(), 2.0);
  EXPECT_EQ(shell.objectTweens[1].target, world.street);
  EXPECT_EQ(shell.objectTweens[1].x.GetTo(), 8.5);
  EXPECT_EQ(shell.objectTweens[1].y.GetTo(), 0.0);
  EXPECT_FALSE(shell.objectTweens[1].x.IsLooping());
}

// The seam's variable writes walk the tables: no code is made from a name.
TEST_F(EventCommandsTest, VariablesAreAssignedThroughTheirTables) {
  ASSERT_EQ(scripts.Run("t = {inner = {}}"), "");
  // A plain name sets a global, a dotted one the last field of the tables on its way: 2.5 and 0.25
  // add up to 2.75.
  LuaHost().AssignVariable("q", 2.5);
  LuaHost().AssignVariable("t.inner.v", 0.25);
  EXPECT_EQ(scripts.Out("out = q + t.inner.v"), "2.75");
  TLogCapture log(2);
  // Each part before the last must already be a table. A missing one is logged and not created.
  LuaHost().AssignVariable("t.missing.v", 1);
  LuaHost().AssignVariable("x = error('run') --", 1);
  EXPECT_EQ(log.Count("Failed to set the variable t.missing.v: 't.missing' is not a table"), 1);
  // The whole text became the key of a global and nothing in it was run. The value is stored as a
  // float, hence "1.0".
  EXPECT_EQ(scripts.Out("out = rawget(_G, \"x = error('run') --\")"), "1.0");
  // The assignments, failed or not, must leave the Lua stack balanced.
  EXPECT_EQ(lua_gettop(scripts.L()), 0);
}

}  // namespace

namespace {

TEST_F(EventCommandsTest, TheObjectMethodToTweensFieldsFromTheirValues) {
  // door is a global on purpose, because the later chunks of this test use it again.
  ASSERT_EQ(scripts.Run("door = getObject('Game.GameSceneLinks[Street].Objects[Door]') assert(not door:isEmpty())"),
            "");
  ASSERT_EQ(scripts.Run("door:to(500, {ObjectPosition = {x = 10, y = 0}})"), "");
  ASSERT_EQ(shell.objectTweens.size(), 1u);
  const ObjectTween& tween = shell.objectTweens[0];
  EXPECT_EQ(tween.target, world.door);
  EXPECT_EQ(tween.x.GetTo(), 10.0);
  // The script gives only the end point; the start is the value the field has when the call is
  // made.
  EXPECT_EQ(tween.x.GetFrom(), world.door.GetPoint(tween.fieldId)->x);
  EXPECT_EQ(tween.x.GetDuration(), 500.0);
  // With no easing argument the method takes easeLinearInOut.
  EXPECT_EQ(tween.x.GetEasing(), EasingFunctionByNumber(easeLinearInOut));
  // A duration of 0 becomes 1. The unknown easing 40 falls back to easeLinearInOut, where
  // startTween would fail.
  ASSERT_EQ(scripts.Run("door:to(0, {ObjectPosition = {x = 1, y = 2}}, 40, true, true)"), "");
  ASSERT_EQ(shell.objectTweens.size(), 2u);
  EXPECT_EQ(shell.objectTweens[1].x.GetDuration(), 1.0);
  EXPECT_EQ(shell.objectTweens[1].y.GetEasing(), EasingFunctionByNumber(easeLinearInOut));
  EXPECT_TRUE(shell.objectTweens[1].y.IsPingPong());

  // In {5} the key is the number 1, so the message complains about a field named 1.
  EXPECT_EQ(scripts.Run("door:to(500, {5})"), "PelObjTo: field 1 not found");
  EXPECT_EQ(scripts.Run("emptyObject:to(500, {})"), "PelObjTo: object is empty");
  TLogCapture log(2);
  // A point without y is logged and skipped while the script goes on. The empty table of the
  // second call is no mistake, so the message is counted once.
  EXPECT_EQ(scripts.Run("door:to(500, {ObjectPosition = {x = 10}}) door:to(500, {})"), "");
  EXPECT_EQ(log.Count("PelObjTo: An option has not the format string=integer/string=point"), 1);
  EXPECT_EQ(scripts.Run("door:to(500, {ObjectName = 3})"), "");  // a text field is left alone
  // None of the calls since the second tween added another.
  EXPECT_EQ(shell.objectTweens.size(), 2u);
  // An explicit nil counts as a given argument and raises an error. Only the failure is checked,
  // not its text.
  EXPECT_NE(scripts.Run("door:to(500, {}, nil, true)"), "");  // nil where the easing goes
}

}  // namespace
