// The scripts' system, steam and galaxy tables: properties and write-only
// pause flags through the script-shell seam, display modes and controllers
// over injected devices, readFile, setPaused's messages, the action-part
// hook over the real interpreter, and the store tables with and without a
// client.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "game/MainLoopState.h"
#include "game/ScriptStoreClients.h"
#include "game/services/ScriptShellService.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/system/SystemDevices.h"
#include "lua/system/SystemLibrary.h"
#include "sound/movie/MovieSettings.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// The shell as the system library reaches it: the flags it was given, and
// the store clients a test lends it.
class TRecordingShell final : public TScriptShellService {
 public:
  // Each call is kept as text, the flag's number and its state, so one comparison checks flag,
  // value and order together: flag 2 with true becomes "2 on".
  void SetPauseFlag(EScriptPauseFlag flag, bool on) override {
    flags.push_back(std::to_string(static_cast<int>(flag)) + (on ? " on" : " off"));
  }
  // Null until a test sets the member, which is how the store tables are tried without a client.
  TScriptSteamClient* SteamClient() override { return steam; }
  TScriptGalaxyClient* GalaxyClient() override { return galaxy; }
  // Two different numbers, so that a swap of the last frame's time and the average would show in
  // the script's "17 16".
  TScriptFrameTimes GetFrameTimes() override { return {17, 16}; }

  std::vector<std::string> flags;
  TScriptSteamClient* steam = nullptr;
  TScriptGalaxyClient* galaxy = nullptr;
};

// Display modes and controllers as a test sets them.
class TFakeDevices final : public TSystemDevices {
 public:
  int32_t DisplayModeCount() override { return static_cast<int32_t>(modes.size()); }
  bool DisplayMode(int32_t index, TDisplayModeInfo& mode) override {
    // The index is not checked here, so the caller must stay below DisplayModeCount. With the list
    // cleared, no index is valid.
    mode = modes[static_cast<size_t>(index)];
    return true;
  }
  // -1 stands for no controller at all.
  int32_t LargestControllerInstance() override { return largestInstance; }
  bool ControllerGuid(int32_t instance, std::string& guid) override {
    // Just the largest instance answers. Lower numbers fail like gaps, although the script's count
    // includes them.
    if (instance != largestInstance) return false;
    guid = "030000005e0400008e02000010010000";
    return true;
  }
  bool ControllerNames(int32_t instance, std::string& joystick, std::string& controller) override {
    if (instance != largestInstance) return false;
    joystick = "Pad";
    // The empty name is a successful answer: the script must get it as a second, empty string and
    // not as nil.
    controller = "";
    return true;
  }
  std::vector<TDisplayModeInfo> modes;
  int32_t largestInstance = -1;
};

