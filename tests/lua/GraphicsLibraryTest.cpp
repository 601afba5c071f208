// The scripts' graphics table without a frame: the function table and its
// properties, evalTween, sha1 and md5, setDelay, the clipboard, matrix1, the
// draw-function layers and registerRenderHook's refusal.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "game/FramePaint.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/scene/SceneLightMap.h"
#include "tests/foundation/ClipboardVideo.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

class GraphicsLibraryTest : public ::testing::Test {
 protected:
  GraphicsLibraryTest() {
    FillLuaTypeRegistrations(lua.Hooks());
    lua.Start();
    OpenGraphicsLibrary(lua.L());
    PushObjectUserdata(lua.L(), world.door);
    lua_setglobal(lua.L(), "door");
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  TTestWorld world;
  TProcessWideScope<TGraphicsProperties> properties;
  TProcessWideScope<TDrawHooks> hooks;
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
};

TEST_F(GraphicsLibraryTest, TheTableServesItsFunctionsAndKeepsItsProperties) {
  EXPECT_EQ(Out("out = type(graphics.drawFont) .. ' ' .. tostring(graphics.nothing) .. ' ' .. tostring(graphics[1]) "
                ".. ' ' .. tostring(graphics.drawFont == getmetatable(graphics).drawFont) .. ' ' .. "
                "tostring(next(graphics)) .. ' ' .. type(system) .. ' ' .. type(steam) .. ' ' .. type(galaxy)"),
            "function nil nil true nil table table table");
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  EXPECT_EQ(Run("graphics.matrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 1}"), "");
  float m[9];
  ASSERT_TRUE(GetGraphicsMatrix(m));
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  EXPECT_EQ(Run("graphics.matrix1 = {2, 0, 0, 0, 3, 0, 5, 7, 1}"), "");
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "2.0,3.0,5.0,7.0");
  EXPECT_EQ(Run("graphics.matrix1 = {2, 0, 0, 0, 3, 0, 5, 7}"), "");
  EXPECT_FALSE(GetGraphicsMatrix(m)) << "eight numbers are no transform";
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  // A list stops at the first value that is no number, keeping what was read.
  EXPECT_EQ(Run("graphics.textMatrix = {1, 2, 'x', 4} graphics.fontShaderIndizes = {3.7, 2} graphics.fontShader = 2.9 "
                "graphics.fontShader = 'x' graphics.unknown = 5"),
            "");
  EXPECT_EQ(properties->textMatrix, (std::vector<float>{1, 2}));
  EXPECT_EQ(properties->fontShaderIndizes, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(properties->fontShader, 2);
  EXPECT_EQ(Out("out = next(graphics) == nil"), "true");
  EXPECT_NE(Run("graphics.font = io.stdout").find("'PellucineObject' expected"), std::string::npos);
}

TEST_F(GraphicsLibraryTest, TweensHashesAndDelays) {
  EXPECT_EQ(Out("out = graphics.evalTween(10, 20, 1.5, 17) .. ' ' .. graphics.evalTween(10, 20, -1, 17) .. ' ' .. "
                "graphics.evalTween(10, 20, 0.5, 17) .. ' ' .. graphics.evalTween(10, 20, 0.5, 99)"),
            "20.0 10.0 15.0 15.0");
  EXPECT_EQ(Out("out = sha1('a\\0b') == sha1('a') and md5('a\\0b') ~= md5('a') and sha1('abc')"),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Out("out = md5('')"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Run("setDelay(5, 5)"), "test:1: param 2 should be string or function");
  EXPECT_EQ(Run("setDelay(5, 'x = 1') setDelay(5, function() end)"), "") << "without a game control: nothing";
  EXPECT_EQ(Out("out = type(graphics.noise(0.5)) .. select('#', graphics.noise(1, 2, 3)) .. "
                "type(graphics.noise2(1, 2, 3, 4)) .. select('#', graphics.noise2(1, 2, 3, 4, 5))"),
            "number0number0");
}

TEST_F(GraphicsLibraryTest, DrawFunctionsStandOncePerLayerAndGoTogether) {
  EXPECT_EQ(Run("graphics.addDrawFunc('f()') graphics.addDrawFunc('f()') graphics.addDrawFunc('f()', 1) "
                "graphics.addDrawFunc('g()', -1) graphics.addDrawFunc('h()', 2)"),
            "");
  EXPECT_EQ(hooks->lua[0], (std::vector<std::string>{"g()"}));
  EXPECT_EQ(hooks->lua[1], (std::vector<std::string>{"f()"}));
  EXPECT_EQ(hooks->lua[2], (std::vector<std::string>{"f()"}));
  EXPECT_EQ(Run("graphics.removeDrawFunc('f()')"), "");
  EXPECT_TRUE(hooks->lua[1].empty() && hooks->lua[2].empty());
  EXPECT_EQ(hooks->lua[0].size(), 1u);

  EXPECT_EQ(Run("graphics.lightmapCallback('tint')"), "");
  EXPECT_EQ(LightMapShared().callbackName, "tint");
  EXPECT_EQ(Run("graphics.lightmapCallback('')"), "");
  EXPECT_TRUE(LightMapShared().callbackName.empty());

  EXPECT_EQ(Run("graphics.registerRenderHook(door, 'f')"),
            "test:1: registerRenderHook: object type not supported, supports button, object");
  EXPECT_NE(Run("graphics.registerRenderHook(1, 'f')").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_NE(Run("graphics.registerRenderHook(door)").find("string expected"), std::string::npos);
}

TEST_F(GraphicsLibraryTest, TheClipboardTakesAndGivesText) {
  TClipboardVideo video;
  std::string skip;
  if (!video.Start(skip)) GTEST_SKIP() << skip;
  EXPECT_EQ(Out("graphics.clipboard = 'x' out = graphics.clipboard()"), "x");
}

}  // namespace
