// Loading project data and savegame data through an installed reader: the
// progress events, the schema back at 199, the external values freed and
// the savegame upgrade.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/LoadGame.h"
#include "database/LoadProgressEvent.h"
#include "database/ProjectLoader.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "foundation/TextConvert.h"

namespace upgrade_test {
namespace {


// Collects the progress events in the order they are delivered. An event with tableFlag set gets
// "/table" appended to its text, so a test can tell the two sorts apart by comparing strings.
// Events of other types fail the dynamic_cast and are ignored.
class TProgressListener : public EventHandler {
 public:
  bool HandleEvent(Event* event) override {
    auto* progress = dynamic_cast<LoadSaveProgressEvent*>(event);
    if (progress) keys.push_back(progress->progressText + (progress->tableFlag ? u"/table" : u""));
    return true;
  }
  std::vector<std::u16string> keys;
};

// The game object is asked separately before the tables 0 to 43 are walked; the first object that
// still has external fields ends the search. A table numbered 44 or higher would not be looked at,
// so the bound has to grow with the tables.
bool AnyExternalBlock(TPellucine& db) {
  if (db.GetGameObject()->HasExternalFields()) return true;
  for (int32_t t = 0; t < 44; ++t)
    for (TObj* o : AllObjects(db, t))
      if (o->HasExternalFields()) return true;
  return false;
}

// Stands in for the project reader: builds the schema for the version it
// reports and fills a few objects the way a reader would.
class TFakeLoader : public TProjectLoader {
 public:
  bool LoadPedFile(TPellucine& db, const std::u16string& path, const std::u16string& password, int32_t mode,
                   int32_t loadMode, int32_t& dataVersion, THGameControl*, EventHandler* listener) override {
    // The arguments are recorded before the failure check, so a refused load still shows what the
    // reader was asked for.
    paths.push_back(path);
    lastPassword = password;
    lastMode = mode;
    lastLoadMode = loadMode;
    // Failing here leaves dataVersion untouched, builds no schema and posts no table event.
    if (fail) return false;
    dataVersion = version;
    // The schema has to stand before fill runs, because fill creates objects and sets fields that
    // belong to the reported version.
    db.BuildSchema(version);
    // Gives the game object an external block, which the load has to free again; AnyExternalBlock
    // looks for it afterwards.
    db.GetGameObject()->AllocExternalFields();
    if (fill) fill(db);
    if (listener) {
      const LoadSaveProgressEvent table(u"ProgressLoad%s", eScenes);
      PostEvent(listener, &table);
    }
    return true;
  }
  int32_t version = 199;
  bool fail = false;
  std::function<void(TPellucine&)> fill;
  std::vector<std::u16string> paths;
  std::u16string lastPassword;
  int32_t lastMode = -1, lastLoadMode = -1;
};

class LoadGameTest : public ::testing::Test {
 protected:
  // Empties the event queue so that nothing posted in one test reaches the next. A listener local
  // to a test body is already destroyed by now, so tests that use one dispatch the events
  // themselves before they end.
  void TearDown() override { DispatchPostedEvents(); }
  TFakeLoader loader;
  // Holds a pointer to loader, which is why loader is declared first: members are destroyed in
  // reverse order, so db goes first, then this scope, and the reader last.
  TServicesScope services{[this](TServices& s) { s.projectLoader = &loader; }};
  TPellucineGame db;
};

// Takes a version 150 project through the whole load and checks the event order, what the reader
// was handed, and the state of the database afterwards.
TEST_F(LoadGameTest, OlderProjectIsUpgradedRebuiltAndLeftUnmodified) {
  loader.version = 150;
  TObj* outfit = nullptr;
  loader.fill = [&](TPellucine& d) {
    TTable* t = nullptr;
    ASSERT_TRUE(d.GetTable(eOutfits, t));
    outfit = t->CreateObject(nullptr, -1, false, false);
    outfit->AllocExternalFields();
    // The old field holds 30 and the new one is expected to read 70 after the load, which fits 100
    // - 30. The value has to be converted while the old field still exists, so the upgrade must
    // come before the schema is rebuilt for 199.
    outfit->SetInt(fid::OutfitModelShadowTranslucency, 30, ENotifyMode::Never);
  };
  TProgressListener listener;
  // The path names a directory but the change of directory is off; the reader is still expected to
  // get the bare file name "demo.ped".
  ASSERT_TRUE(LoadGameData(db, u"games\\demo\\demo.ped", u"secret", 1, false, nullptr, &listener));
  // Events are only queued during the load, so keys stays empty until this call.
  DispatchPostedEvents();
  EXPECT_EQ(listener.keys, (std::vector<std::u16string>{u"ProgressLoad", u"ProgressLoad%s/table",
                                                        u"ProgressUpdateVersion", u"ProgressLoadFinalizing"}));
  EXPECT_EQ(loader.paths, (std::vector<std::u16string>{u"demo.ped"}));
  EXPECT_EQ(loader.lastPassword, u"secret");
  EXPECT_EQ(loader.lastMode, kProjectDataMode);
  EXPECT_EQ(loader.lastLoadMode, 1);
  EXPECT_EQ(db.GetSchemaVersion(), 199);
  EXPECT_FALSE(AnyExternalBlock(db));
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(outfit->GetInt(fid::OutfitModelShadowVisibility), 70);  // carried over before the rebuild
  // The fill function adds no audio bus, so the three counted here do not come from the reader.
  EXPECT_EQ(ObjectCount(db, eAudioBusses), 3);
}

// Enters through the database's own LoadGame instead of the free function. With a null listener
// the queue must stay empty, and a project already at 199 must not come out marked as modified.
TEST_F(LoadGameTest, CurrentProjectKeepsItsSchemaAndPostsNothingWithoutListener) {
  loader.version = 199;
  ASSERT_TRUE(db.LoadGame(u"Main.pel", u"", 0, false, nullptr, nullptr));
  EXPECT_EQ(loader.paths, (std::vector<std::u16string>{u"Main.pel"}));
  EXPECT_EQ(GetPostedEventCount(), 0u);
  EXPECT_FALSE(db.IsModified());
}

// The first progress event is posted before the reader is called, so it is the only one left when
// the reader fails; the version update and finalizing events are never reached.
TEST_F(LoadGameTest, ReaderFailureStopsTheLoad) {
  loader.fail = true;
  TProgressListener listener;
  EXPECT_FALSE(LoadGameData(db, u"demo.ped", u"", 1, false, nullptr, &listener));
  DispatchPostedEvents();
  EXPECT_EQ(listener.keys, (std::vector<std::u16string>{u"ProgressLoad"}));
}

// With the directory change on, a directory that cannot be entered ends the load before the reader
// is called, hence the empty path list.
TEST_F(LoadGameTest, MissingFileWithDirectoryChangeReadsNothing) {
  EXPECT_FALSE(LoadGameData(db, u"no\\such\\dir\\demo.ped", u"", 1, true, nullptr, nullptr));
  EXPECT_TRUE(loader.paths.empty());
}

TEST_F(LoadGameTest, DirectoryChangeReadsTheFileFromItsOwnDirectory) {
  const std::filesystem::path dir = std::filesystem::path(PEL_TEST_BINARY_DIR) / "load_game_dir";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "demo.ped") << "x"; }
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the expectations; later tests would otherwise run inside load_game_dir.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::u16string path = FromUtf8((dir / "demo.ped").string());
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';  // engine paths keep backslashes
  const bool ok = LoadGameData(db, path, u"", 1, true, nullptr, nullptr);
  const std::filesystem::path now = std::filesystem::current_path();
  std::filesystem::current_path(saved);
  EXPECT_TRUE(ok);
  // Both sides are made canonical because the same directory can be spelled differently, for
  // instance through a symbolic link.
  EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(dir));
  EXPECT_EQ(loader.paths, (std::vector<std::u16string>{u"demo.ped"}));
}

