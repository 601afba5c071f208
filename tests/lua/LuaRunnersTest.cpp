/*
 * Checks the functions through which C++ calls Lua: by global name, by registry reference, as a
 * chunk of text and as a file. The fixture captures the log, builds a test world, starts a Lua
 * state over its game and defines small Lua functions for the tests to call. Values cross in
 * TArgVariant objects, and the type preset in a result decides how the returned value is
 * converted. The runners take no state argument and share one Lua stack with the tests, so its
 * height is compared after calls to find values left behind or taken away. Log lines and developer
 * tool notes show what happened inside.
 */
#include "lua/host/LuaRunners.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Sprite.h"
#include "scene/services/ArgVariant.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

class LuaRunnersTest : public ::testing::Test {
 protected:
  LuaRunnersTest() {
    // Run answers with the error text, empty on success. The function f returns its arguments and
    // counts its calls, so a test can prove that it was not entered. The code is a single line,
    // which is why later messages read `test:1:`.
    EXPECT_EQ(lua.Run("calls = 0 "
                      "function f(...) calls = calls + 1 return ... end "
                      "function three() return 0.1, 0.2, 0.3 end "
                      "function boom() error('boom') end"),
              "");
  }
  // The state is asked for on each use, because one test closes it and starts another; a pointer
  // kept from before would dangle.
  lua_State* L() { return lua.L(); }
  // The log lines taken since the last call, without their times, joined.
  std::string Logged() {
    // Taking the lines also removes them, so each check sees only what was logged since the one
    // before. Each line ends in a newline here, hence the `\n` in the expected texts, and an empty
    // string means that nothing was logged.
    std::string text;
    for (const std::string& line : log.TakeTexts()) text += line + "\n";
    return text;
  }
  // f called with `argument`, returning `given` into a result preset to
  // `type`.
  bool Returned(const std::string& given, TArgVariant::EType type, TArgVariant& result) {
    // The function g is defined anew for each call. Reset must come before the call, since the
    // type set there is what the caller converts to.
    EXPECT_EQ(lua.Run("function g() return " + given + " end"), "");
    result.Reset(type);
    return CallLuaFunction("g", {}, std::span<TArgVariant>(&result, 1));
  }

  // Members are built in this order and destroyed in reverse: the log is captured before the world
  // and Lua start, and the Lua scope goes first at the end, while the game it points to still
  // exists.
  TLogCapture log{0};
  TTestWorld world;
  lua_test::TLuaScope lua{&world.Game()};
};

