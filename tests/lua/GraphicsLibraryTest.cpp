// The scripts' graphics table without a frame: the function table and its
// properties, evalTween, sha1 and md5, setDelay, the clipboard, matrix1, the
// draw-function layers, registerRenderHook's refusal, and the scripts' own
// pictures.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "game/FramePaint.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/objects/ObjectUserdata.h"
#include "media/pictures/PictureIO.h"
#include "scene/scene/SceneLightMap.h"
#include "tests/foundation/ClipboardVideo.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TestWorld.h"

namespace {

// Fixture that gives each test its own world and a Lua state holding the graphics library, with
// the world's door as the script global 'door'. Tests drive the library through Run and Out, then
// look at the process-wide properties and draw hooks from C++.
class GraphicsLibraryTest : public ::testing::Test {
 protected:
  // The library is started before the door is pushed. PushObjectUserdata leaves the userdata on
  // the stack and lua_setglobal pops it, so the stack is level when a test begins; later tests
  // check that it is empty.
  GraphicsLibraryTest() {
    lua.StartWithGraphics();
    PushObjectUserdata(lua.L(), world.door);
    lua_setglobal(lua.L(), "door");
  }
  // Gives the error message of a script that raised, or an empty string when it ran through, so
  // comparing with "" asserts success.
  std::string Run(const std::string& code) { return lua.Run(code); }
  // Gives the text that the script left in its global 'out'; scripts therefore build one string
  // from everything they want to check.
  std::string Out(const std::string& code) { return lua.Out(code); }

  // Declared before lua, which keeps to this world's game: members are destroyed in reverse order,
  // so the Lua state goes first.
  TTestWorld world;
  TProcessWideScope<TGraphicsProperties> properties;
  TProcessWideScope<TDrawHooks> hooks;
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
};

TEST_F(GraphicsLibraryTest, TheTableServesItsFunctionsAndKeepsItsProperties) {
  // The table itself stays empty, as next(graphics) shows: functions are found through the
  // metatable, and unknown or numeric keys read as nil.
  EXPECT_EQ(Out("out = type(graphics.drawFont) .. ' ' .. tostring(graphics.nothing) .. ' ' .. tostring(graphics[1]) "
                ".. ' ' .. tostring(graphics.drawFont == getmetatable(graphics).drawFont) .. ' ' .. "
                "tostring(next(graphics)) .. ' ' .. type(system) .. ' ' .. type(steam) .. ' ' .. type(galaxy)"),
            "function nil nil true nil table table table");
  // With no matrix set, the properties read as scale 1, 1 and offset 0, 0, the same numbers an
  // identity matrix gives.
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  EXPECT_EQ(Run("graphics.matrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 1}"), "");
  float m[9];
  // The two cases differ here: after an identity matrix is assigned there is a matrix to get,
  // although the four properties read the same as before.
  ASSERT_TRUE(GetGraphicsMatrix(m));
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  // The scales come from the first and fifth numbers and the offsets from the seventh and eighth,
  // hence 2, 3, 5, 7.
  EXPECT_EQ(Run("graphics.matrix1 = {2, 0, 0, 0, 3, 0, 5, 7, 1}"), "");
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "2.0,3.0,5.0,7.0");
  EXPECT_EQ(Run("graphics.matrix1 = {2, 0, 0, 0, 3, 0, 5, 7}"), "");
  EXPECT_FALSE(GetGraphicsMatrix(m)) << "eight numbers are no transform";
  EXPECT_EQ(Out("out = table.concat({graphics.getMatrix1Properties()}, ',')"), "1.0,1.0,0.0,0.0");
  // A list stops at the first value that is no number, keeping what was read.
  EXPECT_EQ(Run("graphics.textMatrix = {1, 2, 'x', 4} graphics.fontShaderIndizes = {3.7, 2} graphics.fontShader = 2.9 "
                "graphics.fontShader = 'x' graphics.unknown = 5"),
            "");
  // Reading ends at 'x', so the 4 behind it is dropped as well.
  EXPECT_EQ(properties->textMatrix, (std::vector<float>{1, 2}));
  // Fractions are cut off, not rounded: 3.7 becomes 3.
  EXPECT_EQ(properties->fontShaderIndizes, (std::vector<int32_t>{3, 2}));
  // 2.9 was stored as 2, and the later assignment of 'x' left that value standing.
  EXPECT_EQ(properties->fontShader, 2);
  // Assignments, even to an unknown name, leave no raw key behind. Lua consults __newindex only
  // while the key is absent, so a stored key would make later assignments bypass the library.
  EXPECT_EQ(Out("out = next(graphics) == nil"), "true");
  EXPECT_NE(Run("graphics.font = io.stdout").find("'PellucineObject' expected"), std::string::npos);
}