// The upgrade gives up on a scene in a project where the reader made no character, and the load
// returns false. Even so the schema must end at 199 with the external blocks freed and the
// modified flag clear, so a failed upgrade may not return early past that cleanup.
TEST_F(LoadGameTest, RefusedUpgradeStillLeavesTheCurrentSchema) {
  loader.version = 150;
  loader.fill = [](TPellucine& d) {
    TTable* t = nullptr;
    ASSERT_TRUE(d.GetTable(eScenes, t));
    t->CreateObject(nullptr, -1, false, false)->AllocExternalFields();
  };
  TLogCapture log;
  EXPECT_FALSE(LoadGameData(db, u"demo.ped", u"", 1, false, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("first character"));
  EXPECT_EQ(db.GetSchemaVersion(), 199);
  EXPECT_FALSE(AnyExternalBlock(db));
  EXPECT_FALSE(db.IsModified());
}

TEST_F(LoadGameTest, NoReaderInstalledFailsWithAMessage) {
  // This inner scope takes out the reader the fixture installed, so the load has none to call.
  TServicesScope none([](TServices& s) { s.projectLoader = nullptr; });
  TLogCapture log;
  EXPECT_FALSE(LoadGameData(db, u"demo.ped", u"", 1, false, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("Failed to load ped file demo.ped"));
}

// Missing services are only logged, in one message and in this order; the load itself still
// succeeds. The project loader is absent from the list because the fixture installs it.
TEST_F(LoadGameTest, LoadingNamesEveryServiceStillMissing) {
  TLogCapture log;
  EXPECT_TRUE(LoadGameData(db, u"demo.ped", u"", 1, false, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("Loading a game: services not installed: audio-bus upgrader, Lua object references, "
                           "script object references, protected field-change call, clipboard text forms, "
                           "load-screen target, container hooks"));
  EXPECT_FALSE(log.Contains("project loader"));
}

TEST_F(LoadGameTest, OlderSavegameRunsItsLaterStepsAndReturnsToTheCurrentSchema) {
  // At 123 the steps for later versions run while step 59 is skipped, since 123 is already past
  // it.
  loader.version = 123;
  TObj* spoken = nullptr;
  TObj* silent = nullptr;
  TObj* animation = nullptr;
  TObj* speaker = nullptr;
  loader.fill = [&](TPellucine& d) {
    TTable* texts = nullptr;
    TTable* animations = nullptr;
    TTable* characters = nullptr;
    ASSERT_TRUE(d.GetTable(eActiveTexts, texts) && d.GetTable(eActiveAnimations, animations) &&
                d.GetTable(eCharacters, characters));
    speaker = characters->CreateObject(nullptr, -1, false, false);
    spoken = texts->CreateObject(nullptr, -1, false, false);
    spoken->AllocExternalFields();
    // Starts away from 0 so that the 0 expected after the load proves the reset took place.
    spoken->SetInt(fid::TextAlignment, 2, ENotifyMode::Never);
    TOldGame::Link(spoken, fid::TextSpeaker, speaker);
    // This text gets no speaker, so its owner must stay empty, while the text with a speaker gets
    // that character as its owner.
    silent = texts->CreateObject(nullptr, -1, false, false);
    silent->AllocExternalFields();
    animation = animations->CreateObject(nullptr, -1, false, false);
    animation->AllocExternalFields();
    d.GetGameObject()->SetInt(fid::GameTextOutput, 5, ENotifyMode::Never);
  };
  ASSERT_TRUE(LoadSavegameFile(db, u"slot1", u"pw"));
  EXPECT_EQ(loader.paths, (std::vector<std::u16string>{u"slot1"}));
  EXPECT_EQ(loader.lastMode, kSavegameDataMode);
  EXPECT_EQ(loader.lastLoadMode, 2);
  EXPECT_TRUE(IsSame(LinkedObject(spoken, fid::TextOwner), speaker));
  EXPECT_EQ(LinkedObject(silent, fid::TextOwner), nullptr);
  EXPECT_EQ(spoken->GetInt(fid::TextAlignment), 0);
  EXPECT_TRUE(animation->GetBool(fid::AnimationStartedByUser));
  EXPECT_EQ(db.GetGameObject()->GetInt(fid::GameTextOutput), 5);  // the step 59 did not run
  EXPECT_EQ(db.GetSchemaVersion(), 199);
  EXPECT_FALSE(AnyExternalBlock(db));
}

// From 124 on savegames no longer hold the speaker, so the owner stays empty
// and the missing field is reported once.
TEST_F(LoadGameTest, Savegame124RunsOnlyTheStepsAbove124) {
  loader.version = 124;
  std::vector<TObj*> texts;
  TObj* animation = nullptr;
  loader.fill = [&](TPellucine& d) {
    TTable* active = nullptr;
    TTable* animations = nullptr;
    ASSERT_TRUE(d.GetTable(eActiveTexts, active) && d.GetTable(eActiveAnimations, animations));
    for (int i = 0; i < 3; ++i) {
      texts.push_back(active->CreateObject(nullptr, -1, false, false));
      texts.back()->AllocExternalFields();
      texts.back()->SetInt(fid::TextAlignment, 1, ENotifyMode::Never);
    }
    animation = animations->CreateObject(nullptr, -1, false, false);
    animation->AllocExternalFields();
    d.GetGameObject()->SetInt(fid::GameTextOutput, 5, ENotifyMode::Never);
  };
  TLogCapture log;
  ASSERT_TRUE(LoadSavegameFile(db, u"slot1", u""));
  for (TObj* t : texts) {
    EXPECT_EQ(LinkedObject(t, fid::TextOwner), nullptr);
    EXPECT_EQ(t->GetInt(fid::TextAlignment), 0);
  }
  EXPECT_TRUE(animation->GetBool(fid::AnimationStartedByUser));
  EXPECT_EQ(db.GetGameObject()->GetInt(fid::GameTextOutput), 5);
  // Upgrading must not touch fields that the version 124 schema lacks; the whole log is printed if
  // it did.
  EXPECT_EQ(log.Text().find("Tried to access invalid field"), std::string::npos) << log.Text();
}

// The second load uses the same database, which shows that a failed read leaves nothing behind
// that blocks the next one.
TEST_F(LoadGameTest, SavegameReaderFailureIsTheOnlyFailure) {
  loader.fail = true;
  EXPECT_FALSE(LoadSavegameFile(db, u"slot1", u""));
  loader.fail = false;
  loader.version = 199;
  EXPECT_TRUE(db.LoadSavegameData(u"slot1", u""));
}

// Runs the steps from version 0 on a database whose schema is already current, so some old fields
// exist in no table. Three characters would give three messages if each object reported the gap;
// exactly one is allowed per field.
TEST(SavegameUpgradeTest, FieldsNoTableHoldsAreReportedOnce) {
  TPellucineGame db;
  TTable* characters = nullptr;
  ASSERT_TRUE(db.GetTable(eCharacters, characters));
  std::vector<TObj*> heroes;
  for (int i = 0; i < 3; ++i) heroes.push_back(characters->CreateObject(nullptr, -1, false, false));
  // Capture starts after the characters are made, so the log holds only what the upgrade writes.
  TLogCapture log;
  EXPECT_TRUE(UpgradeSavegameData(db, 0));
  const std::string text = log.Text();
  const std::string needle = "has no field " + std::to_string(fid::CharacterInterfaceAlpha);
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_EQ(text.find("Tried to access invalid field"), std::string::npos) << text;
  // The alpha fields left savegames with version 100.
  EXPECT_NE(text.find("has no field " + std::to_string(fid::CharacterAlpha)), std::string::npos);
  EXPECT_TRUE(db.GetGameObject()->GetBool(fid::GameScrollCenterCharacter));
}

TEST(SavegameUpgradeTest, CurrentSavegamesChangeNothing) {
  TPellucineGame db;
  TTable* texts = nullptr;
  ASSERT_TRUE(db.GetTable(eActiveTexts, texts));
  TObj* t = texts->CreateObject(nullptr, -1, false, false);
  t->SetInt(fid::TextAlignment, 2, ENotifyMode::Never);
  // Clears whatever the setup did to the flag, so that IsModified afterwards speaks for the
  // upgrade alone.
  db.SetModified(false);
  // No step applies at 155: the alignment stays 2, where the older savegames above had theirs set
  // to 0.
  EXPECT_TRUE(UpgradeSavegameData(db, 155));
  EXPECT_EQ(t->GetInt(fid::TextAlignment), 2);
  EXPECT_FALSE(db.IsModified());
}

}  // namespace
}  // namespace upgrade_test
