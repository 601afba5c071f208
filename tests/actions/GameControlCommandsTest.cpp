// The savegame and game-control commands, and every command id of the
// interface, animation and game-control families dispatched to a handler.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/actions/CommandFamiliesTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

class GameControlCommandsTest : public TCommandFamiliesTest {
 protected:
  // What a savegame written now would hold of the run: whether it is left
  // out (finished) and the part it would resume at.
  struct TSaved {
    int32_t slot = -2;
    bool leftOut = false;
    int32_t index = -2;
  };
  // Starts the action and records, at each save, what the savegame holds of it.
  TGAction* StartRecorded(const TPelObjRef& action) {
    TGAction* run = StartAction(action);
    TPelObjRef active = run->GetActiveAction();
    shell.onSave = [this, active](int32_t slot) {
      RunningActions().PrepareRunningActionsForSave();
      saved.push_back({slot, active.Get()->IsTemporary(), active.GetInt(fid::ActionActionPartIndex)});
    };
    return run;
  }
  std::vector<TSaved> saved;
};

TEST_F(GameControlCommandsTest, BookmarkSlotsOutsideTheNumberedOnesSaveNothingAndLoadNothing) {
  struct TCase {
    const char* name;
    int32_t load;  // Int: 0 load, else save
    int32_t slot;
    const char* call;  // what the game control is asked, "" for nothing
    bool continues;    // the next part runs
  };
  const TCase cases[] = {
      {"save 100", 1, 100, "", true},
      {"save -1", 1, -1, "", true},
      {"save 0", 1, 0, "shell.SaveSavegame 0", true},
      {"save 99", 1, 99, "shell.SaveSavegame 99", true},
      {"load 100", 0, 100, "", false},  // the action still ends
      {"load -1", 0, -1, "", false},
      {"load 7", 0, 7, "shell.LoadSavegame 7", false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    seams.log.Clear();
    marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    const TGAction* run = Run({{.command = acmd::LoadSaveBookmark, .i = t.load, .altInt = t.slot}, Mark(),
                               {.command = acmd::MakePause, .i = 1000}});
    EXPECT_EQ(ShellCalls(), std::string(t.call).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{t.call});
    EXPECT_EQ(Marker(), t.continues ? 1 : 0);
    EXPECT_EQ(run != nullptr, t.continues) << "a load ends the action";
  }
}

TEST_F(GameControlCommandsTest, ASaveStoresTheActionWhereItGoesOnOrLeavesItOut) {
  struct TCase {
    const char* name;
    TPartSpec save;
    bool last;  // the save is the action's last part
    bool leftOut;
    int32_t index;  // the stored part index (the save part is 0)
    bool runsOn;    // the action's next part ran in this call
  };
  const TCase cases[] = {
      {"bookmark, continuing", {.command = acmd::LoadSaveBookmark, .i = 1, .altInt = 3, .altInt2 = 1}, false, false,
       1, true},
      {"bookmark, continuing, last part", {.command = acmd::LoadSaveBookmark, .i = 1, .altInt = 3, .altInt2 = 1},
       true, true, 1, false},
      {"bookmark, not continuing", {.command = acmd::LoadSaveBookmark, .i = 1, .altInt = 3}, false, true, 0, true},
      {"quick save, continuing", {.command = acmd::LoadSaveGame, .i = 1, .altInt = 1}, false, false, 1, true},
      {"quick save, continuing, last part", {.command = acmd::LoadSaveGame, .i = 1, .altInt = 1}, true, true, 1,
       false},
      {"quick save, not continuing", {.command = acmd::LoadSaveGame, .i = 1}, false, true, 0, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    saved.clear();
    marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    const TPelObjRef action = t.last ? MakeAction(u"save", {t.save}) : MakeAction(u"save", {t.save, Mark()});
    StartRecorded(action);
    Frame(16);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].slot, t.save.command == acmd::LoadSaveGame ? -1 : 3);
    EXPECT_EQ(saved[0].leftOut, t.leftOut);
    EXPECT_EQ(saved[0].index, t.index);
    EXPECT_EQ(Marker(), t.runsOn ? 1 : 0);
    EXPECT_EQ(RunningActions().FindFirstUnfinished(action), nullptr) << "ended in this frame";
  }
}

