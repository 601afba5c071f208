// The game-client commands over the store-client wrappers, with the
// stand-in client libraries of tests/game/fakestore: no library, Steam
// alone (its library copied into a folder of its own), both.
#include "commands/cmds/GameClientCommands.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/TextConvert.h"
#include "game/StoreClientAbi.h"
#include "game/StoreClients.h"
#include "game/services/ScriptShellService.h"
#include "lua/LuaHostServices.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

// Holds both libsteam_api.so and libGalaxy.so; the Steam-alone test copies the first out of it.
const std::string kFullDir = std::string(PEL_FAKE_STORE_DIR) + "/full";

// A function of a fake library's own test interface.
template <typename Function>
Function FakeCall(const std::string& library, const char* name) {
  // dlopen knows a library it already has by its file, so a path the store client has loaded too
  // yields the same copy with the same state. That is how a test can reset the fake or read its
  // log from outside. The handle stays open, so this state lasts from one test to the next and has
  // to be reset.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The callers call the result at once, so the library must load and must export the name.
  return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// The text is copied into a std::string, so later calls to the library do not change a result
// already taken.
std::string FakeCalls(const std::string& library, const char* function) {
  return FakeCall<const char* (*)()>(library, function)();
}

class TStoreShell final : public TScriptShellService {
 public:
  // Null until UseClients has run, which is the case of a player without any store clients.
  TGameClientSDK* GetGameClients() override { return clients.get(); }
  std::unique_ptr<TGameClientSDK> clients;
};

class GameClientCommandsTest : public ::testing::Test {
 protected:
  void UseClients(const std::string& dir) { shell.clients = std::make_unique<TGameClientSDK>(FromUtf8(dir)); }
  // tostring turns booleans and numbers into text and also shows a number's kind: an integer reads
  // "5", a float "5.0".
  std::string Out(const std::string& expression) { return scripts.Out("out = tostring(" + expression + ")"); }

  // The order of the members matters: services hands out the address of shell, and scripts works
  // on the game of world. They are destroyed in reverse, so what is used outlives its user.
  TStoreShell shell;
  TServicesScope services{[this](TServices& s) {
    s.scriptShell = &shell;
    AddLuaHostServices(s);
  }};
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(GameClientCommandsTest, WithoutAStoreLibraryEveryCommandAnswersItsNeutralValue) {
  TTestTempDir empty;
  // The first round has no TGameClientSDK at all, the second has one over a folder without
  // libraries. The scripts must not see a difference.
  for (bool withClients : {false, true}) {
    if (withClients) UseClients(empty.Path());
    EXPECT_EQ(Out("initGameClient('id', 'secret')"), "false");
    EXPECT_EQ(Out("getGameClientAchievement('WIN')"), "false");
    EXPECT_EQ(Out("setGameClientAchievement('WIN')"), "false");
    EXPECT_EQ(Out("setGameClientAchievement('WIN', {flags=1, clear=true})"), "false");
    EXPECT_EQ(Out("setGameClientStat('s', 3)"), "false");
    EXPECT_EQ(Out("resetGameClientStats()"), "false");
    // math.type tells the integer 0 from a float zero, which would read "float0.0".
    EXPECT_EQ(scripts.Out("out = math.type(getGameClientStat('s')) .. getGameClientStat('s')"), "integer0");
  }
}

TEST_F(GameClientCommandsTest, SteamAloneAnswersForItself) {
  TTestTempDir steamOnly;
  const std::string library = steamOnly / "libsteam_api.so";
  // A copy is a file of its own, so it loads as a separate library whose state is apart from the
  // one in the full folder. No libGalaxy.so lies beside it, which leaves Galaxy inactive.
  std::filesystem::copy_file(kFullDir + "/libsteam_api.so", library);
  // Comes before UseClients, so that the reset cannot undo anything the client does while it
  // starts.
  FakeCall<void (*)()>(library, "FakeSteam_Reset")();
  UseClients(steamOnly.Path());
  ASSERT_TRUE(shell.clients->GetSteam()->IsActive());
  ASSERT_FALSE(shell.clients->GetGalaxy()->IsActive());
  // With an active client an unknown statistic is -1; without any client the answer is 0.
  EXPECT_EQ(Out("getGameClientStat('unknown')"), "-1");
  EXPECT_EQ(Out("setGameClientStat('looks', 5)"), "true");
  EXPECT_EQ(Out("getGameClientStat('looks')"), "5");
  EXPECT_EQ(Out("setGameClientAchievement('WIN')"), "true");
  EXPECT_EQ(Out("getGameClientAchievement('WIN')"), "true");
  // The key clr clears just as clear does in the test with both clients: the call succeeds and the
  // achievement reads false afterwards.
  EXPECT_EQ(Out("setGameClientAchievement('WIN', {flags=1, clr=true})"), "true");
  EXPECT_EQ(Out("getGameClientAchievement('WIN')"), "false");
  EXPECT_EQ(Out("initGameClient('id', 'secret')"), "false");  // Galaxy's only
  EXPECT_EQ(Out("resetGameClientStats()"), "true");
  EXPECT_EQ(Out("resetGameClientStats(true)"), "true");
  const std::string calls = FakeCalls(library, "FakeSteam_Calls");
  // The argument true becomes the 1 of the second reset. The three calls are looked for as one
  // piece of text, so nothing may come between them and StoreStats has to follow the first reset.
  EXPECT_NE(calls.find("ResetAllStats(0) StoreStats ResetAllStats(1)"), std::string::npos) << calls;
}

TEST_F(GameClientCommandsTest, WithBothClientsBothAreAskedAndGalaxyAnswers) {
  const std::string steamLibrary = kFullDir + "/libsteam_api.so";
  const std::string galaxyLibrary = kFullDir + "/libGalaxy.so";
  FakeCall<void (*)()>(steamLibrary, "FakeSteam_Reset")();
  FakeCall<void (*)()>(galaxyLibrary, "FakeGalaxy_Reset")();
  UseClients(kFullDir);
  ASSERT_TRUE(shell.clients->GetSteam()->IsActive());
  ASSERT_TRUE(shell.clients->GetGalaxy()->IsActive());
  EXPECT_EQ(Out("getProperty('steam_initialized')"), "true");
  EXPECT_EQ(Out("getProperty('galaxy_initialized')"), "false");  // not signed in yet
  EXPECT_EQ(Out("initGameClient('client-id', 'secret')"), "true");
  EXPECT_EQ(Out("initGameClient('client-id', 'secret')"), "false");  // once only
  EXPECT_EQ(Out("getProperty('galaxy_initialized')"), "true");
  EXPECT_EQ(Out("getProperty('galaxy_ready')"), "false");
  // Galaxy has not retrieved its statistics yet: its false wins.
  EXPECT_EQ(Out("setGameClientAchievement('WIN')"), "false");
  // The false of Galaxy does not keep the call from Steam: both clients are asked, whatever the
  // answer is.
  EXPECT_NE(FakeCalls(steamLibrary, "FakeSteam_Calls").find("SetAchievement(WIN)"), std::string::npos);
  // Plays the event that the statistics have arrived. Until then galaxy_ready is false and setting
  // an achievement fails, although the sign-in has succeeded.
  ASSERT_TRUE(FakeCall<bool (*)(int32_t, int32_t, int32_t)>(galaxyLibrary, "FakeGalaxy_Notify")(
      galaxyabi::kStatsAndAchievementsRetrieve, 0, 0));
  EXPECT_EQ(Out("getProperty('galaxy_ready')"), "true");
  EXPECT_EQ(Out("setGameClientAchievement('WIN', {flags=1, clear=true})"), "true");
  EXPECT_NE(FakeCalls(steamLibrary, "FakeSteam_Calls").find("ClearAchievement(WIN)"), std::string::npos);
  EXPECT_NE(FakeCalls(galaxyLibrary, "FakeGalaxy_Calls").find("ClearAchievement(WIN)"), std::string::npos);
  EXPECT_EQ(Out("setGameClientStat('looks', 7)"), "true");
  EXPECT_EQ(Out("getGameClientStat('looks')"), "7");
  EXPECT_EQ(Out("resetGameClientStats()"), "true");
  // After the reset the known statistic reads 0, not the -1 that Steam alone gives for an unknown
  // one.
  EXPECT_EQ(Out("getGameClientStat('looks')"), "0");
  const std::string galaxyCalls = FakeCalls(galaxyLibrary, "FakeGalaxy_Calls");
  EXPECT_NE(galaxyCalls.find("Init(client-id,secret)"), std::string::npos) << galaxyCalls;
}

}  // namespace
