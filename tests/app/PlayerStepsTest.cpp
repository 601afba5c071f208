// The steps of the player's start-up and shutdown that run on the game
// control, each alone, with recording seams: what each step calls, in which
// order, and what it logs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "app/Player.h"
#include "game/Savegame.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/DebuggerLink.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/Containers.h"
#include "storage/StandardPaths.h"
#include "storage/StorageServices.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// The path comes from a compile-time source directory, so the tests find the fixture whatever
// directory they are started from. Each test works on a copy, which leaves the fixture itself
// unchanged.
const std::string kSmallProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";

// A game control that records the engine events it is handed.
class TEventGameControl final : public THGameControl {
 public:
  // Takes the place of the base class handler, so an event has no effect here beyond its record.
  // Name and argument are joined by one space, which the expected strings in the tests rely on.
  void EngineEventHandler(const std::string& name, const std::string& argument) override {
    events.push_back(name + " " + argument);
  }
  std::vector<std::string> events;
};

class PlayerStepsTest : public ::testing::Test {
 protected:
  // Loads the game in two stages, PreloadGame and then LoadGameData, with the same path and
  // password variables. A failed stage is fatal and keeps the test body from running.
  void SetUp() override {
    std::filesystem::copy_file(kSmallProject, dir / "small.ped");
    std::u16string path = dir.Wide("small.ped");
    std::u16string password;
    ASSERT_TRUE(control->PreloadGame(path, password, false));
    ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
    // Drops the calls that loading recorded. The tests compare whole call lists, so anything left
    // here would show up in front of the calls of the step under test.
    rec.log.Clear();
  }
  // The control is destroyed by hand because members outlive TearDown: without the reset it would
  // go only after the containers had been reset. The directory override is static state and would
  // otherwise carry over into the next test.
  void TearDown() override {
    control.reset();
    ResetAllContainers();
    TStandardPaths::SetConfigDirOverride(u"");
  }
  // Gives an empty reference when the game has no such table.
  TPelObjRef Object(int32_t table, int32_t id) {
    TTable* t = nullptr;
    if (!control->GetGame()->GetTable(table, t)) return TPelObjRef();
    return TPelObjRef::FromPointer(t->FindById(id));
  }
  TPelObjRef NewObject(int32_t table) {
    TTable* t = nullptr;
    if (!control->GetGame()->GetTable(table, t)) return TPelObjRef();
    return TPelObjRef::FromPointer(t->CreateObject(nullptr, -1, false, false));
  }
  // Filters the recorded calls by how they begin and keeps their order. rfind with position 0 can
  // match only at the start, so "scene." selects "scene.ChangeScene 2" but not a call that merely
  // contains that text.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : rec.log.Calls()) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the recorder and the storage
  // services exist before the control is made and are still there if the control is destroyed as a
  // member.
  TRecordingServices rec;
  TServicesScope storage{[](TServices& s) { AddStorageServices(s); }};
  TTestTempDir dir;
  TCurrentDirScope keepDirectory{std::filesystem::current_path().string()};
  std::unique_ptr<TEventGameControl> control = std::make_unique<TEventGameControl>();
  StartupSettings settings;
};

TEST_F(PlayerStepsTest, ScriptStartHandsTheDirectoriesOnThenRegistersTheEngineTypes) {
  StartScripts(*control, settings);
  TStandardPaths paths;
  const std::string expected = "lua.RegisterScriptCommands " + ToUtf8(paths.GetConfigDir()) + " | " +
                               ToUtf8(paths.GetDataDir(true)) + " | " + ToUtf8(paths.GetLogDir());
  // Comparing the whole list checks the order and also that nothing else was called, so with the
  // default settings no handshake is sent.
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{expected, "scripts.RegisterEngineTypes"}));
}

