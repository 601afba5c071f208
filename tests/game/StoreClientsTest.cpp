// The store-client wrappers over the fake client libraries the tests build
// (tests/game/fakestore): loading from the directory they are given, the
// log lines of every failing step, the calls into the library in their order,
// achievements and statistics, the cloud delete and web pages, the Galaxy
// error check and listeners, and the holder asking both stores.
#include "game/StoreClients.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/StoreClientAbi.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Runs TSteamSDK, TGalaxySDK and their holder TGameClientSDK on shared libraries that record each
// call in a string and give answers the test can set. A test first creates the fake object, which
// resets that library, then sets any answer that start-up depends on, and only then constructs the
// wrapper, because the wrapper loads and starts its client in the constructor. Afterwards it
// compares the wrapper's answers, the recorded calls and the captured log. The recorded state
// lives in the loaded library, not in the fake object, so this order matters.
const std::string kFullDir = std::string(PEL_FAKE_STORE_DIR) + "/full";
const std::string kNoShutdownDir = std::string(PEL_FAKE_STORE_DIR) + "/noshutdown";

// A call of a fake library's own test interface.
template <typename Function>
Function FakeCall(const std::string& library, const char* name) {
  // Opening a library that is already loaded gives the same instance, so these calls reach the
  // state the wrapper works on. The handle is never closed, which keeps the library loaded and its
  // record readable after the wrapper has gone.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlsym returns an untyped address, so the Function named by the caller has to match the
  // library's signature; the compiler cannot check it.
  return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// The constructor resets state shared by the whole process. Creating a second object for the same
// directory therefore wipes the record and settings of the first.
class TFakeSteam {
 public:
  explicit TFakeSteam(const std::string& dir) : library(dir + "/libsteam_api.so") {
    FakeCall<void (*)()>(library, "FakeSteam_Reset")();
  }
  template <typename... Args>
  void Set(const char* name, Args... args) {
    // The signature is built from the argument types as passed, which is why callers write
    // int32_t{4} where the width counts. A string literal arrives as const char*.
    FakeCall<void (*)(Args...)>(library, name)(args...);
  }
  std::string Calls() const { return FakeCall<const char* (*)()>(library, "FakeSteam_Calls")(); }
  std::string library;
};

class TFakeGalaxy {
 public:
  // The library path is set by its member initialiser before this body runs, so the reset can
  // already use it.
  TFakeGalaxy() { FakeCall<void (*)()>(library, "FakeGalaxy_Reset")(); }
  template <typename... Args>
  void Set(const char* name, Args... args) {
    FakeCall<void (*)(Args...)>(library, name)(args...);
  }
  // Raises an event of the given type from inside the library. For the statistics event the
  // wrapper takes a what of 0 as retrieved and 1 as not retrieved; the overlay event carries its
  // state in value.
  bool Notify(int32_t type, int32_t what, int32_t value) {
    return FakeCall<bool (*)(int32_t, int32_t, int32_t)>(library, "FakeGalaxy_Notify")(type, what, value);
  }
  std::string Calls() const { return FakeCall<const char* (*)()>(library, "FakeGalaxy_Calls")(); }
  std::string library = kFullDir + "/libGalaxy.so";
};

std::u16string Dir(const std::string& dir) { return FromUtf8(dir); }

TEST(StoreClientsTest, WithoutLibrariesBothStayInactiveAndSilent) {
  TLogCapture log(3);
  {
    // The inner scope destroys the holder before the log is checked, so the silence expected
    // covers destruction too.
    TGameClientSDK sdk(Dir(testing::TempDir()));
    EXPECT_FALSE(sdk.GetSteam()->IsActive());
    EXPECT_FALSE(sdk.GetGalaxy()->IsActive());
    EXPECT_FALSE(sdk.GetSteam()->SetAchievement(u"WIN"));
    // -1 is the answer for a statistic that cannot be read, so scripts cannot tell it from a
    // stored -1.
    EXPECT_EQ(sdk.GetSteam()->GetStat(u"score"), -1);
    EXPECT_FALSE(sdk.GetSteam()->ShowWebPage(u"https://example.org"));
    sdk.GetSteam()->DeleteCloudFile(u"savegame01.dat");
    EXPECT_FALSE(sdk.GetGalaxy()->Init(u"id", u"secret"));
    EXPECT_FALSE(sdk.GetGalaxy()->IsReady(false));
    EXPECT_FALSE(sdk.GetGalaxy()->ShowWebPage(u"https://example.org"));
    EXPECT_FALSE(sdk.SetAchievement(u"WIN", false));
    EXPECT_EQ(sdk.GetStat(u"score"), -1);
    sdk.GetGalaxy()->ProcessData();
  }
  EXPECT_EQ(log.Text(), "");
}

TEST(StoreClientsTest, SteamInitialisesInItsOrder) {
  TFakeSteam fake(kFullDir);
  TLogCapture log(2);
  {
    TSteamSDK steam(Dir(kFullDir));
    EXPECT_TRUE(steam.IsActive());
    EXPECT_TRUE(log.Contains("Loaded steam library.")) << log.Text();
    EXPECT_FALSE(log.Contains("not found")) << log.Text();
    // The whole record is compared, so an extra, lost or swapped call fails the test. Each
    // interface is asked for with the same two handles and its own version string, and the
    // statistics request comes last.
    EXPECT_EQ(fake.Calls(),
              "InitSafe ISteamUserStats(2,1,STEAMUSERSTATS_INTERFACE_VERSION011) "
              "ISteamRemoteStorage(2,1,STEAMREMOTESTORAGE_INTERFACE_VERSION014) ISteamFriends(2,1,SteamFriends015) "
              "ISteamUser(2,1,SteamUser019) ISteamController(2,1,SteamController005) ControllerInit RunFrame "
              "RunCallbacks ISteamApps(2,1,STEAMAPPS_INTERFACE_VERSION008) RequestCurrentStats ");
    EXPECT_NE(steam.GetControllerInterface(), nullptr);
    EXPECT_NE(steam.GetAppsInterface(), nullptr);
  }
  // Shutdown is missing from the record compared inside the scope and appears only here, so it
  // comes from the destructor.
  EXPECT_NE(fake.Calls().find("RequestCurrentStats Shutdown"), std::string::npos) << fake.Calls();
}

TEST(StoreClientsTest, SteamAchievementsStatsAndPages) {
  TFakeSteam fake(kFullDir);
  TLogCapture log(1);
  TSteamSDK steam(Dir(kFullDir));
  ASSERT_TRUE(steam.IsActive());
  EXPECT_FALSE(steam.GetAchievement(u"WIN"));
  EXPECT_TRUE(steam.SetAchievement(u"WIN"));
  EXPECT_TRUE(steam.GetAchievement(u"WIN"));
  EXPECT_TRUE(steam.ClearAchievement(u"WIN"));
  EXPECT_FALSE(steam.GetAchievement(u"WIN"));
  EXPECT_EQ(steam.GetStat(u"score"), -1);
  EXPECT_TRUE(steam.SetStat(u"score", 42));
  EXPECT_EQ(steam.GetStat(u"score"), 42);
  EXPECT_TRUE(steam.ResetStats(true));
  // After a reset the statistic is unknown again and gives -1, not 0; the Galaxy wrapper gives 0
  // at the same point.
  EXPECT_EQ(steam.GetStat(u"score"), -1);
  // Setting and clearing an achievement each end with StoreStats, and from here on that call
  // fails. The wrapper then returns false although the achievement itself was set.
  fake.Set("FakeSteam_SetStoreResult", false);
  EXPECT_FALSE(steam.SetAchievement(u"WIN"));  // the store's answer
  EXPECT_TRUE(steam.ShowWebPage(u"https://example.org/\u00e9"));
  steam.RunCallbacks();
  // The cloud path is rewritten before the delete: a run of slashes becomes one backslash, so
  // "Savegames//savegame01.dat" reaches the library as "Savegames\savegame01.dat".
  steam.DeleteCloudFile(u"Savegames//savegame01.dat");
  fake.Set("FakeSteam_SetDeleteResult", false);
  steam.DeleteCloudFile(u"Savegames/bookmark02.dat");
  const std::string calls = fake.Calls();
  EXPECT_NE(calls.find("SetAchievement(WIN) StoreStats ClearAchievement(WIN) StoreStats"), std::string::npos) << calls;
  EXPECT_NE(calls.find("ResetAllStats(1) StoreStats"), std::string::npos) << calls;
  EXPECT_NE(calls.find("WebPage(https://example.org/\xc3\xa9,0) RunFrame FileDelete(Savegames\\savegame01.dat) "
                       "FileDelete(Savegames\\bookmark02.dat)"),
            std::string::npos)
      << calls;
  // Two files were deleted but only the second delete was refused, so one line is expected; a
  // success logs nothing at this level.
  EXPECT_EQ(log.Count("Delete savegame from steam cloud failed"), 1) << log.Text();
}

// Covers three situations for the calls scripts make: the library answers, it lacks the entry
// point, or no library was loaded. The last two give zero, an empty string or false.
TEST(StoreClientsTest, TheScriptsCallsReachTheClientsOrAnswerNothing) {
  TFakeSteam fake(kFullDir);
  TFakeGalaxy galaxyFake;
  TLogCapture log(1);
  TSteamSDK steam(Dir(kFullDir));
  ASSERT_TRUE(steam.HasControllerInterface() && steam.HasAppsInterface() && steam.HasUserInterface());
  uint64_t handles[kSteamMaxControllers] = {};
  // The count never exceeds the array passed in, so a caller may walk the handles up to the
  // returned number.
  EXPECT_EQ(steam.GetConnectedControllers(handles), kSteamMaxControllers) << "kept inside the room";
  // The answer is one more than the handle passed, which shows that the argument reached the
  // library.
  EXPECT_EQ(steam.GetCurrentActionSet(7), 8u);
  const TSteamMotionData motion = steam.GetMotionData(1);
  EXPECT_EQ(motion.acceleration[0], 4.0f);
  EXPECT_EQ(motion.velocity[2], 9.0f);
  EXPECT_EQ(steam.GetCurrentGameLanguage(), "german");
  EXPECT_EQ(steam.GetSteamID(), 76561197960287930ull);
  // Calls the library lacks answer zeros.
  EXPECT_EQ(steam.GetActionSetHandle("menu"), 0u);
  EXPECT_EQ(steam.GetStringForActionOrigin(3), "");
  EXPECT_FALSE(steam.ShowBindingPanel(1));
  EXPECT_TRUE(log.Take().empty()) << "optional entry points are looked up silently";

  TGalaxySDK galaxy(Dir(kFullDir));
  EXPECT_TRUE(galaxy.HasAppsInterface());
  EXPECT_EQ(galaxy.GetCurrentGameLanguage(), "french");
  TSteamSDK none(Dir("/nonexistent"));
  EXPECT_FALSE(none.HasControllerInterface() || none.HasAppsInterface() || none.HasUserInterface());
  EXPECT_EQ(none.GetConnectedControllers(handles), 0);
  EXPECT_EQ(none.GetSteamID(), 0u);
}

// Each step that fails leaves the wrapper inactive with its own line; a user
// who is not logged on only loses the statistics request.
TEST(StoreClientsTest, SteamInitialisationFailures) {
  // One start-up step made to fail, the log line it should leave and whether the wrapper is still
  // usable afterwards.
  struct TCase {
    const char* name;
    const char* line;  // null: no line of its own
    bool active;
  };
  const TCase cases[] = {
      {"init", "Failed to initialize Steam API.", false},
      {"client", "Steam client not active.", false},
      {"pipe", "Steam: No connection possible", false},
      {"interface", nullptr, false},
      {"logon", "Steam: RequestCurrentStats failed", true},
  };
  for (const TCase& c : cases) {
    // Created anew for each case: the reset removes the fault set by the case before, which would
    // otherwise stop start-up too early.
    TFakeSteam fake(kFullDir);
    const std::string name = c.name;
    if (name == "init") fake.Set("FakeSteam_SetInit", false);
    if (name == "client") fake.Set("FakeSteam_SetClientPresent", false);
    // A handle of -1 counts as no connection even though the other one is valid.
    if (name == "pipe") fake.Set("FakeSteam_SetHandles", int32_t{-1}, int32_t{2});
    if (name == "interface") fake.Set("FakeSteam_SetMissingInterface", "SteamFriends015");
    if (name == "logon") fake.Set("FakeSteam_SetLoggedOn", false);
    TLogCapture log(2);
    TSteamSDK steam(Dir(kFullDir));
    EXPECT_EQ(steam.IsActive(), c.active) << c.name;
    if (c.line) {
      EXPECT_EQ(log.Count(c.line), 1) << c.name << "\n" << log.Text();
    }
    if (!c.active) {
      EXPECT_FALSE(steam.ShowWebPage(u"https://example.org")) << c.name;
      EXPECT_FALSE(steam.GetAchievement(u"WIN")) << c.name;
    }
  }
}

TEST(StoreClientsTest, ASteamLibraryWithoutShutdownIsNamedAndLeftInactive) {
  TFakeSteam fake(kNoShutdownDir);
  TLogCapture log(2);
  {
    TSteamSDK steam(Dir(kNoShutdownDir));
    EXPECT_FALSE(steam.IsActive());
  }
  // The line names the missing function and the full path of the library. Init is found but never
  // called, as the empty record shows, so entry points are checked before the client is started.
  EXPECT_EQ(log.Count("SteamAPI_Shutdown not found in: " + kNoShutdownDir + "/libsteam_api.so"), 1) << log.Text();
  EXPECT_FALSE(log.Contains("SteamAPI_Init not found")) << log.Text();
  EXPECT_EQ(fake.Calls(), "");  // never initialised
}

TEST(StoreClientsTest, GalaxySignsInAndReportsItsStatistics) {
  TFakeGalaxy fake;
  TLogCapture log(2);
  {
    TGalaxySDK galaxy(Dir(kFullDir));
    ASSERT_TRUE(galaxy.IsActive());
    EXPECT_TRUE(log.Contains("Loaded galaxy library.")) << log.Text();
    // Ready does not mean signed in: before Init the wrapper already answers true here, yet the
    // next line shows that an achievement cannot be set.
    EXPECT_TRUE(galaxy.IsReady(true));  // nothing asked for yet
    EXPECT_FALSE(galaxy.SetAchievement(u"WIN"));
    ASSERT_TRUE(galaxy.Init(u"client-id", u"s\u00e9cret"));
    EXPECT_FALSE(galaxy.Init(u"client-id", u"secret"));  // once only
    EXPECT_TRUE(galaxy.IsReady(false));
    // With true the call also waits for the statistics that Init has requested. It turns false
    // after Init and true again only when the retrieve event arrives.
    EXPECT_FALSE(galaxy.IsReady(true));
    EXPECT_FALSE(galaxy.SetAchievement(u"WIN"));  // not retrieved yet
    EXPECT_EQ(galaxy.GetStat(u"score"), -1);

    ASSERT_TRUE(fake.Notify(galaxyabi::kStatsAndAchievementsRetrieve, 0, 0));
    EXPECT_TRUE(log.Contains("Galaxy client: Achievements and Stats retrieved"));
    EXPECT_TRUE(galaxy.IsReady(true));
    EXPECT_TRUE(galaxy.SetAchievement(u"WIN"));
    EXPECT_TRUE(galaxy.GetAchievement(u"WIN"));
    EXPECT_TRUE(galaxy.ClearAchievement(u"WIN"));
    EXPECT_FALSE(galaxy.GetAchievement(u"WIN"));
    EXPECT_TRUE(galaxy.SetStat(u"score", 7));
    EXPECT_EQ(galaxy.GetStat(u"score"), 7);
    EXPECT_TRUE(galaxy.ResetStats());
    EXPECT_EQ(galaxy.GetStat(u"score"), 0);

    // No page opens before the overlay is up. The state 4 is then both announced by an event and
    // set as the library's own answer before the second try.
    EXPECT_FALSE(galaxy.ShowWebPage(u"https://example.org"));
    ASSERT_TRUE(fake.Notify(galaxyabi::kOverlayInitializationStateChange, 0, 4));
    EXPECT_TRUE(log.Contains("GalaxyOverlay state: 4"));
    fake.Set("FakeGalaxy_SetOverlayState", int32_t{4});
    EXPECT_TRUE(galaxy.ShowWebPage(u"https://example.org"));
    galaxy.ProcessData();

    // Readiness can be lost again: a later event reporting failure withdraws what the first one
    // granted.
    ASSERT_TRUE(fake.Notify(galaxyabi::kStatsAndAchievementsRetrieve, 1, 0));
    EXPECT_TRUE(log.Contains("Galaxy client: Achievements and Stats not retrieved"));
    EXPECT_FALSE(galaxy.IsReady(true));
  }
  const std::string calls = fake.Calls();
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the "c"
  // of "cret" would become part of \xa9.
  EXPECT_NE(calls.find("Init(client-id,s\xc3\xa9" "cret) Register(12) Register(41) RequestStats "), std::string::npos)
      << calls;
  EXPECT_NE(calls.find("SetAchievement(WIN) Store ClearAchievement(WIN) Store "), std::string::npos) << calls;
  // The destructor takes the listener off before it shuts the client down, so the library is not
  // left with a pointer to a dead object.
  EXPECT_NE(calls.find("WebPage(https://example.org) ProcessData Unregister(12) Shutdown "), std::string::npos)
      << calls;
}

TEST(StoreClientsTest, AGalaxyErrorIsLoggedOncePerMessage) {
  TFakeGalaxy fake;
  TLogCapture log(0);
  TGalaxySDK galaxy(Dir(kFullDir));
  ASSERT_TRUE(galaxy.IsActive());
  EXPECT_FALSE(galaxy.CheckError());
  fake.Set("FakeGalaxy_SetError", "InvalidStateError", "not signed in");
  EXPECT_TRUE(galaxy.CheckError());
  // False here means nothing new, not that the error has passed. ProcessData meets the same error
  // below without adding a second log line.
  EXPECT_FALSE(galaxy.CheckError());  // the same message again
  galaxy.ProcessData();
  EXPECT_EQ(log.Count("Galaxy client: (InvalidStateError) not signed in"), 1) << log.Text();
  // The error name is unchanged and only the message differs, so it is the message that decides
  // whether an error counts as new.
  fake.Set("FakeGalaxy_SetError", "InvalidStateError", "another");
  EXPECT_TRUE(galaxy.CheckError());
}

TEST(StoreClientsTest, AGalaxySignInThatRaisesAnErrorFails) {
  TFakeGalaxy fake;
  fake.Set("FakeGalaxy_SetError", "UnauthorizedAccessError", "bad credentials");
  TLogCapture log(0);
  TGalaxySDK galaxy(Dir(kFullDir));
  EXPECT_FALSE(galaxy.Init(u"id", u"wrong"));
  EXPECT_TRUE(log.Contains("Galaxy client: (UnauthorizedAccessError) bad credentials")) << log.Text();
  // Init gives up on the error before it registers listeners, so a failed sign-in leaves none
  // behind.
  EXPECT_EQ(fake.Calls().find("Register"), std::string::npos);
}

TEST(StoreClientsTest, AGalaxyLibraryWithoutAnInstanceIsInactive) {
  TFakeGalaxy fake;
  fake.Set("FakeGalaxy_SetInstancePresent", false);
  TLogCapture log(2);
  TGalaxySDK galaxy(Dir(kFullDir));
  EXPECT_FALSE(galaxy.IsActive());
  EXPECT_TRUE(log.Contains("Galaxy client not active.")) << log.Text();
  // An active wrapper that has not been initialised answers true to this question; one without an
  // instance answers false.
  EXPECT_FALSE(galaxy.IsReady(true));
}

// The scripts' clear flag clears on both stores; the later store's answer
// is the result.
TEST(StoreClientsTest, TheHolderAsksBothStores) {
  TFakeSteam steamFake(kFullDir);
  TFakeGalaxy galaxyFake;
  TLogCapture log(1);
  TGameClientSDK sdk(Dir(kFullDir));
  ASSERT_TRUE(sdk.GetSteam()->IsActive());
  // Steam is ready once constructed, while Galaxy needs this sign-in before it takes part.
  ASSERT_TRUE(sdk.GetGalaxy()->Init(u"id", u"secret"));
  // Steam has accepted the achievement, as its record shows, but Galaxy is asked later and
  // refuses. A false from the holder therefore does not mean that nothing was changed.
  EXPECT_FALSE(sdk.SetAchievement(u"WIN", false));  // Galaxy has not retrieved its statistics
  EXPECT_NE(steamFake.Calls().find("SetAchievement(WIN)"), std::string::npos);
  ASSERT_TRUE(galaxyFake.Notify(galaxyabi::kStatsAndAchievementsRetrieve, 0, 0));
  EXPECT_TRUE(sdk.SetAchievement(u"WIN", true));
  EXPECT_NE(steamFake.Calls().find("ClearAchievement(WIN)"), std::string::npos);
  EXPECT_NE(galaxyFake.Calls().find("ClearAchievement(WIN)"), std::string::npos);
  EXPECT_TRUE(sdk.SetStat(u"score", 3));
  EXPECT_EQ(sdk.GetStat(u"score"), 3);
  EXPECT_TRUE(sdk.ResetStats(false));
  EXPECT_FALSE(sdk.GetAchievement(u"WIN"));
}

}  // namespace
