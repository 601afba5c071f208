// The property, cursor, utility and window commands without a renderer:
// SDL's dummy video driver gives the main window, the recording renderer seam
// takes the savegame snapshot calls, a recording script shell the cursor and
// the game replacement, and a stand-in xdg-open on PATH the browser opener.
// Screenshots into files, the window size and its title under X are the
// player's tests (tests/app/PlayerScriptWindowTest.cpp).
#include "commands/cmds/UtilityCommands.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/cmds/WindowCommands.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"
#include "game/services/ScriptShellService.h"
#include "graphicslib/MainWindow.h"
#include "lua/LuaHostServices.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/game/RecordingServices.h"
#include "tests/support/TestWorld.h"

namespace {

// Stands in for the shell behind getCursorPos and replaceGame. The two cursor coordinates differ,
// so a swap of x and y would be noticed.
class TUtilityShell final : public TScriptShellService {
 public:
  TPoint GetCursorPosition() override { return cursor; }
  bool ReplaceGame(const std::u16string& path, bool start) override {
    // Copies each UTF-16 unit into a char, which is right for the ASCII paths used here but not
    // for others.
    calls.push_back("ReplaceGame " + std::string(path.begin(), path.end()) + (start ? " start" : ""));
    return false;  // as for a missing file
  }
  TPoint cursor{12, 34};
  std::vector<std::string> calls;
};

class UtilityCommandsTest : public ::testing::Test {
 protected:
  // tostring lets booleans and numbers be compared as text; without it a test would depend on how
  // the script scope turns each type into a string.
  std::string Out(const std::string& expression) { return scripts.Out("out = tostring(" + expression + ")"); }
  // The Lua message of a call that must fail, with what it logged.
  void ExpectFailure(const std::string& call, const std::string& command, const std::string& logged) {
    // The capture must exist before the script runs, since the reason is in the log and the Lua
    // message names only the command.
    TLogCapture log(1);
    EXPECT_EQ(scripts.Run(call), "test:1: Failed to execute command " + command) << call;
    EXPECT_TRUE(log.Contains(logged)) << call << ": " << log.Text();
  }