TEST_F(PlayerStepsTest, TheDeveloperLinkHandshakeNeedsAHostAndALinkThatIsUp) {
  settings.debuggerHost = "127.0.0.1";
  StartScripts(*control, settings);
  EXPECT_FALSE(rec.log.Contains("devtools.SendInit")) << "the tool could not be reached: no wait for it";

  // A socket pair gives a connected stream without any network. The link adopts one end, and the
  // test holds the other open so that the link stays up through the remaining cases.
  int sockets[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  gDebuggerLink.AdoptSocket(sockets[0]);
  rec.log.Clear();
  StartScripts(*control, settings);
  EXPECT_EQ(rec.log.Calls().back(), "devtools.SendInit");
  // The link is still up at this point, so the missing host alone must be what suppresses the
  // handshake.
  settings.debuggerHost.clear();
  rec.log.Clear();
  StartScripts(*control, settings);
  EXPECT_FALSE(rec.log.Contains("devtools.SendInit"));
  // The link is a global object. Left connected, it would break later tests that expect it to be
  // down, such as the one that checks IsConnected after a failed connection.
  gDebuggerLink.Disconnect();
  ::close(sockets[1]);
}

TEST_F(PlayerStepsTest, TheIntroPlaysWithItsSoundsStoppedAndTheUpdateWaitsForAPaint) {
  PlayIntro(*control, settings);
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"sound.RemoveAllSounds", "sound.OpenMovie movies\\intro.ogv"}));
  EXPECT_TRUE(control->IsVideoPlaying());
  EXPECT_TRUE(control->IsSuspendedUntilPainted());
  // The paint that finds the movie ended ends the playing state.
  control->Paint();
  EXPECT_FALSE(control->IsVideoPlaying());
  EXPECT_FALSE(control->IsSuspendedUntilPainted());
}

TEST_F(PlayerStepsTest, NoIntroWhenTheSettingIsOffOrTheGameHasNone) {
  settings.intro = false;
  PlayIntro(*control, settings);
  // The setting is switched back on before the path is emptied, so each half of the test has just
  // one reason for the intro not to play.
  settings.intro = true;
  control->GetGameObject().SetPath(fid::GameIntro, u"", ENotifyMode::Never);
  PlayIntro(*control, settings);
  EXPECT_TRUE(rec.log.Calls().empty());
  EXPECT_FALSE(control->IsSuspendedUntilPainted());
}

TEST_F(PlayerStepsTest, WithVideosOffTheIntroDoesNotPlay) {
  control->SetVideosEnabled(false);
  PlayIntro(*control, settings);
  EXPECT_TRUE(rec.log.Calls().empty());
  EXPECT_FALSE(control->IsVideoPlaying());
}

TEST_F(PlayerStepsTest, VideoSoundModesPauseResumeOrStop) {
  // With one movie frame the first paint's update still finds the movie running and the second
  // finds it ended. That is why UpdateMovie appears twice below and the sounds resume only after
  // the second.
  rec.sound.movieFrames = 1;
  EXPECT_TRUE(control->PlayVideo(u"a.ogv", 1));
  control->Paint();  // still playing
  EXPECT_TRUE(control->IsVideoPlaying());
  control->Paint();
  EXPECT_FALSE(control->IsVideoPlaying());
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"sound.PauseAllSounds", "sound.OpenMovie a.ogv", "sound.UpdateMovie",
                                                       "sound.UpdateMovie", "sound.ResumeAllSounds"}));
  rec.log.Clear();
  // A movie that fails to open still enters the playing state and needs one paint to leave it.
  // Mode 0 pauses the sounds like mode 1, but no resume follows at the end.
  rec.sound.movieOpens = false;
  EXPECT_FALSE(control->PlayVideo(u"b.ogv", 0));
  EXPECT_TRUE(control->IsVideoPlaying()) << "ends at the next paint";
  control->Paint();
  EXPECT_EQ(rec.log.Calls(),
            (std::vector<std::string>{"sound.PauseAllSounds", "sound.OpenMovie b.ogv", "sound.UpdateMovie"}));
  EXPECT_FALSE(control->PlayVideo(u"", 2));
}

TEST_F(PlayerStepsTest, WithoutASavegameTheGameStartsAtItsSceneThenRunsItsStartAction) {
  // The action is new, so its id is not known beforehand; the expected call below is built from
  // the object's own link.
  const TPelObjRef action = NewObject(eActions);
  control->GetGameObject().SetLink(fid::GameStartAction, action, false);
  StartGameOrSavegame(*control, -1);
  EXPECT_EQ(rec.log.Calls(),
            (std::vector<std::string>{"sound.RemoveAllSounds", "scene.ChangeScene 1",
                                      "actions.StartAction " + std::to_string(action.GetIdLink().objectId),
                                      "actions.ExecuteRunningActions 0"}));
}

