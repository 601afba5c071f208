// Saving the database: the form chosen by the extension, the ".tmp"/".bak"
// rotation and its failures, the XML text, savegame data, and binary round
// trips of the real game schema.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlWriter.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/internal/ProjectBinaryWriter.h"
#include "storage/ProjectSave.h"
#include "tests/storage/ProjectBinaryTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

using storage_test::ReadWholeFile;
using storage_test::TTempFolder;
using storage_test::WriteWholeFile;
namespace fs = std::filesystem;

namespace {

// A successful XML save moves into the saved file's folder; the tests go
// back to where they started.
class TCurrentDirScope {
 public:
  TCurrentDirScope() : mPath(fs::current_path()) {}
  ~TCurrentDirScope() {
    std::error_code ignored;
    fs::current_path(mPath, ignored);
  }

 private:
  fs::path mPath;
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Counts, through inotify, how often a name of a folder is moved away or
// deleted while the watch lives.
class TNameWatch {
 public:
  explicit TNameWatch(const std::string& folder) : mFd(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(mFd, 0);
    EXPECT_GE(inotify_add_watch(mFd, folder.c_str(), IN_MOVED_FROM | IN_DELETE), 0);
  }
  ~TNameWatch() { ::close(mFd); }
  int CountGone(const std::string& name) {
    int gone = 0;
    alignas(inotify_event) char events[8192];
    ssize_t got;
    while ((got = ::read(mFd, events, sizeof events)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name == event->name) ++gone;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return gone;
  }

 private:
  int mFd;
};

// The game database as an XML text, for comparing two databases.
std::string Document(TPellucine& db) { return ToUtf8(WriteProjectToString(db)); }

}  // namespace

TEST(ProjectSaveTest, TheExtensionChoosesTheForm) {
  TCurrentDirScope dir;
  TTempFolder folder;
  TPellucineGame db;
  struct TCase {
    const char* name;
    const char* start;
  } cases[] = {{"game.peb", "PBIN"}, {"game.PEB", "<?xml"}, {"game.pebx", "<?xml"}, {"game.ped", "<?xml"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveToFile(db, folder.Wide(c.name), nullptr));
    EXPECT_TRUE(StartsWith(ReadWholeFile(folder / c.name), c.start));
    // A new path is written directly.
    EXPECT_FALSE(fs::exists(folder / (std::string(c.name) + ".tmp")));
    EXPECT_FALSE(fs::exists(folder / (std::string(c.name) + ".bak")));
  }
}

TEST(ProjectSaveTest, SavingOverAFileKeepsTheOldOneAsBackup) {
  TCurrentDirScope dir;
  for (const char* name : {"game.ped", "game.peb"}) {
    SCOPED_TRACE(name);
    TTempFolder folder;
    const std::string path = folder / name;
    WriteWholeFile(path, "previous");
    WriteWholeFile(path + ".bak", "older");
    TPellucineGame db;
    db.SetModified(true);
    TNameWatch watch(folder.Path());
    ASSERT_TRUE(SaveToFile(db, FromUtf8(path), nullptr));
    // The old file used to be renamed to the backup before the new one took
    // its name: a crash between the two left no project file at all. Now the
    // target's name is never moved away or deleted.
    EXPECT_EQ(watch.CountGone(name), 0);
    EXPECT_EQ(ReadWholeFile(path + ".bak"), "previous");
    const std::string saved = ReadWholeFile(path);
    EXPECT_TRUE(StartsWith(saved, std::string(name) == "game.peb" ? "PBIN" : "<?xml"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST(ProjectSaveTest, XmlSaveNamesTheSavedFileAndClearsTheModifiedFlag) {
  TCurrentDirScope dir;
  TTempFolder folder;
  const std::string path = folder / "game.ped";
  WriteWholeFile(path, "previous");
  TPellucineGame db;
  db.SetModified(true);
  ASSERT_TRUE(SaveToFile(db, FromUtf8(path), nullptr));
  std::u16string expected = FromUtf8(path);
  for (char16_t& c : expected)
    if (c == u'/') c = u'\\';
  EXPECT_EQ(db.GetFileName(), expected);
  EXPECT_EQ(db.GetProjectPath(), expected);
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.Path()));
}

TEST(ProjectSaveTest, AFailedSaveReportsFailureAndLosesNothing) {
  TCurrentDirScope dir;
  for (const char* name : {"game.ped", "game.peb"}) {
    SCOPED_TRACE(name);
    TTempFolder folder;
    TPellucineGame db;
    TLogCapture log;
    // The folder does not exist: nothing can be written.
    EXPECT_FALSE(SaveToFile(db, folder.Wide(std::string("missing/") + name), nullptr));
    EXPECT_GE(log.Count("open"), 1);

    // The backup name is taken by a folder that cannot be removed: the
    // rotation fails, the old file stays where it was.
    const std::string path = folder / name;
    WriteWholeFile(path, "previous");
    fs::create_directories(path + ".bak/inside");
    db.SetModified(true);
    EXPECT_FALSE(SaveToFile(db, FromUtf8(path), nullptr));
    EXPECT_EQ(ReadWholeFile(path), "previous");
    EXPECT_GE(log.Count("couldn't"), 1);
    EXPECT_TRUE(db.IsModified());
  }
}

TEST(ProjectSaveTest, TheXmlTextHoldsTheProjectDocument) {
  TPellucineGame db;
  const std::string text = Document(db);
  EXPECT_TRUE(StartsWith(text, "<?xml"));
  EXPECT_NE(text.find("<PellucineAdventure"), std::string::npos);
  EXPECT_NE(text.find("version=\"199\""), std::string::npos);
  EXPECT_NE(text.find("</PellucineAdventure>"), std::string::npos);
}

TEST(ProjectSaveTest, SavegameDataIsWrittenInTheBinaryFormIntoTheWriter) {
  binary_test::TBinaryTestDatabase db;
  db.Fill();
  TXMLStringWriter writer;
  ASSERT_TRUE(WriteSavegameData(db, writer));
  EXPECT_TRUE(writer.IsSavegame());
  const TMemoryBuffer& out = writer.GetOutput();
  ASSERT_GE(out.GetSize(), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 4), "PBIN");
  binary_test::TBinaryTestDatabase back;
  ASSERT_TRUE(ReadBinaryProjectFromMemory(back, out.GetData(), out.GetSize(), true, 2, nullptr, nullptr));
  ASSERT_NE(back.Table(binary_test::kNotes).FindById(1), nullptr);  // savegame-only table
  EXPECT_EQ(back.Table(binary_test::kMarks).GetObjectCount(), 0);   // project-only table

  // A streaming writer cannot take the binary form.
  TTempFolder folder;
  TXMLFileWriter file(folder.Wide("save.dat"));
  TLogCapture log;
  EXPECT_FALSE(WriteSavegameData(db, file));
  EXPECT_EQ(log.Count("in memory"), 1);
}

TEST(ProjectSaveTest, TheGameSchemaSurvivesABinaryRoundTrip) {
  TPellucineGame source;
  // Something beyond the empty game's defaults: a company name and a path
  // with a backslash (written, and kept, with a slash).
  TPellucineObject* game = source.GetGameObject();
  game->SetString(fid::GameCompanyName, u"Company", ENotifyMode::Never);
  game->SetPath(fid::GameIntro, u"movies\\intro.ogv", ENotifyMode::Never);
  game->SetLastModified(12);
  source.SetRevision(8);
  source.SetProjectType(1);
  for (bool savegame : {false, true}) {
    SCOPED_TRACE(savegame ? "savegame" : "project");
    TMemoryBuffer image;
    ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, savegame, image));
    TPellucineGame back;
    if (!savegame) back.ClearAll();
    ASSERT_TRUE(ReadBinaryProjectFromMemory(back, image.GetData(), image.GetSize(), savegame, 2, nullptr, nullptr));
    back.ApplyPendingParents();
    back.SortLinks();
    if (!savegame) {
      EXPECT_EQ(Document(back), Document(source));
      EXPECT_EQ(back.GetLinkTable().size(), source.GetLinkTable().size());
    }
    TMemoryBuffer again;
    ASSERT_TRUE(WriteBinaryProjectToBuffer(back, nullptr, savegame, again));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetSize()),
              std::string(reinterpret_cast<const char*>(image.GetData()), image.GetSize()));
  }
}
