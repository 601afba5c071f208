// Project loading around the readers: the stored-form dispatch, load modes,
// paths, emptying before a load, the resets, the installed loader and the
// progress events.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "database/LoadGame.h"
#include "database/LoadProgressEvent.h"
#include "database/ProjectLoader.h"
#include "database/TableIndex.h"
#include "database/internal/LinkIndex.h"
#include "foundation/Event.h"
#include "storage/ProjectSave.h"
#include "storage/StorageServices.h"

namespace {

using namespace project_test;

// Exercises project loading from start to finish: project texts are written to a temporary folder,
// loaded in one of the load modes, and the resulting tables, paths, links and events are checked.
// A single load does everything in one call, while a preload leaves a parsed document behind that
// a following full pass needs. That document is held outside the database, so it is state shared
// between tests and is released after each one. The later tests cover the resets, the progress
// events and the loader installed through the services.
class ProjectLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogLevel(1); }
  // Some tests end after a preload; without this their document would still be held when the next
  // test starts.
  void TearDown() override { ReleaseProjectDocument(); }

  TTempFolder folder;
};

// One object in each of three tables. ActiveTexts is emptied by the savegame resets, while Scenes
// and Loadings are left alone by them, which lets tests tell the two groups apart.
const std::string kSmallProject = ProjectDoc(R"(<Game name="" GameGameName="Small"/>
<Scenes tableId="4"><Scene name="Hall" id="1"/></Scenes>
<ActiveTexts tableId="24"><ActiveText id="2"/></ActiveTexts>
<Loadings tableId="21"><Loading id="1"/></Loadings>
)");

TEST_F(ProjectLoadTest, BinaryMagicGoesToTheBinaryReaderWhateverItsName) {
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, kSmallProject));
  ASSERT_TRUE(SaveToFile(db, FromUtf8(folder / "saved.peb"), nullptr));
  std::string bytes = storage_test::ReadWholeFile(folder / "saved.peb");
  ASSERT_EQ(bytes.compare(0, 4, "PBIN"), 0);
  // Same bytes under the text form's extension, so only the leading magic can send the load to the
  // binary reader.
  storage_test::WriteWholeFile(folder / "binary.ped", bytes);

  TPellucineGame other;
  ASSERT_TRUE(LoadPedFile(other, FromUtf8(folder / "binary.ped"), u"", kProjectData, kLoadModeSingle, nullptr,
                          nullptr, nullptr));
  EXPECT_EQ(Count(other, eScenes), 1);
  EXPECT_EQ(Find(other, eScenes, 1)->GetName().ToWString(), u"Hall");
  EXPECT_EQ(Count(other, eLoadings), 1);

  // The text after the magic is not read as text.
  TLogCapture capture;
  EXPECT_FALSE(LoadText(other, folder, "PBIN" + kSmallProject, kLoadModeSingle, kProjectData, "game.v2.ped"));
  // Only the last extension is dropped: "game.v2.ped" is reported as "game.v2".
  EXPECT_EQ(capture.Count("Failed to load ped file game.v2"), 1);  // once, where it is reported
  const TError error = LoadTextError(other, folder, "PBIN" + kSmallProject, kLoadModeSingle, kProjectData, "game.v2.ped");
  EXPECT_EQ(error.Code(), EErrorCode::Corrupt);
  EXPECT_EQ(error.Detail(), u"Failed to load ped file game.v2");
  // The scene from the earlier successful load is gone too, because a project load empties the
  // tables before it reads.
  EXPECT_EQ(Count(other, eScenes), 0);
}

TEST_F(ProjectLoadTest, FailuresNameTheFileWithoutDirectoryAndExtension) {
  struct TCase {
    const char* name;
    int32_t mode;
  } cases[] = {{"unknown load mode", 7}, {"full pass without a preload", kLoadModeFull}};
  // The text is valid in both cases, so the load mode alone causes the failure.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPellucineGame db;
    TLogCapture capture;
    EXPECT_FALSE(LoadText(db, folder, kSmallProject, c.mode, kProjectData, "my.game.ped"));
    EXPECT_EQ(capture.Count("Failed to load ped file my.game"), 1);  // once, where it is reported
    const TError error = LoadTextError(db, folder, kSmallProject, c.mode, kProjectData, "my.game.ped");
    EXPECT_EQ(error.Code(), EErrorCode::Corrupt);
    EXPECT_EQ(error.Detail(), u"Failed to load ped file my.game");
  }
}

