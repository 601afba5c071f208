// peltool lua, run as a separate program: the script host started as the
// player starts it, the log on standard output, the Lua message and exit
// code 1 on an error, a file and a project; and the libraries the program
// loads.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/LogCapture.h"
#include "tests/storage/StorageTestSupport.h"

using storage_test::RunCommand;
using storage_test::TTempFolder;
using storage_test::WriteWholeFile;

namespace {

// Single quotes pass the double quotes and backslashes of Lua code on unchanged. A single quote
// inside the text is not escaped and would end the argument early, so the code handed in must hold
// none.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }
std::string Peltool(const std::string& args) { return "\"" + std::string(PEL_PELTOOL) + "\" lua " + args; }

// The texts after the log's time prefix ("16:05:07.042: ") of the lines.
std::vector<std::string> LoggedTexts(const std::string& out) {
  std::vector<std::string> texts;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    texts.push_back(LogLineText(line));
  }
  return texts;
}

// Only a whole line counts. This is what makes the case with a zero byte telling: its expected
// text is `a`, so a logged line that went on past the zero byte would not match.
bool Logged(const std::string& out, const std::string& text) {
  for (const std::string& line : LoggedTexts(out))
    if (line == text) return true;
  return false;
}

TEST(LuaPeltool, PrintsTheScriptsLinesAndExitsOneWithTheLuaMessage) {
  struct TCase {
    std::string code;
    int status;
    std::string logged;  // a whole logged line, or the start of standard error
  };
  // A failing assert would turn the expected status 0 into 1, so the final `sockets` line shows
  // that each require before it succeeded. An assignment to system.pauseMainLoops raises no error
  // but is not kept: the value reads back as nil.
  const TCase cases[] = {
      {"print(\"a\", nil, true, 1.5)", 0, "a\tnil\ttrue\t1.5"},
      {"print(\"a\\0b\")", 0, "a"},
      {"print(math.type(PScenes), PScenes, math.type(eGame), eScenes, eFadeShader, eMovieVolume, "
       "eTransparencyUndefined, eExecutionTypeFixtureDropped, eExecutionTypeCalledByOtherAction, "
       "eKeyModCtrl == eKeyModLCtrl + eKeyModRCtrl)",
       0, "float\t101.0\tinteger\t4\t11.0\t3.0\t-1.0\t3.0\t5.0\ttrue"},
      {"package.path = \"\" package.cpath = \"\" assert(require(\"socket\").gettime); "
       "assert(require(\"socket.core\")); assert(require(\"mobdebug\") == true); assert(require(\"socket.http\")); "
       "assert(require(\"mime\").b64(\"a\") == \"YQ==\") print(\"sockets\")",
       0, "sockets"},
      {"print(DIVIDING_POINT.x, DIVIDING_POINT.y, type(game), type(emptyObject))", 0,
       "-10000\t-10000\tuserdata\tuserdata"},
      {"print(system.version, system.build, system.pauseMainLoops, type(system.getCondition), type(system.__gc), "
       "system[1])",
       0, "5.1.4.2\t1214\tnil\tfunction\tfunction\tnil"},
      {"system.pauseMainLoops = true print(system.pauseMainLoops, steam.userID, steam.getControllers(), "
       "type(galaxy.getCurrentGameLanguage))",
       0, "nil\tnil\tnil\tfunction"},
      {"error(\"stopped\")", 1, "(command line):1: stopped"},
      {"print(setmetatable({}, {__tostring = function() return {} end}))", 1, "'__tostring' must return a string"},
      {"tostring = function() return {} end print(1)", 1,
       "(command line):1: 'tostring' must return a string to 'print'"},
      {"print(", 1, "(command line):1: unexpected symbol near <eof>"},
  };
  for (const TCase& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunCommand(Peltool("-e " + Quoted(c.code)), out, err), c.status) << c.code << "\n" << err;
    // With status 0 the text must be a line of the log on standard output. Otherwise it must open
    // standard error: rfind from position 0 can match only at index 0, so more text after the
    // message, such as a traceback, is allowed.
    if (c.status == 0)
      EXPECT_TRUE(Logged(out, c.logged)) << c.code << "\n" << out;
    else
      EXPECT_EQ(err.rfind(c.logged, 0), 0u) << c.code << "\n" << err;
  }
}