  // The shell, the call log and the renderer are declared above the services, which keep pointers
  // to them, and so outlive them.
  TUtilityShell shell;
  TCallLog calls;
  TRecordingRenderer renderer{calls};
  TServicesScope services{[this](TServices& s) {
    s.scriptShell = &shell;
    s.renderer = &renderer;
    AddLuaHostServices(s);
  }};
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

// SDL's dummy video driver with one window as the main window.
class WindowCommandsTest : public UtilityCommandsTest {
 protected:
  void SetUp() override {
    // SDL has to be up before the window is made, and the process-wide main window has to exist
    // before SetMainWindow fills it. The 800 by 600 size is what the cursor test scales to.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window = SDL_CreateWindow("Pellucine Demo", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    mainWindow.emplace();
    SetMainWindow(window);
    // Drops the events that starting up and making the window left behind, so a test finds only
    // those it causes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    // The reverse of SetUp: the main window lets go first, then the SDL window is destroyed, then
    // SDL ends. TearDown also runs when an ASSERT in SetUp failed, so the window may still be null
    // here.
    mainWindow.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  void SetGameResolution(int32_t width, int32_t height) {
    TPelObjRef::FromPointer(world.Game().GetGameObject())
        .SetPoint(fid::GameWindowResolution, TPoint(width, height), ENotifyMode::Never);
  }

  SDL_Window* window = nullptr;
  // Optional because it must begin after SDL_Init and end before the window is destroyed, neither
  // of which fits the life of a plain member.
  std::optional<TProcessWideScope<TMainWindow>> mainWindow;
};

TEST(ConfinedPathTest, RelativePathsBelowTheirFolderOnly) {
  // The paths are in the backslash form. Two dots count only as a whole folder name:
  // "shots\\..a.png" is an ordinary file, while "shots\\.." is refused even though it leads back
  // to the starting folder. A colon rules out both a drive and a scheme such as "file:".
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"a.png", true},      {u"shots\\a.png", true},      {u"shots\\..a.png", true}, {u"", false},
      {u"..\\a.png", false}, {u"shots\\..\\..\\a", false}, {u"\\tmp\\a.png", false},  {u"C:\\a.png", false},
      {u"shots\\..", false}, {u"file:a.png", false},
  };
  for (const auto& [path, confined] : cases) {
    EXPECT_EQ(IsConfinedRelativePath(path), confined) << std::string(path.begin(), path.end());
  }
}

TEST_F(UtilityCommandsTest, PointsInsidePolygons) {
  // The border does not belong to the polygon: corners and edges of this 10 by 10 square are
  // outside, and fewer than three points enclose nothing.
  const std::string square = "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}}";
  EXPECT_EQ(Out("isPointInsidePolygon({x=5,y=5}, " + square + ")"), "true");
  EXPECT_EQ(Out("isPointInsidePolygon({x=0,y=0}, " + square + ")"), "false");   // a corner
  EXPECT_EQ(Out("isPointInsidePolygon({x=10,y=5}, " + square + ")"), "false");  // an edge
  EXPECT_EQ(Out("isPointInsidePolygon({x=5,y=0}, " + square + ")"), "false");   // the top edge
  EXPECT_EQ(Out("isPointInsidePolygon({x=15,y=5}, " + square + ")"), "false");
  EXPECT_EQ(Out("isPointInsidePolygon({x=5,y=5}, {{x=0,y=0},{x=10,y=10}})"), "false");  // two points
}

TEST_F(UtilityCommandsTest, PropertiesByTheirExactNames) {
  EXPECT_EQ(Out("getProperty('platform')"), "win");
  EXPECT_EQ(Out("getProperty('steam_initialized')"), "false");
  EXPECT_EQ(Out("getProperty('galaxy_initialized')"), "false");
  EXPECT_EQ(Out("getProperty('galaxy_ready')"), "false");
  // The values depend on the machine the test runs on, so only their types are checked.
  EXPECT_EQ(scripts.Out("out = type(getProperty('system_language')) .. type(getProperty('system_language_code'))"),
            "stringstring");
  // math.type tells 1920 from 1920.0, so a size handed over as a float would fail here.
  EXPECT_EQ(scripts.Out("local r = getProperty('display_resolution') "
                        "out = math.type(r.x) .. math.type(r.y) .. math.type(r.width) .. math.type(r.height)"),
            "integerintegerintegerinteger");
  // The names are matched with their case.
  ExpectFailure("getProperty('Platform')", "getProperty", "Unsupported property 'Platform'.");
}

TEST_F(UtilityCommandsTest, TheCursorPositionIsTheGameControls) {
  EXPECT_EQ(scripts.Out("local p = getCursorPos() out = p.x .. ',' .. p.y"), "12,34");
}

TEST_F(UtilityCommandsTest, ScreenshotPathsAndFlags) {
  ExpectFailure("createScreenshot('a.jpg')", "createScreenshot",
                "Screenshot can only be saved to a file with .png file extension.");
  ExpectFailure("createScreenshot('')", "createScreenshot", "'' is not a valid path.");
  // The flag excludes a path by being present, whatever its value: clear=false is refused here
  // too.
  ExpectFailure("createScreenshot('shots/a.png', {flags=1, clear=false})", "createScreenshot",
                "When the flag 'clear' is specified the 'saveTo' Parameter is not allowed.");
  // Both slash forms are meant to be caught: scripts write '/', and a step up or a path from the
  // root is refused before anything is drawn.
  ExpectFailure("createScreenshot('../a.png')", "createScreenshot", "'../a.png' is not a valid path: screenshots");
  ExpectFailure("createScreenshot('/tmp/a.png')", "createScreenshot", "'/tmp/a.png' is not a valid path: screenshots");
  // None of the refused calls may have touched the renderer.
  EXPECT_TRUE(calls.Calls().empty());
  // Without a path the command works on the held snapshot: no arguments or a false flag take one,
  // and a true flag lets it go. `clr` is the short name of `clear`.
  EXPECT_EQ(scripts.Run("createScreenshot() createScreenshot({flags=1, clear=true}) "
                        "createScreenshot({flags=1, clr=false})"),
            "");
  EXPECT_EQ(calls.Calls(), (std::vector<std::string>{"renderer.CaptureScreen hold", "renderer.ReleaseScreenCapture",
                                                     "renderer.CaptureScreen hold"}));
  // Without a renderer a file cannot be made; the command still succeeds.
  TLogCapture log(0);
  // The extension is compared without regard to case, so .PNG gets past the check that stopped
  // .jpg.
  EXPECT_EQ(scripts.Run("createScreenshot('shots/A.PNG')"), "");
  EXPECT_TRUE(log.Contains("Creating screenshot failed.")) << log.Text();
}

TEST_F(UtilityCommandsTest, ReplaceGameTakesRelativePathsOnly) {
  // The command raises because the shell answers false. The recorded call shows that the prefix is
  // removed and that the new game is asked to start.
  EXPECT_EQ(scripts.Run("replaceGame('pelpath:missing.pel')"), "test:1: Failed to execute command replaceGame");
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"ReplaceGame missing.pel start"}));
  // Cleared so that the last check proves the refused paths stop before the shell.
  shell.calls.clear();
  ExpectFailure("replaceGame('../other/game.pel')", "replaceGame", "is not a valid game file");
  ExpectFailure("replaceGame('/home/player/game.pel')", "replaceGame", "is not a valid game file");
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(UtilityCommandsTest, TheBrowserOpensWebAddressesOnlyAndSaysWhetherItStarted) {
  TTestTempDir bin;
  const std::string opened = bin / "opened.txt";
  WriteBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // Copied, because the pointer from getenv may no longer be good once setenv has changed the
  // variable.
  const std::string oldPath = path ? path : "";
  setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(Out("startDefaultBrowser('https://example.org/a b;$(reboot)')"), "false");  // a blank
  EXPECT_EQ(Out("startDefaultBrowser('file:///etc/passwd')"), "false");
  EXPECT_EQ(Out("startDefaultBrowser('--help')"), "false");
  // Without a blank the address is accepted, and its $(reboot) has to arrive as plain text, which
  // shows that no shell expands it on the way.
  EXPECT_EQ(Out("startDefaultBrowser('https://example.org/?q=$(reboot)')"), "true");
  setenv("PATH", oldPath.c_str(), 1);
  // The opener runs on its own; its one argument is the address as given.
  for (int i = 0; i < 100 && ReadBytes(opened).empty(); ++i) SDL_Delay(20);
  // The loop above waits at most 100 times 20 ms, about two seconds. The exact text proves that
  // one start with one argument took place, so the three refused addresses never reached the
  // opener.
  EXPECT_EQ(ReadBytes(opened), "https://example.org/?q=$(reboot)\n");
}