TEST_F(GameControlCommandsTest, AQuickSaveThatDoesNotContinueFinishesTheActionAfterItsNextWait) {
  const TPelObjRef action = MakeAction(u"save", {{.command = acmd::LoadSaveGame, .i = 1}, Mark(),
                                                 {.command = acmd::MakePause, .i = 1000}, Mark(2)});
  StartRecorded(action);
  Frame(16);
  EXPECT_EQ(Marker(), 1) << "the parts up to the wait run";
  EXPECT_EQ(RunningActions().FindFirstUnfinished(action), nullptr);
  Frame(2000);
  EXPECT_EQ(Marker(), 1) << "removed";

  // A continuing save remembers the part after it and goes on there.
  saved.clear();
  TGAction* run = StartRecorded(MakeAction(u"go on", {{.command = acmd::LoadSaveGame, .i = 1, .altInt = 1},
                                                       {.command = acmd::MakePause, .i = 1000}}));
  Frame(16);
  EXPECT_EQ(saved[0].index, 1);
  EXPECT_EQ(run->GetActiveAction().GetInt(fid::ActionActionPartIndex), 1) << "waits in the pause";
  EXPECT_FALSE(run->IsFinished());
}

TEST_F(GameControlCommandsTest, LoadingTheQuickSavegameEndsTheAction) {
  const TGAction* run = Run({{.command = acmd::LoadSaveGame, .i = 0}, Mark()});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.LoadSavegame -1"});
  EXPECT_EQ(Marker(), 0);
  EXPECT_EQ(run, nullptr);
}

TEST_F(GameControlCommandsTest, ASaveTheGameControlCouldNotWriteIsReported) {
  shell.saveWritten = false;
  TLogCapture log(1);
  Run({{.command = acmd::LoadSaveBookmark, .i = 1, .altInt = 4}, Mark()});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.SaveSavegame 4"});
  EXPECT_EQ(Marker(), 1) << "the action goes on";
  EXPECT_TRUE(log.Contains("Save game: savegame 4 was not written; the one saved before stays.")) << log.Text();
  EXPECT_TRUE(log.Contains("The savegame could not be written.")) << "the reason follows";
}

TEST_F(GameControlCommandsTest, NothingIsSavedOrLoadedWhileTheSceneChanges) {
  seams.shell.changingScene = true;
  TLogCapture log(1);
  Run({{.command = acmd::LoadSaveGame, .i = 0}, {.command = acmd::LoadSaveBookmark, .i = 1, .altInt = 2}, Mark()},
      u"busy");
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{});
  EXPECT_EQ(Marker(), 1) << "the action goes on";
  const std::string id = Id(last);
  EXPECT_TRUE(log.Contains("'Load/Save game' action part of action 'busy' (data id: " + id +
                           ") was not executed because scene is currently faded."))
      << log.Text();
  EXPECT_TRUE(log.Contains("'Load/Save autosave' action part of action 'busy' (data id: " + id +
                           ") was not executed because scene is currently faded."));
}

TEST_F(GameControlCommandsTest, DeletingAndScrollingSavegames) {
  Run({{.command = acmd::DeleteSavegame, .i = 1, .altInt = 7},
       {.command = acmd::DeleteSavegame, .i = 0, .altInt = 7},
       {.command = acmd::ScrollSavegames, .i = 1},
       {.command = acmd::ScrollSavegames, .i = 0}});
  EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"shell.DeleteSavegame 7", "shell.DeleteSavegame -1",
                                                    "scene.ScrollSavegames up", "scene.ScrollSavegames down"}));
  runtime.scene = nullptr;
  seams.log.Clear();
  Run({{.command = acmd::ScrollSavegames, .i = 1}});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{}) << "no scene";
}

TEST_F(GameControlCommandsTest, ACutsceneHidesCursorAndInterfacesUntilItsEnd) {
  TGAction* run = Run({{.command = acmd::BeginEndCutscene, .i = 0}, {.command = acmd::MakePause, .i = 100},
                       {.command = acmd::BeginEndCutscene, .i = 1}, {.command = acmd::MakePause, .i = 100}});
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameHideCursor));
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameHideInterfaces));
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameCutsceneAction), run->GetActiveAction());
  Frame(200);
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideCursor));
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideInterfaces));
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameCutsceneAction).IsEmpty());
}

TEST_F(GameControlCommandsTest, TheEndOfASkippedCutsceneStopsTheSkip) {
  // As the last part: the action finishes in the same call.
  TGAction* run = Run({{.command = acmd::BeginEndCutscene, .i = 0}, {.command = acmd::MakePause, .i = 5000},
                       {.command = acmd::BeginEndCutscene, .i = 1}});
  ASSERT_NE(run, nullptr);
  TSkipRecord record;
  ExecuteActionParts(run, 16, true, &record);
  EXPECT_TRUE(run->IsFinished());
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameCutsceneAction).IsEmpty());
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideCursor));

  // With parts after it: the skip returns there and they run next frame.
  run = Run({{.command = acmd::BeginEndCutscene, .i = 0}, {.command = acmd::MakePause, .i = 5000},
             {.command = acmd::BeginEndCutscene, .i = 1}, Mark(), {.command = acmd::MakePause, .i = 5000}});
  ASSERT_NE(run, nullptr);
  ExecuteActionParts(run, 16, true, &record);
  EXPECT_FALSE(run->IsFinished());
  EXPECT_EQ(run->GetActiveAction().GetInt(fid::ActionActionPartIndex), 3);
  EXPECT_EQ(Marker(), 0);
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameCutsceneAction).IsEmpty());
  Frame(16);
  EXPECT_EQ(Marker(), 1);
}