TEST_F(ProjectLoadTest, PathsAfterALoad) {
  TPellucineGame db;
  const std::u16string path = FromUtf8(folder / "game.ped");
  storage_test::WriteWholeFile(folder / "game.ped", kSmallProject);
  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModeSingle, nullptr, nullptr, nullptr));
  EXPECT_EQ(db.GetProjectPath(), path);
  EXPECT_EQ(db.GetFileName(), path);
  // An empty path opens nothing: the file name goes, the project path stays.
  EXPECT_FALSE(LoadPedFile(db, u"", u"", kProjectData, kLoadModeSingle, nullptr, nullptr, nullptr));
  EXPECT_EQ(db.GetProjectPath(), path);
  EXPECT_TRUE(db.GetFileName().empty());
}

TEST_F(ProjectLoadTest, FailedSavegameOpenLeavesProjectTablesAndEmptiesSavegameTables) {
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, kSmallProject));
  ASSERT_EQ(Count(db, eActiveTexts), 1);
  // The savegame tables are emptied even though the file cannot be opened: ActiveTexts drops from
  // 1 to 0, while Scenes keeps its object.
  EXPECT_FALSE(LoadPedFile(db, FromUtf8(folder / "missing.dat"), u"", kSavegameData, kLoadModeSingle, nullptr,
                           nullptr, nullptr));
  EXPECT_EQ(Count(db, eScenes), 1);
  EXPECT_EQ(Count(db, eActiveTexts), 0);
  // A failed project open has emptied everything.
  EXPECT_FALSE(LoadPedFile(db, FromUtf8(folder / "missing.ped"), u"", kProjectData, kLoadModeSingle, nullptr,
                           nullptr, nullptr));
  EXPECT_EQ(Count(db, eScenes), 0);
  EXPECT_EQ(Count(db, eLoadings), 0);
}

TEST_F(ProjectLoadTest, ReaderFailureKeepsWhatWasReadAndTheUnsortedTail) {
  TPellucineGame db;
  // Objects carries table id 5 where the other documents here use 6, so reading fails there, after
  // the game link and the scene have been taken in.
  const std::string text = ProjectDoc(R"(<Game><GameFirstScene id="1" tableId="4"/></Game>
<Scenes tableId="4"><Scene name="Hall" id="1"/></Scenes>
<Objects tableId="5"/>
)");
  EXPECT_FALSE(LoadText(db, folder, text));
  EXPECT_EQ(Count(db, eScenes), 1);
  EXPECT_EQ(db.GetLinkTable().size(), 1u);
  // The one link record was added but the sorting step was not reached, so none counts as sorted.
  // A completed load gives -1 instead.
  EXPECT_EQ(db.GetSortedLinkCount(), 0);
}