TEST_F(WindowCommandsTest, TitleAndBrightnessOfTheMainWindow) {
  // The last character checks the encoding: U+00E9 must reach SDL as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(scripts.Run("setWindowTitle('Lua title \u00e9')"), "");
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Lua title \xc3\xa9");
  // An empty title is not an error but leaves the old one in place.
  EXPECT_EQ(scripts.Run("setWindowTitle('')"), "");
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Lua title \xc3\xa9");

  EXPECT_EQ(Out("getWindowBrightness()"), "100");
  EXPECT_EQ(scripts.Run("setWindowBrightness(100)"), "");  // the current gamma: nothing to set
  // 201 and -1 stop at the range check, while 50 below gets past it and fails only in SDL, hence
  // the other message.
  ExpectFailure("setWindowBrightness(201)", "setWindowBrightness", "Window brightness is out of range.");
  ExpectFailure("setWindowBrightness(-1)", "setWindowBrightness", "Window brightness is out of range.");
  // The dummy driver has no gamma: SDL refuses.
  ExpectFailure("setWindowBrightness(50)", "setWindowBrightness", "Unable to set brightness: ");
  EXPECT_EQ(Out("getWindowMode()"), "false");  // no renderer
  // Without a renderer both commands do nothing and still succeed.
  EXPECT_EQ(scripts.Run("toggleWindowMode() setWindowSize({x=640, y=480})"), "");
}

TEST_F(WindowCommandsTest, SetCursorPosMovesThroughTheGameViewAndPushesTheMotion) {
  // The game is twice the window's 800 by 600, so the game point 400, 300 becomes the window point
  // 200, 150.
  SetGameResolution(1600, 1200);
  EXPECT_EQ(scripts.Run("setCursorPos({x=400, y=300})"), "");
  SDL_Event event{};
  // SDL_GETEVENT takes the event off the queue as it reads it.
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 1);
  EXPECT_EQ(event.motion.x, 200);
  EXPECT_EQ(event.motion.y, 150);
  EXPECT_EQ(event.motion.xrel, 0);
  SDL_FlushEvent(SDL_MOUSEMOTION);  // the warp's own, where the driver makes one
  // A game without a resolution has no coordinates to map: nothing moves.
  SetGameResolution(0, 0);
  EXPECT_EQ(scripts.Run("setCursorPos({x=400, y=300})"), "");
  // The flush above matters here: a motion left over from the first move would be counted as one
  // from this call.
  EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 0);
}

}  // namespace