TEST_F(GraphicsLibraryTest, TweensHashesAndDelays) {
  // The third argument is progress, held between 0 and 1: 1.5 gives the end value 20 and -1 the
  // start value 10. At 0.5 both 17 and 99 as the last argument give the midpoint 15.
  EXPECT_EQ(Out("out = graphics.evalTween(10, 20, 1.5, 17) .. ' ' .. graphics.evalTween(10, 20, -1, 17) .. ' ' .. "
                "graphics.evalTween(10, 20, 0.5, 17) .. ' ' .. graphics.evalTween(10, 20, 0.5, 99)"),
            "20.0 10.0 15.0 15.0");
  // sha1 stops at the zero byte and md5 reads past it. The 'and' chain hands on the digest of
  // 'abc' only if both comparisons hold; otherwise out would be false.
  EXPECT_EQ(Out("out = sha1('a\\0b') == sha1('a') and md5('a\\0b') ~= md5('a') and sha1('abc')"),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Out("out = md5('')"), "d41d8cd98f00b204e9800998ecf8427e");
  // A number is refused here although Lua's own string functions would accept it as a string.
  EXPECT_EQ(Run("setDelay(5, 5)"), "test:1: param 2 should be string or function");
  EXPECT_EQ(Run("setDelay(5, 'x = 1') setDelay(5, function() end)"), "") << "without a game control: nothing";
  // The duration comes back as a float, so the integer 250 prints as 250.0.
  EXPECT_EQ(Out("out = startCallbackTween(250, function() end, 3, true)"), "250.0");
  // Unlike setDelay, this takes no code string as its callback.
  EXPECT_NE(Run("startCallbackTween(250, 'f')").find("function expected"), std::string::npos);
  // select('#', ...) counts returned values, which tells no value from nil. With one argument
  // noise gives a number and with three nothing; noise2 gives a number for four and nothing for
  // five.
  EXPECT_EQ(Out("out = type(graphics.noise(0.5)) .. select('#', graphics.noise(1, 2, 3)) .. "
                "type(graphics.noise2(1, 2, 3, 4)) .. select('#', graphics.noise2(1, 2, 3, 4, 5))"),
            "number0number0");
}