TEST_F(LuaRunnersTest, CallersTypeTheirResults) {
  lua_settop(L(), 0);
  // With one value below, a call that pops too much shows as 0 and one that leaves something
  // behind as 2 or more.
  lua_pushinteger(L(), 99);  // a caller's value below
  TArgVariant results[3];
  for (TArgVariant& result : results) result.Reset(TArgVariant::kFloat);

  // The value -5 is a marker: it must still be there after the failed call, which leaves the
  // results as they were.
  results[0].SetFloat(-5.0);
  EXPECT_FALSE(CallLuaFunction("nope", {}, results));
  EXPECT_NE(Logged().find("Failed to execute hook function 'nope': "), std::string::npos);
  EXPECT_EQ(results[0].GetFloat(), -5.0f);
  EXPECT_EQ(lua_gettop(L()), 1);

  for (TArgVariant& result : results) result.Reset(TArgVariant::kFloat);
  EXPECT_TRUE(CallLuaFunction("three", {}, results));
  EXPECT_FLOAT_EQ(results[0].GetFloat(), 0.1f);
  EXPECT_FLOAT_EQ(results[1].GetFloat(), 0.2f);
  EXPECT_FLOAT_EQ(results[2].GetFloat(), 0.3f);
  EXPECT_EQ(lua_gettop(L()), 1);

  struct TCase {
    const char* given;
    TArgVariant::EType type;
    bool answer;
    const char* line;  // "" for none
  };
  // A mismatch does not always make the call fail. For bool, int and string the answer is false,
  // but for point, rect and object the line is logged and the answer is still true. A sprite
  // result gives false without a line. In the case with the raising __index, the table counts as
  // one without x and y, and the error does not escape.
  const TCase cases[] = {
      {"5", TArgVariant::kBool, false, "Function 'g' must return a boolean value\n"},
      {"true", TArgVariant::kBool, true, ""},
      {"5", TArgVariant::kPoint, true, "Function 'g' must return a table (with x,y values)\n"},
      {"{x = 1, y = 2}", TArgVariant::kPoint, true, ""},
      {"setmetatable({}, {__index = function() error('strict') end})", TArgVariant::kPoint, true,
       "Function 'g' must return a table (with x,y values)\n"},
      {"5", TArgVariant::kRect, true, "Function 'g' must return a table (with x,y,width,height values)\n"},
      {"nil", TArgVariant::kInt, false, "Function 'g' must return a number value\n"},
      {"{}", TArgVariant::kString, false, "Function 'g' must return a string value\n"},
      {"5", TArgVariant::kObject, true, "Function 'g' must return a pellucine object\n"},
      {"5", TArgVariant::kSprite, false, ""},
  };
  for (const TCase& c : cases) {
    TArgVariant result;
    EXPECT_EQ(Returned(c.given, c.type, result), c.answer) << c.given << " " << c.type;
    EXPECT_EQ(Logged(), c.line) << c.given << " " << c.type;
    EXPECT_EQ(lua_gettop(L()), 1);
  }
  TArgVariant result;
  // A number without an integer form is accepted as an int but arrives as 0, so 2.5 gives true and
  // 0. Lua's own conversions apply the other way too: the string '7' becomes 7, and the number 7
  // becomes the path text.
  EXPECT_TRUE(Returned("2.5", TArgVariant::kInt, result));
  EXPECT_EQ(result.GetInt(), 0);
  EXPECT_TRUE(Returned("'7'", TArgVariant::kInt, result));
  EXPECT_EQ(result.GetInt(), 7);
  EXPECT_TRUE(Returned("7", TArgVariant::kPath, result));
  EXPECT_EQ(result.GetPath(), u"7");
  EXPECT_TRUE(Returned("{x = 3, y = 4}", TArgVariant::kPoint, result));
  EXPECT_EQ(result.GetPoint(), TPoint(3, 4));
  EXPECT_TRUE(Returned("game", TArgVariant::kObject, result));
  EXPECT_EQ(result.GetObject(), world.gameObject);

  // Several results name the position.
  EXPECT_EQ(lua.Run("function two() return 1, 'x' end"), "");
  TArgVariant pair[2];
  pair[0].Reset(TArgVariant::kInt);
  pair[1].Reset(TArgVariant::kBool);
  // Results are converted in order, so the first is already stored as 1 when the second fails, and
  // a false answer does not mean untouched results. The position is counted from 1.
  EXPECT_FALSE(CallLuaFunction("two", {}, pair));
  EXPECT_EQ(Logged(), "Function 'two' must return a boolean value as 2. return value\n");
  EXPECT_EQ(pair[0].GetInt(), 1);
  EXPECT_EQ(lua_gettop(L()), 1);

  // Globals guarded by an erroring __index: a missing hook is only missing.
  ASSERT_EQ(lua.Run("setmetatable(_G, {__index = function(_, k) error('undefined ' .. k) end})"), "");
  // The lookup of the name runs into the raising __index, and that error must not leave the call.
  // The metatable is removed again below so that later code can read undefined globals.
  EXPECT_FALSE(CallLuaFunction("nope", {}, {}));
  EXPECT_TRUE(CallLuaFunction("three", {}, {}));
  ASSERT_EQ(lua.Run("setmetatable(_G, nil)"), "");
  EXPECT_EQ(lua_gettop(L()), 1);
}