TEST(LuaPeltool, RunsAFileOverAProjectAndRefusesPrecompiledChunks) {
  TTempFolder folder;
  const std::string script = folder / "script.lua";
  WriteWholeFile(script, "print('from the file', math.type(eComponents))\n");
  const std::string project = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";
  std::string out, err;
  ASSERT_EQ(RunCommand(Peltool("--project \"" + project + "\" \"" + script + "\""), out, err), 0) << err;
  EXPECT_TRUE(Logged(out, "from the file\tinteger")) << out;

  // A precompiled chunk (the signature byte 0x1B first) is not run.
  const std::string binary = folder / "binary.lua";
  // The zeros are added as a counted string, because a plain literal would end at the first of
  // them. They need not form a valid chunk: Lua takes the text as binary from its first byte and
  // refuses it by load mode before reading further.
  WriteWholeFile(binary, std::string("\x1bLua\x53") + std::string(40, '\0'));
  EXPECT_EQ(RunCommand(Peltool("\"" + binary + "\""), out, err), 1);
  EXPECT_NE(err.find("attempt to load a binary chunk"), std::string::npos) << err;

  EXPECT_EQ(RunCommand(Peltool("--project \"" + folder / "missing.ped" + "\" -e 'print(1)'"), out, err), 1);
  EXPECT_NE(err.find("could not be loaded"), std::string::npos) << err;
  // Neither code nor a script is given here, which has a status of its own, 2, apart from the 1 of
  // a script or project that fails.
  EXPECT_EQ(RunCommand(Peltool(""), out, err), 2);
}

// The tool links the C++ build of Lua alone: neither the C build nor any
// LuaSocket shared library is needed at run time.
TEST(LuaPeltool, NeedsOnlyTheCxxBuildOfLua) {
  std::string out, err;
  ASSERT_EQ(RunCommand("ldd \"" + std::string(PEL_PELTOOL) + "\"", out, err), 0) << err;
  EXPECT_NE(out.find("liblua5.3-c++.so.0"), std::string::npos) << out;
  // The name searched for here is no part of `liblua5.3-c++.so.0`, as `-c++` stands before `.so`,
  // so this check and the one above can both hold.
  EXPECT_EQ(out.find("liblua5.3.so"), std::string::npos) << out;
  EXPECT_EQ(out.find("socket"), std::string::npos) << out;
  EXPECT_EQ(out.find("mime"), std::string::npos) << out;
}

}  // namespace

// Object and table values over the demo game, as a script sees them.
TEST(LuaPeltool, ObjectAndTableValuesOverTheDemo) {
  const std::string project = std::string(PEL_TEST_SOURCE_DIR) + "/demo/demo.ped";
  // The pieces are joined into one line, so each needs its trailing space. Reading Scenes[0] gives
  // nil and also logs the out of bounds line checked below. The number of scenes comes from the
  // field Scenes.__len, while the operator # gives 0. Scenes[1] is the first entry and the very
  // same value as Scenes.Harbour.
  const std::string code =
      "local h = Scenes.Harbour "
      "assert(rawequal(h, Scenes.Harbour)) "
      "assert(h.name == 'Harbour' and h:getName() == 'Harbour') "
      "assert(rawequal(h.Name, h.SceneName) and rawequal(h.SceneName, h.PSceneName)) "
      "assert(h:getTextStr(PSceneName) == 'Harbour') "
      "assert(type(h.getName) == 'function') "
      "assert(tostring(emptyObject) == '---Empty---') "
      "assert(tostring(h):match('^Harbour %(4,%d+%)$')) "
      "assert(emptyObject.empty == true and emptyObject.id == -1) "
      "local ok, message = pcall(function() return emptyObject.name end) "
      "assert(not ok and message == 'error: object is empty') "
      "assert(Scenes[0] == nil) "
      "assert(Scenes.__len > 0 and #Scenes == 0) "
      "print('objects', Scenes.__len, rawequal(Scenes[1], h))";
  TTempFolder folder;
  // This code holds single quotes, which Quoted cannot wrap, so it reaches the program through a
  // file.
  const std::string script = folder / "objects.lua";
  WriteWholeFile(script, code);
  std::string out, err;
  ASSERT_EQ(RunCommand(Peltool("--project \"" + project + "\" \"" + script + "\""), out, err), 0) << err << out;
  EXPECT_TRUE(Logged(out, "Index out of bounds 0")) << out;
  EXPECT_TRUE(Logged(out, "objects\t3\ttrue")) << out;
}