TEST_F(GraphicsLibraryTest, DrawFunctionsStandOncePerLayerAndGoTogether) {
  // The layer argument runs from -1 to 1 and defaults to 0; list index is layer plus 1. The second
  // f() on layer 0 is a duplicate and is not added, and h() on layer 2 is in none of the three
  // lists checked below.
  EXPECT_EQ(Run("graphics.addDrawFunc('f()') graphics.addDrawFunc('f()') graphics.addDrawFunc('f()', 1) "
                "graphics.addDrawFunc('g()', -1) graphics.addDrawFunc('h()', 2)"),
            "");
  EXPECT_EQ(hooks->lua[0], (std::vector<std::string>{"g()"}));
  EXPECT_EQ(hooks->lua[1], (std::vector<std::string>{"f()"}));
  EXPECT_EQ(hooks->lua[2], (std::vector<std::string>{"f()"}));
  // Removal names no layer and takes the text out of both layers that held it, leaving g() alone.
  EXPECT_EQ(Run("graphics.removeDrawFunc('f()')"), "");
  EXPECT_TRUE(hooks->lua[1].empty() && hooks->lua[2].empty());
  EXPECT_EQ(hooks->lua[0].size(), 1u);

  // The callback is kept as a name rather than a function; an empty name takes it away again.
  EXPECT_EQ(Run("graphics.lightmapCallback('tint')"), "");
  EXPECT_EQ(LightMapShared().callbackName, "tint");
  EXPECT_EQ(Run("graphics.lightmapCallback('')"), "");
  EXPECT_TRUE(LightMapShared().callbackName.empty());

  // Arguments are checked before the object's type: a door without a function name gets the string
  // error below, not the one about unsupported types.
  EXPECT_EQ(Run("graphics.registerRenderHook(door, 'f')"),
            "test:1: registerRenderHook: object type not supported, supports button, object");
  EXPECT_NE(Run("graphics.registerRenderHook(1, 'f')").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_NE(Run("graphics.registerRenderHook(door)").find("string expected"), std::string::npos);
}

// Assigning to graphics.clipboard writes the text, while reading the same key gives a function
// that fetches it.
TEST_F(GraphicsLibraryTest, TheClipboardTakesAndGivesText) {
  TClipboardVideo video;
  std::string skip;
  // Where the clipboard video cannot start, the test is skipped with the reason Start left in
  // skip, so such a machine reports no failure.
  if (!video.Start(skip)) GTEST_SKIP() << skip;
  EXPECT_EQ(Out("graphics.clipboard = 'x' out = graphics.clipboard()"), "x");
}

}  // namespace

// ---- the script shaders over the recording back end ----

#include "graphicslib/RenderPasses.h"
#include "lua/LuaHostServices.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// Adds a recording back end and two script programs to the graphics fixture. Program 1 is marked
// loaded and program 2 is left as created, so the tests can compare a usable program with one that
// did not load.
class GraphicsShadersTest : public GraphicsLibraryTest {
 protected:
  // The call log is cleared last, so the counts in the tests begin after this setup.
  GraphicsShadersTest() {
    for (int i = 0; i < 2; ++i) passes->scriptPrograms.push_back(backend->NewShader());
    Shader(1).loaded = true;
    backend->ClearCalls();
  }
  // Scripts number programs from 1 and the vector counts from 0. at() throws for a number outside
  // the list, and the cast holds because the constructor filled the list from the recording back
  // end.
  TRecordingShader& Shader(size_t number) {
    return static_cast<TRecordingShader&>(*passes->scriptPrograms.at(number - 1));
  }
  // A plain pointer for looking at the log; backendScope takes ownership of the same object. It
  // must stay declared before backendScope, whose initialiser reads it.
  TRecordingBackend* backend = new TRecordingBackend;
  TProcessWideScope<TGraphicsSubSystem> backendScope{std::unique_ptr<TGraphicsSubSystem>(backend)};
  TProcessWideScope<TRenderPassConfig> passes;
  TServicesScope services{[](TServices& s) { AddLuaHostServices(s); }};
};