TEST_F(LuaRunnersTest, ArgumentsCrossOrNothingIsCalled) {
  lua_settop(L(), 0);
  std::vector<TArgVariant> arguments(4);
  arguments[0].SetObjectPtr(world.gameObject);
  arguments[1].SetFloat(1.5);
  arguments[2].SetString(u"text");
  arguments[3].SetIntList({1, 2});
  TArgVariant results[4];
  results[0].Reset(TArgVariant::kObject);
  results[1].Reset(TArgVariant::kFloat);
  results[2].Reset(TArgVariant::kString);
  results[3].Reset(TArgVariant::kInt);
  // The function f returns all four arguments, but the span covers three results. The fourth
  // value, made from the int list, is dropped and not converted.
  EXPECT_TRUE(CallLuaFunction("f", arguments, std::span<TArgVariant>(results, 3)));
  EXPECT_EQ(results[0].GetObject(), world.gameObject);
  EXPECT_EQ(results[1].GetFloat(), 1.5f);
  EXPECT_EQ(results[2].GetString(), u"text");

  TArgVariant sprite;
  sprite.SetSprite(TSprite(u"gfx\\boat.png"));
  // The calls above have raised the counter, so it is set back first. A 0 after the refused call
  // then proves that the argument was rejected before Lua ran.
  EXPECT_EQ(lua.Out("calls = 0 out = calls"), "0");
  EXPECT_FALSE(CallLuaFunction("f", std::span<const TArgVariant>(&sprite, 1), {}));
  EXPECT_EQ(Logged(), "Function 'f' is not called: its argument 1 (type 8) cannot be passed to Lua\n");
  EXPECT_EQ(lua.Out("out = calls"), "0");
  EXPECT_EQ(lua_gettop(L()), 0);

  EXPECT_TRUE(CallLuaFunctionWithObject("f", world.gameObject));
  EXPECT_EQ(lua.Out("out = calls"), "1");

  // The same through a registry reference, whose lines carry no name.
  lua_getglobal(L(), "g");
  const int reference = luaL_ref(L(), LUA_REGISTRYINDEX);
  EXPECT_EQ(lua.Run("function g() return 5 end"), "");
  TArgVariant flag;
  flag.Reset(TArgVariant::kBool);
  EXPECT_EQ(lua.Run("function g() return 5 end"), "");
  lua_getglobal(L(), "g");
  // luaL_ref pops the function and keeps it in the registry, so it can be called without a name
  // and the stack stays empty until luaL_unref frees the entry.
  const int five = luaL_ref(L(), LUA_REGISTRYINDEX);
  EXPECT_FALSE(CallLuaFunctionRef(five, {}, std::span<TArgVariant>(&flag, 1)));
  EXPECT_EQ(Logged(), "Function must return a boolean value\n");
  // LUA_NOREF refers to nothing, so this must fail with a logged line, as a missing name does.
  EXPECT_FALSE(CallLuaFunctionRef(LUA_NOREF, {}, {}));
  EXPECT_NE(Logged().find("Failed to execute ref hook function: "), std::string::npos);
  luaL_unref(L(), LUA_REGISTRYINDEX, reference);
  luaL_unref(L(), LUA_REGISTRYINDEX, five);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRunnersTest, RunnersKeepTheStackAndNameTheChunk) {
  lua_settop(L(), 0);
  struct TCase {
    const char* body;
    bool answer;
  };
  // Only a returned false gives false. No value, a number and even an error all count as true, so
  // the answer cannot tell a failed function from a successful one; the log can.
  const TCase cases[] = {
      {"return false", false}, {"", true}, {"return true", true}, {"return 5", true}, {"error('x')", true}};
  for (const TCase& c : cases) {
    ASSERT_EQ(lua.Run(std::string("function cb(v) ") + c.body + " end"), "");
    lua_getglobal(L(), "cb");
    const int reference = luaL_ref(L(), LUA_REGISTRYINDEX);
    // The argument is pushed by the caller and its count passed along. The runner must consume it,
    // as the height of 0 afterwards shows, also when the function raises.
    lua_pushnumber(L(), 0.5);
    EXPECT_EQ(RunLuaReference(reference, 1), c.answer) << c.body;
    EXPECT_EQ(lua_gettop(L()), 0) << c.body;
    luaL_unref(L(), LUA_REGISTRYINDEX, reference);
  }
  EXPECT_NE(Logged().find("Failed to run reference in Lua: test:1: x"), std::string::npos);

  // On success the result stays on the stack for the caller to pop. On failure nothing is added,
  // so the height is still 1 after the second chunk.
  EXPECT_TRUE(RunLuaStringWithResult("return 1 == 1", "(1,2)"));
  ASSERT_EQ(lua_gettop(L()), 1);
  EXPECT_TRUE(lua_isboolean(L(), 1) && lua_toboolean(L(), 1));
  EXPECT_FALSE(RunLuaStringWithResult("return (", "(1,2)"));
  EXPECT_EQ(lua_gettop(L()), 1);
  lua_settop(L(), 0);
  // The lines of the failed chunk above are thrown away, as the next check expects exactly two.
  Logged();

  EXPECT_FALSE(RunLuaString("x = = 1"));
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Failed to run string in Lua: [string \"x = = 1\"]:1:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("String content: x = = 1"), std::string::npos);
  EXPECT_EQ(lua_gettop(L()), 0);
  // This runner leaves whatever the chunk returns on the stack, here two values, so the caller has
  // to clear them.
  EXPECT_TRUE(RunLuaString("return 1, 2"));
  EXPECT_EQ(lua_gettop(L()), 2);
  lua_settop(L(), 0);

  // A chunk that errors and one that calls a missing global: one line each
  // with the chunk name and line (and the traceback), and the next chunk
  // runs.
  EXPECT_FALSE(RunLuaStringNamed("local a = 1\nerror('broken')", "(14,3)"));
  EXPECT_FALSE(RunLuaStringNamed("missing()", "(14,4)"));
  const std::string text = Logged();
  EXPECT_NE(text.find("Failed to run string in Lua: [string \"(14,3)\"]:2: broken"), std::string::npos) << text;
  EXPECT_NE(text.find("Failed to run string in Lua: [string \"(14,4)\"]:1: attempt to call a nil value "
                      "(global 'missing')"),
            std::string::npos)
      << text;
  EXPECT_TRUE(RunLuaStringNamed("ran = true", "(14,5)"));
  EXPECT_EQ(lua.Out("out = ran"), "true");
  EXPECT_EQ(lua_gettop(L()), 0);

  // The text is cut to 120 units with no mark at the cut. A backslash followed by the letter n
  // becomes one space, while a real newline stays.
  EXPECT_EQ(ShortenScriptText(std::u16string(200, u'a')), std::u16string(120, u'a'));
  EXPECT_EQ(ShortenScriptText(u"a\\nb\nc"), u"a b\nc");
}

// The message handler is kept per state but reads the global `debugfunc`
// when it handles an error: a script's own handler is heard, and a state
// started after another makes a handler of its own.
TEST_F(LuaRunnersTest, TheHandlerFollowsTheGlobalAndTheState) {
  lua_settop(L(), 0);
  EXPECT_FALSE(CallLuaFunction("boom", {}, {}));
  // The traceback starts where the error was raised: the handler adds no
  // level of its own.
  const std::string first = Logged();
  EXPECT_NE(first.find("Failed to execute hook function 'boom': test:1: boom\nstack traceback:\n\t[C]: in function "
                       "'error'\n\ttest:1: in function 'boom'\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find("tail call"), std::string::npos) << first;
  ASSERT_EQ(lua.Run("function debugfunc(err) handled = err return 'mine' end"), "");
  EXPECT_FALSE(CallLuaFunction("boom", {}, {}));
  // Whatever the script's debugfunc returns replaces the message, traceback included. It is still
  // handed the original error, as the check of `handled` shows.
  EXPECT_EQ(Logged(), "Failed to execute hook function 'boom': mine\n");
  EXPECT_FALSE(RunLuaStringNamed("error('named')", "(1,9)"));
  EXPECT_NE(Logged().find("Failed to run string in Lua: mine"), std::string::npos);
  EXPECT_EQ(lua.Out("out = handled"), "[string \"(1,9)\"]:1: named");
  EXPECT_EQ(lua_gettop(L()), 0);

  // Closing drops the functions defined by the fixture and the replaced debugfunc, so boom is
  // defined again and its own message is back in the log. A handler kept from the closed state
  // would be invalid here.
  CloseLuaState();
  lua.Start();
  ASSERT_EQ(lua.Run("function boom() error('again') end"), "");
  EXPECT_FALSE(CallLuaFunction("boom", {}, {}));
  EXPECT_NE(Logged().find("Failed to execute hook function 'boom': test:1: again"), std::string::npos);
  EXPECT_EQ(lua_gettop(L()), 0);
}

// A name is looked up whole: longer than a short Lua string, or holding a
// NUL byte.
TEST_F(LuaRunnersTest, NamesAreLookedUpWhole) {
  const std::string longName(60, 'n');
  ASSERT_EQ(lua.Run("function " + longName + "() calls = calls + 1 end"), "");
  EXPECT_TRUE(CallLuaFunction(longName, {}, {}));
  // The length given with the name counts, not a zero byte. Cut at the zero byte, the first name
  // would wrongly find f; read past its length, the second would be fg and find nothing. With the
  // long name that makes two counted calls.
  EXPECT_FALSE(CallLuaFunction(std::string_view("f\0g", 3), {}, {}));
  EXPECT_TRUE(CallLuaFunction(std::string_view("fg", 1), {}, {}));
  EXPECT_EQ(lua.Out("out = calls"), "2");
  // Names of one length, first and last letter, called in turn.
  ASSERT_EQ(lua.Run("seen = '' function axb() seen = seen .. 'x' end function ayb() seen = seen .. 'y' end"), "");
  // Traced through, the calls add x, y, y and x, then nothing for the undefined azb, then x, which
  // gives `xyyxx`. A lookup that compared only length and outer letters would mix the functions
  // up.
  for (const char* name : {"axb", "ayb", "ayb", "axb", "azb", "axb"})
    static_cast<void>(CallLuaFunction(name, {}, {}));
  EXPECT_EQ(lua.Out("out = seen"), "xyyxx");
  // The bytes of one buffer changed between calls: the name is read again.
  char buffer[] = "axb";
  // The address and length stay the same while the middle letter changes, so remembering a name by
  // its pointer would call the wrong function. The loop adds `xyyx` to the text from before.
  for (const char middle : {'x', 'y', 'y', 'x'}) {
    buffer[1] = middle;
    static_cast<void>(CallLuaFunction(std::string_view(buffer, 3), {}, {}));
  }
  EXPECT_EQ(lua.Out("out = seen"), "xyyxxxyyx");
  EXPECT_EQ(lua_gettop(L()), 0);
}

// Developer tools that note what the callers ask of them.
class TNotingTools final : public TDeveloperToolsService {
 public:
  // Calls are written into one string, so a single comparison checks which were made, with what
  // arguments and in which order.
  void ProfilerBeginSample(int32_t category, std::string_view name) override {
    notes += "begin " + std::to_string(category) + " " + std::string(name) + ";";
  }
  void ProfilerEndSample(int32_t category) override { notes += "end " + std::to_string(category) + ";"; }
  bool IsProfilerRecording() const override { return recording; }
  void SetActiveHookName(std::string_view name) override { notes += "hook '" + std::string(name) + "';"; }
  void LuaProfilerPause() override { notes += "pause;"; }

  bool recording = true;
  std::string notes;
};

// A call is one profiler sample named by the function while the profiler
// records; only a call that ran clears the active hook name.
TEST_F(LuaRunnersTest, CallersTellTheDeveloperTools) {
  lua_settop(L(), 0);
  TNotingTools tools;
  // The services hold a plain pointer to `tools`, which is declared first and so outlives this
  // scope.
  const TServicesScope services([&](TServices& s) { s.developerTools = &tools; });
  TArgVariant sprite;
  sprite.SetSprite(TSprite(u"gfx\\boat.png"));
  lua_getglobal(L(), "three");
  const int reference = luaL_ref(L(), LUA_REGISTRYINDEX);
  struct TCase {
    bool recording;
    const char* name;  // null: the reference
    bool withSprite;
    const char* notes;
  };
  // A full call notes begin, pause, the cleared hook name and end, in that order. The refused
  // sprite argument never reaches Lua, so there is no pause, yet its sample is still closed. A
  // reference has no name and begins an empty one. Without recording only the begin and end notes
  // go away.
  const TCase cases[] = {
      {true, "three", false, "begin 2 three;pause;hook '';end 2;"},
      {true, "nope", false, "begin 2 nope;pause;end 2;"},
      {true, "f", true, "begin 2 f;end 2;"},
      {true, nullptr, false, "begin 2 ;pause;hook '';end 2;"},
      {false, "three", false, "pause;hook '';"},
      {false, "boom", false, "pause;"},
  };
  for (const TCase& c : cases) {
    tools.recording = c.recording;
    tools.notes.clear();
    const std::span<const TArgVariant> arguments(&sprite, c.withSprite ? 1 : 0);
    if (c.name) {
      static_cast<void>(CallLuaFunction(c.name, arguments, {}));
    } else {
      static_cast<void>(CallLuaFunctionRef(reference, arguments, {}));
    }
    EXPECT_EQ(tools.notes, c.notes) << (c.name ? c.name : "reference") << " " << c.recording;
    EXPECT_EQ(lua_gettop(L()), 0);
  }
  luaL_unref(L(), LUA_REGISTRYINDEX, reference);
  // The other runners too pause the Lua profiler once a chunk ran, and only
  // then: a chunk that does not compile never enters Lua.
  tools.recording = false;
  const struct {
    bool (*run)();
    const char* notes;
  } runs[] = {
      {[] { return RunLuaString("x = 1"); }, "pause;"},
      {[] { return RunLuaString("x = = 1"); }, ""},
      {[] { return RunLuaStringNamed("x = 1", "(T,1)"); }, "pause;"},
      {[] { return RunLuaStringWithResult("return 1", "(T,2)"); }, "pause;"},
  };
  for (const auto& r : runs) {
    tools.notes.clear();
    static_cast<void>(r.run());
    EXPECT_EQ(tools.notes, r.notes);
    // RunLuaStringWithResult leaves its value on the stack, so it is cleared before the next
    // runner.
    lua_settop(L(), 0);
  }
  Logged();
}

TEST_F(LuaRunnersTest, FilesReportTheirStep) {
  EXPECT_FALSE(RunLuaFile(u"/nonexistent/player.lua"));
  EXPECT_EQ(lua_gettop(L()), 1);  // the handler stays after a load failure
  lua_settop(L(), 0);
  EXPECT_NE(Logged().find("Failed to load and run file '/nonexistent/player.lua' in Lua: "), std::string::npos);
  // The checked form reports the reason as an error code and, unlike RunLuaFile, leaves nothing on
  // the stack after a failed load.
  EXPECT_EQ(RunLuaFileChecked(u"/nonexistent/player.lua").Error().Code(), EErrorCode::NotFound);
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_FALSE(RunLuaFileUtf8("/nonexistent/player.lua"));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRunnersTest, ManyMixedCallsKeepTheStack) {
  lua_settop(L(), 0);
  lua_pushinteger(L(), 1);
  TArgVariant result;
  // Each of the five kinds of call runs 2000 times, failing and succeeding ones in turn. The
  // height is checked after each call, so a single leaked value stops the test at once and names
  // the step.
  for (int i = 0; i < 10000; ++i) {
    switch (i % 5) {
      case 0:
        result.Reset(TArgVariant::kBool);
        static_cast<void>(CallLuaFunction("boom", {}, {&result, 1}));
        break;
      case 1:
        result.Reset(TArgVariant::kInt);
        static_cast<void>(CallLuaFunction("three", {}, {&result, 1}));
        break;
      case 2:
        static_cast<void>(RunLuaStringNamed("x = (", "(1,1)"));
        break;
      case 3:
        // The result is popped only on success, since a failed chunk leaves none and the pop would
        // take the value below.
        if (RunLuaStringWithResult("return i", "(1,1)")) lua_pop(L(), 1);
        break;
      default:
        static_cast<void>(CallLuaFunction("missing", {}, {}));
        break;
    }
    ASSERT_EQ(lua_gettop(L()), 1) << i;
  }
}

}  // namespace
