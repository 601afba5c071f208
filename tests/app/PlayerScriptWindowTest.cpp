// The window and screenshot commands in the running player under Xvfb: a
// small game whose script runs them from its main-loop handler and writes
// what it saw into a file; the test then reads the X window's title and
// size with xdotool and decodes the screenshot's PNG header.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/PlayerTestSupport.h"

namespace {

namespace fs = std::filesystem;

using player_test::kEventTimeoutSeconds;
using player_test::kProject;

// The script of the game: on its fifth frame it runs the commands and writes
// one line per check into `report`; later it places the cursor and reads it
// back, then replaces the game by "next.ped" (no quote, "<" or "&": the
// script becomes an XML attribute as it is).
std::string WindowScript(const std::string& report) {
  return "frames = 0 "
         "function windowTest() "
         "  frames = frames + 1 "
         "  if frames ~= 5 then return end "
         "  local out = io.open('" +
         report +
         "', 'w') "
         "  createScreenshot('shots/a.png') "
         "  setWindowTitle('Lua title') "
         "  setWindowTitle('') "
         "  setWindowSize({x=640, y=480}) "
         "  local ok, err = pcall(setWindowBrightness, 201) "
         "  out:write('brightness201 ', tostring(ok), ' ', tostring(err), '\\n') "
         "  local set = pcall(setWindowBrightness, 50) "
         "  out:write('brightness50 ', tostring(set), ' ', getWindowBrightness(), '\\n') "
         "  out:write('mode ', tostring(getWindowMode()), '\\n') "
         "  ok = pcall(replaceGame, 'missing.pel') "
         "  out:write('replace ', tostring(ok), '\\n') "
         "  out:write('done\\n') "
         "  out:close() "
         "end "
         "later = 0 "
         "function replaceTest() "
         "  later = later + 1 "
         "  if later == 8 then setCursorPos({x=200, y=150}) end "
         "  if later == 11 then "
         "    local p = getCursorPos() "
         "    local out = io.open('" + report + "', 'a') "
         "    out:write('cursor ', p.x, ' ', p.y, '\\n') "
         "    out:close() "
         "  end "
         "  if later == 12 then "
         "    local ok = pcall(replaceGame, 'pelpath:next.ped') "
         "    local out = io.open('" +
         report +
         "', 'a') "
         "    out:write('replaced ', tostring(ok), '\\n') "
         "    out:close() "
         "  end "
         "end "
         "registerEventHandler('mainLoop', 'replaceTest') "
         "registerEventHandler('mainLoop', 'windowTest')";
}

// The small project without its intro and with the script as a game script.
std::string ProjectWithScript(const std::string& script) {
  std::string project = ReadBytes(kProject);
  const auto replace = [&project](const std::string& from, const std::string& to) {
    const size_t at = project.find(from);
    if (at != std::string::npos) project.replace(at, from.size(), to);
    return at != std::string::npos;
  };
  EXPECT_TRUE(replace(" GameFullScreenIntro=\"T\"", ""));
  EXPECT_TRUE(replace(" GameIntro=\"movies\\intro.ogv\"", ""));
  EXPECT_TRUE(replace("\t\t<GameSceneLinks>",
                      "\t\t<GameScriptLinks><Link parentLink=\"T\" id=\"1\" tableId=\"30\" LinkAny=\"F\"/>"
                      "</GameScriptLinks>\n\t\t<GameSceneLinks>"));
  EXPECT_TRUE(replace("</PellucineAdventure>",
                      "\t<Scripts newId=\"2\" versionedId=\"-1\" tableId=\"30\">\n"
                      "\t\t<Script name=\"Window\" id=\"1\" order=\"1\" lastModified=\"1\" ScriptType=\"1\" "
                      "ScriptScript=\"" +
                          script + "\"/>\n\t</Scripts>\n</PellucineAdventure>"));
  return project;
}

// What a command prints on its standard output.
std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

class PlayerScriptWindowTest : public player_test::TPlayerFixture {};

TEST_F(PlayerScriptWindowTest, ScriptsSetTheTitleAndSizeAndSaveAScreenshot) {
  TXvfbServer xvfb;
  std::string error;
  if (!StartDemoScreen(xvfb, error)) GTEST_SKIP() << "no X server could be started: " << error;
  const std::string report = games / "report.txt";
  WriteBytes(games / "script.ped", ProjectWithScript(WindowScript(report)));
  WriteBytes(games / "next.ped", ReadBytes(kProject));
  const pid_t player = Start({"-w", games / "script.ped"});
  for (int i = 0; i < kEventTimeoutSeconds * 20 && ReadBytes(report).find("done") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string lines = ReadBytes(report);
  ASSERT_NE(lines.find("done"), std::string::npos) << lines << AllLogs();

  // The title stays the one set when an empty one follows.
  const std::string window = CommandOutput("xdotool search --name '^Lua title$' 2>/dev/null");
  ASSERT_FALSE(window.empty()) << CommandOutput("xdotool search --name . getwindowname %@ 2>&1");
  const std::string id = window.substr(0, window.find('\n'));
  EXPECT_EQ(CommandOutput("xdotool getwindowname " + id), "Lua title\n");
  std::string geometry;
  for (int i = 0; i < 100; ++i) {  // the window manager-less X server applies the size at once; SDL may lag
    geometry = CommandOutput("xdotool getwindowgeometry " + id);
    if (geometry.find("Geometry: 640x480") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;

  EXPECT_NE(lines.find("brightness201 false "), std::string::npos) << lines;
  EXPECT_NE(lines.find("Failed to execute command setWindowBrightness"), std::string::npos) << lines;
  EXPECT_NE(AllLogs().find("Window brightness is out of range."), std::string::npos);
  // Xvfb may have no gamma ramps: then SDL refuses and the command says so.
  if (lines.find("brightness50 true") != std::string::npos) {
    EXPECT_NE(lines.find("brightness50 true 50\n"), std::string::npos) << lines;
  } else {
    EXPECT_NE(AllLogs().find("Unable to set brightness: "), std::string::npos) << lines;
  }
  EXPECT_NE(lines.find("mode false\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("replace false\n"), std::string::npos) << lines;
  EXPECT_NE(AllLogs().find("game file does not exists "), std::string::npos);

  // The screenshot is a PNG of the render size (the game's 800x600) in the
  // game's per-user folder.
  std::string shot;
  for (const auto& entry : fs::recursive_directory_iterator(home.Path())) {
    if (entry.path().filename() == "a.png" && entry.path().parent_path().filename() == "shots") shot = entry.path();
  }
  ASSERT_FALSE(shot.empty()) << AllLogs();
  const std::string png = ReadBytes(shot);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 800u);
  EXPECT_EQ(BigEndian(png, 20), 600u);

  // Another game file next to the current one replaces the game; the player
  // goes on with it.
  for (int i = 0; i < kEventTimeoutSeconds * 20 && ReadBytes(report).find("replaced") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(ReadBytes(report).find("replaced true\n"), std::string::npos) << ReadBytes(report) << AllLogs();
  // The cursor placed in game coordinates reads back the same once the
  // motion has been handled (the window is 640x480 now, the game 800x600).
  EXPECT_NE(ReadBytes(report).find("cursor 200 150\n"), std::string::npos) << ReadBytes(report);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(player, SIGTERM);
  EXPECT_EQ(Wait(player), 0);
}

}  // namespace