// Enough links for the index to be sorted on a thread of its own while the
// parents are set: the index comes out whole and in order, and every child
// knows its parent.
TEST_F(ProjectLoadTest, ManyLinksAreSortedWhileTheParentsAreSet) {
  // 100 scenes with 200 links each make 20000 objects. Scene s links to the ids from (s - 1) * 200
  // + 1 to s * 200, so scene 2 holds 201 to 400 and no object has two parents.
  constexpr int kScenes = 100, kPerScene = 200, kObjects = kScenes * kPerScene;
  std::string body = "<Game/>\n<Scenes tableId=\"4\">\n";
  for (int s = 1; s <= kScenes; ++s) {
    body += "<Scene id=\"" + std::to_string(s) + "\"><SceneObjects>";
    for (int o = 1; o <= kPerScene; ++o)
      body += "<Link parentLink=\"T\" id=\"" + std::to_string((s - 1) * kPerScene + o) + "\" tableId=\"6\"/>";
    body += "</SceneObjects></Scene>\n";
  }
  body += "</Scenes>\n<Objects tableId=\"6\">\n";
  // The values are named backwards: their records need sorting.
  for (int i = 1; i <= kObjects; ++i)
    body += "<Object id=\"" + std::to_string(i) + "\"><ObjectValue id=\"" + std::to_string(kObjects + 1 - i) +
            "\" tableId=\"20\"/></Object>\n";
  body += "</Objects>\n";
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc(body)));
  ASSERT_EQ(Count(db, eObjects), kObjects);
  // ASSERT rather than EXPECT in this loop: the first wrong object ends the test instead of
  // printing up to 20000 failures.
  for (int i = 1; i <= kObjects; ++i) {
    const TPellucineObject* object = Find(db, eObjects, i);
    ASSERT_NE(object, nullptr);
    // The inverse of the id formula used when building the text: object 200 gives 199 / 200 + 1 =
    // 1, and object 201 gives 200 / 200 + 1 = 2.
    ASSERT_TRUE(object->GetParentLink().IsEqual(TLink((i - 1) / kPerScene + 1, eScenes))) << i;
    ASSERT_EQ(object->GetParentField(), fid::SceneObjects) << i;
  }
  const std::vector<TLinkRecord>& records = db.GetLinkTable();
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), LinkRecordLess));
  // One record for each object, so none was lost or doubled by the sort.
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const TLinkRecord& r) { return r.fieldId == fid::ObjectValue; }),
            kObjects);
  EXPECT_EQ(db.GetSortedLinkCount(), -1);
}

TEST_F(ProjectLoadTest, FailedPreloadKeepsNoDocument) {
  TPellucineGame db;
  EXPECT_FALSE(LoadText(db, folder, ProjectDoc("<Game/>\n", ""), kLoadModePreload));
  EXPECT_FALSE(IsProjectDocumentHeld());
  // The text is valid now, but a full pass depends on the document of a successful preload, and
  // none is held.
  EXPECT_FALSE(LoadText(db, folder, kSmallProject, kLoadModeFull));
}

TEST_F(ProjectLoadTest, PreloadDocumentIsReplacedByTheNextReadingLoad) {
  // A preload pass whose full pass never comes does not leave its document
  // in the way of the next load.
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, kSmallProject, kLoadModePreload));
  ASSERT_TRUE(IsProjectDocumentHeld());
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc("<Scenes tableId=\"4\"><Scene id=\"3\"/><Scene id=\"4\"/></Scenes>\n"),
                       kLoadModeSingle, kProjectData, "other.ped"));
  EXPECT_FALSE(IsProjectDocumentHeld());
  // Both scenes come from the second text; the first one had a single scene and a loading, and
  // neither shows up here.
  EXPECT_EQ(Count(db, eScenes), 2);
  EXPECT_EQ(Count(db, eLoadings), 0);
}

TEST_F(ProjectLoadTest, ResetsOfTheDatabase) {
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, kSmallProject));
  // Scenes is not a savegame table, and 99 and -1 are no table indexes; all three calls must leave
  // the data as it is.
  ResetSavegameTable(db, eScenes);
  ResetSavegameTable(db, 99);
  ResetSavegameTable(db, -1);
  EXPECT_EQ(Count(db, eScenes), 1);
  ResetSavegameTable(db, eActiveTexts);
  EXPECT_EQ(Count(db, eActiveTexts), 0);

  // Loaded again because the reset above has removed the active text that the next reset is to
  // empty.
  ASSERT_TRUE(LoadText(db, folder, kSmallProject));
  ResetSavegameTables(db);
  EXPECT_EQ(Count(db, eActiveTexts), 0);
  EXPECT_EQ(Count(db, eLoadings), 1);

  // Set on purpose, so that the check below shows that ResetToEmpty() clears the flag.
  db.SetModified(true);
  EXPECT_TRUE(ResetToEmpty(db));
  EXPECT_FALSE(db.IsModified());
  EXPECT_TRUE(db.GetFileName().empty());
  EXPECT_EQ(Count(db, eScenes), 0);
  EXPECT_EQ(Count(db, eLoadings), 0);
  // Emptying still leaves a game object in place, but its name "Small" is gone.
  ASSERT_NE(db.GetGameObject(), nullptr);
  EXPECT_TRUE(db.GetGameObject()->GetString(fid::GameGameName).empty());
}