TEST_F(GraphicsShadersTest, UniformsSamplersAndTheProgramInUse) {
  // A name's prefix picks the kind of value: '_i_' sends a whole number and '_t_' a picture, both
  // under the rest of the name. Program 7 does not exist, and setting its uniform does nothing.
  EXPECT_EQ(Run("graphics.shaderUniform(1, '_i_count', 3.9) graphics.shaderUniform(1, '_i_', 2.5) "
                "graphics.shaderUniform(1, 'v', {1, 2, 3, 4}) graphics.shaderUniform(1, 'five', {1, 2, 3, 4, 5}) "
                "graphics.shaderUniform(1, '_t_tex', 'pelpath:gfx/a.png') graphics.shaderUniform(7, 'x', 1) "
                "graphics.shaderAddressHandling(1, '_t_tex', 2, 1, 0, 0, 1) graphics.shaderAddressHandling(1, 'tex', 2)"),
            "");
  // The prefix is gone from the name, and 3.9 was cut to 3.
  EXPECT_EQ(Shader(1).Uniform("count"), (std::vector<float>{3}));
  // With nothing behind the prefix, the name is taken as it stands and the value stays a float.
  EXPECT_EQ(Shader(1).Uniform("_i_"), (std::vector<float>{2.5f}));
  EXPECT_EQ(Shader(1).Uniform("v"), (std::vector<float>{1, 2, 3, 4}));
  // Four numbers fit a uniform; the table of five sets nothing and raises nothing.
  EXPECT_TRUE(Shader(1).Uniform("five").empty());
  EXPECT_EQ(Shader(1).pictureSamplers["tex"], "gfx/a.png");
  // The error text says fastShaderUniform although the script called shaderUniform.
  EXPECT_EQ(Run("graphics.shaderUniform(1, 'x', true)"), "test:1: invalid argument to fastShaderUniform");

  // Program 2 did not load: it is not used, and that is said once.
  TLogCapture log(1);
  EXPECT_EQ(Run("graphics.shaderUse(1) graphics.shaderUse(2) graphics.shaderUse(2) graphics.shaderUse(3)"), "");
  EXPECT_EQ(log.Count("shaderUse: shader 2 did not load"), 1);
  // Only the use of program 1 arrives: program 2 did not load, and program 3 does not exist and is
  // passed over without an error.
  EXPECT_EQ(backend->Count("Shader::UseWithSamplers"), 1);
  // An existing program answers 0 here, while an unknown one returns no value at all.
  EXPECT_EQ(Out("out = graphics.shaderAttrib(1, 'position') .. ' ' .. select('#', graphics.shaderAttrib(9, 'p'))"), "0 0");
}

TEST_F(GraphicsShadersTest, LayoutsAreBoundedByTheBackEndsEntries) {
  // Ids 0 and 6 are the ends of the accepted range; -1 and 7 below raise an error.
  EXPECT_EQ(Run("graphics.setupOffsets(0, 2, 16, 0) graphics.setupOffsets(6, 4, 20, 8, 1)"), "");
  EXPECT_EQ(Run("graphics.setupOffsets(-1, 2, 16, 0)"), "test:1: setupOffsets: invalid id");
  EXPECT_EQ(Run("graphics.setupOffsets(7, 2, 16, 0)"), "test:1: setupOffsets: invalid id");
  EXPECT_EQ(Run("graphics.transferMode(5, 6, 0, 0) graphics.transferMode(12, 2, 3, 99) graphics.drawIndexed(0, 6) "
                "graphics.clear(0.5, 0, 0, 1)"),
            "");
  // Two calls, from the two accepted ids: the refused ones raised before reaching the back end.
  EXPECT_EQ(backend->Count("SetVertexAttribute"), 2);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 1);
  // Both transferMode calls get through, the one with 99 as its last argument too. These checks
  // count calls and do not look at what was passed.
  EXPECT_EQ(backend->Count("SetBlendFunc"), 2);
  EXPECT_EQ(backend->Count("Clear"), 1);
}