TEST_F(PlayerStepsTest, AGameWithoutAStartActionOnlyShowsItsScene) {
  StartGameOrSavegame(*control, -1);
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"sound.RemoveAllSounds", "scene.ChangeScene 1"}));
}

TEST_F(PlayerStepsTest, SavegameFilesAreNamedBySlotInTheSavegameDirectory) {
  // The override is set before InitSavegameDirectory so that the savegame directory lies inside
  // the test's temporary directory and not in the user's real configuration.
  TStandardPaths::SetConfigDirOverride(dir.Wide("user"));
  InitSavegameDirectory();
  const std::u16string base = GetSavegameDirectory();
  // The two parts are joined without a separator, so the configuration directory must end with
  // one. The savegame directory has none at its end, which is why the expected names begin with a
  // slash.
  EXPECT_EQ(base, TStandardPaths().GetConfigDir() + u"Savegames");
  const struct {
    bool bookmark;
    int32_t slot;
    const char16_t* name;
  } cases[] = {{false, 3, u"/savegame03.dat"}, {true, 3, u"/bookmark03.dat"}, {false, 10, u"/savegame10.dat"},
               {true, 12, u"/bookmark12.dat"}, {true, -2, u"/bookmark0-2.dat"}};
  // Slots below 10 get a "0" in front and others are written as they are: 3 gives "03" and 12
  // gives "12". The negative slot shows that this is a prefix and not padding to a width, since -2
  // becomes "0-2".
  for (const auto& c : cases) {
    EXPECT_EQ(TMSavegame(c.bookmark, c.slot, 0, 0, nullptr).GetFilePath(), base + c.name);
  }
}

TEST_F(PlayerStepsTest, ASavegameNamedAtStartUpIsLoadedAndTheGameIsTold) {
  TStandardPaths::SetConfigDirOverride(dir.Wide("user"));
  InitSavegameDirectory();
  StartGameOrSavegame(*control, 4);
  const std::string file = ToUtf8(TMSavegame(false, 4, -1, -1, nullptr).GetFilePath());
  std::u16string enginePath = TMSavegame(false, 4, -1, -1, nullptr).GetFilePath();
  // Changes the string in place. The event carries the path in this normalized form, while the
  // unchanged form in `file` names the file for the packing command.
  NormalizePath(enginePath);
  const std::string event = ToUtf8(enginePath);
  // No file exists for slot 4 yet, so this first start must report a failure. The same slot is
  // started again below once the container has been written.
  EXPECT_EQ(control->events, (std::vector<std::string>{"LoadingSavegameFailed " + event}));
  EXPECT_TRUE(Calls("actions.").empty()) << "no start action with a savegame";

  // A savegame container: its directory enciphered with the savegame
  // password, entry 0 the state as project text.
  std::filesystem::create_directories(ToUtf8(GetSavegameDirectory()));
  WriteBytes(dir / "state.xml",
             "<SaveGame version=\"199\"><Game GameSaveGameName=\"Hall 5.3.2024, 14:07h\"/></SaveGame>");
  const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                              "/tests/fixtures/make_pel3.py\" --pack \"" + file + "\" --password \"" +
                              ToUtf8(std::u16string(kSavegamePassword)) + "\" \"" + (dir / "state.xml") + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Without this the failure event of the first start would still stand in front of the success
  // event.
  control->events.clear();
  TLogCapture log(2);
  StartGameOrSavegame(*control, 4);
  EXPECT_EQ(control->events, (std::vector<std::string>{"LoadingSavegameSuccess " + event})) << log.Text();
  EXPECT_EQ(ToUtf8(control->GetGameObject().GetString(fid::GameSaveGameName)), "Hall 5.3.2024, 14:07h");

  // A separate savegame object reads the name from the file by itself, so this checks ReadInfo
  // independently of the state just loaded into the game.
  TMSavegame info(false, 4, -1, -1, nullptr);
  info.ReadInfo();
  EXPECT_EQ(ToUtf8(info.GetName()), "Hall 5.3.2024, 14:07h");
}