// Runs scripts against a test world and a recording shell. The members' order matters: the world,
// the shell, the services, the hooks and then the interpreter are built before the constructor's
// body runs, and they go in reverse, so the Lua state closes while everything it was given still
// exists.
class SystemLibraryTest : public ::testing::Test {
 protected:
  // The type registrations go into the hooks before Start, and the system tables are opened on the
  // started state.
  SystemLibraryTest() {
    FillLuaTypeRegistrations(lua.Hooks());
    lua.Start();
    OpenSystemLibraries(lua.L());
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  TTestWorld world;
  TRecordingShell shell;
  // The lambda stores the address of the member shell, so shell has to be declared above this
  // scope.
  TServicesScope services{[this](TServices& s) {
    AddLuaHostServices(s);
    s.scriptShell = &shell;
  }};
  TProcessWideScope<TActionPartHooks> hooks;
  // Takes a pointer to the world's game, so it must not outlive world; being declared last, it is
  // destroyed first.
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
};

// Reads the properties first, then writes the pause flags, and last tries values and keys the
// table must refuse.
TEST_F(SystemLibraryTest, PropertiesReadInOrderAndPauseFlagsOnlyReachTheShell) {
  // table.concat raises on nil and booleans, hence the tostring calls. The build goes through as a
  // plain integer.
  EXPECT_EQ(Out("out = table.concat({tostring(system.version), tostring(system.build), math.type(system.build),"
                "tostring(system.pauseMainLoops), type(system.getCondition), type(system.__gc),"
                "tostring(system[1]), tostring(system.nothing)}, ' ')"),
            "5.1.4.2 1214 integer nil function function nil nil");
  // The table itself stays empty, so every read and write misses it and reaches the metatable. A
  // field stored in it would bypass that for later accesses.
  EXPECT_EQ(Out("out = getmetatable(system) == debug.getregistry()['Pellucine.TSystem'] and next(system) == nil"),
            "true");
  EXPECT_EQ(Out("out = system.lastFrameTime .. ' ' .. system.frameTime .. ' ' .. tostring(system.isVideoPlaying)"),
            "17 16 false");
  EXPECT_EQ(Out("local i = system.systemInfo() out = math.type(i.ram) .. ' ' .. tostring(i.ram > 0) .. ' ' .. "
                "i.os:sub(1, 5) .. ' ' .. tostring(i.cpuCores >= 1) .. ' ' .. math.type(i.pagefileFree)"),
            "integer true Linux true integer");

  // Gives the game a current object, so that its removal by pauseMainLoops below can be seen.
  world.gameObject.SetLink(fid::GameCurrentObject, world.door, false);
  EXPECT_EQ(Run("system.pauseMainLoops = true system.moviePauseAllowed = false system.pauseOnFocusLost = true "
                "system.pauseEngineUpdate = true"),
            "");
  // One entry for each assignment, in the script's order. The numbers are the values of
  // EScriptPauseFlag, so reordering that enum changes this list.
  EXPECT_EQ(shell.flags, (std::vector<std::string>{"2 on", "0 off", "1 on", "3 on"}));
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameCurrentObject).IsEmpty()) << "cleared before the flag";
  // Three times nil: the flags cannot be read back through the metatable, and rawget shows that
  // the write left no field behind.
  EXPECT_EQ(Out("out = tostring(system.pauseMainLoops) .. tostring(system.pauseEngineUpdate) .. "
                "tostring(rawget(system, 'pauseMainLoops'))"),
            "nilnilnil");

  // Wrong types and unknown keys are dropped; a non-object userdata raises
  // whatever the key.
  shell.flags.clear();
  // In Lua 1 and 'yes' count as true in a condition, but the flags take real booleans and do not
  // convert.
  EXPECT_EQ(Run("system.pauseEngineUpdate = 1 system.unknown = 5 system.pauseMainLoops = 'yes' system[3] = true"),
            "");
  EXPECT_TRUE(shell.flags.empty());
  EXPECT_EQ(Out("out = next(system) == nil"), "true");
  EXPECT_NE(Run("system.anything = io.stdout").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_NE(Run("system.cursor = io.stdout").find("'PellucineObject' expected"), std::string::npos);
}

// Here the game control's own shell is used instead of the recording one, and its effects are read
// from the states it writes.
TEST(SystemPauseFlags, TheGameControlsShellSetsTheProcessWideFlags) {
  TProcessWideScope<TEnginePause> pause;
  TProcessWideScope<TMainLoopState> loop;
  // The movie setting has no scope around it in this test, so its value is saved here and put back
  // by hand.
  const bool movie = MovieSettings().pauseAllowed;
  TScriptShellService& shell = GameControlScriptShell();
  shell.SetPauseFlag(EScriptPauseFlag::kPauseMainLoops, true);
  shell.SetPauseFlag(EScriptPauseFlag::kPauseEngineUpdate, true);
  shell.SetPauseFlag(EScriptPauseFlag::kPauseOnFocusLost, false);
  // Setting the opposite of the present value makes the change visible whatever the setting was
  // before.
  shell.SetPauseFlag(EScriptPauseFlag::kMoviePauseAllowed, !movie);
  EXPECT_TRUE(pause->mainLoops);
  EXPECT_TRUE(pause->engineUpdate);
  EXPECT_FALSE(loop->pauseOnFocusLost);
  EXPECT_EQ(MovieSettings().pauseAllowed, !movie);
  // The checks above are EXPECTs, which go on after a failure, so this restoring line is still
  // reached.
  MovieSettings().pauseAllowed = movie;
  loop->lastFrameMs = 12;
  loop->averageFrameMs = 11;
  EXPECT_EQ(shell.GetFrameTimes().last, 12);
  EXPECT_EQ(shell.GetFrameTimes().average, 11);
}