// Collects the progress events delivered to it.
class TProgressSink : public EventHandler {
 public:
  // Copies the fields out instead of keeping the event pointer, so nothing depends on how long the
  // event lives. Events of other types are not recorded but are answered with true as well.
  bool HandleEvent(Event* event) override {
    if (auto* progress = dynamic_cast<LoadSaveProgressEvent*>(event))
      seen.push_back({progress->progressText, progress->tableIndex, progress->tableFlag});
    return true;
  }
  struct TSeen {
    std::u16string text;
    int32_t table;
    uint8_t flag;
  };
  std::vector<TSeen> seen;
};

// Loading screen that counts its repaints.
class TScreen : public TLoadScreenTarget {
 public:
  void ShowLoadProgress(int32_t done, int32_t total) override {
    ++calls;
    lastDone = done;
    lastTotal = total;
  }
  int calls = 0;
  // Starts at -1 so that a repaint reporting 0 can be told from no repaint at all.
  int32_t lastDone = -1;
  int32_t lastTotal = -1;
};

TEST_F(ProjectLoadTest, ProgressEventsBeforeTheGameAndEveryTableEvenSkippedOnes) {
  TPellucineGame db;
  TProgressSink sink;
  TScreen screen;
  storage_test::WriteWholeFile(folder / "game.ped", kSmallProject);
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(folder / "game.ped"), u"", kProjectData, kLoadModePreload, nullptr,
                          &screen, &sink));
  // The load only posts its events; they have to be dispatched before the sink has anything to
  // show.
  DispatchPostedEvents();
  ASSERT_EQ(sink.seen.size(), 4u);
  // The game comes first with index -1, then the tables in document order, which makes the four
  // events expected above.
  const int32_t tables[] = {-1, eScenes, eActiveTexts, eLoadings};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sink.seen[i].text, u"ProgressLoad%s");
    EXPECT_EQ(sink.seen[i].table, tables[i]);
    EXPECT_EQ(sink.seen[i].flag, 1);
  }
  EXPECT_EQ(screen.calls, 1);
  EXPECT_EQ(screen.lastDone, 0);
  EXPECT_EQ(screen.lastTotal, 12);
  // The preload did not read the scenes, yet their table had its event.
  EXPECT_EQ(Count(db, eScenes), 0);
}

TEST_F(ProjectLoadTest, InstalledLoaderServesTheGameLoad) {
  // Installs the storage services, including the loader that LoadGameData() goes through, so the
  // scope has to outlive that call.
  TServicesScope services([](TServices& s) { AddStorageServices(s); });
  TPellucineGame db;
  // The separators are turned into backslashes, so both passes also have to cope with a path in
  // that style.
  std::u16string path = FromUtf8(FixtureProject());
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // The game load moves to the project's directory.
  const std::filesystem::path before = std::filesystem::current_path();
  // Leaves the document held for the full pass that follows; without it that pass would fail.
  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModePreload, nullptr, nullptr, nullptr));
  // The full pass through the database's own entry point, which upgrades.
  ASSERT_TRUE(LoadGameData(db, path, u"", kLoadModeFull, true, nullptr, nullptr));
  EXPECT_EQ(Count(db, eObjects), 3);
  EXPECT_EQ(Count(db, eLoadings), 1);
  EXPECT_FALSE(db.IsModified());
  // The working directory belongs to the whole process, so it is put back for the tests that run
  // afterwards.
  std::filesystem::current_path(before);
}

}  // namespace