TEST_F(GraphicsShadersTest, DrawCallbacksShareOneVertexTable) {
  // The script keeps every table it is handed and appends the size with the first and last vertex
  // number, so both calls can be compared afterwards.
  ASSERT_EQ(Run("tables = {} function quad(v, w, h) tables[#tables + 1] = v sizes = (sizes or '') .. w .. 'x' .. h .. "
                "' ' .. v[1] .. ',' .. v[16] .. ' ' end"),
            "");
  float quad[16];
  for (int i = 0; i < 16; ++i) quad[i] = float(i);
  // Number i of the C array is entry i + 1 in Lua, so v[1] is 0.0 and v[16] is 15.0. The script
  // sees 1 and 1 as its sizes here, not 32 and 16.
  RunShaderDrawCallback("quad", quad, 32, 16, nullptr);
  quad[15] = 99;
  RunShaderDrawCallback("quad", quad, 32, 16, nullptr);
  // Both calls got the same table, refilled in between. A script that keeps it for later finds the
  // newest vertices in it, and must copy the numbers to hold on to older ones.
  EXPECT_EQ(Out("out = #tables .. ' ' .. tostring(rawequal(tables[1], tables[2])) .. ' ' .. sizes"),
            "2 true 1x1 0.0,15.0 1x1 0.0,99.0 ");
  TLogCapture log(0);
  // A missing function is logged rather than raised, and the stack check below shows that the
  // failed call leaves nothing behind.
  RunShaderDrawCallback("missing", quad, 32, 16, nullptr);
  EXPECT_EQ(log.Count("Failed to execute hook function 'missing'"), 1);
  EXPECT_EQ(lua_gettop(lua.L()), 0);

  // The shader callback gets the entity's object, only for a loaded program.
  ASSERT_EQ(Run("function onShader(o) seen = o.name end graphics.shaderCallback(1, 'onShader') "
                "graphics.shaderCallback(2, 'onShader')"),
            "");
  // The name is registered for program 2 as well, but the function does not run because that
  // program is not loaded; 'seen' stays nil.
  RunShaderCallback(2, world.door);
  EXPECT_EQ(Out("out = tostring(seen)"), "nil");
  RunShaderCallback(1, world.door);
  EXPECT_EQ(Out("out = seen"), "Door");
  // A program that did not load is answered like none, although it has its place in the list.
  EXPECT_EQ(GetScriptShader(2), nullptr);
  EXPECT_EQ(GetScriptShader(1), &Shader(1));
}

}  // namespace

// ---- nine-piece drawing ----

#include "lua/graphics/NineRect.h"

namespace {

// Pieces are numbered row by row: 0 is the top left corner, 4 the centre, 8 the bottom right
// corner. In the small case the insets need 8 + 8 of 10, and the centre's -6 is held at 0.
TEST(NineRect, CornersKeepTheirSizeAndASmallTargetHasNoCentre) {
  // 32 x 32 with insets 8 onto 10 x 10: the centre is empty, the right and
  // bottom pieces shortened to 2.
  const auto small = NineRectPieces(32, 32, TRect(0, 0, 10, 10), TRect(8, 8, 8, 8));
  EXPECT_EQ(small[4].width, 0.0f);
  EXPECT_EQ(small[4].height, 0.0f);
  EXPECT_EQ(small[0].width, 8.0f);
  // The left piece keeps its full 8, so the right one starts at 8 and gets the 2 that remain.
  EXPECT_EQ(small[2].x, 8.0f);
  EXPECT_EQ(small[2].width, 2.0f);
  EXPECT_EQ(small[8].height, 2.0f);
  // Only the target shrinks: the full 8 x 8 corner of the picture is squeezed into 2 x 2, not
  // cropped.
  EXPECT_EQ(small[8].source, TRect(24, 24, 8, 8));

  // Onto 100 x 50 at (10, 20): the edges stretch along themselves.
  const auto large = NineRectPieces(32, 32, TRect(10, 20, 100, 50), TRect(8, 4, 6, 10));
  EXPECT_EQ(large[0].source, TRect(0, 0, 8, 4));
  // The insets stand for left, top, right and bottom, not for a position and size: the centre is
  // 32 - 8 - 6 = 18 wide and 32 - 4 - 10 = 18 high.
  EXPECT_EQ(large[4].source, TRect(8, 4, 18, 18));
  // The target's origin plus the insets: 10 + 8 = 18 across and 20 + 4 = 24 down. The size is 100
  // - 14 = 86 by 50 - 14 = 36.
  EXPECT_EQ(large[4].x, 18.0f);
  EXPECT_EQ(large[4].y, 24.0f);
  EXPECT_EQ(large[4].width, 86.0f);
  EXPECT_EQ(large[4].height, 36.0f);
  // The last piece must end exactly at the target's far corner, 10 + 100 and 20 + 50; a gap or
  // overhang would show here.
  EXPECT_EQ(large[8].x + large[8].width, 110.0f);
  EXPECT_EQ(large[8].y + large[8].height, 70.0f);
}

}  // namespace

// ---- the draw functions' runner ----