TEST(SystemFrameTimes, TheAverageCoversAWindowOfJustOverHalfASecond) {
  TMainLoopState state;
  // 25 frames of 20 ms make exactly 500 ms, which does not close the window yet; the average keeps
  // its initial 0.
  for (int i = 0; i < 25; ++i) RecordFrameTime(state, 20);
  EXPECT_EQ(state.averageFrameMs, 0u) << "500 ms are not past yet";
  // The 26th frame brings the window to 526 ms and closes it. 526 / 26 is 20.2, held as 20, and
  // the frame count starts again at 0.
  RecordFrameTime(state, 26);
  EXPECT_EQ(state.lastFrameMs, 26u);
  EXPECT_EQ(state.averageFrameMs, 20u);
  EXPECT_EQ(state.windowFrames, 0u);
}

TEST_F(SystemLibraryTest, DisplayModesKeepOneEntryPerSizeAndControllersCountByInstance) {
  // The scope below takes ownership; this plain pointer stays for changing the answers and must
  // not be deleted or used after the scope ends.
  TFakeDevices* devices = new TFakeDevices;
  TProcessWideScope<TSystemDevices> scope{std::unique_ptr<TSystemDevices>(devices)};
  // Six modes become three entries in the order of their first appearance: the repeated 1920x1200
  // and 1680x1050 are merged, and 1280x1024, the one with a 16-bit pixel format, is left out.
  devices->modes = {{1920, 1200, SDL_PIXELFORMAT_RGB888},   {1920, 1200, SDL_PIXELFORMAT_RGB888},
                    {1920, 1080, SDL_PIXELFORMAT_ARGB8888}, {1680, 1050, SDL_PIXELFORMAT_BGRA8888},
                    {1280, 1024, SDL_PIXELFORMAT_RGB565},   {1680, 1050, SDL_PIXELFORMAT_RGBX8888}};
  EXPECT_EQ(Out("local m = system.getDisplayModes() out = #m .. ':' .. table.concat(m, ',')"),
            "3:1920x1200,1920x1080,1680x1050");
  devices->modes.clear();
  // Without modes the script still gets a table; the length operator would raise on nil.
  EXPECT_EQ(Out("out = #system.getDisplayModes()"), "0");

  EXPECT_EQ(Out("out = system.controllerCount()"), "0");
  // select('#') counts the returned values, so 0 means nothing came back, where a returned nil
  // would count as 1.
  EXPECT_EQ(Out("out = select('#', system.controllerGuid(0))"), "0");
  devices->largestInstance = 3;
  // The count is the largest instance plus one: instance 3 gives 4, and the -1 above gave 0. A
  // script can thus loop over the instances from 0, but must expect some to give nothing.
  EXPECT_EQ(Out("out = system.controllerCount()"), "4");
  EXPECT_EQ(Out("out = system.controllerGuid(3)"), "030000005e0400008e02000010010000");
  EXPECT_EQ(Out("local a, b = system.controllerName(3) out = a .. '|' .. b"), "Pad|");
  EXPECT_NE(Run("system.controllerGuid('x')").find("number expected"), std::string::npos);
}