TEST_F(PlayerStepsTest, TheStartSceneShowsAClearedFrameThenPutsTheCharacterAtTheFirstPlacedObject) {
  TPelObjRef hall = Object(eScenes, 1);
  hall.SetLink(fid::SceneTestCharacter, Object(eCharacters, 1), false);
  EnterStartScene(*control, u"Hall", 0);
  // Door (100, 200) is the first object with a position; the test
  // character goes there (no run-time character exists: the empty handle
  // stands for the Game's current character).
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"renderer.BeginFrame true 0", "renderer.EndFrame true false",
                                                       "scene.SetCharacterToObject -1 1 -1"}));
  // Hall ends up as the current scene although the list above holds no scene.ChangeScene call,
  // unlike Garden in the next test.
  EXPECT_EQ(control->GetSceneControl().GetSceneObject(), hall);
}

TEST_F(PlayerStepsTest, AStartSceneWithoutPlacedObjectsIsEnteredAndAnUnknownOneChangesNothing) {
  EnterStartScene(*control, u"Garden", 0);
  // The prefix would also match scene.SetCharacterToObject, so this shows as well that no
  // character is placed in a scene without placed objects.
  EXPECT_EQ(Calls("scene."), (std::vector<std::string>{"scene.ChangeScene 2"}));
  rec.log.Clear();
  EnterStartScene(*control, u"Cellar", 0);
  // The cleared frame is drawn even for an unknown scene name; no scene or action call follows it.
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"renderer.BeginFrame true 0", "renderer.EndFrame true false"}));
}

TEST_F(PlayerStepsTest, ActionsThatNeverBecomeIdleDelayTheStartSceneByTwoHundredPasses) {
  TPelObjRef stuck = NewObject(eActiveActions);
  stuck.SetName(u"Loop forever");
  // Nothing takes this action out of the recorder's list, so the wait can end only at its limit.
  // Each pass executes the running actions once and removes the finished ones once, hence the two
  // equal counts below.
  rec.actions.activeActions = {stuck};
  TLogCapture log(2);
  EnterStartScene(*control, u"Garden", 0);
  EXPECT_EQ(Calls("actions.ExecuteRunningActions 5000").size(), static_cast<size_t>(kStartSceneWaitPasses));
  EXPECT_EQ(Calls("actions.RemoveFinishedActions").size(), static_cast<size_t>(kStartSceneWaitPasses));
  EXPECT_TRUE(log.Contains("Change to scene took longer because the action 'Loop forever' failed to become idle."));
  EXPECT_EQ(Calls("scene."), (std::vector<std::string>{"scene.ChangeScene 2"})) << "the change goes ahead";
}

TEST_F(PlayerStepsTest, ActionsThatBecomeIdleEndTheWait) {
  rec.actions.activeActions = {NewObject(eActiveActions)};
  // The hook empties the list during the first pass, so the wait must stop after exactly one
  // execution and log no delay.
  rec.actions.onExecute = [this] { rec.actions.activeActions.clear(); };
  TLogCapture log(2);
  EnterStartScene(*control, u"Garden", 0);
  EXPECT_EQ(Calls("actions.ExecuteRunningActions").size(), 1u);
  EXPECT_FALSE(log.Contains("failed to become idle"));
}

// Shutdown: the developer link's last data first, the script commands
// before the game control and its database go, the script run time last.
TEST(PlayerShutdownTest, ReleasesTheScriptLayersInOrder) {
  // No game is loaded here, so the recorded list holds the calls of the shutdown alone.
  TRecordingServices rec;
  ShutdownPlayer(false);
  EXPECT_EQ(rec.log.Calls(), (std::vector<std::string>{"devtools.ShutdownDebuggerLink", "lua.ShutdownScriptCommands",
                                                       "scripts.ShutdownScriptRuntime"}));
}

// A development tool that never answers no longer keeps the start waiting:
// after the tries the start goes on with a line saying so.
TEST(PlayerDeveloperLinkTest, GivesUpAfterItsTriesWithALogLine) {
  // A port that was just free: nothing listens there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which asks the system to choose a free one. getsockname
  // then reads back the chosen number in network byte order, and ntohs converts it for the call
  // and the expected log line.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int32_t port = ntohs(address.sin_port);
  ::close(probe);

  // The capture has to exist before the connection attempt, or the line that reports giving up
  // would be missed.
  TLogCapture log(2);
  EXPECT_FALSE(ConnectDeveloperLink("127.0.0.1", port, 3, 0));
  EXPECT_FALSE(gDebuggerLink.IsConnected());
  EXPECT_TRUE(log.Contains("Could not connect to the development tool at 127.0.0.1:" + std::to_string(port) +
                           "; starting without it."))
      << log.Text();
}

}  // namespace