#include "lua/host/LuaRunners.h"

namespace {

TEST_F(GraphicsLibraryTest, ADrawFunctionIsCompiledOncePerText) {
  // The chunk stores its own running function in each run. Compiling again would make a new
  // function, so rawequal below proves that the second run reused the first. The chunk's source is
  // the text itself.
  const std::string code = "runs = (runs or 0) + 1 chunks = chunks or {} chunks[runs] = debug.getinfo(1, 'f').func";
  EXPECT_TRUE(RunLuaStringCached(code));
  EXPECT_TRUE(RunLuaStringCached(code));
  EXPECT_EQ(Out("out = runs .. ' ' .. tostring(rawequal(chunks[1], chunks[2])) .. ' ' .. "
                "debug.getinfo(chunks[1], 'S').source"),
            "2 true " + code);
  TLogCapture log(0);
  // An error while running and a text that does not compile end alike: false, one log entry, and a
  // clean stack.
  EXPECT_FALSE(RunLuaStringCached("error('drawn')"));
  EXPECT_FALSE(RunLuaStringCached("this is no Lua"));
  EXPECT_EQ(log.Count("Failed to run string in Lua"), 2);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

// Counts matches that do not overlap, since the search goes on behind the last match: 'aa' is in
// 'aaa' once. part must not be empty, because the search moves on by its length.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A list's entries are found by position from frame to frame, but each runs
// as the text it has now: a list that shifts or changes runs its new texts.
TEST_F(GraphicsLibraryTest, ADrawListRunsTheTextsItHoldsNow) {
  std::vector<std::string> list = {"a = (a or 0) + 1", "b = (b or 0) + 1"};
  // After these two passes a and b are both 2.
  RunLuaStringsCached(list);
  RunLuaStringsCached(list);
  // What was second is now first. The next pass must make b 3; running by position alone would
  // raise a instead.
  list.erase(list.begin());
  list.push_back("error('drawn')");
  TLogCapture log(0);
  RunLuaStringsCached(list);
  // Same position, new text: this pass takes a from 2 to 12, and b stays at 3.
  list[0] = "a = a + 10";
  RunLuaStringsCached(list);
  EXPECT_EQ(Out("out = a .. ' ' .. b"), "12 3");
  const std::string logged = log.Text();
  // The failing entry ran in both later passes and was logged in each; it does not stop later
  // passes.
  EXPECT_EQ(CountOf(logged, "Failed to run string in Lua"), 2);
  EXPECT_EQ(CountOf(logged, "String content: error('drawn')\n"), 2);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

// An entry that runs its own list again (as a frame painted from a draw
// function would) runs the nested pass whole, then the rest of its own; a
// failure in either is named by the text that failed.
TEST_F(GraphicsLibraryTest, ADrawListRunAgainFromItsEntries) {
  // In the first pass n becomes 1 and again() runs the list inside it: n is 2, m is 1, and the
  // last entry fails. The outer pass then continues with m at 2 and fails too.
  std::vector<std::string> list = {"n = (n or 0) + 1 if n == 1 then again() end", "m = (m or 0) + 1",
                                    "error('drawn ' .. n)"};
  // A lambda passed as a C function can capture nothing, so the list's address travels as the
  // closure's upvalue. It is pushed first because lua_pushcclosure takes it off the stack.
  lua_pushlightuserdata(lua.L(), &list);
  lua_pushcclosure(
      lua.L(),
      [](lua_State* L) {
        RunLuaStringsCached(*static_cast<std::vector<std::string>*>(lua_touserdata(L, lua_upvalueindex(1))));
        return 0;
      },
      1);
  lua_setglobal(lua.L(), "again");
  TLogCapture log(0);
  RunLuaStringsCached(list);
  EXPECT_EQ(Out("out = n .. ' ' .. m"), "2 2");
  // n starts at 2 here, so the condition n == 1 does not hold and this pass does not nest.
  RunLuaStringsCached(list);
  EXPECT_EQ(Out("out = n .. ' ' .. m"), "3 3");
  // One failure from the nested pass, one from the outer pass, and one from the second call.
  EXPECT_EQ(CountOf(log.Text(), "String content: error('drawn ' .. n)\n"), 3);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

// Script pictures without a renderer: sizes come from the headers, nothing
// is uploaded, and only argument errors raise.
class ScriptPicturesTest : public GraphicsLibraryTest {
 protected:
  // Writes a real 100 x 20 picture with four channels and hands its bytes to the scripts as the
  // string 'png'. The length is passed along because picture data contains zero bytes.
  ScriptPicturesTest() {
    std::vector<uint8_t> pixels(100 * 20 * 4, 200);
    EXPECT_TRUE(reference_image::WritePng(dir / "wide.png", pixels, 100, 20, 4));
    std::ifstream in(dir / "wide.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lua_pushlstring(lua.L(), bytes.data(), bytes.size());
    lua_setglobal(lua.L(), "png");
  }
  // Gives the C++ object behind a script global. The reference outlives the pop because the global
  // still holds the userdata; it must not be kept once that global is reassigned.
  TPictureIO& Picture(const char* global) {
    lua_getglobal(lua.L(), global);
    TPictureIO& picture = CheckPictureArg(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return picture;
  }
  TTestTempDir dir;
};

TEST_F(ScriptPicturesTest, LoadersGiveSpritesOrNil) {
  // A missing file gives one explicit nil, not an empty result.
  EXPECT_EQ(Out("out = select('#', graphics.loadFromFile('pelpath:missing.png')) .. ' ' .. "
                "tostring(graphics.loadFromFile('pelpath:missing.png'))"),
            "1 nil");
  EXPECT_EQ(Out("local s = graphics.loadMemoryPNG(png) out = s.width .. 'x' .. s.height"), "100x20");
  // A header that reads but pixels that do not: the size, nothing to draw.
  EXPECT_EQ(Out("out = graphics.loadMemoryPNG(png:sub(1, 60) .. string.rep('x', 100)).width"), "100");
  // Unreadable bytes still give a sprite, of width 0. The JPG and WEBP loaders do not accept PNG
  // bytes either; a missing argument, below, does raise.
  EXPECT_EQ(Out("out = graphics.loadMemoryPNG('no picture').width .. graphics.loadMemoryWEBP('RIFF').width .. "
                "graphics.loadMemoryJPG(png).width .. graphics.loadMemoryWEBP(png).width"),
            "0000");
  EXPECT_NE(Run("graphics.loadMemoryPNG()").find("string expected"), std::string::npos);
}

TEST_F(ScriptPicturesTest, SpriteFieldsAndMethods) {
  // new() called on a loaded sprite makes an empty one, not a copy.
  EXPECT_EQ(Out("s = graphics.loadMemoryPNG(png) e = s:new() out = e.width .. ' ' .. e.height .. ' ' .. "
                "getmetatable(e).__name"),
            "0 0 Pellucine.Sprite");
  // A coordinate missing from the table counts as 0.
  EXPECT_EQ(Out("e.position = {x = 5} out = e.position.x .. ',' .. e.position.y"), "5,0");
  // Values of the wrong type are ignored, and so is writing the width: the position stays 5 and
  // the width 0.
  EXPECT_EQ(Out("e.position = 7 e.width = 3 e.blend = 1 e.path = {} out = e.position.x .. ',' .. e.width"), "5,0");
  // The closing 0 counts the results of calling the sprite itself, which returns nothing.
  EXPECT_EQ(Out("out = tostring(e[1]) .. tostring(e[true]) .. tostring(e.nothing) .. tostring(e.new == "
                "getmetatable(e).new) .. select('#', e())"),
            "nilnilniltrue0");
  EXPECT_EQ(Run("e.blend = true e.path = 'rooms/a b.png'"), "");
  EXPECT_TRUE(Picture("e").GetAdditive());
  EXPECT_STREQ(Picture("e").GetPathUtf8().CStr(), "rooms/a b.png");
  EXPECT_EQ(Out("s:clear() out = s.width"), "0");
  // Methods first: a method name reads without a Sprite.
  EXPECT_EQ(Out("out = type(getmetatable(s).__index(5, 'clear'))"), "function");
  EXPECT_NE(Run("getmetatable(s).__index(5, 'width')").find("'Sprite' expected"), std::string::npos);
  EXPECT_NE(Run("graphics.drawSprite({})").find("'Sprite' expected"), std::string::npos);
  // The first rectangle lacks its height, which is an error and not a default of 0 as with a
  // position.
  EXPECT_NE(Run("graphics.drawSpriteWithNineRect(e, {x = 0, y = 0, width = 1}, {x = 0, y = 0, width = 0, height = 0})")
                .find("destRect invalid"),
            std::string::npos);
  EXPECT_NE(Run("graphics.drawSpriteWithNineRect(e, {x = 0, y = 0, width = 1, height = 1}, 5)").find("ninerect invalid"),
            std::string::npos);
  // With valid arguments, an empty sprite is passed over without an error.
  EXPECT_EQ(Run("graphics.drawSprite(e, 0.5, 0xFF) graphics.drawSpriteWithNineRect(e, {x = 0, y = 0, width = 1, "
                "height = 1}, {x = 0, y = 0, width = 0, height = 0})"),
            "");
}

TEST_F(GraphicsLibraryTest, FrameBuffersAndBuffersNeedABackEnd) {
  // Without a back end these return no values instead of raising, so a script sees a missing
  // result.
  EXPECT_EQ(Out("out = select('#', graphics.createFramebuffer(4, 4)) .. select('#', graphics.createBuffer(false, 8)) "
                ".. select('#', graphics.createIndexBuffer(false, 8)) .. select('#', graphics.orthogonal()) .. "
                "select('#', graphics.bindFramebuffer())"),
            "00000");
  // The matrix is plain arithmetic and needs no back end: the first number is 2 / 800, and the
  // sixth 2 / (0 - 600), negative because the vertical range runs from 600 to 0.
  EXPECT_EQ(Out("local m = graphics.orthogonal(0, 600, 800, 0) out = #m .. string.format(' %.4f %.4f', m[1] * 800, "
                "m[6] * 600)"),
            "16 2.0000 -2.0000");
  // Arguments are checked even where no back end could serve the call.
  EXPECT_NE(Run("graphics.createFramebuffer(4)").find("number expected"), std::string::npos);
  EXPECT_NE(Run("graphics.shaderUniform(1, '_t_texel', io.stdout)").find("Pellucine.TFramebuffer expected"),
            std::string::npos);
}

// The light-map callback answers the tint of what the light map colours:
// 1, 0, 0 makes it pure red, whatever the map (or the brightness) gave.
TEST_F(GraphicsLibraryTest, ALightMapCallbackGivesTheTint) {
  TServicesScope services{[](TServices& s) { AddLuaHostServices(s); }};
  // Keeps the callback name set here from reaching other tests.
  TProcessWideScope<TLightMapShared> shared;
  const TSceneLightMap lightMap;
  EXPECT_EQ(lightMap.GetColor(world.door, TPoint(3, 4), 1.0f), 0xFFFFFFFFu) << "white without a map or callback";
  ASSERT_EQ(Run("function tint(object, r, g, b) seen = tostring(object == door) .. ' ' .. r .. g .. b "
                "return 1, 0, 0 end graphics.lightmapCallback('tint')"),
            "");
  // The three numbers replace the colour, with red in the lowest byte.
  EXPECT_EQ(lightMap.GetColor(world.door, TPoint(3, 4), 1.0f), 0x0000FFu);
  EXPECT_EQ(Out("out = seen"), "true 1.01.01.0");
  // Redefining the global is enough, since the callback is looked up by its name when it is
  // called.
  EXPECT_EQ(Run("function tint() error('no light') end"), "");
  EXPECT_EQ(lightMap.GetColor(world.door, TPoint(3, 4), 0.0f), 0xFF000000u) << "a failing callback keeps the colour";
}

}  // namespace