TEST_F(SystemLibraryTest, ReadFileGivesTheWholeFileAndSetPausedNamesWhatItCannotUse) {
  storage_test::TTempFolder folder;
  // The explicit length keeps the zero bytes; built from the literal alone, the string would end
  // after "P". The last byte, 255, is not valid text either.
  const std::string bytes("P\0E\0L\0\0\xff", 8);
  std::ofstream(folder / "bin.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(folder / "empty.dat").close();
  const std::string dir = folder.Path();
  EXPECT_EQ(Out("out = #system.readFile('" + dir + "/bin.dat')"), "8");
  // The scheme and the doubled slash must lead to the same file. Lua's "and" gives its last
  // operand when the comparison holds, so the output is byte 8, or "false" if the contents differ.
  EXPECT_EQ(Out("out = system.readFile('pelpath:" + dir + "//bin.dat') == system.readFile('" + dir +
                "/bin.dat') and system.readFile('" + dir + "/bin.dat'):byte(8)"),
            "255");
  // An empty file gives an empty string, while a missing file, below, gives no value at all.
  // Scripts can tell the two apart.
  EXPECT_EQ(Out("out = system.readFile('" + dir + "/empty.dat') == ''"), "true");
  {
    TLogCapture log(0);
    EXPECT_EQ(Out("out = select('#', system.readFile('" + dir + "/missing.dat'))"), "0");
  }

  PushObjectUserdata(lua.L(), world.street);
  lua_setglobal(lua.L(), "street");
  TLogCapture log(0);
  // Three outcomes are kept apart: a value of the wrong type and an object that cannot be paused
  // are logged and the script goes on, while a userdata that is no object raises an error.
  EXPECT_EQ(Run("system.setPaused('x', true)"), "");
  EXPECT_EQ(log.Count("setPaused: unknown type"), 1);
  EXPECT_EQ(Run("system.setPaused(street, true)"), "");
  EXPECT_EQ(log.Count("setPaused: can't use object"), 1);
  EXPECT_NE(Run("system.setPaused(io.stdout, true)").find("'PellucineObject' expected"), std::string::npos);
}

// The handler is a free function, so its count lives outside the test; runAction sets it to 0
// before every run.
int gPartsRun = 0;
void CountPart(TActionPartCall&) { ++gPartsRun; }

TEST_F(SystemLibraryTest, AnActionPartHookTakesOverItsCommandUntilItsNameIsEmptied) {
  constexpr int32_t kCommand = 12;
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TRunningActions> running;
  // The native handler sits under the same command number that the script's hook names, so each
  // part shows which of the two ran.
  commands->SetHandler(kCommand, CountPart);
  TPelObjRef action = world.Game().CreateObject(eActions, world.gameObject, fid::GameActions, false);
  for (int i = 0; i < 3; ++i) {
    TPelObjRef part = world.Game().CreateObject(eActionParts, action, fid::ActionActionParts, false);
    part.SetInt(fid::ActionPartCommand, kCommand, ENotifyMode::Never);
  }
  // Starts the action, executes its parts and returns how many reached the native handler.
  // Removing the finished actions at the end lets the second run begin without the first one still
  // listed.
  const auto runAction = [&] {
    gPartsRun = 0;
    StartAction(action);
    RunningActions().ExecuteRunningActions(16, false);
    RunningActions().RemoveFinishedActions();
    return gPartsRun;
  };
  // The hook is named by its global function. By returning true, f takes the part over, and the
  // native handler is not called for it.
  ASSERT_EQ(Run("taken = {} function f(part) taken[#taken + 1] = part.tableId return true end "
                "system.registerActionPartHook(12, 'f')"),
            "");
  EXPECT_EQ(runAction(), 0);
  // All three parts went to f, each as an object of the action parts table.
  EXPECT_EQ(Out("out = #taken .. ' ' .. taken[1]"), "3 " + std::to_string(eActionParts));

  // The empty name removes the hook: the three parts reach the native handler again, and the
  // script's list stays at 3.
  ASSERT_EQ(Run("system.registerActionPartHook(12, '')"), "");
  EXPECT_EQ(hooks->FindLuaHook(kCommand), nullptr);
  EXPECT_EQ(runAction(), 3);
  EXPECT_EQ(Out("out = #taken"), "3");
  EXPECT_NE(Run("system.registerActionPartHook(12, {})").find("string expected"), std::string::npos);
}

// A Steam client with every interface: fixed answers, and the handles it
// was given.
class TFakeSteam final : public TScriptSteamClient {
 public:
  bool HasControllerInterface() const override { return true; }
  bool HasAppsInterface() const override { return true; }
  bool HasUserInterface() const override { return true; }
  std::string GetCurrentGameLanguage() override { return "german"; }
  // Above 2^53, so a Lua float could not hold every digit; the script must see the number exactly.
  uint64_t GetSteamID() override { return 76561197960287930ull; }
  int32_t GetConnectedControllers(uint64_t* handles) override {
    // The largest 64-bit value does not fit Lua's signed integers, which is why handles travel as
    // text. The caller's array needs room for at least the two handles written here.
    handles[0] = 18446744073709551615ull;
    handles[1] = 7;
    return 2;
  }
  std::string GetStringForActionOrigin(int32_t origin) override { return "A" + std::to_string(origin); }
  std::string GetGlyphForActionOrigin(int32_t) override { return "glyph.png"; }
  // Fills the whole array, so the caller must provide kSteamMaxActionOrigins places.
  int32_t GetDigitalActionOrigins(uint64_t, uint64_t, uint64_t, int32_t* origins) override {
    for (int i = 0; i < kSteamMaxActionOrigins; ++i) origins[i] = i + 1;
    return kSteamMaxActionOrigins;
  }
  int32_t GetAnalogActionOrigins(uint64_t, uint64_t, uint64_t, int32_t*) override { return 0; }
  // Notes the handle as it arrived after the conversion from text and returns it, so a script can
  // compare the whole round trip.
  uint64_t GetCurrentActionSet(uint64_t controller) override {
    seen.push_back(controller);
    return controller;
  }
  uint64_t GetDigitalActionHandle(const std::string&) override { return 5; }
  uint64_t GetAnalogActionHandle(const std::string&) override { return 6; }
  uint64_t GetActionSetHandle(const std::string&) override { return 9; }
  void ActivateActionSet(uint64_t controller, uint64_t set) override {
    seen.push_back(controller);
    seen.push_back(set);
  }
  int32_t GetGamepadIndexForController(uint64_t) override { return 0; }
  uint64_t GetControllerForGamepadIndex(int32_t) override { return 42; }
  TSteamAnalogActionData GetAnalogActionData(uint64_t, uint64_t) override { return {3, 0.5f, -0.25f, true}; }
  TSteamDigitalActionData GetDigitalActionData(uint64_t, uint64_t) override { return {true, false}; }
  // The four nines belong to a part the script does not receive; they would stand out if they
  // slipped into its six values.
  TSteamMotionData GetMotionData(uint64_t) override { return {{9, 9, 9, 9}, {1, 2, 3}, {4, 5, 6}}; }
  bool ShowBindingPanel(uint64_t) override { return true; }
  std::vector<uint64_t> seen;
};

class TFakeGalaxy final : public TScriptGalaxyClient {
 public:
  bool HasAppsInterface() const override { return true; }
  std::string GetCurrentGameLanguage() override { return "french"; }
};

TEST_F(SystemLibraryTest, StoreTablesAnswerNilWithoutAClientAndPassHandlesAsText) {
  // Calls all 17 functions without arguments and adds up their return counts. A sum of 0 shows
  // that, lacking a client, they return nothing and do not complain about missing arguments
  // either.
  const std::string everyCall =
      "local n = 0 for _, f in ipairs({'getCurrentGameLanguage', 'getControllers', 'getStringForActionOrigin',"
      "'getGlyphForActionOrigin', 'getDigitalActionOrigins', 'getAnalogActionOrigins', 'getCurrentActionSet',"
      "'getDigitalActionHandle', 'getAnalogActionHandle', 'getActionSetHandle', 'activateActionSet',"
      "'getGamepadIndexForController', 'getControllerForGamepadIndex', 'getAnalogActionData',"
      "'getDigitalActionData', 'getMotionData', 'showBindingPanel'}) do "
      "assert(type(steam[f]) == 'function', f) n = n + select('#', steam[f]()) end "
      "out = n .. ' ' .. tostring(steam.userID) .. ' ' .. select('#', galaxy.getCurrentGameLanguage())";
  EXPECT_EQ(Out(everyCall), "0 nil 0");

  TFakeSteam steam;
  TFakeGalaxy galaxy;
  // The clients are set after the tables were opened, so the library has to ask the shell at each
  // access and cannot keep an earlier null.
  shell.steam = &steam;
  shell.galaxy = &galaxy;
  EXPECT_EQ(Out("out = steam.userID .. ' ' .. steam.getCurrentGameLanguage() .. ' ' .. "
                "galaxy.getCurrentGameLanguage()"),
            "76561197960287930 german french");
  EXPECT_EQ(Out("local c = steam.getControllers() out = #c .. ' ' .. c[1] .. ' ' .. math.type(tonumber(c[2]))"),
            "2 18446744073709551615 integer");
  // Sends handles through every path of the conversion: a full-range one, one given by the client,
  // a negative number, text with a letter, empty text, a value one past the range and one with a
  // leading space.
  EXPECT_EQ(Run("local c = steam.getControllers() assert(steam.getCurrentActionSet(c[1]) == c[1])"
                "steam.getCurrentActionSet(steam.getControllerForGamepadIndex(0))"
                "steam.getCurrentActionSet(-5) steam.getCurrentActionSet('12a') steam.getCurrentActionSet('')"
                "steam.activateActionSet('18446744073709551616', ' 1')"),
            "");
  // The first two arrive unchanged. -5, '12a' and '' become 0, and activateActionSet adds two more
  // zeros: 2^64 wraps to 0, and the space spoils ' 1'.
  EXPECT_EQ(steam.seen, (std::vector<uint64_t>{18446744073709551615ull, 42, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Out("out = select('#', steam.getMotionData('0')) .. ':' .. table.concat({steam.getMotionData('0')}, ',')"),
            "6:1.0,2.0,3.0,4.0,5.0,6.0");
  // The client's structure starts with the mode, 3, but the script gets x, y, the active state and
  // then the mode.
  EXPECT_EQ(Out("local x, y, a, m = steam.getAnalogActionData('1', '2') out = x .. ' ' .. y .. ' ' .. "
                "tostring(a) .. ' ' .. m .. ' ' .. select('#', steam.getAnalogActionData('0', '0'))"),
            "0.5 -0.25 true 3 4");
  // The 8 is the number of origins in the full array, followed directly by the text for origin 4.
  EXPECT_EQ(Out("out = #steam.getDigitalActionOrigins('1', '2', '3') .. steam.getStringForActionOrigin(4)"), "8A4");
  EXPECT_NE(Run("steam.getActionSetHandle({})").find("string expected"), std::string::npos);

  // steam drops writes; galaxy keeps them as plain fields.
  EXPECT_EQ(Out("steam.x = 1 galaxy.x = 1 out = tostring(rawget(steam, 'x')) .. ' ' .. tostring(next(steam)) .. "
                "' ' .. rawget(galaxy, 'x')"),
            "nil nil 1");
}

// Handle text is read modulo 2^64, and a single character other than a digit makes the whole text
// 0.
TEST(StoreHandleText, DecimalDigitsOnlyAndWrapping) {
  EXPECT_EQ(ParseHandleText("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(ParseHandleText("18446744073709551616"), 0u);  // wraps to 0
  EXPECT_EQ(ParseHandleText("18446744073709551617"), 1u);
  EXPECT_EQ(ParseHandleText(""), 0u);
  EXPECT_EQ(ParseHandleText("0x10"), 0u);
  EXPECT_EQ(ParseHandleText("-1"), 0u);
  // 0 and not 1: the digits before the bad character do not count.
  EXPECT_EQ(ParseHandleText("1.5"), 0u);
  EXPECT_EQ(ParseHandleText("007"), 7u);
}

TEST(SystemInfo, CpuInfoOfTheFirstProcessorAndLinuxFacts) {
  std::optional<std::string> model;
  std::optional<int64_t> mhz;
  // The first processor's values must win over the second's. The name loses the spaces around it
  // but keeps those inside, and the frequency is cut, not rounded: 2999.998 gives 2999.
  ParseCpuInfo("processor\t: 0\nvendor_id\t: X\nmodel name\t:  Test CPU @ 3.0GHz \ncpu MHz\t\t: 2999.998\n\n"
               "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 1.0\n",
               model, mhz);
  EXPECT_EQ(model, "Test CPU @ 3.0GHz");
  EXPECT_EQ(mhz, 2999);
  // Both are emptied so that values left from the first text cannot pass for results of the
  // second.
  model.reset();
  mhz.reset();
  // A text with neither a model name nor a frequency leaves both without a value, which is not an
  // error.
  ParseCpuInfo("processor\t: 0\nFeatures\t: fp asimd\n", model, mhz);
  EXPECT_FALSE(model.has_value());
  EXPECT_FALSE(mhz.has_value());

  // Asks the machine the test runs on, so only bounds that hold on any Linux machine can be
  // checked.
  const TMachineInfo info = TSystemDevices().MachineInfo();
  EXPECT_GT(info.ramTotal, 0);
  EXPECT_GE(info.ramTotal, info.ramFree);
  EXPECT_EQ(info.os.rfind("Linux", 0), 0u) << info.os;
  EXPECT_GE(info.cpuCores, 1);
}

}  // namespace