TEST_F(GameControlCommandsTest, QuitEndsTheCallAtOnce) {
  TGAction* run = Run({{.command = acmd::BeginEndCutscene, .i = 0}, {.command = acmd::QuitGame}, Mark()});
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{"shell.RequestQuit"});
  EXPECT_EQ(Marker(), 0) << "no further part";
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(run->IsFinished());
  EXPECT_FALSE(run->IsExecuting());
  EXPECT_TRUE(world.gameObject.GetBool(fid::GameHideCursor)) << "the unended cutscene is left as it is";
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameCutsceneAction), run->GetActiveAction());
}

TEST_F(GameControlCommandsTest, ChangeLanguage) {
  const TPelObjRef german = Create(eLanguages, u"Deutsch", world.gameObject, fid::GameLanguages);
  Run({{.command = acmd::ChangeLanguage, .link = german}});
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameStandardLanguage), german);
}

// The ids of the interface, cursor, item and command commands; the animation
// and effect commands; the savegame and game-control commands.
constexpr int32_t kFamilyIds[] = {
    acmd::ShowHideInterface, acmd::ShowHideInterfaces, acmd::FadeInterface, acmd::ChangeInterface,
    acmd::SetCursor, acmd::ShowHideCursor, acmd::SetCommand, acmd::SetActiveSprite, acmd::SetPickupItem,
    acmd::AddRemoveItem, acmd::RemoveAllItemsFromCharacter, acmd::GiveAllItemsToCharacter, acmd::SaveObject,
    acmd::ExecSavedobject, acmd::ClearSavedobject,
    acmd::ShowHideAnimation, acmd::WaitonAnimation, acmd::PreloadUnloadAnimation, acmd::SetFirstAnimationFrame,
    acmd::SetLastAnimationFrame, acmd::SetAnimationPosition, acmd::ShowHideSnoopAnimations, acmd::SetFadeEffect,
    acmd::FadeObject, acmd::FadeCharacter, acmd::FadeToColor, acmd::MoveObject, acmd::MoveObjectTo,
    acmd::StartStopEarthquake, acmd::SetLightmap, acmd::SetBrightness,
    acmd::LoadSaveGame, acmd::LoadSaveBookmark, acmd::DeleteSavegame, acmd::ScrollSavegames,
    acmd::BeginEndCutscene, acmd::ChangeLanguage, acmd::QuitGame,
};

// Each id, with empty fields and with no run-time character, scene or
// interface, runs its handler: nothing goes to the plugin parts and nothing
// breaks.
TEST_F(GameControlCommandsTest, EveryIdOfTheThreeFamiliesHasAHandler) {
  EXPECT_EQ(std::size(kFamilyIds), 38u);
  shell.characters.clear();
  shell.currentCharacter = nullptr;
  runtime.scene = nullptr;
  for (const int32_t id : kFamilyIds) {
    SCOPED_TRACE("command " + std::to_string(id));
    const TActionPartCommandRow* row = ActionPartCommands().Find(id);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->handler, nullptr) << row->name;
    TLogCapture log(3);
    Run({{.command = id}, {.command = id, .i = 1}});
    EXPECT_FALSE(log.Contains("no plugin registered action part")) << log.Text();
  }
  // Every one of them with every field empty but a running cutscene's
  // objects: the part list is still walked in a skip.
  TSkipRecord record;
  for (const int32_t id : kFamilyIds) {
    TGAction* run = Run({{.command = acmd::MakePause, .i = 100}, {.command = id, .i = 1}});
    if (run) ExecuteActionParts(run, 16, true, &record);
  }
}

// With the scene, character, text, sound, flow, value and script families:
// every named command has a handler but the ones the project data leaves to
// plugins (Empty, ChangeMusic, ShowCharacteranimation, ChangeInventory) and
// the end marker.
TEST_F(GameControlCommandsTest, EveryNamedCommandOfTheActionsHasAHandler) {
  const std::vector<int32_t> plugins = {acmd::Empty, acmd::ChangeMusic, acmd::ShowCharacteranimation,
                                        acmd::ChangeInventory, acmd::MaxActionpartCommand};
  int32_t named = 0;
  for (const acmd::TCommandInfo& info : acmd::kCommandRows) {
    if (info.name.empty()) continue;
    ++named;
    const bool plugin = std::find(plugins.begin(), plugins.end(), info.id) != plugins.end();
    EXPECT_EQ(ActionPartCommands().Find(info.id)->handler != nullptr, !plugin) << info.id << " " << info.name;
  }
  EXPECT_EQ(named, 120);
}

}  // namespace
