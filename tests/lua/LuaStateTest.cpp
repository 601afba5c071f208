// The global Lua state: its start-up steps and their order, the engine's
// print, the preloaded socket modules, the engine globals, the message
// handler, the built-in global names, the close with every finalizer, and
// Lua errors unwinding C++ frames of natives.
#include <lua.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaErrors.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/LuaHostService.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"

namespace {

// A fresh state over an empty game, closed at the end.
class LuaStateTest : public ::testing::Test {
 protected:
  lua_State* L() const { return GetLuaState(); }
  std::string Run(const std::string& code) { return mLua.Run(code); }
  std::string Out(const std::string& code) { return mLua.Out(code); }

  TPellucineGame mGame;
  lua_test::TLuaScope mLua{&mGame};
};

// The text after the log's time prefix ("16:05:07.042: ") of each line.
std::vector<std::string> LoggedTexts(TLogCapture& log) { return log.TakeTexts(); }

TEST_F(LuaStateTest, PrintJoinsTheTostringFormsWithTabsAtTheInfoLevel) {
  struct TCase {
    const char* code;
    int32_t level;
    std::vector<std::string> logged;
  };
  const TCase cases[] = {
      {"print('a', nil, true, 1.5)", 2, {"a\tnil\ttrue\t1.5"}},
      {"print()", 2, {""}},
      {"print('a\\0b', 'c')", 2, {"a\tc"}},
      {"print(1, 2.0, 'x')", 3, {"1\t2.0\tx"}},
      {"print('quiet')", 1, {}},
  };
  for (const TCase& c : cases) {
    TLogCapture log(c.level);
    EXPECT_EQ(Run(c.code), "") << c.code;
    EXPECT_EQ(LoggedTexts(log), c.logged) << c.code;
  }
}

TEST_F(LuaStateTest, PrintFailsInTheCallersProtectedCallWhenTostringGivesNoString) {
  TLogCapture log(2);
  // Lua's own tostring refuses a __tostring result that is no string.
  EXPECT_EQ(Run("print(setmetatable({}, {__tostring = function() return {} end}))"),
            "'__tostring' must return a string");
  // A replaced global tostring is taken as it is, and print refuses its result.
  EXPECT_EQ(Run("tostring = function() return {} end print(1)"), "test:1: 'tostring' must return a string to 'print'");
  EXPECT_EQ(log.Text(), "");
}

TEST_F(LuaStateTest, SocketModulesComeFromThePreloadTableWithoutFilesOnDisk) {
  // No search path: nothing can be found on disk, as on a machine without
  // lua-socket.
  EXPECT_EQ(Run(R"(
    package.path = "" package.cpath = ""
    assert(require("socket").gettime)
    assert(require("socket.core"))
    assert(require("mobdebug") == true)
    assert(require("socket.http"))
    assert(require("socket.smtp") and require("socket.ftp") and require("socket.tp"))
    assert(require("socket.url").escape("a b") == "a%20b")
    assert(require("ltn12").pump)
    assert(require("mime").b64("a") == "YQ==")
    assert(require("socket").core == nil and require("socket.core") == package.loaded["socket.core"])
  )"),
            "");
}

TEST_F(LuaStateTest, ConstantsAreFloatsExceptTheTableIds) {
  EXPECT_EQ(Out("out = table.concat({math.type(PScenes), tostring(PScenes), math.type(eGame), tostring(eScenes), "
                "tostring(eFadeShader), tostring(eMovieVolume), tostring(eTransparencyUndefined), "
                "tostring(eExecutionTypeFixtureDropped), tostring(eExecutionTypeCalledByOtherAction), "
                "tostring(eKeyModCtrl == eKeyModLCtrl + eKeyModRCtrl)}, '\\t')"),
            "float\t101.0\tinteger\t4\t11.0\t3.0\t-1.0\t3.0\t5.0\ttrue");
  // The range bounds of the field ids get no constant; the last one does.
  EXPECT_EQ(Out("out = tostring(PPellucineAdventure) .. ' ' .. tostring(PPellucineAdventureMax) .. ' ' .. "
                "PActionPartDisabled"),
            "nil nil 909.0");
  EXPECT_EQ(Out("out = eCharacters .. ' ' .. eComponents .. ' ' .. math.type(eComponents)"), "0 43 integer");
  EXPECT_EQ(Out("out = easeBackIn .. ' ' .. easeLinearInOut .. ' ' .. easeNoneIn .. ' ' .. easeSineInOut .. ' ' .. "
                "tostring(eKeyModShift == eKeyModLShift + eKeyModRShift)"),
            "0.0 17.0 18.0 32.0 true");
  // No execution type holds 4; a float constant keys a table as its integer.
  EXPECT_EQ(Out("out = 'none' for k, v in pairs(_G) do if k:find('^eExecutionType') and v == 4 then out = k end end"),
            "none");
  EXPECT_EQ(Out("local t = {} t[eFadeIn] = 'x' out = t[1]"), "x");
  // Plain globals: assigning changes only the global.
  EXPECT_EQ(Out("eFadeIn = 7 out = eFadeIn"), "7");
}

TEST_F(LuaStateTest, FieldConstantsCoverEveryNamedId) {
  EXPECT_EQ(Out("out = 0 for k, v in pairs(_G) do if type(k) == 'string' and k:find('^P%u') and "
                "math.type(v) == 'float' then out = out + 1 end end"),
            "809");
}

TEST_F(LuaStateTest, EngineGlobals) {
  EXPECT_EQ(Out("out = DIVIDING_POINT.x .. ' ' .. DIVIDING_POINT.y"), "-10000 -10000");
  EXPECT_EQ(Out("out = tostring(localResourcesDir) .. ' ' .. localAppDir"), "nil /home/player/.config/Pellucine");
  EXPECT_EQ(Out("out = type(game) .. ' ' .. type(emptyObject) .. ' ' .. tostring(game ~= emptyObject)"),
            "userdata userdata true");
  lua_getglobal(L(), "game");
  EXPECT_EQ(ToObjectUserdata(L(), -1), mGame.GetGameObject());
  lua_getglobal(L(), "emptyObject");
  EXPECT_EQ(ToObjectUserdata(L(), -1), mGame.GetEmptyObjectPointer());
  lua_pop(L(), 2);
  // One value per object: pushing the Game object again gives the same value.
  EXPECT_EQ(Out("out = tostring(rawequal(game, _G.game))"), "true");
  PushPellucineObject(mGame.GetGame());
  lua_getglobal(L(), "game");
  EXPECT_TRUE(lua_rawequal(L(), -1, -2));
  lua_pop(L(), 2);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST(LuaStateDirectories, EachEmptyDirectoryLeavesItsGlobalUnset) {
  TPellucineGame game;
  lua_test::TLuaScope lua(&game, u"", u"/usr/share/game");
  lua_State* L = lua.L();
  EXPECT_EQ(lua_getglobal(L, "localAppDir"), LUA_TNIL);
  EXPECT_EQ(lua_getglobal(L, "localResourcesDir"), LUA_TSTRING);
  EXPECT_STREQ(lua_tostring(L, -1), "/usr/share/game");
  CloseLuaState();
  EXPECT_EQ(GetLuaState(), nullptr);
}

TEST_F(LuaStateTest, DebugfuncHandsTheErrorToDebugerrorAndAnswersItWithItsTraceback) {
  ClearLuaErrors();
  TLogCapture log(2);
  // The answer is the message and its traceback, even with `debug` gone.
  EXPECT_EQ(Out("local saved = debug debug = nil "
                "local ok, value = xpcall(function() error('boom') end, debugfunc) debug = saved "
                "out = tostring(ok) .. ' ' .. value:gsub('\\n.*', '') .. ' ' .. tostring(value:find('stack traceback:', 1, true))"),
            "false test:1: boom 14");
  const std::vector<std::string> logged = LoggedTexts(log);
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[0], "test:1: boom");
  EXPECT_EQ(logged[1].rfind("stack traceback:", 0), 0u) << logged[1];
  ASSERT_EQ(RecentLuaErrors().size(), 1u);
  EXPECT_EQ(RecentLuaErrors().back(), "test:1: boom");
  // An error value that is no text is named by its type; its __tostring
  // does not run inside the handler.
  EXPECT_EQ(Out("xpcall(function() error(setmetatable({}, {__tostring = function() error('x') end})) end, "
                "debugfunc) out = 'done'"),
            "done");
  EXPECT_EQ(Out("local ok, value = xpcall(function() error({}) end, debugfunc) out = type(value)"), "table");
  EXPECT_EQ(RecentLuaErrors().back(), "(error object is a table value)");
}

// The runners' message handler answers as the start's debugfunc does when
// Lua code hands it an error (xpcall), from where the error was raised up to
// the function that failed, and debugerror hears the error once each time.
TEST_F(LuaStateTest, TheMessageHandlerAnswersAsTheStartsDebugfunc) {
  TLogCapture log(2);
  const char* bodies[] = {"error('text')", "error(42)", "error()", "local t = nil return t.x", "error('above', 2)",
                          "error(kept)"};
  ASSERT_EQ(Run("kept = {} function outer() inner() end"), "");
  for (const char* body : bodies) {
    ClearLuaErrors();
    ASSERT_EQ(Run(std::string("function inner() ") + body + " end"), "") << body;
    ASSERT_EQ(Run("local ok, value = xpcall(outer, debugfunc) answer = value"), "") << body;
    lua_settop(L(), 0);
    lua_pushcfunction(L(), LuaMessageHandler);
    lua_getglobal(L(), "outer");
    ASSERT_EQ(lua_pcall(L(), 0, 0, 1), LUA_ERRRUN) << body;
    lua_getglobal(L(), "answer");
    if (lua_type(L(), -1) == LUA_TTABLE) {
      EXPECT_TRUE(lua_rawequal(L(), -1, -2)) << body;
    } else {
      // Lua's answer goes on below the function that failed (xpcall and
      // this chunk).
      const std::string ours = lua_tostring(L(), -2);
      const std::string theirs = lua_tostring(L(), -1);
      const std::string last = "in function 'outer'";
      ASSERT_NE(ours.find(last), std::string::npos) << ours;
      EXPECT_EQ(ours.substr(0, ours.find(last)), theirs.substr(0, theirs.find(last))) << body;
      EXPECT_NE(ours.find("in function 'inner'"), std::string::npos) << ours;
    }
    lua_settop(L(), 0);
    ASSERT_EQ(RecentLuaErrors().size(), 2u) << body;
    EXPECT_EQ(RecentLuaErrors().front(), RecentLuaErrors().back()) << body;
  }
  // Without a debugfunc handling fails as a call of nil does.
  ASSERT_EQ(Run("debugfunc = nil"), "");
  lua_pushcfunction(L(), LuaMessageHandler);
  lua_getglobal(L(), "outer");
  EXPECT_EQ(lua_pcall(L(), 0, 0, 1), LUA_ERRERR);
  lua_settop(L(), 0);
}

TEST(LuaErrorList, KeepsTheNewestMessagesUpToItsCapacity) {
  ClearLuaErrors();
  for (size_t i = 0; i < kLuaErrorListCapacity + 3; ++i) RecordLuaError(std::to_string(i));
  ASSERT_EQ(RecentLuaErrors().size(), kLuaErrorListCapacity);
  EXPECT_EQ(RecentLuaErrors().front(), "3");
  EXPECT_EQ(RecentLuaErrors().back(), std::to_string(kLuaErrorListCapacity + 2));
  ClearLuaErrors();
}

TEST_F(LuaStateTest, BuiltinGlobalsAreThoseOfTheStartUp) {
  for (const char16_t* name : {u"print", u"game", u"emptyObject", u"eFadeIn", u"PScenes", u"eGame", u"easeSineInOut",
                               u"debugfunc", u"debugerror", u"DIVIDING_POINT", u"localAppDir", u"_G", u"utf8"})
    EXPECT_TRUE(IsBuiltinGlobal(name)) << ToUtf8(name);
  EXPECT_FALSE(IsBuiltinGlobal(u"localResourcesDir"));
  EXPECT_EQ(Run("madeByScript = 1 _G[1] = 'not a name'"), "");
  EXPECT_FALSE(IsBuiltinGlobal(u"madeByScript"));
  // A second recording (the end of the script start) takes what is there
  // now; numeric keys are no names.
  const size_t before = BuiltinGlobalNames().Size();
  RecordBuiltinGlobals();
  EXPECT_TRUE(IsBuiltinGlobal(u"madeByScript"));
  EXPECT_EQ(BuiltinGlobalNames().Size(), before + 1);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST(BuiltinGlobalNames, BucketIsTheOneAtATimeHashOfTheUtf16UnitsModulo1024) {
  struct TCase {
    const char16_t* name;
    uint32_t bucket;  // one-at-a-time over the UTF-16 units, computed apart
  };
  const TCase cases[] = {
      {u"print", 1405481478u % 1024},   {u"game", 3022511419u % 1024},
      {u"eFadeIn", 1523818475u % 1024}, {u"", 0},
      {u"PScenes", 2943629206u % 1024}, {u"\u00e4\u20ac\U0001F600", 1986860418u % 1024},
  };
  for (const TCase& c : cases) EXPECT_EQ(TBuiltinGlobalNames::BucketOf(c.name), c.bucket) << ToUtf8(c.name);

  TBuiltinGlobalNames names;
  names.Record(u"print");
  names.Record(u"print");
  names.Record(u"prin");
  EXPECT_EQ(names.Size(), 2u);
  EXPECT_TRUE(names.Contains(u"print"));
  EXPECT_FALSE(names.Contains(u"printx"));
  EXPECT_FALSE(names.Contains(u"Print"));

  // The UTF-8 form answers as the wide one, ASCII or not.
  names.Record(u"gr\u00fc\u00dfe");
  names.Record(std::u16string(u"a\0b", 3));
  const struct {
    std::string_view utf8;
    bool contained;
  } utf8Cases[] = {{"print", true}, {"prin", true},          {"printx", false},      {"Print", false},
                   {"", false},     {"gr\xc3\xbc\xc3\x9f" "e", true}, {"gr\xc3\xbc" "e", false},
                   {std::string_view("a\0b", 3), true}, {"a", false}};
  for (const auto& c : utf8Cases) {
    EXPECT_EQ(names.ContainsUtf8(c.utf8), c.contained) << c.utf8;
    EXPECT_EQ(names.ContainsUtf8(c.utf8), names.Contains(FromUtf8(c.utf8))) << c.utf8;
  }
}

// A native that holds a wide string and an object handle across a Lua error.
int NativeRaisesWithHandles(lua_State* L) {
  const std::u16string text(200, u'x');  // on the heap: a leak would show
  TPelObjRef handle = GetPellucine()->GetGame();
  if (lua_toboolean(L, 1)) {
    // Through a Lua function that raises, as a callback would.
    lua_getglobal(L, "raise");
    lua_call(L, 0, 0);
  }
  return luaL_error(L, "native failed with %d units", static_cast<int>(text.size()));
}

int gFinalized = 0;
int CountFinalizer(lua_State*) {
  ++gFinalized;
  return 0;
}

TEST_F(LuaStateTest, LuaErrorsUnwindNativeFramesAndCloseRunsEveryFinalizer) {
  TPellucineObject* gameObject = mGame.GetGameObject();
  const int32_t count = gameObject->GetRefCount();
  lua_register(L(), "native", NativeRaisesWithHandles);
  EXPECT_EQ(Run("raise = function() error('from Lua') end "
                "local ok, message = pcall(native) assert(not ok and message:find('native failed with 200 units')) "
                "ok, message = pcall(native, true) assert(not ok and message:find('from Lua'))"),
            "");
  EXPECT_EQ(gameObject->GetRefCount(), count);

  // Three values with a finalizer, one kept in a global, two garbage.
  lua_newtable(L());
  lua_pushcfunction(L(), CountFinalizer);
  lua_setfield(L(), -2, "__gc");
  lua_setglobal(L(), "finalizerMeta");
  EXPECT_EQ(Run("kept = setmetatable({}, finalizerMeta) setmetatable({}, finalizerMeta) "
                "setmetatable({}, finalizerMeta)"),
            "");
  gFinalized = 0;
  const int32_t heldByLua = gameObject->GetRefCount();
  ASSERT_NE(gameObject->GetScriptReference(), 0);
  CloseLuaState();
  EXPECT_EQ(gFinalized, 3);
  // The object value let go of the Game object and of its registry entry.
  EXPECT_EQ(gameObject->GetRefCount(), heldByLua - 1);
  EXPECT_EQ(gameObject->GetScriptReference(), 0);
  EXPECT_TRUE(IsBuiltinGlobal(u"print"));
  EXPECT_FALSE(IsBuiltinGlobal(u"kept"));
}

TEST_F(LuaStateTest, ANewStateGivesTheObjectsNewValues) {
  // The first state's values are gone with it; the objects' script
  // references named its registry.
  mLua.Start();
  lua_getglobal(L(), "game");
  EXPECT_EQ(ToObjectUserdata(L(), -1), mGame.GetGameObject());
  lua_getglobal(L(), "emptyObject");
  EXPECT_EQ(ToObjectUserdata(L(), -1), mGame.GetEmptyObjectPointer());
  lua_pop(L(), 2);
}

TEST_F(LuaStateTest, ADeletedObjectFreesItsValue) {
  TServicesScope services([](TServices& s) { AddLuaHostServices(s); });
  TPelObjRef scene = mGame.CreateObject(eScenes, mGame.GetGame(), fid::Scenes, false);
  ASSERT_TRUE(scene.Get());
  PushPellucineObject(scene);
  lua_setglobal(L(), "scene");
  const int32_t reference = scene.Get()->GetScriptReference();
  ASSERT_NE(reference, 0);
  EXPECT_TRUE(mGame.DeleteObject(scene.Get(), false, true));
  EXPECT_EQ(scene.Get()->GetScriptReference(), 0);
  EXPECT_EQ(lua_rawgeti(L(), LUA_REGISTRYINDEX, reference), LUA_TNIL);
  lua_pop(L(), 1);
  // The script's own global keeps the value until it lets go.
  EXPECT_EQ(Run("scene = nil collectgarbage()"), "");
}

// The player's shutdown closes the state after the game control, and with
// it the database, is gone: the object values outlive their database.
TEST(LuaStateShutdown, ClosesAfterTheDatabaseIsGone) {
  for (const bool hooked : {false, true}) {
    TServicesScope services([hooked](TServices& s) {
      if (hooked) AddLuaHostServices(s);
    });
    auto game = std::make_unique<TPellucineGame>();
    lua_test::TLuaScope lua(game.get());
    TPelObjRef scene = game->CreateObject(eScenes, game->GetGame(), fid::Scenes, false);
    PushPellucineObject(scene);
    lua_setglobal(lua.L(), "scene");
    scene.Reset();
    game.reset();
    EXPECT_EQ(lua.Run("collectgarbage()"), "");
    CloseLuaState();
  }
}

// The start hooks run at their steps, in order, and the script start of the
// host runs the libraries' step, empties the stack and records again.
std::vector<std::string> gSteps;
void NoteStep(lua_State* L, const char* step) {
  // What the earlier steps defined: the constants come after the first
  // three hooks, the message handler before the last.
  const bool constants = lua_getglobal(L, "PScenes") != LUA_TNIL;
  const bool handler = lua_getglobal(L, "debugfunc") != LUA_TNIL;
  lua_pop(L, 2);
  gSteps.push_back(std::string(step) + (constants ? " constants" : "") + (handler ? " handler" : ""));
}

TEST(LuaHost, ScriptStartRunsTheRegistrationsInOrderAndShutdownClosesTheState) {
  TPellucineGame game;
  lua_test::TLuaScope lua(&game, u"", u"", false);
  TLuaStartHooks* hooks = &lua.Hooks();
  TServicesScope services([](TServices& s) { AddLuaHostServices(s); });
  gSteps.clear();
  hooks->objectTypes = [](lua_State* L) { NoteStep(L, "objects"); };
  hooks->spriteType = [](lua_State* L) { NoteStep(L, "sprite"); };
  hooks->objectCommands = [](lua_State* L) { NoteStep(L, "commands"); };
  hooks->particleType = [](lua_State* L) { NoteStep(L, "particles"); };
  hooks->openLibraries = [](lua_State* L) {
    NoteStep(L, "libraries");
    lua_pushboolean(L, 1);
    lua_setglobal(L, "graphicsStandIn");
    lua_newtable(L);  // left on the stack, as a library opener may
  };
  hooks->releaseCommands = [] { gSteps.push_back(GetLuaState() ? "release open" : "release closed"); };

  LuaHost().RegisterScriptCommands(game, u"/config", u"/data", u"/log");
  lua_State* L = GetLuaState();
  ASSERT_TRUE(L);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(IsBuiltinGlobal(u"graphicsStandIn"));
  EXPECT_EQ(lua_getglobal(L, "localResourcesDir"), LUA_TSTRING);
  EXPECT_STREQ(lua_tostring(L, -1), "/data");
  EXPECT_EQ(GetPellucine(), &game);
  LuaHost().ClearStack();
  EXPECT_EQ(lua_gettop(L), 0);

  LuaHost().ShutdownScriptCommands();
  EXPECT_EQ(GetLuaState(), nullptr);
  LuaHost().ClearStack();  // no state: nothing to do
  EXPECT_EQ(gSteps, (std::vector<std::string>{"objects", "sprite", "commands", "particles constants handler",
                                              "libraries constants handler", "release open"}));
}

// The process loads the C++ build of Lua and neither the C build nor the
// LuaSocket shared libraries.
TEST(LuaRuntime, OnlyTheCxxBuildOfLuaIsLoaded) {
  std::ifstream maps("/proc/self/maps");
  std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("liblua5.3-c++.so.0"), std::string::npos);
  EXPECT_EQ(all.find("liblua5.3.so"), std::string::npos);
  EXPECT_EQ(all.find("socket.so"), std::string::npos);
  EXPECT_EQ(all.find("mime.so"), std::string::npos);
}

}  // namespace
